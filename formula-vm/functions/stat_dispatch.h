// The range-statistics family of the general path: CV, MAD, IQR, COV,
// COV_P, RSQ, STEYX, ZSCORE, SKEW.P, KURT_P, RANK.EQ, RANK_AVG, RANK_MAX,
// WINSORISE and PERCENT_RANK_R over the numbers of one or two ranges.
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::stat {

// Computes one of the 15 functions for its upper-case name: too few
// arguments fail with "#ARG!" before anything is read, a scalar argument
// that is not a number with "#VALUE!", no numbers or no match with "#N/A",
// the degenerate cases as listed with each function. Any other name fails
// with "#NAME?" (the statistics name filter keeps it away).
DispatchOutcome dispatch_range_stat(std::string_view name, const std::vector<CallArg>& args,
                                    const EvalContext& ctx);

}  // namespace functions::stat
