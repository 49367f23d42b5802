/*
 * Checks two parsers and a date formatter against tables of cases: text to a day number, text to a
 * plain number, and a calendar date written through a strftime-like pattern. An empty optional
 * marks input that is refused, so refusals sit in the same tables as results. The tests share no
 * state.
 */
#include "plotdsl/scale/plot_dates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plotdsl {
namespace {

// Days count from 1970-01-01, and a time adds its share of 86400 seconds. A bare time falls on day
// 0, fractions of a second are dropped, and an offset is subtracted to reach UTC: 10:00+02:00
// gives 8 / 24, while 01:00+02:00 moves back to 23:00 on day 19722.
TEST(PlotDates, Texts) {
    struct Case {
        const char* text;
        std::optional<double> day;
    };
    const Case cases[] = {
        {"2024-01-01", 19723},
        {"1970-01-01", 0},
        {"2024/01/15", 19737},
        {"01/15/2024", 19737},
        {"15-Jan-2024", 19737},
        {"15 Jan 2024", 19737},
        {"January 15, 2024", 19737},
        {"1970-01-01 12:00", 0.5},
        {"1970-01-01T06:00", 0.25},
        {"2024-01-01T00:00:00.999", 19723},
        {"2024-01-01 00:00:30.5", 19723 + 30 / 86400.0},
        {"2024-01-01T10:00:00Z", 19723 + 10 / 24.0},
        {"2024-01-01t10:00:00z", 19723 + 10 / 24.0},
        {"2024-01-01T10:00:00+02:00", 19723 + 8 / 24.0},
        {"2024-01-01 01:00:00.25-03:30", 19723 + 4.5 / 24.0},
        {"2024-01-01T01:00:00+02:00", 19722 + 23 / 24.0},
        {"06:00", 0.25},
        {"18:30:15", (18 * 3600 + 30 * 60 + 15) / 86400.0},
        {"  2024-01-01 \t", 19723},
        {"2024-13-01", std::nullopt},
        {"15/01/2024", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-02-29", 19782},
        {"2024-2-29", 19782},
        {"", std::nullopt},
        {"12", std::nullopt},
        {"hello", std::nullopt},
        {"25:00", std::nullopt},
    };
    // Doubles are compared without a tolerance, so the expected sums must round as the parser's
    // do.
    for (const Case& c : cases) EXPECT_EQ(parse_plot_date(c.text), c.day) << c.text;
}

TEST(PlotNumbers, Texts) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The currency bytes have a literal of their own because a hex escape would swallow hex digits
    // that follow it. Commas are dropped whatever the grouping, so 5,0 is 50.
    const Case cases[] = {
        {"1,234.5", 1234.5},
        {"(300)", -300},
        {"-$5", -5},
        {"$-5", -5},
        {"\xE2\x82\xAC" "2.5K", 2500},
        {"\xC2\xA3\xC2\xA5" "7", 7},
        {"\xE2\x82\xB9" "1.5m", 1.5e6},
        {"3m", 3e6},
        {"2b", 2e9},
        {"1.5T", 1.5e12},
        {"(-7)", -7},
        {"+4", 4},
        {"12%", std::nullopt},
        {"$", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"NaN", std::nullopt},
        {"1e3", 1000},
        {"5,0", 50},
        {"K", std::nullopt},
        {"\xE2\x88\x92" "5", std::nullopt},  // U+2212 is no sign
        {"", std::nullopt},
        {"  42  ", 42},
        {"(12", std::nullopt},
        {".5", 0.5},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_formatted_number(c.text), c.value) << c.text;
}

TEST(DatePatterns, Directives) {
    const sheetcore::CivilDate jan5{2024, 1, 5};  // a Friday
    struct Case {
        const char* pattern;
        std::optional<std::string> text;
    };
    // %U gives 00 and %W gives 01 because 2024 starts on a Monday and its first Sunday is January
    // 7.
    const Case cases[] = {
        {"%b %d", "Jan 05"},
        {"%b %Y", "Jan 2024"},
        {"%Y-%m-%d", "2024-01-05"},
        {"%d/%m", "05/01"},
        {"%B %-d, %Y", "January 5, 2024"},
        {"%e|%_m|%0e", " 5| 1|05"},
        {"%a %A %u %w", "Fri Friday 5 5"},
        {"%j %U %W %V %G %g", "005 00 01 01 2024 24"},
        {"%C %y %D %F %v", "20 24 01/05/24 2024-01-05  5-Jan-2024"},
        {"100%% %n%t", "100% \n\t"},
        {"", ""},
        {"plain", "plain"},
        {"%H:%M", std::nullopt},
        {"%Q", std::nullopt},
        {"%", std::nullopt},
        {"%-", std::nullopt},
        {"%z", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(format_date_pattern(jan5, c.pattern), c.text) << c.pattern;
    // The ISO year can differ from the calendar year: Friday 2021-01-01 still belongs to week 53
    // of 2020.
    EXPECT_EQ(format_date_pattern({2021, 1, 1}, "%G-W%V-%u"), "2020-W53-5");
    EXPECT_EQ(format_date_pattern({2024, 12, 30}, "%G-W%V-%u"), "2025-W01-1");
    EXPECT_EQ(format_date_pattern({12345, 6, 7}, "%Y"), "+12345");
    EXPECT_EQ(format_date_pattern({-1, 6, 7}, "%Y"), "-0001");
    EXPECT_EQ(format_date_pattern({987, 6, 7}, "%Y"), "0987");
}

}  // namespace
}  // namespace plotdsl
