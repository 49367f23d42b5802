// The effect-size and power family of the general path: the effect-size
// conversions COHEN.D, COHEN.D.PAIRED, COHEN.W, COHEN.H, COHEN.F.ETA,
// COHEN.F2 and FISHER.Z, and the 24 POWER.* functions (power, sample size
// rounded up, minimum detectable effect) of eight test families. Every name
// beginning with "POWER." is the family's: an unknown one fails with
// "#NAME?" instead of reaching the later families or the JavaScript host.
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::power_effect {

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::power_effect
