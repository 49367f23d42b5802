// The select: choices replaced between frames, keys through the "Select"
// bindings, clicks, presses outside and the confirm event's value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "platform/widgets/select.h"
#include "platform/widgets/theme.h"

namespace widgets {
namespace {

// The third field disables banana. It sits between two enabled rows, so moving in either direction
// has to skip it, and cherry keeps index 2.
std::vector<SelectItem> fruits() { return {{"apple", "Apple"}, {"banana", "Banana", true}, {"cherry", "Cherry"}}; }

// Fixture for one select named "fruit", the prefix of its element ids. Events are recorded as they
// arrive: confirmations as "value@index", so a mismatch between the two shows up, and
// cancellations as a count.
class SelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 selects apple at the start, which the first label check and the first
        // highlight rely on.
        sel = app.new_entity<SelectState>([](ui::Context<SelectState>& cx) { return SelectState(cx, "fruit", fruits(), 0); });
        subs.push_back(app.subscribe<SelectConfirm>(sel.id(), [this](const SelectConfirm& e) {
            confirmed.push_back(e.value + "@" + std::to_string(e.index));
        }));
        subs.push_back(app.subscribe<SelectCancel>(sel.id(), [this](const SelectCancel&) { ++cancels; }));
        win.set_root([this](ui::Window& w, ui::App& a) {
            return widget_root(w, a,
                               ui::div().p(ui::px(10)).flex_row().gap(ui::px(40))
                                   .child(ui::div().w(ui::px(160)).child(ui::view(sel)))
                                   .child(ui::div().id("outside").size(ui::px(30)))
                                   .into_any());
        });
        win.draw();
        // Keystrokes go to the focused element, so the select needs the focus before a test calls
        // keys.
        win.focus(s().focus_handle());
        win.draw();
    }
    const SelectState& s() const { return sel.read(); }
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on
    // with its next line.
    void keys(std::string_view k) {
        ASSERT_TRUE(win.simulate_keystrokes(k));
        win.draw();
    }
    void click(const std::string& id) {
        auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        win.simulate_click({b->left() + b->width() / 2, b->top() + b->height() / 2});
        win.draw();
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {400, 300}};
    ui::Entity<SelectState> sel;
    std::vector<ui::Subscription> subs;
    std::vector<std::string> confirmed;
    int cancels = 0;
};

TEST_F(SelectTest, KeysOpenMoveOverDisabledRowsAndConfirmWithTheValue) {
    EXPECT_EQ(win.text("fruit-label"), "Apple");
    keys("down");
    EXPECT_TRUE(s().is_open());
    // The first "down" only opens the list, with the highlight on the selected row; it does not
    // also move.
    EXPECT_EQ(s().highlighted(), 0u);
    ASSERT_TRUE(win.bounds("fruit-menu"));
    EXPECT_GE(win.bounds("fruit-menu")->top(), win.bounds("fruit")->bottom());
    keys("down");
    EXPECT_EQ(s().highlighted(), 2u);  // banana is disabled
    keys("down");
    // Cherry is the last enabled row, and the highlight does not wrap round to apple.
    EXPECT_EQ(s().highlighted(), 2u);  // stays at the end
    keys("enter");
    EXPECT_FALSE(s().is_open());
    EXPECT_EQ(confirmed, (std::vector<std::string>{"cherry@2"}));
    EXPECT_EQ(s().selected_value(), "cherry");
    EXPECT_EQ(win.text("fruit-label"), "Cherry");
    EXPECT_FALSE(win.bounds("fruit-menu"));
    keys("up up enter");  // opens at cherry, moves to apple
    EXPECT_EQ(confirmed.back(), "apple@0");
}

TEST_F(SelectTest, EscapeAndOutsidePressCloseWithoutAChoice) {
    keys("down");
    keys("escape");
    EXPECT_FALSE(s().is_open());
    EXPECT_EQ(cancels, 1);
    click("fruit");
    EXPECT_TRUE(s().is_open());
    click("fruit");  // the trigger toggles
    EXPECT_FALSE(s().is_open());
    click("fruit");
    click("outside");
    EXPECT_FALSE(s().is_open());
    // The list was closed three times but two cancels are counted. Escape accounts for one, so
    // only one of the trigger press and the outside press raised the event.
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(confirmed.empty());
    // The highlight was moved by no choice, so apple is still selected.
    EXPECT_EQ(s().selected_index(), 0u);
}

TEST_F(SelectTest, ClickingARowConfirmsItDisabledRowsDoNothing) {
    click("fruit");
    // Row 1 is banana. Pressing it must neither confirm nor close, which leaves the list open for
    // the next click.
    click("fruit-item-1");
    EXPECT_TRUE(s().is_open());
    EXPECT_TRUE(confirmed.empty());
    click("fruit-item-2");
    EXPECT_EQ(confirmed, (std::vector<std::string>{"cherry@2"}));
}

TEST_F(SelectTest, ChoicesAndSelectionReplacedBetweenFrames) {
    struct Case {
        std::vector<SelectItem> items;
        std::optional<size_t> selected;
        std::string label;
        std::string value;
    };
    // An empty label falls back to the value, giving "y". Index 5 in a list of one and no index at
    // all both leave nothing selected, with an empty value. The last row puts fruits back, so the
    // part after the loop opens a list with cherry selected.
    const Case cases[] = {
        {{{"x", "Ex"}, {"y", ""}}, 1, "y", "y"},
        {{{"x", "Ex"}}, 5, "Select…", ""},  // past the end: nothing selected
        {{}, std::nullopt, "Select…", ""},
        {fruits(), 2, "Cherry", "cherry"},
    };
    for (const Case& c : cases) {
        app.update(sel, [&](SelectState& st, ui::Context<SelectState>& cx) { st.set_items(c.items, c.selected, cx); });
        win.draw();
        EXPECT_EQ(win.text("fruit-label"), c.label);
        EXPECT_EQ(s().selected_value(), c.value);
    }
    // A new list while open: the highlight follows the new selection.
    keys("down");
    // Replaces the list under an open menu with nothing selected. The old highlight 2 is past the
    // end of the two new rows and row 0 is disabled, so Enter, with no arrow key before it, must
    // confirm q at index 1.
    app.update(sel, [&](SelectState& st, ui::Context<SelectState>& cx) {
        st.set_items({{"p", "P", true}, {"q", "Q"}}, std::nullopt, cx);
    });
    win.draw();
    EXPECT_TRUE(s().is_open());
    keys("enter");
    EXPECT_EQ(confirmed.back(), "q@1");
}

TEST_F(SelectTest, LongListsScrollToTheHighlightedRow) {
    std::vector<SelectItem> many;
    for (int i = 0; i < 100; ++i) many.push_back({"v" + std::to_string(i), "Item " + std::to_string(i)});
    app.update(sel, [&](SelectState& st, ui::Context<SelectState>& cx) { st.set_items(many, 0, cx); });
    win.draw();
    keys("down");
    // The window is 300 pixels high, so a menu for 100 rows has to be limited and scroll inside.
    EXPECT_LE(win.bounds("fruit-menu")->height(), 300);
    // No frame is drawn between these keys, so the highlight has to advance on each keystroke by
    // itself: from row 0, 30 presses reach row 30.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(win.simulate_keystrokes("down"));
    win.draw();
    win.draw();
    const ui::Bounds menu = *win.bounds("fruit-menu");
    auto row = win.bounds("fruit-item-30");
    ASSERT_TRUE(row);
    EXPECT_GE(row->top(), menu.top());
    EXPECT_LE(row->bottom(), menu.bottom());
    // The wheel moves the list away from the highlight and it stays there.
    win.dispatch_scroll_wheel({{menu.left() + 20, menu.top() + 50}, {0, 400}, true, {}});
    win.draw();
    win.draw();
    // The row may be missing from the frame or lie partly or wholly outside the menu; both count
    // as scrolled away. Testing the bounds first keeps the dereferences after it from running on
    // an empty result.
    EXPECT_FALSE(win.bounds("fruit-item-30") && win.bounds("fruit-item-30")->bottom() <= menu.bottom() &&
                 win.bounds("fruit-item-30")->top() >= menu.top());
    // Enter acts on the highlight and not on what is in view, so row 30 is confirmed although it
    // was scrolled out.
    keys("enter");
    EXPECT_EQ(confirmed.back(), "v30@30");
}

// With no list to close, Escape must travel on to the application's "ui::Cancel" handler and must
// not raise a cancel event of the select.
TEST_F(SelectTest, EscapeGoesOnWhenTheListIsClosed) {
    int outer = 0;
    auto h = app.on_action("ui::Cancel", [&](const ui::Action&, ui::App&) { ++outer; });
    keys("escape");
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(cancels, 0);
}

}  // namespace
}  // namespace widgets
