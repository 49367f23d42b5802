// Finding sheets by name, the formula bars following the panes, and the
// Errors tab.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "datatable/editing/commit.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using ViewOps = testing::AppFixture;

TEST_F(ViewOps, SheetByNameReadsFallBackWhereWritersFindNothing) {
    // Pane 0: [Sheet 1, Paper 1, Twin]; pane 1: [Sheet 3, Twin].
    add_paper();
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 2, "Twin", cx);
        a.split_right(0, 0, cx);
    });
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.close_tab_keep(1, 0, cx);  // the split copy of Sheet 1
        a.add_sheet_tab(cx);
        // Renaming refuses a second "Twin"; a loaded project may still hold one.
        a.workspace.panes[1].tabs[1].name = "Twin";
        a.workspace.active_pane = 0;
        a.workspace.panes[0].active = 0;
    });
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Paper 1", "Twin"}));
    ASSERT_EQ(names(1), (std::vector<std::string>{"Sheet 3", "Twin"}));
    const SheetHandle sheet1 = *tab(0, 0).sheet();
    const SheetHandle sheet3 = *tab(1, 0).sheet();
    const SheetHandle twin0 = *tab(0, 2).sheet();

    struct Case {
        const char* name;
        std::optional<SheetHandle> read, write;
    } cases[] = {
        {"", sheet1, std::nullopt},
        {"Sheet 3", sheet3, sheet3},
        {"Paper 1", sheet1, std::nullopt},
        {"sheet 3", sheet1, std::nullopt},
        {"Nowhere", sheet1, std::nullopt},
        {"Twin", twin0, twin0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(state().sheet_by_name(c.name), c.read) << c.name;
        EXPECT_EQ(state().find_sheet_by_name(c.name), c.write) << c.name;
    }
    EXPECT_EQ(state().workspace.active_pane, 0u) << "looking a sheet up activates nothing";

    // With a Paper active there is no sheet to fall back to.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].active = 1; });
    EXPECT_FALSE(state().sheet_by_name("Paper 1"));
    EXPECT_FALSE(state().sheet_by_name(""));
    EXPECT_FALSE(state().active_sheet());
    EXPECT_EQ(state().sheet_by_name("Sheet 3"), sheet3);
}

TEST_F(ViewOps, EachPaneKeepsOneBarBoundToItsActiveSheet) {
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 0, cx); });
    const VantorApp& a = state();
    ASSERT_EQ(a.bars.fx_bars.size(), 2u);
    EXPECT_FALSE(a.bars.fx_bars[0].read().sheet()) << "a pane showing a Paper binds no sheet";
    EXPECT_EQ(a.bars.fx_bars[1].read().sheet(), *tab(1, 0).sheet());

    // Bars follow the pane count even when something left them out of step.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.bars.fx_bars.clear();
        s.sync_fx_bars(cx);
    });
    ASSERT_EQ(state().bars.fx_bars.size(), 2u);
    EXPECT_EQ(state().bars.fx_bars[1].read().sheet(), *tab(1, 0).sheet());

    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.close_tab(1, 0, cx); });
    ASSERT_EQ(state().bars.fx_bars.size(), 1u);
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.select_previous_tab(cx); });
    EXPECT_EQ(state().bars.fx_bars[0].read().sheet(), *tab(0, 0).sheet());
}

TEST_F(ViewOps, ShowErrorOpensOneErrorsTabAndLaterSwitchesToIt) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.show_error("Import failed", cx); });
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Errors"}));
    const Tab& errors = tab(0, 1);
    EXPECT_EQ(errors.kind.index(), 3u);
    EXPECT_EQ(errors.category, TabCategory::Errors);
    EXPECT_EQ(errors.id, 2u);
    EXPECT_EQ(state().workspace.tab_names.id_of("Errors"), 2u);
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_EQ(state().notices.error_log, (std::vector<std::string>{"Import failed"}));
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
    EXPECT_FALSE(state().notices.notifications.back().detail);

    // The Errors tab in another pane: that pane becomes active, no new tab.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(0, 0, cx);  // pane 1 shows Sheet 1 and is active
        a.workspace.panes[0].active = 0;
        a.show_error("Query failed", cx);
    });
    EXPECT_EQ(state().workspace.active_pane, 0u);
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_EQ(state().workspace.tab_count(), 3u);
    EXPECT_EQ(state().notices.error_log.size(), 2u);

    // Once closed, the next error opens a new one with a new id.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.close_tab(0, 1, cx);
        a.workspace.active_pane = 1;
        a.show_error("Export failed", cx);
    });
    EXPECT_EQ(names(1), (std::vector<std::string>{"Sheet 1", "Errors"}));
    EXPECT_EQ(tab(1, 1).id, 3u);
}

// A block cleared from outside its anchor shows nothing, and adding a
// sheet tab (which registers every sheet's formulas again) keeps it so.
TEST_F(ViewOps, AClearedBlockStaysClearedWhenASheetIsAdded) {
    const SheetHandle sheet = *tab(0, 0).sheet();
    const auto shown = [&] {
        const auto& t = sheet.read();
        return std::vector<std::string>{t.stored_value_text(0, 0), t.stored_value_text(1, 0), t.stored_value_text(2, 0)};
    };
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        (void)datatable::enter_cell_text(t, 0, 0, "=SEQUENCE(3)");
        cx.notify();
    });
    dispatcher->run_until_parked();
    ASSERT_EQ(shown(), (std::vector<std::string>{"1", "2", "3"}));
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        t.view.selection_anchor = datatable::Cell{1, 0};
        t.view.cursor = datatable::Cell{2, 0};
        t.clear_selection_contents();
        cx.notify();
    });
    dispatcher->run_until_parked();
    const std::vector<std::string> cleared = shown();
    EXPECT_EQ(cleared, (std::vector<std::string>{"", "", ""}));
    add_sheet();
    dispatcher->run_until_parked();
    EXPECT_EQ(shown(), cleared);
}

}  // namespace
}  // namespace vantorix
