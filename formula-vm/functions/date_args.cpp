// Reading dates, date-times and type numbers out of argument texts.
#include "formula-vm/functions/date_args.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace functions {
namespace {

// Day numbers of serials: serial 25,569 is 1970-01-01, and serials below 60
// are one day later than the count suggests because of the phantom
// 29 February 1900.
constexpr std::int64_t kSerialOfEpoch = 25569;
// Serial 60 itself has no calendar day, so parse_plain_date_arg refuses it; serials on either side
// use different offsets.
constexpr std::int64_t kPhantomLeapDay = 60;

}  // namespace

EvalResult eval_arg(const LazyArgs& lazy, std::size_t i) { return lazy_arg_text(lazy, i); }

// The string alternative carries an error text, which callers wrap in EvalResult::err. The blank
// rule needs both conditions: blank text from an argument that reads no cells still goes to
// to_number.
std::variant<double, std::string> number_at(const LazyArgs& lazy, std::size_t i) {
    EvalResult t = eval_arg(lazy, i);
    if (t.is_err()) return std::move(t.text);
    // A blank cell read as a number is 0, as on the machine.
    if (vm::trim_unicode(t.text).empty() && reads_cells((*lazy.args)[i])) return 0.0;
    return to_number(t.text);
}

std::variant<sheetcore::CivilDate, std::string> date_at(const LazyArgs& lazy, std::size_t i) {
    EvalResult t = eval_arg(lazy, i);
    if (t.is_err()) return std::move(t.text);
    return parse_date_arg(t.text);
}

// Whatever error the argument holds is replaced, unlike in date_at, which passes it on. An index
// past the supplied arguments gives "#ARG!" instead.
std::variant<sheetcore::CivilDate, std::string> date_or_value_error_at(const LazyArgs& lazy, std::size_t i) {
    EvalResult t = eval_arg(lazy, i);
    if (t.is_err()) return std::string(i < lazy.count ? "#VALUE!" : "#ARG!");
    return parse_date_arg(t.text);
}

// Drops the fraction towards zero (-1.9 gives -1) and saturates at the ends, because casting an
// out-of-range double is undefined. The upper bound literal rounds to 2^63 as a double, hence ">="
// and not ">".
std::int64_t truncate_to_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// A time of day is checked by the layout and then dropped: "2024-01-15 10:30:00" gives 2024-01-15.
std::variant<sheetcore::CivilDate, std::string> parse_date_arg(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    for (const std::string_view layout :
         {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%SZ", "%Y-%m-%dT%H:%M:%SZ"}) {
        auto parsed = sheetcore::parse_datetime_with_layout(t, layout);
        if (parsed.ok()) return parsed->date;
    }
    return parse_plain_date_arg(t);
}

// DATEADD also calls this directly to decide whether its answer may be written without a time, so
// accepting more forms here changes its output too.
std::variant<sheetcore::CivilDate, std::string> parse_plain_date_arg(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    if (auto iso = sheetcore::parse_date_with_layout(t, "%Y-%m-%d"); iso.ok()) return *iso;
    // Month comes first with slashes: "03/04/2024" is 4 March.
    for (const std::string_view layout : {"%m/%d/%Y", "%d-%b-%Y"}) {
        auto parsed = sheetcore::parse_date_with_year_last(t, layout);
        if (parsed.ok()) return *parsed;
    }
    // Only a text that fits no layout is tried as a serial, and its fraction is dropped: 45306.75
    // counts as 45306, less 25,569 is day 19,737, or 2024-01-15.
    const auto number = vm::parse_decimal(t);
    if (!number || !std::isfinite(*number)) return std::string("#VALUE!");
    const std::int64_t serial = truncate_to_i64(*number);
    if (serial == kPhantomLeapDay) return std::string("#VALUE!");
    // serial - 25,568 below 60 cannot overflow downwards past the calendar
    // check: the i64 minimum stays far below the smallest day number.
    std::int64_t days = 0;
    // The two offsets close the gap at 60: serial 59 gives day -25,509 (1900-02-28) and 61 gives
    // -25,508 (1900-03-01).
    if (__builtin_sub_overflow(serial, serial < kPhantomLeapDay ? kSerialOfEpoch - 1 : kSerialOfEpoch, &days)) {
        return std::string("#VALUE!");
    }
    if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) {
        return std::string("#VALUE!");
    }
    const auto date = sheetcore::date_from_days(days);
    if (!date) return std::string("#VALUE!");
    return *date;
}

std::variant<sheetcore::NaiveDateTime, std::string> parse_datetime_arg(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    for (const std::string_view layout : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S"}) {
        auto parsed = sheetcore::parse_datetime_with_layout(t, layout);
        if (parsed.ok()) return *parsed;
    }
    // A date or serial without a matching time layout becomes midnight of its day.
    auto date = parse_plain_date_arg(t);
    if (auto* e = std::get_if<std::string>(&date)) return std::move(*e);
    return sheetcore::NaiveDateTime{std::get<sheetcore::CivilDate>(date), 0, 0};
}

std::variant<std::uint32_t, std::string> type_arg(std::string_view text) {
    const auto x = to_number(text);
    if (const auto* e = std::get_if<std::string>(&x)) return *e;
    const double v = std::get<double>(x);
    // Written as a negation so that NaN also becomes 0, along with zero and negatives; 2.9 further
    // down becomes 2.
    if (!(v > 0)) return std::uint32_t{0};
    if (v >= 4294967295.0) return std::uint32_t{4294967295u};
    return static_cast<std::uint32_t>(v);
}

std::string date_text(const sheetcore::CivilDate& date) {
    return sheetcore::format_date(sheetcore::days_since_epoch(date));
}

// Nanoseconds are not written. For 37,800 seconds the parts are 10, 630 % 60 = 30 and 0, so
// "10:30:00".
std::string datetime_text(const sheetcore::NaiveDateTime& dt) {
    const std::uint32_t s = dt.seconds;
    return fmt::format("{} {:02}:{:02}:{:02}", date_text(dt.date), s / 3600, s / 60 % 60, s % 60);
}

}  // namespace functions
