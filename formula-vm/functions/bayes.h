// The Bayesian estimates of the general path (family 8): posterior means,
// the beta posterior's mode, and the bounds of equal-tailed credible
// intervals for a proportion with a beta prior (BAYES.BETA.*), a normal mean
// of known variance with a normal prior (BAYES.NORMAL.*) and a Poisson rate
// with a gamma prior (BAYES.POISSON.*). BAYES.BETA.CURVE spills and belongs
// to the sheet's spill evaluation.
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::bayes {

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::bayes
