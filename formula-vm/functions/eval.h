// The general evaluation path: formulas the stack machine does not run are
// walked as syntax trees with every intermediate value a text, and each call
// is resolved by name through the function families in their fixed order.
// This header holds the value and call protocol every family follows.
#pragma once

#include "formula/expr.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace functions {

using formula::CallArg;
using formula::Expr;

// A text, or an error text (normally beginning with "#").
struct EvalResult {
    enum class Kind : std::uint8_t { Ok, Err };
    Kind kind = Kind::Ok;
    std::string text;
    // An answer that is a cell's text quoted as a text ("'007", a formula's
    // text result): a text whatever it spells, where the sheet keeps it.
    bool quoted = false;

    static EvalResult ok(std::string t) { return {Kind::Ok, std::move(t)}; }
    static EvalResult ok_quoted(std::string t) { return {Kind::Ok, std::move(t), true}; }
    static EvalResult err(std::string t) { return {Kind::Err, std::move(t)}; }
    bool is_ok() const { return kind == Kind::Ok; }
    bool is_err() const { return kind == Kind::Err; }
    friend bool operator==(const EvalResult&, const EvalResult&) = default;
};

// What a family returns for a call: its answer, its failure, or NotHandled
// when the name is not the family's (the dispatcher then asks the next).
struct DispatchOutcome {
    enum class Kind : std::uint8_t { Answer, Failure, NotHandled };
    Kind kind = Kind::NotHandled;
    std::string text;
    bool quoted = false;  // as EvalResult::quoted

    static DispatchOutcome answer(std::string t) { return {Kind::Answer, std::move(t)}; }
    static DispatchOutcome failure(std::string t) { return {Kind::Failure, std::move(t)}; }
    static DispatchOutcome not_handled() { return {}; }
    // A family's result: Ok as Answer, Err as Failure.
    static DispatchOutcome of(EvalResult r) {
        if (r.is_err()) return failure(std::move(r.text));
        DispatchOutcome out = answer(std::move(r.text));
        out.quoted = r.quoted;
        return out;
    }
    bool handled() const { return kind != Kind::NotHandled; }
    // Answer as Ok, Failure as Err; none for NotHandled.
    std::optional<EvalResult> result() const;
};

// A cell range a LAMBDA parameter may be bound to; no sheet is the
// formula's own.
struct BindingRange {
    std::optional<std::string> sheet;
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;
};

struct LambdaBinding {
    std::string name;
    std::variant<std::string, BindingRange> value;
    // The bound text came from a cell quoted as a text (typed after "'", or
    // flagged as text): a text whatever it spells.
    bool text = false;
};

// One (criteria column, criterion text) pair of a conditional aggregate.
struct CriteriaPair {
    std::uint64_t column = 0;
    std::string criterion;
};

struct CriteriaRequest {
    std::uint64_t target_column = 0;
    std::uint64_t first_row = 0;
    std::uint64_t last_row = 0;  // UINT64_MAX: to the end of the column
    std::vector<CriteriaPair> pairs;
    // The failure of the first criterion that reads a cell the sheet cannot
    // read ("#DATASOURCE!", a cell of a Data View's own columns): the call's
    // answer, not a criterion no cell meets.
    std::optional<std::string> unreadable;
};

// The raw input text of a cell ("" for an empty one); no sheet name is the
// formula's own sheet.
using CellTextReader =
    std::function<std::string(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col)>;

// A Data View sheet's column aggregate (upper-case name, column, first row,
// last row with UINT64_MAX for "to the end"): the result text, or none to
// decline.
using ColumnAggregateSource = std::function<std::optional<std::string>(
    std::string_view name, std::uint64_t column, std::uint64_t first_row, std::uint64_t last_row)>;

// A Data View sheet's conditional aggregate (upper-case name, target column,
// first row, last row, criteria pairs): the result text, or none to decline.
using CriteriaAggregateSource = std::function<std::optional<std::string>(
    std::string_view name, std::uint64_t target_column, std::uint64_t first_row, std::uint64_t last_row,
    const std::vector<CriteriaPair>& pairs)>;

// Another sheet's DuckDB source answering a one-column aggregate (the sheet
// name as written, upper-case function name, column, first and last data
// row): the result text, or none to decline (no such sheet, no source).
using SheetAggregateSource = std::function<std::optional<std::string>(
    std::string_view sheet, std::string_view name, std::uint64_t column, std::uint64_t first_row,
    std::uint64_t last_row)>;

// Another sheet's DuckDB source answering a conditional aggregate (the sheet
// name as written, then as CriteriaAggregateSource): the result text, or
// none to decline (no such sheet, no source, a column it does not hold).
using SheetCriteriaAggregateSource = std::function<std::optional<std::string>(
    std::string_view sheet, std::string_view name, std::uint64_t target_column, std::uint64_t first_row,
    std::uint64_t last_row, const std::vector<CriteriaPair>& pairs)>;

struct EvalContext;

// The block an expression argument would spill: a call of an array function
// (the UNIQUE of =SUM(UNIQUE(A1:A5))), or arithmetic over ranges, whole
// columns and such calls taken element by element (the A1:A5*2 of
// =SUM(A1:A5*2)), row by row, or the error text of the whole expression;
// none when the expression is neither. The list readers take such an
// argument as its block's texts, row by row.
using ArrayGrid = std::vector<std::vector<std::string>>;
using ArrayCallSource =
    std::function<std::optional<std::variant<ArrayGrid, std::string>>(const Expr& expr, const EvalContext& ctx)>;

// A cell of a block that a formula spilled, evaluated anew in the reading
// context (so that a solver's trial values reach the formula behind the
// block): the cell's text, or none to read it through the reader as usual.
using BlockCellSource =
    std::function<std::optional<std::string>(std::uint64_t row, std::uint64_t col, const EvalContext& ctx)>;

// Everything an evaluation may consult.
struct EvalContext {
    CellTextReader reader;
    // A cell's input as typed, a formula with its "=", where the reader
    // hands out computed results instead; empty: the reader is that input.
    CellTextReader input_reader;
    std::vector<LambdaBinding> bindings;          // searched from the back
    ColumnAggregateSource column_aggregates;      // empty: no source
    CriteriaAggregateSource criteria_aggregates;  // empty: no source
    SheetAggregateSource sheet_column_aggregates;  // empty: other sheets have none
    SheetCriteriaAggregateSource sheet_criteria_aggregates;  // likewise
    ArrayCallSource array_calls;                   // empty: array calls are unknown names
    // The spilled blocks a solve's trial reads evaluate anew (the solver's
    // substituting reader asks it for every own-sheet cell that is not a
    // decision cell); empty: spilled cells read as the reader gives them.
    BlockCellSource trial_block_cells;
    // The sheet's used-row count; whole-column arguments read rows 0 to
    // data_rows - 1 positionally, on in-memory and Data View sheets alike.
    std::uint64_t data_rows = 0;
    std::uint64_t data_cols = 0;  // leading columns that live in the Data View's table
    bool is_data_view = false;
    // The reader quotes every cell holding a text with "'", so a cell read
    // without one holds a number, a truth value, a date or an error; a
    // number read from it is written into a text as the machine writes it.
    bool reader_quotes_texts = false;
    // The formula's own sheet by name, empty when the caller does not know
    // it; the solver treats a read qualified with this name as an own-sheet
    // read.
    std::string sheet_name;
    // The cell being evaluated (row, column, 0-based), which ROW() and
    // COLUMN() without an argument answer; none outside a cell.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> caller;
};

// A call's arguments for families that evaluate them only when needed.
struct LazyArgs {
    const std::vector<CallArg>* args = nullptr;
    std::size_t count = 0;
    const EvalContext* ctx = nullptr;
};

// Evaluates one syntax-tree node.
EvalResult eval(const Expr& expr, const EvalContext& ctx);

// The Expr::Call branch of eval: aliases, the solver entry, REDUCE, the
// Data View fast paths and restrictions, then the families in order and the
// JavaScript host last; "#NAME?" when nobody answers.
EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

// Whether an argument is a reference into deleted rows or columns: a lone
// "#REF!", or a range with a deleted corner, which parses as one.
bool deleted_reference(const CallArg& arg);

// Evaluates a LAMBDA body with its two parameters bound to the texts, after
// the bindings already in scope.
EvalResult call_lambda(const std::vector<std::string>& params, const Expr& body, std::string first,
                       std::string second, const EvalContext& ctx);

// A formula's text after its "=" evaluated in the context: the result text,
// "#PARSE!" when it does not parse, and an error text that does not begin
// with "#" gets one put in front.
std::string evaluate_formula(std::string_view text, const EvalContext& ctx);

// Text to number: trimmed of Unicode white space, "true"/"false" in any case
// as 1 and 0, else the decimal grammar (with inf, infinity and nan); "#VALUE!"
// for anything else.
std::variant<double, std::string> to_number(std::string_view text);

// The ASCII upper-case name after the aliases of the STR. family.
std::string dispatch_name(std::string_view name);

// Whether a successful call of the function (any letter case, the STR.
// aliases included) answers a text: the cutting, joining, case and
// substitution functions, TEXT, FIXED, DOLLAR and ADDRESS. A sheet stores
// such a result as a text, never read back as typed input, so "45306.00"
// keeps its decimals.
bool returns_text(std::string_view name);

// Whether an expression answers a text however it reads: a text literal, a
// call of a function that answers texts, or a join of two such.
bool makes_text(const formula::Expr& e);

}  // namespace functions
