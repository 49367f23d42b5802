// The end of every pointer gesture: the grid's release, and a move without
// the button that finds a gesture whose release the grid never saw.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/selection.h"

#include <cmath>
#include <utility>

namespace datatable {

void DataTable::record_col_resize(const ColResizeDrag& drag) {
    const float width = drag.col < view.col_widths.size() ? view.col_widths[drag.col] : drag.width_before;
    if (width == drag.width_before) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::ColWidths;
    entry.columns = {drag.col};
    entry.widths_before = {drag.width_before};
    entry.widths_after = {width};
    record(std::move(entry));
}

void DataTable::record_row_resize(const RowResizeDrag& drag) {
    const uint64_t row = data_row_at(view, drag.view_row);
    std::optional<float> height;
    if (auto it = view.row_heights.find(row); it != view.row_heights.end()) height = it->second;
    if (height == drag.height_before) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::RowHeights;
    if (drag.height_before) entry.heights_before[row] = *drag.height_before;
    if (height) entry.heights_after[row] = *height;
    entry.indexes = {row};
    record(std::move(entry));
}

bool DataTable::cancel_gesture() {
    GridPointer& p = pointer;
    bool cancelled = false;
    if (p.h_scroll_drag) {
        view.scroll_offset[0] = p.h_scroll_drag->start_offset;
        p.h_scroll_drag.reset();
        cancelled = true;
    }
    if (p.v_scroll_drag) {
        const ScrollMetrics m = scroll_metrics(view.viewport_size[0], view.viewport_size[1]);
        const double back = static_cast<double>(p.v_scroll_drag->start_offset) - static_cast<double>(m.scroll_y);
        if (std::abs(back) > kScrollDeadZone) row_list().scroll_by(back);
        p.v_scroll_drag.reset();
        cancelled = true;
    }
    // The block stays where it was, selected as at the press.
    if (p.moving_block) {
        if (const auto source = std::exchange(p.move_source, std::nullopt)) {
            place_cursor(view, Cell{source->row0, source->col0});
            view.selection_anchor = Cell{source->row1, source->col1};
        }
        p.moving_block = false;
        cancelled = true;
    }
    if (p.filling) {
        if (p.fill_source) {
            view.selection_anchor = Cell{p.fill_source->row0, p.fill_source->col0};
            place_cursor(view, Cell{p.fill_source->row1, p.fill_source->col1});
        }
        p.filling = false;
        cancelled = true;
    }
    if (auto drag = std::exchange(p.col_resize_drag, std::nullopt)) {
        if (drag->col < view.col_widths.size()) view.col_widths[drag->col] = drag->width_before;
        cancelled = true;
    }
    if (auto drag = std::exchange(p.row_resize_drag, std::nullopt)) {
        const uint64_t row = data_row_at(view, drag->view_row);
        if (drag->height_before) view.row_heights[row] = *drag->height_before;
        else view.row_heights.erase(row);
        rebuild_row_offsets();
        if (drag->view_row >= view.frozen_rows) row_list().remeasure(drag->view_row - view.frozen_rows);
        cancelled = true;
    }
    if (const uint8_t mode = std::exchange(p.plot_drag.mode, kNoPlotDrag); mode != kNoPlotDrag) {
        const PlotDrag& d = p.plot_drag;
        if (EmbeddedPlot* plot = plots.find(d.plot_id)) {
            if (put_plot_place(*plot, PlotPlace{d.anchor_row, d.anchor_col, d.offset_x, d.offset_y, d.width, d.height}))
                p.plot_resized = plot->id;
        }
        cancelled = true;
    }
    if (p.selecting || p.row_header_drag || p.col_header_drag) cancelled = true;
    p.selecting = false;
    p.row_header_drag = false;
    p.col_header_drag = false;
    p.pending_edit_click.reset();
    if (cancelled) host_->notify();
    return cancelled;
}

// Every step runs, in this order; a step acts only on its own gesture.
void DataTable::handle_mouse_up() {
    GridPointer& p = pointer;
    bool changed = false;
    // 1. Scrollbar thumbs.
    if (p.h_scroll_drag || p.v_scroll_drag) {
        p.h_scroll_drag.reset();
        p.v_scroll_drag.reset();
        changed = true;
    }
    // 2. The drag handle's block move: the arrays it moved are drawn again
    // at their new anchors; nothing else is evaluated but what it changed.
    if (p.moving_block) {
        for (const Cell& a : move_block()) {
            refresh_cached_formula(a.row, a.col);
            if (!spill.formula_cache.count(a) && content.cell_texts->count(a)) recalc_after_change({a}, false);
        }
        if (recalc.refresh_plots) recalc.refresh_plots(*this);
        p.moving_block = false;
        changed = true;
    }
    // 3. The fill handle's fill.
    if (p.filling) {
        const std::vector<Cell> filled = fill_series();
        if (!filled.empty()) recalc_after_change(filled, false);
        p.filling = false;
        changed = true;
    }
    // 4. A second press on the selected cell opens its editor.
    if (std::optional<Cell> click = std::exchange(p.pending_edit_click, std::nullopt)) {
        const bool single = view.cursor == *click && view.selection_anchor == *click;
        const bool editing = edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point;
        if (single && !editing) {
            p.selecting = false;
            view.selection_anchor.reset();
            begin_edit(click->row, click->col, std::nullopt, false, false);
            changed = true;
        }
    }
    // 5. Selection drags over cells and headers.
    if (p.selecting || p.row_header_drag || p.col_header_drag) changed = true;
    p.selecting = false;
    p.row_header_drag = false;
    p.col_header_drag = false;
    // 6. A pointing drag ends (a header pick keeps pointing).
    if (edit.point_span && !edit.point_whole_column) {
        stop_pointing(*this);
        changed = true;
    }
    // 7. A plot card's move or resize; a resized plot is rendered at its
    // final size by its card's next frame. A card the drag left elsewhere
    // is one undo step.
    if (const uint8_t mode = std::exchange(p.plot_drag.mode, kNoPlotDrag); mode != kNoPlotDrag) {
        const PlotDrag& d = p.plot_drag;
        if (const EmbeddedPlot* plot = plots.find(d.plot_id)) {
            if (mode != 0) p.plot_resized = d.plot_id;
            const PlotPlace before{d.anchor_row, d.anchor_col, d.offset_x, d.offset_y, d.width, d.height};
            if (const PlotPlace after = plot_place_of(*plot); after != before) {
                HistoryEntry entry;
                entry.kind = HistoryKind::Cells;
                entry.plot_places.push_back(PlotPlaceChange{d.plot_id, before, after});
                record(std::move(entry));
            }
        }
        changed = true;
    }
    // 8, 9. Column and row resizes change the sheet's layout; a drag that
    // moved the border is one undo step, as setting the width is.
    if (auto drag = std::exchange(p.col_resize_drag, std::nullopt)) {
        record_col_resize(*drag);
        edit.meta_changed = true;
        edit.modified = true;
        changed = true;
    }
    if (auto drag = std::exchange(p.row_resize_drag, std::nullopt)) {
        record_row_resize(*drag);
        edit.meta_changed = true;
        edit.modified = true;
        changed = true;
    }
    // 10. The selection for the application, unless one waits already.
    if (!p.pending_selection_report && view.cursor)
        p.pending_selection_report = SelectionReport{*view.cursor, view.selection_anchor.value_or(*view.cursor)};
    if (changed) host_->notify();
}

}  // namespace datatable
