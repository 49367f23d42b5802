// The aggregates of the general path: SUM, PRODUCT, COUNT, COUNTA,
// AVERAGE, MAX, MIN, MEDIAN, VAR, VARP, STDEV, STDEVP, LOGSUMEXP and the
// interpolated QUARTILE and PERCENTILE forms. A formula on the general path
// reaches these instead of the machine's native aggregates, whose answers
// on edge cases differ (PRODUCT() is 1 here, MAX() "#N/A", a cell "true"
// no number).
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::aggregate {

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::aggregate
