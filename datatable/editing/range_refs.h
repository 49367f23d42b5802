// Range texts in A1 notation as users write them (validation list sources,
// ranges of sampling and array formulas): the optional sheet prefix, column
// letters, single cells and rectangles, and the non-empty texts a range
// covers on this sheet or, through the workbook's reader, on another one.
#pragma once

#include "datatable/recalc/eval_snapshot.h"
#include "formula/expr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable {

class DataTable;

using formula::CellRange;

// Trimmed text split at its first "!": the sheet name (one pair of
// enclosing single quotes removed, a quote doubled inside them read as
// one: 'Bob''s' names Bob's) and the rest. No "!": no sheet name and
// the trimmed text.
std::pair<std::optional<std::string>, std::string> split_sheet_prefix(std::string_view text);

// Upper-case letters read as bijective base 26, minus one; none for any
// other text or a number beyond 64 bits.
std::optional<uint64_t> column_from_letters(std::string_view text);

// The zero-based (row, col) of an A1 reference after trimming: "B12" ->
// (11, 1). Upper-case letters A to Z, then digits forming a row of at least
// 1; none for anything else ("a1", "$A$1", "A0", "A1x", overflow).
std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view text);

// A cell, two cells or two whole columns (rows 0 to row_bound - 1, row 0
// alone for a bound of 0), trimmed and upper-cased; "$" is not accepted.
std::optional<CellRange> parse_range_ref(std::string_view text, uint64_t row_bound);

// The range text with the "$" marks of its cell references dropped: one
// before a cell's column letters and one between its letters and its row
// digits ("$B$1:B$3" -> "B1:B3"). A side that is no cell reference stays as
// written, so "$B:$B", which names no row, fails the parse as it does in a
// formula.
std::string drop_absolute_marks(std::string_view text);

// Rows a whole-column range of another sheet covers.
inline constexpr uint64_t kOtherSheetRowBound = 10'000'000;

// A:A or B:D: no digit on either side of the first ":".
bool is_whole_column_text(std::string_view text);

// The non-empty display texts of the range, row by row. A sheet-qualified
// range is read through the sheet's reader of other sheets (empty without
// one), also when it names this sheet; such a whole column runs to that
// sheet's used rows where the sheet knows them.
std::vector<std::string> range_texts(const DataTable& sheet, std::string_view text,
                                     const OtherSheetReader* other_sheets);
// The same through the sheet's own reader of other sheets.
std::vector<std::string> range_texts(const DataTable& sheet, std::string_view text);

}  // namespace datatable
