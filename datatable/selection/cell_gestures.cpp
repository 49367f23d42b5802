// Presses and drags on the grid's cells: the left press that selects (and
// starts a selection drag), the pointer entering a cell during a drag, the
// right press that opens the cell menu, the error mark's hover and the
// column filter button.
#include "datatable/selection/selection.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"

namespace datatable {

namespace {

bool editor_open(const DataTable& t) {
    return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point;
}

}  // namespace

void DataTable::on_fill_handle_down(uint32_t click_count) {
    pointer.selecting = false;
    if (click_count < 2) {
        pointer.filling = true;
        pointer.fill_source = grown_selection_range(view, *format.merges);
        // The drag grows the selection from the block's first cell.
        if (pointer.fill_source) view.selection_anchor = Cell{pointer.fill_source->row0, pointer.fill_source->col0};
    } else {
        pointer.filling = false;
        if (pointer.fill_down)
            if (const std::optional<std::vector<Cell>> changed = pointer.fill_down(*this); changed && !changed->empty())
                recalc_after_change(*changed, false);
    }
    host_->notify();
}

void DataTable::on_drag_handle_down() {
    pointer.selecting = false;
    pointer.filling = false;
    pointer.moving_block = true;
    pointer.move_source = grown_selection_range(view, *format.merges);
    host_->notify();
}

void DataTable::mark_copied() { pointer.copy_marquee = grown_selection_range(view, *format.merges); }

void DataTable::clear_copy_marquee() { pointer.copy_marquee.reset(); }

void DataTable::click_cell(uint64_t row, uint64_t col, bool shift, bool control, uint32_t click_count) {
    (void)control;
    // A handle's drag is under way: the press belongs to it.
    if (pointer.filling || pointer.moving_block) return;
    const Cell cell{row, col};
    const bool single_here = view.cursor == cell && (!view.selection_anchor || view.selection_anchor == cell);
    if (editor_open(*this)) {
        const SheetEditState& e = editing_state(*this);
        // A press inside the open editor's own cell leaves the edit alone.
        if (e.edit_row == row && e.edit_col == col) return;
        commit_edit(*this);
    }
    pointer.whole_rows_selected = false;
    pointer.whole_cols_selected = false;
    pointer.row_header_drag = false;
    pointer.col_header_drag = false;
    pointer.pending_edit_click.reset();
    if (shift && view.cursor) {
        view.selection_anchor = cell;
    } else {
        place_cursor(view, cell);
        view.selection_anchor = cell;
        if (click_count >= 2) {
            // Where no edit may start, the double click opens the text
            // for reading.
            const Dataset* d = data.dataset.get();
            const bool data_cell = d && d->data_view && col < d->column_names.size();
            const std::string current = data_cell ? cell_input_text(row, col) : std::string();
            const bool read_only = edit.view_only || (data_cell && (current.empty() || current.front() != '='));
            begin_edit(row, col, std::nullopt, false, read_only);
        } else if (single_here) {
            pointer.pending_edit_click = cell;
        }
    }
    pointer.selecting = !editor_open(*this);
    host_->notify();
}

void DataTable::drag_over_cell(uint64_t row, uint64_t col) {
    bool changed = false;
    if (pointer.hovered_error.hovered) {
        pointer.hovered_error.hovered = false;
        changed = true;
    }
    const Cell cell{row, col};
    if (pointer.moving_block && pointer.move_source) {
        const formula::CellRange& s = *pointer.move_source;
        const Cell far{row + (s.row1 - s.row0), col + (s.col1 - s.col0)};
        if (view.cursor != cell || view.selection_anchor != far) {
            place_cursor(view, cell);
            view.selection_anchor = far;
            changed = true;
        }
    } else if (pointer.filling && pointer.fill_source) {
        const Cell top_left{pointer.fill_source->row0, pointer.fill_source->col0};
        if (view.cursor != cell || view.selection_anchor != top_left) {
            view.selection_anchor = top_left;
            place_cursor(view, cell);
            changed = true;
        }
    } else if (pointer.selecting && view.selection_anchor != cell) {
        view.selection_anchor = cell;
        changed = true;
    }
    if (changed) host_->notify();
}

void DataTable::cell_context_menu(uint64_t row, uint64_t col, float x, float y) {
    const std::optional<formula::CellRange> rect = grown_selection_range(view, *format.merges);
    if (!view.cursor || !rect || !contains(*rect, row, col)) {
        place_cursor(view, Cell{row, col});
        view.selection_anchor.reset();
        pointer.whole_rows_selected = false;
        pointer.whole_cols_selected = false;
    }
    pointer.context_menu = ContextMenuTarget{row, col, x, y};
    pointer.context_menu_column_header = false;
    host_->notify();
}

void DataTable::hover_error_cell(bool hovered, uint64_t row, uint64_t col) {
    const HoveredError next{hovered, row, col};
    if (pointer.hovered_error == next) return;
    pointer.hovered_error = next;
    host_->notify();
}

void DataTable::toggle_filter_popup(uint64_t col) {
    if (filter.filter_popup == col) {
        filter.filter_popup.reset();
        filter.filter_popup_query.clear();
    } else {
        filter.filter_popup = col;
        collect_filter_values(col);
    }
    host_->notify();
}

}  // namespace datatable
