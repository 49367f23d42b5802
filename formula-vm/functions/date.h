// The date family of the general path: construction and reading of dates,
// their components, the current date and time, day differences, calendar
// months and interval arithmetic. Arguments arrive as texts and dates leave
// as "%Y-%m-%d" (date-times "%Y-%m-%d %H:%M:%S"), which the recalculation
// reads back into date and timestamp values.
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::date {

// Computes DATE, DATEVALUE, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, NOW,
// TODAY, DAYS, EDATE, EOMONTH, DATEADD and DATEDIFF (also as DATEDIF), and
// the week, day-count and working-day functions of calendar, for an
// upper-case name; "#NAME?" for any other name.
EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy);

// The family's entry in the dispatch order: the names of the date name
// filter go to dispatch, every other name is not handled.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy);

}  // namespace functions::date
