// Range references written as text: the forms that chart insertion, the plot
// builder's range picks and the format bar's chart menu put into plot
// documents. parse_sheet_range (data_ref.h) reads every form written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plotdsl/model/data_ref.h"

namespace plotdsl {

// Whether a sheet name must be written in single quotes: it holds a blank,
// a single quote or a "!".
bool sheet_name_needs_quotes(std::string_view name);

// "Name!" or "'My Data'!" (a single quote inside written as \'), or "" when
// no name is given, or when the pane holds fewer than two tabs and the name
// needs no quotes.
std::string sheet_prefix(std::optional<std::string_view> sheet, std::size_t sheet_count);

// "A1:C10" from two corners in any order (zero-based), smaller row and
// column first, with the sheet prefix rule above.
std::string format_range_reference(std::uint64_t row0, std::uint64_t col0, std::uint64_t row1, std::uint64_t col1,
                                   std::optional<std::string_view> sheet, std::size_t sheet_count);

// "B2:B10": rows counted from 1, corners in any order, ordered as
// format_range_reference orders them.
std::string cell_range_ref(std::uint64_t first_row, std::uint64_t first_col, std::uint64_t last_row,
                           std::uint64_t last_col, std::optional<std::string_view> sheet, std::size_t sheet_count);

// "B:B", "B:D": whole columns, the smaller column first.
std::string column_range_ref(std::uint64_t first_col, std::uint64_t last_col, std::optional<std::string_view> sheet,
                             std::size_t sheet_count);

// A reference as text again, its sheet (when it names one) always written.
std::string data_ref_text(const DataRef& ref);

}  // namespace plotdsl
