// Array arithmetic: formulas that compute on a one-column range or a whole
// column (=A:A*2, =B2:B50/C2:C50, =ROUND(A:A*1.1, 2)) are evaluated element
// by element here instead of on the machine, and their one-value-per-row
// result spills down the anchor's column as a value spill.
#pragma once

#include "formula/expr.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable {

class DataTable;
struct SheetEvalInput;

// The result of evaluating an expression: one value, a failure of the whole
// expression (an Error value), or one value per row. Text ids belong to the
// sheet's formula_result_strings.
struct ArrayValue {
    enum class Kind : uint8_t { Scalar, Error, Array };
    Kind kind = Kind::Scalar;
    sheetcore::Value value;               // Scalar and Error
    std::vector<sheetcore::Value> values; // Array

    static ArrayValue scalar(sheetcore::Value v) { return {Kind::Scalar, v, {}}; }
    static ArrayValue error(sheetcore::CellError e) { return {Kind::Error, sheetcore::Value::error(e), {}}; }
    static ArrayValue array(std::vector<sheetcore::Value> vs) { return {Kind::Array, {}, std::move(vs)}; }
};

// Evaluates a formula text (one leading "=" dropped) against the live sheet
// without writing anything: the result's display text, or an error text
// beginning with "#".
std::string evaluate_formula_on_sheet(DataTable& sheet, std::string_view text);

// What a formula evaluated against the sheet reads: its cells as the
// sheet's formulas read them, the other sheets, its connection and hosts.
// The rows a whole column stands for are left to the caller (`used_rows`).
SheetEvalInput sheet_eval_input(const DataTable& sheet);

// (first row, last row), inclusive: the rows every whole column stands for.
using ArrayBounds = std::optional<std::pair<uint64_t, uint64_t>>;

namespace array_arith {

// 0 aggregate (evaluated once, as a whole), 1 element-wise, 2 unsupported.
int function_class(std::string_view name);
bool is_supported(const formula::Expr& expr);
bool contains_array(const formula::Expr& expr);
// The syntax tree of a formula text that takes this path.
std::optional<formula::Expr> parse_formula(std::string_view text);
// Reads the sheet; changes nothing but interning result texts.
ArrayValue evaluate(const formula::Expr& expr, DataTable& sheet, const ArrayBounds& bounds);
// The rows the whole columns of the tree stand for (none when the tree
// holds a bounded range, no whole column, or a column without values).
ArrayBounds whole_column_bounds(const formula::Expr& expr, DataTable& sheet);

// What the rows rule reads of one cell: nothing, a number (or flag, date,
// time, duration), a text, or anything else (an error).
enum class RowKind : uint8_t { Blank, Numeric, Text, Other };
// The rows whole columns stand for, from the kind of each cell below
// `extent`: each column from its first filled row (row 1 when row 0 is a
// header, its kind the minority kind of rows 1 to 20) to its last filled
// one, and the rows every column shares; none when a column is empty or
// they share none. The sheet's spills and a list reader's arithmetic both
// follow it.
ArrayBounds whole_column_rows(const std::vector<uint64_t>& columns, uint64_t extent,
                              const std::function<RowKind(uint64_t row, uint64_t col)>& kind);

}  // namespace array_arith

// The producer name of an array-arithmetic spill.
inline constexpr const char* kArrayExprKind = "ARRAY_EXPR";

// One cell as array arithmetic reads it: the computed value, else the typed
// text (formulas and empty texts Blank; numbers, error literals, texts), else
// the data set's text, else Blank.
sheetcore::Value array_cell_value(DataTable& sheet, uint64_t row, uint64_t col);

// A formula text (one leading "=" dropped) evaluated once on the general path
// against the live sheet; the sheet's maps are shared only for the call, so
// interning afterwards does not copy them.
std::string evaluate_on_sheet(DataTable& sheet, const std::string& text);

// Evaluates a recognized formula for the anchor and writes its value spill.
// Absent: written. Present: the text for the anchor ("#CALC!", "#SPILL!" or
// an error's display text); nothing was written then.
std::optional<std::string> eval_array_arith(DataTable& sheet, uint64_t row, uint64_t col, std::string_view text,
                                            const formula::Expr& expr);

// Draws an array-arithmetic anchor again over the sheet's current values
// (the grid anchors' redraw hook for this kind): true when the block was
// written; false when the anchor now shows an error text (its old block
// removed); none when the anchor's text is not array arithmetic.
std::optional<bool> redraw_array_arith(DataTable& sheet, uint64_t row, uint64_t col);

}  // namespace datatable
