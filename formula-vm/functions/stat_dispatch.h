// The range statistics of the general path (CV, MAD, IQR, COV, RSQ, COV_P,
// STEYX, ZSCORE, SKEW.P, KURT_P, RANK.EQ, RANK_AVG, RANK_MAX, WINSORISE and
// PERCENT_RANK_R), reached through the statistics name filter only.
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::stat {

// The outcome of one of the 15 names above; not handled while the family
// is not built, so such calls end as "#NAME?" (or with the JavaScript host).
DispatchOutcome dispatch_range_stat(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::stat
