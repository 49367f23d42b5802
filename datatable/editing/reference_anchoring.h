// The "$" anchoring of a cell reference, cycled by F4 while a formula is
// typed: A1 -> $A$1 -> A$1 -> $A1 -> A1.
#pragma once

#include <string>
#include <string_view>

namespace datatable {

// The next anchoring of one reference token; the letters keep their case
// and the row digits are copied. An empty token gives an empty text.
std::string cycle_anchor(std::string_view token);

// The reference texts pointing writes: lower-case column letters and the
// row number ("b3"); a range of its normalised corners ("a1:c4", one cell
// when both corners agree); a whole column ("b:b"). With a sheet name the
// reference is prefixed by the name in single quotes (a quote inside it
// doubled) and "!".
std::string pointed_cell_text(uint64_t row, uint64_t col);
std::string pointed_range_text(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);
std::string pointed_column_text(uint64_t col);
std::string with_sheet_prefix(std::string_view sheet, std::string_view reference);

}  // namespace datatable
