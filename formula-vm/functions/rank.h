// The order statistics of the lookup family: RANK of a value among the
// numbers of a range, and LARGE and SMALL, the k-th largest and smallest of
// the numbers of their ranges (sorted with NaN after every number).
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string_view>
#include <vector>

namespace functions::lookup {

// RANK, LARGE or SMALL; none for any other name.
std::optional<EvalResult> rank(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::lookup
