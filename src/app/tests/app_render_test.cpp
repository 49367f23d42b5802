// The window as drawn offscreen: the parts' bounds, styles by id and
// pixels, in the light and the dark default theme, and its buttons.
#include <gtest/gtest.h>

#include <cstdio>

#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using RenderTest = testing::WindowFixture;

TEST_F(RenderTest, TheWindowsPartsSitWhereTheyBelong) {
    const struct {
        const char* id;
        ui::Bounds want;
    } cases[] = {
        {"app-root", {{0, 0}, {1280, 800}}},
        {"title-bar", {{0, 0}, {1280, 36}}},
        {"win-minimize", {{1172, 0}, {36, 36}}},
        {"win-maximize", {{1208, 0}, {36, 36}}},
        {"win-close", {{1244, 0}, {36, 36}}},
        {"pane-area", {{0, 36}, {1280, 740}}},
        {"pane-col-0", {{0, 36}, {1280, 740}}},
        {"pane-tab-bar-0", {{0, 36}, {1280, 32}}},
        {"footer", {{0, 776}, {1280, 24}}},
    };
    for (const auto& c : cases) EXPECT_EQ(bounds(c.id), c.want) << c.id;
    const ui::Bounds tab = bounds("ptab-0-0");
    EXPECT_EQ(tab.origin.y, 36);
    EXPECT_EQ(tab.size.height, 32);
    EXPECT_LE(tab.size.width, 200);
    EXPECT_EQ(bounds("pane-new-tab-0").size, (ui::Size{24, 24}));
    EXPECT_EQ(bounds("pane-new-tab-caret-0").size, (ui::Size{18, 24}));
    EXPECT_EQ(bounds("ptab-close-0-0").size, (ui::Size{16, 16}));
    EXPECT_EQ(bounds("ptab-badge-0-0").size, (ui::Size{14, 14}));
    EXPECT_EQ(bounds("file-tree-toggle").size, (ui::Size{20, 20}));
    EXPECT_EQ(win().text("ptab-0-0"), "Sheet 1");
    EXPECT_EQ(win().text("project-name-center"), "Untitled Project");
    EXPECT_TRUE(win().bounds("data-table-rows")) << "the active sheet's grid fills the pane";
    EXPECT_FALSE(win().bounds("project-dirty-dot"));
    EXPECT_FALSE(win().bounds("ptab-0-1"));
}

TEST_F(RenderTest, LightColours) {
    draw();
    EXPECT_EQ(pixel(640, 4), "fafafa");
    EXPECT_EQ(pixel(640, 40), "f1f1f1");
    const ui::Bounds tab = bounds("ptab-0-0");
    const int x = static_cast<int>(tab.origin.x + tab.size.width / 2), bottom = static_cast<int>(tab.bottom());
    EXPECT_EQ(pixel(x, bottom - 1), "1f6db5");
    EXPECT_EQ(pixel(x, bottom - 2), "1f6db5");
    EXPECT_EQ(pixel(640, 776), "d0d0d0");
    EXPECT_EQ(pixel(640, 790), "f1f1f1");
    const uint32_t close_centre = win().image().pixel(1262, 18);
    for (int shift : {24, 16, 8}) EXPECT_LE((close_centre >> shift) & 0xff, 40u) << hex(close_centre);
    EXPECT_EQ(win().style("pane-tab-bar-0")->background, configs::current_config(app).theme.bg_panel);
}

TEST_F(RenderTest, DarkColours) {
    use_theme(true);
    draw();
    EXPECT_EQ(pixel(640, 4), "0d0d0d");
    EXPECT_EQ(pixel(640, 40), "171717");
    EXPECT_EQ(pixel(640, 776), "2e2e2e");
}

TEST_F(RenderTest, PlusAddsASheetAndTheCrossClosesIt) {
    click("pane-new-tab-0");
    EXPECT_EQ(win().text("ptab-0-1"), "Sheet 2");
    EXPECT_EQ(main->state.read().workspace.panes[0].active, 1u);
    EXPECT_TRUE(win().bounds("project-dirty-dot")) << "the new sheet is an unsaved change";
    click("ptab-0-0");
    EXPECT_EQ(main->state.read().workspace.panes[0].active, 0u);
    click("ptab-close-0-0");
    EXPECT_EQ(win().text("ptab-0-0"), "Sheet 2");
    EXPECT_FALSE(win().bounds("ptab-0-1"));
    ASSERT_EQ(main->state.read().workspace.closed_tabs.size(), 1u);
    EXPECT_EQ(main->state.read().workspace.closed_tabs[0].name, "Sheet 1");
}

TEST_F(RenderTest, TheSharingEntryOpensItsCard) {
    click("sharing-toggle");
    EXPECT_TRUE(main->state.read().sharing_popover_open);
    EXPECT_TRUE(win().bounds("sharing-popover"));
    EXPECT_TRUE(main->state.read().notices.notifications.empty());
}

}  // namespace
}  // namespace vantorix
