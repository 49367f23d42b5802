// The window as drawn offscreen: the parts' bounds, styles by id and
// pixels, in the light and the dark default theme, and its buttons.
#include <gtest/gtest.h>

#include <cstdio>

#include "src/tests/project_fixture.h"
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
    EXPECT_TRUE(main->state.read().hosting.sharing_popover_open);
    EXPECT_TRUE(win().bounds("sharing-popover"));
    EXPECT_TRUE(main->state.read().notices.notifications.empty());
}

// The work each frame does before it draws, as the user meets it.
class RootFrame : public testing::ProjectFixture {
protected:
    const DataTable& sheet(size_t i) { return state().workspace.panes[0].tabs.at(i).sheet()->read(); }
    void type_in_grid(const std::string& text) {
        click("ptab-0-0");
        ASSERT_EQ(win().focused(), sheet(0).frame.focus_handle.id());
        win().simulate_input(text);
        draw();
        ASSERT_EQ(sheet(0).edit.edit_mode, datatable::EditMode::Editing);
    }
    void show_file_tree() {
        if (!state().side_panels.show_file_tree) click("file-tree-toggle");
        ASSERT_TRUE(win().bounds("file-tree-panel"));
    }
    // A press on the file tree's row of the sheets' folder.
    void click_into_file_tree() {
        const auto& rows = state().file_tree.state->read().rows();
        size_t i = 0;
        while (i < rows.size() && rows[i].id != "folder-sheets") ++i;
        ASSERT_LT(i, rows.size());
        click("tree-row-" + std::to_string(i));
        ASSERT_NE(win().focused(), sheet(0).frame.focus_handle.id());
        ASSERT_FALSE(state().bars.fx_bars[0].read().focus_handle.is_focused(win())) << "the tree has the focus";
    }
};

// A cell's open edit as the focus moves: into the formula bar it stays open
// (the bar writes into it); into the file tree instead it is stored at the
// end of that frame; while its formula points at another sheet it stays
// open wherever the focus goes.
TEST_F(RootFrame, AnOpenCellEditIsStoredWhenTheFocusLeavesItsSheetButNotForTheFormulaBar) {
    type_in_grid("42");
    click("fx-bar-input");
    ASSERT_TRUE(state().bars.fx_bars[0].read().focus_handle.is_focused(win()));
    draw();
    EXPECT_NE(sheet(0).edit.edit_mode, datatable::EditMode::Idle) << "the formula bar holds the focus";
    EXPECT_EQ(sheet(0).raw_cell_text(0, 0), "");
    ASSERT_TRUE(win().simulate_keystrokes("enter"));
    draw();
    EXPECT_EQ(sheet(0).raw_cell_text(0, 0), "42");

    show_file_tree();
    type_in_grid("7");
    const datatable::Cell at = sheet(0).view.cursor.value_or(datatable::Cell{});
    click_into_file_tree();
    EXPECT_EQ(sheet(0).edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(sheet(0).raw_cell_text(at.row, at.col), "7");

    // A formula pointing at another sheet's cells.
    click("pane-new-tab-0");
    type_in_grid("=A1+");
    click("ptab-0-1");
    ASSERT_EQ(sheet(0).edit.edit_mode, datatable::EditMode::Point);
    ASSERT_NE(win().focused(), sheet(0).frame.focus_handle.id());
    draw();
    EXPECT_EQ(sheet(0).edit.edit_mode, datatable::EditMode::Point);
    click_into_file_tree();
    EXPECT_EQ(sheet(0).edit.edit_mode, datatable::EditMode::Point) << "a reference is pending";
}

// Papers queued for tabs (as a loader or a shared snapshot leaves them) get
// their tabs in the next frame: one per name, appended to the active pane
// without changing its active tab, an open-as-closed one among the closed
// tabs (the file tree reopens it), the stored split bounded to what the
// view draws; a name a Paper tab has gets none; a save writes them.
TEST_F(RootFrame, QueuedPapersGetTheirTabsInTheNextFrame) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.queued_papers = {
            {"Report", "= Report\nQuarterly.", "", 0.9f, false},
            {"Report", "= Another\n", "", 0.5f, false},
            {"Archive", "= Old\n", "Old", 0.1f, true},
        };
        cx.notify();
    });
    draw();
    EXPECT_TRUE(state().papers.queued_papers.empty());
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Report"}));
    EXPECT_EQ(state().workspace.panes[0].active, 0u);
    const ui::Entity<TypstTab> report = *state().workspace.panes[0].tabs[1].paper();
    EXPECT_EQ(report.read().text, "= Report\nQuarterly.");
    EXPECT_FLOAT_EQ(report.read().split_ratio, 0.8f);
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    const Tab& archive = state().workspace.closed_tabs[0];
    ASSERT_TRUE(archive.paper());
    EXPECT_EQ(archive.name, "Archive");
    EXPECT_FLOAT_EQ(archive.paper()->read().split_ratio, 0.2f);
    EXPECT_EQ(state().folders.tab_folders.at(archive.id), "Old");
    EXPECT_NE(state().workspace.panes[0].tabs[1].id, archive.id);

    // Shown, its editor takes 0.8 of the body; its text is the Paper's.
    click("ptab-0-1");
    settle();
    ASSERT_TRUE(report.read().editor);
    EXPECT_EQ(report.read().editor->read().text(), "= Report\nQuarterly.");
    EXPECT_NEAR(bounds("typst-editor-pane").width(), 0.8f * bounds("typst-body").width(), 4.0f);

    // A Paper queued under a name a Paper tab has, in a pane or closed,
    // gets no tab.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.queued_papers = {{"Report", "= Third\n", "", 0.5f, false}, {"Archive", "x", "", 0.5f, false}};
        cx.notify();
    });
    draw();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Report"}));
    EXPECT_EQ(state().workspace.closed_tabs.size(), 1u);

    // Saved, the Papers are in the file once each.
    desktop.answers.push_back(std::vector<std::string>{file("papers.vantor").string()});
    EXPECT_TRUE(win().simulate_keystrokes("ctrl-shift-s"));
    settle();
    auto back = projectdef::project_open(file("papers.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    ASSERT_EQ(back->papers.size(), 2u);
    EXPECT_EQ(back->papers[0].name, "Report");
    EXPECT_EQ(back->papers[0].source, "= Report\nQuarterly.");
    EXPECT_FALSE(back->papers[0].hidden);
    EXPECT_EQ(back->papers[1].name, "Archive");
    EXPECT_TRUE(back->papers[1].hidden);
    EXPECT_EQ(back->papers[1].folder, "Old");
}

// The pending focus of the active sheet: the next frame moves the keys to
// its grid; over a Paper it is dropped, and the Paper's editor keeps them.
TEST_F(RootFrame, ThePendingFocusReachesTheActiveSheetAndIsDroppedOverAPaper) {
    click("fx-bar-input");
    ASSERT_NE(win().focused(), sheet(0).frame.focus_handle.id());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.focus_active_sheet = true;
        cx.notify();
    });
    draw();
    EXPECT_FALSE(state().focus_active_sheet);
    EXPECT_EQ(win().focused(), sheet(0).frame.focus_handle.id());

    win().dispatch_action(ui::Action(zorbel::NewTypstTab));
    settle();
    ASSERT_TRUE(state().workspace.active_tab() && state().workspace.active_tab()->paper());
    const ui::Entity<TypstTab> paper = *state().workspace.active_tab()->paper();
    ASSERT_TRUE(paper.read().editor);
    click("typst-editor-input");
    const ui::FocusId editor = paper.read().editor->read().focus_handle().id();
    ASSERT_EQ(win().focused(), editor);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.focus_active_sheet = true;
        cx.notify();
    });
    draw();
    EXPECT_FALSE(state().focus_active_sheet);
    EXPECT_EQ(win().focused(), editor);
    win().simulate_input("x");
    draw();
    EXPECT_EQ(paper.read().editor->read().text(), "x");
    EXPECT_EQ(sheet(0).raw_cell_text(0, 0), "");
}

}  // namespace
}  // namespace vantorix
