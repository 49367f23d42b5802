// The date family: calendar arithmetic on the proleptic Gregorian calendar
// of sheetcore/dates. NOW and TODAY read the local zone (TZ, else the
// system's zone database) on every call.
#include "formula-vm/functions/date.h"

#include "formula-vm/functions/calendar.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/filters.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <limits>

namespace functions::date {
namespace {

using sheetcore::CivilDate;
using sheetcore::NaiveDateTime;

constexpr std::int64_t kMonthShiftLimit = std::int64_t{1} << 31;


EvalResult ok_int(std::int64_t n) { return EvalResult::ok(fmt::format("{}", n)); }

std::int64_t date_floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t date_day_number(const CivilDate& d) { return sheetcore::days_since_epoch(d); }

// Argument i read as a date; the outcome on failure.
struct DateArg {
    CivilDate date;
    std::optional<EvalResult> failure;
};

DateArg date_arg(const LazyArgs& lazy, std::size_t i) {
    EvalResult text = eval_arg(lazy, i);
    if (text.is_err()) return {{}, std::move(text)};
    auto d = parse_date_arg(text.text);
    if (auto* e = std::get_if<std::string>(&d)) return {{}, EvalResult::err(std::move(*e))};
    return {std::get<CivilDate>(d), std::nullopt};
}

struct DateTimeArg {
    NaiveDateTime dt;
    std::optional<EvalResult> failure;
};

DateTimeArg datetime_arg(const LazyArgs& lazy, std::size_t i) {
    EvalResult text = eval_arg(lazy, i);
    if (text.is_err()) return {{}, std::move(text)};
    auto d = parse_datetime_arg(text.text);
    if (auto* e = std::get_if<std::string>(&d)) return {{}, EvalResult::err(std::move(*e))};
    return {std::get<NaiveDateTime>(d), std::nullopt};
}

struct NumberArg {
    double value = 0;
    std::optional<EvalResult> failure;
};

// Through number_at, as the week and working-day functions read theirs: a
// blank cell is 0, as on the machine (DATE(2024, B1, 1) over a blank B1 is
// 2023-12-01 whichever way the formula runs).
NumberArg number_arg(const LazyArgs& lazy, std::size_t i) {
    auto x = number_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&x)) return {0, EvalResult::err(std::move(*e))};
    return {std::get<double>(x), std::nullopt};
}

EvalResult make_date(const LazyArgs& lazy) {
    std::int64_t parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        NumberArg n = number_arg(lazy, i);
        if (n.failure) return std::move(*n.failure);
        parts[i] = truncate_to_i64(n.value);
    }
    std::int64_t total = 0;
    std::int64_t month_index = 0;
    if (__builtin_sub_overflow(parts[1], 1, &month_index) || __builtin_mul_overflow(parts[0], 12, &total) ||
        __builtin_add_overflow(total, month_index, &total)) {
        return num_error();
    }
    const std::int64_t year = date_floor_div(total, 12);
    const auto month = static_cast<std::uint32_t>(total - 12 * year + 1);
    if (year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max()) {
        return num_error();
    }
    if (year < sheetcore::kMinYear || year > sheetcore::kMaxYear) return value_error();
    const std::int64_t first = date_day_number(CivilDate{static_cast<std::int32_t>(year), month, 1});
    std::int64_t day_offset = 0;
    std::int64_t days = 0;
    if (__builtin_sub_overflow(parts[2], 1, &day_offset) || __builtin_add_overflow(first, day_offset, &days)) {
        return num_error();
    }
    const auto date = sheetcore::date_from_days(days);
    if (!date) return num_error();
    return EvalResult::ok(date_text(*date));
}

// Local wall-clock time now, a leap second held at the minute's last.
NaiveDateTime local_now() {
    const std::time_t now = std::time(nullptr);
    tzset();
    std::tm tm{};
    localtime_r(&now, &tm);
    NaiveDateTime out;
    out.date = CivilDate{tm.tm_year + 1900, static_cast<std::uint32_t>(tm.tm_mon + 1),
                         static_cast<std::uint32_t>(tm.tm_mday)};
    out.seconds = static_cast<std::uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + (tm.tm_sec > 59 ? 59 : tm.tm_sec));
    return out;
}

// The date n calendar months after d, the day clamped to the target month;
// none beyond 2^31 months or outside the calendar.
std::optional<CivilDate> shift_months(const CivilDate& d, std::int64_t n) {
    if (n >= kMonthShiftLimit || n <= -kMonthShiftLimit) return std::nullopt;
    const auto shifted = sheetcore::add_interval(NaiveDateTime{d, 0, 0}, sheetcore::IntervalUnit::Month,
                                                 static_cast<double>(n));
    if (!shifted) return std::nullopt;
    return shifted->date;
}

// A date argument that EDATE, EOMONTH and DATEVALUE read as the stack
// machine does: an error in it is no date ("#VALUE!"), not the answer.
DateArg date_arg_without_errors(const LazyArgs& lazy, std::size_t i) {
    auto d = date_or_value_error_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&d)) return {{}, EvalResult::err(std::move(*e))};
    return {std::get<CivilDate>(d), std::nullopt};
}

EvalResult edate(const LazyArgs& lazy, bool end_of_month) {
    DateArg start = date_arg_without_errors(lazy, 0);
    if (start.failure) return std::move(*start.failure);
    NumberArg months = number_arg(lazy, 1);
    if (months.failure) return std::move(*months.failure);
    const auto d1 = shift_months(start.date, truncate_to_i64(months.value));
    if (!d1) return value_error();
    if (!end_of_month) return EvalResult::ok(date_text(*d1));
    // The day before the first of the month after D1's, each step inside
    // the calendar.
    const auto d2 = shift_months(*d1, 1);
    if (!d2) return value_error();
    const auto last = sheetcore::date_from_days(date_day_number(CivilDate{d2->year, d2->month, 1}) - 1);
    if (!last) return value_error();
    return EvalResult::ok(date_text(*last));
}

EvalResult date_add(const LazyArgs& lazy) {
    NumberArg amount = number_arg(lazy, 1);
    if (amount.failure) return std::move(*amount.failure);
    EvalResult unit_text = eval_arg(lazy, 2);
    if (unit_text.is_err()) return unit_text;
    const sheetcore::IntervalUnit unit = sheetcore::IntervalUnit::parse(unit_text.text);
    if (unit == sheetcore::IntervalUnit::None) return value_error();
    EvalResult base_text = eval_arg(lazy, 0);
    if (base_text.is_err()) return base_text;
    auto base = parse_datetime_arg(base_text.text);
    if (auto* e = std::get_if<std::string>(&base)) return EvalResult::err(std::move(*e));
    const bool plain_date = std::holds_alternative<CivilDate>(parse_plain_date_arg(base_text.text));
    const auto shifted = sheetcore::add_interval(std::get<NaiveDateTime>(base), unit, amount.value);
    if (!shifted) return num_error();
    if (plain_date && shifted->seconds == 0 && shifted->nanos == 0) return EvalResult::ok(date_text(shifted->date));
    return EvalResult::ok(datetime_text(*shifted));
}

// The date in (year, month) with the given day clamped to the month's
// length.
CivilDate clamped(std::int32_t year, std::uint32_t month, std::uint32_t day) {
    const std::uint32_t last = sheetcore::days_in_month(year, month);
    return CivilDate{year, month, day < last ? day : last};
}

// "MD": the days past the start's day of month, borrowing from the month
// before the end's when the end's day is earlier. The start's day is
// clamped to the length of the month it is set into, so the answer lies in
// 0..30 and never comes out negative after a short month.
std::optional<std::int64_t> md_days(const CivilDate& start, const CivilDate& end) {
    CivilDate d1 = clamped(end.year, end.month, start.day);
    if (date_day_number(d1) > date_day_number(end)) {
        std::int32_t y = end.year;
        std::uint32_t m = end.month;
        if (m == 1) {
            if (y == sheetcore::kMinYear) return std::nullopt;
            --y;
            m = 12;
        } else {
            --m;
        }
        d1 = clamped(y, m, start.day);
    }
    return date_day_number(end) - date_day_number(d1);
}

// "YD": the days past the start's month and day, borrowing the year before
// the end's when that day lies later in the end's year (29 February
// becomes 28 February in a common year).
std::optional<std::int64_t> yd_days(const CivilDate& start, const CivilDate& end) {
    CivilDate d2 = clamped(end.year, start.month, start.day);
    if (date_day_number(d2) > date_day_number(end)) {
        if (end.year == sheetcore::kMinYear) return std::nullopt;
        d2 = clamped(end.year - 1, start.month, start.day);
    }
    return date_day_number(end) - date_day_number(d2);
}

EvalResult date_diff(const LazyArgs& lazy) {
    EvalResult unit_text = eval_arg(lazy, 2);
    if (unit_text.is_err()) return unit_text;
    const std::string upper = vm::unicode_upper(unit_text.text);
    const std::string unit(vm::trim_unicode(upper));
    DateArg start = date_arg(lazy, 0);
    if (start.failure) return std::move(*start.failure);
    DateArg end = date_arg(lazy, 1);
    if (end.failure) return std::move(*end.failure);
    const CivilDate& s = start.date;
    const CivilDate& e = end.date;
    const std::int64_t days = date_day_number(e) - date_day_number(s);
    if (days < 0) return num_error();
    if (unit == "D") return ok_int(days);
    if (unit == "M") {
        const std::int64_t months = (std::int64_t{e.year} * 12 + e.month) - (std::int64_t{s.year} * 12 + s.month);
        return ok_int(months - (e.day < s.day ? 1 : 0));
    }
    if (unit == "Y") {
        const bool before = e.month < s.month || (e.month == s.month && e.day < s.day);
        return ok_int(std::int64_t{e.year} - s.year - (before ? 1 : 0));
    }
    if (unit == "YM") {
        std::int64_t m = std::int64_t{e.month} - s.month - (e.day < s.day ? 1 : 0);
        if (m < 0) m += 12;
        return ok_int(m);
    }
    if (unit == "MD" || unit == "YD") {
        const auto n = unit == "MD" ? md_days(s, e) : yd_days(s, e);
        if (!n) return num_error();
        return ok_int(*n);
    }
    return EvalResult::err(fmt::format("Unknown DATEDIFF unit '{}'", unit));
}

}  // namespace

EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy) {
    const std::size_t n = args.size();
    if ((name == "DATE" || name == "DATEADD" || name == "DATEDIFF" || name == "DATEDIF") && n < 3) {
        return arg_error();
    }
    if ((name == "DAYS" || name == "EDATE" || name == "EOMONTH") && n < 2) return arg_error();

    if (name == "DATE") return make_date(lazy);
    if (name == "DATEVALUE" || name == "YEAR" || name == "MONTH" || name == "DAY") {
        // YEAR, MONTH and DAY answer an error in their date with that error,
        // DATEVALUE with "#VALUE!", on the stack machine as here.
        DateArg d = name == "DATEVALUE" ? date_arg_without_errors(lazy, 0) : date_arg(lazy, 0);
        if (d.failure) return std::move(*d.failure);
        if (name == "YEAR") return ok_int(d.date.year);
        if (name == "MONTH") return ok_int(d.date.month);
        if (name == "DAY") return ok_int(d.date.day);
        return EvalResult::ok(date_text(d.date));
    }
    if (name == "HOUR" || name == "MINUTE" || name == "SECOND") {
        DateTimeArg d = datetime_arg(lazy, 0);
        if (d.failure) return std::move(*d.failure);
        const std::uint32_t s = d.dt.seconds;
        if (name == "HOUR") return ok_int(s / 3600);
        if (name == "MINUTE") return ok_int(s / 60 % 60);
        return ok_int(s % 60);
    }
    if (name == "NOW") return EvalResult::ok(datetime_text(local_now()));
    if (name == "TODAY") return EvalResult::ok(date_text(local_now().date));
    if (name == "DAYS") {
        DateArg end = date_arg(lazy, 0);
        if (end.failure) return std::move(*end.failure);
        DateArg start = date_arg(lazy, 1);
        if (start.failure) return std::move(*start.failure);
        return ok_int(date_day_number(end.date) - date_day_number(start.date));
    }
    if (name == "EDATE") return edate(lazy, false);
    if (name == "EOMONTH") return edate(lazy, true);
    if (name == "DATEADD") return date_add(lazy);
    if (name == "DATEDIFF" || name == "DATEDIF") return date_diff(lazy);
    if (auto r = calendar(name, args, ctx, lazy)) return std::move(*r);
    return EvalResult::err("#NAME?");
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy) {
    if (!filters::date().contains(name)) return DispatchOutcome::not_handled();
    return DispatchOutcome::of(dispatch(name, args, ctx, lazy));
}

}  // namespace functions::date
