// Completion in the plot source editor: from the current line and the
// section around the cursor it decides whether a value (marks, stats,
// positions, formats, palettes, regions, colours, tooltip placeholders, cell
// ranges), a key of the current table or a table header is being typed, and
// answers the matching items in the order they are generated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/lsp/lsp_types.h"

namespace plotdsl::lsp {

// A workbook sheet's name and its column headers in column order, what range
// completion in an aesthetics table offers.
struct SheetHeaders {
    std::string name;
    std::vector<std::string> columns;
    friend bool operator==(const SheetHeaders&, const SheetHeaders&) = default;
};

std::vector<CompletionItem> plot_completions(std::string_view text, std::size_t cursor,
                                             const std::vector<SheetHeaders>& sheets);

// The 34 table headers completion offers, in order.
std::vector<std::string_view> section_header_list();

// The text a key item inserts after `key = `: the parameter catalogue's
// snippet, or a fallback (`"${1:}"` for unknown keys).
std::string_view key_value_text(std::string_view key);

// The parameter names a layer of the mark offers (scatter and errorbar are
// old names of points and linerange; "geom_" is dropped); empty for an
// unknown mark.
std::vector<std::string_view> mark_params(std::string_view mark);

// The spreadsheet column name of a 0-based index: 0 A, 25 Z, 26 AA.
std::string column_letters(std::size_t index);

}  // namespace plotdsl::lsp
