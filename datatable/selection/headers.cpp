// Presses on the grid's headers: whole columns and whole rows selected,
// widened by dragging across headers, the context menu opened on a header,
// and the start of a row-height drag.
#include "datatable/selection/selection.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/point_mode.h"

#include <algorithm>

namespace datatable {

namespace {

uint64_t first_visible_col(const SheetView& view) { return view.visible_cols.empty() ? 0 : view.visible_cols.front(); }
uint64_t headers_last_visible_col(const SheetView& view) { return view.visible_cols.empty() ? 0 : view.visible_cols.back(); }

// The column a whole-row selection reaches: 26 past the last visible column
// unless the sheet shows exactly its extent.
uint64_t row_selection_end(const SheetView& view) {
    return headers_last_visible_col(view) + (view.exact_extent ? 0 : kBlankTrailingCols);
}

}  // namespace

// ---------------------------------------------------------------------------
// Column headers

void DataTable::press_column_header(uint64_t index, bool shift) {
    pointer.context_menu.reset();
    if (shift && pointer.whole_cols_selected) {
        // Only the cursor moves: the column selection widens to this column.
        const uint64_t top = data.dataset ? data_row_at(view, view.frozen_rows) : 0;
        place_cursor(view, Cell{top, data_col_at(view, index)});
        host_->notify();
        return;
    }
    click_column_header(index);
}

void DataTable::click_column_header(uint64_t index) {
    const uint64_t col = data_col_at(view, index);
    // Typing a formula: the whole column's reference goes in.
    const bool editing = edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point;
    if (editing && !edit.edit_buffer.empty() && edit.edit_buffer.front() == '=') {
        replace_point_span(column_range_text(col));
        edit.edit_mode = EditMode::Point;
        edit.pointed_cell = Cell{0, col};
        edit.point_anchor = Cell{last_used_row(), col};
        edit.point_whole_column = true;
        host_->notify();
        return;
    }
    const uint64_t top = data_row_at(view, 0);
    const uint64_t bottom = last_used_row();
    commit_edit(*this);
    // Whole columns are a new selection: the ranges added to the old one go.
    if (!keys.add_mode) view.extra_ranges.clear();
    pointer.whole_rows_selected = false;
    pointer.row_header_drag = false;
    pointer.selecting = false;
    pointer.filling = false;
    pointer.moving_block = false;
    pointer.pending_edit_click.reset();
    if (!(pointer.col_header_drag && pointer.whole_cols_selected)) {
        view.selection_anchor = Cell{bottom, col};
        place_cursor(view, Cell{top, col});
        pointer.col_header_drag = true;
    } else if (view.selection_anchor) {
        const uint64_t old = view.selection_anchor->row;
        view.selection_anchor->row = std::min(old, top);
        place_cursor(view, Cell{std::max(bottom, old), col});
    }
    pointer.whole_cols_selected = true;
    host_->notify();
}

void DataTable::drag_over_column_header(uint64_t index) {
    if (!pointer.col_header_drag || !pointer.whole_cols_selected || !view.selection_anchor) return;
    const uint64_t col = data_col_at(view, index);
    const uint64_t top = data_row_at(view, 0);
    const uint64_t bottom = last_used_row();
    const uint64_t old = view.selection_anchor->row;
    view.selection_anchor->row = std::min(old, top);
    place_cursor(view, Cell{std::max(bottom, old), col});
    host_->notify();
}

void DataTable::column_header_menu(uint64_t index, float x, float y) {
    // A handle's drag is under way: its drop cell is the cursor.
    if (pointer.filling || pointer.moving_block) return;
    const uint64_t col = data_col_at(view, index);
    const auto rect = selection_rect(view);
    if (!(pointer.whole_cols_selected && rect && rect->col0 <= col && col <= rect->col1)) click_column_header(index);
    pointer.col_header_drag = false;
    pointer.context_menu = ContextMenuTarget{0, col, x, y};
    pointer.context_menu_column_header = true;
    host_->notify();
}

// ---------------------------------------------------------------------------
// Row headers

namespace {

// Selects the whole data row, or extends a row-header press in progress
// to it; `start_drag` for a press (a right press starts none).
void select_whole_row(DataTable& sheet, uint64_t row, bool start_drag) {
    SheetView& view = sheet.view;
    GridPointer& p = sheet.pointer;
    commit_edit(sheet);
    // Whole rows are a new selection: the ranges added to the old one go.
    if (!sheet.keys.add_mode) view.extra_ranges.clear();
    p.whole_cols_selected = false;
    p.col_header_drag = false;
    const uint64_t first = first_visible_col(view), far = row_selection_end(view);
    if (p.row_header_drag && p.whole_rows_selected) {
        if (view.selection_anchor) {
            view.selection_anchor->col = first;
            place_cursor(view, Cell{row, far});
        }
    } else {
        view.selection_anchor = Cell{row, far};
        place_cursor(view, Cell{row, first});
        if (start_drag) p.row_header_drag = true;
    }
    p.whole_rows_selected = true;
}

}  // namespace

void DataTable::press_row_header(uint64_t view_row, bool shift) {
    pointer.context_menu.reset();
    const uint64_t row = data_row_at(view, view_row);
    if (shift && pointer.whole_rows_selected) {
        place_cursor(view, Cell{row, first_visible_col(view)});
        host_->notify();
        return;
    }
    select_whole_row(*this, row, true);
    host_->notify();
}

void DataTable::drag_over_row_header(uint64_t view_row) {
    if (!pointer.row_header_drag || !pointer.whole_rows_selected || !view.selection_anchor) return;
    const uint64_t row = data_row_at(view, view_row);
    const uint64_t old = view.selection_anchor->col;
    view.selection_anchor->col = std::min(old, first_visible_col(view));
    place_cursor(view, Cell{row, std::max(headers_last_visible_col(view), old)});
    host_->notify();
}

void DataTable::row_header_menu(uint64_t view_row, float x, float y) {
    // A handle's drag is under way: its drop cell is the cursor.
    if (pointer.filling || pointer.moving_block) return;
    const uint64_t row = data_row_at(view, view_row);
    const auto rect = selection_rect(view);
    const bool inside = pointer.whole_rows_selected && rect && rect->row0 <= row && row <= rect->row1;
    if (!inside) select_whole_row(*this, row, false);
    pointer.row_header_drag = false;
    pointer.context_menu = ContextMenuTarget{row, 0, x, y};
    pointer.context_menu_column_header = false;
    host_->notify();
}

void DataTable::start_row_resize(uint64_t view_row, float y) {
    std::optional<float> height;
    if (auto it = view.row_heights.find(data_row_at(view, view_row)); it != view.row_heights.end()) height = it->second;
    pointer.row_resize_drag = RowResizeDrag{view_row, y, height};
    host_->notify();
}

}  // namespace datatable
