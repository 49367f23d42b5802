// The grid's keys and listeners in an offscreen window: keys through the
// window's dispatch (typing opens the editor once, keys the grid leaves
// reach the window), the fill handle's double press filling down beside the
// guide column, a press of another button, and the wheel's dead zone and
// horizontal clamp.
#include "datatable/editing/commit.h"
#include "datatable/render/tests/grid_fixture.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using testing::GridTest;

std::optional<std::string> text_at(const DataTable& t, uint64_t row, uint64_t col) {
    auto it = t.content.cell_texts->find(Cell{row, col});
    if (it == t.content.cell_texts->end()) return std::nullopt;
    return it->second;
}

TEST_F(GridTest, TypedKeysThroughTheWindowOpenTheEditorOnce) {
    change([](DataTable& t) { t.select_cell(1, 1, false); });
    window->simulate_input("42");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "42") << "each key goes in once";
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(text_at(t(), 1, 1), "42");
    EXPECT_EQ(t().view.cursor, (Cell{2, 1}));
    // Tab still reaches the grid's action.
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{2, 2}));
}

// Tab in the cell editor with the caret inside a function or sheet name
// commits the text as typed and moves right, where the rest of another name
// would have gone into the middle of it; at a name's end it still completes.
TEST_F(GridTest, TabInsideANameInTheCellEditorCommitsWhatWasTyped) {
    change([](DataTable& t) {
        t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Sheet2"});
    });
    const struct Case {
        const char* typed;
        int lefts;
    } cases[] = {
        {"=SUM(A1)", 5},       // =SU|M(A1)
        {"=a.b+1", 4},         // =a|.b+1
        {"=Sheet2!A1+1", 8},   // =She|et2!A1+1
    };
    uint64_t col = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        change([&](DataTable& t) { t.select_cell(1, col, false); });
        window->simulate_input(c.typed);
        redraw();
        for (int i = 0; i < c.lefts; ++i) window->simulate_keystrokes("left");
        redraw();
        ASSERT_EQ(t().edit.edit_buffer, c.typed);
        window->simulate_keystrokes("tab");
        redraw();
        EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << t().edit.edit_buffer;
        EXPECT_EQ(text_at(t(), 1, col), c.typed);
        EXPECT_EQ(t().view.cursor, (Cell{1, col + 1}));
        ++col;
    }
    change([&](DataTable& t) { t.select_cell(1, col, false); });
    window->simulate_input("=1+Sh");
    redraw();
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "=1+Sheet2!") << "at the end of a name Tab completes it";
}

TEST_F(GridTest, FillHandleDoublePressFillsDownBesideTheGuide) {
    change([](DataTable& t) {
        for (uint64_t r = 0; r < 10; ++r) (void)enter_cell_text(t, r, 0, std::to_string(r));
        (void)enter_cell_text(t, 0, 1, "=A1*2");
        t.select_cell(0, 1, false);
    });
    const ui::Point h = center("fill-handle");
    press(h);
    release(h);
    press(h);
    release(h);
    for (uint64_t r = 1; r < 10; ++r) EXPECT_EQ(text_at(t(), r, 1), "=A" + std::to_string(r + 1) + "*2") << r;
    EXPECT_FALSE(text_at(t(), 10, 1).has_value());
    EXPECT_FALSE(t().pointer.filling);

    // Another button does nothing to the handle: no fill drag, no step.
    const size_t steps = t().history.undo_stack.size();
    const ui::Point moved = center("fill-handle");
    press(moved, ui::MouseButton::Right);
    EXPECT_FALSE(t().pointer.filling);
    EXPECT_EQ(t().history.undo_stack.size(), steps);
}

TEST_F(GridTest, WheelDeadZoneAndUnsizedColumnsInTheClamp) {
    window->dispatch_scroll_wheel({{400, 300}, {-0.5f, 0.1f}, true, {}});
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 0) << "half a pixel does not scroll";
    window->dispatch_scroll_wheel({{400, 300}, {-0.6f, 0.1f}, true, {}});
    redraw();
    EXPECT_GT(t().view.scroll_offset[0], 0);

    change([](DataTable& t) { t.view.col_widths = {200, 200}; });
    window->dispatch_scroll_wheel({{400, 300}, {-100'000, 0}, true, {}});
    redraw();
    const float unsized = t().view.scroll_offset[0];
    change([](DataTable& t) {
        t.view.col_widths = {200, 200, 80};
        t.view.scroll_offset[0] = 0;
    });
    window->dispatch_scroll_wheel({{400, 300}, {-100'000, 0}, true, {}});
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], unsized) << "a column without a width counts as 80 px";
}

// Go To reaches every column the grid shows, the 26 blank ones after the
// sheet's columns too, and lands a column beyond them on the last visible
// column; the cell it lands on is scrolled into view with its header lit.
TEST_F(GridTest, GoToReachesTheBlankColumnsTheGridShows) {
    struct Case {
        std::string typed;
        Cell lands;
        uint64_t header;  // display position of the lit header
    };
    const Case cases[] = {
        {"aa12", {11, 26}, 26},  // the first blank column of a fresh sheet
        {"az3", {2, 51}, 51},    // the last one the grid shows
        {"ba3", {2, 25}, 25},    // beyond them: the last visible column
        {"c4", {3, 2}, 2},
    };
    for (const Case& c : cases) {
        change([](DataTable& t) { t.select_cell(0, 0, false); });
        window->simulate_keystrokes("ctrl-g");
        redraw();
        ASSERT_TRUE(t().keys.goto_open);
        window->simulate_input(c.typed);
        window->simulate_keystrokes("enter");
        redraw();
        EXPECT_FALSE(t().keys.goto_open) << c.typed;
        EXPECT_EQ(t().view.cursor, c.lands) << c.typed;
        const std::string header = "ecol-header-" + std::to_string(c.header);
        ASSERT_TRUE(has(header)) << c.typed << " is scrolled into view";
        EXPECT_LE(bounds(header).right(), 1280) << c.typed;
        EXPECT_EQ(window->style(header)->background, theme.cursor_bg) << c.typed;
    }
    // With column B hidden the blank columns follow Z at one position less.
    change([](DataTable& t) {
        t.view.hidden_cols = {1};
        t.rebuild_visible_cols();
    });
    window->simulate_keystrokes("ctrl-g");
    window->simulate_input("ab7");
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{6, 27}));
    EXPECT_EQ(t().view.cursor_view_col, 26u);
}

}  // namespace
}  // namespace datatable
