/*
 * Executes a compiled formula on a stack of slots and defines the arithmetic, comparison and truth
 * rules its instructions share. The run loop fetches an instruction, lets it take its operands
 * from the stack and push its result, and returns the top slot at the end. Slots hold either a
 * scalar value or a range; operators accept only scalars, while native calls receive the stack
 * itself. Errors travel as ordinary values, and the operators pass on the left operand's error
 * before the right one's. Two plain numbers take a short path, and dates, durations and texts go
 * through the slower rules.
 */
#include "formula-vm/machine.h"

#include "formula-vm/text.h"
#include "formula/expr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {
namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
// Rows another sheet's whole column covers when the reader cannot say how
// many that sheet uses (the own sheet's whole columns scan as far).
constexpr std::uint64_t kSheetColumnScanRows = 1000001;

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// limit was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI64Max : kI64Min;
    return r;
}

// Subtracting a negative b can only overflow upward, and a positive one only downward.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kI64Max : kI64Min;
    return r;
}

// Unlike signs overflow toward the minimum and like signs toward the maximum; a zero factor never
// overflows.
std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI64Min : kI64Max;
    return r;
}

// Day counts are stored in 32 bits, so a result outside that range sticks to the nearest limit
// instead of wrapping around.
std::int32_t clamp_days(std::int64_t d) {
    if (d > kI32Max) return static_cast<std::int32_t>(kI32Max);
    if (d < kI32Min) return static_cast<std::int32_t>(kI32Min);
    return static_cast<std::int32_t>(d);
}

// trunc(x) as a signed 64-bit integer, saturating, NaN as 0.
std::int64_t trunc_i64(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    // The literal rounds to 2^63 as a double, the first value that no longer fits. Both limits are
    // tested before the cast, whose result would be undefined outside the range.
    if (t >= 9223372036854775807.0) return kI64Max;
    if (t <= -9223372036854775808.0) return kI64Min;
    return static_cast<std::int64_t>(t);
}

// A number operand of the Date rows: finite with trunc(x) in the i32 range.
bool date_operand(double x, std::int64_t& out) {
    if (!std::isfinite(x)) return false;
    const double t = std::trunc(x);
    // The test is on the truncated value, so 2147483647.9 still passes as 2147483647, while
    // 2147483648 is refused and the pair is left to the ordinary number rules.
    if (t < -2147483648.0 || t > 2147483647.0) return false;
    out = static_cast<std::int64_t>(t);
    return true;
}

// A number operand of the Timestamp rows: finite with |trunc(x)| <= 2^63.
bool timestamp_operand(double x, std::int64_t& out) {
    if (!std::isfinite(x)) return false;
    const double t = std::trunc(x);
    if (std::fabs(t) > 9223372036854775808.0) return false;
    // A magnitude of exactly 2^63 passes the test above, and trunc_i64 then saturates it to the
    // largest integer on the positive side.
    out = trunc_i64(t);
    return true;
}

// Division truncates toward zero: 36 hours count as 1 day and minus 36 hours as -1.
std::int64_t duration_days(std::int64_t seconds) { return seconds / 86400; }

// The date and duration table; true when the pair was computed here.
bool date_arithmetic(char32_t op, const Value& a, const Value& b, Value& out) {
    using K = Value::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    // n receives the truncated number operand. out is written only on the paths that return true,
    // so the caller can go on to other rules after a false.
    std::int64_t n = 0;
    const bool add = op == U'+';
    const bool sub = op == U'-';
    const bool mul = op == U'*';
    if (ka == K::Number) {
        if (kb == K::Date && add && date_operand(a.as_number(), n)) {
            // Both terms lie in the 32-bit range, so their 64-bit sum cannot overflow and only the
            // result needs clamping.
            out = Value::date(clamp_days(static_cast<std::int64_t>(b.date_days()) + n));
            return true;
        }
        if (kb == K::Timestamp && add && timestamp_operand(a.as_number(), n)) {
            out = Value::timestamp(sat_add(b.timestamp_seconds(), n));
            return true;
        }
        if (kb == K::Duration && mul) {
            // The factor is truncated before multiplying, not the product after it: 1.5 times a
            // duration of 100 seconds gives 100 seconds, not 150.
            out = Value::duration(sat_mul(trunc_i64(a.as_number()), b.duration_seconds()));
            return true;
        }
        return false;
    }
    if (ka == K::Date) {
        const std::int64_t d = a.date_days();
        if (kb == K::Number && (add || sub) && date_operand(b.as_number(), n)) {
            out = Value::date(clamp_days(add ? d + n : d - n));
            return true;
        }
        if (kb == K::Date && sub) {
            // Two dates differ by a duration in seconds, not by a number of days: one day apart
            // gives 86400.
            out = Value::duration(sat_mul(d - b.date_days(), 86400));
            return true;
        }
        // A date is its midnight: TODAY()-NOW() is minus the time of day.
        if (kb == K::Timestamp && sub) {
            // At 06:00 today this gives -21600 seconds.
            out = Value::duration(sat_sub(sat_mul(d, 86400), b.timestamp_seconds()));
            return true;
        }
        if (kb == K::Duration && (add || sub)) {
            // Only whole days of the duration move a date; adding 23 hours leaves it as it was.
            const std::int64_t days = duration_days(b.duration_seconds());
            out = Value::date(clamp_days(add ? sat_add(d, days) : sat_sub(d, days)));
            return true;
        }
        return false;
    }
    if (ka == K::Timestamp) {
        const std::int64_t s = a.timestamp_seconds();
        if (kb == K::Number && (add || sub) && timestamp_operand(b.as_number(), n)) {
            out = Value::timestamp(add ? sat_add(s, n) : sat_sub(s, n));
            return true;
        }
        if (kb == K::Timestamp && sub) {
            out = Value::duration(sat_sub(s, b.timestamp_seconds()));
            return true;
        }
        // NOW()-TODAY(): the time since midnight.
        if (kb == K::Date && sub) {
            out = Value::duration(sat_sub(s, sat_mul(b.date_days(), 86400)));
            return true;
        }
        if (kb == K::Duration && (add || sub)) {
            const std::int64_t d = b.duration_seconds();
            out = Value::timestamp(add ? sat_add(s, d) : sat_sub(s, d));
            return true;
        }
        return false;
    }
    if (ka == K::Duration) {
        const std::int64_t s = a.duration_seconds();
        if (kb == K::Number && mul) {
            out = Value::duration(sat_mul(s, trunc_i64(b.as_number())));
            return true;
        }
        if (kb == K::Date && add) {
            out = Value::date(clamp_days(sat_add(b.date_days(), duration_days(s))));
            return true;
        }
        if (kb == K::Timestamp && add) {
            // Seconds are kept in full here, unlike in the date case above.
            out = Value::timestamp(sat_add(s, b.timestamp_seconds()));
            return true;
        }
        if (kb == K::Duration && (add || sub)) {
            out = Value::duration(add ? sat_add(s, b.duration_seconds()) : sat_sub(s, b.duration_seconds()));
            return true;
        }
    }
    // Pairs without a rule, such as a date plus a date or anything with a time of day, end here
    // and are left to the caller.
    return false;
}

// A text that reads as a date or date-time, written as the machine writes
// one ("2024-01-05", "2024-01-05 13:00:00"), as that value; none for any
// other text or value. "2024-01-05"+1 then counts as a typed date does.
std::optional<Value> text_date_value(const Value& v) {
    if (!v.is_text()) return std::nullopt;
    const std::string& t = text_of(v.text_id());
    // The length test comes first because positions 4 and 7 are read right after it. The dash test
    // spares other texts the parse and keeps other spellings of a date from counting as one.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    const Value d = parse_input(t);
    if (d.is_date() || d.is_timestamp()) return d;
    return std::nullopt;
}

// The other operand beside a date text, as a typed cell would hold it (the
// text 1 as the number 1).
Value typed_value(const Value& v) {
    if (!v.is_text()) return v;
    const std::string& t = text_of(v.text_id());
    // An empty text stays a text and is not parsed.
    return t.empty() ? v : parse_input(t);
}

Value arithmetic(char32_t op, double x, double y) {
    double r = 0.0;
    switch (op) {
    case U'+': r = x + y; break;
    case U'-': r = x - y; break;
    case U'*': r = x * y; break;
    case U'/':
        // Tested before dividing, so that 0/0 also gives a division error and not the numeric one
        // that its NaN would give below.
        if (y == 0.0) return Value::error(CellError::Div0);
        r = x / y;
        break;
    case U'^': r = std::pow(x, y); break;
    default: return Value::error(CellError::Value);
    }
    // Overflow to infinity and undefined powers such as (-8)^0.5, which is NaN, both end as a
    // numeric error, so neither reaches a cell or a later operand.
    if (!std::isfinite(r)) return Value::error(CellError::Num);
    return Value::number(r);
}

// The kinds that numeric_of can turn into a number without parsing.
bool is_numeric_kind(Value::Kind k) {
    return k == Value::Blank || k == Value::Number || k == Value::Bool;
}

// A blank counts as 0 through the default branch. Texts would too, so callers check the kind
// first.
double numeric_of(const Value& v) {
    switch (v.kind()) {
    case Value::Number: return v.as_number();
    case Value::Bool: return v.as_bool() ? 1.0 : 0.0;
    default: return 0.0;
    }
}

bool is_date_time_kind(Value::Kind k) {
    return k == Value::Date || k == Value::Time || k == Value::Timestamp || k == Value::Duration;
}

// A value as a comparison with numbers sees it: a date or date-time is its
// serial number (days since 1899-12-30), a time or duration its count of
// days.
double serial_of(const Value& v) {
    switch (v.kind()) {
    case Value::Date: return sheetcore::date_serial(v.date_days());
    case Value::Time: return static_cast<double>(v.time_ms()) / 86400000.0;
    case Value::Timestamp: {
        const std::int64_t s = v.timestamp_seconds();
        // Rounds the day down for negative seconds too, where plain division would round up: -1
        // second is day -1 plus 86399 seconds, so the fraction of the day is never negative.
        const std::int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
        return sheetcore::date_serial(day) + static_cast<double>(s - day * 86400) / 86400.0;
    }
    case Value::Duration: return static_cast<double>(v.duration_seconds()) / 86400.0;
    default: return numeric_of(v);
    }
}

// Unknown makes a comparison of two non-error values false, whatever they are, rather than an
// error.
enum class CmpOp { Eq, Ne, Lt, Gt, Le, Ge, Unknown };

CmpOp compare_op_of(std::string_view op) {
    if (op == "=" || op == "==") return CmpOp::Eq;
    if (op == "<>" || op == "!=") return CmpOp::Ne;
    if (op == "<") return CmpOp::Lt;
    if (op == ">") return CmpOp::Gt;
    if (op == "<=") return CmpOp::Le;
    if (op == ">=") return CmpOp::Ge;
    return CmpOp::Unknown;
}

bool compare_numbers(CmpOp op, double x, double y) {
    switch (op) {
    case CmpOp::Eq: return numbers_equal(x, y);
    // numbers_equal is false when a NaN takes part, so its negation alone would call NaN unequal;
    // the extra tests make both Eq and Ne false for it.
    case CmpOp::Ne: return !std::isnan(x) && !std::isnan(y) && !numbers_equal(x, y);
    case CmpOp::Lt: return x < y;
    case CmpOp::Gt: return x > y;
    case CmpOp::Le: return x <= y;
    case CmpOp::Ge: return x >= y;
    case CmpOp::Unknown: return false;
    }
    return false;
}

bool compare_texts(CmpOp op, const std::string& a, const std::string& b) {
    // Only ASCII letters fold; the order of all other characters is that of their bytes.
    const int c = compare_bytes(ascii_lower(a), ascii_lower(b));
    switch (op) {
    case CmpOp::Eq: return c == 0;
    case CmpOp::Ne: return c != 0;
    case CmpOp::Lt: return c < 0;
    case CmpOp::Gt: return c > 0;
    case CmpOp::Le: return c <= 0;
    case CmpOp::Ge: return c >= 0;
    case CmpOp::Unknown: return false;
    }
    return false;
}

Value compare_with(CmpOp op, const Value& a, const Value& b) {
    if (a.is_error()) return a;
    if (b.is_error()) return b;
    const Value::Kind ka = a.kind();
    const Value::Kind kb = b.kind();
    bool result = false;
    // A blank beside a boolean is kept out of the numeric rule, where blank and FALSE would both
    // be 0, and goes to the text rule below.
    const bool blank_bool =
        (ka == Value::Blank && kb == Value::Bool) || (ka == Value::Bool && kb == Value::Blank);
    const bool serial_a = is_numeric_kind(ka) || is_date_time_kind(ka);
    const bool serial_b = is_numeric_kind(kb) || is_date_time_kind(kb);
    // The numeric rules go from narrow to wide: plain numbers first, then pairs with at least one
    // date or time, compared by serial number. Whatever is left, mostly pairs with a text, is
    // compared through its text form.
    if (is_numeric_kind(ka) && is_numeric_kind(kb) && !blank_bool) {
        result = compare_numbers(op, numeric_of(a), numeric_of(b));
    } else if (serial_a && serial_b && (is_date_time_kind(ka) || is_date_time_kind(kb))) {
        result = compare_numbers(op, serial_of(a), serial_of(b));
    } else {
        const std::string ta = value_to_text(a);
        const std::string tb = value_to_text(b);
        const auto xa = parse_decimal(trim_unicode(ta));
        // Both texts must read as numbers for a numeric comparison: the text "10" is greater than
        // 9, though its bytes sort before it. The second is parsed only when the first succeeded.
        const auto xb = xa ? parse_decimal(trim_unicode(tb)) : std::nullopt;
        if (xa && xb) result = compare_numbers(op, *xa, *xb);
        else result = compare_texts(op, ta, tb);
    }
    // The result is the number 1 or 0, not a boolean, so comparisons can be added up directly.
    return Value::number(result ? 1.0 : 0.0);
}

// Takes an operand off the stack: "#VALUE!" for a missing or non-scalar slot.
inline Value pop_operand(Stack& stack) {
    if (stack.empty()) return Value::error(CellError::Value);
    const Slot s = stack.pop();
    return s.is_scalar() ? s.value : Value::error(CellError::Value);
}

// Only the exact text "0" counts as false, along with the empty text and "false" in any case;
// "0.0" is true.
bool text_is_falsy(std::string_view t) {
    return t.empty() || t == "0" || ascii_iequal(t, "false");
}

// Whether one of a native call's range arguments lies on a sheet the
// workbook has no longer (or never had): the reference is broken, and the
// call shows "#REF!" as a formula over deleted cells does, never a count or
// a sum over cells that each read as an error. IFERROR and the IS tests
// still see those cells and answer about them.
bool names_missing_sheet(const Stack& stack, std::uint8_t argc, std::uint32_t native, const Program& program,
                         const CellReader& reader) {
    // Keeps the start index below from wrapping around when the stack holds fewer slots than the
    // call claims. It also means that a true result guarantees argc slots to remove.
    if (argc > stack.size()) return false;
    for (std::size_t i = stack.size() - argc; i < stack.size(); ++i) {
        const Slot& s = stack[i];
        if (s.kind == SlotKind::SheetRange && s.sheet < program.sheets.size() &&
            !reader.sheet_exists(program.sheets[s.sheet])) {
            const std::string_view name = native_table()[native].name;
            // The first range on a missing sheet settles the answer, so the function name is
            // looked up only in that rare case.
            return name != "IFERROR" && !name.starts_with("IS");
        }
    }
    return false;
}

}  // namespace

// The tolerance grows with the larger magnitude but never falls below one epsilon: 0.1 + 0.2 and
// 0.3 differ by about 5.6e-17 and are equal. A NaN on either side makes the comparison false.
bool numbers_equal(double x, double y) {
    const double scale = std::fmax(std::fmax(std::fabs(x), std::fabs(y)), 1.0);
    return std::fabs(x - y) < scale * kMachineEpsilon;
}

// Errors would be true through the default branch, so run tests for them before it asks. Dates,
// times and durations are true whatever they hold, even a duration of zero.
bool is_truthy(const Value& v) {
    switch (v.kind()) {
    case Value::Blank: return false;
    case Value::Number: return v.as_number() != 0.0;  // NaN is true
    case Value::Bool: return v.as_bool();
    case Value::Text: return !text_is_falsy(text_of(v.text_id()));
    default: return true;
    }
}

Value binary_operation(char32_t op, const Value& a, const Value& b) {
    if (a.is_error()) return a;
    if (b.is_error()) return b;
    // Joining comes before the numeric rules because it works on the text form of any two values
    // that are not errors.
    if (op == U'&') return Value::text(intern(value_to_text(a) + value_to_text(b)));
    if (op != U'+' && op != U'-' && op != U'*' && op != U'/' && op != U'^') return Value::error(CellError::Value);
    if (a.is_number() && b.is_number()) return arithmetic(op, a.as_number(), b.as_number());
    Value out;
    // Tried before to_number, which yields plain numbers and would lose the date or duration kind
    // of the result.
    if (date_arithmetic(op, a, b, out)) return out;
    if (a.is_text() || b.is_text()) {
        const std::optional<Value> da = text_date_value(a);
        const std::optional<Value> db = text_date_value(b);
        // One date text is enough to reread both sides as typed cells. "2024-01-05"+"1" becomes a
        // date plus the number 1 and comes back as the date 2024-01-06. Without a date text the
        // pair goes to to_number.
        if (da || db) return binary_operation(op, da ? *da : typed_value(a), db ? *db : typed_value(b));
    }
    const NumberOrError x = to_number(a);
    if (x.is_error()) return x.error_value();
    const NumberOrError y = to_number(b);
    if (y.is_error()) return y.error_value();
    return arithmetic(op, x.number, y.number);
}

Value compare_values(std::string_view op, const Value& a, const Value& b) {
    return compare_with(compare_op_of(op), a, b);
}

// row_shift lets one program serve many rows of a column: relative references to single cells of
// the own sheet move down by it. Absolute rows, ranges and references to other sheets stay as
// compiled.
Value run(const Program& program, const CellReader& reader, std::uint32_t row_shift) {
    Stack stack;
    const std::vector<Instr>& code = program.code;
    const std::size_t n = code.size();
    std::size_t pc = 0;

    // pc has already moved past the jump when this is called, so offsets count from the next
    // instruction: a jump at 5 with offset 2 goes to 8. A target before the start becomes 0, and
    // one past the end stops the loop.
    auto jump_to = [&](std::int32_t offset) {
        const std::int64_t target = static_cast<std::int64_t>(pc) + offset;
        pc = target < 0 ? 0 : static_cast<std::size_t>(target);
    };

    while (pc < n) {
        const Instr& in = code[pc];
        ++pc;
        switch (in.op) {
        case Opcode::PushNumber:
            stack.push_value(Value::number(in.number));
            break;
        case Opcode::PushBool:
            stack.push_value(Value::boolean(in.flag));
            break;
        case Opcode::PushBlank:
            stack.push_value(Value::blank());
            break;
        case Opcode::PushString:
            // An index outside the string table gives an error value instead of reading beyond it.
            if (in.index < program.strings.size()) {
                stack.push_value(Value::text(intern(program.strings[in.index])));
            } else {
                stack.push_error(CellError::Other);
            }
            break;
        case Opcode::LoadCell:
            if (row_shift != 0 && !in.row_abs()) {
                // The sum is taken in 64 bits so that a row beyond the 32-bit range reads as blank
                // instead of wrapping around to the top of the sheet.
                const std::uint64_t row = std::uint64_t{in.row} + row_shift;
                stack.push_value(row > 0xFFFFFFFFull ? Value::blank()
                                                     : reader.read_own_cell(static_cast<std::uint32_t>(row), in.col));
            } else {
                stack.push_value(reader.read_own_cell(in.row, in.col));
            }
            break;
        case Opcode::PushRange:
            stack.push(Slot::range(Rect{in.row, in.col, in.row1, in.col1}));
            break;
        case Opcode::PushColumn:
            stack.push(Slot::column(in.col));
            break;
        case Opcode::LoadSheetCell:
            if (in.sheet() < program.sheets.size()) {
                stack.push_value(reader.read_cell(std::string_view(program.sheets[in.sheet()]), in.row, in.col));
            } else {
                stack.push_value(Value::blank());
            }
            break;
        case Opcode::PushSheetRange: {
            Rect r{in.row, in.col, in.row1, in.col1};
            // Another sheet's whole column ends at that sheet's used rows.
            if (r.row0 == 0 && r.row1 == formula::kSheetColumnLastRow && r.col0 == r.col1 &&
                in.sheet() < program.sheets.size()) {
                const std::uint64_t rows = reader.sheet_rows(program.sheets[in.sheet()]).value_or(kSheetColumnScanRows);
                // Rows are counted from 0, so 10 used rows end at row 9. An unused sheet keeps the
                // single row 0, since 0 - 1 would wrap around to a huge range.
                r.row1 = rows == 0 ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, r.row1) - 1);
            }
            stack.push(Slot::sheet_range(in.sheet(), r));
            break;
        }
        case Opcode::Add:
        case Opcode::Sub:
        case Opcode::Mul:
        case Opcode::Div:
        case Opcode::Pow:
        case Opcode::Concat:
        case Opcode::BinaryOp: {
            // The table follows the order of the opcodes from Add to Concat, which must stay
            // consecutive. BinaryOp carries its operator itself and never indexes it.
            static constexpr char32_t kOps[] = {U'+', U'-', U'*', U'/', U'^', U'&'};
            const char32_t op = in.op == Opcode::BinaryOp
                                    ? static_cast<char32_t>(in.code_point)
                                    : kOps[static_cast<int>(in.op) - static_cast<int>(Opcode::Add)];
            if (stack.empty()) {
                stack.push_error(CellError::Value);
                break;
            }
            const std::size_t k = stack.size();
            if (k >= 2 && op != U'&') {
                // Two numbers: computed in place, without copying slots.
                Slot& sa = stack[k - 2];
                const Slot& sb = stack[k - 1];
                // Joining is excluded above because two numbers joined make a text, which
                // arithmetic cannot produce.
                if (sa.is_scalar() && sb.is_scalar() && sa.value.is_number() && sb.value.is_number()) {
                    // The result replaces the left operand and the right one is dropped, so the
                    // two slots become one.
                    sa.value = arithmetic(op, sa.value.as_number(), sb.value.as_number());
                    stack.pop_discard();
                    break;
                }
            }
            // The right operand was pushed last and so comes off first; swapping the two pops
            // would turn 5-3 into 3-5.
            const Value b = pop_operand(stack);
            // With just one operand on the stack, it is used up and an error takes its place.
            if (stack.empty()) {
                stack.push_error(CellError::Value);
                break;
            }
            const Value a = pop_operand(stack);
            stack.push_value(binary_operation(op, a, b));
            break;
        }
        case Opcode::Compare: {
            if (stack.empty()) {
                stack.push_error(CellError::Value);
                break;
            }
            const std::size_t k = stack.size();
            if (k >= 2) {
                Slot& sa = stack[k - 2];
                const Slot& sb = stack[k - 1];
                // The same short path as for arithmetic. Ranges and other kinds go on to
                // compare_values.
                if (sa.is_scalar() && sb.is_scalar() && sa.value.is_number() && sb.value.is_number()) {
                    const bool r = compare_numbers(compare_op_of(in.compare_op()), sa.value.as_number(),
                                                   sb.value.as_number());
                    sa.value = Value::number(r ? 1.0 : 0.0);
                    stack.pop_discard();
                    break;
                }
            }
            const Value b = pop_operand(stack);
            if (stack.empty()) {
                stack.push_error(CellError::Value);
                break;
            }
            const Value a = pop_operand(stack);
            stack.push_value(compare_values(in.compare_op(), a, b));
            break;
        }
        case Opcode::Neg: {
            if (!stack.empty() && stack.back().is_scalar() && stack.back().value.is_number()) {
                const double r = -stack.back().value.as_number();
                // Negating 0 gives -0.0, which equals 0.0 in the test and is replaced by a plain
                // zero.
                stack.back().value = Value::number(r == 0.0 ? 0.0 : r);
                break;
            }
            // An empty stack or a range arrives here as an error value from pop_operand, so
            // neither needs a check of its own.
            const NumberOrError x = to_number(pop_operand(stack));
            if (x.is_error()) {
                stack.push_value(x.error_value());
            } else {
                const double r = -x.number;
                stack.push_value(Value::number(r == 0.0 ? 0.0 : r));
            }
            break;
        }
        case Opcode::Percent: {
            const NumberOrError x = to_number(pop_operand(stack));
            stack.push_value(x.is_error() ? x.error_value() : Value::number(x.number / 100.0));
            break;
        }
        case Opcode::CallByName:
            // Programs holding it are flagged general and never run here.
            stack.push_error(CellError::Name);
            break;
        case Opcode::CallNative: {
            // Checked before the table is indexed, both here and in names_missing_sheet.
            if (in.index >= kNativeCount) {
                stack.push_error(CellError::Other);
                break;
            }
            if (names_missing_sheet(stack, in.argc(), in.index, program, reader)) {
                // The function is not called in this case, so its arguments are removed here
                // before the error takes their place.
                stack.truncate(stack.size() - in.argc());
                stack.push_error(CellError::Ref);
                break;
            }
            NativeResult result;
            // The arguments are still on the stack, and this loop neither removes them nor pushes
            // a successful result; both are left to the function. Only a failure is turned into a
            // value here.
            native_table()[in.index].impl(result, stack, in.argc(), program, reader);
            if (!result.ok()) stack.push_error(result.error->cell_error());
            break;
        }
        case Opcode::JumpIfFalse: {
            if (stack.empty()) {
                stack.push_error(CellError::Value);
                // Error exits use an offset of their own, so a failing condition can skip both
                // branches and not just the first.
                jump_to(in.error_offset);
                break;
            }
            Slot& s = stack.back();
            if (!s.is_scalar()) {
                stack.pop_discard();
                stack.push_error(CellError::Value);
                jump_to(in.error_offset);
                break;
            }
            if (s.value.is_error()) {
                // The error stays where it is: the call's one result.
                jump_to(in.error_offset);
                break;
            }
            // The answer is copied out before the pop, since s refers to the slot that is
            // discarded.
            const bool truthy = is_truthy(s.value);
            stack.pop_discard();
            // A true condition simply goes on with the next instruction. The condition is gone
            // from the stack either way, so each branch starts at the same depth.
            if (!truthy) jump_to(in.offset);
            break;
        }
        case Opcode::Jump:
            jump_to(in.offset);
            break;
        }
    }

    // An empty program, or one that leaves nothing behind, yields a blank. Only the top slot
    // counts, and a bare range there has no single value to show.
    if (stack.empty()) return Value::blank();
    const Slot& top = stack.back();
    return top.is_scalar() ? top.value : Value::error(CellError::Value);
}

}  // namespace vm
