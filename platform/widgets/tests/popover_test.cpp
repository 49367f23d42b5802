// Popovers (toggle, outside press, Escape) and context menus (items,
// separators, submenus, disabled items, Linux shortcut hints).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "platform/widgets/popover.h"

namespace widgets {
namespace {

// Fixture around one 600 by 400 window that holds the test's content and, beside it, a 30 pixel
// box named "outside" to press on when something open should close. The helpers send input by
// element id and then draw, so the checks after them see the new frame. The context menu tests
// build on it.
class PopoverTest : public ::testing::Test {
protected:
    // The builder is stored and called anew by the root closure, so each build gets fresh
    // elements. A test that captures its locals by reference must keep them alive until its last
    // draw.
    void show(std::function<ui::AnyElement()> content) {
        content_ = std::move(content);
        win.set_root([this](ui::Window& w, ui::App& a) {
            return widget_root(w, a, ui::div().p(ui::px(10)).flex_row().gap(ui::px(100)).child(content_())
                                         .child(ui::div().id("outside").size(ui::px(30)))
                                         .into_any());
        });
        win.draw();
    }
    // EXPECT is used because a gtest ASSERT cannot return from a function with a result. An
    // unknown id therefore records a failure, and the caller carries on with a default point.
    ui::Point center(const std::string& id) {
        auto b = win.bounds(id);
        EXPECT_TRUE(b) << id;
        return b ? ui::Point{b->left() + b->width() / 2, b->top() + b->height() / 2} : ui::Point{};
    }
    void click(const std::string& id) {
        win.simulate_click(center(id));
        win.draw();
    }
    // Draws once more than click does, since tests read the bounds of a submenu directly after
    // hovering its row.
    void hover(const std::string& id) {
        win.simulate_mouse_move(center(id));
        win.draw();
        win.draw();
    }

    // The order of these members matters: app is built from dispatcher and win from app, and
    // destruction in reverse order ends the window before the app it refers to.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {600, 400}};
    std::function<ui::AnyElement()> content_;
};

TEST_F(PopoverTest, TriggerTogglesOutsidePressAndEscapeClose) {
    int clicks = 0;
    show([&] {
        return popover("pop")
            .trigger(button("pop-btn", "Options").on_click([&](ui::Window&, ui::App&) { ++clicks; }))
            .content([](ui::Window&, ui::App&) { return ui::div().id("inside").size(ui::px(50)).child(ui::text("Body")).into_any(); })
            .into_any();
    });
    EXPECT_FALSE(win.bounds("pop-content"));
    click("pop-btn");
    EXPECT_EQ(clicks, 1);  // the trigger's own button still clicks
    ASSERT_TRUE(win.bounds("pop-content"));
    // The comparison leaves the gap open: content may start right at the popover's lower edge or
    // further down, but must not cover it.
    EXPECT_GE(win.bounds("pop-content")->top(), win.bounds("pop")->bottom());
    EXPECT_EQ(win.text("pop-content"), "Body");
    click("inside");
    EXPECT_TRUE(popover_open(win, "pop"));
    click("outside");
    EXPECT_FALSE(popover_open(win, "pop"));
    EXPECT_FALSE(win.bounds("pop-content"));
    click("pop-btn");
    EXPECT_TRUE(popover_open(win, "pop"));
    // The open popover's trigger lies outside its content, so this press could count both as an
    // outside press and as a toggle. Closing and then reopening would leave it open, which the
    // next check rules out.
    click("pop-btn");
    EXPECT_FALSE(popover_open(win, "pop"));
    click("pop-btn");
    ASSERT_TRUE(win.simulate_keystrokes("escape"));
    win.draw();
    EXPECT_FALSE(popover_open(win, "pop"));
}

TEST(ShortcutText, WritesBindingsTheLinuxWay) {
    struct Case {
        const char* binding;
        const char* text;
    };
    // Covers cmd written as Ctrl, several modifiers, a two-stroke binding whose strokes stay
    // separated by a space, a punctuation key and a shortened key name. Text that is no valid
    // binding comes back unchanged.
    const Case cases[] = {
        {"ctrl-s", "Ctrl+S"},          {"cmd-s", "Ctrl+S"},        {"cmd-shift-z", "Ctrl+Shift+Z"},
        {"alt-f4", "Alt+F4"},          {"ctrl-k ctrl-s", "Ctrl+K Ctrl+S"}, {"ctrl-,", "Ctrl+,"},
        {"shift-enter", "Shift+Enter"}, {"delete", "Del"},          {"not a-key-!!", "not a-key-!!"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortcut_text(c.binding), c.text) << c.binding;
}

// Opens a menu in SetUp whose ids follow the order of the calls, with the separator using up a
// number: Copy is 0, Paste 1, the separator 2, Sort 3 and Wrap 4.
class ContextMenuTest : public PopoverTest {
protected:
    void SetUp() override {
        show([] { return ui::div().id("area").size(ui::px(200)).into_any(); });
        ContextMenu menu;
        menu.item("Copy", [this](ui::Window&, ui::App&) { picked.push_back("copy"); }, "cmd-c")
            .disabled_item("Paste", "ctrl-v")
            .separator()
            .submenu("Sort", ContextMenu()
                                 .item("Ascending", [this](ui::Window&, ui::App&) { picked.push_back("asc"); })
                                 .item("Descending", [this](ui::Window&, ui::App&) { picked.push_back("desc"); }))
            .checked_item("Wrap", true, [this](ui::Window&, ui::App&) { picked.push_back("wrap"); });
        open_context_menu(win, {50, 60}, std::move(menu));
        win.draw();
        win.draw();
    }
    // Handlers append here, so a test can check which items ran, in what order, and that nothing
    // else did.
    std::vector<std::string> picked;
};

TEST_F(ContextMenuTest, OpensAtThePointAndShowsLinuxShortcuts) {
    ASSERT_TRUE(win.bounds("context-menu"));
    // Exact equality holds as the point is far from the right and bottom edges; near them the menu
    // has to give way, as KeptInsideTheWindow checks.
    EXPECT_EQ(win.bounds("context-menu")->left(), 50);
    EXPECT_EQ(win.bounds("context-menu")->top(), 60);
    EXPECT_EQ(win.text("context-menu-item-0-shortcut"), "Ctrl+C");
    EXPECT_EQ(win.text("context-menu-item-1-shortcut"), "Ctrl+V");
    EXPECT_FALSE(win.bounds("context-menu-item-2"));  // the separator is no row
    click("context-menu-item-0");
    EXPECT_EQ(picked, (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(context_menu_open(win));
    EXPECT_FALSE(win.bounds("context-menu"));
}

TEST_F(ContextMenuTest, DisabledItemsDoNothingAndKeepTheMenuOpen) {
    click("context-menu-item-1");
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(context_menu_open(win));
}

TEST_F(ContextMenuTest, SubmenuOpensOnHoverBesideItsRowAndPicksFromIt) {
    // A submenu is named after its parent row, so Sort at index 3 opens "context-menu-3", and its
    // second item is "context-menu-3-item-1".
    EXPECT_FALSE(win.bounds("context-menu-3"));
    hover("context-menu-item-3");
    ASSERT_TRUE(win.bounds("context-menu-3"));
    EXPECT_GE(win.bounds("context-menu-3")->left(), win.bounds("context-menu-item-3")->right());
    // Moving onto the submenu keeps it open; a press there is not outside.
    hover("context-menu-3-item-1");
    click("context-menu-3-item-1");
    EXPECT_EQ(picked, (std::vector<std::string>{"desc"}));
    EXPECT_FALSE(context_menu_open(win));
}

TEST_F(ContextMenuTest, HoveringAnotherRowClosesTheSubmenu) {
    hover("context-menu-item-3");
    ASSERT_TRUE(win.bounds("context-menu-3"));
    hover("context-menu-item-0");
    EXPECT_FALSE(win.bounds("context-menu-3"));
}

TEST_F(ContextMenuTest, OutsidePressAndEscapeClose) {
    click("outside");
    EXPECT_FALSE(context_menu_open(win));
    // Null handlers will do here, because this menu is closed without choosing its item.
    open_context_menu(win, {10, 10}, ContextMenu().item("A", nullptr));
    win.draw();
    ASSERT_TRUE(win.simulate_keystrokes("escape"));
    win.draw();
    EXPECT_FALSE(context_menu_open(win));
    // Covers both closings: neither the outside press on the first menu nor Escape on the second
    // may run a handler.
    EXPECT_TRUE(picked.empty());
}

TEST_F(PopoverTest, ClosingGivesFocusBack) {
    ui::FocusHandle editor = app.focus_handle();
    show([&] {
        return ui::div().flex_row().child(ui::div().id("editor").size(ui::px(20)).track_focus(editor))
            .child(popover("pop").trigger(button("pop-btn", "Options"))
                       .content([](ui::Window&, ui::App&) { return ui::div().size(ui::px(20)).into_any(); }))
            .into_any();
    });
    win.focus(editor);
    win.draw();
    click("pop-btn");
    // Shows that opening really moved the focus. Without this check, the comparison after Escape
    // would also pass if the focus had never left the editor.
    EXPECT_NE(win.focused(), editor.id());
    ASSERT_TRUE(win.simulate_keystrokes("escape"));
    win.draw();
    EXPECT_EQ(win.focused(), editor.id());
    open_context_menu(win, {100, 100}, ContextMenu().item("A", nullptr));
    win.draw();
    EXPECT_NE(win.focused(), editor.id());
    ASSERT_TRUE(win.simulate_keystrokes("escape"));
    win.draw();
    EXPECT_EQ(win.focused(), editor.id());
}

TEST_F(ContextMenuTest, KeptInsideTheWindow) {
    // Only 10 pixels remain to the right and below this point, too little for the labelled row, so
    // the menu must be placed further left and up.
    open_context_menu(win, {590, 390}, ContextMenu().item("Near the corner", nullptr));
    win.draw();
    win.draw();
    const ui::Bounds b = *win.bounds("context-menu");
    EXPECT_LE(b.right(), 600);
    EXPECT_LE(b.bottom(), 400);
}

}  // namespace
}  // namespace widgets
