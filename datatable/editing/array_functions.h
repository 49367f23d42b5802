// The array-valued functions: a recognised call (array_recognizer.h) is
// evaluated here into a grid of texts, which the text spill writer puts
// onto the sheet from the anchor down and right. The reshaping functions
// (UNIQUE, SORT, SORTBY, FILTER, EXPAND, TAKE, DROP, VSTACK, HSTACK), the
// generated and statistical tables (SEQUENCE, RANDARRAY, SOFTMAX, the
// survival curves, BAYES.BETA.CURVE) and the lambda functions (MAP, BYROW,
// BYCOL, SCAN) all answer a grid or the anchor's error text.
#pragma once

#include "datatable/editing/array_recognizer.h"
#include "datatable/model/cells.h"
#include "datatable/model/spill.h"
#include "datatable/recalc/eval_snapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace datatable {

class DataTable;

// The most cells a generated block may have; a larger one answers
// "#VALUE!" before anything is allocated.
inline constexpr uint64_t kMaxArrayCells = 1'000'000;
// The most cells one range read may cover.
inline constexpr uint64_t kMaxRangeCells = 16'000'000;

// A grid, or the anchor's error text.
using GridOutcome = std::variant<TextGrid, std::string>;

// The texts of a range reference, one row per sheet row, empty texts kept.
// Whole-column ranges of this sheet end at the last row holding a text;
// another sheet is read through the workbook's reader, its whole columns to
// the extent that sheet reports. Unresolved ranges read as empty; none when
// the range covers more than kMaxRangeCells. With `spilled`, for a block
// that spills the texts as they are read (the reshaping functions), a text
// (a formula's text result, another sheet's text) is read as spilled_text_of
// writes it, so that the block's cell keeps it a text.
std::optional<TextGrid> read_range_grid(const DataTable& sheet, std::string_view text, bool spilled = false);
// The same, a too large range read as empty.
TextGrid range_grid(const DataTable& sheet, std::string_view text);
// Whether a range text is a whole column (or columns) of this sheet, A:A or
// B:D: its reading stops at the last row holding a text, and the empty rows
// below it are still the column's. Two such ranges read side by side are
// made as long as each other with empty rows.
bool is_own_whole_column(std::string_view text);
// Pads a grid read from a range `width` texts wide with empty rows up to
// `rows` rows.
void pad_rows(TextGrid& grid, size_t rows, size_t width);
// Another sheet's cells of a range (its name split off) as that sheet's
// formulas read them, row by row: through the workbook's marked reader, else
// its text reader as typed input. Empty without a reader or for an
// unresolved range; none when the range covers more than kMaxRangeCells.
using OtherSheetGrid = std::vector<std::vector<OtherSheetCell>>;
std::optional<OtherSheetGrid> read_other_sheet_grid(const DataTable& sheet, std::string_view name,
                                                    std::string_view range_text);

std::vector<std::string> flatten_rows(const TextGrid& grid);
TextGrid transpose_rows(const TextGrid& grid);

// The order of SORT and SORTBY: numbers by value, NaN after every other
// number, then every non-number text bytewise. A total order, so a stable
// sort under it is well defined for any input. Answers -1, 0 or 1.
int compare_sort_texts(std::string_view a, std::string_view b);

TextGrid unique_rows(const TextGrid& rows, bool exactly_once);
TextGrid sort_rows(TextGrid rows, int32_t sort_index, int32_t sort_order);
struct SortKeyColumn {
    std::vector<std::string> texts;
    int32_t order = 1;
};
TextGrid sort_rows_by(TextGrid rows, const std::vector<SortKeyColumn>& keys);
TextGrid keep_masked_rows(TextGrid rows, const std::vector<bool>& mask);

// A number's text in SEQUENCE: an integer below 1e15 in magnitude as one,
// else ten decimals with the trailing zeros and point removed.
std::string sequence_text(double v);

// Where the reshaping functions read their inputs: the sheet itself when a
// block is drawn, the general path's context when the call is another
// call's argument (the UNIQUE of =SUM(UNIQUE(A1:A5)), array_call_args.h).
struct ArrayInputs {
    virtual ~ArrayInputs() = default;
    // A source argument's texts (a range, or an array call read as the
    // block it would spill) as read_range_grid reads them; none for a range
    // past kMaxRangeCells.
    virtual std::optional<TextGrid> grid(std::string_view text) const = 0;
    // An option written as a formula (=TAKE(A:A, B1)): its number, a blank
    // read as 0, or the text to show instead.
    virtual std::variant<double, std::string> number(const std::string& formula) const = 0;
    // FILTER's include over the `rows` rows of its source: one flag per
    // row, or the text to show instead.
    virtual std::variant<std::vector<bool>, std::string> mask(std::string_view source, std::string_view include,
                                                              uint64_t rows) const = 0;
    // Whether the grid goes into a block as it is, its texts written as
    // spilled_text_of writes them (FILTER's if_empty, EXPAND's pad).
    virtual bool spills_texts() const { return false; }
};

// The block of a reshaping call (UNIQUE, SORT, SORTBY, FILTER, EXPAND,
// TAKE, DROP, VSTACK, HSTACK) over the inputs, or its error text; none for
// any other call.
std::optional<GridOutcome> reshaped_grid(const ArrayInputs& in, const ArrayFunctionCall& call);

// The grid of a call, or its error text; nothing is written. With `spilled`
// (a grid the block spills as it is) a text the call hands on from its
// cells or its lambda is written as spilled_text_of writes it.
GridOutcome array_function_grid(DataTable& sheet, uint64_t row, const ArrayFunctionCall& call, bool spilled = true);

// Evaluates the call for the anchor and writes its block: nothing when
// written, else the anchor's error text (nothing written then).
std::optional<std::string> eval_array_function(DataTable& sheet, uint64_t row, uint64_t col, ArrayFunctionCall call);

// Draws an array-function anchor again over the sheet's current values:
// true when its block was written (only the anchor holds a formula), false
// when the anchor now shows its error text (the old block removed); none
// when the anchor's text is no array-function call.
std::optional<bool> redraw_array_function(DataTable& sheet, uint64_t row, uint64_t col);

// The redraw of any grid anchor, in order: array arithmetic, the sequences
// and samples, then the array-function calls.
std::optional<bool> redraw_grid_anchor(DataTable& sheet, Cell anchor);

// Installs the commit's array-function hook and the anchors' redraw hook.
void install_array_functions(DataTable& sheet);

}  // namespace datatable
