// The geometry of a sheet's grid, told once for the whole frame: its fixed
// sizes, the display columns with their widths and the frozen split, the
// span of columns in view at a horizontal scroll, the scroll metrics the
// scrollbars use, the thumbs' geometry and drag rule, and the wheel's
// horizontal rule. Pure functions of the view; DataTable's grid members
// (scroll_metrics, scroll_cursor_into_view, scroll_wheel) apply them.
#pragma once

#include "datatable/model/view_state.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace datatable {

// The row header's least width; it widens for row numbers that need more.
inline constexpr float kMinRowHeaderWidth = 48;
// The header height the scroll metrics count (the header row itself is as
// tall as its cells).
inline constexpr float kMetricsHeaderHeight = 24;
inline constexpr float kScrollbarThickness = 10;
inline constexpr float kDefaultColWidth = 80;
inline constexpr uint64_t kBlankTrailingCols = 26;
inline constexpr float kMinThumbLength = 24;
inline constexpr float kMinColWidth = 20;
inline constexpr float kMinRowHeight = 12;
// A wheel or thumb movement this small (px) scrolls nothing.
inline constexpr float kScrollDeadZone = 0.5f;

// The divider right of a row's frozen part, px.
inline constexpr float kFrozenDividerWidth = 2;

// The columns a frame lays out left to right: the visible columns, then 26
// blank ones unless the sheet shows exactly its extent. Layout, metrics and
// the wheel's limit all read this one list. Only the positions up to the
// last column with a stored width are listed; the `tail` after them are
// all kDefaultColWidth wide, so a sheet used far to the right lays out as
// cheaply as a narrow one.
struct DisplayColumns {
    std::vector<float> widths;  // by display position, the first ones
    uint64_t tail = 0;          // default-width positions after `widths`
    uint64_t frozen = 0;        // frozen_cols, capped at the visible columns
    float frozen_width = 0;     // their summed width
    double total_width = 0;     // all display columns
    // The row header's width, where the columns start: the sheet's
    // DataTable::grid_columns fits it to the rows in view.
    float row_header = kMinRowHeaderWidth;

    uint64_t count() const { return widths.size() + tail; }
    float width(uint64_t p) const { return p < widths.size() ? widths[p] : kDefaultColWidth; }
    // The left edge of position p from the first column's, px (p may be
    // count(), the right edge of the last).
    double left_of(uint64_t p) const;
    // The first position from `from` whose right edge lies past `x` (same
    // origin as left_of), skipping 0 px columns when `skip_empty`; none
    // when every one ends at or before x.
    std::optional<uint64_t> first_reaching(uint64_t from, double x, bool skip_empty) const;
    // The width of the scrollable columns.
    double scrollable_width() const { return total_width - frozen_width; }
    // Where the scrolled columns' pane begins, from the first column's left
    // edge: right of the frozen columns and their divider.
    float scrolled_left() const { return frozen > 0 ? frozen_width + kFrozenDividerWidth : 0; }
};

DisplayColumns display_columns(const SheetView& view);

// The row header's width for the largest row number it shows: that
// number's digits at `text.digit_width` each, `text.padding` on both sides
// and the 1 px border with a pixel to spare, never less than
// kMinRowHeaderWidth.
float row_header_width(uint64_t largest_row_number, const RowHeaderText& text);

// The scrollable columns in view: `first` .. `last` inclusive, with
// `first_offset` px of the first scrolled out at the left.
struct ColumnSpan {
    uint64_t first = 0;
    uint64_t last = 0;
    float first_offset = 0;
    // One past the last column to build (none when first is past the end).
    uint64_t end(uint64_t count) const { return first < count ? std::min(last, count - 1) + 1 : first; }
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// W is the grid's width; the visible width is W less the row header
// (cols.row_header) and the frozen columns (no scrollbar subtracted).
ColumnSpan visible_span(const DisplayColumns& cols, double scroll_x, float width);

// What the scrollbars show, px.
struct ScrollMetrics {
    float visible_width = 0;
    float visible_height = 0;
    float content_width = 0;
    float content_height = 0;
    float scroll_x = 0;
    float scroll_y = 0;
    float body_top = 0;
    friend bool operator==(const ScrollMetrics&, const ScrollMetrics&) = default;
};

// Whether a bar shows: something to see and more than half a pixel hidden.
inline bool scrollbar_shown(float visible, float content) {
    return visible > 0 && content > visible + kScrollDeadZone;
}

// A thumb along its track: offset from the track's start and length.
struct Thumb {
    float offset = 0;
    float length = 0;
};
Thumb thumb_geometry(float visible, float content, float scroll);

// The scroll offset a thumb drag asks for with the pointer at `position`;
// none when the content fits (or nothing is visible).
std::optional<float> thumb_drag_target(float visible, float content, float start_offset,
                                       float start_position, float position);

// The horizontal scroll after a wheel step of `dx` px: clamped to the
// scrollable width beyond the visible width (W less the row header and the
// frozen columns).
double wheel_scroll_x(const DisplayColumns& cols, double scroll_x, float dx, float width);

// The largest horizontal scroll at grid width W.
double max_scroll_x(const DisplayColumns& cols, float width);

}  // namespace datatable
