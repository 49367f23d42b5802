// Where the overlay layer above a grid's cells places a range of cells: x
// from the display columns with the frozen split and the horizontal scroll,
// y from the body's top item in f64, summing the heights (looked up by data
// row) of the rows on screen only, so a range at row ten million costs what
// one at row ten does. Coordinates are relative to the cell area: x from the
// first column's left edge, y from the top of the body as it shows.
#pragma once

#include "datatable/model/view_state.h"
#include "datatable/render/grid_geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace datatable::overlay {

// A range's rectangle; `clip_left` is the x left of which it is not drawn
// (where the scrolled pane begins, right of the frozen columns' divider,
// for a range that starts in a scrolled column), 0 otherwise.
struct OverlayRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float clip_left = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    friend bool operator==(const OverlayRect&, const OverlayRect&) = default;
};

// How far past the body's edges a clamped range reaches: beyond every
// overhang an overlay item draws (handles, outlines), so a clamped edge is
// never seen.
inline constexpr float kOffscreenMargin = 16;

class DisplayRows;

struct OverlayLayout {
    const SheetView* view = nullptr;
    // The frame's data row -> display row lookup.
    const DisplayRows* rows = nullptr;
    const DisplayColumns* cols = nullptr;
    double scroll_x = 0;
    // The body's first display row (the frozen rows), the item of the body's
    // row list at its top and how far that item is scrolled out.
    uint64_t first_row = 0;
    uint64_t top_item = 0;
    double top_offset = 0;
    // The body's height on screen.
    double body_height = 0;

    // The left edge of display column p.
    float col_left(uint64_t p) const;
    // The height of display row p: its data row's custom height or the
    // default.
    double row_height(uint64_t p) const;
    // The rectangle of display rows r0..r1 and display columns c0..c1
    // (inclusive, r0 <= r1, c0 <= c1): rows above the body are cut at its
    // first row, parts beyond the body's edges clamped to just past them.
    OverlayRect place(uint64_t r0, uint64_t r1, uint64_t c0, uint64_t c1) const;
};

// display_row_of (model/view_state.h) for the items of one frame:
// visible_rows is ascending unless rows were reordered, so a binary search
// finds a row, and only a row it misses costs a check of the order (once
// per frame) and, in a reordered list, a scan.
class DisplayRows {
public:
    explicit DisplayRows(const SheetView& view) : view_(view) {}
    std::optional<uint64_t> of(uint64_t row) const;

private:
    const SheetView& view_;
    mutable std::optional<bool> sorted_;
};

// The display position of a data column in visible_cols; with `past_end`,
// a column at or past the list's length that is not listed stands for
// itself, and an empty list is the identity. None otherwise.
std::optional<uint64_t> display_col_of(const ColumnList& visible_cols, uint64_t col, bool past_end);

}  // namespace datatable::overlay
