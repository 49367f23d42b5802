// Presses and drags on the grid's cells: the left press that selects (and
// starts a selection drag), the pointer entering a cell during a drag, the
// right press that opens the cell menu, the error mark's hover and the
// column filter button.
#include "datatable/selection/selection.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/point_mode.h"

namespace datatable {

namespace {

bool cell_gestures_editor_open(const DataTable& t) {
    return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point;
}

// A handle's press is outside the in-cell editor: the edit is committed
// first, as a press on another cell commits it, so that the fill or move
// takes what was typed and no open editor writes its text back over the
// cells afterwards. False when the editor stays open (a validation rule
// refused the text).
bool handle_press_ends_edit(DataTable& t) {
    if (!cell_gestures_editor_open(t)) return true;
    commit_edit(t);
    return !cell_gestures_editor_open(t);
}

}  // namespace

void DataTable::on_fill_handle_down(uint32_t click_count) {
    if (!handle_press_ends_edit(*this)) {
        host_->notify();
        return;
    }
    pointer.selecting = false;
    if (click_count < 2) {
        pointer.filling = true;
        pointer.fill_source = grown_selection_range(view, *format.merges);
        // The drag grows the selection from the block's first cell. The
        // cursor takes the far corner, so that the selection stays the
        // block until the pointer enters another cell: a selection made
        // upward or leftward would otherwise shrink to its first cell at
        // the press, and the next drag fill from that cell alone.
        if (pointer.fill_source) {
            view.selection_anchor = Cell{pointer.fill_source->row0, pointer.fill_source->col0};
            place_cursor(view, Cell{pointer.fill_source->row1, pointer.fill_source->col1});
        }
    } else {
        pointer.filling = false;
        const std::optional<std::vector<Cell>> changed = pointer.fill_down ? pointer.fill_down(*this) : auto_fill_down();
        if (changed && !changed->empty()) recalc_after_change(*changed, false);
    }
    host_->notify();
}

void DataTable::on_drag_handle_down() {
    if (!handle_press_ends_edit(*this)) {
        host_->notify();
        return;
    }
    pointer.selecting = false;
    pointer.filling = false;
    pointer.moving_block = true;
    pointer.move_source = grown_selection_range(view, *format.merges);
    // Until the pointer enters another cell the block would land where it
    // is: a release without a move drops it in place, wherever in the
    // block the cursor was.
    if (pointer.move_source) {
        place_cursor(view, Cell{pointer.move_source->row0, pointer.move_source->col0});
        view.selection_anchor = Cell{pointer.move_source->row1, pointer.move_source->col1};
    }
    host_->notify();
}

void DataTable::mark_copied() { pointer.copy_marquee = grown_selection_range(view, *format.merges); }

void DataTable::clear_copy_marquee() { pointer.copy_marquee.reset(); }

void DataTable::click_cell(uint64_t row, uint64_t col, bool shift, bool control, uint32_t click_count) {
    // A handle's drag is under way: the press belongs to it.
    if (pointer.filling || pointer.moving_block) return;
    const Cell pressed{row, col};
    // Ctrl+click follows a link (the opener asks before anything but a web
    // or mail address); a plain click on a link only selects its cell.
    if (control && !shift && click_count == 1 && !cell_gestures_editor_open(*this))
        if (auto link = links.hyperlinks->find(pressed); link != links.hyperlinks->end()) {
            follow_hyperlink(link->second.target);
            return;
        }
    editing_state(*this).validation.dropdown.reset();
    pointer.whole_rows_selected = false;
    pointer.whole_cols_selected = false;
    pointer.selected_plot.reset();
    // Selection changes go to the anchor of the merged range pressed.
    Cell cell = pressed;
    if (const auto anchor = format.merges->anchor_of(row, col)) cell = Cell{anchor->first, anchor->second};

    if (shift) {
        pointer.selecting = false;
        pointer.pending_edit_click.reset();
        if (view.cursor) {
            if (!view.selection_anchor) view.selection_anchor = view.cursor;
            place_cursor(view, cell);
        } else {
            place_cursor(view, cell);
            view.selection_anchor.reset();
        }
        host_->notify();
        return;
    }
    const SheetEditState& e = editing_state(*this);
    const Cell edited{e.edit_row, e.edit_col};
    // A plain press starts a new selection: the ranges added to the old one
    // (Shift+F8) go with it, unless ranges are being added, so that Delete
    // or Cut never reach cells no longer selected. A press that points at a
    // reference for a formula leaves the selection alone.
    const bool pointing = cell_gestures_editor_open(*this) && pressed != edited && cell != edited &&
                          !edit.edit_buffer.empty() && edit.edit_buffer.front() == '=';
    if (!pointing && !keys.add_mode) view.extra_ranges.clear();
    if (cell_gestures_editor_open(*this) && pressed != edited && cell != edited) {
        if (edit.edit_buffer.empty() || edit.edit_buffer.front() != '=') {
            commit_edit(*this);
            // A rejected text keeps its editor.
            if (cell_gestures_editor_open(*this) && editing_state(*this).validation_popup) {
                host_->notify();
                return;
            }
            place_cursor(view, cell);
            view.selection_anchor = cell;
            pointer.selecting = false;
            pointer.pending_edit_click.reset();
        } else {
            // Pointing: the clicked cell's reference goes into the formula
            // and a drag from here grows it to a range.
            replace_point_span(cell_reference_text(pressed.row, pressed.col));
            edit.edit_mode = EditMode::Point;
            edit.pointed_cell = pressed;
            edit.point_anchor.reset();
            place_cursor(view, cell);
            view.selection_anchor = cell;
            pointer.selecting = true;
            pointer.pending_edit_click.reset();
        }
        host_->notify();
        return;
    }
    const bool open = cell_gestures_editor_open(*this);
    const bool single_here = view.cursor == cell && (!view.selection_anchor || view.selection_anchor == cell);
    place_cursor(view, cell);
    view.selection_anchor = cell;
    if (click_count >= 2) {
        pointer.pending_edit_click.reset();
        pointer.selecting = false;
        view.selection_anchor.reset();
        if (open) {
            // The editor's whole text, selected and copied.
            edit.edit_anchor = 0;
            edit.edit_cursor = edit.edit_buffer.size();
            if (!edit.edit_buffer.empty()) host_->write_clipboard(ui::ClipboardItem{edit.edit_buffer, std::nullopt, {}});
        } else {
            // Where no edit may start, the double click opens the text
            // for reading.
            const Dataset* d = data.dataset.get();
            const bool data_cell = d && d->data_view && cell.col < d->column_names.size();
            const std::string current = data_cell ? cell_input_text(cell.row, cell.col) : std::string();
            const bool read_only = edit.view_only || (data_cell && (current.empty() || current.front() != '='));
            begin_edit(cell.row, cell.col, std::nullopt, false, read_only);
        }
    } else if (single_here && !open) {
        // The release of this second press opens the editor.
        pointer.pending_edit_click = cell;
        pointer.selecting = true;
    } else {
        pointer.pending_edit_click.reset();
        pointer.selecting = true;
        if (open) edit.edit_anchor.reset();
    }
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
    } else if (pointer.selecting && edit.point_span) {
        // A pointing drag: the reference grows to a range from the first
        // pointed cell.
        if (view.cursor != cell) {
            place_cursor(view, cell);
            if (view.selection_anchor)
                insert_point_range(view.selection_anchor->row, view.selection_anchor->col, row, col);
            changed = true;
        }
    } else if (pointer.selecting && view.selection_anchor != cell) {
        view.selection_anchor = cell;
        changed = true;
    }
    if (changed) host_->notify();
}

void DataTable::cell_context_menu(uint64_t row, uint64_t col, float x, float y) {
    // A handle's drag is under way: its drop cell is the cursor, which a
    // menu press must not move.
    if (pointer.filling || pointer.moving_block) return;
    const std::optional<formula::CellRange> rect = grown_selection_range(view, *format.merges);
    if (!view.cursor || !rect || !contains(*rect, row, col)) {
        place_cursor(view, Cell{row, col});
        view.selection_anchor.reset();
        if (!keys.add_mode) view.extra_ranges.clear();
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
