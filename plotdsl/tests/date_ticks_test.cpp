/*
 * Checks the ticks chosen for date and time axes. Limits are in days since 1970-01-01, and a
 * tick's position is its fraction of the way from the lower limit to the upper one. The tests
 * cover how a target count and a granularity pick calendar steps, how a format overrides the
 * label, where ticks land, and how long walks stop at kMaxDateCandidates. Empty, inverted or
 * non-finite limits give no ticks.
 */
#include "plotdsl/axis/date_ticks.h"

#include <gtest/gtest.h>

#include <limits>

#include "plotdsl/scale/plot_dates.h"

namespace plotdsl {
namespace {

std::vector<std::string> labels(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> out;
    for (const AxisTick& t : ticks) out.push_back(t.label);
    return out;
}

// The parse result is dereferenced unchecked, so pass only dates that parse.
double day(const char* text) { return *parse_plot_date(text); }

using G = DateGranularity;
using Labels = std::vector<std::string>;

TEST(DateTicks, CalendarSteps) {
    struct Case {
        const char* name;
        // A target, not a limit: 30 days with n = 5 step by 6 days and, with both ends counted,
        // give six ticks.
        std::uint64_t n;
        G granularity;
        std::optional<std::string> format;
        double lo, hi;
        Labels labels;
    };
    // 19723 is 2024-01-01, a Monday, and 19753 is 2024-01-31. Week ticks fall on Mondays, so
    // limits starting on Wednesday Jan 03 get Jan 08 first. Format names ignore case. An empty
    // pattern keeps its ticks with blank labels, whereas an invalid one yields no ticks at all.
    const Case cases[] = {
        {"day", 5, G::None, std::nullopt, 19723, 19753,
         {"Jan 01", "Jan 07", "Jan 13", "Jan 19", "Jan 25", "Jan 31"}},
        {"week", 5, G::Week, std::nullopt, 19723, 19753,
         {"Jan 01", "Jan 08", "Jan 15", "Jan 22", "Jan 29"}},
        {"week from midweek", 5, G::Week, std::nullopt, day("2024-01-03"), day("2024-02-02"),
         {"Jan 08", "Jan 15", "Jan 22", "Jan 29"}},
        {"month", 5, G::None, std::nullopt, day("2024-01-15"), day("2024-08-02"),
         {"Mar 2024", "May 2024", "Jul 2024"}},  // 7 months: every second one
        {"quarter", 5, G::None, std::nullopt, day("2024-01-01"), day("2025-02-04"),
         {"Q1 2024", "Q2 2024", "Q3 2024", "Q4 2024", "Q1 2025"}},
        {"year", 5, G::None, std::nullopt, day("2019-03-01"), day("2019-03-01") + 2000,
         {"2020", "2021", "2022", "2023", "2024"}},
        {"month_year alias", 5, G::Month, "Month_Year", day("2024-01-01"), day("2024-03-01"),
         {"Jan 2024", "Feb 2024", "Mar 2024"}},
        {"pattern", 5, G::Day, "%d/%m", day("2024-01-05"), day("2024-01-06"), {"05/01", "06/01"}},
        {"quarter format", 5, G::Month, "QUARTER", day("2024-01-01"), day("2024-02-01"),
         {"Q1 2024", "Q1 2024"}},
        {"iso", 5, G::Day, "iso", day("2024-01-05"), day("2024-01-06"), {"2024-01-05", "2024-01-06"}},
        {"empty pattern", 5, G::Day, "", day("2024-01-05"), day("2024-01-06"), {"", ""}},
        {"invalid pattern", 5, G::Day, "%Q", day("2024-01-05"), day("2024-01-06"), {}},
        {"n 0 behaves like 2", 0, G::Day, std::nullopt, 19723, 19727, {"Jan 01", "Jan 03", "Jan 05"}},
        {"n 1 behaves like 2", 1, G::Day, std::nullopt, 19723, 19727, {"Jan 01", "Jan 03", "Jan 05"}},
        {"empty span", 5, G::None, std::nullopt, 19723, 19723, {}},
        {"inverted", 5, G::None, std::nullopt, 19724, 19723, {}},
        {"NaN", 5, G::None, std::nullopt, std::numeric_limits<double>::quiet_NaN(), 19723, {}},
        {"infinite", 5, G::None, std::nullopt, 19723, std::numeric_limits<double>::infinity(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels(date_ticks(c.n, c.granularity, c.format, c.lo, c.hi)), c.labels) << c.name;
    }
}

TEST(DateTicks, PositionsAndTheFirstMonthDropped) {
    // lo + 200 is 2024-08-02. Mar 01 lies 46 days after lo, so its position is 46 / 200 = 0.23.
    const double lo = day("2024-01-15");
    const auto ticks = date_ticks(5, G::None, std::nullopt, lo, lo + 200);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().label, "Mar 2024");  // Jan 01 lies before lo
    EXPECT_EQ(ticks.front().position, (day("2024-03-01") - lo) / 200);
    const auto days = date_ticks(5, G::None, std::nullopt, 19723, 19753);
    EXPECT_EQ(days.front().position, 0.0);
    EXPECT_EQ(days.back().position, 1.0);
    // Jan 07 is 6 days into a span of 30.
    EXPECT_EQ(days[1].position, 0.2);
}

TEST(DateTicks, MonthWalkIsCapped) {
    // The limits hold 2401 month starts, fewer than the target of 5000, so only the cap can
    // shorten the list.
    const auto ticks = date_ticks(5000, G::Month, std::nullopt, day("1900-01-01"), day("2100-01-01"));
    EXPECT_EQ(ticks.size(), kMaxDateCandidates);
}

// Every calendar walk stops after kMaxDateCandidates candidates: a target
// count in the millions over wide limits listed a day for each day of the
// calendar and ran out of memory.
TEST(DateTicks, DayWeekAndYearWalksAreCapped) {
    struct Case {
        G granularity;
        const char* lo;
        const char* hi;
        const char* first;
        const char* last;  // 999 steps after the first: 1900-01-01 is a Monday
    };
    const Case cases[] = {
        {G::Day, "1900-01-01", "2100-01-01", "Jan 01", "Sep 27"},   // 1902-09-27
        {G::Week, "1900-01-01", "2100-01-01", "Jan 01", "Feb 24"},  // 1919-02-24
        {G::Year, "0001-01-01", "3000-01-01", "1", "1000"},
    };
    for (const Case& c : cases) {
        // With the largest possible target the step stays at one unit, and adding even 1 to the
        // count would wrap it to 0.
        const auto ticks = date_ticks(std::numeric_limits<std::uint64_t>::max(), c.granularity, std::nullopt, day(c.lo),
                                      day(c.hi));
        // ASSERT rather than EXPECT: front() and back() below are undefined on an empty list.
        ASSERT_EQ(ticks.size(), kMaxDateCandidates) << c.lo;
        EXPECT_EQ(ticks.front().label, c.first) << c.lo;
        EXPECT_EQ(ticks.back().label, c.last) << c.lo;
    }
    // Limits spanning the whole calendar.
    EXPECT_EQ(date_ticks(1000000000, G::Day, std::nullopt, -9e7, 9e7).size(), kMaxDateCandidates);
}

TEST(DateTickLabel, SingleCandidate) {
    // The third argument is the span in days. Jul 01 is day 182 of the 366, so the position is 182
    // / 366; with no format, the granularity picks the label's form.
    EXPECT_EQ(date_tick_label({2024, 7, 1}, day("2024-01-01"), 366, std::nullopt, G::Quarter),
              (AxisTick{"Q3 2024", (day("2024-07-01") - day("2024-01-01")) / 366}));
    // A candidate before the lower limit gives no tick.
    EXPECT_FALSE(date_tick_label({2023, 12, 31}, day("2024-01-01"), 10, std::nullopt, G::Day));
    // From here on a format is given and wins over G::Day: "Year" prints 2024, not Jan 01.
    EXPECT_EQ(date_tick_label({2024, 1, 1}, day("2024-01-01"), 10, std::string("Year"), G::Day)->label, "2024");
    EXPECT_EQ(date_tick_label({2024, 3, 1}, day("2024-01-01"), 100, std::string("month"), G::Day)->label, "Mar");
    EXPECT_EQ(date_tick_label({2024, 3, 1}, day("2024-01-01"), 100, std::string("Day"), G::Day)->label, "Mar 01");
    EXPECT_EQ(date_tick_label({2024, 3, 1}, day("2024-01-01"), 100, std::string("%B"), G::Day)->label, "March");
}

TEST(TimeOfDayTicks, ClockSteps) {
    // Fractions of a day are clock times: 0.25 is 06:00 and 0.5 is 12:00, six hours that get
    // two-hour steps. The next span is 45 minutes long and steps by 15.
    EXPECT_EQ(labels(time_of_day_ticks(5, 0.25, 0.5)), (Labels{"06:00", "08:00", "10:00", "12:00"}));
    EXPECT_EQ(labels(time_of_day_ticks(5, 0.375, 0.40625)), (Labels{"09:00", "09:15", "09:30", "09:45"}));
    // Three days from noon to noon contain three midnights; the labels carry no date, so they read
    // alike.
    EXPECT_EQ(labels(time_of_day_ticks(5, 19723.5, 19726.5)), (Labels{"00:00", "00:00", "00:00"}));
    const auto positions = time_of_day_ticks(5, 0.25, 0.5);
    EXPECT_EQ(positions.front().position, 0.0);
    EXPECT_EQ(positions.back().position, 1.0);
    EXPECT_TRUE(time_of_day_ticks(5, 0.5, 0.5).empty());
    EXPECT_TRUE(time_of_day_ticks(5, std::numeric_limits<double>::quiet_NaN(), 1).empty());
    // Ten million days reach the same cap as the calendar walks.
    EXPECT_EQ(time_of_day_ticks(5, 0, 1e7).size(), kMaxDateCandidates);
}

}  // namespace
}  // namespace plotdsl
