/*
 * Turns zero-based cell coordinates into range text such as "A1:C10", with an optional sheet name
 * in front. The functions that take separate coordinates sort them first, then join a sheet prefix
 * to two corners. Whether the sheet appears there depends on the sheet count and on the name's
 * need for quotes. A DataRef is written differently: its corners keep their stored order and its
 * sheet is written whenever it has one.
 */
#include "plotdsl/model/range_text.h"

#include <algorithm>

#include "sheetcore/color.h"

namespace plotdsl {

namespace {

// A plain name comes back unchanged; Bob's becomes 'Bob\'s', since a bare quote inside would look
// like the closing one.
std::string written_name(std::string_view name) {
    if (!sheet_name_needs_quotes(name)) return std::string(name);
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

// Without a row only the letters are written, which gives the whole-column form. Rows are stored
// from 0 and shown from 1, so row 9 is written as 10.
std::string corner(std::uint64_t col, std::optional<std::uint64_t> row) {
    std::string out = sheetcore::column_letters(static_cast<std::size_t>(col));
    if (row) out += std::to_string(*row + 1);
    return out;
}

}  // namespace

bool sheet_name_needs_quotes(std::string_view name) {
    // A "!" would end an unquoted name early: the reference reader takes the
    // text before the first one for the sheet.
    return name.find_first_of(" '!") != std::string_view::npos;
}

std::string sheet_prefix(std::optional<std::string_view> sheet, std::size_t sheet_count) {
    if (!sheet || sheet->empty()) return {};
    // With one sheet, Data gives no prefix, while My Data still gives 'My Data'!.
    if (sheet_count < 2 && !sheet_name_needs_quotes(*sheet)) return {};
    return written_name(*sheet) + "!";
}

std::string format_range_reference(std::uint64_t row0, std::uint64_t col0, std::uint64_t row1, std::uint64_t col1,
                                   std::optional<std::string_view> sheet, std::size_t sheet_count) {
    return cell_range_ref(row0, col0, row1, col1, sheet, sheet_count);
}

std::string cell_range_ref(std::uint64_t first_row, std::uint64_t first_col, std::uint64_t last_row,
                           std::uint64_t last_col, std::optional<std::string_view> sheet, std::size_t sheet_count) {
    // Rows and columns are ordered separately, so any two opposite corners work: (row 9, column 0)
    // with (row 0, column 2) gives A1:C10.
    return sheet_prefix(sheet, sheet_count) + corner(std::min(first_col, last_col), std::min(first_row, last_row)) +
           ":" + corner(std::max(first_col, last_col), std::max(first_row, last_row));
}

std::string column_range_ref(std::uint64_t first_col, std::uint64_t last_col, std::optional<std::string_view> sheet,
                             std::size_t sheet_count) {
    return sheet_prefix(sheet, sheet_count) + corner(std::min(first_col, last_col), std::nullopt) + ":" +
           corner(std::max(first_col, last_col), std::nullopt);
}

std::string data_ref_text(const DataRef& ref) {
    std::string out;
    if (ref.sheet) out = written_name(*ref.sheet) + "!";
    return out + corner(ref.start_col, ref.start_row) + ":" + corner(ref.end_col, ref.end_row);
}

}  // namespace plotdsl
