// The tree list (flattening, expansion kept across rebuilds by id,
// selection, clicks) and resizable panel groups (drags, minimum sizes,
// sizes kept under the group's id).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "platform/widgets/resizable.h"
#include "platform/widgets/tree.h"

namespace widgets {
namespace {

// Checks a tree list and resizable panel groups by clicking, typing and dragging at the places
// where the window painted them. The tree tests share one TreeState filled from project(); its
// rows are named by their place among the shown rows, so "tree-row-1" is another item once
// something above it opens. The panel tests build their groups anew in the window's root, while
// the sizes live in the app under the group's id. Bounds come from the last draw, so the helpers
// redraw after they act.
std::vector<TreeItem> project() {
    return {
        {"src", "src", {{"src/a", "a.sql", {}, ""}, {"src/lib", "lib", {{"src/lib/b", "b.sql", {}, ""}}, ""}}, ""},
        {"docs", "docs", {{"docs/readme", "readme", {}, ""}}, ""},
        {"top", "top.txt", {}, ""},
    };
}

// Writes each row with two blanks for every level, so one comparison covers order, nesting and
// labels: "lib" under "src" becomes "  lib".
std::vector<std::string> labels(const std::vector<TreeRow>& rows) {
    std::vector<std::string> out;
    for (const TreeRow& r : rows) out.push_back(std::string(r.depth * 2, ' ') + r.label);
    return out;
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = app.new_entity<TreeState>([](ui::Context<TreeState>& cx) { return TreeState(cx, "tree", project()); });
        app.update(tree, [&](TreeState& t, ui::Context<TreeState>&) {
            // Keeps the item's id together with its row number, as in "src/a@1", so a test sees
            // that both belong to the same row.
            t.on_click([this](const TreeClick& c, ui::Window&, ui::App&) { clicks.push_back(c.row.id + "@" + std::to_string(c.index)); });
        });
        win.set_root([this](ui::Window& w, ui::App& a) { return widget_root(w, a, ui::into_any(ui::view(tree))); });
        win.draw();
    }
    void with(const std::function<void(TreeState&, ui::Context<TreeState>&)>& f) {
        app.update(tree, f);
        win.draw();
    }
    // The place is looked up once and nothing is redrawn between the clicks, so they all hit the
    // same point even when the first one changes the rows. The clock stands still, which makes two
    // clicks a double click.
    void click(const std::string& id, int times = 1) {
        auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        for (int i = 0; i < times; ++i) win.simulate_click({b->left() + b->width() / 2, b->top() + b->height() / 2});
        win.draw();
    }
    const TreeState& t() const { return tree.read(); }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {300, 300}};
    ui::Entity<TreeState> tree;
    std::vector<std::string> clicks;
};

TEST_F(TreeTest, CollapsedItemsHideTheirDescendants) {
    EXPECT_EQ(labels(t().rows()), (std::vector<std::string>{"src", "docs", "top.txt"}));
    // Expanding an item under a closed parent is remembered though it shows nothing yet. When
    // "src" opens below, "lib" is already open and "b.sql" appears with it.
    with([](TreeState& s, ui::Context<TreeState>& cx) { s.set_expanded("src/lib", true, cx); });
    EXPECT_EQ(labels(t().rows()).size(), 3u);  // its parent is still collapsed
    with([](TreeState& s, ui::Context<TreeState>& cx) { s.set_expanded("src", true, cx); });
    EXPECT_EQ(labels(t().rows()), (std::vector<std::string>{"src", "  a.sql", "  lib", "    b.sql", "docs", "top.txt"}));
    EXPECT_EQ(win.text("tree-row-3"), "b.sql");
    EXPECT_GT(win.bounds("tree-row-3")->left() + 0, -1);
}

TEST_F(TreeTest, RebuildKeepsExpansionAndSelectionForSurvivingIds) {
    with([](TreeState& s, ui::Context<TreeState>& cx) {
        s.expand_all(cx);
        s.select(std::string("src/lib/b"), cx);
    });
    EXPECT_EQ(t().selected_index(), 3u);
    // "docs" goes away, "src/lib" stays; a new item arrives collapsed.
    std::vector<TreeItem> next = project();
    // Takes out "docs", the second item; "src" stays at index 0 for the line below.
    next.erase(next.begin() + 1);
    next[0].children.push_back({"src/new", "new", {{"src/new/x", "x", {}, ""}}, ""});
    with([&](TreeState& s, ui::Context<TreeState>& cx) { s.set_items(next, cx); });
    // "lib" is still open because its id was there before, while "new" shows no child.
    EXPECT_EQ(labels(t().rows()), (std::vector<std::string>{"src", "  a.sql", "  lib", "    b.sql", "  new", "top.txt"}));
    EXPECT_EQ(t().selected_id(), "src/lib/b");
    EXPECT_FALSE(t().is_expanded("docs"));
    // A dropped id that comes back starts collapsed; a dropped selection goes.
    with([&](TreeState& s, ui::Context<TreeState>& cx) { s.set_items({{"top", "top.txt", {}, ""}}, cx); });
    // With its item gone the selection is empty; it does not pass to another row.
    EXPECT_FALSE(t().selected_id());
    with([&](TreeState& s, ui::Context<TreeState>& cx) { s.set_items(project(), cx); });
    // "src" was expanded before it was dropped, and is closed now that it is back: three rows and
    // not five.
    EXPECT_EQ(labels(t().rows()).size(), 3u);
}

TEST_F(TreeTest, ClicksSelectToggleAndReportTheRow) {
    click("tree-toggle-0");
    EXPECT_TRUE(t().is_expanded("src"));
    EXPECT_TRUE(clicks.empty());  // the triangle only toggles
    // With "src" open, row 1 is its first child, where "docs" stood before.
    click("tree-row-1");
    EXPECT_EQ(clicks, (std::vector<std::string>{"src/a@1"}));
    EXPECT_EQ(t().selected_index(), 1u);
    // The point is near the right edge of the 300 px window, far beyond the label, so the
    // selection's background has to fill the whole width of the row.
    EXPECT_EQ(win.image().pixel(290, static_cast<int>(win.bounds("tree-row-1")->top() + 12)),
              theme(app).colors.list_active.to_rgba().to_u32());
    click("tree-row-3", 2);  // double click on "docs" (row 3 now) expands it
    EXPECT_TRUE(t().is_expanded("docs"));
    // A hidden selection has no row.
    with([](TreeState& s, ui::Context<TreeState>& cx) { s.select(std::string("src/lib/b"), cx); });
    // "src/lib" is closed, so its child is in no shown row, and the index is empty instead of
    // pointing at some other row.
    EXPECT_FALSE(t().selected_index());
}

TEST_F(TreeTest, KeysMoveTheSelectionAndOpenAndCloseRows) {
    // The steps need a selected row to start from; this click selects "src", still closed.
    click("tree-row-0");
    struct Step {
        const char* keys;
        const char* selected;
        size_t rows;
    };
    // The steps run on from one another. In "right right" the first key opens "lib", making six
    // rows, and the second enters it. Opening and closing show in the row count, plain moves only
    // in the selected id.
    const Step steps[] = {
        {"right", "src", 5},       // opens src
        {"right", "src/a", 5},     // then goes to its first child
        {"down", "src/lib", 5},
        {"right right", "src/lib/b", 6},
        {"left", "src/lib", 6},    // a closed row: its parent
        {"left", "src/lib", 5},    // an open row closes
        {"up up up", "src", 5},    // stops at the top
        {"down down down down down down", "top", 5},
    };
    for (const Step& st : steps) {
        ASSERT_TRUE(win.simulate_keystrokes(st.keys));
        win.draw();
        EXPECT_EQ(t().selected_id(), st.selected) << st.keys;
        EXPECT_EQ(t().rows().size(), st.rows) << st.keys;
    }
    // The click on row 0 at the start was recorded as well. Cleared, the list shows that enter
    // reports the selected row in the same way as a click.
    clicks.clear();
    ASSERT_TRUE(win.simulate_keystrokes("enter"));
    EXPECT_EQ(clicks, (std::vector<std::string>{"top@4"}));
}

TEST_F(TreeTest, AnItemStartsExpandedOnlyTheFirstTimeItsIdShows) {
    std::vector<TreeItem> next = project();
    next[1].expanded = true;  // "docs" was shown before: it stays as it was
    // The last value is the `expanded` flag, set here for an id the tree has not seen yet.
    next.push_back({"extra", "extra", {{"extra/x", "x", {}, ""}}, "", true});
    with([&](TreeState& s, ui::Context<TreeState>& cx) { s.set_items(next, cx); });
    EXPECT_EQ(labels(t().rows()), (std::vector<std::string>{"src", "docs", "top.txt", "extra", "  x"}));
    // Collapsed by the user, it stays collapsed across rebuilds.
    with([&](TreeState& s, ui::Context<TreeState>& cx) {
        s.set_expanded("extra", false, cx);
        // These items still carry `expanded` as true for "extra", so the user's later choice has
        // to win over the flag.
        s.set_items(next, cx);
    });
    EXPECT_FALSE(t().is_expanded("extra"));
    // Gone and back, it is new again.
    with([&](TreeState& s, ui::Context<TreeState>& cx) {
        // project() has no "extra", so what was remembered for it is dropped, and the flag counts
        // again on the next line.
        s.set_items(project(), cx);
        s.set_items(next, cx);
    });
    EXPECT_TRUE(t().is_expanded("extra"));
}

TEST_F(TreeTest, AProgramDrawsTheRowsAndOnlyTheRowsInViewAreBuilt) {
    std::vector<TreeItem> many;
    for (int i = 0; i < 5000; ++i) many.push_back({"r" + std::to_string(i), "row " + std::to_string(i), {}, ""});
    size_t drawn = 0;
    with([&](TreeState& s, ui::Context<TreeState>& cx) {
        s.set_items(many, cx);
        // The program's renderer fills a row element it is given and places the toggle itself. It
        // adds no click handling of its own, so the click tested below must be handled by the row
        // around it.
        s.set_row_renderer([&drawn](size_t i, const TreeRow& row, ui::Div& el, ui::AnyElement toggle, ui::Window&, ui::App&) {
            ++drawn;
            el.child(std::move(toggle)).child(ui::div().id(ui::ElementId("label-", i)).child(ui::text("<" + row.label + ">")));
        });
    });
    // with() has already drawn the rows; starting from zero counts the work of a single draw.
    drawn = 0;
    win.draw();
    EXPECT_EQ(win.text("label-3"), "<row 3>");
    EXPECT_LT(drawn, 40u) << "a 300 px window shows about a dozen 24 px rows";
    // A row out of view has no bounds because no element was made for it, which is what keeps a
    // list of 5000 rows cheap.
    EXPECT_FALSE(win.bounds("tree-row-4000"));
    // The renderer's row still selects and reports clicks.
    click("tree-row-2");
    EXPECT_EQ(clicks, (std::vector<std::string>{"r2@2"}));
    EXPECT_EQ(t().selected_id(), "r2");
}

class ResizableTest : public ::testing::Test {
protected:
    // Each panel gets its starting size and then its minimum. The right one starts with 0, which
    // means that it takes whatever the others and the two dividers leave.
    void show() {
        win.set_root([](ui::Window& w, ui::App& a) {
            return widget_root(w, a,
                               h_resizable("split")
                                   .panel(ui::div().id("left"), 100, 60)
                                   .panel(ui::div().id("mid"), 120, 50)
                                   .panel(ui::div().id("right"), 0, 80)
                                   .into_any());
        });
        win.draw();
        win.draw();
    }
    // Moves in two steps that both give places measured from the press, so the total is `dx`. A
    // group that added each move's distance from the press to the current size would go half as
    // far again: 45 instead of 30.
    void drag(const std::string& id, float dx) {
        const ui::Bounds b = *win.bounds(id);
        const ui::Point p{b.left() + b.width() / 2, b.top() + 10};
        win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
        win.dispatch_mouse_move({{p.x + dx / 2, p.y}, ui::MouseButton::Left, {}});
        win.dispatch_mouse_move({{p.x + dx, p.y}, ui::MouseButton::Left, {}});
        win.dispatch_mouse_up({{p.x + dx, p.y}, ui::MouseButton::Left, {}, 1});
        win.draw();
    }
    float width(const std::string& id) { return win.bounds(id)->width(); }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {500, 400}};
};

TEST_F(ResizableTest, DividersMoveWithinMinimumSizes) {
    show();
    EXPECT_EQ(width("split-panel-0"), 100);
    EXPECT_EQ(width("split-panel-1"), 120);
    EXPECT_EQ(width("split-panel-2"), 500 - 220 - 2 * kDividerSize);
    struct Case {
        const char* divider;
        float dx;
        std::vector<float> sizes;
    };
    // Each drag starts from the sizes the last one left. The first divider only shifts space
    // between left and mid, whose sum stays 220: 130 + 90, then 60 + 160. In the third case mid
    // stops at 350, as 60, 80 and two dividers take the other 150. The third size is a filler that
    // is not compared.
    const Case cases[] = {
        {"split-divider-0", 30, {130, 90, 0}},
        {"split-divider-0", -200, {60, 160, 0}},  // left stops at its minimum
        {"split-divider-1", 500, {60, 350, 0}},   // right keeps its 80
        {"split-divider-1", -40, {60, 310, 0}},
    };
    for (const Case& c : cases) {
        drag(c.divider, c.dx);
        EXPECT_EQ(width("split-panel-0"), c.sizes[0]) << c.divider << " " << c.dx;
        EXPECT_EQ(width("split-panel-1"), c.sizes[1]) << c.divider << " " << c.dx;
    }
    // The right panel takes up what the last drag freed: left and mid now hold 60 + 310.
    EXPECT_EQ(width("split-panel-2"), 500 - 370 - 2 * kDividerSize);
}

// The first panel fills; the last keeps between its minimum and maximum,
// and never leaves the first less than its minimum.
TEST_F(ResizableTest, AFillingFirstPanelAndAMaximumOfTheLast) {
    win.set_root([](ui::Window& w, ui::App& a) {
        return widget_root(w, a,
                           v_resizable("stack")
                               .fill(0)
                               .panel(ui::div().id("top"), 300, 100)
                               .panel(ui::div().id("bottom"), 120, 60, 250)
                               .into_any());
    });
    win.draw();
    win.draw();
    auto height = [&](const char* id) { return win.bounds(id)->height(); };
    EXPECT_EQ(height("stack-panel-1"), 120);
    // The filling panel ignores its given size of 300 and gets the rest of the 400 px window.
    EXPECT_EQ(height("stack-panel-0"), 400 - 120 - kDividerSize);
    auto drag_y = [&](float dy) {
        const ui::Bounds b = *win.bounds("stack-divider-0");
        const ui::Point p{b.left() + 20, b.top() + 2};
        win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
        win.dispatch_mouse_move({{p.x, p.y + dy / 2}, ui::MouseButton::Left, {}});
        win.dispatch_mouse_move({{p.x, p.y + dy}, ui::MouseButton::Left, {}});
        win.dispatch_mouse_up({{p.x, p.y + dy}, ui::MouseButton::Left, {}, 1});
        win.draw();
    };
    // Dragging up makes the bottom panel larger. From 120 it goes to 170, then would reach 320 and
    // stops at its maximum, 250. The next drag counts from that 250, not from where the pointer
    // ended, and gives 210; the last would leave 10 and stops at the minimum, 60.
    const struct {
        float dy;
        float bottom;
    } cases[] = {{-50, 170}, {-150, 250}, {40, 210}, {200, 60}};
    for (const auto& c : cases) {
        drag_y(c.dy);
        EXPECT_EQ(height("stack-panel-1"), c.bottom) << c.dy;
        EXPECT_EQ(height("stack-panel-0"), 400 - c.bottom - kDividerSize) << c.dy;
    }
    // In a short group the top's minimum wins over the bottom's maximum.
    ui::TestWindow small{app, {500, 300}};
    // This window shares the app, so the group needs an id of its own to start from its own sizes
    // and not those kept for "stack".
    small.set_root([](ui::Window& w, ui::App& a) {
        return widget_root(w, a,
                           v_resizable("stack2").fill(0).panel(ui::div(), 300, 100).panel(ui::div(), 120, 60, 400).into_any());
    });
    small.draw();
    small.draw();
    const ui::Bounds b = *small.bounds("stack2-divider-0");
    const ui::Point p{b.left() + 20, b.top() + 2};
    small.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
    // Asks for a bottom of 290, well under its maximum of 400, but that would leave the top almost
    // nothing. The top holds its 100, and the bottom gets only what is left.
    small.dispatch_mouse_move({{p.x, p.y - 170}, ui::MouseButton::Left, {}});
    small.dispatch_mouse_up({{p.x, p.y - 170}, ui::MouseButton::Left, {}, 1});
    small.draw();
    EXPECT_EQ(small.bounds("stack2-panel-0")->height(), 100);
    EXPECT_EQ(small.bounds("stack2-panel-1")->height(), 300 - 100 - kDividerSize);
}

TEST_F(ResizableTest, DragGoesOnBeyondTheGroup) {
    // The group fills a box of 300 px in a window 400 px high, which leaves room for the pointer
    // to go below it.
    win.set_root([](ui::Window& w, ui::App& a) {
        return widget_root(w, a, ui::div().size(ui::px(300)).child(
            h_resizable("small").panel(ui::div(), 100, 40).panel(ui::div(), 0, 40).into_any()).into_any());
    });
    win.draw();
    win.draw();
    const ui::Bounds d = *win.bounds("small-divider-0");
    const ui::Point p{d.left() + 2, d.top() + 10};
    win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
    win.draw();
    // At y = 350 the pointer is over no part of the group, yet its sideways movement still counts,
    // so 100 grows to 150.
    win.dispatch_mouse_move({{p.x + 50, 350}, ui::MouseButton::Left, {}});  // below the group
    win.draw();
    EXPECT_EQ(win.bounds("small-panel-0")->width(), 150);
    win.dispatch_mouse_up({{p.x + 50, 350}, ui::MouseButton::Left, {}, 1});
    win.draw();
    // The button was released outside the group too, and that must end the drag: a drag still
    // going would make the panel 190 wide here.
    win.dispatch_mouse_move({{p.x + 90, 350}, std::nullopt, {}});
    win.draw();
    EXPECT_EQ(win.bounds("small-panel-0")->width(), 150);
}

TEST_F(ResizableTest, SizesAreKeptUnderTheIdAcrossRebuilds) {
    show();
    drag("split-divider-0", 40);
    // The size is read from the app by the group's id alone, without the window.
    EXPECT_EQ(panel_sizes(app, "split")[0], 140);
    // A fresh window showing the same group starts from the kept sizes.
    ui::TestWindow other{app, {500, 200}};
    other.set_root([](ui::Window& w, ui::App& a) {
        return widget_root(w, a, h_resizable("split").panel(ui::div(), 100, 60).panel(ui::div(), 120, 50).panel(ui::div(), 0, 80).into_any());
    });
    other.draw();
    // The kept 140 wins over the 100 given to the panel, though the window and the panels'
    // elements are new.
    EXPECT_EQ(other.bounds("split-panel-0")->width(), 140);
}

}  // namespace
}  // namespace widgets
