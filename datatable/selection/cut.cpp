// Delete and Cut: every range of the selection cleared (the extra ranges in
// their order, then the cursor-anchor rectangle grown over merged ranges),
// and Cut's copy before the clearing.
#include "datatable/data_table.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/selection.h"

#include <algorithm>

namespace datatable {

namespace {

// The rectangle cut into its runs of shown rows, top to bottom: while rows
// are hidden or filtered, the rows of the visible rows list and those past
// its last entry, which show one by one.
std::vector<sheetcore::CellRect> shown_row_runs(const SheetView& view, const sheetcore::CellRect& r) {
    if (view.visible_rows.empty()) return {r};
    std::vector<uint64_t> rows;
    for (uint64_t row : view.visible_rows)
        if (row >= r.row0 && row <= r.row1) rows.push_back(row);
    const uint64_t back = view.visible_rows.back();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<sheetcore::CellRect> runs;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        runs.push_back(sheetcore::CellRect{rows[i], r.col0, rows[j], r.col1});
        i = j + 1;
    }
    if (back < r.row1) runs.push_back(sheetcore::CellRect{std::max(r.row0, back + 1), r.col0, r.row1, r.col1});
    return runs;
}

}  // namespace

std::vector<Cell> DataTable::clear_selected_ranges(bool shown_rows_only) {
    if (is_read_only()) {
        edit.read_only_notice = true;
        return {};
    }
    std::vector<ClearRange> ranges;
    for (const formula::CellRange& r : view.extra_ranges) {
        ranges.push_back(ClearRange{sheetcore::CellRect{std::min(r.row0, r.row1), std::min(r.col0, r.col1),
                                                        std::max(r.row0, r.row1), std::max(r.col0, r.col1)},
                                    false});
    }
    if (auto rect = grown_selection_rect(view, *format.merges)) {
        // Whole rows or columns stop at what the sheet uses, as Clear
        // Contents clips them.
        const bool whole = pointer.whole_rows_selected || pointer.whole_cols_selected;
        if (whole) rect = clip_whole_selection(*rect);
        if (rect) ranges.push_back(ClearRange{*rect, whole});
    }
    if (shown_rows_only && !view.visible_rows.empty()) {
        std::vector<ClearRange> shown;
        for (const ClearRange& r : ranges)
            for (const sheetcore::CellRect& run : shown_row_runs(view, r.rect)) shown.push_back(ClearRange{run, r.whole});
        ranges = std::move(shown);
    }
    if (ranges.empty()) return {};
    std::vector<Cell> recalculate;
    std::vector<Cell> cleared = clear_ranges(ranges, recalculate);
    if (view.remembered_cell && std::find(cleared.begin(), cleared.end(), *view.remembered_cell) != cleared.end())
        view.remembered_cell.reset();
    return cleared;
}

void cut_selection_to_clipboard(DataTable& sheet) {
    auto item = selection_to_html(sheet, "Cut");
    if (!item) return;
    // The cells are emptied only once their copy is safe on the clipboard.
    if (!sheet.host().write_clipboard(*item)) {
        sheet.host().request(SheetRequest{sheet_request::Notify{kCutRefusedMessage, true}});
        sheet.host().notify();
        return;
    }
    // Only what the copy took: a hidden or filtered row inside the
    // selection is not on the clipboard, so emptying it would lose it.
    const std::vector<Cell> cleared = sheet.clear_selected_ranges(true);
    if (!cleared.empty()) sheet.recalc_after_change(cleared, false);
    sheet.host().notify();
}

}  // namespace datatable
