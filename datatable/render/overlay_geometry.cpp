// The overlay's cell-to-pixel mapping.
#include "datatable/render/overlay_geometry.h"

#include <algorithm>

namespace datatable::overlay {

float OverlayLayout::col_left(uint64_t p) const {
    const DisplayColumns& c = *cols;
    const uint64_t n = std::min<uint64_t>(p, c.count());
    if (p < c.frozen) return static_cast<float>(c.left_of(n));
    const double x = c.scrolled_left() + (c.left_of(std::max(n, c.frozen)) - c.left_of(c.frozen));
    return static_cast<float>(x - scroll_x);
}

double OverlayLayout::row_height(uint64_t p) const {
    const uint64_t row = data_row_at(*view, p);
    const auto h = view->row_heights.find(row);
    return h != view->row_heights.end() ? h->second : view->row_height;
}

OverlayRect OverlayLayout::place(uint64_t r0, uint64_t r1, uint64_t c0, uint64_t c1) const {
    OverlayRect out;
    // Columns: the first clamped to the count, the last to the last column.
    const uint64_t count = cols->count();
    const uint64_t first = std::min(c0, count);
    const uint64_t last = count > 0 ? std::min(c1, count - 1) : 0;
    out.left = col_left(first);
    // The right edge is the last column's own left edge plus its width, so
    // a range ending in the frozen columns does not move with the scroll.
    out.width = count == 0 ? 0.0f : std::max(0.0f, col_left(last) + cols->width(last) - out.left);
    // A range from the frozen columns into the scrolled ones keeps its
    // frozen part whole however far the rest scrolls under it: its right
    // edge never comes left of the frozen columns' end.
    if (first < cols->frozen && last >= cols->frozen)
        out.width = std::max(out.width, cols->frozen_width - out.left);
    if (first >= cols->frozen && cols->frozen > 0) out.clip_left = cols->scrolled_left();

    // Rows: a range ending above the body is a 0-high line at the body's
    // first row; one starting there is drawn from it.
    const uint64_t view_first = first_row + top_item;
    const double above = -top_offset - kOffscreenMargin;
    const double below = body_height + kOffscreenMargin;
    auto top_of_first_row = [&] { return top_item == 0 ? -top_offset : above; };
    if (r1 < first_row) {
        out.top = static_cast<float>(top_of_first_row());
        out.height = 0;
        return out;
    }
    const uint64_t start = std::max(r0, first_row);
    // The y of display row p's top, walking from the view's first row and
    // stopping past the body's bottom.
    double y = -top_offset;
    uint64_t p = view_first;
    auto walk_to = [&](uint64_t target) {
        while (p < target && y <= below) y += row_height(p++);
        return p < target ? below : y;
    };
    const double top = start < view_first ? (start == first_row && top_item == 0 ? -top_offset : above) : walk_to(start);
    const double bottom = r1 + 1 <= view_first ? above : walk_to(r1 + 1);
    out.top = static_cast<float>(std::min(top, below));
    out.height = static_cast<float>(std::max(0.0, std::min(bottom, below) - out.top));
    return out;
}

std::optional<uint64_t> DisplayRows::of(uint64_t row) const {
    const std::vector<uint64_t>& rows = view_.visible_rows;
    if (rows.empty()) return row;
    const auto at = std::lower_bound(rows.begin(), rows.end(), row);
    if (at != rows.end() && *at == row) return static_cast<uint64_t>(at - rows.begin());
    if (!sorted_) sorted_ = std::is_sorted(rows.begin(), rows.end());
    if (!*sorted_) return display_position(rows, row);
    if (row > rows.back()) return rows.size() + (row - rows.back() - 1);
    return std::nullopt;
}

std::optional<uint64_t> display_col_of(const ColumnList& visible_cols, uint64_t col, bool past_end) {
    if (visible_cols.empty()) return past_end ? std::optional<uint64_t>(col) : std::nullopt;
    if (const auto at = visible_cols.position_of(col)) return at;
    if (past_end && col >= visible_cols.size()) return col;
    return std::nullopt;
}

}  // namespace datatable::overlay
