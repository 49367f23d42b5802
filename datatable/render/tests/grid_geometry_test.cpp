// The grid's geometry: the visible span, scroll metrics, thumbs, the wheel,
// bringing the cursor into view, row spans by display position in f64, and
// a grid with no rows or columns at all.
#include "datatable/render/grid_geometry.h"

#include "datatable/data_table.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace datatable {
namespace {

using testing::make_sheet;

// Display columns of the given widths, shown exactly (no blank trailing
// columns), the first `frozen` frozen.
DisplayColumns columns(std::vector<float> widths, uint64_t frozen) {
    // The position in `widths` doubles as the data column number, so a span expected by a test can
    // be read directly as indices into the case's list. `exact_extent` keeps display_columns from
    // appending blank columns, which would change both the count and the last reachable column.
    SheetView v;
    v.col_widths = widths;
    v.visible_cols.clear();
    for (uint64_t c = 0; c < widths.size(); ++c) v.visible_cols.push_back(c);
    v.exact_extent = true;
    v.frozen_cols = frozen;
    return display_columns(v);
}

// All widths passed here include 48 px that the columns don't get, hence the 48 + n form. In the
// first case columns show from 100 to 300 px: column 1 starts at 80, leaving an offset of 20, and
// column 3 (240 to 320) is the last one touched.
TEST(GridGeometry, VisibleSpan) {
    struct Case {
        const char* name;
        std::vector<float> widths;
        uint64_t frozen;
        float scroll_x;
        float width;
        ColumnSpan span;
    } cases[] = {
        {"scrolled 20 px into column 1", std::vector<float>(10, 80), 0, 100, 48 + 200, {1, 3, 20}},
        {"no visible width", std::vector<float>(10, 80), 1, 0, 48 + 80, {1, 1, 0}},
        {"every column frozen", std::vector<float>(3, 80), 3, 0, 1280, {3, 3, 0}},
        {"a 0 px column is never first", {0, 0, 80, 80}, 0, 0, 48 + 100, {2, 3, 0}},
        {"scrolled past the end", std::vector<float>(3, 80), 0, 1000, 1280, {2, 2, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(visible_span(columns(c.widths, c.frozen), c.scroll_x, c.width), c.span) << c.name;
    // `end` is one past `last` but capped at the column count, so here it equals `first` and a
    // loop from `first` to `end` runs zero times. Reading `last` directly would name a column that
    // doesn't exist.
    EXPECT_EQ((ColumnSpan{3, 3, 0}).end(3), 3u) << "nothing to build when every column is frozen";
    EXPECT_EQ((ColumnSpan{0, 0, 0}).end(0), 0u) << "nor in an empty grid";
}

// With B hidden, 25 of the 26 data columns remain and 26 blank ones follow. B's width of 33 must
// not appear anywhere: the total is 24 columns of 80, C's 44 and the blank columns at 80.
TEST(GridGeometry, DisplayColumnsSkipHiddenColumnsAndAddTheBlankOnes) {
    DataTable sheet = make_sheet();
    sheet.view.col_widths[1] = 33;
    sheet.view.col_widths[2] = 44;
    sheet.view.hidden_cols = {1};
    sheet.rebuild_visible_cols();
    const DisplayColumns d = display_columns(sheet.view);
    ASSERT_EQ(d.count(), 25u + 26u);
    EXPECT_EQ(d.widths[1], 44) << "position 1 shows column C with C's width";
    EXPECT_EQ(data_col_at(sheet.view, 1), 2u);
    EXPECT_EQ(data_col_at(sheet.view, 25), 26u) << "the blank columns follow Z as AA, AB ...";
    EXPECT_DOUBLE_EQ(d.total_width, 24 * 80 + 44 + 26 * 80);
}

TEST(GridGeometry, ScrollMetricsOfAPlainSheet) {
    DataTable sheet = make_sheet();
    // The width is 1280 - 48 - 10 = 1222 and the height 800 - 24 - 10 = 766; the content is 52
    // columns of 80 and 100,000 rows of 20.
    EXPECT_EQ(sheet.scroll_metrics(1280, 800), (ScrollMetrics{1222, 766, 4160, 2'000'000, 0, 0, 24}));
    sheet.view.frozen_rows = 2;
    sheet.view.frozen_cols = 1;
    // Frozen rows and columns leave both the visible and the content size: one column takes 80
    // from each width, two rows take 40 from each height, and the last field grows by those 40 to
    // 64.
    EXPECT_EQ(sheet.scroll_metrics(1280, 800), (ScrollMetrics{1142, 726, 4080, 20.0f * 99'998, 0, 0, 64}));
    EXPECT_EQ(sheet.scroll_metrics(40, 30).visible_width, 0) << "never negative";
}

TEST(GridGeometry, Thumbs) {
    struct Geometry {
        float visible, content, scroll;
        float offset, length;
    } geometry[] = {
        {1000, 10'000, 0, 0, 100},
        {1000, 10'000, 9000, 900, 100},
        {1000, 10'000, 20'000, 900, 100},  // scrolled past the range: resting at the end
        {766, 2'000'000, 0, 0, 24},        // very long content keeps the minimum
    };
    // The length is the visible share of the track, 1000 * 1000 / 10,000 = 100, which leaves 900
    // px of travel for 9000 px of scrolling. In the last case the share would be about 0.3 px, so
    // the 24 px minimum applies.
    for (const Geometry& g : geometry) {
        const Thumb t = thumb_geometry(g.visible, g.content, g.scroll);
        EXPECT_FLOAT_EQ(t.offset, g.offset) << g.content << " " << g.scroll;
        EXPECT_FLOAT_EQ(t.length, g.length) << g.content << " " << g.scroll;
    }
    EXPECT_FALSE(scrollbar_shown(1000, 1000));
    EXPECT_FALSE(scrollbar_shown(1000, 1000.5f)) << "fits within half a pixel";
    EXPECT_TRUE(scrollbar_shown(1000, 1000.75f));
    EXPECT_FALSE(scrollbar_shown(0, 500)) << "nothing visible";

    struct Drag {
        float visible, content, to;
        std::optional<float> target;
    } drags[] = {
        {0, 500, 10, std::nullopt},             // no visible width: drags do nothing
        {1000, 1000.5f, 10, std::nullopt},      // the content fits
        {1000, 10'000, 1, 10},                  // a pixel of thumb is ten of content
        {1000, 10'000, -50, 0},                 // clamped at the start
        {1000, 10'000, 5000, 9000},             // and at the end
    };
    // An empty result differs from a target of 0: the first leaves the scroll position alone, the
    // second moves to the start. A drag to 5000 would ask for 50,000 and is held at 10,000 - 1000.
    for (const Drag& d : drags) EXPECT_EQ(thumb_drag_target(d.visible, d.content, 0, 0, d.to), d.target) << d.to;
}

// Negative deltas scroll forward. Only the larger axis acts, so -30, -40 leaves the columns still,
// and the result is false when clamping leaves the position unchanged, even for a delta beyond the
// dead zone.
TEST(GridGeometry, WheelTakesTheDominantAxisPastAHalfPixel) {
    struct Case {
        float dx, dy;
        float scroll_x;
        double list_offset;
        bool scrolled;
    } cases[] = {
        {-30, 0, 30, 0, true},
        {-0.5f, 0, 0, 0, false},          // the dead zone
        {-30, -40, 0, 40, true},          // mostly vertical: the rows scroll
        {0, 0.5f, 0, 0, false},
        {10, 0, 0, 0, false},             // not before the first column
        {-1e6f, 0, 4160 - 1232, 0, true},  // the last column's right edge at the view's
    };
    for (const Case& c : cases) {
        DataTable sheet = make_sheet();
        // scroll_wheel takes no size, so the limit of 4160 - 1232 = 2928 comes from this stored
        // viewport.
        sheet.view.viewport_size = {1280, 800};
        EXPECT_EQ(sheet.scroll_wheel(c.dx, c.dy), c.scrolled) << c.dx << " " << c.dy;
        EXPECT_FLOAT_EQ(sheet.view.scroll_offset[0], c.scroll_x) << c.dx << " " << c.dy;
        EXPECT_DOUBLE_EQ(sheet.view.grid_rows.scroll_offset(), c.list_offset) << c.dx << " " << c.dy;
    }
}

TEST(GridGeometry, OneColumnListForLayoutMetricsAndTheWheel) {
    DataTable sheet = make_sheet();
    sheet.view.viewport_size = {1280, 800};
    sheet.view.col_widths.resize(30, 80);  // widths past the visible columns count for nothing
    sheet.view.frozen_cols = 2;
    sheet.scroll_wheel(-1e6f, 0);
    const DisplayColumns cols = display_columns(sheet.view);
    const ColumnSpan span = visible_span(cols, sheet.view.scroll_offset[0], 1280);
    EXPECT_EQ(span.last, cols.count() - 1) << "the last column is reachable";
    // The metrics' scroll range is the wheel's, less the 10 px bar.
    const ScrollMetrics m = sheet.scroll_metrics(1280, 800);
    // With two columns frozen the content is 4000 and the visible width 1062, so 4000 - 1062 - 10
    // = 2928.
    EXPECT_FLOAT_EQ(m.content_width - m.visible_width - kScrollbarThickness, sheet.view.scroll_offset[0]);
}

TEST(GridGeometry, CursorIntoView) {
    DataTable sheet = make_sheet();
    sheet.view.cursor_view_col = 20;  // 1600 .. 1680
    // The view moves just far enough: a column beyond the right edge is aligned by its right side,
    // and one beyond the left edge by its left side, as column 2 is below.
    sheet.scroll_cursor_into_view(1280);
    EXPECT_FLOAT_EQ(sheet.view.scroll_offset[0], 1680 - 1232);
    sheet.view.cursor_view_col = 2;
    sheet.scroll_cursor_into_view(1280);
    EXPECT_FLOAT_EQ(sheet.view.scroll_offset[0], 160);
    // A frozen column or row scrolls nothing.
    sheet.view.frozen_cols = 3;
    sheet.view.frozen_rows = 5;
    sheet.view.cursor_view_col = 1;
    sheet.view.cursor_view_row = 2;
    // Both offsets are nonzero before the call, so a reset to 0 would show up as well.
    sheet.view.grid_rows.scroll_to_offset(300);
    sheet.scroll_cursor_into_view(1280);
    EXPECT_FLOAT_EQ(sheet.view.scroll_offset[0], 160);
    EXPECT_DOUBLE_EQ(sheet.view.grid_rows.scroll_offset(), 300);
}

TEST(GridGeometry, RowSpansReadHeightsByDataRow) {
    DataTable sheet = make_sheet();
    sheet.view.visible_rows = {0, 1, 2, 5, 6, 7, 8};  // rows 3 and 4 hidden
    sheet.view.row_heights = {{7, 45.0f}};
    // The second argument is a number of rows, not an end position: six rows from 0 take in
    // position 5, five stop short of it.
    EXPECT_DOUBLE_EQ(sheet.row_span_height(0, 6, 0, 20), 5 * 20 + 45) << "data row 7 shows at position 5";
    EXPECT_DOUBLE_EQ(sheet.row_span_height(0, 5, 0, 20), 100);
    EXPECT_DOUBLE_EQ(sheet.row_span_height(8, 2, 0, 20), 40) << "past the list the rows follow one by one";
    // row_span_height found the custom height without this call; the list's own offsets are
    // brought up to date here.
    sheet.rebuild_row_offsets();
    EXPECT_DOUBLE_EQ(sheet.view.grid_rows.height(5), 45);
}

TEST(GridGeometry, TenMillionRowsInWholePixels) {
    DataTable sheet = make_sheet();
    sheet.view.used_rows = 10'000'000;
    sheet.view.row_heights = {{9'999'990, 33.0f}};
    sheet.rebuild_row_offsets();
    ASSERT_EQ(sheet.view.grid_rows.item_count(), 10'000'000u);
    // The tall row lies above the measured point and adds 13 to its 20. The sum, 199,999,913,
    // needs a double: floats of that size are 16 apart and would lose the 13.
    const double expected = 9'999'995.0 * 20 + 13;
    EXPECT_DOUBLE_EQ(sheet.row_span_height(0, 9'999'995, 0.5, 20), expected + 0.5);
    EXPECT_DOUBLE_EQ(sheet.view.grid_rows.item_top(9'999'995), expected);
}

TEST(GridGeometry, AnEmptyGridHasNothingToScrollOrSelect) {
    DataTable sheet = make_sheet();
    // The flag drops the blank rows and columns too, so a sheet with nothing in it has none left
    // once both rebuilds have run.
    sheet.view.exact_extent = true;
    sheet.rebuild_visible_cols();
    sheet.rebuild_row_offsets();
    ASSERT_TRUE(sheet.view.visible_cols.empty());
    EXPECT_EQ(sheet.body_row_count(), 0u);
    const DisplayColumns cols = display_columns(sheet.view);
    EXPECT_EQ(cols.count(), 0u);
    EXPECT_EQ(visible_span(cols, 0, 1280), (ColumnSpan{0, 0, 0}));
    const ScrollMetrics m = sheet.scroll_metrics(1280, 800);
    EXPECT_FALSE(scrollbar_shown(m.visible_width, m.content_width));
    EXPECT_FALSE(scrollbar_shown(m.visible_height, m.content_height));
    // The cursor is compared with its earlier value, so the check doesn't depend on where a new
    // sheet puts it.
    const std::optional<Cell> cursor = sheet.view.cursor;
    sheet.select_cell(5, 5, false);
    sheet.move_cursor(1, 1, true);
    sheet.tab_key(false, 1280);
    sheet.scroll_cursor_into_view(1280);
    EXPECT_EQ(sheet.view.cursor, cursor) << "no cell to move to";
    EXPECT_EQ(sheet.last_used_row(), 0u);
}

}  // namespace
}  // namespace datatable
