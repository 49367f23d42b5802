/*
 * Works out the size of a sheet's grid and whether a header row goes above it. Names, rows and
 * edits each can widen the grid, and sheet_layout asks has_custom_column_names for the header row,
 * so a name on a hidden column alone shifts nothing.
 */
#include "projectdef/xlsx/sheet_layout.h"

#include <algorithm>

#include "sheetcore/color.h"

namespace projectdef {

bool has_custom_column_names(const ProjectSheet& sheet) {
    const auto& names = sheet.column_names;
    auto custom = [&](std::uint64_t c) {
        return c < names.size() && !names[c].empty() && names[c] != sheetcore::column_letters(c);
    };
    if (sheet.visible_cols.empty()) {
        for (std::uint64_t c = 0; c < names.size(); ++c) {
            if (custom(c)) return true;
        }
        return false;
    }
    if (std::any_of(sheet.visible_cols.begin(), sheet.visible_cols.end(), custom)) return true;
    if (sheet.visible_cols.size() < kGridCols) return false;
    // The columns past a list this long follow its last one in their own
    // order.
    std::vector<std::uint64_t> hidden = sheet.excel.hidden_cols;
    // The binary_search below needs sorted input; sorting a copy leaves the sheet's own list as it
    // was.
    std::sort(hidden.begin(), hidden.end());
    for (std::uint64_t c = sheet.visible_cols.back() + 1; c < names.size(); ++c) {
        if (custom(c) && !std::binary_search(hidden.begin(), hidden.end(), c)) return true;
    }
    return false;
}

SheetLayout sheet_layout(const ProjectSheet& sheet) {
    SheetLayout layout;
    layout.row_count = sheet.rows.size();
    std::uint64_t cols = sheet.column_names.size();
    for (const auto& row : sheet.rows) cols = std::max<std::uint64_t>(cols, row.size());
    for (const CellEdit& e : sheet.cell_edits) {
        // Indices start at 0: one row plus an edit at row 4 gives five rows.
        layout.row_count = std::max(layout.row_count, e.row + 1);
        cols = std::max(cols, e.col + 1);
    }
    layout.source_cols = cols;
    // An edit at column 20,000 gives source_cols 20,001 but col_count 16,384.
    layout.col_count = std::min(cols, kMaxExportCols);
    layout.header_offset = has_custom_column_names(sheet) ? 1 : 0;
    return layout;
}

}  // namespace projectdef
