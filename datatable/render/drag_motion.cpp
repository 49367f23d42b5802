// Drag motion: a press on a scrollbar thumb, the pointer's steps while the
// button is held (thumbs, column widths, row heights), and the grid's
// pointer-move rule.
#include "datatable/data_table.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace datatable {

void DataTable::press_thumb(bool horizontal, float pointer_position) {
    const ScrollMetrics m = scroll_metrics(view.viewport_size[0], view.viewport_size[1]);
    if (horizontal) pointer.h_scroll_drag = ThumbDrag{pointer_position, m.scroll_x};
    else pointer.v_scroll_drag = ThumbDrag{pointer_position, m.scroll_y};
    host_->notify();
}

// The first active drag takes the step; nothing changed, nothing notified.
void DataTable::handle_drag_move(float x, float y) {
    GridPointer& p = pointer;
    if (p.h_scroll_drag || p.v_scroll_drag) {
        const ScrollMetrics m = scroll_metrics(view.viewport_size[0], view.viewport_size[1]);
        if (p.h_scroll_drag) {
            const ThumbDrag& d = *p.h_scroll_drag;
            auto target = thumb_drag_target(m.visible_width, m.content_width, d.start_offset, d.start_position, x);
            if (!target || *target == view.scroll_offset[0]) return;
            view.scroll_offset[0] = *target;
            host_->notify();
            return;
        }
        const ThumbDrag& d = *p.v_scroll_drag;
        auto target = thumb_drag_target(m.visible_height, m.content_height, d.start_offset, d.start_position, y);
        // The metrics count every row at the default height; the list moves
        // by the difference, so the thumb stays under the pointer.
        if (!target || std::fabs(*target - m.scroll_y) <= kScrollDeadZone) return;
        ui::RowListState& list = row_list();
        list.scroll_by(static_cast<double>(*target) - static_cast<double>(m.scroll_y));
        if (data.dataset) ensure_rows_loaded(data_row_at(view, list.logical_scroll_top().item + view.frozen_rows));
        host_->notify();
        return;
    }
    if (p.col_resize_drag) {
        ColResizeDrag& d = *p.col_resize_drag;
        const float dx = x - d.last_x;
        d.last_x = x;
        if (dx == 0) return;
        // A column of the sheet past the stored widths (typed into after the
        // list was made) joins the list at the default width; the blank
        // columns after the sheet's keep the default width.
        if (d.col >= view.col_widths.size()) {
            if (view.visible_cols.empty() || d.col > view.visible_cols.back()) return;
            view.col_widths.resize(d.col + 1, kDefaultColWidth);
        }
        float& w = view.col_widths[d.col];
        const float next = std::max(kMinColWidth, w + dx);
        if (next == w) return;
        w = next;
        host_->notify();
        return;
    }
    if (p.row_resize_drag) {
        RowResizeDrag& d = *p.row_resize_drag;
        const uint64_t row = data_row_at(view, d.view_row);
        const float dy = y - d.last_y;
        d.last_y = y;
        auto it = view.row_heights.find(row);
        const float current = it != view.row_heights.end() ? it->second : view.row_height;
        const float next = std::max(kMinRowHeight, current + dy);
        if (it != view.row_heights.end() && next == current) return;
        view.row_heights[row] = next;
        rebuild_row_offsets();
        if (d.view_row >= view.frozen_rows) row_list().remeasure(d.view_row - view.frozen_rows);
        host_->notify();
        return;
    }
    if (p.plot_drag.mode != kNoPlotDrag) {
        const PlotDrag& d = p.plot_drag;
        EmbeddedPlot* plot = plots.find(d.plot_id);
        if (!plot) return;
        const float dx = x - d.press_x, dy = y - d.press_y;
        PlotGeometry g{d.width, d.height, std::max(0.0f, d.left + dx), std::max(0.0f, d.top + dy)};
        if (d.mode != 0) g = plot_resize_geometry(d, dx, dy);
        // Past the listed columns each column has the default width, so a
        // card dragged there lands in its own column.
        std::vector<float> widths = view.col_widths;
        // Hidden columns take no room, as on the grid.
        for (uint64_t c : view.hidden_cols)
            if (c < widths.size()) widths[c] = 0;
        for (double right = std::accumulate(widths.begin(), widths.end(), 0.0); right <= g.left; right += 80.0)
            widths.push_back(80.0f);
        // The card's top counts the rows shown, as its place on the grid
        // does: a hidden row above it takes no room either.
        std::unordered_map<uint64_t, float> heights = view.row_heights;
        for (uint64_t row : view.hidden_rows) heights[row] = 0;
        const CellAtPoint cell = cell_at_point(widths, heights, g.left, g.top, d.row_height);
        const EmbeddedPlot before = *plot;
        plot->anchor_row = cell.row;
        plot->anchor_col = cell.col;
        plot->offset_x = cell.x_offset;
        plot->offset_y = cell.y_offset;
        plot->width = g.width;
        plot->height = g.height;
        if (*plot == before) return;
        // The card renders a resized plot once in its next frame, however
        // many motions arrive before it.
        if (plot->width != before.width || plot->height != before.height) p.plot_resized = plot->id;
        edit.meta_changed = true;
        edit.modified = true;
        host_->notify();
    }
}

PlotGeometry plot_resize_geometry(const PlotDrag& d, float dx, float dy) {
    constexpr float kMinWidth = 80, kMinHeight = 60;
    PlotGeometry g{d.width, d.height, d.left, d.top};
    const uint8_t m = d.mode;
    const bool top = m == 1 || m == 5 || m == 6;
    const bool bottom = m == 2 || m == 7 || m == 8;
    const bool right = m == 3 || m == 5 || m == 7;
    const bool left = m == 4 || m == 6 || m == 8;
    if (top) g.height = std::max(kMinHeight, d.height - dy);
    if (bottom) g.height = std::max(kMinHeight, d.height + dy);
    if (right) g.width = std::max(kMinWidth, d.width + dx);
    // A left or top edge dragged past the sheet's edge stops there: the
    // card grows only as far as column A or row 1, so that its opposite
    // edge stays where it was.
    if (left) g.width = std::max(kMinWidth, std::min(d.width - dx, d.left + d.width));
    if (top) g.height = std::max(kMinHeight, std::min(d.height - dy, d.top + d.height));
    if (left) g.left = std::max(0.0f, d.width - g.width + d.left);
    if (top) g.top = std::max(0.0f, d.height - g.height + d.top);
    return g;
}

void DataTable::pointer_moved(float x, float y, bool left_held) {
    if (!left_held && pointer.drag_active()) {
        // The button went up where the grid did not see it.
        handle_mouse_up();
        return;
    }
    handle_drag_move(x, y);
}

}  // namespace datatable
