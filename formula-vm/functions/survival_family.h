// The survival family of the general path (family 6): Kaplan-Meier survival
// and its bounds at a time, median and quantile survival times, the number
// at risk, the restricted mean survival time, the log-rank test, the
// two-group Cox hazard ratio with its interval and p-value, and the
// competing-risks cumulative incidence at a time, from time and event
// columns. KM.SURV, KM.MEDIAN, LOGRANK.P, LOGRANK.CHISQ and COX.HR are
// aliases. The spilled tables (SURV.CURVE, SURV.CUMHAZ, SURV.CIF) belong to
// the sheet's spill evaluation and are not handled here.
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::survival {

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::survival
