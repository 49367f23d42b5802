// The grid's geometry and the sheet's scroll operations: display columns,
// the visible span, row spans, scroll metrics, thumbs, the wheel and
// bringing the cursor into view.
#include "datatable/render/grid_geometry.h"

#include "datatable/data_table.h"

#include <algorithm>
#include <cmath>

namespace datatable {

// Sums the listed widths one by one and adds the tail by multiplication, so the cost grows with
// the listed widths and not with p. With widths {50, 0, 80}, left_of(5) is 130 plus two default
// widths.
double DisplayColumns::left_of(uint64_t p) const {
    double x = 0;
    const uint64_t listed = std::min<uint64_t>(p, widths.size());
    for (uint64_t i = 0; i < listed; ++i) x += widths[i];
    if (p > widths.size()) x += static_cast<double>(p - widths.size()) * kDefaultColWidth;
    return x;
}

// Returns the first position at or after `from` whose right edge lies strictly past x, or nothing
// when the columns end before that. A 0 px column can match only where x is already left of its
// own left edge, and skip_empty rules that case out too.
std::optional<uint64_t> DisplayColumns::first_reaching(uint64_t from, double x, bool skip_empty) const {
    double right = left_of(std::min<uint64_t>(from, widths.size()));
    for (uint64_t p = from; p < widths.size(); ++p) {
        right += widths[p];
        if ((!skip_empty || widths[p] > 0) && right > x) return p;
    }
    // The default-width tail, by arithmetic: position start + k spans
    // [base + k w, base + (k + 1) w).
    const uint64_t start = std::max<uint64_t>(from, widths.size());
    if (start >= count()) return std::nullopt;
    const double base = left_of(start);
    const double k = x < base ? 0.0 : std::floor((x - base) / kDefaultColWidth);
    // Compared as doubles before the cast, so an x far past the last column yields nothing instead
    // of an out-of-range conversion.
    if (k >= static_cast<double>(count() - start)) return std::nullopt;
    return start + static_cast<uint64_t>(k);
}

DisplayColumns display_columns(const SheetView& view) {
    DisplayColumns d;
    const ColumnList& visible = view.visible_cols;
    const uint64_t stored = view.col_widths.size();
    // The positions up to the last one showing a column with a stored
    // width are listed; every position after it is a default one.
    uint64_t listed = 0, start = 0;
    for (const ColumnList::Run& r : visible.runs()) {
        // With 5 stored widths and runs of 3 from column 0, 2 from column 10 and 3 from column 4,
        // listed becomes 3, stays 3, then becomes 5 + (5 - 4) = 6. Columns 10 and 11 are listed
        // although they have no stored width, because a stored one follows them.
        if (r.first < stored) listed = start + (std::min<uint64_t>(r.first + r.count, stored) - r.first);
        start += r.count;
    }
    d.widths.reserve(listed);
    for (uint64_t p = 0; p < listed; ++p) {
        const uint64_t c = visible[p];
        // Negative stored widths count as 0, which keeps the column edges from running backwards.
        d.widths.push_back(c < stored ? std::max(0.0f, view.col_widths[c]) : kDefaultColWidth);
    }
    d.tail = visible.size() - listed + (view.exact_extent ? 0 : kBlankTrailingCols);
    // Limited to the real columns, so the blank trailing ones are never frozen. The two widths
    // below come last because left_of reads the list built above; row_header is left for
    // grid_columns to fill in.
    d.frozen = std::min<uint64_t>(view.frozen_cols, visible.size());
    d.frozen_width = static_cast<float>(d.left_of(d.frozen));
    d.total_width = d.left_of(d.count());
    return d;
}

// Counts decimal digits by repeated division: 1234 gives 4, and 0 still gives 1. With 7 px digits
// and 4 px padding, 1234 needs 4 * 7 + 8 + 2 = 38 px, unless the minimum is larger.
float row_header_width(uint64_t largest_row_number, const RowHeaderText& text) {
    uint64_t digits = 1;
    for (uint64_t n = largest_row_number; n >= 10; n /= 10) ++digits;
    const float fitted = std::ceil(static_cast<float>(digits) * text.digit_width + 2 * text.padding + 2);
    return std::max(kMinRowHeaderWidth, fitted);
}

// Both ends of the span are inclusive. With no frozen columns, widths {100, 0, 100} and a scroll
// of 130, first is 2 and first_offset is 30. When nothing is scrollable, first and last both equal
// the frozen count, which is then not a scrollable column.
ColumnSpan visible_span(const DisplayColumns& cols, double scroll_x, float width) {
    const uint64_t n = cols.count(), fc = cols.frozen;
    ColumnSpan span{fc, fc, 0};
    if (n <= fc) return span;
    const double visible = std::max(0.0f, std::max(0.0f, width - cols.row_header) - cols.frozen_width);
    // The first column reaching past the scroll; a 0 px column never is.
    // Edges count from the first scrolled column's left edge.
    const double origin = cols.left_of(fc);
    if (const auto first = cols.first_reaching(fc, origin + scroll_x, true)) {
        span.first = *first;
        span.first_offset = static_cast<float>(scroll_x - (cols.left_of(*first) - origin));
    } else {
        // Scrolled past the last edge: settle on the last column with an offset of 0.
        span.first = n - 1;
    }
    // The match is strict, so a column whose left edge just touches the right side of the view is
    // still included.
    span.last = cols.first_reaching(fc, origin + scroll_x + visible, false).value_or(n - 1);
    return span;
}

// For 200 px visible of 800 scrolled to 300, the thumb is 50 px long (if the minimum allows) and
// sits at 0.5 * (200 - 50) = 75. The divisor of at least 1 covers content that fits the view.
Thumb thumb_geometry(float visible, float content, float scroll) {
    const float size = content > 0 ? std::clamp(visible / content, 0.0f, 1.0f) : 1.0f;
    const float position = std::clamp(scroll / std::max(content - visible, 1.0f), 0.0f, 1.0f);
    Thumb t;
    t.length = std::max(kMinThumbLength, size * visible);
    t.offset = position * (visible - t.length);
    return t;
}

// The inverse of thumb_geometry, worked out from where the drag began and not from the previous
// move. With 200 of 800 px visible and a 50 px thumb, 15 px of pointer travel scrolls 600 / 150 *
// 15 = 60 px.
std::optional<float> thumb_drag_target(float visible, float content, float start_offset, float start_position,
                                       float position) {
    if (!scrollbar_shown(visible, content)) return std::nullopt;
    const float thumb = std::max(std::min(std::max(visible / content, 0.0f), 1.0f) * visible, kMinThumbLength);
    float range = std::max(content - visible, 0.0f);
    float track = std::max(visible - thumb, 1.0f);
    // std::max hands back a NaN first argument, so NaN has to be caught separately before the
    // clamp.
    if (std::isnan(range)) range = 0;
    if (std::isnan(track)) track = 1;
    return std::clamp(start_offset + range / track * (position - start_position), 0.0f, range);
}

double max_scroll_x(const DisplayColumns& cols, float width) {
    const double visible = std::max(0.0f, width - cols.row_header - cols.frozen_width);
    return std::max(0.0, std::max(0.0, cols.scrollable_width()) - visible);
}

// A positive dx scrolls towards the first column.
double wheel_scroll_x(const DisplayColumns& cols, double scroll_x, float dx, float width) {
    return std::min(max_scroll_x(cols, width), std::max(0.0, scroll_x - dx));
}

// ---------------------------------------------------------------------------
// The sheet's members

DisplayColumns DataTable::grid_columns() const {
    DisplayColumns cols = display_columns(view);
    cols.row_header = row_header_width();
    return cols;
}

float DataTable::column_header_bottom() const { return frame.header_bottom->value_or(view.row_height + 1); }

// Depends on the scroll position, so the header can widen as larger row numbers come into view.
// Each row is checked because display order need not follow row numbers.
float DataTable::row_header_width() const {
    // The rows the body can show at its height (none shorter than the
    // least row height) from the list's top item, and the frozen ones.
    const auto in_view = static_cast<uint64_t>(std::max(0.0f, view.viewport_size[1]) / kMinRowHeight) + 2;
    const uint64_t frozen = std::min<uint64_t>(view.frozen_rows, in_view);
    const uint64_t body = body_row_count();
    const uint64_t first = std::min<uint64_t>(row_list().logical_scroll_top().item, body);
    const uint64_t last = std::min(body, first + in_view);
    uint64_t largest = 1;
    for (uint64_t p = 0; p < frozen; ++p) largest = std::max(largest, data_row_at(view, p) + 1);
    for (uint64_t p = first; p < last; ++p) largest = std::max(largest, data_row_at(view, view.frozen_rows + p) + 1);
    return datatable::row_header_width(largest, view.row_header_text);
}

// Takes every row at the default height, then corrects for the stored heights that fall in the
// span: 10 rows of 20 with one of 50 give 200 + 30 = 230. The cost follows the number of stored
// heights, not count.
double DataTable::row_span_height(uint64_t first, uint64_t count, double base, double default_height) const {
    double sum = base + static_cast<double>(count) * default_height;
    for (const auto& [row, h] : view.row_heights) {
        const std::optional<uint64_t> p = display_row_of(view, row);
        if (p && *p >= first && *p - first < count) sum += h - default_height;
    }
    return sum;
}

ScrollMetrics DataTable::scroll_metrics(float width, float height) const {
    const DisplayColumns cols = grid_columns();
    const float h = view.row_height;
    const float frozen_height = h * static_cast<float>(view.frozen_rows);
    const ui::RowListTop top = row_list().logical_scroll_top();
    ScrollMetrics m;
    m.visible_width = std::max(0.0f, width - cols.row_header - kScrollbarThickness - cols.frozen_width);
    m.visible_height = std::max(0.0f, height - kMetricsHeaderHeight - kScrollbarThickness - frozen_height);
    m.content_width = static_cast<float>(std::max(0.0, cols.scrollable_width()));
    // Content height and scroll_y both count rows at the standard height, which keeps them on one
    // scale: at 20 px rows, top item 5 with offset 7 is 107.
    m.content_height = static_cast<float>(static_cast<double>(h) * static_cast<double>(body_row_count()));
    m.scroll_x = view.scroll_offset[0];
    m.scroll_y = static_cast<float>(top.offset + static_cast<double>(h) * static_cast<double>(top.item));
    m.body_top = kMetricsHeaderHeight + frozen_height;
    return m;
}

void DataTable::scroll_cursor_into_view(float viewport_width) {
    // The row list holds only the body, so its items are display rows less the frozen ones. A
    // cursor in a frozen row needs no vertical scroll.
    if (view.cursor_view_row >= view.frozen_rows) row_list().scroll_to_reveal_item(view.cursor_view_row - view.frozen_rows);
    const DisplayColumns cols = grid_columns();
    const uint64_t c = view.cursor_view_col;
    if (c >= cols.frozen) {
        const double left = cols.left_of(c) - cols.left_of(cols.frozen);
        const double width = cols.width(c);
        const double visible = std::max(0.0f, viewport_width - cols.row_header - cols.frozen_width);
        double x = view.scroll_offset[0];
        // Moves by the least amount: a column cut off on the left aligns left, one cut off on the
        // right aligns right. With 300 px visible and no scroll, a 100 px column at 350 scrolls to
        // 150.
        if (x > left) x = left;
        else if (left + width > visible + x) x = left + width - visible;
        view.scroll_offset[0] = std::clamp(x, 0.0, max_scroll_x(cols, viewport_width));
    }
    if (data.dataset) ensure_rows_loaded(data_row_at(view, view.cursor_view_row));
}

// Only the stronger axis scrolls, and a tie goes to the vertical. Returns whether the position
// changed, so a wheel turn at the end of the range gives false.
bool DataTable::scroll_wheel(float dx, float dy) {
    if (std::fabs(dx) > std::fabs(dy)) {
        if (std::fabs(dx) <= kScrollDeadZone) return false;
        const double next = wheel_scroll_x(grid_columns(), view.scroll_offset[0], dx, view.viewport_size[0]);
        if (next == view.scroll_offset[0]) return false;
        view.scroll_offset[0] = next;
        return true;
    }
    if (std::fabs(dy) <= kScrollDeadZone) return false;
    ui::RowListState& list = row_list();
    const double before = list.scroll_offset();
    list.scroll_by(-dy);
    // Done after scrolling, so that the rows requested are those at the new top.
    if (data.dataset) ensure_rows_loaded(data_row_at(view, list.logical_scroll_top().item + view.frozen_rows));
    return list.scroll_offset() != before;
}

void DataTable::rebuild_row_offsets() {
    ui::RowListState& list = row_list();
    list.set_item_count(body_row_count());
    std::vector<std::pair<size_t, double>> heights;
    for (const auto& [row, h] : view.row_heights) {
        const std::optional<uint64_t> p = display_row_of(view, row);
        // Heights of frozen rows and of rows without a display position are left out. With 2
        // frozen rows, display row 7 is list item 5.
        if (p && *p >= view.frozen_rows) heights.emplace_back(*p - view.frozen_rows, h);
    }
    list.set_heights(view.row_height, heights);
}

}  // namespace datatable
