// Calendar dates, times of day, timestamps and durations: civil-date
// arithmetic over the supported calendar (proleptic Gregorian, years -262,143
// to 262,142), their display texts, spreadsheet serial numbers, the lenient
// parsers for typed text, database column kinds and interval arithmetic.
// Day numbers count days since 1970-01-01 (day 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Number of days in a month of a (proleptic Gregorian) year.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);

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

}  // namespace sheetcore
