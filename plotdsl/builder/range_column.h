// Sheet range columns: a layer aesthetic mapped to a rectangle of cells
// (A2:A100, Sheet2!B:B) read through the plot's DataSource into one typed
// column (numbers, dates or texts) plus the displayed text of every cell,
// with header rows skipped and the NA words and error values read as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "plotdsl/data/data_column.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/model/data_ref.h"

namespace plotdsl {

struct RangeColumn {
    // Number, Date or Text.
    DataColumn column = number_column({});
    // One entry per cell read, row by row and left to right within a row;
    // none when the display texts were dropped.
    DataColumn::Texts display;
    // A bounded range read without the header flag: the leading rows skipped
    // as headers, and whether no row held a data-like cell (all rows kept).
    std::uint64_t header_rows = 0;
    bool no_data_rows = false;
    friend bool operator==(const RangeColumn&, const RangeColumn&) = default;
};

// "NA", "N/A", "NAN", "NULL" and "NONE" in any ASCII letter case: a missing
// value wherever plot data is read from cells.
bool is_na_word(std::string_view text);

// A cell's error value as the sheet shows it ("#DIV/0!", "#N/A", "#VALUE!",
// ...): a value that could not be computed. Like an NA word it counts as
// data but sets no column type: a number column keeps it as a missing value
// (NaN), a date column as a missing day, a text column as its text. It
// displays as itself.
bool is_error_value(std::string_view text);

// A cell's text as the number a range of numbers reads it as: a decimal
// literal, a number as people type it ($5, (300), 1.2k) or a percentage
// (12% as 0.12); none for any other text.
std::optional<double> cell_text_number(std::string_view text);

// Whether a cell looks like data rather than a header: a number, or a text
// that is empty, an NA word, an error value, a plot date, a decimal number or a number as
// people type it ($5, (300), 1.2k).
bool cell_is_data(const PlotCell& cell);
bool row_has_data(std::span<const PlotCell> row);

// The rectangle `range` spans with its corners ordered: a range written
// from its lower or right corner (A6:A2, B1:A3) names the same cells as
// A2:A6 and A1:B3.
DataRef ordered_corners(DataRef range);

// Reads `range` from `source`, its corners ordered. A whole-column range ends at its last filled
// row (the scan stops at the 100th empty row in a row, or after row
// 1,048,576). Leading rows without data-like cells are headers; with
// `header` set exactly the first row is (unless the range has one row).
// All-date cells give a Date column, all-number ones (accounting,
// currency and percentage texts included, 12% reading 0.12) a Number
// column, anything else a Text column.
// Never fails: a range with nothing in it gives an empty Number column. `display` Dropped leaves the
// display texts out (the column is the same). A large bounded range of a
// source without bulk reads has its cells read side by side.
// `headers` None reads a bounded range without the header flag from its
// first row on, whatever its leading rows hold.
enum class RangeDisplay : std::uint8_t { Kept, Dropped };
enum class RangeHeaders : std::uint8_t { Detected, None };
RangeColumn read_range_column(const DataRef& range, const DataSource& source, bool header,
                              RangeDisplay display = RangeDisplay::Kept,
                              RangeHeaders headers = RangeHeaders::Detected);

}  // namespace plotdsl
