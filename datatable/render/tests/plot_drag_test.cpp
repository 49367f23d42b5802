// A plot card moved or resized by the pointer: geometry from the values at
// the press, the cell under its new corner, the release.
#include "datatable/data_table.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_cards.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace datatable::testing {
namespace {

struct PlotSheet {
    DataTable t = make_sheet();
    uint64_t id = 0;

    explicit PlotSheet(uint64_t row = 3, uint64_t col = 2) {
        id = add_plot(t, "", row, col, 300, 200);
        t.plots.find(id)->offset_x = 10;
        t.plots.find(id)->offset_y = 5;
    }
    // A press on the card (mode 0) or one of its handles at (100, 100).
    void press(uint8_t mode) {
        const EmbeddedPlot& p = *t.plots.find(id);
        const PlotOrigin o = plot_origin(t, p);
        t.pointer.plot_drag = PlotDrag{id, 100, 100, p.anchor_row, p.anchor_col, p.offset_x, p.offset_y,
                                       p.width, p.height, o.x, o.y, t.view.row_height, mode};
    }
    // The same press as the card takes it, its top where the grid shows the
    // card (hidden rows above it take no room).
    void press_shown(uint8_t mode) {
        press(mode);
        const render::PlotCardOrigin at{0, 0};
        t.pointer.plot_drag.top = static_cast<float>(render::plot_card_place(t, plot(), at).top);
    }
    PlotOrigin origin() const { return plot_origin(t, *t.plots.find(id)); }
    const EmbeddedPlot& plot() const { return *t.plots.find(id); }
};

TEST(PlotDrag, ResizeGeometryKeepsTheOppositeEdges) {
    const PlotDrag d{1, 0, 0, 0, 0, 0, 0, 300, 200, 500, 400, 20, 6};
    const PlotGeometry g = plot_resize_geometry(d, 250, 180);
    EXPECT_EQ(g.width, 80);
    EXPECT_EQ(g.height, 60);
    EXPECT_EQ(g.left, 720);
    EXPECT_EQ(g.top, 540);
    struct Case {
        uint8_t mode;
        float dx, dy;
        PlotGeometry want;
    } cases[] = {
        {1, 5, -20, {300, 220, 500, 380}}, {2, 5, 30, {300, 230, 500, 400}},  {3, 40, 9, {340, 200, 500, 400}},
        {4, 40, 9, {260, 200, 540, 400}},  {5, 10, 10, {310, 190, 500, 410}}, {7, -400, -400, {80, 60, 500, 400}},
        {8, 10, 10, {290, 210, 510, 400}},
        // Past column A and row 1 the card stops at the sheet's edge with
        // its right and bottom edges (800, 600) where they were.
        {4, -900, 0, {800, 200, 0, 400}},  {1, 0, -900, {300, 600, 500, 0}}, {6, -501, -401, {800, 600, 0, 0}},
        {8, -900, 30, {800, 230, 0, 400}}, {5, 20, -900, {320, 600, 500, 0}},
    };
    for (const Case& c : cases) {
        PlotDrag m = d;
        m.mode = c.mode;
        const PlotGeometry g2 = plot_resize_geometry(m, c.dx, c.dy);
        EXPECT_EQ(g2.width, c.want.width) << int(c.mode);
        EXPECT_EQ(g2.height, c.want.height) << int(c.mode);
        EXPECT_EQ(g2.left, c.want.left) << int(c.mode);
        EXPECT_EQ(g2.top, c.want.top) << int(c.mode);
    }
}

TEST(PlotDrag, TopLeftResizeThroughTheMotion) {
    PlotSheet s;
    const PlotOrigin before = s.origin();
    s.press(6);
    s.t.handle_drag_move(100 + 250, 100 + 180);
    EXPECT_EQ(s.plot().width, 80);
    EXPECT_EQ(s.plot().height, 60);
    EXPECT_FLOAT_EQ(s.origin().x, before.x + 220);
    EXPECT_FLOAT_EQ(s.origin().y, before.y + 140);
    EXPECT_EQ(s.t.pointer.plot_resized, s.id) << "the card renders it once in its next frame";
    EXPECT_TRUE(s.t.edit.meta_changed);
    s.t.pointer.plot_resized.reset();
    s.t.handle_mouse_up();
    EXPECT_EQ(s.t.pointer.plot_drag.mode, kNoPlotDrag);
    EXPECT_EQ(s.t.pointer.plot_resized, s.id) << "the release renders it at its final size";
}

// The card's top-left handle dragged far up and left past the sheet's
// corner: the card fills to column A and row 1 and its bottom-right corner
// stays where the press found it.
TEST(PlotDrag, ATopLeftHandlePastTheSheetsCornerKeepsTheOppositeCorner) {
    PlotSheet s;
    const PlotOrigin before = s.origin();
    const float right = before.x + 300, bottom = before.y + 200;
    s.press(6);
    s.t.handle_drag_move(100 - 5000, 100 - 5000);
    EXPECT_FLOAT_EQ(s.origin().x, 0);
    EXPECT_FLOAT_EQ(s.origin().y, 0);
    EXPECT_FLOAT_EQ(s.plot().width, right);
    EXPECT_FLOAT_EQ(s.plot().height, bottom);
    EXPECT_EQ(s.plot().anchor_row, 0u);
    EXPECT_EQ(s.plot().anchor_col, 0u);
}

// Escape while a card is moved or resized puts it back as the press found
// it; the release after it changes nothing more.
TEST(PlotDrag, EscapePutsTheCardBack) {
    for (uint8_t mode : {uint8_t{0}, uint8_t{7}, uint8_t{6}}) {
        SCOPED_TRACE(int(mode));
        PlotSheet s;
        const EmbeddedPlot before = s.plot();
        s.press(mode);
        s.t.handle_drag_move(100 + 170, 100 + 95);
        ASSERT_FALSE(s.plot() == before);
        ui::Keystroke escape;
        escape.key = "escape";
        EXPECT_TRUE(s.t.handle_key_down(ui::KeyDownEvent{escape, false}));
        EXPECT_TRUE(s.plot() == before);
        EXPECT_EQ(s.t.pointer.plot_drag.mode, kNoPlotDrag);
        const size_t steps = s.t.history.undo_stack.size();
        s.t.handle_drag_move(100 + 300, 100 + 300);
        s.t.handle_mouse_up();
        EXPECT_TRUE(s.plot() == before);
        EXPECT_EQ(s.t.history.undo_stack.size(), steps);
    }
}

// A card moved or resized by the pointer is one undo step: undo puts its
// cell, offset and size back, redo takes them again; a press that moved
// nothing, or a drag called off, records none.
TEST(PlotDrag, AMovedOrResizedCardUndoesAndRedoes) {
    for (uint8_t mode : {uint8_t{0}, uint8_t{6}, uint8_t{7}}) {
        SCOPED_TRACE(int(mode));
        PlotSheet s;
        const EmbeddedPlot before = s.plot();
        const size_t steps = s.t.history.undo_stack.size();
        s.press(mode);
        s.t.handle_mouse_up();
        EXPECT_EQ(s.t.history.undo_stack.size(), steps) << "a press alone";
        s.press(mode);
        s.t.handle_drag_move(100 + 130, 100 + 45);
        s.t.handle_drag_move(100 + 170, 100 + 95);
        s.t.handle_mouse_up();
        const EmbeddedPlot after = s.plot();
        ASSERT_FALSE(after == before);
        EXPECT_EQ(s.t.history.undo_stack.size(), steps + 1) << "one step for the whole drag";
        s.t.pointer.plot_resized.reset();
        s.t.undo();
        EXPECT_TRUE(s.plot() == before);
        EXPECT_EQ(s.t.pointer.plot_resized.has_value(), mode != 0) << "a resized card is drawn at its old size";
        s.t.redo();
        EXPECT_TRUE(s.plot() == after);
    }
}

TEST(PlotDrag, MovesFromThePressAndStopsAtTheSheetsEdge) {
    PlotSheet s;
    const PlotOrigin before = s.origin();
    s.press(0);
    s.t.handle_drag_move(130, 90);
    s.t.handle_drag_move(140, 120);
    EXPECT_FLOAT_EQ(s.origin().x, before.x + 40);
    EXPECT_FLOAT_EQ(s.origin().y, before.y + 20);
    EXPECT_FALSE(s.t.pointer.plot_resized) << "a move renders nothing";
    s.t.handle_drag_move(-5000, -5000);
    EXPECT_EQ(s.plot().anchor_col, 0u);
    EXPECT_EQ(s.plot().anchor_row, 0u);
    EXPECT_FLOAT_EQ(s.origin().x, 0);
    EXPECT_FLOAT_EQ(s.origin().y, 0);
    s.t.handle_mouse_up();
    EXPECT_FALSE(s.t.pointer.plot_resized);
}

TEST(PlotDrag, ACardBelowRowTenThousandLandsOnItsCell) {
    PlotSheet s(12'000, 1);
    s.press(0);
    s.t.handle_drag_move(100, 100 + 20 * 3 + 2);
    EXPECT_EQ(s.plot().anchor_row, 12'003u);
    EXPECT_FLOAT_EQ(s.plot().offset_y, 7);
    EXPECT_EQ(s.plot().anchor_col, 1u);
}

TEST(PlotDrag, ACardDraggedPastTheListedColumnsKeepsItsOwnColumn) {
    PlotSheet s(0, 0);
    s.press(0);
    float listed = 0;
    for (float w : s.t.view.col_widths) listed += w;
    // From offset 10 in column A to 5 px into the third unlisted column.
    s.t.handle_drag_move(100 + listed + 240 - 10 + 5, 100);
    EXPECT_EQ(s.plot().anchor_col, s.t.view.col_widths.size() + 3);
    EXPECT_FLOAT_EQ(s.plot().offset_x, 5);
}

// Rows hidden above a card take no room in its place, so a drag of one
// pixel moves it one pixel, onto the row the grid shows there, and a move
// onto a hidden row lands on the next shown one.
TEST(PlotDrag, HiddenRowsAboveACardDoNotMakeItJump) {
    for (uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(mode));
        PlotSheet s(10, 1);
        s.t.view.hidden_rows = {2, 3, 4};
        s.t.view.row_heights[3] = 90;
        s.t.view.row_heights[6] = 30;
        s.press_shown(mode);
        // Rows 0 to 9 less the hidden three: 6 at 20 px and row 6 at 30 px.
        ASSERT_FLOAT_EQ(s.t.pointer.plot_drag.top, 6 * 20 + 30 + 5);
        s.t.handle_drag_move(100, mode == 0 ? 101 : 99);
        EXPECT_EQ(s.plot().anchor_row, 10u);
        EXPECT_FLOAT_EQ(s.plot().offset_y, 4 + (mode == 0 ? 2 : 0));
    }
    // Moved up to 41 px from the top: rows 0 and 1 end at 40, so the card
    // lands 1 px into row 5, the first shown row after them.
    PlotSheet s(10, 1);
    s.t.view.hidden_rows = {2, 3, 4};
    s.press_shown(0);
    s.t.handle_drag_move(100, 100 - (s.t.pointer.plot_drag.top - 41));
    EXPECT_EQ(s.plot().anchor_row, 5u);
    EXPECT_FLOAT_EQ(s.plot().offset_y, 1);
}

// A hidden column takes no room before a card, as on the grid: the card
// stands on its anchor column's cell, and a drag of one pixel keeps it
// there.
TEST(PlotDrag, HiddenColumnsBeforeACardTakeNoRoom) {
    PlotSheet s(3, 4);
    s.t.view.hidden_cols = {1};
    s.t.rebuild_visible_cols();
    const render::PlotCardOrigin origin{48, 24};
    // Columns A, C and D at 80 px, then 10 px into E.
    EXPECT_DOUBLE_EQ(render::plot_card_place(s.t, s.plot(), origin).left, 48 + 3 * 80 + 10);
    s.press(0);
    s.t.pointer.plot_drag.left = static_cast<float>(render::plot_card_place(s.t, s.plot(), origin).left - 48);
    s.t.handle_drag_move(101, 100);
    EXPECT_EQ(s.plot().anchor_col, 4u);
    EXPECT_FLOAT_EQ(s.plot().offset_x, 11);
    // E starts at 240 px, the card's left 10 px before the press; one pixel
    // further is D's last.
    s.t.handle_drag_move(90, 100);
    EXPECT_EQ(s.plot().anchor_col, 4u);
    EXPECT_FLOAT_EQ(s.plot().offset_x, 0);
    s.t.handle_drag_move(89, 100);
    EXPECT_EQ(s.plot().anchor_col, 3u);
    EXPECT_FLOAT_EQ(s.plot().offset_x, 79);
}

TEST(PlotCardPlace, HiddenRowsAreSkippedAndFrozenColumnsDoNotScroll) {
    PlotSheet s(30'000, 1);
    const render::PlotCardOrigin origin{48, 24};
    const render::PlotCardPlace before = render::plot_card_place(s.t, s.plot(), origin);
    EXPECT_DOUBLE_EQ(before.top, 24 + 30'000.0 * s.t.view.row_height + 5);
    s.t.view.hidden_rows = {3, 4, 40'000};
    s.t.view.row_heights[7] = 50;
    s.t.view.row_heights[3] = 90;  // hidden: its height does not count
    const render::PlotCardPlace after = render::plot_card_place(s.t, s.plot(), origin);
    EXPECT_DOUBLE_EQ(after.top, before.top - 2 * s.t.view.row_height + (50 - s.t.view.row_height));
    s.t.view.frozen_cols = 2;
    s.t.view.scroll_offset[0] = 70;
    EXPECT_DOUBLE_EQ(render::plot_card_place(s.t, s.plot(), origin).left, after.left) << "anchored in a frozen column";
    s.t.view.frozen_cols = 1;
    EXPECT_DOUBLE_EQ(render::plot_card_place(s.t, s.plot(), origin).left, after.left - 70);
}

}  // namespace
}  // namespace datatable::testing
