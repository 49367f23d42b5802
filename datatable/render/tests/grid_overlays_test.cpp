// The overlay above a plain sheet's cells in an offscreen window: where a
// range lands (frozen columns and rows, scrolling, hidden rows and custom
// heights, rows far down), the selection with its fill and drag handles
// and their presses, the copy marquee, the outlines of a formula being
// typed, the edited cell and the pointed range, and the formula popup.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/preview/range_source.h"
#include "datatable/render/autocomplete_modal.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/render/overlay_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable {
namespace {

using overlay::OverlayLayout;
using overlay::OverlayRect;
using testing::GridTest;

std::string grid_overlays_cid(const char* prefix, uint64_t row, uint64_t col) {
    return prefix + std::to_string((row << 32) | col);
}

uint32_t rgb_of(ui::Hsla c) { return c.to_rgba().to_u32(); }

// --- placement, without a window

struct LayoutFixture {
    SheetView view;
    DisplayColumns cols;
    OverlayLayout layout;

    explicit LayoutFixture(uint64_t frozen_cols = 0, float scroll_x = 0) {
        for (uint64_t c = 0; c < 30; ++c) view.visible_cols.push_back(c);
        view.frozen_cols = frozen_cols;
        cols.widths.assign(30, 80);
        cols.frozen = frozen_cols;
        cols.frozen_width = 80.0f * static_cast<float>(frozen_cols);
        cols.total_width = 2400;
        layout.view = &view;
        layout.cols = &cols;
        layout.scroll_x = scroll_x;
        layout.body_height = 600;
    }
};

TEST(OverlayPlacement, LeftEdgesWithAndWithoutFrozenColumns) {
    struct Case {
        uint64_t frozen;
        float scroll;
        uint64_t col;
        float left;
        float clip_left;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},       {0, 0, 3, 240, 0},     {0, 100, 3, 140, 0},
        // The scrolled columns begin right of the 2 px divider after A:B.
        {2, 0, 1, 80, 0},      {2, 0, 2, 162, 162},   {2, 100, 1, 80, 0},
        // Column C scrolled under A:B: left of the divider, clipped there.
        {2, 100, 2, 62, 162},  {2, 100, 4, 222, 162},
    };
    for (const Case& c : cases) {
        LayoutFixture f(c.frozen, c.scroll);
        const OverlayRect r = f.layout.place(0, 0, c.col, c.col);
        EXPECT_EQ(r.left, c.left) << c.frozen << " " << c.scroll << " " << c.col;
        EXPECT_EQ(r.width, 80) << c.frozen << " " << c.scroll << " " << c.col;
        EXPECT_EQ(r.clip_left, c.clip_left) << c.frozen << " " << c.scroll << " " << c.col;
    }
}

// Without laid-out columns a range has no width.
TEST(OverlayPlacement, NoColumnsNoWidth) {
    LayoutFixture f;
    f.cols.widths.clear();
    f.cols.total_width = 0;
    EXPECT_EQ(f.layout.place(0, 0, 3, 5).width, 0);
}

// Rows: tops from the body's top item, a range from the frozen band drawn
// from the body's top, one ending there 0 high, custom heights looked up by
// data row while rows are hidden, and parts past the body clamped.
TEST(OverlayPlacement, RowsFromTheTopItem) {
    LayoutFixture f;
    f.view.frozen_rows = 2;
    f.layout.first_row = 2;
    struct Case {
        uint64_t top_item;
        double offset;
        uint64_t r0, r1;
        float top, height;
    };
    const Case cases[] = {
        {0, 0, 2, 2, 0, 20},    {0, 0, 4, 5, 40, 40},  {0, 5, 2, 2, -5, 20},
        {0, 0, 0, 3, 0, 40},    // from the band: the body's top
        {0, 0, 0, 1, 0, 0},     // wholly in the band
        {3, 0, 5, 5, 0, 20},    {3, 4, 6, 6, 16, 20},
        // Above the view: clamped past its top edge.
        {10, 0, 2, 12, -overlay::kOffscreenMargin, 20 + overlay::kOffscreenMargin},
        {10, 0, 3, 4, -overlay::kOffscreenMargin, 0},
    };
    for (const Case& c : cases) {
        f.layout.top_item = c.top_item;
        f.layout.top_offset = c.offset;
        const OverlayRect r = f.layout.place(c.r0, c.r1, 0, 0);
        EXPECT_EQ(r.top, c.top) << c.top_item << " " << c.r0 << ".." << c.r1;
        EXPECT_EQ(r.height, c.height) << c.top_item << " " << c.r0 << ".." << c.r1;
    }
    // Below the view: from the row's top to just past the body's bottom.
    f.layout.top_item = 0;
    f.layout.top_offset = 0;
    const OverlayRect tall = f.layout.place(30, 500, 0, 0);
    EXPECT_EQ(tall.top, 560);
    EXPECT_EQ(tall.bottom(), 600 + overlay::kOffscreenMargin);
    const OverlayRect gone = f.layout.place(400, 500, 0, 0);
    EXPECT_GE(gone.top, 600);
}

TEST(OverlayPlacement, CustomHeightsWithHiddenRowsLandOnTheirRows) {
    LayoutFixture f;
    // Data row 2 hidden: display rows 0, 1, 2, 3 show data rows 0, 1, 3, 4.
    f.view.visible_rows = {0, 1, 3, 4, 5};
    f.view.row_heights = {{2, 100}, {3, 50}};
    EXPECT_EQ(display_row_of(f.view, 3), 2u);
    EXPECT_EQ(display_row_of(f.view, 2), std::nullopt);
    EXPECT_EQ(display_row_of(f.view, 9), 8u) << "past the list the rows follow one by one";
    // The frame's lookup agrees, in an ascending list and in a reordered one.
    for (const std::vector<uint64_t>& order : {std::vector<uint64_t>{0, 1, 3, 4, 5}, std::vector<uint64_t>{4, 0, 5, 1, 3}}) {
        f.view.visible_rows = order;
        const overlay::DisplayRows rows(f.view);
        for (uint64_t row = 0; row < 12; ++row) EXPECT_EQ(rows.of(row), display_row_of(f.view, row)) << row;
    }
    f.view.visible_rows = {0, 1, 3, 4, 5};
    const OverlayRect r = f.layout.place(2, 2, 0, 0);
    EXPECT_EQ(r.top, 40) << "the hidden row's height counts for nothing";
    EXPECT_EQ(r.height, 50) << "display row 2 is data row 3";
    EXPECT_EQ(f.layout.place(3, 3, 0, 0).top, 90);
}

TEST(OverlayPlacement, RowsTenMillionDownKeepTheirPixels) {
    LayoutFixture f;
    f.layout.top_item = 9'899'995;
    f.layout.top_offset = 0.5;
    const OverlayRect r = f.layout.place(9'900'000, 9'900'001, 0, 0);
    EXPECT_EQ(r.top, 99.5f);
    EXPECT_EQ(r.height, 40);
}

// --- in the window

class GridOverlaysTest : public GridTest {
protected:
    void type(uint64_t row, uint64_t col, std::string text) {
        change([&](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, row, col, std::move(text))); });
    }
    void select(Cell a, Cell b) {
        change([&](DataTable& t) {
            t.view.cursor = a;
            t.view.selection_anchor = b;
        });
    }
    const ui::Style& style(const std::string& id) {
        const ui::Style* s = window->style(id);
        EXPECT_TRUE(s) << id;
        static const ui::Style none;
        return s ? *s : none;
    }
    // The union of the cell boxes of a range of a plain sheet's body.
    ui::Bounds cells(uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        const ui::Bounds a = bounds(grid_overlays_cid("e", r0, c0)), b = bounds(grid_overlays_cid("e", r1, c1));
        return ui::Bounds{{a.left(), a.top()}, {b.right() - a.left(), b.bottom() - a.top()}};
    }
    uint32_t pixel(float x, float y) { return window->image().pixel(static_cast<int>(x), static_cast<int>(y)); }
};

// With frozen columns the selection lies on the cells it selects, on
// either side of the divider and with the columns scrolled.
TEST_F(GridOverlaysTest, SelectionOnCellsBesideFrozenColumns) {
    change([](DataTable& t) { t.set_freeze(0, 2); });
    struct Case {
        Cell a, b;
    };
    const Case cases[] = {{{3, 1}, {3, 1}}, {{3, 2}, {3, 2}}, {{4, 4}, {6, 5}}};
    // The frozen columns' cells carry ids of their own.
    auto box = [&](Cell c) { return bounds(grid_overlays_cid(c.col < 2 ? "ef" : "e", c.row, c.col)); };
    for (float scroll : {0.0f, 30.0f}) {
        change([&](DataTable& t) { t.view.scroll_offset[0] = scroll; });
        for (const Case& c : cases) {
            select(c.a, c.b);
            const ui::Bounds a = box(c.a), b = box(c.b);
            EXPECT_EQ(bounds("selection"), (ui::Bounds{a.origin, {b.right() - a.left(), b.bottom() - a.top()}}))
                << scroll << " " << c.a.row << "," << c.a.col;
        }
    }
}

TEST_F(GridOverlaysTest, SelectionOutlineAndHandles) {
    select(Cell{9, 1}, Cell{11, 3});
    const ui::Bounds want = cells(9, 1, 11, 3);
    const ui::Bounds sel = bounds("selection");
    EXPECT_EQ(sel, want);
    const ui::Style& s = style("selection");
    EXPECT_EQ(s.border_widths.top, 1);
    EXPECT_EQ(s.border_widths.left, 1);
    EXPECT_EQ(s.border_color, theme.accent);
    EXPECT_EQ(rgb_of(theme.accent), 0x1f6db5ffu);
    const ui::Bounds fill = bounds("fill-handle");
    EXPECT_EQ(fill, (ui::Bounds{{want.right() - 3, want.bottom() - 3}, {7, 7}}));
    EXPECT_EQ(pixel(fill.left() + 3, fill.top() + 3), 0x1f6db5ffu);
    // The outline lies on the cells' edges.
    const ui::Image& img = window->draw();
    EXPECT_EQ(img.pixel(int(want.left()) + 20, int(want.top())), 0x1f6db5ffu);
    EXPECT_EQ(img.pixel(int(want.left()), int(want.top()) + 10), 0x1f6db5ffu);
    const ui::Bounds strip = bounds("drag-handle");
    EXPECT_EQ(strip, (ui::Bounds{{want.left(), want.top() - 7}, {want.width(), 14}}));
}

// The ranges added to the selection by Shift+F8 are drawn on their cells,
// tinted and outlined in the accent colour, until a plain press starts a
// new selection.
TEST_F(GridOverlaysTest, AddedRangesAreDrawnOnTheirCells) {
    const auto at = [&](uint64_t r, uint64_t c) { return center(grid_overlays_cid("e", r, c)); };
    click(at(20, 6));
    click(at(9, 1));
    window->simulate_keystrokes("shift-f8");
    click(at(11, 3), ui::Modifiers{.shift = true});
    window->simulate_keystrokes("shift-f8");
    redraw();
    ASSERT_TRUE(has("selection-extra-0"));
    EXPECT_EQ(bounds("selection-extra-0"), cells(9, 1, 11, 3));
    const ui::Style& extra = style("selection-extra-0");
    EXPECT_EQ(extra.border_widths.top, 1);
    EXPECT_EQ(extra.border_color, theme.accent);
    ASSERT_TRUE(extra.background);
    EXPECT_FLOAT_EQ(extra.background->a, 0.12f);
    EXPECT_FALSE(has("selection-extra-1"));
    click(at(15, 5));
    EXPECT_FALSE(has("selection-extra-0"));
}

// Other collaborators' selections: a tinted box per entry with its name tag
// inside the box's corner when the box starts within 13 px of the cell
// area's top, above it otherwise; an empty name still has a tag; a
// selection wholly in the frozen band is not drawn.
TEST_F(GridOverlaysTest, PeerSelectionsWithTheirTags) {
    change([](DataTable& t) {
        t.collab.peer_selections = {
            PeerSelection{"Ada", Cell{0, 1}, Cell{1, 2}, {0.3f, 0.7f, 0.5f}},
            PeerSelection{"", Cell{9, 4}, Cell{9, 4}, {0.6f, 0.7f, 0.5f}},
        };
    });
    ASSERT_TRUE(has("peer-0"));
    EXPECT_EQ(bounds("peer-0"), cells(0, 1, 1, 2));
    const ui::Style& box = style("peer-0");
    EXPECT_EQ(box.border_widths.top, 1);
    EXPECT_FLOAT_EQ(box.background->a, 0.14f);
    const ui::Bounds tag = bounds("peer-tag-0");
    // Insets count from inside the box's 1 px border.
    EXPECT_EQ(tag.top(), bounds("peer-0").top() + 1 + 1) << "inside at the top";
    EXPECT_EQ(tag.right(), bounds("peer-0").right() - 1 - 1);
    EXPECT_EQ(window->text("peer-tag-0"), "Ada");
    ASSERT_TRUE(has("peer-tag-1")) << "an empty name still has a tag";
    EXPECT_EQ(bounds("peer-1"), cells(9, 4, 9, 4));
    EXPECT_EQ(bounds("peer-tag-1").top(), bounds("peer-1").top() + 1 - 13) << "above the box";
    EXPECT_EQ(bounds("peer-tag-1").right(), bounds("peer-1").right() - 1 + 1);
    EXPECT_GT(bounds("peer-tag-1").width(), 0);
    change([](DataTable& t) { t.view.frozen_rows = 2; });
    EXPECT_FALSE(has("peer-0")) << "wholly in the frozen band";
    EXPECT_TRUE(has("peer-1"));
}

// A selection inside a merged range is drawn around it; one whose first or
// last row is filtered out is not drawn; columns past visible_cols are.
TEST_F(GridOverlaysTest, SelectionOverMergesHiddenRowsAndPaddingColumns) {
    change([](DataTable& t) {
        auto m = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        m->add(sheetcore::MergeRange{4, 2, 3, 2});
        t.format.merges = std::move(m);
    });
    select(Cell{5, 3}, Cell{5, 3});
    const ui::Bounds anchor = bounds(grid_overlays_cid("e", 4, 2));
    EXPECT_EQ(bounds("selection"), (ui::Bounds{anchor.origin, {160, 60}}));

    change([](DataTable& t) {
        t.view.hidden_rows = {7};
        t.rebuild_visible_rows();
    });
    select(Cell{7, 0}, Cell{9, 0});
    EXPECT_FALSE(has("selection"));
    select(Cell{6, 0}, Cell{7, 0});
    EXPECT_FALSE(has("selection"));
    select(Cell{6, 0}, Cell{8, 0});
    EXPECT_EQ(bounds("selection").height(), 40) << "the hidden row in between adds nothing";

    const uint64_t past = t().view.visible_cols.size() + 1;
    select(Cell{1, past}, Cell{1, past});
    EXPECT_TRUE(has("selection"));
}

// The handles' presses: the fill handle starts a fill drag from the grown
// selection (anchored at its first cell) and its double click fills down;
// the drag handle starts a move with a dashed outline; the release clears
// the flags. The cell under a handle sees none of its presses.
TEST_F(GridOverlaysTest, HandlePresses) {
    std::vector<Cell> filled_down;
    int fills = 0;
    change([&](DataTable& t) {
        t.pointer.fill_down = [&](DataTable&) -> std::optional<std::vector<Cell>> {
            ++fills;
            return std::vector<Cell>{};
        };
    });
    select(Cell{3, 2}, Cell{1, 1});
    press(center("fill-handle"));
    EXPECT_TRUE(t().pointer.filling);
    EXPECT_FALSE(t().pointer.selecting);
    EXPECT_EQ(t().pointer.fill_source, (formula::CellRange{1, 1, 3, 2}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{1, 1}));
    EXPECT_EQ(t().view.cursor, (Cell{3, 2}));
    drag_to(center(grid_overlays_cid("e", 6, 2)));
    EXPECT_EQ(t().view.cursor, (Cell{6, 2}));
    release(center(grid_overlays_cid("e", 6, 2)));
    EXPECT_FALSE(t().pointer.filling);

    // The double click.
    const ui::Point h = center("fill-handle");
    press(h);
    release(h);
    press(h);
    EXPECT_FALSE(t().pointer.filling);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << "the cell under the handle opened no editor";
    release(h);

    select(Cell{9, 1}, Cell{11, 3});
    press(center("drag-handle"));
    EXPECT_TRUE(t().pointer.moving_block);
    EXPECT_EQ(t().pointer.move_source, (formula::CellRange{9, 1, 11, 3}));
    // Dashed 2 px, 8 on and 5 off along the top edge, no border.
    EXPECT_EQ(style("selection").border_widths.top, 0);
    const ui::Bounds b = bounds("selection");
    const ui::Image& img = window->draw();
    const int y = int(b.top()) + 1, x0 = int(b.left()) + 1;
    for (int x = x0; x < x0 + 8; ++x) EXPECT_EQ(img.pixel(x, y), 0x1f6db5ffu) << x - x0;
    for (int x = x0 + 8; x < x0 + 13; ++x) EXPECT_NE(img.pixel(x, y), 0x1f6db5ffu) << x - x0;
    drag_to(center(grid_overlays_cid("e", 14, 4)));
    EXPECT_EQ(t().view.cursor, (Cell{14, 4}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{16, 6}));
    release(center(grid_overlays_cid("e", 14, 4)));
    EXPECT_FALSE(t().pointer.moving_block);
    EXPECT_EQ(style("selection").border_widths.top, 1);
}

// Pointing with the selection as the picked range fills it with the first
// reference colour at a fifth of its alpha; `accent` without a palette.
TEST_F(GridOverlaysTest, PickingFillsWithTheFirstReferenceColour) {
    select(Cell{2, 2}, Cell{3, 3});
    change([](DataTable& t) { t.edit.edit_mode = EditMode::Picking; });
    EXPECT_EQ(*style("selection").background, theme.formula_refs[0].opacity(0.2f));
    EXPECT_EQ(style("selection").border_widths.top, 0);
    configs::Config c = testing::light_config();
    c.theme.formula_refs.clear();
    configs::install_config(app, std::move(c));
    redraw();
    EXPECT_EQ(*style("selection").background, theme.accent.opacity(0.2f));
}

// A selection scrolled under the frozen columns is cut at their edge, one
// starting in a frozen column is not; one in the frozen rows keeps only
// its part below them.
TEST_F(GridOverlaysTest, FrozenPanesCutScrolledItems) {
    change([](DataTable& t) {
        t.apply_freeze(2, 2);
        t.view.scroll_offset[0] = 40;
    });
    select(Cell{5, 2}, Cell{5, 2});
    const ui::Bounds frozen_edge = bounds(grid_overlays_cid("efc", 0, 1));
    const ui::Bounds sel = bounds("selection");
    EXPECT_LT(sel.left(), frozen_edge.right());
    const ui::Image& img = window->draw();
    EXPECT_NE(img.pixel(int(sel.left()), int(sel.top()) + 10), 0x1f6db5ffu) << "not drawn over column B";
    EXPECT_EQ(img.pixel(int(sel.right()) - 1, int(sel.top()) + 10), 0x1f6db5ffu);
    select(Cell{5, 1}, Cell{5, 1});
    const ui::Bounds b1 = bounds(grid_overlays_cid("ef", 5, 1));
    const ui::Image& img2 = window->draw();
    EXPECT_EQ(img2.pixel(int(b1.left()), int(b1.top()) + 10), 0x1f6db5ffu) << "a frozen column's selection is not cut";
    // Rows 0..3: from the body's top, two rows high; rows 0..1: 0 high.
    select(Cell{0, 0}, Cell{3, 0});
    const ui::Bounds body = bounds("data-table-rows");
    EXPECT_EQ(bounds("selection").top(), body.top());
    EXPECT_EQ(bounds("selection").height(), 40);
    select(Cell{0, 0}, Cell{1, 0});
    EXPECT_EQ(bounds("selection").top(), body.top());
    EXPECT_EQ(style("selection").height, ui::px(0)) << "0 high (its 1 px border still shows)";
    EXPECT_TRUE(has("fill-handle"));
}

// A range from the frozen column A into the scrolled ones keeps its frozen
// part whole as the rest scrolls under it: a selection of A6:C8 shrank to
// 42 px of A at a scroll of 200 px, and a merged A2:C3 block with its text
// and fill was cut to the same 42 px, the anchor's empty box showing
// beside it. Both now cover A whatever the scroll.
TEST_F(GridOverlaysTest, ARangeAcrossTheFrozenSplitKeepsItsFrozenPart) {
    type(1, 0, "Merged title");
    change([](DataTable& t) {
        t.view.cursor = Cell{1, 0};
        t.view.selection_anchor = Cell{2, 2};
        EXPECT_TRUE(t.merge_selection(MergeMode::All, true));
        t.apply_style_to_selection(
            sheetcore::StyleChange::with_color(sheetcore::StyleChange::Kind::FillColor, sheetcore::Rgba{1, 1, 0, 1}));
        t.view.frozen_cols = 1;
    });
    select(Cell{5, 0}, Cell{7, 2});
    const std::string block = grid_overlays_cid("merged-block", 1, 0);
    for (const float scroll : {0.0f, 60.0f, 120.0f, 200.0f, 600.0f}) {
        SCOPED_TRACE(scroll);
        change([&](DataTable& t) { t.view.scroll_offset[0] = scroll; });
        const ui::Bounds a6 = bounds(grid_overlays_cid("ef", 5, 0)), sel = bounds("selection");
        EXPECT_FLOAT_EQ(sel.left(), a6.left());
        EXPECT_GE(sel.right(), a6.right()) << "the whole of A6:A8 outlined";
        const ui::Bounds a2 = bounds(grid_overlays_cid("ef", 1, 0)), b = bounds(block);
        EXPECT_FLOAT_EQ(b.left(), a2.left());
        EXPECT_GE(b.right(), a2.right()) << "the block over the whole of A2:A3";
        const ui::Image& img = window->draw();
        EXPECT_EQ(img.pixel(int(a2.right()) - 3, int(a2.top()) + 30), 0xffff00ffu) << "A3's right end in the block's fill";
        EXPECT_EQ(window->text(block).value_or(""), "Merged title");
    }
}

// Custom heights with a hidden row above: the outline lands on the row's
// own box.
TEST_F(GridOverlaysTest, CustomHeightsAndHiddenRowsInTheWindow) {
    change([](DataTable& t) {
        t.view.row_heights[2] = 50;
        t.view.row_heights[6] = 34;
        t.view.hidden_rows = {4};
        t.rebuild_visible_rows();
        t.rebuild_row_offsets();
    });
    select(Cell{6, 1}, Cell{7, 2});
    EXPECT_EQ(bounds("selection"), cells(6, 1, 7, 2));
    EXPECT_EQ(bounds("selection").height(), 54);
}

// A Data View of ten million rows: the selection at row 9,900,000 lands on
// its row, as at row 100.
TEST_F(GridOverlaysTest, SelectionFarDownADataView) {
    change([](DataTable& t) { t.load_dataset(datatable::range_data_view(10'000'000)); });
    redraw();
    for (const uint64_t row : {uint64_t{100}, uint64_t{9'900'000}}) {
        change([&](DataTable& t) {
            t.view.cursor = Cell{row, 1};
            t.view.selection_anchor = Cell{row, 1};
            t.view.data_view_rows.scroll_to({row - 5, 0});
        });
        redraw();
        const ui::Bounds header = bounds("rn" + std::to_string(row));
        EXPECT_EQ(bounds("selection").top(), header.top()) << row;
        EXPECT_EQ(bounds("selection").height(), header.height()) << row;
    }
}

TEST_F(GridOverlaysTest, CopyMarquee) {
    select(Cell{1, 1}, Cell{2, 2});
    change([](DataTable& t) { t.mark_copied(); });
    EXPECT_EQ(bounds("copy-marquee"), cells(1, 1, 2, 2));
    const ui::Style& s = style("copy-marquee");
    EXPECT_EQ(s.border_widths.left, 2);
    EXPECT_EQ(s.border_style, ui::BorderStyle::Dashed);
    EXPECT_EQ(s.border_color, theme.accent);
    change([](DataTable& t) { t.view.visible_cols.clear(); });
    EXPECT_FALSE(has("copy-marquee"));
    change([](DataTable& t) {
        t.rebuild_visible_cols();
        t.clear_copy_marquee();
    });
    EXPECT_FALSE(has("copy-marquee"));
    // A new copy moves it; loading a data set drops it.
    select(Cell{4, 0}, Cell{4, 0});
    change([](DataTable& t) { t.mark_copied(); });
    EXPECT_EQ(bounds("copy-marquee"), cells(4, 0, 4, 0));
    change([](DataTable& t) { t.load_dataset(datatable::range_data_view(100)); });
    EXPECT_FALSE(t().pointer.copy_marquee);
}

// A formula typed into C5: its references outlined in their slot colours,
// the edited cell outlined, the ghost text after the buffer and the popup
// under the cell.
// The signature popup shows the call the caret is in when an argument
// before it holds a quoted text or sheet name with a parenthesis.
TEST_F(GridOverlaysTest, TheSignatureIsThatOfTheCallAroundQuotedParentheses) {
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        {"=ROUND(IF(A1=\")\",1,2),", "ROUND("},
        {"=ROUND(\"(\"&A1,", "ROUND("},
        {"=IF(LEFT(A1,1)=\"(\",", "IF("},
        {"=ROUND(SUM('Q1 (old)'!A1:A3),", "ROUND("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        change([&](DataTable& t) { open_cell_editor(t, 4, 2, c.typed); });
        EXPECT_EQ(t().edit.assist.completion_mode, CompletionMode::Signature);
        ASSERT_TRUE(has("ac-item-0"));
        EXPECT_EQ(window->text("ac-item-0").value_or("").rfind(c.name, 0), 0u) << window->text("ac-item-0").value_or("");
        change([](DataTable& t) { reset_edit_state(t); });
    }
}

TEST_F(GridOverlaysTest, FormulaEditMarkersAndPopup) {
    change([](DataTable& t) { open_cell_editor(t, 4, 2, "=SUM(B2:B4)+su"); });
    EXPECT_EQ(bounds("formula-ref0"), cells(1, 1, 3, 1));
    const ui::Style& ref = style("formula-ref0");
    EXPECT_EQ(ref.border_widths.top, 1.5f);
    EXPECT_EQ(ref.border_color, theme.formula_refs[0]);
    EXPECT_EQ(rgb_of(theme.formula_refs[0]), 0x1f6db5ffu);
    EXPECT_EQ(bounds("edit-cell-outline"), cells(4, 2, 4, 2));
    EXPECT_EQ(style("edit-cell-outline").border_widths.top, 2);
    EXPECT_EQ(style("edit-cell-outline").border_color, theme.cursor_border);
    EXPECT_EQ(window->text("edit-ghost"), "MIFS(");
    ASSERT_TRUE(has("ac"));
    EXPECT_EQ(bounds("ac").top(), cells(4, 2, 4, 2).bottom());
    EXPECT_EQ(bounds("ac").left(), cells(4, 2, 4, 2).left());
    EXPECT_EQ(bounds("ac-modal").width(), 420);
    EXPECT_EQ(window->text("ac-item-0").value_or(""), "SUMIFS(sum_range, range1, criteria1, ...)");
    EXPECT_EQ(style("ac-item-0").background, theme.autocomplete_sel_bg);

    // Hovering the second row highlights it; a press accepts it.
    window->dispatch_mouse_move({center("ac-item-1"), std::nullopt, {}});
    redraw();
    EXPECT_EQ(t().edit.assist.completion_index, 1u);
    press(center("ac-item-1"));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B2:B4)+SUMPRODUCT(");
    EXPECT_EQ(t().edit.assist.completion_mode, CompletionMode::Signature);
    // A row of the signature popup accepts nothing: its press points at
    // the cell beneath, C6.
    ASSERT_TRUE(has("ac-item-0"));
    EXPECT_TRUE(bounds("ac-item-0").contains(center(grid_overlays_cid("e", 5, 2))));
    press(center(grid_overlays_cid("e", 5, 2)));
    release(center(grid_overlays_cid("e", 5, 2)));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B2:B4)+SUMPRODUCT(C6");
    EXPECT_EQ(t().edit.assist.completion_mode, CompletionMode::Signature);
    // The close control takes its own press.
    press(center("ac-close"));
    EXPECT_FALSE(has("ac"));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B2:B4)+SUMPRODUCT(C6");

    // Slots wrap round the palette.
    change([](DataTable& t) { t.set_edit_text("=A1+A2+A3+A4+A5+A6+A7", 21); });
    EXPECT_EQ(style("formula-ref6").border_color, theme.formula_refs[0]);
    EXPECT_EQ(style("formula-ref5").border_color, theme.formula_refs[5]);
    // From the formula bar, no popup.
    change([](DataTable& t) {
        t.edit.edit_in_formula_bar = true;
        t.set_edit_text("=su", 3);
    });
    EXPECT_EQ(t().edit.assist.completion_mode, CompletionMode::List);
    EXPECT_FALSE(has("ac"));
}

// While pointing, the edited cell's outline is dashed and the pointed range
// takes the colour of the argument the caret is in.
TEST_F(GridOverlaysTest, PointedRangeTakesTheArgumentsColour) {
    struct Case {
        const char* text;
        size_t slot;
    };
    const Case cases[] = {
        {"=SUM(", 0}, {"=SUM(A1,", 1}, {"=SUM(\"a,b\",", 1}, {"=SUM(IF(1,2),", 1}, {"=SUM(1,2,", 2},
        // A reference into a sheet whose quoted name holds a comma or a
        // parenthesis, and a text holding one, are single arguments.
        {"=SUM('Q1, Q2'!A1,", 1}, {"=SUM('Plan (old'!A1:B2,", 1}, {"=SUM('x)'!A1,B1,", 2},
        {"=IF(A1=\"(\",B1,", 2}, {"=SUM('It''s, new'!A1,", 1},
    };
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            open_cell_editor(t, 8, 0, c.text);
            t.edit.edit_mode = EditMode::Point;
            t.view.cursor = Cell{2, 3};
            t.view.selection_anchor = Cell{3, 4};
        });
        EXPECT_EQ(bounds("point-range"), cells(2, 3, 3, 4)) << c.text;
        EXPECT_EQ(*style("point-range").background, theme.formula_refs[c.slot].opacity(0.2f)) << c.text;
        EXPECT_EQ(style("edit-cell-outline").border_widths.top, 0) << c.text;
        change([](DataTable& t) { reset_edit_state(t); });
    }
    // The dashed edited-cell outline: 6 on, 4 off.
    change([](DataTable& t) {
        open_cell_editor(t, 8, 0, "=SUM(");
        t.edit.edit_mode = EditMode::Point;
    });
    const ui::Bounds b = bounds("edit-cell-outline");
    const ui::Image& img = window->draw();
    const int y = int(b.top()) + 1, x0 = int(b.left()) + 1;
    const uint32_t border = rgb_of(theme.cursor_border);
    for (int x = x0; x < x0 + 6; ++x) EXPECT_EQ(img.pixel(x, y), border) << x - x0;
    for (int x = x0 + 6; x < x0 + 10; ++x) EXPECT_NE(img.pixel(x, y), border) << x - x0;
}

// A cell of the frozen band being edited: the popup hangs under it, also
// with the body scrolled.
TEST_F(GridOverlaysTest, PopupUnderAnEditedBandCell) {
    change([](DataTable& t) {
        t.apply_freeze(3, 0);
        t.view.grid_rows.scroll_to({40, 5});
        open_cell_editor(t, 1, 2, "=su");
    });
    ASSERT_TRUE(has("ac"));
    EXPECT_EQ(bounds("ac").top(), bounds(grid_overlays_cid("efs", 1, 2)).bottom());
    EXPECT_EQ(bounds("ac").left(), bounds(grid_overlays_cid("efs", 1, 2)).left());
}

// A reference or an edited cell on a hidden row has no outline; the popup
// of an edited cell on a hidden row is not shown.
TEST_F(GridOverlaysTest, HiddenRowsHaveNoMarkers) {
    change([](DataTable& t) {
        t.view.hidden_rows = {3};
        t.rebuild_visible_rows();
        open_cell_editor(t, 5, 0, "=A4+A5+su");
    });
    EXPECT_FALSE(has("formula-ref0"));
    EXPECT_TRUE(has("formula-ref1"));
    EXPECT_TRUE(has("ac"));
    change([](DataTable& t) { open_cell_editor(t, 3, 0, "=A1+su"); });
    EXPECT_TRUE(has("formula-ref0"));
    EXPECT_FALSE(has("edit-cell-outline"));
    EXPECT_FALSE(has("ac"));
}

// The completion list shows at most eight rows ending with the selected
// one, clamps a selection past the list, and hovering then Tab (a real key
// in the grid's key context) accepts the hovered item.
TEST_F(GridOverlaysTest, CompletionListRowsSelectionAndTab) {
    const auto items = autocomplete::completion_items("s", nullptr);
    ASSERT_GE(items.size(), 20u);
    change([](DataTable& t) {
        open_cell_editor(t, 4, 2, "=s");
        t.edit.assist.completion_index = 9;
    });
    EXPECT_FALSE(has("ac-item-1"));
    for (int i = 2; i <= 9; ++i) EXPECT_TRUE(has("ac-item-" + std::to_string(i))) << i;
    EXPECT_FALSE(has("ac-item-10"));
    EXPECT_EQ(style("ac-item-9").background, theme.autocomplete_sel_bg);
    EXPECT_EQ(bounds("ac-modal").width(), 420);
    EXPECT_EQ(bounds("ac-item-2").height(), 26);
    EXPECT_EQ(bounds("ac-item-3").top(), bounds("ac-item-2").bottom());
    EXPECT_EQ(bounds("ac-detail-scroll").height(), 72);
    EXPECT_EQ(bounds("ac-detail-scroll").top(), bounds("ac-item-9").bottom());

    const size_t last = items.size() - 1;
    change([](DataTable& t) { t.edit.assist.completion_index = 10'000; });
    EXPECT_TRUE(has("ac-item-" + std::to_string(last)));
    EXPECT_EQ(style("ac-item-" + std::to_string(last)).background, theme.autocomplete_sel_bg);

    change([](DataTable& t) { t.edit.assist.completion_index = 0; });
    window->dispatch_mouse_move({center("ac-item-3"), std::nullopt, {}});
    redraw();
    EXPECT_EQ(t().edit.assist.completion_index, 3u);
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "=" + items[3].name + "(");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
}

// The completion list follows the caret: moved into the typed name it goes,
// so Enter commits the text as typed; back at the name's end it returns.
TEST_F(GridOverlaysTest, TheCompletionListFollowsTheCaret) {
    click(center(grid_overlays_cid("e", 6, 6)));
    click(center(grid_overlays_cid("e", 3, 3)));
    for (const char* k : {"=", "s", "u", "m"}) window->simulate_keystrokes(k);
    redraw();
    ASSERT_EQ(t().edit.edit_buffer, "=sum");
    EXPECT_TRUE(has("ac-modal")) << "names starting with SUM";
    struct Step {
        const char* key;
        uint64_t caret;
        bool list;
    } steps[] = {{"left", 3, false}, {"end", 4, true}, {"home", 0, false}, {"right", 1, false},
                 {"down", 4, true},  {"shift-left", 3, false}, {"right", 4, true}, {"left", 3, false}};
    for (const Step& s : steps) {
        window->simulate_keystrokes(s.key);
        redraw();
        EXPECT_EQ(t().edit.edit_cursor, s.caret) << s.key;
        EXPECT_EQ(has("ac-modal"), s.list) << s.key << " to " << s.caret;
    }
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(t().cell_input_text(3, 3), "=sum");
    EXPECT_EQ(t().view.cursor, (Cell{4, 3}));
}

TEST(SignatureArguments, SplitAtTopLevelCommasOnly) {
    struct Case {
        std::string signature;
        std::vector<std::string> args;
    } const cases[] = {
        {"ROUND(number, [digits], [mode])", {"number", "[digits]", "[mode]"}},
        {"F(a, g(b, c), [d, e])", {"a", "g(b, c)", "[d, e]"}},
        {"PI()", {}},
        {"NAME", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(grid_frame::signature_arguments(c.signature), c.args) << c.signature;
}

}  // namespace
}  // namespace datatable
