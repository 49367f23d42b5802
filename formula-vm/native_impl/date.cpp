// The calendar natives: DATE, DATEADD, DATEVALUE, DAY, DAYS, EDATE, EOMONTH,
// MONTH, NOW, TODAY, WEEKDAY and YEAR. Dates are day numbers since
// 1970-01-01 in the proleptic Gregorian calendar of sheetcore/dates; TODAY
// and NOW read the local zone (TZ, else the system's zone database).
#include "formula-vm/native_impl/natives.h"
#include "formula-vm/native_impl/text_args.h"
#include "formula-vm/text.h"

#include "sheetcore/dates.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace native_impl {

using sheetcore::CivilDate;
using vm::CellReader;
using vm::Program;
using vm::Value;
using vm::CellError;

namespace {

// The limits are held as 64-bit values so that a computed year can be compared before it is
// narrowed.
constexpr std::int64_t kNativeDateI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kNativeDateI32Max = std::numeric_limits<std::int32_t>::max();

// Truncated toward zero, saturating at the 64-bit limits; NaN is 0.
std::int64_t to_integer(double x) {
    // NaN and out-of-range values must be caught before the cast, which is undefined for them. The
    // upper literal rounds to 2^63 as a double, so >= catches the first value that no longer fits.
    // Fractions are cut: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// C++ division truncates toward zero, which would put months before year 0 in the wrong year. This
// rounds down: -1 / 12 gives -1 here, not 0. b must not be zero; the callers pass constants.
std::int64_t native_date_floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0 to b - 1, also for a negative a: floor_mod(-1, 12) is 11.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - native_date_floor_div(a, b) * b; }

bool in_calendar_year(std::int64_t y) { return y >= sheetcore::kMinYear && y <= sheetcore::kMaxYear; }

// The year is narrowed to 32 bits, so callers test it with in_calendar_year first.
std::int64_t first_of_month(std::int64_t year, std::uint32_t month) {
    return sheetcore::days_since_epoch(CivilDate{static_cast<std::int32_t>(year), month, 1});
}

// Narrows without a check; the day number must already be known to fit 32 bits.
Value date_value(std::int64_t days) { return Value::date(static_cast<std::int32_t>(days)); }

// The plain value of an argument slot, rectangles counting as "#VALUE!".
Value arg(const vm::ArgList& args, std::size_t i) { return vm::scalar_or_value_error(args[i]); }

// Removes the arguments of a call with a count the native does not take.
bool expect_args(vm::Stack& stack, std::uint8_t argc, std::uint8_t lo, std::uint8_t hi) {
    // On false the bad call has been dealt with through wrong_arg_count, so the native just
    // returns and pushes nothing more.
    if (argc >= lo && argc <= hi && stack.size() >= argc) return true;
    vm::wrong_arg_count(stack, argc);
    return false;
}

// Local wall-clock time of now: the calendar date and the seconds of the day.
struct LocalNow {
    CivilDate date;
    std::int64_t seconds_of_day = 0;
};

LocalNow native_date_local_now() {
    const std::time_t now = std::time(nullptr);
    // tzset picks up a TZ changed since the last call.
    tzset();
    std::tm tm{};
    localtime_r(&now, &tm);
    LocalNow out;
    // struct tm counts years from 1900 and months from 0, CivilDate uses the real year and months
    // from 1.
    out.date = CivilDate{tm.tm_year + 1900, static_cast<std::uint32_t>(tm.tm_mon + 1),
                         static_cast<std::uint32_t>(tm.tm_mday)};
    // A leap second (tm_sec 60) is held at the minute's last second.
    out.seconds_of_day = tm.tm_hour * 3600 + tm.tm_min * 60 + (tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return out;
}

}  // namespace

void date(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (!expect_args(stack, argc, 3, 3)) return;
    const vm::ArgList args = vm::pop_args(stack, argc);
    std::int64_t parts[3] = {0, 0, 0};
    // Arguments are converted left to right, so the leftmost error is the one reported.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto n = vm::to_number(arg(args, i));
        if (n.is_error()) return stack.push_value(n.error_value());
        parts[i] = to_integer(n.number);
    }
    std::int64_t total = 0;
    // Year and month are merged into one month count, so months outside 1 to 12 roll over: year
    // 2024 and month 14 give 24288 + 13 = 24301, which splits into 2025 and month 2. The minimum
    // is tested first because parts[1] - 1 is computed before the builtin can detect an overflow.
    if (parts[1] == std::numeric_limits<std::int64_t>::min() || __builtin_mul_overflow(parts[0], 12, &total) ||
        __builtin_add_overflow(total, parts[1] - 1, &total)) {
        return stack.push_error(CellError::Num);
    }
    const std::int64_t y = native_date_floor_div(total, 12);
    const auto m = static_cast<std::uint32_t>(floor_mod(total, 12) + 1);
    // Two different errors: a year beyond 32 bits is #NUM!, while one that fits but lies outside
    // the calendar is #VALUE!.
    if (y < kNativeDateI32Min || y > kNativeDateI32Max) return stack.push_error(CellError::Num);
    if (!in_calendar_year(y)) return stack.push_error(CellError::Value);
    std::int64_t days = 0;
    // The day is an offset from the first of the month and may leave it: day 0 of March 2024 gives
    // 29 February 2024. The addition must come before the range tests, as it fills in `days`.
    if (parts[2] == std::numeric_limits<std::int64_t>::min() ||
        __builtin_add_overflow(first_of_month(y, m), parts[2] - 1, &days) || days < sheetcore::kMinDay ||
        days > sheetcore::kMaxDay) {
        return stack.push_error(CellError::Num);
    }
    stack.push_value(date_value(days));
}

void dateadd(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (!expect_args(stack, argc, 3, 3)) return;
    const vm::ArgList args = vm::pop_args(stack, argc);
    const Value d = arg(args, 0);
    const Value amount_arg = arg(args, 1);
    const Value unit_arg = arg(args, 2);
    // Errors are passed on in argument order before the unit or the amount is looked at, so an
    // error in the date wins over an unknown unit.
    for (const Value* v : {&d, &amount_arg, &unit_arg}) {
        if (v->is_error()) return stack.push_value(*v);
    }
    const sheetcore::IntervalUnit unit = sheetcore::IntervalUnit::parse(vm::value_to_text(unit_arg));
    if (unit == sheetcore::IntervalUnit::None) return stack.push_error(CellError::Value);
    const auto amount = vm::to_number(amount_arg);
    if (amount.is_error()) return stack.push_value(amount.error_value());
    // A Timestamp keeps its time of day through the shift and stays a Timestamp. Other values are
    // read as a date and start from midnight.
    if (d.is_timestamp()) {
        const auto dt = sheetcore::datetime_from_seconds(d.timestamp_seconds());
        if (!dt) return stack.push_error(CellError::Value);
        const auto shifted = sheetcore::add_interval(*dt, unit, amount.number);
        if (!shifted) return stack.push_error(CellError::Num);
        return stack.push_value(Value::timestamp(sheetcore::seconds_since_epoch(*shifted)));
    }
    const auto start = vm::value_to_date(d);
    if (!start) return stack.push_error(CellError::Value);
    const auto shifted = sheetcore::add_interval(sheetcore::NaiveDateTime{*start, 0, 0}, unit, amount.number);
    if (!shifted) return stack.push_error(CellError::Num);
    // If the shift leaves a time of day, a Date result would lose it, so the result turns into a
    // Timestamp; at midnight it stays a Date.
    if (shifted->seconds != 0) return stack.push_value(Value::timestamp(sheetcore::seconds_since_epoch(*shifted)));
    stack.push_value(date_value(sheetcore::days_since_epoch(shifted->date)));
}

void datevalue(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (!expect_args(stack, argc, 1, 1)) return;
    // The argument is taken as text whatever its kind, so a number also goes through the date
    // layouts before it is read as a serial below.
    const std::string raw = vm::value_to_text(vm::scalar_or_value_error(stack.pop()));
    const std::string_view text = vm::trim_unicode(raw);
    if (const auto iso = sheetcore::parse_iso_date(text); iso.ok()) return stack.push_value(date_value(*iso));
    // Tried after the ISO form, and the first layout that parses wins. The month comes first in
    // the slashed form: 03/04/2024 is 4 March.
    for (const std::string_view layout : {std::string_view("%m/%d/%Y"), std::string_view("%d-%b-%Y")}) {
        if (const auto parsed = sheetcore::parse_date_with_year_last(text, layout); parsed.ok()) {
            return stack.push_value(date_value(sheetcore::days_since_epoch(*parsed)));
        }
    }
    const auto x = vm::parse_decimal(text);
    if (!x || !std::isfinite(*x)) return stack.push_error(CellError::Value);
    // The fraction of a serial, its time of day, is dropped.
    const double s = std::trunc(*x);
    // Serial 60 is the 29 February 1900 that never was.
    if (s == 60) return stack.push_error(CellError::Value);
    // Serials above 60 are one too high because of that extra day. Serial 59 gives -25509 (28
    // February 1900) and serial 61 gives -25508 (1 March), so the real days stay adjacent; serial
    // 25569 gives 0, which is 1970-01-01.
    const double days = s > 60 ? s - 1 - 25568 : s - 25568;
    if (days < static_cast<double>(kNativeDateI32Min) || days > static_cast<double>(kNativeDateI32Max)) {
        return stack.push_error(CellError::Value);
    }
    stack.push_value(date_value(static_cast<std::int64_t>(days)));
}

namespace {

enum class Part { Day, Month, Year };

void date_part(vm::Stack& stack, std::uint8_t argc, Part part) {
    if (!expect_args(stack, argc, 1, 1)) return;
    const Value v = vm::scalar_or_value_error(stack.pop());
    // An error is passed on unchanged; any other value that is no date becomes #VALUE!.
    if (v.is_error()) return stack.push_value(v);
    const auto d = vm::value_to_date(v);
    if (!d) return stack.push_error(CellError::Value);
    const double x = part == Part::Day     ? static_cast<double>(d->day)
                     : part == Part::Month ? static_cast<double>(d->month)
                                           : static_cast<double>(d->year);
    stack.push_value(Value::number(x));
}

// EDATE and EOMONTH: the start date (an Error counts as no date), then the
// month count.
struct MonthShift {
    CivilDate start;
    std::int64_t months = 0;
};

// An empty result means that the failure has already been put on the stack, so callers return
// without pushing. The start date is tested before the month count, so a bad start hides an error
// in the count.
std::optional<MonthShift> month_shift_args(vm::Stack& stack, std::uint8_t argc) {
    if (!expect_args(stack, argc, 2, 2)) return std::nullopt;
    const vm::ArgList args = vm::pop_args(stack, argc);
    const auto start = vm::value_to_date(arg(args, 0));
    if (!start) {
        stack.push_error(CellError::Value);
        return std::nullopt;
    }
    const auto n = vm::to_number(arg(args, 1));
    if (n.is_error()) {
        stack.push_value(n.error_value());
        return std::nullopt;
    }
    // A fractional count is cut toward zero: 1.9 months shift by 1.
    return MonthShift{*start, to_integer(n.number)};
}

}  // namespace

void day(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    date_part(stack, argc, Part::Day);
}

void month(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    date_part(stack, argc, Part::Month);
}

void year(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    date_part(stack, argc, Part::Year);
}

void days(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (!expect_args(stack, argc, 2, 2)) return;
    const vm::ArgList args = vm::pop_args(stack, argc);
    const Value end_arg = arg(args, 0);
    const Value start_arg = arg(args, 1);
    if (end_arg.is_error()) return stack.push_value(end_arg);
    if (start_arg.is_error()) return stack.push_value(start_arg);
    const auto end = vm::value_to_date(end_arg);
    const auto start = vm::value_to_date(start_arg);
    if (!end || !start) return stack.push_error(CellError::Value);
    // Subtracting as doubles keeps the difference from overflowing an integer type. The result is
    // negative when the end lies before the start.
    const double n = static_cast<double>(sheetcore::days_since_epoch(*end)) -
                     static_cast<double>(sheetcore::days_since_epoch(*start));
    stack.push_value(Value::number(n));
}

void edate(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    const auto shift = month_shift_args(stack, argc);
    if (!shift) return;
    std::int64_t total = 0;
    // Months are counted from year 0 with January as 0: January 2024 plus one month is 24288 + 0 +
    // 1 = 24289, which splits into 2024 and month 2.
    if (__builtin_mul_overflow(std::int64_t{shift->start.year}, 12, &total) ||
        __builtin_add_overflow(total, std::int64_t{shift->start.month} - 1, &total) ||
        __builtin_add_overflow(total, shift->months, &total)) {
        return stack.push_error(CellError::Num);
    }
    const std::int64_t y = native_date_floor_div(total, 12);
    const auto m = static_cast<std::uint32_t>(floor_mod(total, 12) + 1);
    // Must come before the narrowing cast of y below.
    if (!in_calendar_year(y)) return stack.push_error(CellError::Num);
    const std::uint32_t last = sheetcore::days_in_month(y, m);
    // A day missing from the target month is pulled back to its last day: 31 January 2024 plus one
    // month is 29 February.
    const std::uint32_t d = shift->start.day < last ? shift->start.day : last;
    stack.push_value(date_value(sheetcore::days_since_epoch(CivilDate{static_cast<std::int32_t>(y), m, d})));
}

void eomonth(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    const auto shift = month_shift_args(stack, argc);
    if (!shift) return;
    std::int64_t g = 0;
    // The month is added without subtracting 1, so g names the month after the wanted one. January
    // 2024 plus one month gives 24290, that is March 2024, and the day before 1 March is 29
    // February. This avoids needing the month's length.
    if (__builtin_mul_overflow(std::int64_t{shift->start.year}, 12, &g) ||
        __builtin_add_overflow(g, std::int64_t{shift->start.month}, &g) ||
        __builtin_add_overflow(g, shift->months, &g)) {
        return stack.push_error(CellError::Num);
    }
    const std::int64_t y = native_date_floor_div(g, 12);
    if (y < kNativeDateI32Min || y > kNativeDateI32Max) return stack.push_error(CellError::Num);
    if (!in_calendar_year(y)) return stack.push_error(CellError::Value);
    const std::int64_t last = first_of_month(y, static_cast<std::uint32_t>(floor_mod(g, 12) + 1)) - 1;
    // Stepping back one day from the first month of the calendar can leave its range.
    if (last < sheetcore::kMinDay) return stack.push_error(CellError::Value);
    stack.push_value(date_value(last));
}

void weekday(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (!expect_args(stack, argc, 1, 2)) return;
    const vm::ArgList args = vm::pop_args(stack, argc);
    std::int64_t type = 1;
    if (argc == 2) {
        const auto n = vm::to_number(arg(args, 1));
        // A type that does not convert to a number is ignored and the default 1 stays.
        if (!n.is_error()) type = to_integer(n.number);
    }
    const auto d = vm::value_to_date(arg(args, 0));
    if (!d) return stack.push_error(CellError::Value);
    // 1970-01-01 was a Thursday: k counts days since Sunday.
    const std::int64_t k = floor_mod(std::int64_t{sheetcore::days_since_epoch(*d)} + 4, 7);
    std::int64_t result = k + 1;
    // For a Thursday (k = 4), type 2 gives 4 and type 3 gives 3, both counting from Monday. Types
    // 11 to 17 move the first day of the week from Monday to Sunday, so 11 agrees with type 2 and
    // 17 with type 1. Other types keep the Sunday-first numbering set above.
    if (type == 2) result = floor_mod(k + 6, 7) + 1;
    else if (type == 3) result = floor_mod(k + 6, 7);
    else if (type >= 11 && type <= 17) result = floor_mod(k - (type - 11) + 6, 7) + 1;
    stack.push_value(Value::number(static_cast<double>(result)));
}

// Takes any number of arguments: they are dropped unread, errors included.
void today(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    (void)vm::pop_args(stack, argc);
    stack.push_value(date_value(sheetcore::days_since_epoch(native_date_local_now().date)));
}

void now(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    (void)vm::pop_args(stack, argc);
    // Date and time come from one clock reading, so midnight cannot fall between them.
    const LocalNow t = native_date_local_now();
    // The seconds count local wall-clock time from 1970-01-01 00:00 as if it were zoneless, so the
    // value differs from Unix time by the zone's offset.
    stack.push_value(Value::timestamp(std::int64_t{sheetcore::days_since_epoch(t.date)} * 86400 + t.seconds_of_day));
}

}  // namespace native_impl
