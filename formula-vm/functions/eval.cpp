// Node evaluation and by-name call dispatch of the general path, REDUCE and
// the Data View fast paths.
#include "formula-vm/functions/eval.h"

#include "formula-vm/duck.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/functions/families.h"
#include "formula-vm/machine.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace functions {
namespace {

constexpr std::uint64_t kEvalToEnd = std::numeric_limits<std::uint64_t>::max();

std::optional<double> eval_decimal(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

// An arithmetic operand: the empty text counts as 0.
std::variant<double, std::string> operand(const std::string& text) {
    if (text.empty()) return 0.0;
    return to_number(text);
}

// An arithmetic result: a result past the largest double (1e308*10,
// 2^1024) is no number, as on the machine; only a division by zero and 0
// raised to a negative power, caught before, are "#DIV/0!".
EvalResult number_result(double x) {
    if (!std::isfinite(x)) return EvalResult::err("#NUM!");
    return EvalResult::ok(vm::number_to_text(x));
}

bool is_date_time(const sheetcore::Value& v) {
    return v.is_date() || v.is_time() || v.is_timestamp() || v.kind() == sheetcore::Value::Duration;
}

// A date or date-time written as the machine writes one ("2024-01-05",
// "2024-01-05 13:00:00"), as its value; none for any other text.
std::optional<sheetcore::Value> date_time_of(const std::string& text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const sheetcore::Value v = vm::parse_input(text);
    if (!is_date_time(v)) return std::nullopt;
    return v;
}

// Two operand texts of which at least one is a date or date-time, as the
// machine's values; none otherwise.
std::optional<std::pair<sheetcore::Value, sheetcore::Value>> date_time_operands(const std::string& lhs,
                                                                                const std::string& rhs) {
    const std::optional<sheetcore::Value> a = date_time_of(lhs);
    const std::optional<sheetcore::Value> b = date_time_of(rhs);
    if (!a && !b) return std::nullopt;
    auto other = [](const std::string& text) {
        return text.empty() ? sheetcore::Value::blank() : vm::parse_input(text);
    };
    return std::pair{a ? *a : other(lhs), b ? *b : other(rhs)};
}

// One operator applied to two operand texts.
EvalResult combine(char op, const std::string& lhs, const std::string& rhs) {
    if (op == '&') return EvalResult::ok(lhs + rhs);
    if (op != '+' && op != '-' && op != '*' && op != '/' && op != '^') return EvalResult::err("#OP?");
    // Dates and date-times follow the machine's rules (NOW()-TODAY() is the
    // time since midnight).
    if (const auto dt = date_time_operands(lhs, rhs)) {
        const sheetcore::Value r = vm::binary_operation(static_cast<char32_t>(op), dt->first, dt->second);
        if (r.is_error()) return EvalResult::err(vm::value_to_text(r));
        // Texts here carry no durations: a difference of date-times goes on
        // as its count of days, the number it compares as.
        if (r.kind() == sheetcore::Value::Duration) {
            return number_result(static_cast<double>(r.duration_seconds()) / 86400.0);
        }
        return EvalResult::ok(vm::value_to_text(r));
    }
    const auto x = operand(lhs);
    if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
    const auto y = operand(rhs);
    if (const auto* e = std::get_if<std::string>(&y)) return EvalResult::err(*e);
    const double a = std::get<double>(x);
    const double c = std::get<double>(y);
    switch (op) {
    case '+': return number_result(a + c);
    case '-': return number_result(a - c);
    case '*': return number_result(a * c);
    case '/':
        if (c == 0) return EvalResult::err("#DIV/0!");
        return number_result(a / c);
    default:
        if (a == 0 && c < 0) return EvalResult::err("#DIV/0!");
        return number_result(std::pow(a, c));
    }
}

// A lambda parameter bound to an error value (a MAP element or a BYROW cell
// holding one, a SCAN accumulator that failed) is that error as an operand,
// as the machine reads such a cell in =A2+1; a parameter bound to a cell's
// text quoted as a text ("'#N/A") stays a text.
bool reads_error_value(const Expr& e, const EvalResult& r, const EvalContext& ctx) {
    const auto* n = e.get_if<Expr::Name>();
    if (n == nullptr || !r.is_ok() || r.quoted) return false;
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (!vm::ascii_iequal(it->name, n->text)) continue;
        return !it->text && vm::is_error_literal(r.text);
    }
    return false;
}

// Whether the operand reads a cell: a cell reference, or a call that answers
// with a cell of a range (INDEX, the lookups, CHOOSE, OFFSET, INDIRECT).
bool fetches_cell(const Expr& e) {
    if (e.get_if<Expr::CellRef>() != nullptr || e.get_if<Expr::SheetCell>() != nullptr) return true;
    const auto* call = e.get_if<Expr::Call>();
    if (call == nullptr) return false;
    const std::string name = dispatch_name(call->name);
    for (std::string_view f : {"INDEX", "VLOOKUP", "HLOOKUP", "XLOOKUP", "LOOKUP", "CHOOSE", "OFFSET", "INDIRECT"}) {
        if (name == f) return true;
    }
    return false;
}

// A cell that shows an error, read as an operand directly (=A2&"x") or
// through a function that fetches it (=INDEX(A1:A9,2)+1), is that error, as
// the machine reads such a cell; a cell's text quoted as a text ("'#N/A")
// stays a text, and so does the "#CIRCULAR" that ends a cycle of formula
// cells, which flows outward as an ordinary value.
bool reads_cell_error(const Expr& e, const EvalResult& r) {
    if (!r.is_ok() || r.quoted || !vm::is_error_literal(r.text)) return false;
    return vm::trim_unicode(r.text) != "#CIRCULAR" && fetches_cell(e);
}

EvalResult operand_result(const Expr& e, const EvalContext& ctx) {
    EvalResult r = eval(e, ctx);
    if (reads_error_value(e, r, ctx) || reads_cell_error(e, r))
        return EvalResult::err(std::string(vm::trim_unicode(r.text)));
    return r;
}

// A left-leaning chain of operators (a long flat sum is one) is walked in a
// loop, not by recursion, so its length is bounded by memory and not by the
// thread's stack. The order stays: left operand, right operand, operator.
EvalResult binary(const Expr::Binary& top, const EvalContext& ctx) {
    std::vector<const Expr::Binary*> chain;
    const Expr::Binary* b = &top;
    while (true) {
        chain.push_back(b);
        const Expr::Binary* inner = b->lhs->get_if<Expr::Binary>();
        if (inner == nullptr) break;
        b = inner;
    }
    // A join writes a number operand as the machine does, with 15
    // significant digits ("x"&(0.1+0.2) is "x0.3"); the left side is that
    // of the first operand, then a number the arithmetic before gave, or a
    // join's text.
    const Expr& first = *chain.back()->lhs;
    EvalResult acc = operand_result(first, ctx);
    bool acc_is_first = true;
    bool acc_is_join = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (acc.is_err()) return acc;
        const Expr& rhs_expr = *(*it)->rhs;
        EvalResult rhs = operand_result(rhs_expr, ctx);
        if (rhs.is_err()) return rhs;
        const char op = (*it)->op;
        if (op == '&') {
            if (acc_is_first) acc.text = shown_text(first, acc, ctx);
            else if (!acc_is_join) acc.text = number_as_shown(std::move(acc.text));
            rhs.text = shown_text(rhs_expr, rhs, ctx);
        }
        acc = combine(op, acc.text, rhs.text);
        acc_is_first = false;
        acc_is_join = op == '&';
    }
    return acc;
}

// The range a lambda parameter of that name is bound to, when it is one cell.
const BindingRange* one_cell_binding(const EvalContext& ctx, const Expr::Name& n) {
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (!vm::ascii_iequal(it->name, n.text)) continue;
        const auto* r = std::get_if<BindingRange>(&it->value);
        return r != nullptr && r->row0 == r->row1 && r->col0 == r->col1 ? r : nullptr;
    }
    return nullptr;
}

// Whether the operand read a blank cell: a reference to an empty cell, or a
// lambda parameter bound to one. An empty text written in quotes, or a
// function's empty answer, is no blank cell.
bool reads_blank_cell(const Expr& e, const EvalResult& r, const EvalContext& ctx) {
    if (!r.is_ok() || !r.text.empty()) return false;
    if (e.get_if<Expr::CellRef>() != nullptr || e.get_if<Expr::SheetCell>() != nullptr) return true;
    const Expr::Name* name = e.get_if<Expr::Name>();
    return name != nullptr && one_cell_binding(ctx, *name) != nullptr;
}

// Whether the operand is a number to a comparison with a blank cell: it
// reads as one and is neither a text written in quotes nor a cell's text
// quoted as a text.
bool compares_as_number(const Expr& e, const EvalResult& r) {
    return !r.quoted && e.get_if<Expr::Str>() == nullptr && eval_decimal(r.text).has_value();
}

bool compare_holds(std::string_view op, int order, bool equal) {
    if (op == "=" || op == "==") return equal;
    if (op == "<>" || op == "!=") return !equal;
    if (op == "<") return order < 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    if (op == ">=") return order >= 0;
    return false;
}

EvalResult compare(const Expr::Compare& c, const EvalContext& ctx) {
    EvalResult lhs = operand_result(*c.lhs, ctx);
    if (lhs.is_err()) return lhs;
    EvalResult rhs = operand_result(*c.rhs, ctx);
    if (rhs.is_err()) return rhs;
    // A date-time against a number or another date-time compares as the
    // machine compares them (by serial number).
    if (const auto dt = date_time_operands(lhs.text, rhs.text)) {
        const sheetcore::Value r = vm::compare_values(c.op, dt->first, dt->second);
        if (r.is_error()) return EvalResult::err(vm::value_to_text(r));
        if (!dt->first.is_text() && !dt->second.is_text()) return EvalResult::ok(vm::is_truthy(r) ? "1" : "0");
    }
    auto a = eval_decimal(lhs.text);
    auto b = eval_decimal(rhs.text);
    // A blank cell against a number is 0, as the machine compares a Blank
    // with a Number (=B9=0 holds for an empty B9); against a text it stays
    // the empty text.
    if (!a && b && !lhs.quoted && reads_blank_cell(*c.lhs, lhs, ctx) && compares_as_number(*c.rhs, rhs)) a = 0.0;
    if (!b && a && !rhs.quoted && reads_blank_cell(*c.rhs, rhs, ctx) && compares_as_number(*c.lhs, lhs)) b = 0.0;
    bool holds = false;
    if (a && b) {
        const double scale = std::max({std::fabs(*a), std::fabs(*b), 1.0});
        const bool equal = std::fabs(*a - *b) < scale * 0x1p-52;
        const int order = *a < *b ? -1 : (*a > *b ? 1 : 0);
        // Equality is tolerant, the orderings exact.
        if (c.op == "=" || c.op == "==" || c.op == "<>" || c.op == "!=") holds = compare_holds(c.op, 0, equal);
        else holds = compare_holds(c.op, order, order == 0);
    } else {
        const std::string x = vm::ascii_lower(lhs.text);
        const std::string y = vm::ascii_lower(rhs.text);
        const int order = vm::compare_bytes(x, y);
        holds = compare_holds(c.op, order, order == 0);
    }
    return EvalResult::ok(holds ? "1" : "0");
}

template <class F>
EvalResult unary(const Expr& operand_expr, const EvalContext& ctx, F&& f) {
    EvalResult v = operand_result(operand_expr, ctx);
    if (v.is_err()) return v;
    // A blank cell is 0; an empty text written in quotes is no number.
    const auto x = reads_blank_cell(operand_expr, v, ctx) ? std::variant<double, std::string>(0.0) : to_number(v.text);
    if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
    return EvalResult::ok(vm::number_to_text(f(std::get<double>(x))));
}

EvalResult name_value(const Expr::Name& n, const EvalContext& ctx) {
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (!vm::ascii_iequal(it->name, n.text)) continue;
        if (const auto* t = std::get_if<std::string>(&it->value)) return EvalResult::ok(*t);
        // A parameter bound to one cell (BYROW over one column) reads as a
        // reference to that cell; a wider range is no value.
        if (const BindingRange* cell = one_cell_binding(ctx, n)) {
            if (!cell->sheet && ctx.is_data_view && cell->col0 < ctx.data_cols) return EvalResult::err("#DATASOURCE!");
            const std::optional<std::string_view> sheet =
                cell->sheet ? std::optional<std::string_view>(*cell->sheet) : std::nullopt;
            return cell_result(ctx, sheet, cell->row0, cell->col0);
        }
        return EvalResult::err("#VALUE!");
    }
    // "=#REF!+1": an error literal is that error.
    if (!n.text.empty() && n.text.front() == '#') return EvalResult::err(n.text);
    return EvalResult::err("#NAME?");
}

EvalResult reduce(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() != 3) return EvalResult::err("#N/A: REDUCE expects (initial_value, array, lambda)");
    const Expr* e = args[2].expr();
    const Expr::Lambda* lambda = e != nullptr ? e->get_if<Expr::Lambda>() : nullptr;
    if (lambda == nullptr) return EvalResult::err("#CALC!: REDUCE's third argument must be a LAMBDA");
    if (lambda->params.size() != 2) {
        return EvalResult::err("#CALC!: REDUCE lambda must take two parameters (accumulator, value)");
    }
    std::string acc = arg_text(args[0], ctx);
    if (list_cells(args[1], ctx) > kMaxListCells) return EvalResult::err("#NUM!");
    std::vector<bool> quoted;
    const std::vector<std::string> items = arg_texts(args[1], ctx, quoted);
    // One nested context for the whole fold, its two parameter bindings
    // rewritten per element: the same as call_lambda per element.
    EvalContext inner = ctx;
    inner.bindings.push_back(LambdaBinding{lambda->params[0], std::string()});
    inner.bindings.push_back(LambdaBinding{lambda->params[1], std::string()});
    const std::size_t first = inner.bindings.size() - 2;
    for (std::size_t i = 0; i < items.size(); ++i) {
        inner.bindings[first].value = std::move(acc);
        inner.bindings[first + 1].value = items[i];
        // An element read from a cell quoted as a text is a text.
        inner.bindings[first + 1].text = quoted[i];
        EvalResult r = eval(*lambda->body, inner);
        if (r.is_err()) return r;
        acc = std::move(r.text);
    }
    return EvalResult::ok(std::move(acc));
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 11> kColumnAggregates = {
    "SUM", "MAX", "MIN", "VAR", "VARP", "COUNT", "STDEV", "COUNTA", "MEDIAN", "STDEVP", "AVERAGE"};

constexpr std::array<std::string_view, 4> kIfsAggregates = {"SUMIFS", "MINIFS", "MAXIFS", "AVERAGEIFS"};

constexpr std::array<std::string_view, 19> kDataViewAggregates = {
    "SUM",   "MIN",    "MAX",     "VAR",    "VARP",   "COUNT",   "STDEV",   "SUMIF",    "COUNTA",    "MEDIAN",
    "STDEVP", "SUMIFS", "MINIFS", "MAXIFS", "AVERAGE", "COUNTIF", "COUNTIFS", "AVERAGEIF", "AVERAGEIFS"};

// Whether a one-column argument of the own sheet takes in grid row 0, where
// a Data View shows its column names: a whole column, or a range from it.
bool reads_header_row(const CallArg& arg) {
    if (arg.get_if<CallArg::Column>() != nullptr) return true;
    const auto* r = arg.get_if<CallArg::Range>();
    return r != nullptr && r->row0 == 0;
}

// The own sheet's column name in grid row 0, as its cell reads.
std::string header_text(const EvalContext& ctx, std::uint64_t col) {
    std::string text = ctx.reader ? ctx.reader(std::nullopt, 0, col) : std::string();
    if (ctx.reader_quotes_texts && text.starts_with('\'')) text.erase(0, 1);
    return text;
}

// A count the table gave for the data rows, with one more for the row of
// column names where it counts.
std::optional<std::string> with_header_counted(std::optional<std::string> answer, bool counted) {
    if (!answer || !counted) return answer;
    if (const auto n = eval_decimal(*answer)) return vm::number_to_text(*n + 1);
    return answer;
}

// Step 5: one-column aggregates answered by the Data View's table.
std::optional<EvalResult> column_aggregate(std::string_view name, const std::vector<CallArg>& args,
                                           const EvalContext& ctx) {
    // One column of another sheet whose data lives in DuckDB: its row 0
    // shows the column names, so grid row r is data row r - 1.
    if (ctx.sheet_column_aggregates && args.size() == 1 && is_one_of(name, kColumnAggregates)) {
        const auto* r = args[0].get_if<CallArg::SheetRange>();
        if (r && r->col0 == r->col1 && r->row1 >= 1) {
            auto answer = ctx.sheet_column_aggregates(r->sheet, name, r->col0, r->row0 == 0 ? 0 : r->row0 - 1,
                                                      r->row1 - 1);
            // COUNTA counts the column's name in row 0 as well, as it counts
            // a header typed into an in-memory sheet.
            if (answer && name == "COUNTA" && r->row0 == 0) {
                if (const auto n = eval_decimal(*answer)) answer = vm::number_to_text(*n + 1);
            }
            if (answer) return EvalResult::ok(std::move(*answer));
        }
    }
    if (!ctx.column_aggregates || args.size() != 1 || ctx.data_rows < 2) return std::nullopt;
    if (!is_one_of(name, kColumnAggregates)) return std::nullopt;
    const auto span = column_span(args[0]);
    if (!span) return std::nullopt;
    const std::uint64_t last = args[0].get_if<CallArg::Column>() ? kEvalToEnd : std::min(span->last, ctx.data_rows - 2);
    auto answer = ctx.column_aggregates(name, span->col, span->first, last);
    // COUNTA counts the column's name in row 0 as well, as a sheet in memory
    // counts the cell holding it.
    answer = with_header_counted(std::move(answer), name == "COUNTA" && reads_header_row(args[0]) &&
                                                        !header_text(ctx, span->col).empty());
    if (!answer) return std::nullopt;
    return EvalResult::ok(std::move(*answer));
}

// The argument shapes of a conditional aggregate the sources answer:
// SUMIF, AVERAGEIF (2 or 3 arguments) and COUNTIF (2) with one criterion,
// the IFS forms and COUNTIFS with range and criterion pairs.
enum class CriteriaShape { None, One, Pairs };
CriteriaShape criteria_shape(std::string_view name, std::size_t n) {
    const bool sum_or_average = name == "SUMIF" || name == "AVERAGEIF";
    if ((sum_or_average && (n == 2 || n == 3)) || (name == "COUNTIF" && n == 2)) return CriteriaShape::One;
    const bool ifs = is_one_of(name, kIfsAggregates);
    if ((ifs && n >= 3 && n % 2 == 1) || (name == "COUNTIFS" && n >= 2 && n % 2 == 0)) return CriteriaShape::Pairs;
    return CriteriaShape::None;
}

// Step 6 over another sheet: a conditional aggregate whose ranges are all
// one column of the same other sheet, each over the same rows, answered by
// that sheet's DuckDB source; none where the call has another shape or the
// sheet has no source.
std::optional<EvalResult> sheet_criteria_aggregate(std::string_view name, const std::vector<CallArg>& args,
                                                   const EvalContext& ctx) {
    std::string_view sheet;
    std::optional<ColumnSpan> rows;
    // The span of argument i, when it is of the call's sheet and rows.
    const auto span_at = [&](std::size_t i) -> std::optional<ColumnSpan> {
        std::string_view of;
        const auto span = sheet_column_span(args[i], of);
        if (!span || (rows && (of != sheet || span->first != rows->first || span->last != rows->last))) {
            return std::nullopt;
        }
        sheet = of;
        rows = span;
        return span;
    };
    const std::size_t n = args.size();
    std::uint64_t target = 0;
    std::vector<CriteriaPair> pairs;
    const CriteriaShape shape = criteria_shape(name, n);
    if (shape == CriteriaShape::One) {
        const auto criteria = span_at(0);
        if (!criteria) return std::nullopt;
        target = criteria->col;
        if (n == 3) {
            const auto values = span_at(2);
            if (!values) return std::nullopt;
            target = values->col;
        }
        EvalResult criterion = criterion_arg(args[1], ctx);
        if (criterion.is_err()) return criterion;
        pairs.push_back(CriteriaPair{criteria->col, std::move(criterion.text)});
    } else if (shape == CriteriaShape::Pairs) {
        const std::size_t start = name == "COUNTIFS" ? 0 : 1;
        const auto values = span_at(0);
        if (!values) return std::nullopt;
        target = values->col;
        for (std::size_t i = start; i < n; i += 2) {
            const auto span = span_at(i);
            if (!span) return std::nullopt;
            EvalResult criterion = criterion_arg(args[i + 1], ctx);
            if (criterion.is_err() && criterion.text.starts_with("#DATASOURCE!")) return criterion;
            pairs.push_back(CriteriaPair{span->col, std::move(criterion.text)});
        }
    } else {
        return std::nullopt;
    }
    auto answer = ctx.sheet_criteria_aggregates(sheet, name, target, rows->first, rows->last, pairs);
    if (!answer) return std::nullopt;
    return EvalResult::ok(std::move(*answer));
}

// Step 6: conditional aggregates answered by the Data View's table, or by
// another sheet's.
std::optional<EvalResult> criteria_aggregate(std::string_view name, const std::vector<CallArg>& args,
                                             const EvalContext& ctx) {
    if (ctx.sheet_criteria_aggregates) {
        if (auto answer = sheet_criteria_aggregate(name, args, ctx)) return answer;
    }
    if (!ctx.criteria_aggregates || ctx.data_rows < 2) return std::nullopt;
    const std::uint64_t clip = ctx.data_rows - 2;
    const std::size_t n = args.size();
    const CriteriaShape shape = criteria_shape(name, n);
    if (shape == CriteriaShape::One) {
        const auto criteria = column_span(args[0]);
        if (!criteria) return std::nullopt;
        const std::uint64_t last = std::min(criteria->last, clip);
        std::uint64_t target = criteria->col;
        if (n == 3) {
            const auto values = column_span(args[2]);
            if (!values || values->first != criteria->first || std::min(values->last, clip) != last) {
                return std::nullopt;
            }
            target = values->col;
        }
        // A criterion that fails is the answer, as over the same cells in
        // memory: matched as its error's text it met no row, and the call
        // showed 0 (a criterion reading a cell of the view's columns, which
        // a formula reads only through its aggregates, fails so too).
        EvalResult criterion = criterion_arg(args[1], ctx);
        if (criterion.is_err()) return criterion;
        auto answer = ctx.criteria_aggregates(name, target, criteria->first, last,
                                              {CriteriaPair{criteria->col, std::move(criterion.text)}});
        if (!answer) return std::nullopt;
        return EvalResult::ok(std::move(*answer));
    }
    if (shape == CriteriaShape::Pairs) {
        auto request = collect_criteria(args, name, ctx);
        if (!request) return std::nullopt;
        // The multi-criteria forms match another error as a value, as in
        // memory; a criterion the view cannot read is still the answer.
        if (request->unreadable) return EvalResult::err(*request->unreadable);
        const std::uint64_t target = name == "COUNTIFS" ? request->pairs.front().column : request->target_column;
        auto answer = ctx.criteria_aggregates(name, target, request->first_row, std::min(request->last_row, clip),
                                              request->pairs);
        if (!answer) return std::nullopt;
        return EvalResult::ok(std::move(*answer));
    }
    return std::nullopt;
}

}  // namespace

std::optional<EvalResult> DispatchOutcome::result() const {
    switch (kind) {
    case Kind::Answer: return quoted ? EvalResult::ok_quoted(text) : EvalResult::ok(text);
    case Kind::Failure: return EvalResult::err(text);
    case Kind::NotHandled: break;
    }
    return std::nullopt;
}

std::variant<double, std::string> to_number(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    if (vm::ascii_iequal(t, "true")) return 1.0;
    if (vm::ascii_iequal(t, "false")) return 0.0;
    if (const auto x = vm::parse_decimal(t)) return *x;
    return std::string("#VALUE!");
}

std::string dispatch_name(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kAliases = {{
        {"STR.LEFT", "LEFT"},
        {"STR.RIGHT", "RIGHT"},
        {"STR.LOWER", "LOWER"},
        {"STR.UPPER", "UPPER"},
        {"STR.SQUISH", "TRIM"},
        {"STR.LENGTH", "LEN"},
        {"STR.DETECT", "REGEXTEST"},
        {"STR.REPLACE_ALL", "SUBSTITUTE"},
        {"STR.REPLACE_REGEX", "REGEXREPLACE"},
    }};
    for (const auto& [written, dispatched] : kAliases) {
        if (upper == written) return std::string(dispatched);
    }
    return upper;
}

bool returns_text(std::string_view name) {
    static constexpr std::array<std::string_view, 29> kTextResults = {
        "ADDRESS", "CHAR",    "CLEAN",       "CONCAT",       "CONCATENATE", "DOLLAR",    "FIXED",
        "LEFT",    "LOWER",   "MID",         "PROPER",       "REGEXEXTRACT", "REGEXREPLACE", "REPLACE",
        "REPT",    "RIGHT",   "SUBSTITUTE",  "TEXT",         "TEXTAFTER",   "TEXTBEFORE", "TEXTJOIN",
        "TRIM",    "UPPER",   "STR.TRIM",    "STR.SUB",      "STR.PAD",     "STR.REPLACE", "STR.TITLE",   "STR.EXTRACT",
    };
    const std::string upper = dispatch_name(name);
    return std::find(kTextResults.begin(), kTextResults.end(), upper) != kTextResults.end();
}

bool makes_text(const Expr& e) {
    if (e.get_if<Expr::Str>() != nullptr) return true;
    if (const auto* b = e.get_if<Expr::Binary>()) return b->op == '&' && makes_text(*b->lhs) && makes_text(*b->rhs);
    const auto* call = e.get_if<Expr::Call>();
    return call != nullptr && returns_text(call->name);
}

EvalResult eval(const Expr& expr, const EvalContext& ctx) {
    switch (expr.kind()) {
    case formula::ExprKind::Number: return EvalResult::ok(vm::number_to_text(expr.get<Expr::Number>().value));
    case formula::ExprKind::Str: return EvalResult::ok(expr.get<Expr::Str>().text);
    case formula::ExprKind::Bool: return EvalResult::ok(expr.get<Expr::Bool>().value ? "TRUE" : "FALSE");
    case formula::ExprKind::CellRef: {
        const auto& c = expr.get<Expr::CellRef>();
        if (ctx.is_data_view && c.col < ctx.data_cols) return EvalResult::err("#DATASOURCE!");
        return cell_result(ctx, std::nullopt, c.row, c.col);
    }
    case formula::ExprKind::SheetCell: {
        const auto& c = expr.get<Expr::SheetCell>();
        return cell_result(ctx, std::string_view(c.sheet), c.row, c.col);
    }
    case formula::ExprKind::Range:
    case formula::ExprKind::SheetRange:
    case formula::ExprKind::Column: return EvalResult::err("#VALUE!");
    case formula::ExprKind::Call: {
        const auto& call = expr.get<Expr::Call>();
        return dispatch(call.name, call.args, ctx);
    }
    case formula::ExprKind::Binary: return binary(expr.get<Expr::Binary>(), ctx);
    case formula::ExprKind::Compare: return compare(expr.get<Expr::Compare>(), ctx);
    case formula::ExprKind::Neg: return unary(*expr.get<Expr::Neg>().operand, ctx, [](double x) { return -x; });
    case formula::ExprKind::Percent:
        return unary(*expr.get<Expr::Percent>().operand, ctx, [](double x) { return x / 100; });
    case formula::ExprKind::Lambda: return EvalResult::err("#CALC!");
    case formula::ExprKind::Name: return name_value(expr.get<Expr::Name>(), ctx);
    }
    return EvalResult::err("#VALUE!");
}

EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    return dispatch_through(families(), name, args, ctx);
}

bool deleted_reference(const CallArg& arg) {
    const Expr* e = arg.expr();
    const Expr::Name* n = e != nullptr ? e->get_if<Expr::Name>() : nullptr;
    return n != nullptr && n->text == "#REF!";
}

namespace {

// Whether a range argument covers more than one cell.
bool spans_cells(const CallArg& arg) {
    if (arg.kind() == formula::CallArgKind::Column) return true;
    if (const auto* r = arg.get_if<CallArg::Range>()) return r->row0 != r->row1 || r->col0 != r->col1;
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) return r->row0 != r->row1 || r->col0 != r->col1;
    return false;
}

EvalResult dispatch_call(std::span<const Family> order, std::string_view name, const std::vector<CallArg>& args,
                         const EvalContext& ctx) {
    const std::string upper = dispatch_name(name);
    if (upper == "SOLVE" || upper == "MINIMIZE" || upper == "MAXIMIZE") {
        if (const auto r = solver_entry(upper, args, ctx).result()) return *r;
    }
    if (upper == "REDUCE") return ctx.is_data_view ? EvalResult::err("#DATASOURCE!") : reduce(args, ctx);
    if (auto r = column_aggregate(upper, args, ctx)) return std::move(*r);
    if (auto r = criteria_aggregate(upper, args, ctx)) return std::move(*r);
    if (ctx.is_data_view) {
        if (is_one_of(upper, kDataViewAggregates)) return EvalResult::err("#DATASOURCE!");
        for (const CallArg& arg : args) {
            if (arg.kind() == formula::CallArgKind::Range || arg.kind() == formula::CallArgKind::Column) {
                return EvalResult::err("#DATASOURCE!");
            }
        }
    }
    const LazyArgs lazy{&args, args.size(), &ctx};
    for (const Family& family : order) {
        const DispatchOutcome outcome =
            family.lazy != nullptr ? family.lazy(upper, args, ctx, lazy) : family.plain(upper, args, ctx);
        if (auto r = outcome.result()) return std::move(*r);
    }
    // The host is held for the length of the call, so a host replaced while
    // it runs stays alive until it returns.
    if (const std::shared_ptr<duck::JsFormulaHost> host = duck::formula_host()) {
        // The script takes one text per argument. A range of more than one
        // cell, or a whole column, has no such text: "#VALUE!", as for a
        // range where one value is read, rather than its first cell alone
        // (a total over A1:A10 that added up A1). An argument that is an
        // error (a failed expression, a cell holding an error value) is the
        // call's answer, as it is for the sheet's own functions: handed on
        // as a text, the script would turn it into an ordinary string
        // ("#DIV/0!2"). A quoted "#N/A" stays a text.
        std::vector<std::string> texts;
        texts.reserve(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (spans_cells(args[i])) return EvalResult::err("#VALUE!");
            EvalResult r = lazy_arg_text(lazy, i);
            if (r.is_err()) {
                if (r.text.empty() || r.text.front() != '#') r.text.insert(0, "#");
                return r;
            }
            // A text the sheet keeps as a text whatever it spells (a cell
            // typed after "'", a script's string, a quoted literal, a text
            // function's result, a join: "007", LEFT("0099", 3), "00"&A1)
            // goes with the sheet's own mark, so that "00042" reaches the
            // script as that string and not as the number 42; a text that
            // begins with the mark keeps it behind a second one.
            const Expr* e = args[i].expr();
            const bool joined = e != nullptr && e->get_if<Expr::Binary>() != nullptr &&
                                e->get_if<Expr::Binary>()->op == '&';
            if (r.quoted || (e != nullptr && (joined || makes_text(*e))) || reads_quoted_text(args[i], ctx) ||
                (!r.text.empty() && r.text.front() == '\''))
                r.text.insert(0, "'");
            texts.push_back(std::move(r.text));
        }
        duck::JsFormulaHost::Answer answer = host->answer(name, texts);
        return answer.is_text ? EvalResult::ok_quoted(std::move(answer.text)) : EvalResult::ok(std::move(answer.text));
    }
    return EvalResult::err("#NAME?");
}

}  // namespace

EvalResult dispatch_through(std::span<const Family> order, std::string_view name, const std::vector<CallArg>& args,
                            const EvalContext& ctx) {
    EvalResult r = dispatch_call(order, name, args, ctx);
    // A function refusing the form of an argument that is a deleted
    // reference (a lookup range, say) shows that the reference went, as
    // every other use of it does.
    if (r.is_err() && r.text == "#ARG!" && std::any_of(args.begin(), args.end(), deleted_reference))
        return EvalResult::err("#REF!");
    return r;
}

EvalResult call_lambda(const std::vector<std::string>& params, const Expr& body, std::string first,
                       std::string second, const EvalContext& ctx) {
    EvalContext inner = ctx;
    if (!params.empty()) inner.bindings.push_back(LambdaBinding{params[0], std::move(first)});
    if (params.size() > 1) inner.bindings.push_back(LambdaBinding{params[1], std::move(second)});
    return eval(body, inner);
}

std::string evaluate_formula(std::string_view text, const EvalContext& ctx) {
    auto parsed = formula::parse(vm::trim_unicode(text));
    if (!parsed.ok()) return "#PARSE!";
    EvalResult r = eval(parsed.value(), ctx);
    if (r.is_err() && (r.text.empty() || r.text.front() != '#')) return "#" + r.text;
    return std::move(r.text);
}

}  // namespace functions
