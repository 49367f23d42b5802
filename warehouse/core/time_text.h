// Dates, clock times and timestamps as text, the forms every back end writes
// into its text columns: "YYYY-MM-DD" (years outside 0..9999 signed, with at
// least four digits), "HH:MM:SS" and "YYYY-MM-DDTHH:MM:SS", each followed by
// a fraction of the second only when there is one: 3 digits for whole
// milliseconds, 6 for whole microseconds, else 9.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace warehouse {

inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kSecondsPerDay = 86'400;

// Appends n as exactly `width` decimal digits (n < 10^width).
void append_digits(std::string& out, uint64_t n, int width);

// a / b rounded towards negative infinity (b > 0).
int64_t floor_div(int64_t a, int64_t b);

// Days since 1970-01-01 as a proleptic Gregorian date; false (nothing
// written) outside the years -262144 to 262143.
bool append_date(std::string& out, int64_t unix_days);

// ".fff", ".ffffff" or ".fffffffff" for 0 < nanos < 10^9, nothing for 0.
void append_fraction(std::string& out, int64_t nanos);

// A time of day, 0 <= nanos_of_day <= 24 h ("24:00:00" is written as such).
void append_clock(std::string& out, int64_t nanos_of_day);

// Seconds since 1970-01-01 plus 0 <= nanos < 10^9, as date "T" clock.
bool append_datetime(std::string& out, int64_t unix_seconds, int64_t nanos);
// The same text at `p`, which has room for kDatetimeChars (bytes past the
// text may be written over): past it, or null (nothing written) outside the
// calendar range.
constexpr size_t kDatetimeChars = 34;
char* put_datetime(char* p, int64_t unix_seconds, int64_t nanos);
// The same followed by "+00:00", at most kDatetimeUtcChars of it.
constexpr size_t kDatetimeUtcChars = kDatetimeChars + 6;
char* put_datetime_utc(char* p, int64_t unix_seconds, int64_t nanos);

// A moment as whole seconds since 1970 (or since midnight) and 0 <= nanos
// < 10^9.
struct EpochTime {
    int64_t seconds = 0;
    int64_t nanos = 0;
};

// Decimal seconds as services send them, "[-]digits[.digits][(e|E)[+-]
// digits]" ("1706702096.123000000", "1.7067020965E9"), read exactly from
// the digits: further digits than nine of the fraction are dropped, and
// the value is floored so that the fraction is positive. None for any
// other text or beyond 15 digits of whole seconds.
std::optional<EpochTime> parse_decimal_seconds(std::string_view text);

// "+HH:MM" or "-HH:MM" for an offset from UTC in minutes.
void append_utc_offset(std::string& out, int64_t minutes);

}  // namespace warehouse
