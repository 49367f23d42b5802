// The cursor: moving it to a display cell, by a step, and the bottom row a
// whole-column selection reaches.
#include "datatable/selection/selection.h"

#include "datatable/data_table.h"

#include <algorithm>

namespace datatable {

std::optional<formula::CellRange> selection_rect(const SheetView& view) {
    if (!view.cursor) return std::nullopt;
    const Cell a = *view.cursor;
    const Cell b = view.selection_anchor.value_or(a);
    return formula::CellRange{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                              std::max(a.col, b.col)};
}

void place_cursor(SheetView& view, Cell cell) {
    view.cursor = cell;
    if (auto r = display_row_of(view, cell.row)) view.cursor_view_row = *r;
    if (auto c = display_col_of(view, cell.col)) view.cursor_view_col = *c;
}

void stop_pointing(DataTable& sheet) {
    if (sheet.edit.edit_mode == EditMode::Point) {
        const SheetEditState& e = editing_state(sheet);
        sheet.edit.edit_mode = EditMode::Editing;
        place_cursor(sheet.view, Cell{e.edit_row, e.edit_col});
        sheet.view.selection_anchor.reset();
    }
    sheet.edit.point_span.reset();
    sheet.edit.point_ready = false;
}

void DataTable::select_cell(uint64_t view_row, uint64_t view_col, bool extend) {
    pointer.whole_cols_selected = false;
    const uint64_t rows = view.frozen_rows + body_row_count();
    const uint64_t cols = view.visible_cols.size();
    // An exact-extent sheet without pivots has no cell to move to.
    if (rows == 0 || cols == 0) return;
    const uint64_t r = std::min(view_row, rows - 1);
    const uint64_t c = std::min(view_col, cols - 1);
    const Cell cell{data_row_at(view, r), view.visible_cols[c]};
    if (!extend) {
        view.selection_anchor.reset();
    } else if (!view.selection_anchor && view.cursor) {
        view.selection_anchor = view.cursor;
    }
    view.cursor = cell;
    view.cursor_view_row = r;
    view.cursor_view_col = c;
    host_->notify();
}

void DataTable::move_cursor(int64_t row_delta, int64_t col_delta, bool extend) {
    auto step = [](uint64_t from, int64_t delta) -> uint64_t {
        if (delta < 0) return from > static_cast<uint64_t>(-delta) ? from - static_cast<uint64_t>(-delta) : 0;
        return from + static_cast<uint64_t>(delta);
    };
    select_cell(step(view.cursor_view_row, row_delta), step(view.cursor_view_col, col_delta), extend);
}

uint64_t DataTable::last_used_row() const {
    std::optional<uint64_t> text_bottom;
    if (content.text_rows_extent) {
        if (*content.text_rows_extent > 0) text_bottom = *content.text_rows_extent - 1;
    } else {
        for (const auto& [cell, text] : *content.cell_texts) text_bottom = std::max(text_bottom.value_or(0), cell.row);
    }
    const uint64_t n = view.used_rows;
    if (!view.visible_rows.empty()) {
        const uint64_t v = view.visible_rows.back();
        return text_bottom ? std::min(v, *text_bottom) : v;
    }
    if (text_bottom) return n > 0 ? std::max(*text_bottom, n - 1) : *text_bottom;
    if (n > 0) return n - 1;
    if (!view.exact_extent) return 99'999;
    const uint64_t rows = row_count();
    return rows > 0 ? rows - 1 : 0;
}

}  // namespace datatable
