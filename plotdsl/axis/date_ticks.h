// Ticks of date and clock axes, whose domains are day numbers: calendar
// ticks by day, week, month, quarter or year with date labels, and clock
// ticks over date-times that span hours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/axis/ticks.h"
#include "plotdsl/model/scale_spec.h"
#include "sheetcore/dates.h"

namespace plotdsl {

// The calendar step of date ticks, read from a date scale's `breaks_by`;
// DateInterval::None is the automatic choice.
using DateGranularity = DateInterval;

// Every calendar walk stops after this many candidates, clock ticks at this
// many ticks.
inline constexpr std::size_t kMaxDateCandidates = 1000;

// Calendar ticks over [lo, hi] (day numbers) for about n ticks (at least 2).
// The automatic granularity is year above 1095 days, quarter above 365,
// month above 90, else day; weeks start on Monday. Empty for a NaN,
// infinite or empty domain.
std::vector<AxisTick> date_ticks(std::uint64_t n, DateGranularity granularity,
                                 const std::optional<std::string>& labels_format, double lo,
                                 double hi);

// One candidate date placed on [lo, lo + span] and labelled with the format
// (an alias "iso", "date", "day", "month", "year", "monthyear",
// "month_year", "month-year", "quarter", or a strftime pattern) or by the
// granularity; absent when off the axis or when the pattern cannot be
// rendered.
std::optional<AxisTick> date_tick_label(const sheetcore::CivilDate& date, double lo, double span,
                                        const std::optional<std::string>& labels_format,
                                        DateGranularity granularity);

// Clock ticks (HH:MM) over [lo, hi] at the first step of 1, 5, 15 and 30
// minutes, 1, 2, 6 and 12 hours that gives at most about n ticks, else
// daily. Empty for a NaN, infinite or empty domain.
std::vector<AxisTick> time_of_day_ticks(std::uint64_t n, double lo, double hi);

}  // namespace plotdsl
