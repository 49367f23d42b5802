// The week, day-count and working-day functions of the date family:
// WEEKDAY and WEEKNUM, DAYS360 (30/360 in its US and European forms),
// YEARFRAC under five day-count bases, and WORKDAY and NETWORKDAYS, which
// skip Saturdays, Sundays and a list of holidays.
#pragma once

#include "formula-vm/functions/eval.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace functions::date {

// One of the six names above; none for any other name.
std::optional<EvalResult> calendar(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                                   const LazyArgs& lazy);

// The signed 30/360 day count from start to end (day numbers since
// 1970-01-01), European or US.
double days360(std::int64_t start, std::int64_t end, bool european);

}  // namespace functions::date
