// Delete and Cut: every range of the selection cleared (the extra ranges in
// their order, then the cursor-anchor rectangle grown over merged ranges),
// and Cut's copy before the clearing.
#include "datatable/data_table.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/selection.h"

#include <algorithm>

namespace datatable {

std::vector<Cell> DataTable::clear_selected_ranges() {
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
    if (ranges.empty()) return {};
    std::vector<Cell> recalculate;
    std::vector<Cell> cleared = clear_ranges(ranges, recalculate);
    if (view.remembered_cell && std::find(cleared.begin(), cleared.end(), *view.remembered_cell) != cleared.end())
        view.remembered_cell.reset();
    return cleared;
}

void cut_selection_to_clipboard(DataTable& sheet) {
    auto item = selection_to_html(sheet);
    if (!item) return;
    // The cells are emptied only once their copy is safe on the clipboard.
    if (!sheet.host().write_clipboard(*item)) {
        sheet.host().request(SheetRequest{sheet_request::Notify{kCutRefusedMessage, true}});
        sheet.host().notify();
        return;
    }
    const std::vector<Cell> cleared = sheet.clear_selected_ranges();
    if (!cleared.empty()) sheet.recalc_after_change(cleared, false);
    sheet.host().notify();
}

}  // namespace datatable
