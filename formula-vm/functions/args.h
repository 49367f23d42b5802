// Argument readers of the general path: the texts and numbers of call
// arguments (expressions, ranges, other-sheet ranges, whole columns and
// LAMBDA parameters bound to ranges), every cell read through
// duck::resolve_cell_text. Whole columns cover rows 0 to the context's
// used-row count minus one, positionally, empty cells included.
#pragma once

#include "formula-vm/functions/eval.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace functions {

// One text: an expression's result text (an error text like any other), a
// range's top-left cell, a column's first non-empty cell ("" when none).
std::string arg_text(const CallArg& arg, const EvalContext& ctx);

// Every text of an argument: a range's cells rows outer, columns inner; a
// column's rows 0 to max(data_rows, 1) - 1; a range node, column node or
// range binding written as an expression the same; anything else its one
// result text.
std::vector<std::string> arg_texts(const CallArg& arg, const EvalContext& ctx);

// arg_texts with, for each text, whether its cell's reader text is quoted
// (a text however it reads; reads_quoted_text for an expression).
std::vector<std::string> arg_texts(const CallArg& arg, const EvalContext& ctx, std::vector<bool>& quoted);

// An expression argument that calls an array function (UNIQUE, SORT,
// FILTER, SEQUENCE …) or is arithmetic over ranges (A1:A5*2, ABS(A:A)),
// read as a list: the texts of the block it would spill, row by row, or the
// whole expression's error text. None for any other argument, which reads as
// its one result.
std::optional<std::variant<std::vector<std::string>, std::string>> array_call_texts(const CallArg& arg,
                                                                                   const EvalContext& ctx);

// The numbers among the cells and results of the arguments, in order;
// empty, non-numeric and error items are skipped. A column without a
// used-row count is scanned to row 1,000,000, ending at 64 empty cells in a
// row.
std::vector<double> arg_numbers(std::span<const CallArg> args, const EvalContext& ctx);
std::vector<double> arg_numbers(const std::vector<CallArg>& args, const EvalContext& ctx);

// The most cells a reader holds as one list: a range standing for more (a
// whole column counts its used rows) is refused before it is read, and the
// call fails with "#NUM!".
inline constexpr std::uint64_t kMaxListCells = 10'000'000;

// The cells one argument stands for when it is read as a list: a rectangle's
// area (a name bound to a range included), a whole column's used rows (the
// open scan's 1,000,001 rows without a row count), 1 for anything else.
std::uint64_t list_cells(const CallArg& arg, const EvalContext& ctx);

// True when some argument stands for more than kMaxListCells cells.
bool beyond_list_limit(std::span<const CallArg> args, const EvalContext& ctx);

// arg_numbers behind the list limit: none (the caller's "#NUM!") when an
// argument stands for more than kMaxListCells cells.
std::optional<std::vector<double>> collect_numbers(std::span<const CallArg> args, const EvalContext& ctx);

// collect_numbers passing over every cell quoted as a text (typed after
// "'", or flagged as text), whatever it spells: what COUNT counts.
std::optional<std::vector<double>> collect_cell_numbers(std::span<const CallArg> args, const EvalContext& ctx);

// collect_numbers for the aggregates that do not skip failures: an
// expression argument that fails is the result ("#N/A" for SUM(NA()), an
// error of INDIRECT inside a sum), as is "#NUM!" past the list limit.
// With `temporal` (the sums, means and extremes the machine also answers),
// a cell or call holding a date, a time or a duration counts as its number.
// With `cell_errors` (the aggregates the machine also answers), a cell
// showing an error is the result too, the first in reading order; a text
// typed after "'" stays a text.
std::variant<std::vector<double>, std::string> aggregate_numbers(std::span<const CallArg> args,
                                                                 const EvalContext& ctx, bool temporal = false,
                                                                 bool cell_errors = false);

// The resolved texts of one argument with their positions kept: a range or
// column with its empty cells, a range binding, or an expression's Ok text
// (an error adds nothing).
std::vector<std::string> arg_cell_texts(const CallArg& arg, const EvalContext& ctx);

// arg_cell_texts one text at a time, without holding them.
void visit_cell_texts(const CallArg& arg, const EvalContext& ctx, const std::function<void(std::string)>& visit);

// The text of an argument's successful result as a text function or a join
// takes it: a number with 15 significant digits, as the machine writes a
// number into a text (0.1+0.2 gives "0.3", 1/3 "0.333333333333333"); a text
// as it is: a quoted string, a join, a text function's answer, a result
// marked quoted, and a cell unless the reader quotes the texts it holds.
std::string shown_text(const CallArg& arg, const EvalResult& result, const EvalContext& ctx);
std::string shown_text(const Expr& e, const EvalResult& result, const EvalContext& ctx);

// A number text (the general path's whole digits) with 15 significant
// digits; any other text unchanged.
std::string number_as_shown(std::string text);

// A date or date-time text (a date cell's text, "2024-01-05 13:00:00") as
// its serial number, the number it compares as: days since 1899-12-30 and
// the fraction of the day. None for any other text.
std::optional<double> date_serial_of(std::string_view text);

// visit_cell_texts for the functions that join texts and stop at an error:
// each item as a result, Err for an error value (a failed expression or
// array call, a cell or block item spelling an error that is not quoted as a
// text), ok_quoted for a cell quoted as a text. Empty cells are passed on
// too. The walk ends when `visit` returns false.
void visit_cell_results(const CallArg& arg, const EvalContext& ctx, const std::function<bool(EvalResult)>& visit);

// Two arguments read row by row side by side; a pair is kept when both of
// its texts read as numbers (pairs are dropped after pairing, so the rows
// stay aligned).
std::vector<std::pair<double, double>> paired_numbers(const CallArg& x, const CallArg& y, const EvalContext& ctx);

// Argument i read as a decimal number: "#ARG!" when missing, "#VALUE!" when
// its text is not a number.
std::variant<double, std::string> number_arg(const std::vector<CallArg>& args, std::size_t i,
                                             const EvalContext& ctx);

// Argument i's text, or Err "#ARG!" beyond the last argument. An expression
// that fails, and an error value read from a cell or a computed result,
// arrive as Err with the error's text; a quoted string never does.
EvalResult lazy_arg_text(const LazyArgs& lazy, std::size_t i);

// Whether the argument reads cells: a cell, a range or a whole column, of
// this sheet or another. A blank read from one is 0 where a number is read.
bool reads_cells(const CallArg& arg);

// False for "", "0" and "false" in any letter case; true otherwise.
bool is_truthy(std::string_view text);

// A conditional aggregate's criterion argument: arg_text's text, and Err
// where the argument is an expression that fails (a cell read as a range
// argument is its text, as arg_text reads it).
EvalResult criterion_arg(const CallArg& arg, const EvalContext& ctx);

// The target column, row span and (criteria column, criterion) pairs of a
// conditional aggregate call (COUNTIFS pairs from argument 0, the other
// names from argument 1); none when an argument breaks the shape.
std::optional<CriteriaRequest> collect_criteria(const std::vector<CallArg>& args, std::string_view name,
                                               const EvalContext& ctx);

// A whole column (rows 0 to UINT64_MAX) or a one-column range of the own
// sheet, as a conditional aggregate or a column aggregate takes it: in data
// rows of the Data View's relation, the grid's header row left out.
struct ColumnSpan {
    std::uint64_t col = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};
std::optional<ColumnSpan> column_span(const CallArg& arg);
// Another sheet's one-column range as a conditional aggregate takes it over
// that sheet's Data View: in data rows of its relation, the header row left
// out (a whole column runs to the end); the sheet's name as written goes to
// `sheet`.
std::optional<ColumnSpan> sheet_column_span(const CallArg& arg, std::string_view& sheet);

// Whether the argument reads one cell (a cell, or a range's top-left cell,
// of this sheet or another) whose reader text is quoted with "'": a text
// whatever it spells, where its resolved text has lost the quote.
bool reads_quoted_text(const CallArg& arg, const EvalContext& ctx);

// The resolved text of one cell.
std::string cell_text(const EvalContext& ctx, std::optional<std::string_view> sheet, std::uint64_t row,
                      std::uint64_t col);

// One cell as a function's answer: its resolved text, marked quoted when the
// cell holds a text (its reader text begins with "'").
EvalResult cell_result(const EvalContext& ctx, std::optional<std::string_view> sheet, std::uint64_t row,
                       std::uint64_t col);

}  // namespace functions
