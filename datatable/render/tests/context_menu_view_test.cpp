// The grid's context menu in an offscreen 1280 × 800 window: opened by
// right presses on cells and headers, kept 8 px inside the window, its
// rows' presses (an enabled one runs and closes, a disabled one does
// nothing and reaches no cell), the submenus opening on hover and flipping
// near the window's edges.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/render/context_menu_view.h"
#include "datatable/selection/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::GridTest;

std::string context_menu_view_cid(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }

class ContextMenuView : public GridTest {
protected:
    void right_press(ui::Point p) {
        window->dispatch_mouse_move({p, std::nullopt, {}});
        window->dispatch_mouse_down({p, ui::MouseButton::Right, {}, 1});
        window->dispatch_mouse_up({p, ui::MouseButton::Right, {}, 1});
        redraw();
    }
    void hover(const std::string& id) {
        window->dispatch_mouse_move({center(id), std::nullopt, {}});
        redraw();
        // The hover listener's change shows in the frame after it.
        redraw();
    }
};

// A window tall enough for the whole menu below the pointer.
TEST_F(ContextMenuView, ARightPressOnACellOpensTheMenuAtThePointer) {
    window->resize({1280, 1200});
    redraw();
    const ui::Point p = center(context_menu_view_cid(3, 2));
    right_press(p);
    ASSERT_TRUE(t().pointer.context_menu);
    const ui::Bounds menu = bounds("context-menu");
    EXPECT_FLOAT_EQ(menu.left(), p.x);
    EXPECT_FLOAT_EQ(menu.top(), p.y);
    EXPECT_FLOAT_EQ(menu.width(), 200);
    EXPECT_FLOAT_EQ(bounds("ctx-cut").height(), 28);
    EXPECT_FLOAT_EQ(bounds("ctx-sep").height(), 9);
    EXPECT_EQ(window->text("ctx-cut").value_or(""), "CutCtrl+X");
    EXPECT_FALSE(has("ctx-hide-cols"));
}

TEST_F(ContextMenuView, NearTheCornerTheMenuKeepsEightPixelsInside) {
    change([](DataTable& t) { t.cell_context_menu(5, 5, 1230, 770); });
    const ui::Bounds menu = bounds("context-menu");
    EXPECT_FLOAT_EQ(menu.right(), 1272);
    EXPECT_FLOAT_EQ(menu.bottom(), 792);
}

// A column menu hangs from the header row's bottom edge, at the pointer's x,
// also with frozen rows between the header and the body.
TEST_F(ContextMenuView, AColumnMenuOpensUnderTheHeaderRow) {
    window->resize({1280, 1200});
    redraw();
    const ui::Bounds header = bounds("ecol-header-2");
    right_press({header.left() + 10, header.top() + 5});
    ASSERT_TRUE(t().pointer.context_menu_column_header);
    const ui::Bounds menu = bounds("context-menu");
    EXPECT_FLOAT_EQ(menu.left(), header.left() + 10);
    // The header row's bottom edge (below its 1 px line) is the body's top.
    EXPECT_FLOAT_EQ(menu.top(), bounds("data-table-rows").top());
    EXPECT_NEAR(menu.top(), header.bottom(), 1);
    EXPECT_TRUE(has("ctx-hide-cols"));
    EXPECT_TRUE(has("ctx-autofit-col"));

    change([](DataTable& t) {
        t.pointer.context_menu.reset();
        t.apply_freeze(3, 0);
    });
    redraw();
    right_press({header.left() + 10, header.top() + 5});
    EXPECT_FLOAT_EQ(bounds("context-menu").top(), menu.top());
}

TEST_F(ContextMenuView, AnEnabledRowRunsAndClosesADisabledOneDoesNothing) {
    change([](DataTable& t) {
        enter_cell_text(t, 0, 0, "b");
        enter_cell_text(t, 1, 0, "a");
    });
    right_press(center(context_menu_view_cid(0, 0)));
    // "Sort A → Z" is disabled in a cell menu: the press keeps the menu and
    // the cell under the row is not selected.
    const ui::Point sort = center("ctx-sort-asc");
    const auto cursor = t().view.cursor;
    click(sort);
    EXPECT_TRUE(t().pointer.context_menu);
    EXPECT_EQ(t().view.cursor, cursor);
    EXPECT_EQ(t().cell_input_text(0, 0), "b");
    click(center("ctx-freeze-rows"));
    EXPECT_FALSE(t().pointer.context_menu);
    EXPECT_FALSE(has("context-menu"));
}

TEST_F(ContextMenuView, SubmenusOpenOnHoverAndClose) {
    right_press(center(context_menu_view_cid(2, 1)));
    hover("ctx-cf");
    ASSERT_TRUE(has("context-submenu"));
    EXPECT_TRUE(has("ctx-cf-gt"));
    const ui::Bounds menu = bounds("context-menu"), panel = bounds("context-submenu");
    EXPECT_FLOAT_EQ(panel.left(), menu.right());
    EXPECT_FLOAT_EQ(panel.width(), 230);
    // Into the panel keeps it open; a plain row of the menu closes it.
    hover("ctx-cf-top10");
    EXPECT_TRUE(has("context-submenu"));
    click(center("ctx-cf-top10"));
    EXPECT_FALSE(t().pointer.context_menu);

    right_press(center(context_menu_view_cid(2, 1)));
    hover("ctx-cf");
    hover("ctx-remove-validation");
    EXPECT_FALSE(has("context-submenu"));
    // "Convert Column to" is disabled in a cell menu and opens nothing.
    hover("ctx-convert");
    EXPECT_FALSE(has("context-submenu"));
}

// Opened near the bottom-right corner "Merge Cells" opens to the left,
// growing upward: flush with the menu's left edge, its bottom 5 px below
// its row's.
TEST_F(ContextMenuView, MergeCellsFlipsLeftAndUpNearTheCorner) {
    change([](DataTable& t) { t.cell_context_menu(5, 5, 1230, 770); });
    hover("ctx-merge");
    ASSERT_TRUE(has("context-submenu"));
    const ui::Bounds menu = bounds("context-menu"), panel = bounds("context-submenu"), row = bounds("ctx-merge");
    EXPECT_FLOAT_EQ(panel.right(), menu.left());
    EXPECT_FLOAT_EQ(panel.bottom(), row.bottom() + 5);
}

// A selection whose first or last row the filter then hides: "Delete Row"
// takes the rows still shown between its ends, and none past them.
TEST_F(ContextMenuView, DeleteRowTakesTheShownRowsOfASelectionWithAFilteredOutEnd) {
    struct Case {
        const char* name;
        uint64_t from, to;        // the selected rows, clicked and shift-clicked
        const char* unticked;     // the value the filter hides, at one end
        const char* right_click;  // a shown cell inside the selection
        std::vector<std::string> left;
    } cases[] = {
        {"last end hidden", 1, 5, "e", "b", {"Name", "e", "f", "g"}},
        {"first end hidden", 1, 4, "a", "c", {"Name", "a", "e", "f", "g"}},
    };
    const std::vector<std::string> names = {"Name", "a", "b", "c", "d", "e", "f", "g"};
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            for (uint64_t r = 0; r < names.size(); ++r) ASSERT_FALSE(enter_cell_text(t, r, 0, names[r]));
            t.view.cursor = Cell{0, 0};
            t.view.selection_anchor.reset();
            t.create_filter();
        });
        click(center(context_menu_view_cid(10, 4)));
        click(center(context_menu_view_cid(c.from, 0)));
        click(center(context_menu_view_cid(c.to, 0)), ui::Modifiers{.shift = true});
        click(center("funnel-e0"));
        ASSERT_EQ(t().filter.filter_popup, 0u) << c.name;
        const size_t v = c.unticked[0] - 'a';
        ASSERT_EQ(window->text("filter-val" + std::to_string(v)).value_or(""), std::string("\u2611") + c.unticked);
        click(center("filter-val" + std::to_string(v)));
        window->simulate_keystrokes("escape");
        redraw();
        ASSERT_FALSE(t().filter.filter_popup) << c.name;
        ASSERT_EQ(t().view.cursor, (Cell{c.to, 0})) << c.name;
        ASSERT_EQ(t().view.selection_anchor, (Cell{c.from, 0})) << c.name;

        const uint64_t inside = static_cast<uint64_t>(c.right_click[0] - 'a') + 1;
        right_press(center(context_menu_view_cid(inside, 0)));
        click(center("ctx-del-row"));
        std::vector<std::string> left;
        for (uint64_t r = 0; r < names.size(); ++r)
            if (!t().cell_input_text(r, 0).empty()) left.push_back(t().cell_input_text(r, 0));
        EXPECT_EQ(left, c.left) << c.name;
        change([](DataTable& t) {
            t.undo();
            t.remove_filter();
        });
        for (uint64_t r = 0; r < names.size(); ++r) EXPECT_EQ(t().cell_input_text(r, 0), names[r]) << c.name << ", undone";
    }
}

// "Paste" and "Paste Special (Values Only)" of the menu end the copy's
// marquee as Ctrl+V does.
TEST_F(ContextMenuView, PastingFromTheMenuRemovesTheCopyMarquee) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 0, "1"));
        ASSERT_FALSE(enter_cell_text(t, 1, 0, "=A1+1"));
    });
    for (const char* row : {"ctx-paste", "ctx-paste-special"}) {
        click(center(context_menu_view_cid(10, 4)));
        click(center(context_menu_view_cid(0, 0)));
        click(center(context_menu_view_cid(1, 0)), ui::Modifiers{.shift = true});
        window->simulate_keystrokes("ctrl-c");
        redraw();
        ASSERT_TRUE(has("copy-marquee")) << row;
        right_press(center(context_menu_view_cid(5, 2)));
        click(center(row));
        EXPECT_FALSE(t().pointer.copy_marquee) << row;
        EXPECT_FALSE(has("copy-marquee")) << row;
        EXPECT_EQ(t().cell_input_text(5, 2), "1") << row;
    }
    EXPECT_EQ(t().cell_input_text(6, 2), "2") << "values only";
}

TEST(ContextSubmenuFlip, ThresholdsAgainstTheWindow) {
    using render::context_submenu_flip;
    const auto merge = ContextSubmenuKind::Merge, cf = ContextSubmenuKind::ConditionalFormat,
               convert = ContextSubmenuKind::ConvertColumn;
    // x + 430 past the width flips left; exactly at it does not.
    EXPECT_TRUE(context_submenu_flip(merge, 1280, 800, 851, 10).left);
    EXPECT_FALSE(context_submenu_flip(merge, 1280, 800, 850, 10).left);
    // y' + 766, + 720 and + 357 against H − 8: in a 1000 px window (y' at
    // most 314) "merge" flips from y' = 227, "cf" from 273, "convert" never.
    struct Case {
        float top;
        bool merge, cf, convert;
    } cases[] = {{226, false, false, false}, {227, true, false, false}, {273, true, true, false}, {600, true, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(context_submenu_flip(merge, 1280, 1000, 10, c.top).up, c.merge) << c.top;
        EXPECT_EQ(context_submenu_flip(cf, 1280, 1000, 10, c.top).up, c.cf) << c.top;
        EXPECT_EQ(context_submenu_flip(convert, 1280, 1000, 10, c.top).up, c.convert) << c.top;
    }
    // A short window: y' is 8, and "convert" flips once H − 8 < 365.
    EXPECT_TRUE(context_submenu_flip(convert, 1280, 372, 10, 300).up);
    EXPECT_FALSE(context_submenu_flip(convert, 1280, 373, 10, 300).up);
    // Before the window is laid out nothing flips.
    EXPECT_EQ(context_submenu_flip(merge, 0, 0, 5000, 5000), render::SubmenuFlip{});
}

}  // namespace
}  // namespace datatable
