// Array arithmetic: recognizer, function classes, evaluator and the spill.
#include "datatable/editing/array_arith.h"

#include <utility>

#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/model/cell_texts.h"
#include "datatable/model/spill.h"
#include "datatable/recalc/eval_snapshot.h"
#include "formula-vm/functions/array_class.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"
#include "sheetcore/decimal_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace datatable {

using formula::CallArg;
using formula::CallArgKind;
using formula::Expr;
using formula::ExprKind;
using sheetcore::CellError;
using sheetcore::Value;

namespace {

// --- sheet reads ----------------------------------------------------------

Value intern_text(DataTable& sheet, std::string_view text) {
    return Value::text(make_exclusive(sheet.content.formula_result_strings).intern(text));
}

// A typed text as a value: a number, an error literal, a date, a date-time
// or a Text. A typed date ("2024-01-31") is a Date and a typed date-time
// ("2024-01-31 08:30:00" or "2024-01-31T08:30:00Z") a Timestamp, as the
// machine reads them in =A1+7.
Value read_text_rule(DataTable& sheet, std::string_view text) {
    // The order decides. A text that parses as a decimal is a number before an error or a date is
    // tried, and of what vm::parse_input returns only a date or date-time is taken; for any other
    // kind the text itself is kept as typed.
    if (auto n = sheetcore::parse_decimal(text)) return Value::number(*n);
    if (auto e = CellError::from_literal(text)) return Value::error(*e);
    if (const Value v = vm::parse_input(text); v.is_date() || v.is_timestamp()) return v;
    return intern_text(sheet, text);
}

// vm::parse_input of a text, its Text copied into the sheet's table.
Value read_input(DataTable& sheet, std::string_view text) {
    // The id of a Text from vm::parse_input belongs to vm::strings(). Read against the sheet's
    // table it would name some other text, so the text is looked up there and interned here.
    Value v = vm::parse_input(text);
    if (v.is_text()) return intern_text(sheet, vm::strings().get(v.text_id()));
    return v;
}

// One past the last row a whole column stands for. With 100 used rows and a text_row_end of 120 it
// gives 120, so rows 0 to 119 are read. The text end is also stored in the sheet's content, so the
// sheet cannot be const.
uint64_t column_extent(DataTable& sheet) {
    const uint64_t end = sheet.text_row_end();
    sheet.content.text_rows_extent = end;
    return std::max(sheet.view.used_rows, end);
}

// Another sheet's cell as the machine reads it there: a literal of a cell
// flagged as text or a formula's text result is a Text whatever it spells,
// typed input reads with its apostrophe dropped.
Value other_sheet_value(DataTable& sheet, const std::string& name, uint64_t row, uint64_t col) {
    const bool marked = sheet.recalc.sheet_cell_reader && *sheet.recalc.sheet_cell_reader;
    if (!marked && (!sheet.recalc.sheet_reader || !*sheet.recalc.sheet_reader)) return Value::error(CellError::Ref);
    const OtherSheetCell cell =
        read_other_sheet_cell(sheet.recalc.sheet_cell_reader.get(), sheet.recalc.sheet_reader.get(), name, row, col);
    if (cell.text.empty()) return Value::blank();
    const Value v = other_sheet_machine_value(cell);
    if (v.is_text()) return intern_text(sheet, vm::strings().get(v.text_id()));
    return v;
}

}  // namespace

// Gathers what the text evaluator needs from the sheet. used_rows is not set here, because
// column_extent writes to the sheet and this one is const; sheet_eval_input_with_rows adds it.
SheetEvalInput sheet_eval_input(const DataTable& sheet) {
    SheetEvalInput input;
    input.context = sheet.text_reader();
    input.text_flags = TextFlags::of(sheet.format);
    input.other_sheets = sheet.recalc.sheet_reader;
    input.other_sheet_cells = sheet.recalc.sheet_cell_reader;
    input.other_sheet_rows = sheet.recalc.other_sheet_rows;
    input.other_sheet_exists = sheet.recalc.other_sheet_exists;
    input.used_cols = sheet.view.used_cols;
    input.connection = sheet.recalc.duck_connection;
    input.dispatch = sheet.recalc.general_dispatch;
    input.js_host = sheet.recalc.js_formula_host;
    return input;
}

namespace {

// The sheet's input with the rows its whole columns stand for.
SheetEvalInput sheet_eval_input_with_rows(DataTable& sheet) {
    SheetEvalInput input = sheet_eval_input(std::as_const(sheet));
    input.used_rows = column_extent(sheet);
    return input;
}

}  // namespace

std::string evaluate_on_sheet(DataTable& sheet, const std::string& text) {
    return evaluate_formula_text(sheet_eval_input_with_rows(sheet), text);
}

namespace {

// --- value rules ------------------------------------------------------------

constexpr double kDayMs = 86'400'000.0;

// A value as an operand of plain arithmetic. Blank counts 0, TRUE 1, a date its days, a time its
// fraction of a day (06:00 is 21600000 ms, so 0.25), a timestamp and a duration their seconds. A
// Text counts if it parses as a decimal; otherwise the result is empty and `error` is set to
// Value.
std::optional<double> to_number(const Value& v, const DataTable& sheet, CellError* error) {
    switch (v.kind()) {
        case Value::Blank: return 0.0;
        case Value::Number: return v.as_number();
        case Value::Bool: return v.as_bool() ? 1.0 : 0.0;
        case Value::Error: *error = v.as_error(); return std::nullopt;
        case Value::Text:
            if (auto n = sheetcore::parse_decimal(sheet.content.formula_result_strings->get(v.text_id()))) return n;
            *error = CellError::Value;
            return std::nullopt;
        case Value::Formula: *error = CellError::Value; return std::nullopt;
        case Value::Date: return static_cast<double>(v.date_days());
        case Value::Time: return static_cast<double>(v.time_ms()) / kDayMs;
        case Value::Timestamp: return static_cast<double>(v.timestamp_seconds());
        case Value::Duration: return static_cast<double>(v.duration_seconds());
    }
    return std::nullopt;
}

// A sum overflows only when both operands have the same sign, so the sign of b tells which limit
// was passed: INT64_MAX + 1 stays INT64_MAX.
int64_t sat_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}
int64_t sat_sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}
int64_t sat_mul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
    return r;
}
// Dates hold 32-bit day counts. Callers add in 64 bits and the clamp stops a date at the limit
// instead of letting it wrap. Offsets are 32-bit, or a duration's seconds divided by 86400, so the
// 64-bit sum itself cannot overflow.
Value date_of(int64_t days) {
    return Value::date(static_cast<int32_t>(std::clamp<int64_t>(days, INT32_MIN, INT32_MAX)));
}

// trunc(x) for a date offset: finite and within 32 bits.
std::optional<int64_t> day_offset(double x) {
    // -1.5 gives -1, as trunc drops the fraction toward zero. An empty answer makes
    // temporal_binary give up on the pair, and binary_rule goes on with plain arithmetic.
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    if (t < -2147483648.0 || t > 2147483647.0) return std::nullopt;
    return static_cast<int64_t>(t);
}
// trunc(x) for a timestamp offset: finite and at most 2^63 (clamped).
std::optional<int64_t> second_offset(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    if (t > 9223372036854775808.0) return std::nullopt;
    // 9223372036854775807.0 rounds to 2^63 as a double, one more than int64_t holds, so that value
    // must be caught before the cast, where it would be undefined.
    if (t >= 9223372036854775807.0) return INT64_MAX;
    if (t <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(t);
}
// trunc(x) as a duration factor: limits for values beyond, 0 for NaN.
int64_t factor_of(double x) {
    // Unlike the two offsets this gives a factor for every input, so a duration times a number
    // stays a duration: 2.9 counts as 2, and infinity becomes INT64_MAX, with sat_mul limiting the
    // product.
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (t >= 9223372036854775807.0) return INT64_MAX;
    if (t <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(t);
}

// Operand pairs whose result keeps a temporal kind. The order of the operands counts: Date -
// Number is listed, Number - Date is not. Times, blanks, booleans and texts match no pair, so a
// blank plus a date ends in binary_rule as the day count, a Number. An offset that does not fit
// also reaches the empty result at the end.
std::optional<Value> temporal_binary(const Value& a, char op, const Value& b) {
    using K = Value::Kind;
    const K ka = a.kind(), kb = b.kind();
    if (ka == K::Number && op == '+' && kb == K::Date) {
        if (auto d = day_offset(a.as_number())) return date_of(int64_t{b.date_days()} + *d);
    } else if (ka == K::Number && op == '+' && kb == K::Timestamp) {
        if (auto s = second_offset(a.as_number())) return Value::timestamp(sat_add(b.timestamp_seconds(), *s));
    } else if (ka == K::Number && op == '*' && kb == K::Duration) {
        return Value::duration(sat_mul(factor_of(a.as_number()), b.duration_seconds()));
    } else if (ka == K::Date && (op == '+' || op == '-') && kb == K::Number) {
        if (auto d = day_offset(b.as_number())) {
            return date_of(op == '+' ? int64_t{a.date_days()} + *d : int64_t{a.date_days()} - *d);
        }
    } else if (ka == K::Date && op == '-' && kb == K::Date) {
        // Two dates give a duration in seconds: one day apart is 86400. Even the widest 32-bit day
        // counts times 86400 fit in 64 bits, so nothing needs to saturate.
        return Value::duration(int64_t{a.date_days()} * 86'400 - int64_t{b.date_days()} * 86'400);
    } else if (ka == K::Date && (op == '+' || op == '-') && kb == K::Duration) {
        // Whole days of the duration count: 36 hours are 129600 seconds, and 129600 / 86400 moves
        // the date by one day, not by one and a half.
        const int64_t days = b.duration_seconds() / 86'400;
        return date_of(op == '+' ? int64_t{a.date_days()} + days : int64_t{a.date_days()} - days);
    } else if (ka == K::Timestamp && (op == '+' || op == '-') && kb == K::Number) {
        if (auto s = second_offset(b.as_number())) {
            return Value::timestamp(op == '+' ? sat_add(a.timestamp_seconds(), *s)
                                              : sat_sub(a.timestamp_seconds(), *s));
        }
    } else if (ka == K::Timestamp && op == '-' && kb == K::Timestamp) {
        return Value::duration(sat_sub(a.timestamp_seconds(), b.timestamp_seconds()));
    } else if (ka == K::Timestamp && (op == '+' || op == '-') && kb == K::Duration) {
        return Value::timestamp(op == '+' ? sat_add(a.timestamp_seconds(), b.duration_seconds())
                                          : sat_sub(a.timestamp_seconds(), b.duration_seconds()));
    } else if (ka == K::Duration && op == '*' && kb == K::Number) {
        return Value::duration(sat_mul(a.duration_seconds(), factor_of(b.as_number())));
    } else if (ka == K::Duration && op == '+' && kb == K::Date) {
        return date_of(int64_t{b.date_days()} + a.duration_seconds() / 86'400);
    } else if (ka == K::Duration && op == '+' && kb == K::Timestamp) {
        return Value::timestamp(sat_add(a.duration_seconds(), b.timestamp_seconds()));
    } else if (ka == K::Duration && (op == '+' || op == '-') && kb == K::Duration) {
        return Value::duration(op == '+' ? sat_add(a.duration_seconds(), b.duration_seconds())
                                         : sat_sub(a.duration_seconds(), b.duration_seconds()));
    }
    return std::nullopt;
}

Value binary_rule(const Value& a, char op, const Value& b, const DataTable& sheet) {
    // Errors pass through before any rule sees them, the left one first, so an element with errors
    // on both sides shows the left. The temporal pairs must come before to_number, which would
    // turn a date plus 7 into a bare number.
    if (a.is_error()) return a;
    if (b.is_error()) return b;
    if (auto t = temporal_binary(a, op, b)) return *t;
    CellError e = CellError::Value;
    auto x = to_number(a, sheet, &e);
    if (!x) return Value::error(e);
    auto y = to_number(b, sheet, &e);
    if (!y) return Value::error(e);
    switch (op) {
        case '+': return Value::number(*x + *y);
        case '-': return Value::number(*x - *y);
        case '*': return Value::number(*x * *y);
        case '/': return *y == 0.0 ? Value::error(CellError::Div0) : Value::number(*x / *y);
        case '^': return Value::number(std::pow(*x, *y));
        default: return Value::error(CellError::Value);
    }
}

// The number a value compares as, or nothing. Here failing is no error: it sends compare_rule to
// the comparison of texts. The error to_number reports is dropped because compare_rule has
// returned error values beforehand.
std::optional<double> numeric_view(const Value& v, const DataTable& sheet) {
    if (v.is_formula()) return std::nullopt;
    if (v.is_text()) return sheetcore::parse_decimal(sheet.content.formula_result_strings->get(v.text_id()));
    CellError ignored;
    return to_number(v, sheet, &ignored);
}

std::string lower_display(const Value& v, const DataTable& sheet) {
    return sheetcore::ascii_lowercase(v.display(*sheet.content.formula_result_strings));
}

// Compares as numbers when both sides have one, so the text "10" equals 10 and is greater than 9;
// otherwise both displayed texts are compared without regard to ASCII case, where "abc" equals
// "ABC". The answer is the number 1 or 0, and an operator that matches no branch gives 0.
Value compare_rule(const Value& a, const std::string& op, const Value& b, const DataTable& sheet) {
    if (a.is_error()) return a;
    if (b.is_error()) return b;
    bool result = false;
    auto x = numeric_view(a, sheet);
    auto y = numeric_view(b, sheet);
    if (x && y) {
        double m = 1.0;
        if (!std::isnan(*x)) m = std::max(m, std::fabs(*x));
        if (!std::isnan(*y)) m = std::max(m, std::fabs(*y));
        // Equality allows a relative error of 2^-52 of the larger magnitude, taken as at least 1.
        // 0.1+0.2 and 0.3 differ by about 5.6e-17, less than 2.2e-16, so they are equal. The order
        // operators compare the exact values. A NaN makes d NaN, so both = and <> give 0.
        const double t = m * 2.220446049250313e-16;
        const double d = std::fabs(*x - *y);
        if (op == "=" || op == "==") result = d < t;
        else if (op == "<>" || op == "!=") result = d >= t;
        else if (op == "<") result = *x < *y;
        else if (op == "<=") result = *x <= *y;
        else if (op == ">") result = *x > *y;
        else if (op == ">=") result = *x >= *y;
    } else {
        const std::string s = lower_display(a, sheet), u = lower_display(b, sheet);
        const int c = s.compare(u);  // bytewise over the shorter length, then by length
        if (op == "=" || op == "==") result = c == 0;
        else if (op == "<>" || op == "!=") result = c != 0;
        else if (op == "<") result = c < 0;
        else if (op == "<=") result = c <= 0;
        else if (op == ">") result = c > 0;
        else if (op == ">=") result = c >= 0;
    }
    return Value::number(result ? 1.0 : 0.0);
}

// A Text is refused even if it spells a number, where binary_rule would read it: with the text
// "5", the minus sign gives a Value error and 0 - "5" gives -5. Dates, times and timestamps are
// refused as well, while a duration stays a duration.
Value negate_rule(const Value& v) {
    switch (v.kind()) {
        case Value::Blank: return Value::number(0.0);
        case Value::Number: return Value::number(-v.as_number());
        case Value::Bool: return Value::number(v.as_bool() ? -1.0 : 0.0);
        case Value::Error: return v;
        case Value::Duration:
            return Value::duration(v.duration_seconds() == INT64_MIN ? INT64_MAX : -v.duration_seconds());
        default: return Value::error(CellError::Value);
    }
}

Value percent_rule(const Value& v, const DataTable& sheet) {
    CellError e = CellError::Value;
    auto x = to_number(v, sheet, &e);
    if (!x) return Value::error(e);
    return Value::number(*x / 100.0);
}

// Arrays of different lengths.
ArrayValue length_mismatch() { return ArrayValue::error(CellError::Na); }

// Applies op element by element. A scalar is paired with every element of the other side; two
// arrays are paired by index and must be equally long, {1,2}+{10,20} giving {11,22}. An array of
// one element is no scalar and does not stretch. Neither side may be of kind Error, which would be
// treated as an array here, so callers return those first.
template <class Op>
ArrayValue broadcast(const ArrayValue& a, const ArrayValue& b, Op op) {
    using K = ArrayValue::Kind;
    if (a.kind == K::Scalar && b.kind == K::Scalar) return ArrayValue::scalar(op(a.value, b.value));
    if (a.kind == K::Scalar) {
        std::vector<Value> out = b.values;
        for (Value& v : out) v = op(a.value, v);
        return ArrayValue::array(std::move(out));
    }
    if (b.kind == K::Scalar) {
        std::vector<Value> out = a.values;
        for (Value& v : out) v = op(v, b.value);
        return ArrayValue::array(std::move(out));
    }
    if (a.values.size() != b.values.size()) return length_mismatch();
    std::vector<Value> out = a.values;
    for (size_t i = 0; i < out.size(); ++i) out[i] = op(out[i], b.values[i]);
    return ArrayValue::array(std::move(out));
}

// The element-wise functions that read their arguments as dates or
// date-times.
bool reads_date_times(std::string_view name) {
    // A function missing here gets its timestamps from literal_of as a count of seconds. The array
    // size must equal the list's length, since spare entries would be empty names.
    static constexpr std::array<std::string_view, 14> kNames = {
        "YEAR", "MONTH",   "DAY",     "HOUR",     "MINUTE",  "SECOND",  "DAYS",
        "EDATE", "EOMONTH", "WEEKDAY", "WEEKNUM", "DATEDIF", "DATEDIFF", "DATEVALUE"};
    const std::string upper = sheetcore::ascii_uppercase(name);
    return std::find(kNames.begin(), kNames.end(), upper) != kNames.end();
}

// A value as an argument of a printed call; `date_times` when the function
// reads its arguments as dates or date-times.
Expr literal_of(const Value& v, const DataTable& sheet, bool date_times) {
    // The expression is printed into formula text and parsed again, so it must be something a
    // formula can spell. That is why a blank goes in as 0 and a date as a DATE call.
    switch (v.kind()) {
        case Value::Blank: return Expr(Expr::Number{0.0});
        case Value::Number: return Expr(Expr::Number{v.as_number()});
        case Value::Bool: return Expr(Expr::Bool{v.as_bool()});
        case Value::Error: return Expr(Expr::Str{std::string(v.as_error().literal())});
        case Value::Text: return Expr(Expr::Str{sheet.content.formula_result_strings->get(v.text_id())});
        case Value::Formula: return Expr(Expr::Number{std::nan("")});
        case Value::Date: {
            // DATE(y, m, d), which the functions read as that date; a day
            // count would read as a serial number 70 years earlier.
            const auto date = sheetcore::date_from_days(v.date_days());
            if (!date) return Expr(Expr::Number{static_cast<double>(v.date_days())});
            Expr::Call call{"DATE", {}};
            for (const double part : {double(date->year), double(date->month), double(date->day)})
                call.args.emplace_back(Expr(Expr::Number{part}));
            return Expr(std::move(call));
        }
        case Value::Time: return Expr(Expr::Number{static_cast<double>(v.time_ms()) / kDayMs});
        case Value::Timestamp:
            // A date-time function reads "2024-01-31 08:30:00" as that
            // date-time; the count of seconds would be a serial number
            // millions of years ahead. Arithmetic takes the seconds.
            if (date_times) return Expr(Expr::Str{general_text_of(v)});
            return Expr(Expr::Number{static_cast<double>(v.timestamp_seconds())});
        case Value::Duration: return Expr(Expr::Number{static_cast<double>(v.duration_seconds())});
    }
    return Expr();
}

// The 13 cell error literals, matched exactly.
std::optional<CellError> exact_error_literal(std::string_view text) {
    for (uint8_t code = 0; code < CellError::count; ++code) {
        const CellError e = *CellError::from_code(code);
        if (e.literal() == text) return e;
    }
    return std::nullopt;
}

// The general evaluator takes text, so the call is printed and run as a formula of its own. The
// element by element path of evaluate_call comes here once per element it has to compute, building
// the sheet input each time.
Value evaluate_printed_call(DataTable& sheet, const Expr& call) {
    const std::string text = "=" + call.to_formula_text();
    bool text_result = false;
    const std::string result = evaluate_formula_text(sheet_eval_input_with_rows(sheet), text, text_result);
    // A text answer stays the text it is: LEFT's "007" is no number 7, and
    // UPPER's "1E3" no 1000.
    if (text_result) return intern_text(sheet, result);
    return read_input(sheet, result);
}

// Replaces whole columns at any depth by the bounded rows.
void bound_columns(Expr& expr, const std::pair<uint64_t, uint64_t>& rows) {
    // Changes the tree in place, so evaluate_call passes a copy. With rows 1 to 9, a whole column
    // 2 becomes the range from row 1 to row 9 in column 2. `column` points into expr and is dead
    // after the assignment.
    if (auto* column = expr.get_if<Expr::Column>()) {
        expr = Expr(Expr::Range{rows.first, column->col, rows.second, column->col});
        return;
    }
    if (auto* call = expr.get_if<Expr::Call>()) {
        for (CallArg& arg : call->args) {
            if (auto* c = arg.get_if<CallArg::Column>()) {
                arg = CallArg(CallArg::Range{rows.first, c->col, rows.second, c->col});
            }
        }
    }
    formula::for_each_child(expr, [&](formula::Box<Expr>& child) { bound_columns(*child, rows); });
}

ArrayValue column_values(DataTable& sheet, uint64_t col, uint64_t row0, uint64_t row1) {
    std::vector<Value> out;
    if (row1 >= row0) {
        out.reserve(row1 - row0 + 1);
        // Both ends belong to the range. The loop leaves at row1 before it counts on, because r <=
        // row1 would hold forever with row1 at UINT64_MAX.
        for (uint64_t r = row0;; ++r) {
            out.push_back(array_cell_value(sheet, r, col));
            if (r == row1) break;
        }
    }
    return ArrayValue::array(std::move(out));
}

ArrayValue whole_column(DataTable& sheet, uint64_t col, const ArrayBounds& bounds) {
    // The shared bounds give the columns of one formula equal lengths. Without them the column
    // runs over the whole extent; extent 0 is answered first, since extent - 1 would wrap to
    // UINT64_MAX.
    if (bounds) return column_values(sheet, col, bounds->first, bounds->second);
    const uint64_t extent = column_extent(sheet);
    if (extent == 0) return ArrayValue::error(CellError::Other);
    return column_values(sheet, col, 0, extent - 1);
}

ArrayValue other_sheet_range(DataTable& sheet, const formula::SheetCellRange& r) {
    if (r.col0 != r.col1) return ArrayValue::error(CellError::Value);
    std::vector<Value> out;
    uint64_t last = r.row1;
    // Another sheet's whole column ends at that sheet's used rows.
    if (formula::is_sheet_column(r)) {
        // A sheet without used rows, or no way to ask for them, gives one blank element rather
        // than an empty array or an error.
        const uint64_t rows = sheet.recalc.other_sheet_rows ? sheet.recalc.other_sheet_rows(r.sheet) : 0;
        if (rows == 0) return ArrayValue::array({Value::blank()});
        last = rows - 1;
    }
    for (uint64_t row = r.row0; row <= last; ++row) {
        out.push_back(other_sheet_value(sheet, r.sheet, row, r.col0));
        if (row == UINT64_MAX) break;
    }
    return ArrayValue::array(std::move(out));
}

ArrayValue evaluate_arg(const CallArg& arg, DataTable& sheet, const ArrayBounds& bounds);

// Three ways by class. Class 2 is refused with a Value error. Class 0 is handed over with its
// arguments unevaluated and answers with one value. The rest run element by element: the arguments
// are evaluated first, arrays among them must agree in length, and scalars are repeated for each
// row. Without an array among the arguments the answer is a scalar, not an array of one.
ArrayValue evaluate_call(const Expr::Call& call, DataTable& sheet, const ArrayBounds& bounds) {
    const int cls = array_arith::function_class(call.name);
    if (cls == 2) return ArrayValue::error(CellError::Value);
    if (cls == 0) {
        Expr copy(call);
        if (bounds) bound_columns(copy, *bounds);
        return ArrayValue::scalar(evaluate_printed_call(sheet, copy));
    }
    std::vector<ArrayValue> args;
    args.reserve(call.args.size());
    std::optional<size_t> length;
    bool any_array = false;
    for (const CallArg& arg : call.args) {
        ArrayValue v = evaluate_arg(arg, sheet, bounds);
        if (v.kind == ArrayValue::Kind::Error) return v;
        args.push_back(std::move(v));
    }
    for (const ArrayValue& a : args) {
        if (a.kind != ArrayValue::Kind::Array) continue;
        any_array = true;
        if (length && *length != a.values.size()) return ArrayValue::error(CellError::Na);
        length = a.values.size();
    }
    auto printed = [&](auto&& element_of) {
        Expr::Call row_call{call.name, {}};
        const bool date_times = reads_date_times(call.name);
        for (size_t k = 0; k < args.size(); ++k)
            row_call.args.emplace_back(literal_of(element_of(k), sheet, date_times));
        return Expr(std::move(row_call));
    };
    if (!any_array) return ArrayValue::scalar(evaluate_printed_call(sheet, printed([&](size_t k) { return args[k].value; })));

    std::vector<Value> out(*length);
    for (size_t i = 0; i < *length; ++i) {
        auto element = [&](size_t k) { return args[k].kind == ArrayValue::Kind::Array ? args[k].values[i] : args[k].value; };
        // The first error in argument order becomes the element's result without a call. A text
        // spelling an error literal counts as that error too. literal_of would hand either to the
        // function as a quoted text, and the function could answer with something else than the
        // error.
        std::optional<Value> short_cut;
        for (size_t k = 0; k < args.size() && !short_cut; ++k) {
            const Value v = element(k);
            if (v.is_error()) short_cut = v;
            else if (v.is_text()) {
                if (auto e = exact_error_literal(sheet.content.formula_result_strings->get(v.text_id())))
                    short_cut = Value::error(*e);
            }
        }
        out[i] = short_cut ? *short_cut : evaluate_printed_call(sheet, printed(element));
    }
    return ArrayValue::array(std::move(out));
}

ArrayValue evaluate_arg(const CallArg& arg, DataTable& sheet, const ArrayBounds& bounds) {
    switch (arg.kind()) {
        case CallArgKind::Expr: return array_arith::evaluate(*arg.expr(), sheet, bounds);
        case CallArgKind::Range: {
            const auto& r = *arg.get_if<CallArg::Range>();
            if (r.col0 != r.col1) return ArrayValue::error(CellError::Value);
            return column_values(sheet, r.col0, r.row0, r.row1);
        }
        case CallArgKind::SheetRange: return other_sheet_range(sheet, *arg.get_if<CallArg::SheetRange>());
        case CallArgKind::Column: return whole_column(sheet, arg.get_if<CallArg::Column>()->col, bounds);
    }
    return ArrayValue::error(CellError::Value);
}

// Bounded ranges and whole columns of the tree, through the nodes the
// bounds rule walks.
void collect_columns(const Expr& e, bool& bounded, std::vector<uint64_t>& columns) {
    // A bounded range sets `bounded`, whole columns are listed as often as they occur, and nodes
    // of other kinds, such as comparisons and references to other sheets, are left out.
    switch (e.kind()) {
        case ExprKind::Range: bounded = true; return;
        case ExprKind::Column: columns.push_back(e.get<Expr::Column>().col); return;
        case ExprKind::Binary: {
            const auto& b = e.get<Expr::Binary>();
            collect_columns(*b.lhs, bounded, columns);
            collect_columns(*b.rhs, bounded, columns);
            return;
        }
        case ExprKind::Neg: collect_columns(*e.get<Expr::Neg>().operand, bounded, columns); return;
        case ExprKind::Percent: collect_columns(*e.get<Expr::Percent>().operand, bounded, columns); return;
        case ExprKind::Call: {
            const auto& call = e.get<Expr::Call>();
            // A class 0 call answers with one value, so the columns inside it need not match the
            // others in length and have no say in the bounds. They are still cut to them in
            // evaluate_call.
            if (array_arith::function_class(call.name) != 1) return;
            for (const CallArg& arg : call.args) {
                if (arg.kind() == CallArgKind::Range) bounded = true;
                else if (arg.kind() == CallArgKind::Column) columns.push_back(arg.get_if<CallArg::Column>()->col);
                else if (arg.kind() == CallArgKind::Expr) collect_columns(*arg.expr(), bounded, columns);
            }
            return;
        }
        default: return;
    }
}

bool numeric_like(const Value& v) {
    return v.is_number() || v.is_bool() || v.is_date() || v.is_time() || v.is_timestamp() || v.is_duration();
}

}  // namespace

// The evaluated text as a cell shows it: 1/3 becomes 0.333333333333. Error texts and infinities,
// which give no finite decimal, pass unchanged.
std::string evaluate_formula_on_sheet(DataTable& sheet, std::string_view text) {
    bool text_result = false;
    std::string out = evaluate_formula_text(sheet_eval_input_with_rows(sheet), text, text_result);
    // The general path writes a number in all its digits; a cell shows it
    // with twelve. A text answer stays as it is.
    if (!text_result)
        if (auto number = sheetcore::parse_decimal(out); number && std::isfinite(*number))
            return sheetcore::format_number(*number, 12);
    return out;
}

namespace array_arith {

// The classes the walks here agree on: 0 for a call answered as one value, 1 for one applied
// element by element, 2 for one that array arithmetic refuses.
int function_class(std::string_view name) { return functions::array_function_class(name); }

// Decides which trees may spill as array arithmetic. Texts, comparisons, names and other sheets
// are turned away, though evaluate has cases for them. The arguments of a class 0 call are not
// examined, since the general evaluator takes that call whole.
bool is_supported(const Expr& e) {
    switch (e.kind()) {
        case ExprKind::Number:
        case ExprKind::Bool:
        case ExprKind::CellRef:
        case ExprKind::Column: return true;
        case ExprKind::Range: {
            const auto& r = e.get<Expr::Range>();
            return r.col0 == r.col1;
        }
        case ExprKind::Binary: {
            const auto& b = e.get<Expr::Binary>();
            return std::string_view("+-*/^").find(b.op) != std::string_view::npos && is_supported(*b.lhs) &&
                   is_supported(*b.rhs);
        }
        case ExprKind::Neg: return is_supported(*e.get<Expr::Neg>().operand);
        case ExprKind::Percent: return is_supported(*e.get<Expr::Percent>().operand);
        case ExprKind::Call: {
            const auto& call = e.get<Expr::Call>();
            const int cls = function_class(call.name);
            if (cls == 0) return true;
            if (cls == 2) return false;
            for (const CallArg& arg : call.args) {
                switch (arg.kind()) {
                    case CallArgKind::Expr:
                        if (!is_supported(*arg.expr())) return false;
                        break;
                    case CallArgKind::Range: {
                        const auto& r = *arg.get_if<CallArg::Range>();
                        if (r.col0 != r.col1) return false;
                        break;
                    }
                    case CallArgKind::SheetRange: return false;
                    case CallArgKind::Column: break;
                }
            }
            return true;
        }
        default: return false;
    }
}

// Tells whether the tree can give more than one value. A lone cell, a number or a class 0 call
// cannot, however many ranges the call reads, so a formula built from those alone is not treated
// as a spill.
bool contains_array(const Expr& e) {
    switch (e.kind()) {
        case ExprKind::Range:
        case ExprKind::Column: return true;
        case ExprKind::Binary: {
            const auto& b = e.get<Expr::Binary>();
            return contains_array(*b.lhs) || contains_array(*b.rhs);
        }
        case ExprKind::Neg: return contains_array(*e.get<Expr::Neg>().operand);
        case ExprKind::Percent: return contains_array(*e.get<Expr::Percent>().operand);
        case ExprKind::Call: {
            const auto& call = e.get<Expr::Call>();
            if (function_class(call.name) != 1) return false;
            for (const CallArg& arg : call.args) {
                if (arg.kind() == CallArgKind::Range || arg.kind() == CallArgKind::Column) return true;
                if (arg.kind() == CallArgKind::Expr && contains_array(*arg.expr())) return true;
            }
            return false;
        }
        default: return false;
    }
}

// =A1:A3*2 gives its tree; =A1+1 has no array and gives nothing, like a text without '=', a lone
// '=', a text that does not parse and an unsupported tree. An empty result thus tells the caller
// that the formula is not array arithmetic.
std::optional<Expr> parse_formula(std::string_view text) {
    if (text.size() < 2 || text.front() != '=') return std::nullopt;
    auto parsed = formula::parse(text.substr(1));
    if (!parsed) return std::nullopt;
    if (!is_supported(*parsed) || !contains_array(*parsed)) return std::nullopt;
    return std::move(*parsed);
}

// Computes the tree from the leaves up. Two sorts of error are kept apart: kind Error, such as
// arrays of unequal length, ends the whole formula, while an error value inside an array stays in
// its element, so 1/{1,0} gives 1 and Div0. `bounds` must be those of the whole formula, or nested
// columns would differ in length.
ArrayValue evaluate(const Expr& e, DataTable& sheet, const ArrayBounds& bounds) {
    switch (e.kind()) {
        case ExprKind::Number: return ArrayValue::scalar(Value::number(e.get<Expr::Number>().value));
        case ExprKind::Bool: return ArrayValue::scalar(Value::boolean(e.get<Expr::Bool>().value));
        case ExprKind::Str: return ArrayValue::scalar(intern_text(sheet, e.get<Expr::Str>().text));
        case ExprKind::CellRef: {
            const auto& c = e.get<Expr::CellRef>();
            return ArrayValue::scalar(array_cell_value(sheet, c.row, c.col));
        }
        case ExprKind::Range: {
            const auto& r = e.get<Expr::Range>();
            if (r.col0 != r.col1) return ArrayValue::error(CellError::Value);
            return column_values(sheet, r.col0, r.row0, r.row1);
        }
        case ExprKind::SheetCell: {
            const auto& c = e.get<Expr::SheetCell>();
            return ArrayValue::scalar(other_sheet_value(sheet, c.sheet, c.row, c.col));
        }
        case ExprKind::SheetRange: return other_sheet_range(sheet, e.get<Expr::SheetRange>());
        case ExprKind::Column: return whole_column(sheet, e.get<Expr::Column>().col, bounds);
        case ExprKind::Neg:
        case ExprKind::Percent: {
            const Expr& operand =
                e.kind() == ExprKind::Neg ? *e.get<Expr::Neg>().operand : *e.get<Expr::Percent>().operand;
            ArrayValue v = evaluate(operand, sheet, bounds);
            if (v.kind == ArrayValue::Kind::Error) return v;
            auto turn = [&](const Value& x) {
                return e.kind() == ExprKind::Neg ? negate_rule(x) : percent_rule(x, sheet);
            };
            if (v.kind == ArrayValue::Kind::Scalar) return ArrayValue::scalar(turn(v.value));
            for (Value& x : v.values) x = turn(x);
            return v;
        }
        case ExprKind::Binary: {
            const auto& b = e.get<Expr::Binary>();
            ArrayValue l = evaluate(*b.lhs, sheet, bounds);
            if (l.kind == ArrayValue::Kind::Error) return l;
            ArrayValue r = evaluate(*b.rhs, sheet, bounds);
            if (r.kind == ArrayValue::Kind::Error) return r;
            return broadcast(l, r, [&](const Value& x, const Value& y) { return binary_rule(x, b.op, y, sheet); });
        }
        case ExprKind::Compare: {
            const auto& c = e.get<Expr::Compare>();
            ArrayValue l = evaluate(*c.lhs, sheet, bounds);
            if (l.kind == ArrayValue::Kind::Error) return l;
            ArrayValue r = evaluate(*c.rhs, sheet, bounds);
            if (r.kind == ArrayValue::Kind::Error) return r;
            return broadcast(l, r, [&](const Value& x, const Value& y) { return compare_rule(x, c.op, y, sheet); });
        }
        case ExprKind::Call: return evaluate_call(e.get<Expr::Call>(), sheet, bounds);
        case ExprKind::Name:
            // A name that spells an error literal is that error; any other name is a Value error.
            return ArrayValue::error(CellError::from_literal(e.get<Expr::Name>().text).value_or(CellError::Value));
        case ExprKind::Lambda: return ArrayValue::error(CellError::Value);
    }
    return ArrayValue::error(CellError::Value);
}

// One fixed range in the formula switches the shared rows off, and whole columns then run over the
// full extent: A1:A3+B:B pairs up if the extent is 3 and gives Na if it is 10. Without whole
// columns there is nothing to bound.
ArrayBounds whole_column_bounds(const Expr& expr, DataTable& sheet) {
    bool bounded = false;
    std::vector<uint64_t> columns;
    collect_columns(expr, bounded, columns);
    if (bounded || columns.empty()) return std::nullopt;
    return whole_column_rows(columns, column_extent(sheet), [&](uint64_t row, uint64_t col) {
        const Value v = array_cell_value(sheet, row, col);
        if (v.is_blank()) return RowKind::Blank;
        if (numeric_like(v)) return RowKind::Numeric;
        return v.is_text() ? RowKind::Text : RowKind::Other;
    });
}

// The rows that all columns have in common: from the latest first filled row to the earliest last
// one. With columns filled in rows 1 to 9 and 2 to 7 the answer is 2 to 7. One column without any
// filled row leaves no bounds at all. Blanks between the ends stay in.
ArrayBounds whole_column_rows(const std::vector<uint64_t>& columns, uint64_t extent,
                              const std::function<RowKind(uint64_t row, uint64_t col)>& kind) {
    uint64_t first_max = 0;
    uint64_t last_min = UINT64_MAX;
    for (uint64_t col : columns) {
        std::optional<uint64_t> first;
        for (uint64_t r = 0; r < extent; ++r) {
            if (kind(r, col) != RowKind::Blank) {
                first = r;
                break;
            }
        }
        if (!first) return std::nullopt;
        // A filled row 0 may be a title. Up to 20 rows below it are counted, and row 0 is skipped
        // if its kind is outvoted: a text above 3, 5 and 8 has numeric 3 against texts 0, so the
        // column starts at row 1. Equal counts keep row 0. extent >= 2 makes sure there is a row
        // below.
        if (extent >= 2 && *first == 0) {
            uint64_t numeric = 0, texts = 0;
            const uint64_t end = std::min<uint64_t>(extent - 1, 20);
            for (uint64_t r = 1; r <= end; ++r) {
                const RowKind k = kind(r, col);
                numeric += k == RowKind::Numeric;
                texts += k == RowKind::Text;
            }
            const RowKind top = kind(0, col);
            if (numeric + texts > 0 && ((top == RowKind::Text && numeric > texts) || (top == RowKind::Numeric && texts > numeric)))
                first = 1;
        }
        uint64_t last = 0;
        // The test happens before the decrement, so the unsigned counter ends after row 0 without
        // wrapping: extent 3 visits 2, 1 and 0.
        for (uint64_t r = extent; r-- > 0;) {
            if (kind(r, col) != RowKind::Blank) {
                last = r;
                break;
            }
        }
        first_max = std::max(first_max, *first);
        last_min = std::min(last_min, last);
    }
    // Columns filled in rows 0 to 2 and 5 to 8 give 5 and 2, which is no range.
    if (last_min < first_max) return std::nullopt;
    return std::pair{first_max, last_min};
}

}  // namespace array_arith

namespace {

// A literal as the machine reads it: the literal of a cell flagged as text
// is a Text whatever it spells, one typed after "'" the rest after it, as a
// Text; any other by the text rule.
Value read_literal(DataTable& sheet, const TextFlags& flags, uint64_t row, uint64_t col, std::string_view text) {
    // `text` must not be empty, as front() is read; both uses in array_cell_value check this. The
    // text flag is asked first, so a literal that reads as text under it keeps a leading
    // apostrophe.
    if (literal_reads_as_text(flags, row, col, text)) return intern_text(sheet, text);
    if (text.front() == '\'') return intern_text(sheet, text.substr(1));
    return read_text_rule(sheet, text);
}

}  // namespace

// Looks for the cell in three layers and stops at the first that has it: the stored value, the
// typed text, then the dataset under the sheet. A cell in none of them is blank.
Value array_cell_value(DataTable& sheet, uint64_t row, uint64_t col) {
    const Cell cell{row, col};
    const auto typed = sheet.content.cell_texts->find(cell);
    const bool has_typed = typed != sheet.content.cell_texts->end();
    if (auto v = sheet.content.cell_values->find(cell); v != sheet.content.cell_values->end()) {
        // A literal's stored Text keeps the apostrophe it was typed with;
        // formulas read the rest (a formula's result stays whole).
        if (v->second.is_text() && has_typed && !typed->second.empty() && typed->second.front() == '\'') {
            const std::string& t = sheet.content.formula_result_strings->get(v->second.text_id());
            if (!t.empty() && t.front() == '\'' && !TextFlags::of(sheet.format).text_at(row, col))
                return intern_text(sheet, std::string_view(t).substr(1));
        }
        return v->second;
    }
    if (has_typed) {
        // A cell typed empty is blank and hides the dataset's text below it. A formula without a
        // stored value is blank too, rather than its own source text.
        if (typed->second.empty() || typed->second.front() == '=') return Value::blank();
        return read_literal(sheet, TextFlags::of(sheet.format), row, col, typed->second);
    }
    if (sheet.data.dataset) {
        const std::string text = dataset_cell_text(sheet.data.dataset.get(), row, col);
        if (!text.empty()) return read_literal(sheet, TextFlags::of(sheet.format), row, col, text);
    }
    return Value::blank();
}

namespace {

constexpr const char* kOwnBlockRead = "#CIRCULAR: formula references its own spill range";

// Whether the tree reads a cell of its own block, rows row0 to row1 of
// column col of this sheet: a cell or range over it, or the whole column.
bool reads_own_block(const Expr& e, uint64_t row0, uint64_t row1, uint64_t col) {
    // Corners may come in either order, so each pair is sorted first. Closed ranges overlap if
    // each starts no later than the other ends: rows 0 to 4 and a block in 3 to 7 meet, as 0 <= 7
    // and 3 <= 4.
    const auto covers = [&](uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        return std::min(c0, c1) <= col && col <= std::max(c0, c1) && std::min(r0, r1) <= row1 &&
               row0 <= std::max(r0, r1);
    };
    if (const auto* c = e.get_if<Expr::CellRef>()) return covers(c->row, c->col, c->row, c->col);
    if (const auto* r = e.get_if<Expr::Range>()) return covers(r->row0, r->col0, r->row1, r->col1);
    if (const auto* c = e.get_if<Expr::Column>()) return c->col == col;
    if (const auto* call = e.get_if<Expr::Call>()) {
        for (const CallArg& arg : call->args) {
            if (const auto* r = arg.get_if<CallArg::Range>()) {
                if (covers(r->row0, r->col0, r->row1, r->col1)) return true;
            } else if (const auto* c = arg.get_if<CallArg::Column>()) {
                if (c->col == col) return true;
            }
        }
    }
    bool found = false;
    formula::for_each_child(e, [&](const formula::Box<Expr>& child) {
        if (!found) found = reads_own_block(*child, row0, row1, col);
    });
    return found;
}

}  // namespace

// Computes the block and writes it from the anchor at row and col downward. An empty result means
// it was written; otherwise the string is what the anchor shows. The evaluation comes first
// because the block's last row, which both circularity checks need, follows from the number of
// values.
std::optional<std::string> eval_array_arith(DataTable& sheet, uint64_t row, uint64_t col, std::string_view text,
                                            const Expr& expr) {
    const ArrayBounds bounds = array_arith::whole_column_bounds(expr, sheet);
    ArrayValue result = array_arith::evaluate(expr, sheet, bounds);
    switch (result.kind) {
        case ArrayValue::Kind::Scalar: return std::string(kSpillNothing);
        case ArrayValue::Kind::Error: {
            std::string shown = result.value.display(*sheet.content.formula_result_strings);
            return shown.empty() ? std::string("#VALUE!") : shown;
        }
        case ArrayValue::Kind::Array: break;
    }
    // Past this return size() - 1 cannot wrap. Three values at row 5 make the block end at row 7,
    // with the min keeping the sum within 64 bits.
    if (result.values.empty()) return std::string(kSpillNothing);
    // Its own cells would feed what it writes into them.
    const uint64_t last = row + std::min<uint64_t>(result.values.size() - 1, UINT64_MAX - row);
    // The direct case comes first, then the one through other cells: a formula in B1 reading C1:C3
    // is circular when C2 holds =B2, although it names no cell of its block.
    if (reads_own_block(expr, row, last, col)) return std::string(kOwnBlockRead);
    // ... or its cells feed, through their readers, a cell it reads.
    if (last > row && block_feeds_its_inputs(sheet, BlockRect{row, col, last, col}, formula_reads(text)))
        return std::string(kOwnBlockRead);
    // The writer refuses with "#SPILL!" before writing anything when a cell
    // below holds a text or belongs to another anchor.
    GridFormula producer{kArrayExprKind, std::string(text), false};
    return sheet.write_array_result(row, col, producer, std::move(result.values));
}

// Draws again the block of the formula typed at this cell. An empty result means there is no array
// arithmetic to draw here, true that the block was written, false that the anchor now shows an
// error.
std::optional<bool> redraw_array_arith(DataTable& sheet, uint64_t row, uint64_t col) {
    auto text = sheet.content.cell_texts->find(Cell{row, col});
    if (text == sheet.content.cell_texts->end()) return std::nullopt;
    // A copy, not a reference: the write below may change cell_texts, and `text` is an iterator
    // into it.
    const std::string formula = text->second;
    auto expr = array_arith::parse_formula(formula);
    if (!expr) return std::nullopt;
    auto error = eval_array_arith(sheet, row, col, formula, *expr);
    if (!error) return true;
    // As a text block's: the anchor stays the anchor of a one-cell block
    // showing the error, so the recalculation that follows leaves the error
    // in place instead of computing the range arithmetic as one value, and
    // the next change that reaches it draws the block again.
    sheet.show_block_error(row, col, formula, *error, kArrayExprKind, false);
    return false;
}

}  // namespace datatable
