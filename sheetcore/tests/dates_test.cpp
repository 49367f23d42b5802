/*
 * Pins the calendar arithmetic and the parsers that turn typed text into dates, times, timestamps,
 * durations and intervals. Most tests walk a table and stream the input text into the failure
 * output, so a broken row can be found. Days are counted from 1970-01-01, times of day in
 * milliseconds, and timestamps and durations in seconds. Error messages are compared word for
 * word, so rewording one in the parser breaks these tests. The tests share helpers but no mutable
 * state, so their order doesn't matter.
 */
#include "sheetcore/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace sheetcore {
namespace {

// Dereferences the optional without a check, so callers must pass a date that exists within the
// supported years.
std::int32_t day(int y, unsigned m, unsigned d) { return days_since_epoch(*make_date(y, m, d)); }

// Folds success and failure into one string, which lets a single table column hold either a date
// or a full error message.
std::string date_text(const platform::Result<std::int32_t>& r) {
    return r ? format_date(*r) : "error: " + r.message();
}

TEST(CivilDates, DayNumbersRoundTripAcrossTheCalendar) {
    EXPECT_EQ(day(1970, 1, 1), 0);
    EXPECT_EQ(day(1969, 12, 31), -1);
    // Thirty years of 365 days plus 7 leap days make 10957, and January and February 2000 add 31 +
    // 29, giving 11017.
    EXPECT_EQ(day(2000, 3, 1), 11017);
    // Year 0 is a real year in this calendar, and days before 1970 count downwards from -1.
    EXPECT_EQ(day(0, 1, 1), -719528);
    EXPECT_EQ(day(kMinYear, 1, 1), kMinDay);
    EXPECT_EQ(day(kMaxYear, 12, 31), kMaxDay);
    EXPECT_EQ(make_date(kMinYear - 1, 12, 31), std::nullopt);
    EXPECT_EQ(make_date(kMaxYear + 1, 1, 1), std::nullopt);
    // 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 does.
    EXPECT_EQ(make_date(1900, 2, 29), std::nullopt);
    EXPECT_TRUE(make_date(2000, 2, 29));
    EXPECT_EQ(make_date(2023, 4, 31), std::nullopt);
    EXPECT_EQ(make_date(2023, 13, 1), std::nullopt);
    EXPECT_EQ(make_date(2023, 1, 0), std::nullopt);
    // One day beyond either limit must give an empty result, not a wrapped or clamped date.
    EXPECT_EQ(date_from_days(kMinDay - 1), std::nullopt);
    EXPECT_EQ(date_from_days(kMaxDay + 1), std::nullopt);

    // Walking day by day through both ends and around year 0 keeps the
    // calendar consistent: every next day is the date after.
    for (std::int64_t start : {kMinDay, std::int64_t{-719528 - 800}, std::int64_t{-800},
                               kMaxDay - 1500}) {
        // The starts cover the lower limit, the days around year 0, the days around 1970 and the
        // stretch before the upper limit. Each is inside the range, so the dereference holds.
        CivilDate prev = *date_from_days(start);
        for (std::int64_t d = start + 1; d < start + 1500 && d <= kMaxDay; ++d) {
            CivilDate cur = *date_from_days(d);
            ASSERT_EQ(days_since_epoch(cur), d);
            // A new month may only begin after the last day of the previous one. This catches a
            // wrong leap day, because after February 28 of a leap year the walk must show 29
            // before it shows 1.
            if (cur.day == 1) {
                ASSERT_EQ(prev.day, days_in_month(prev.year, prev.month));
            } else {
                ASSERT_EQ(cur.day, prev.day + 1);
            }
            prev = cur;
        }
    }
    // Display and ISO parsing agree everywhere in the range.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 5000; ++i) {
        // The fixed seed gives the same days on every run. The + 1 makes kMaxDay itself reachable,
        // and the remainder is cast to signed before the negative kMinDay is added.
        std::int64_t d = kMinDay + static_cast<std::int64_t>(rng() % (kMaxDay - kMinDay + 1));
        auto back = parse_iso_date(format_date(d));
        ASSERT_TRUE(back) << format_date(d) << ": " << back.message();
        ASSERT_EQ(*back, d) << format_date(d);
    }
}

// Serial 60 belongs to February 29, 1900, a day that spreadsheets count but that never existed.
// February 28 is therefore 59 and March 1 is 61. From March 1900 on, the serial is the day number
// plus 25569; the two months before it use 25568.
TEST(CivilDates, SerialNumbersSkipThePhantomLeapDay) {
    EXPECT_EQ(date_serial(day(1900, 1, 1)), 1);
    EXPECT_EQ(date_serial(day(1900, 2, 28)), 59);
    EXPECT_EQ(date_serial(day(1900, 3, 1)), 61);
    EXPECT_EQ(date_serial(0), 25569);
    // parse_date_value returns the serial, not the day number, and ignores outer white space.
    // Blank and unreadable text both come back empty, with no message to tell them apart.
    EXPECT_EQ(parse_date_value("1900-02-28"), 59);
    EXPECT_EQ(parse_date_value(" 1900-03-01 "), 61);
    EXPECT_EQ(parse_date_value("   "), std::nullopt);
    EXPECT_EQ(parse_date_value("nonsense"), std::nullopt);
}

// The rows fix the precedence between layouts. Numeric dates are read month first, so 05/01/2024
// is May 1, and day first only when that fails, as for 13/01/2024. With dashes and a short last
// part the year comes first: 15-03-24 is March 24 of year 15. A short year after slashes gets a
// century instead, with 49 going to 2049 and 50 to 1950.
TEST(ParseDate, TypedLayouts) {
    struct Case {
        const char* text;
        // Holds either the ISO form or the complete error text. The "2-digit year" hint shows up
        // even for 2024-02-30, whose two-digit ending is a day, so it follows the shape of the
        // text and not its meaning.
        const char* date;
    } cases[] = {
        {"2024-03-05", "2024-03-05"},
        {"2024", "2024-01-01"},
        {"0000", "0000-01-01"},
        {"1/5/24", "2024-01-05"},
        {"13/01/2024", "2024-01-13"},
        {"05/01/2024", "2024-05-01"},
        {"5-Jan-24", "2024-01-05"},
        {"01/02/49", "2049-01-02"},
        {"01/02/50", "1950-01-02"},
        {"12/31/99", "1999-12-31"},
        {"02/29/00", "2000-02-29"},
        {"15-03-24", "0015-03-24"},
        {"January 5, 2024", "2024-01-05"},
        {"Jan 5, 2024", "2024-01-05"},
        {"Jan 05, 2024", "2024-01-05"},
        {"SEPTEMBER 30, 2024", "2024-09-30"},
        {"Sept 30, 2024", "error: could not parse \"Sept 30, 2024\" as Date"},
        {"05-03-2024", "2024-05-03"},
        {"31-03-2024", "2024-03-31"},
        {"05-mar-2024", "2024-03-05"},
        {"3/5/124", "0124-03-05"},
        {"-0044-03-15", "-0044-03-15"},
        {"+10000-01-01", "+10000-01-01"},
        {"2024-02-30", "error: could not parse \"2024-02-30\" as Date (2-digit year)"},
        {"2024-02-300", "error: could not parse \"2024-02-300\" as Date"},
        {"2024/01/05", "error: could not parse \"2024/01/05\" as Date (2-digit year)"},
        {"32/13/2024", "error: could not parse \"32/13/2024\" as Date"},
        {"13/13/24", "error: could not parse \"13/13/24\" as Date (2-digit year)"},
        {"", "error: could not parse \"\" as Date"},
        {"say \"hi\"\\\n", "error: could not parse \"say \\\"hi\\\"\\\\\\n\" as Date"},
    };
    for (const Case& c : cases) EXPECT_EQ(date_text(parse_date(c.text)), c.date) << c.text;
}

// Each of the matcher's failure kinds, through layouts that reach it.
// A year of one or two digits written last stands for the year parse_date
// takes it for; four digits, and a year with a sign, are taken as written.
TEST(ParseWithLayout, YearLastTakesShortYearsInTheirCentury) {
    struct Case {
        const char* text;
        const char* layout;
        const char* date;
    } cases[] = {
        {"3/5/24", "%m/%d/%Y", "2024-03-05"},     {"3/5/49", "%m/%d/%Y", "2049-03-05"},
        {"3/5/50", "%m/%d/%Y", "1950-03-05"},     {"3/5/7", "%m/%d/%Y", "2007-03-05"},
        {"2/29/00", "%m/%d/%Y", "2000-02-29"},    {"2/29/96", "%m/%d/%Y", "1996-02-29"},
        {"3/5/0024", "%m/%d/%Y", "0024-03-05"},   {"3/5/2024", "%m/%d/%Y", "2024-03-05"},
        {"5-Mar-24", "%d-%b-%Y", "2024-03-05"},   {"5-Mar-1924", "%d-%b-%Y", "1924-03-05"},
        {"3/5/-24", "%m/%d/%Y", "-0024-03-05"},
    };
    for (const Case& c : cases) {
        // Yields a calendar date, whereas parse_date yields a day number, hence the conversion
        // before formatting.
        const auto d = parse_date_with_year_last(c.text, c.layout);
        ASSERT_TRUE(d) << c.text << ": " << d.message();
        EXPECT_EQ(format_date(days_since_epoch(*d)), c.date) << c.text;
    }
    // Adding the century doesn't soften the day check: February 30 is refused, not moved to
    // February 29.
    EXPECT_FALSE(parse_date_with_year_last("2/30/24", "%m/%d/%Y"));
    EXPECT_EQ(date_text(parse_date("3/5/24")), "2024-03-05");
}

// Fields that can't form a date and years beyond the limits share the out-of-range message. A
// repeated %Y that disagrees with the first is a conflict, and %Y-%m alone matches the text but
// leaves the day unknown. An unknown specifier and a lone percent sign at the end are faults of
// the layout, not of the text.
TEST(ParseWithLayout, FailureMessages) {
    struct Case {
        const char* text;
        const char* layout;
        const char* message;
    } cases[] = {
        {"2024-13-01", "%Y-%m-%d", "input is out of range"},
        {"2024-02-30", "%Y-%m-%d", "input is out of range"},
        {"+262143-01-01", "%Y-%m-%d", "input is out of range"},
        {"2024-01-02 2025", "%Y-%m-%d %Y", "no possible date and time matching input"},
        {"2024-01", "%Y-%m", "input is not enough for unique date and time"},
        {"2024/01/02", "%Y-%m-%d", "input contains invalid characters"},
        {"2024-x1-02", "%Y-%m-%d", "input contains invalid characters"},
        {"2024-01-", "%Y-%m-%d", "premature end of input"},
        {"2024-01", "%Y-%m-%d", "premature end of input"},
        {"2024-01-02x", "%Y-%m-%d", "trailing input"},
        {"2024-01-02 ", "%Y-%m-%d", "trailing input"},
        {"2024-01-02", "%Y-%q-%d", "bad or unsupported format string"},
        {"2024", "%Y%", "bad or unsupported format string"},
    };
    for (const Case& c : cases) {
        // Unlike parse_date, this tries exactly one layout, so the message says precisely where
        // the match broke. Trailing white space counts as trailing input here.
        auto r = parse_date_with_layout(c.text, c.layout);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.message(), c.message) << c.text << " / " << c.layout;
    }
    // White space in a layout matches any run, including none; numeric
    // fields skip white space in front of them.
    EXPECT_TRUE(parse_date_with_layout("Jan5,2024", "%b %d, %Y"));
    EXPECT_TRUE(parse_date_with_layout("Jan \t 5,   2024", "%b %d, %Y"));
    EXPECT_TRUE(parse_date_with_layout("2024- 1- 2", "%Y-%m-%d"));
    // Two percent signs in the layout match one literal percent sign, and the third begins %Y.
    EXPECT_TRUE(parse_date_with_layout("100%2024-01-02", "100%%%Y-%m-%d"));
    // A six-digit year needs its sign.
    EXPECT_FALSE(parse_date_with_layout("262142-12-31", "%Y-%m-%d"));
    EXPECT_TRUE(parse_date_with_layout("+262142-12-31", "%Y-%m-%d"));
    // The year is well formed but lies below the calendar's lower limit, so the failure concerns
    // range, not syntax.
    EXPECT_EQ(parse_date_with_layout("-262144-12-31", "%Y-%m-%d").message(),
              "input is out of range");
    // Without a sign the year stops after four digits, and the next digit then meets the dash the
    // layout expects. With a sign the whole run is read as the year, so the same digits fail as
    // too large instead.
    EXPECT_EQ(parse_date_with_layout("99999999999999999999-01-01", "%Y-%m-%d").message(),
              "input contains invalid characters");
    EXPECT_EQ(parse_date_with_layout("+99999999999999999999-01-01", "%Y-%m-%d").message(),
              "input is out of range");
}

// Fractions are cut to milliseconds, not rounded: 23:59:59.9999999999 stays at 86399999, where
// rounding would spill into the next day. A dot with no digits after it isn't taken as a fraction
// and is reported as trailing input. Seconds may be left out, minutes may not.
TEST(ParseTimeOfDay, LayoutsAndMessages) {
    struct Case {
        const char* text;
        std::int64_t ms;  // -1: fails
        const char* message;
    } cases[] = {
        {"7:05", 25500000, ""},
        {"12:30:45.250", 45045250, ""},
        {" 12:30:45 ", 45045000, ""},
        {"23:59:59.9999999999", 86399999, ""},
        {"00:00", 0, ""},
        {"23:59:60", 86400000, ""},  // a leap second runs past the last second
        {"25:00", -1, "input is out of range"},
        {"12:60", -1, "input is out of range"},
        {"12", -1, "premature end of input"},
        {"12:", -1, "premature end of input"},
        {"12:3x", -1, "trailing input"},
        {"ab:cd", -1, "input contains invalid characters"},
        {"12:30:45.", -1, "trailing input"},
        {"", -1, "premature end of input"},
    };
    for (const Case& c : cases) {
        auto r = parse_time_of_day(c.text);
        // A negative expected value works as the failure marker because no time of day is below
        // zero.
        if (c.ms >= 0) {
            ASSERT_TRUE(r) << c.text << ": " << r.message();
            EXPECT_EQ(*r, c.ms) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.message(), c.message) << c.text;
        }
    }
    // The fraction is the share of a full day: 43200000 of 86400000 milliseconds is 0.5.
    EXPECT_DOUBLE_EQ(*time_of_day_fraction("12:00"), 0.5);
    EXPECT_EQ(time_of_day_fraction("noon"), std::nullopt);
}

TEST(ParseDatetimeText, Rfc3339LayoutsAndDates) {
    // Widened before multiplying, because a 32-bit product of days and 86400 overflows for dates
    // after January 2038.
    const std::int64_t jan2 = std::int64_t{day(2024, 1, 2)} * 86400;
    struct Case {
        const char* text;
        // An offset is subtracted to reach UTC: 03:04:05+02:00 is 01:04:05, and 00:30 at +01:00
        // falls 1800 seconds before midnight, on the previous day. Text without an offset is taken
        // as UTC already. Fractions are dropped, so .987 adds nothing.
        std::int64_t seconds;
    } cases[] = {
        {"2024-01-02T03:04:05+02:00", jan2 + 1 * 3600 + 4 * 60 + 5},
        {"2024-01-02t03:04:05-01:30", jan2 + 4 * 3600 + 34 * 60 + 5},
        {"2024-01-02 03:04:05Z", jan2 + 3 * 3600 + 4 * 60 + 5},
        {"2024-01-02T03:04:05.987z", jan2 + 3 * 3600 + 4 * 60 + 5},
        {"2024-01-02T00:30:00+01:00", jan2 - 1800},
        {"2024-01-02T03:04:05.5", jan2 + 11045},
        {"2024-01-02T03:04:05", jan2 + 11045},
        {"2024-01-02 03:04:05.123456789", jan2 + 11045},
        {"2024-01-02 03:04:05", jan2 + 11045},
        {"2024-01-02 03:04", jan2 + 11040},
        {"2024-01-02T03:04", jan2 + 11040},
        {"  2024-01-02  ", jan2},
        {"2024-01-02", jan2},
        {"1969-12-31T23:59:59", -1},
        // Offsets of whole hours and without a colon, as DuckDB writes a
        // TIMESTAMPTZ: 03:04:05 at +05:30 is 21:34:05 of the day before.
        {"2024-01-02 03:04:05+00", jan2 + 11045},
        {"2024-01-02 03:04:05.25-03", jan2 + 11045 + 3 * 3600},
        {"2024-01-02 03:04:05+0530", jan2 + 11045 - 5 * 3600 - 30 * 60},
    };
    for (const Case& c : cases) {
        auto r = parse_datetime_text(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.message();
        EXPECT_EQ(*r, c.seconds) << c.text;
    }
    // An hour needs its minutes, and an offset needs two-digit hours followed by either nothing or
    // two full digits of minutes. The slash date is refused here although parse_date accepts that
    // form.
    for (const char* bad : {"2024-01-02T25:00:00", "2024-13-02", "01/02/2024", "2024-01-02T03",
                            "2024-01-02T03:04:05+2:00", "2024-01-02T03:04:05+05:",
                            "2024-01-02T03:04:05+053", "2024-01-02T03:04:05+05:3", "yesterday"}) {
        auto r = parse_datetime_text(bad);
        ASSERT_FALSE(r) << bad;
        // The same message covers each kind of failure, so it doesn't reveal which layout came
        // closest.
        EXPECT_EQ(r.message(), "could not parse " + quoted_text(bad) + " as ISO timestamp");
    }
    EXPECT_EQ(format_timestamp(*parse_datetime_text("2024-01-02T03:04:05+02:00")),
              "2024-01-02T01:04:05Z");
}

// Two colon parts are hours and minutes, so 1:30 is 5400 seconds. A leading minus must survive a
// zero hour, as in -0:00:30, and a later part may carry its own sign: +1:-30 is 3600 - 1800 =
// 1800. In the ISO form fractions scale with their unit, so PT1.5M is 90, and what remains below a
// second is dropped.
TEST(ParseDurationText, ColonAndIsoForms) {
    struct Case {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"1:30:15", 5415}, {"1:30", 5400},       {"-0:00:30", -30},    {"+1:-30", 1800},
        {"P2W", 1209600},  {"PT1.5M", 90},       {"PT0.9S", 0},        {"P1DT1H1M1S", 90061},
        {"-PT1M30S", -90}, {"PT0S", 0},          {"P1D", 86400},       {"-P3D", -259200},
        {"P1W2D", 777600}, {" PT2H ", 7200},     {"PT.5H", 1800},      {"PT1.H", 3600},
    };
    for (const Case& c : cases) {
        auto r = parse_duration_text(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.message();
        EXPECT_EQ(*r, c.seconds) << c.text;
    }
    // What format_duration writes reads back.
    for (std::int64_t s : {0LL, 59LL, 60LL, 3661LL, 86401LL, 90061LL, 172860LL, -90LL, -1LL,
                           -86400LL, 987654321LL}) {
        // Keeps writer and reader in step; the negative values would expose a sign lost on either
        // side.
        ASSERT_EQ(*parse_duration_text(format_duration(s)), s) << format_duration(s);
    }
    // There are three styles of message: the unit that isn't supported, the missing P prefix, and
    // otherwise the bare text. M is refused in P1M, where it means months, yet accepted after T as
    // minutes. The unit is named as a whole character, even one of two bytes. P999999999999999D
    // has a count that fits in 64 bits, but multiplying it by 86400 doesn't.
    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {
        {"P1Y", "unsupported unit Y"},
        {"P1M", "unsupported unit M"},
        {"PT1X", "unsupported unit X"},
        {"P1\xc3\xa9", "unsupported unit \xc3\xa9"},
        {"1 day", "expected P prefix in \"1 day\""},
        {"1:2:3:4", "expected P prefix in \"1:2:3:4\""},
        {"PD", "PD"},
        {"PT1.2.3S", "PT1.2.3S"},
        {"PTS", "PTS"},
        {"P5", "P5"},
        {"PT5", "PT5"},
        {"P99999999999999999999D", "P99999999999999999999D"},
        {"P999999999999999D", "P999999999999999D"},
    };
    for (const Bad& b : bad) {
        auto r = parse_duration_text(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.message(), b.message) << b.text;
    }
}

TEST(ParseTypedValue, ByColumnKind) {
    // Blank text clears the cell: it succeeds with an empty value for these kinds and is not a
    // parse error.
    EXPECT_EQ(*parse_typed_value("   ", ColumnKind::Date), Value());
    EXPECT_EQ(*parse_typed_value("", ColumnKind::Interval), Value());
    EXPECT_EQ(*parse_typed_value(" 2024-03-05 ", ColumnKind::Date), Value::date(day(2024, 3, 5)));
    EXPECT_EQ(*parse_typed_value("7:05", ColumnKind::Time), Value::time(25500000));
    EXPECT_EQ(*parse_typed_value("1:30:15", ColumnKind::Interval), Value::duration(5415));
    EXPECT_EQ(*parse_typed_value("2024-01-02 03:04", ColumnKind::Timestamp),
              Value::timestamp(std::int64_t{day(2024, 1, 2)} * 86400 + 11040));
    // A timestamp column also takes the typed date forms, at midnight UTC.
    EXPECT_EQ(*parse_typed_value("1/5/24", ColumnKind::TimestampTz),
              Value::timestamp(std::int64_t{day(2024, 1, 5)} * 86400));
    // The message speaks of a Date because the date forms are the last thing tried for a timestamp
    // column, and their error is the one returned.
    EXPECT_EQ(parse_typed_value("soon", ColumnKind::Timestamp).message(),
              "could not parse \"soon\" as Date");
    // Errors from the time and duration parsers reach the caller unchanged.
    EXPECT_EQ(parse_typed_value("25:00", ColumnKind::Time).message(), "input is out of range");
    EXPECT_EQ(parse_typed_value("P1Y", ColumnKind::Interval).message(), "unsupported unit Y");
}

// Matching ignores case but not a leading space. The time zone wording wins over the plain type,
// so even "time with time zone" becomes TimestampTz. Size arguments such as (18,3) don't stop a
// match, while names that aren't recognised, date32 among them, fall back to Text.
TEST(ColumnKind, FromTypeName) {
    struct Case {
        const char* name;
        ColumnKind::Kind kind;
    } cases[] = {
        {"TIMESTAMP WITH TIME ZONE", ColumnKind::TimestampTz},
        {"time with time zone", ColumnKind::TimestampTz},
        {"TIMESTAMPTZ", ColumnKind::TimestampTz},
        {"timestamp with timezone", ColumnKind::TimestampTz},
        {"INTEGER", ColumnKind::Integer},
        {"BIGINT", ColumnKind::Integer},
        {"UBIGINT", ColumnKind::Integer},
        {"HUGEINT", ColumnKind::Integer},
        {"utinyint", ColumnKind::Text},
        {"usmallint", ColumnKind::Text},
        {"INTERVAL", ColumnKind::Interval},
        {"BOOLEAN", ColumnKind::Boolean},
        {"DATE", ColumnKind::Date},
        {"date32", ColumnKind::Text},
        {"TIME", ColumnKind::Time},
        {"TIMESTAMP", ColumnKind::Timestamp},
        {"TIMESTAMP_NS", ColumnKind::Timestamp},
        {"DATETIME", ColumnKind::Timestamp},
        {"decimal(18,3)", ColumnKind::Float},
        {"DOUBLE", ColumnKind::Float},
        {"REAL", ColumnKind::Float},
        {"varchar(255)", ColumnKind::Text},
        {"character varying", ColumnKind::Text},
        {"uuid", ColumnKind::Text},
        {"json", ColumnKind::Text},
        {" date", ColumnKind::Text},
        {"", ColumnKind::Text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnKind::from_type_name(c.name), c.kind) << c.name;
    }
    // Pins the number behind the kind, so inserting a kind ahead of it shows up here.
    EXPECT_EQ(ColumnKind(ColumnKind::Interval).code(), 8);
}

// A lone "m" could mean minutes or months and is therefore refused; "min" and "mo" are the
// shortest forms tested for each. Case and outer spaces are ignored, but an inner space, as in
// "sec s", is not.
TEST(IntervalUnit, ParseWords) {
    struct Case {
        const char* word;
        IntervalUnit::Kind unit;
    } cases[] = {
        {" Weeks ", IntervalUnit::Week}, {"m", IntervalUnit::None},    {"", IntervalUnit::None},
        {"S", IntervalUnit::Second},     {"secs", IntervalUnit::Second}, {"MIN", IntervalUnit::Minute},
        {"minutes", IntervalUnit::Minute}, {"h", IntervalUnit::Hour},  {"hrs", IntervalUnit::Hour},
        {"D", IntervalUnit::Day},        {"wk", IntervalUnit::Week},   {"mo", IntervalUnit::Month},
        {"mon", IntervalUnit::Month},    {"Months", IntervalUnit::Month}, {"q", IntervalUnit::Quarter},
        {"qtrs", IntervalUnit::Quarter}, {"Y", IntervalUnit::Year},    {"years", IntervalUnit::Year},
        {"fortnight", IntervalUnit::None}, {"sec s", IntervalUnit::None},
    };
    for (const Case& c : cases) EXPECT_EQ(IntervalUnit::parse(c.word), c.unit) << c.word;
    EXPECT_EQ(IntervalUnit(IntervalUnit::None).code(), 8);
}

TEST(AddInterval, SecondsAndCalendarMonths) {
    // Builds a start or expected moment from a date that must exist; the time defaults to
    // midnight.
    auto at = [](int y, unsigned m, unsigned d, std::uint32_t secs = 0) {
        return NaiveDateTime{*make_date(y, m, d), secs, 0};
    };
    struct Case {
        NaiveDateTime from;
        IntervalUnit::Kind unit;
        double amount;
        // Empty means the sum has no answer: the amount isn't finite, the result leaves the
        // calendar, or the unit is None.
        std::optional<NaiveDateTime> to;
    } cases[] = {
        {at(2024, 1, 31), IntervalUnit::Month, 1, at(2024, 2, 29)},
        {at(2023, 1, 31), IntervalUnit::Month, 1, at(2023, 2, 28)},
        {at(2024, 1, 31), IntervalUnit::Day, -1.7, at(2024, 1, 29, 7 * 3600 + 12 * 60)},
        {at(2024, 1, 31), IntervalUnit::Second, 1e300, std::nullopt},
        {at(2024, 1, 31), IntervalUnit::Second, std::nan(""), std::nullopt},
        {at(2024, 1, 31), IntervalUnit::Hour, INFINITY, std::nullopt},
        {at(2024, 3, 31, 5), IntervalUnit::Quarter, 1.5, at(2024, 6, 30, 5)},
        {at(2024, 2, 29), IntervalUnit::Year, 2.9, at(2026, 2, 28)},
        {at(2024, 2, 29), IntervalUnit::Year, -4, at(2020, 2, 29)},
        {at(2024, 1, 15), IntervalUnit::Month, -13, at(2022, 12, 15)},
        {at(2024, 1, 15), IntervalUnit::Month, 0.9, at(2024, 1, 15)},
        {at(2024, 1, 1), IntervalUnit::Week, 1, at(2024, 1, 8)},
        {at(2024, 1, 1, 86399), IntervalUnit::Second, 1, at(2024, 1, 2)},
        {at(2024, 1, 1), IntervalUnit::Minute, -1, at(2023, 12, 31, 86340)},
        {at(kMaxYear, 12, 31), IntervalUnit::Day, 1, std::nullopt},
        {at(kMaxYear, 12, 1), IntervalUnit::Month, 1, std::nullopt},
        {at(2024, 1, 1), IntervalUnit::Month, 3e9, std::nullopt},
        {at(2024, 1, 1), IntervalUnit::Year, 1e300, std::nullopt},
        {at(2024, 1, 1), IntervalUnit::Day, 1e11, std::nullopt},
        {at(2024, 1, 1), IntervalUnit::None, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        // Units up to a week add exact seconds: -1.7 days is -146880 seconds, which takes January
        // 31 back to January 29, 07:12. Months, quarters and years first cut the amount to a whole
        // number, so 1.5 quarters is one quarter, or three months. The day is then clamped to the
        // target month, turning March 31 into June 30, and the time of day is kept.
        auto r = add_interval(c.from, c.unit, c.amount);
        EXPECT_EQ(r, c.to) << int(c.unit) << " " << c.amount;
    }
}

// The parsers' error messages are expected in this quoting, so a change here alters them too.
TEST(QuotedText, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(quoted_text("32/13/2024"), "\"32/13/2024\"");
    EXPECT_EQ(quoted_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted_text("\t\r\n"), "\"\\t\\r\\n\"");
    // Control characters without a short escape are written as hexadecimal code points with no
    // leading zeros.
    EXPECT_EQ(quoted_text(std::string("\x01\x7f", 2)), "\"\\u{1}\\u{7f}\"");
    // Text beyond ASCII and apostrophes pass through unchanged, which keeps messages readable.
    EXPECT_EQ(quoted_text("it's caf\xc3\xa9"), "\"it's caf\xc3\xa9\"");
}

}  // namespace
}  // namespace sheetcore
