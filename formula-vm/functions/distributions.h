// The distribution family of the general path: density or mass,
// cumulative probability, quantile and log-density of 16 distributions
// (NORM.DIST to HYPGEOM.LOGPMF, 50 names, and the same laws under 46
// PROB.* names: PROB.DNORM, PROB.LOG.DNORM, PROB.PNORM, PROB.QNORM, ...).
// The first family the dispatcher
// asks. A required argument that is missing or not a number, or a flag that
// is not one, leaves the call to the families after it; a parameter outside
// its distribution's range fails with "#VALUE!". Results are the shortest
// decimal that reads back to the same double, "inf", "-inf" or "NaN".
#pragma once

#include "formula-vm/functions/eval.h"

#include <string>
#include <string_view>
#include <vector>

namespace functions::distribution {

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

// The family's result text of a value.
std::string result_text(double x);

}  // namespace functions::distribution
