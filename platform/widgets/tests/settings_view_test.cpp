// The settings view (navigation column, pages, groups, rows, the selected
// page kept per window) and the read-only text view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "platform/widgets/resizable.h"
#include "platform/widgets/settings_view.h"
#include "platform/widgets/text_view.h"

namespace widgets {
namespace {

// Three pages of different shape: two groups of which one is empty, one group with a vertical row,
// and no description or groups at all. The closures keep the pointer itself, so the bool must live
// as long as the view is drawn.
std::vector<SettingPage> pages(bool* wrap) {
    // The control reads *wrap each time it is built, and its change handler writes the new value
    // back, so the next frame shows the switch in its new state.
    SettingRow sw{"Wrap lines", "Wrap long lines in editors.", [wrap](ui::Window&, ui::App&) {
                      return switch_toggle("wrap").checked(*wrap)
                          .on_change([wrap](bool v, ui::Window&, ui::App&) { *wrap = v; })
                          .into_any();
                  }};
    SettingRow info{"Server address", "", [](ui::Window&, ui::App&) {
                        return ui::div().id("address").w_full().child(ui::text("127.0.0.1:7000")).into_any();
                    }, RowLayout::Vertical};
    // The last field marks the default page. It is set on the second one, so starting there cannot
    // be confused with simply starting at index 0.
    return {
        {"General", "Typography and files.", {{"Editor", {sw}}, {"Files", {}}}, false},
        {"Collaboration", "Join another server.", {{"Client", {info}}}, true},
        {"AI", "", {}, false},
    };
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pages are built again for each frame, while the selected page is kept by the window
        // under the id "settings".
        win.set_root([this](ui::Window& w, ui::App& a) {
            return widget_root(w, a, settings_view("settings", pages(&wrap)).into_any());
        });
        win.draw();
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
    ui::TestWindow win{app, {800, 500}};
    bool wrap = false;
};

TEST_F(SettingsTest, StartsOnTheDefaultPageWithA190PixelNavigation) {
    EXPECT_EQ(win.bounds("settings-nav")->width(), kSettingsNavWidth);
    EXPECT_EQ(settings_page(win, "settings"), 1u);
    EXPECT_EQ(win.text("settings-title"), "Collaboration");
    EXPECT_EQ(win.text("settings-description"), "Join another server.");
    // A vertical row puts its control below the title, across the row.
    const ui::Bounds row = *win.bounds("settings-row-0-0"), value = *win.bounds("address");
    // A control placed beside the title would start near the row's top; 12 pixels down it has to
    // be below it. The width check leaves 30 pixels for the row's padding.
    EXPECT_GT(value.top(), row.top() + 12);
    EXPECT_GT(value.width(), row.width() - 30);
    // Pages with two or more groups list them under their entry.
    EXPECT_EQ(win.text("settings-nav-0-1"), "Files");
    // Collaboration has a single group, so its entry gets no list below it.
    EXPECT_FALSE(win.bounds("settings-nav-1-0"));
}

// Row and group ids count within the page on show: "settings-row-0-0" is the address row on
// Collaboration and the wrap row on General.
TEST_F(SettingsTest, NavigationSelectsPagesAndRowsHoldLiveControls) {
    click("settings-nav-0");
    EXPECT_EQ(win.text("settings-title"), "General");
    // The texts of the group are joined without separators: group title, row title, then
    // description.
    EXPECT_EQ(win.text("settings-group-0"), "EditorWrap linesWrap long lines in editors.");
    // A horizontal row: title on the left, the control on the right.
    const ui::Bounds row = *win.bounds("settings-row-0-0"), sw = *win.bounds("wrap");
    EXPECT_GT(sw.left(), row.left() + row.width() / 2);
    click("wrap");
    EXPECT_TRUE(wrap);
    click("settings-nav-2");
    EXPECT_EQ(win.text("settings-title"), "AI");
    // The AI page has an empty description, and no element is made for it.
    EXPECT_FALSE(win.bounds("settings-description"));
    // Pressing a group's entry while another page is shown also selects the page it belongs to,
    // here going from page 2 to page 0.
    click("settings-nav-0-1");
    EXPECT_EQ(settings_page(win, "settings"), 0u);
}

TEST_F(SettingsTest, NavigationColumnResizesAndKeepsItsWidth) {
    const ui::Bounds d = *win.bounds("settings-split-divider-0");
    // Starts 2 pixels inside the divider, so the press lands on it and not on a neighbouring
    // panel.
    const ui::Point p{d.left() + 2, d.top() + 100};
    win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
    win.dispatch_mouse_move({{p.x + 60, p.y}, ui::MouseButton::Left, {}});
    win.dispatch_mouse_up({{p.x + 60, p.y}, ui::MouseButton::Left, {}, 1});
    win.draw();
    EXPECT_EQ(win.bounds("settings-nav")->width(), kSettingsNavWidth + 60);
    // The dragged width is also stored under the split's id, with the navigation as panel 0. 60
    // pixels of movement must add exactly 60 there as well.
    EXPECT_EQ(panel_sizes(app, "settings-split")[0], kSettingsNavWidth + 60);
}

TEST(SplitLines, BreaksAtLineFeedsAndCrLf) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A text with n breaks gives n + 1 lines, so empty text is one empty line and a break at the
    // end adds an empty last line. In CrLf the carriage return is dropped with the break.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"\n\n", {"", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(TextViewTest, ShowsOnlyVisibleLinesAndScrolls) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {300, 200}};
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
    ui::ScrollHandle scroll;
    win.set_root([&](ui::Window& w, ui::App& a) {
        return widget_root(w, a, text_view("log", text).monospace().track_scroll(scroll).into_any());
    });
    win.draw();
    win.draw();
    EXPECT_EQ(win.text("log-line-0"), "line 0");
    EXPECT_FALSE(win.bounds("log-line-500"));
    // The line height depends on the font, so it is measured from a drawn line and used to work
    // out the offset.
    const float h = win.bounds("log-line-0")->height();
    scroll.set_offset({0, h * 500});
    win.draw();
    ASSERT_TRUE(win.bounds("log-line-500"));
    EXPECT_NEAR(win.bounds("log-line-500")->top(), 0, 0.5f);
    EXPECT_FALSE(win.bounds("log-line-0"));
    EXPECT_EQ(win.style("log")->text.font_family, theme(app).mono_font_family);
    copy_text("line 1\nline 2");
    auto item = ui::read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "line 1\nline 2");
}

}  // namespace
}  // namespace widgets

namespace widgets {
namespace {

TEST(WidgetRoot, KeepsARemOverrideWhateverTheThemeSize) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow themed{app, {200, 100}}, fixed{app, {200, 100}};
    // The theme belongs to the app, so both windows see size 20. Only the second passes a size of
    // its own to widget_root, and its rem size must stay 14.
    theme(app).font_size = 20;
    themed.set_root([](ui::Window& w, ui::App& a) { return widget_root(w, a, ui::div().into_any()); });
    fixed.set_root([](ui::Window& w, ui::App& a) { return widget_root(w, a, ui::div().into_any(), 14.0f); });
    themed.draw();
    fixed.draw();
    EXPECT_EQ(themed.rem_size(), 20);
    EXPECT_EQ(fixed.rem_size(), 14);
}

}  // namespace
}  // namespace widgets
