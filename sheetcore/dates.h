// Calendar dates, times of day, timestamps and durations: civil-date
// arithmetic over the supported calendar (proleptic Gregorian, years -262,143
// to 262,142), their display texts, spreadsheet serial numbers, the lenient
// parsers for typed text, database column kinds and interval arithmetic.
// Day numbers count days since 1970-01-01 (day 0).
#pragma once

#include "platform/core/utf8.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "sheetcore/value.h"

namespace sheetcore {

inline constexpr std::int32_t kMinYear = -262143;
inline constexpr std::int32_t kMaxYear = 262142;

struct CivilDate {
    std::int32_t year = 1970;
    std::uint32_t month = 1;  // 1..12
    std::uint32_t day = 1;    // 1..31

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// A date and time of day without a time zone.
struct NaiveDateTime {
    CivilDate date;
    std::uint32_t seconds = 0;  // of the day, 0..86,399
    std::uint32_t nanos = 0;    // of the second; 1e9 and above mark a leap second

    friend bool operator==(const NaiveDateTime&, const NaiveDateTime&) = default;
};

// Smallest and largest day numbers of the supported calendar.
inline constexpr std::int64_t kMinDay = -96465292;  // -262143-01-01
inline constexpr std::int64_t kMaxDay = 95026236;   // 262142-12-31

// The date of year/month/day when it is a real date of the supported
// calendar.
std::optional<CivilDate> make_date(std::int64_t year, std::int64_t month, std::int64_t day);

// Day number of a date (which must lie in the supported calendar).
std::int32_t days_since_epoch(CivilDate date);

// The date of a day number; none outside the supported calendar.
std::optional<CivilDate> date_from_days(std::int64_t days);

// Day number × 86,400 + seconds of the day; nanoseconds dropped.
std::int64_t seconds_since_epoch(const NaiveDateTime& dt);

// The date-time of whole seconds since the epoch; none outside the calendar.
std::optional<NaiveDateTime> datetime_from_seconds(std::int64_t seconds);

constexpr bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Number of days in a month of a (proleptic Gregorian) year; 0 for a month
// outside 1..12.
constexpr std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
    constexpr std::uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return lengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, for any year that
// fits comfortably in 64-bit arithmetic (400-year eras). Unchecked: the
// parsers that read millions of dates call it once they have checked the
// month and day themselves.
constexpr std::int64_t civil_day_number(std::int64_t y, std::uint32_t m, std::uint32_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "%Y-%m-%d": at least four year digits, a sign before years outside
// 0..9999 ("+10000", "-0001"); "#NUM!" outside the calendar.
std::string format_date(std::int64_t days);

// "HH:MM:SS" of milliseconds since midnight; hours are not wrapped at 24 and
// milliseconds are dropped.
std::string format_time_of_day(std::uint32_t ms);

// "%Y-%m-%dT%H:%M:%SZ" of seconds since the epoch (UTC); "#NUM!" when the
// day lies outside the calendar.
std::string format_timestamp(std::int64_t seconds);

// The 1900-system serial number of a day number, with the phantom
// 29 February 1900: 1900-01-01 is 1, 1900-03-01 is 61, 1970-01-01 is 25,569.
double date_serial(std::int64_t days);

// ---- Parsing -------------------------------------------------------------
//
// Layouts use strftime notation and must consume the whole text:
//   %Y year (1-4 digits, or a sign and any number of digits), %y two-digit
//   year, %m %d month and day, %H %M %S hour, minute, second (60 for a leap
//   second), %.f optional fraction of a second, %b three-letter month name,
//   %B full or three-letter month name (any case), %% a percent sign;
//   white space matches any run of white space, including none; every other
//   character matches itself. Numeric fields skip white space before them.
// A layout failure is one of these messages:
//   "input is out of range", "no possible date and time matching input",
//   "input is not enough for unique date and time",
//   "input contains invalid characters", "premature end of input",
//   "trailing input", "bad or unsupported format string".
// Where an operation says "error text", the Result's message is exactly that
// text, as users see it.

// A date read through one layout (no trimming).
platform::Result<CivilDate> parse_date_with_layout(std::string_view text, std::string_view layout);
// A date read through one layout whose year comes last ("%m/%d/%Y",
// "%d-%b-%Y"); a year written with one or two digits stands for the year
// parse_date takes it for (00-49 are 2000-2049, 50-99 are 1950-1999), not
// for a year of the first century (no trimming).
platform::Result<CivilDate> parse_date_with_year_last(std::string_view text, std::string_view layout);
// A time of day read through one layout (no trimming).
platform::Result<NaiveDateTime> parse_time_with_layout(std::string_view text,
                                                       std::string_view layout);
// A date and time read through one layout (no trimming).
platform::Result<NaiveDateTime> parse_datetime_with_layout(std::string_view text,
                                                           std::string_view layout);

// The day number of a date as people type it: ISO, four-digit year alone,
// US month-first before day-first orders, two-digit years (00-49 are
// 2000-2049, 50-99 are 1950-1999), month names. The text is taken as given
// (callers trim). Errors: "could not parse \"...\" as Date" and
// "could not parse \"...\" as Date (2-digit year)".
platform::Result<std::int32_t> parse_date(std::string_view text);

// The serial number of a typed date; none for blank text or no date.
std::optional<double> parse_date_value(std::string_view text);

// "%Y-%m-%d" only (trimmed); the error is the layout failure message.
platform::Result<std::int32_t> parse_iso_date(std::string_view text);

// Milliseconds since midnight of "%H:%M:%S%.f", "%H:%M:%S" or "%H:%M"
// (trimmed). The error is the failure message of the last layout.
platform::Result<std::uint32_t> parse_time_of_day(std::string_view text);

// parse_time_of_day as a fraction of a day; none on failure.
std::optional<double> time_of_day_fraction(std::string_view text);

// Whole seconds since the epoch (UTC) of an RFC 3339 date-time with offset
// (also ISO 8601's +hh and +hhmm, as DuckDB writes a TIMESTAMPTZ), an
// ISO-style date-time read as UTC, or a date at midnight UTC (trimmed).
// Error: "could not parse \"...\" as ISO timestamp".
platform::Result<std::int64_t> parse_datetime_text(std::string_view text);

// Duration text in seconds: "[-]H:MM[:SS]" or ISO "[-]P[nW][nD][T[nH][nM][nS]]"
// with fractional time units truncated (trimmed). Errors: "expected P prefix
// in \"...\"", "unsupported unit X", or the trimmed text itself.
platform::Result<std::int64_t> parse_duration_text(std::string_view text);

// The kind of a data-set column, derived from its database type name.
struct ColumnKind {
    enum class Kind : std::uint8_t {
        Text = 0,
        Integer = 1,
        Float = 2,
        Boolean = 3,
        Date = 4,
        Time = 5,
        Timestamp = 6,
        TimestampTz = 7,
        Interval = 8,
    };
    using enum Kind;

    Kind kind = Kind::Text;

    constexpr ColumnKind() = default;
    constexpr ColumnKind(Kind k) : kind(k) {}
    constexpr operator Kind() const { return kind; }
    constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }

    // ASCII-lower-cased (untrimmed) type name to kind; unknown names are Text.
    static ColumnKind from_type_name(std::string_view type_name);
};
static_assert(sizeof(ColumnKind) == 1);

// Text typed into a column of the given kind as a Value: Blank for blank
// text, else a Date, Time, Duration (Interval) or Timestamp (every other
// kind), or the failing parser's error text.
platform::Result<Value> parse_typed_value(std::string_view text, ColumnKind kind);

// A unit of interval arithmetic; None (8) is no unit.
struct IntervalUnit {
    enum class Kind : std::uint8_t {
        Second = 0,
        Minute = 1,
        Hour = 2,
        Day = 3,
        Week = 4,
        Month = 5,
        Quarter = 6,
        Year = 7,
        None = 8,
    };
    using enum Kind;

    Kind kind = Kind::None;

    constexpr IntervalUnit() = default;
    constexpr IntervalUnit(Kind k) : kind(k) {}
    constexpr operator Kind() const { return kind; }
    constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }

    // A trimmed, ASCII-case-insensitive unit word ("s", "mins", "hr", "days",
    // "wk", "mo", "qtr", "yrs", ...); None for anything else, including "m".
    static IntervalUnit parse(std::string_view word);
};
static_assert(sizeof(IntervalUnit) == 1);

// Shifts a date-time by an amount of a unit. Second to Week move by
// trunc(amount x unit seconds); Month, Quarter and Year by trunc(amount)
// x 1, 3 or 12 months, clamping the day to the target month's last day.
// None for a non-finite amount, an overflow, a result outside the calendar,
// or the unit None.
std::optional<NaiveDateTime> add_interval(const NaiveDateTime& dt, IntervalUnit unit,
                                          double amount);

// Error messages quote user text with platform/core's quoted_text.
using platform::quoted_text;

}  // namespace sheetcore
