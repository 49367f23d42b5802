/*
 * Turns typed text into Values and Values back into text, numbers and calendar dates. parse_input
 * tries one reading after another and interns whatever is left as text; the coercions then switch
 * on the kind of a Value. A Text value holds only an id, so value_to_text, to_number and
 * value_to_date fetch its characters through text_of, which reads the table of the calling thread.
 * Dates travel as day counts from 1970-01-01 and timestamps as seconds.
 */
#include "formula-vm/vm.h"

#include "formula-vm/text.h"
#include "sheetcore/decimal_text.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vm {
namespace {

// The thread's table lives in a function-local thread_local so that it is
// created on first use on each thread and dropped when the thread ends.
StringTable& thread_table() {
    thread_local StringTable table;
    return table;
}

// Added to a day count, this gives the day number in which 0001-01-01 is 1, so 1970-01-01 (day 0)
// becomes 719163. The 32-bit range checks below are made on this shifted number, not on the count
// from 1970.
constexpr std::int64_t kDaysFromCe = 719163;  // 0001-01-01 (day 1) to 1970-01-01

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD" with ASCII digits at the fixed positions.
bool looks_like_iso_date(std::string_view t) {
    // The length is tested first, which keeps the fixed indexes in bounds. Only the shape is
    // judged here; whether the digits name a real day is left to the parser.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (!is_digit(t[i])) return false;
    }
    return true;
}

bool looks_like_datetime(std::string_view t) {
    // 19 is the length of "2024-01-02T03:04:05" and keeps t[16] in bounds. Digits are not checked
    // and more text may follow, so a match only means that the parser is worth asking.
    return t.size() >= 19 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') &&
           t[13] == ':' && t[16] == ':';
}

// The length of a signed year at the front of t as dates outside the
// years 0 to 9999 are written (sheetcore::format_date, the by-name date
// functions): "+" and five or more digits, or "-" and four or more ("+10000",
// "-0001"); 0 without one. Their texts must read back as the dates they are.
std::size_t signed_year_length(std::string_view t) {
    if (t.empty() || (t.front() != '+' && t.front() != '-')) return 0;
    std::size_t n = 1;
    while (n < t.size() && is_digit(t[n])) ++n;
    // Both limits count the sign: "+10000" has length 6 and "-0001" has 5, while "+2024" stops at
    // 5 and gives 0.
    return n >= (t.front() == '+' ? 6u : 5u) ? n : 0;
}

std::string pad2(std::int64_t v) { return fmt::format("{:02}", v); }

}  // namespace

// --- String table ---------------------------------------------------------------

std::uint32_t intern(std::string_view text) { return thread_table().intern(text); }

std::string string_of(std::uint32_t id) { return thread_table().get(id); }

const std::string& text_of(std::uint32_t id) { return thread_table().get(id); }

void reset_strings() { thread_table() = StringTable(); }

StringTable take_strings() {
    StringTable out = std::move(thread_table());
    // A moved-from table need not be empty, so a new one is put in its place before the thread
    // interns again.
    thread_table() = StringTable();
    return out;
}

const StringTable& strings() { return thread_table(); }

// --- Conversions ------------------------------------------------------------------

Value parse_input(std::string_view text) {
    if (text.empty()) return Value::blank();
    // Numbers come before every other reading, so a typed "nan" or "inf" takes this way and does
    // not become text. Nothing is trimmed: " 5" ends up as Text, although to_number later reads
    // that text as 5.
    if (const auto x = parse_decimal(text)) return Value::number(*x);
    if (text == "#ERROR!") return Value::error(CellError::Other);
    if (const auto e = CellError::from_literal(text)) return Value::error(*e);
    if (looks_like_iso_date(text)) {
        // A text with the right shape that the parser refuses is no error; it falls through and
        // ends as Text.
        if (const auto days = sheetcore::parse_iso_date(text); days.ok()) return Value::date(*days);
    }
    if (looks_like_datetime(text)) {
        if (const auto secs = sheetcore::parse_datetime_text(text); secs.ok()) return Value::timestamp(*secs);
    }
    // The same shapes after a signed year ("+10000-01-01", "-0001-01-01").
    if (const std::size_t year = signed_year_length(text); year > 0) {
        // Putting "0000" in place of the signed year lines the rest up with the fixed positions:
        // "+10000-01-01" becomes "0000-01-01". The parsers still get the original text, because
        // the shape has lost the year.
        const std::string shape = "0000" + std::string(text.substr(year));
        if (looks_like_iso_date(shape)) {
            if (const auto days = sheetcore::parse_iso_date(text); days.ok()) return Value::date(*days);
        } else if (looks_like_datetime(shape)) {
            if (const auto secs = sheetcore::parse_datetime_text(text); secs.ok()) return Value::timestamp(*secs);
        }
    }
    return Value::text(intern(text));
}

std::string date_text(std::int64_t days) {
    if (days + kDaysFromCe > std::numeric_limits<std::int32_t>::max() ||
        days + kDaysFromCe < std::numeric_limits<std::int32_t>::min()) {
        return "#NUM!";
    }
    const auto date = sheetcore::date_from_days(days);
    if (!date) return "#NUM!";
    return fmt::format("{:04}-{:02}-{:02}", date->year, date->month, date->day);
}

std::string value_to_text(const Value& value) {
    switch (value.kind()) {
    case Value::Blank:
    case Value::Formula:
        return std::string();
    case Value::Number:
        return sheetcore::format_number(value.as_number(), 15);
    case Value::Bool:
        return value.as_bool() ? "TRUE" : "FALSE";
    case Value::Error:
        return std::string(value.as_error().literal());
    case Value::Text:
        return text_of(value.text_id());
    case Value::Date:
        return date_text(value.date_days());
    case Value::Time: {
        const std::uint32_t ms = value.time_ms();
        // Whole seconds only: 45296789 ms gives "12:34:56" and the 789 ms are dropped.
        return pad2(ms / 3600000) + ":" + pad2((ms / 1000 % 3600) / 60) + ":" + pad2(ms / 1000 % 60);
    }
    case Value::Timestamp:
        return sheetcore::format_timestamp(value.timestamp_seconds());
    case Value::Duration:
        return sheetcore::format_duration(value.duration_seconds());
    }
    return std::string();
}

std::string number_to_text(double x) {
    if (!std::isfinite(x)) return "#NUM!";
    return sheetcore::plain_number_text(x);
}

bool is_error_literal(std::string_view text) {
    static constexpr std::array<std::string_view, 11> kLiterals = {
        "#N/A", "#REF!", "#NUM!", "#NAME?", "#NULL!", "#DIV/0!",
        "#VALUE!", "#SPILL!", "#PARSE!", "#CIRCULAR", "#DATASOURCE!",
    };
    const std::string_view t = trim_unicode(text);
    for (std::string_view lit : kLiterals) {
        // The match is exact after trimming, so " #N/A " counts and "#n/a" does not.
        if (t == lit) return true;
    }
    return false;
}

// On failure number stays 0.0, so a caller has to look at is_error before using it.
NumberOrError to_number(const Value& value) {
    switch (value.kind()) {
    case Value::Blank: return {0.0, std::nullopt};
    case Value::Number: return {value.as_number(), std::nullopt};
    case Value::Bool: return {value.as_bool() ? 1.0 : 0.0, std::nullopt};
    case Value::Error: return {0.0, value.as_error()};
    case Value::Text:
        // parse_decimal accepts no white space, hence the trim. Empty text is a Value error here,
        // while a Blank counts as 0.
        if (const auto x = parse_decimal(trim_unicode(text_of(value.text_id())))) return {*x, std::nullopt};
        return {0.0, CellError::Value};
    case Value::Formula: return {0.0, CellError::Value};
    // Units differ by kind: a Date counts days, a Time is a fraction of a day (43200000 ms is
    // 0.5), and Timestamp and Duration count seconds.
    case Value::Date: return {static_cast<double>(value.date_days()), std::nullopt};
    case Value::Time: return {static_cast<double>(value.time_ms()) / 86400000.0, std::nullopt};
    case Value::Timestamp: return {static_cast<double>(value.timestamp_seconds()), std::nullopt};
    case Value::Duration: return {static_cast<double>(value.duration_seconds()), std::nullopt};
    }
    return {0.0, CellError::Value};
}

std::optional<sheetcore::CivilDate> value_to_date(const Value& value) {
    auto from_days = [](std::int64_t d) -> std::optional<sheetcore::CivilDate> {
        if (d + kDaysFromCe > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        return sheetcore::date_from_days(d);
    };
    switch (value.kind()) {
    case Value::Date:
        return from_days(value.date_days());
    case Value::Number: {
        const double x = value.as_number();
        std::int64_t d = 0;
        // NaN skips the conversion and leaves day 0, 1970-01-01.
        if (!std::isnan(x)) {
            const double t = std::trunc(x);
            // Clamping comes before the cast because converting an out-of-range double to an
            // integer is undefined. The fraction is cut towards zero, so 45.9 is day 45. A value
            // clamped to the maximum then fails the check in from_days and gives no date.
            if (t >= 2147483647.0) d = std::numeric_limits<std::int32_t>::max();
            else if (t <= -2147483648.0) d = std::numeric_limits<std::int32_t>::min();
            else d = static_cast<std::int64_t>(t);
        }
        return from_days(d);
    }
    case Value::Text: {
        // Two-digit months and days only: 2024-1-2 is no date here. A year
        // outside 0 to 9999 carries its sign, as dates write it.
        const std::string_view t = trim_unicode(text_of(value.text_id()));
        const std::size_t year = signed_year_length(t);
        if (!looks_like_iso_date(year > 0 ? "0000" + std::string(t.substr(year)) : std::string(t))) return std::nullopt;
        const auto days = sheetcore::parse_iso_date(t);
        if (!days.ok()) return std::nullopt;
        return sheetcore::date_from_days(*days);
    }
    case Value::Timestamp: {
        // A date-time stands for its day, as on the general path: YEAR(NOW())
        // is this year, DAY of a typed date-time its day of the month.
        const std::int64_t s = value.timestamp_seconds();
        // Division truncates towards zero, so a negative remainder takes one day off: second -1
        // gives 0 - 1, the day 1969-12-31.
        return from_days(s / 86400 - (s % 86400 < 0 ? 1 : 0));
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> number_text_value(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    // A whole number below 10^15 fits in 15 digits and would read back unchanged, so the text step
    // is skipped. Negative zero comes out as plain 0.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) return x == 0 ? 0.0 : x;
    // Rounding through the text removes binary noise: 0.30000000000000004 reads back as 0.3.
    return parse_decimal(sheetcore::format_number(x, 15));
}

}  // namespace vm
