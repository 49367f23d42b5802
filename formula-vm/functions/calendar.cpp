#include "formula-vm/functions/calendar.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "sheetcore/dates.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace functions::date {
namespace {

using sheetcore::CivilDate;

std::int64_t day_number(const CivilDate& d) { return sheetcore::days_since_epoch(d); }

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Monday 0 to Sunday 6; 1970-01-01 was a Thursday.
int weekday_of(std::int64_t day) { return static_cast<int>(((day % 7) + 7 + 3) % 7); }

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Leap years from year 1 to y (negative for y below 1), proleptic.
std::int64_t leaps_through(std::int64_t y) { return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400); }

EvalResult integer(std::int64_t n) { return EvalResult::ok(fmt::format("{}", n)); }

EvalResult failed(std::string text) { return EvalResult::err(std::move(text)); }

// The optional type argument at i: 1 when missing or not a number.
std::uint32_t type_at(const LazyArgs& lazy, std::size_t i) {
    if (i >= lazy.count) return 1;
    const EvalResult t = eval_arg(lazy, i);
    const auto v = type_arg(t.text);
    if (const auto* n = std::get_if<std::uint32_t>(&v)) return *n;
    return 1;
}

EvalResult weekday(const LazyArgs& lazy) {
    // An error in the date is no date, as the stack machine's WEEKDAY reads it.
    auto d = date_or_value_error_at(lazy, 0);
    if (auto* e = std::get_if<std::string>(&d)) return failed(std::move(*e));
    const int wd = weekday_of(day_number(std::get<CivilDate>(d)));  // Monday 0
    const std::uint32_t type = type_at(lazy, 1);
    // Types 11 to 17 start the week on Monday to Sunday, that day being 1,
    // as the machine's WEEKDAY counts them.
    if (type >= 11 && type <= 17) return integer((wd - static_cast<int>(type - 11) + 7) % 7 + 1);
    switch (type) {
    case 2: return integer(wd + 1);
    case 3: return integer(wd);
    default: return integer((wd + 1) % 7 + 1);
    }
}

// The ISO 8601 week of a date: weeks begin on Monday and week 1 holds the
// year's first Thursday.
std::int64_t iso_week(const CivilDate& d) {
    const std::int64_t day = day_number(d);
    const std::int64_t ordinal = day - day_number(CivilDate{d.year, 1, 1}) + 1;
    const std::int64_t wd = weekday_of(day) + 1;  // Monday 1 to Sunday 7
    const std::int64_t week = (ordinal - wd + 10) / 7;
    auto weeks_in = [](std::int32_t year) {
        const int jan1 = weekday_of(day_number(CivilDate{year, 1, 1}));
        return (jan1 == 3 || (jan1 == 2 && is_leap(year))) ? 53 : 52;
    };
    if (week < 1) return weeks_in(d.year - 1);
    if (week > weeks_in(d.year)) return 1;
    return week;
}

EvalResult weeknum(const LazyArgs& lazy) {
    auto d = date_at(lazy, 0);
    if (auto* e = std::get_if<std::string>(&d)) return failed(std::move(*e));
    const CivilDate date = std::get<CivilDate>(d);
    int first = 0;  // the weekday the week begins on, Monday 0
    switch (type_at(lazy, 1)) {
    case 1:
    case 17: first = 6; break;
    case 2:
    case 11: first = 0; break;
    case 12: first = 1; break;
    case 13: first = 2; break;
    case 14: first = 3; break;
    case 15: first = 4; break;
    case 16: first = 5; break;
    case 21: return integer(iso_week(date));
    default: return num_error();
    }
    const std::int64_t jan1 = day_number(CivilDate{date.year, 1, 1});
    const std::int64_t n = day_number(date) - jan1 + 1;
    const int offset = ((weekday_of(jan1) - first) % 7 + 7) % 7;
    return integer((n - 1 + offset) / 7 + 1);
}

bool last_of_february(const CivilDate& d) { return d.month == 2 && d.day == sheetcore::days_in_month(d.year, 2); }

// Reads argument i as a number; the failure text as it came.
struct Number {
    double value = 0;
    std::optional<std::string> failure;
};

Number number_of(const LazyArgs& lazy, std::size_t i) {
    auto x = number_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&x)) return {0, std::move(*e)};
    return {std::get<double>(x), std::nullopt};
}

EvalResult days360_of(const LazyArgs& lazy) {
    auto a = date_at(lazy, 0);
    if (auto* e = std::get_if<std::string>(&a)) return failed(std::move(*e));
    auto b = date_at(lazy, 1);
    if (auto* e = std::get_if<std::string>(&b)) return failed(std::move(*e));
    bool european = false;
    if (lazy.count >= 3) {
        const Number m = number_of(lazy, 2);
        if (m.failure) return failed(*m.failure);
        european = m.value != 0;
    }
    return EvalResult::ok(vm::number_to_text(
        days360(day_number(std::get<CivilDate>(a)), day_number(std::get<CivilDate>(b)), european)));
}

EvalResult yearfrac(const LazyArgs& lazy) {
    auto a = date_at(lazy, 0);
    if (auto* e = std::get_if<std::string>(&a)) return failed(std::move(*e));
    auto b = date_at(lazy, 1);
    if (auto* e = std::get_if<std::string>(&b)) return failed(std::move(*e));
    std::int64_t basis = 0;
    if (lazy.count >= 3) {
        const Number n = number_of(lazy, 2);
        if (n.failure) return failed(*n.failure);
        basis = truncate_to_i64(n.value);
    }
    if (basis < 0 || basis > 4) return num_error();
    const CivilDate start = std::get<CivilDate>(a);
    const CivilDate end = std::get<CivilDate>(b);
    const std::int64_t s = day_number(start);
    const std::int64_t e = day_number(end);
    const double days = static_cast<double>(e - s);
    double value = 0;
    switch (basis) {
    case 0: value = days360(s, e, false) / 360; break;
    case 1: {
        // The average length of the calendar years from the earlier date's
        // year to the later date's, both included.
        const std::int64_t y0 = std::min(start.year, end.year);
        const std::int64_t y1 = std::max(start.year, end.year);
        const std::int64_t years = y1 - y0 + 1;
        const std::int64_t total = years * 365 + leaps_through(y1) - leaps_through(y0 - 1);
        value = days / (static_cast<double>(total) / static_cast<double>(years));
        break;
    }
    case 2: value = days / 360; break;
    case 3: value = days / 365; break;
    default: value = days360(s, e, true) / 360; break;
    }
    return EvalResult::ok(vm::number_to_text(std::fabs(value)));
}

// The holidays of a call's third argument that fall on Monday to Friday, as
// sorted distinct day numbers (weekend holidays change no count). Cells are
// read one by one; blank and unreadable ones are skipped.
std::vector<std::int64_t> collect_holidays(const std::vector<CallArg>& args, const EvalContext& ctx) {
    std::vector<std::int64_t> out;
    if (args.size() < 3) return out;
    visit_cell_texts(args[2], ctx, [&](std::string text) {
        const std::string_view t = vm::trim_unicode(text);
        if (t.empty()) return;
        const auto d = parse_date_arg(t);
        if (const auto* date = std::get_if<CivilDate>(&d)) {
            const std::int64_t day = day_number(*date);
            if (weekday_of(day) < 5) out.push_back(day);
        }
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Holidays h with lo <= h <= hi.
std::int64_t holidays_between(const std::vector<std::int64_t>& holidays, std::int64_t lo, std::int64_t hi) {
    if (hi < lo) return 0;
    const auto first = std::lower_bound(holidays.begin(), holidays.end(), lo);
    const auto last = std::upper_bound(first, holidays.end(), hi);
    return last - first;
}

bool is_holiday(const std::vector<std::int64_t>& holidays, std::int64_t day) {
    return std::binary_search(holidays.begin(), holidays.end(), day);
}

std::int64_t first_day() { return day_number(CivilDate{sheetcore::kMinYear, 1, 1}); }
std::int64_t last_day() { return day_number(CivilDate{sheetcore::kMaxYear, 12, 31}); }

// The day |n| working days after (n > 0) or before (n < 0) start, the start
// itself never counted; none when the walk leaves the calendar. Whole weeks
// are skipped at once (any seven days in a row hold five weekdays), less the
// holidays among them; the last few days are stepped one by one.
std::optional<std::int64_t> working_day(std::int64_t start, std::int64_t n, const std::vector<std::int64_t>& holidays) {
    const std::int64_t lo = first_day();
    const std::int64_t hi = last_day();
    const bool forward = n > 0;
    // Every counted day is a distinct day of the calendar.
    const std::uint64_t magnitude = forward ? static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(-(n + 1)) + 1;
    if (magnitude > static_cast<std::uint64_t>(hi - lo)) return std::nullopt;
    auto remaining = static_cast<std::int64_t>(magnitude);
    std::int64_t day = start;
    while (remaining > 5) {
        const std::int64_t weeks = (remaining - 1) / 5;
        const std::int64_t next = forward ? day + 7 * weeks : day - 7 * weeks;
        // The answer lies beyond next, so beyond the calendar too.
        if (next > hi || next < lo) return std::nullopt;
        const std::int64_t off = forward ? holidays_between(holidays, day + 1, next)
                                         : holidays_between(holidays, next, day - 1);
        remaining -= 5 * weeks - off;
        day = next;
    }
    while (remaining > 0) {
        day += forward ? 1 : -1;
        if (day > hi || day < lo) return std::nullopt;
        if (weekday_of(day) < 5 && !is_holiday(holidays, day)) --remaining;
    }
    return day;
}

EvalResult workday(const std::vector<CallArg>& args, const EvalContext& ctx, const LazyArgs& lazy) {
    auto a = date_at(lazy, 0);
    if (auto* e = std::get_if<std::string>(&a)) return failed(std::move(*e));
    const Number n = number_of(lazy, 1);
    if (n.failure) return failed(*n.failure);
    const std::int64_t count = truncate_to_i64(n.value);
    const std::vector<std::int64_t> holidays = collect_holidays(args, ctx);
    const CivilDate start = std::get<CivilDate>(a);
    if (count == 0) return EvalResult::ok(date_text(start));
    const auto day = working_day(day_number(start), count, holidays);
    if (!day) return num_error();
    const auto date = sheetcore::date_from_days(*day);
    if (!date) return num_error();
    return EvalResult::ok(date_text(*date));
}

// Monday to Friday from lo to hi, both included.
std::int64_t weekdays_between(std::int64_t lo, std::int64_t hi) {
    const std::int64_t total = hi - lo + 1;
    std::int64_t count = total / 7 * 5;
    for (std::int64_t d = lo + total / 7 * 7; d <= hi; ++d) {
        if (weekday_of(d) < 5) ++count;
    }
    return count;
}

EvalResult networkdays(const std::vector<CallArg>& args, const EvalContext& ctx, const LazyArgs& lazy) {
    auto a = date_at(lazy, 0);
    if (auto* e = std::get_if<std::string>(&a)) return failed(std::move(*e));
    auto b = date_at(lazy, 1);
    if (auto* e = std::get_if<std::string>(&b)) return failed(std::move(*e));
    const std::vector<std::int64_t> holidays = collect_holidays(args, ctx);
    const std::int64_t s = day_number(std::get<CivilDate>(a));
    const std::int64_t e = day_number(std::get<CivilDate>(b));
    const std::int64_t lo = std::min(s, e);
    const std::int64_t hi = std::max(s, e);
    const std::int64_t count = weekdays_between(lo, hi) - holidays_between(holidays, lo, hi);
    return integer(e < s ? -count : count);
}

}  // namespace

double days360(std::int64_t start, std::int64_t end, bool european) {
    const CivilDate a = *sheetcore::date_from_days(start);
    const CivilDate b = *sheetcore::date_from_days(end);
    std::int64_t d1 = a.day;
    std::int64_t d2 = b.day;
    if (european) {
        if (d1 == 31) d1 = 30;
        if (d2 == 31) d2 = 30;
    } else {
        const bool start_february_end = last_of_february(a);
        if (start_february_end && last_of_february(b)) d2 = 30;
        if (start_february_end || d1 == 31) {
            d1 = 30;
            if (d2 == 31) d2 = 30;
        } else if (d1 == 30 && d2 == 31) {
            d2 = 30;
        }
    }
    const std::int64_t days = (std::int64_t{b.year} - a.year) * 360 + (std::int64_t{b.month} - a.month) * 30 + (d2 - d1);
    return static_cast<double>(days);
}

std::optional<EvalResult> calendar(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                                   const LazyArgs& lazy) {
    if (name == "WEEKDAY") return weekday(lazy);
    if (name == "WEEKNUM") return weeknum(lazy);
    if (name == "DAYS360") return days360_of(lazy);
    if (name == "YEARFRAC") return yearfrac(lazy);
    if (name == "WORKDAY") return workday(args, ctx, lazy);
    if (name == "NETWORKDAYS") return networkdays(args, ctx, lazy);
    return std::nullopt;
}

}  // namespace functions::date
