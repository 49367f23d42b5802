// Creating, duplicating, moving, closing and deleting tabs on a window root
// object, with the collaboration operations they send.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using testing::AppFixture;

using TabsTest = AppFixture;

// Runs tab operations on a window's root object and checks the resulting panes, names, ids and
// formula bars, along with what is sent to a session. Changes go through `with` and checks read
// `state()`, while `names(pane)` and `tab(pane, index)` address tabs by position, so an index can
// mean another tab after an insert, move or close. Session tests call `join_session` and inspect
// the link's record of sent operations. Several clear that record after their setup, so that only
// the step under test is counted.
TEST_F(TabsTest, ANewWindowHoldsOneEmptySheet) {
    const VantorApp& a = state();
    ASSERT_EQ(a.workspace.panes.size(), 1u);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(tab(0, 0).id, 1u);
    EXPECT_TRUE(tab(0, 0).is_sheet());
    EXPECT_EQ(tab(0, 0).category, TabCategory::Sheet);
    EXPECT_EQ(a.workspace.next_tab_id, 2u);
    EXPECT_EQ(a.workspace.tab_names.id_of("Sheet 1"), 1u);
    EXPECT_EQ(a.workspace.tab_names.size(), 1u);
    // There is one split position fewer than there are panes, so a single pane has none.
    EXPECT_TRUE(a.workspace.split_positions.empty());
    // Each pane has its own formula bar at the same index, bound to the sheet the pane shows.
    ASSERT_EQ(a.bars.fx_bars.size(), 1u);
    EXPECT_EQ(a.bars.fx_bars[0].read().sheet(), *tab(0, 0).sheet());
    EXPECT_EQ(a.project.project_name, "Untitled Project");
    EXPECT_FALSE(a.project.project_path);
    EXPECT_TRUE(a.notices.notifications.empty());
    EXPECT_TRUE(a.notices.error_log.empty());
}

// Names are numbered per kind but tab ids come from one sequence: the first Paper is "Paper 1" and
// has id 3.
TEST_F(TabsTest, NewSheetsAndPapersCountFromTheirOwnCounters) {
    add_sheet();
    add_paper();
    add_paper();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Paper 1", "Paper 2"}));
    EXPECT_EQ(tab(0, 1).id, 2u);
    EXPECT_EQ(tab(0, 3).id, 4u);
    EXPECT_EQ(tab(0, 2).category, TabCategory::Paper);
    // Pins the position of the Paper alternative within the tab's kind; reordering the
    // alternatives fails here.
    EXPECT_EQ(tab(0, 2).kind.index(), 5u);
    EXPECT_EQ(state().workspace.panes[0].active, 3u);
    EXPECT_TRUE(state().project.dirty);
    EXPECT_EQ(state().collab.paper_ids.at("Paper 2"), paper_id_for_name("Paper 2"))
        << "Paper ids are kept with or without a session";
}

// A copy goes in right after its source, becomes active and gets a tab id of its own, but refers
// to the same sheet entity. It also uses up a sheet number: after "Sheet 1", "Sheet 2" and one
// copy, the next new sheet is "Sheet 4".
TEST_F(TabsTest, DuplicateSharesTheSheetAndStillMovesTheCounter) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.duplicate_tab(0, 1, cx); });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Sheet 2 (copy)"}));
    EXPECT_EQ(state().workspace.panes[0].active, 2u);
    EXPECT_EQ(tab(0, 2).id, 3u);
    EXPECT_EQ(state().workspace.tab_names.id_of("Sheet 2 (copy)"), 3u);
    ASSERT_EQ(*tab(0, 1).sheet(), *tab(0, 2).sheet());

    // An edit typed into the copy shows in both tabs.
    tab(0, 2).sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // The result is false when the text was accepted.
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "42"));
    });
    EXPECT_EQ(tab(0, 1).sheet()->read().cell_input_text(0, 0), "42");

    add_sheet();
    EXPECT_EQ(names(0).back(), "Sheet 4");

    // A second copy of the same tab gets a name of its own.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.duplicate_tab(0, 1, cx); });
    // The second copy also goes in right after its source, which moves the first copy to index 3.
    EXPECT_EQ(tab(0, 2).name, "Sheet 2 (copy) (2)");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.duplicate_tab(0, 9, cx); });
    EXPECT_EQ(names(0).size(), 5u) << "a stale index does nothing";
}

// SQL and formulas find sheets by name without regard to case: a copy
// whose name a tab holds in another case, open or closed, gets its own.
TEST_F(TabsTest, ADuplicateNamedLikeATabInAnotherCaseGetsItsOwnName) {
    add_sheet();
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 1, "sheet 1 (COPY)", cx);
        a.rename_tab(0, 2, "SHEET 1 (copy) (2)", cx);
        a.close_tab_keep(0, 2, cx);
        // "Sheet 1 (copy)" is held by the open tab and "Sheet 1 (copy) (2)" by the closed one,
        // both in another case, so the copy ends up with (3).
        a.duplicate_tab(0, 0, cx);
    });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 1 (copy) (3)", "sheet 1 (COPY)"}));
    EXPECT_EQ(state().workspace.tab_names.id_of("Sheet 1 (copy) (3)"), tab(0, 1).id);
}

TEST_F(TabsTest, DefaultNamesSkipNamesOpenOrClosedTabsHold) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Sheet 3", cx); });
    EXPECT_EQ(state().workspace.tab_names.id_of("Sheet 3"), 2u);
    // The counter steps from 2 to 3, finds "Sheet 3" held and goes on to 4. "Sheet 2", free since
    // the rename, is not used again.
    add_sheet();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 3", "Sheet 4"}));
    EXPECT_EQ(state().workspace.sheet_counter, 4u);

    // A closed tab still holds its name; a sheet named like a Paper too.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 2, "Sheet 5", cx);
        a.close_tab_keep(0, 2, cx);
        a.rename_tab(0, 0, "Paper 1", cx);
    });
    // From 4 the counter steps to 5, which the closed tab holds, and settles on 6.
    add_sheet();
    // The sheet now called "Paper 1" blocks that name, so the first Paper is "Paper 2" and the
    // next one "Paper 3".
    add_paper();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Paper 1", "Sheet 3", "Sheet 6", "Paper 2"}));
    add_paper();
    EXPECT_EQ(names(0).back(), "Paper 3");
}

// A default name skips a name a tab holds in another case too.
TEST_F(TabsTest, DefaultNamesSkipNamesHeldInAnotherCase) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "sheet 2", cx);
        // "sheet 2" blocks number 2, so the two new sheets are "Sheet 3" and "Sheet 4"; the second
        // then becomes "PAPER 1" and blocks the first Paper name in the same way.
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
        a.rename_tab(0, 2, "PAPER 1", cx);
        a.new_paper_tab(cx);
    });
    EXPECT_EQ(names(0), (std::vector<std::string>{"sheet 2", "Sheet 3", "PAPER 1", "Paper 2"}));
}

TEST_F(TabsTest, MovingTheOnlyTabOfTheLeftPaneRightRemovesThePane) {
    add_sheet();
    // The split leaves the tab in place and shows it again on the right: [Sheet 1, Sheet 2] and
    // [Sheet 2].
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 1, cx); });
    ASSERT_EQ(state().workspace.panes.size(), 2u);
    ASSERT_EQ(state().bars.fx_bars.size(), 2u);
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_EQ(state().workspace.split_positions, (std::vector<float>{0.5f}));
    EXPECT_EQ(tab(1, 0).id, tab(0, 1).id) << "a split shows the same tab";
    EXPECT_EQ(state().bars.fx_bars[1].read().sheet(), *tab(1, 0).sheet());

    // The arguments are source pane, source index, target pane and target index.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.move_tab(0, 0, 1, 1, cx); });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 2"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"Sheet 2", "Sheet 1"}));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // An empty drag value stands in for a drag in progress, which the move has to end.
        a.panes.tab_drag = TabDrag{};
        a.move_tab(0, 0, 1, 0, cx);
    });
    ASSERT_EQ(state().workspace.panes.size(), 1u);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 2", "Sheet 2", "Sheet 1"}));
    EXPECT_TRUE(state().workspace.split_positions.empty());
    // The target pane slid from index 1 to 0 when the emptied one went, and the active index has
    // to follow it.
    EXPECT_EQ(state().workspace.active_pane, 0u);
    EXPECT_EQ(state().bars.fx_bars.size(), 1u);
    EXPECT_FALSE(state().panes.tab_drag) << "a finished move ends the tab drag";

    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Cleared first, because the earlier moves had set it and would hide what this call does.
        a.project.dirty = false;
        a.move_tab(0, 0, 0, 1, cx);
    });
    EXPECT_FALSE(state().project.dirty) << "a refused move changes nothing";
}

TEST_F(TabsTest, APanesNewSheetButtonFillsThatPane) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(0, 0, cx);
        // Set back to the left pane so that the check for 1 below shows that adding the sheet
        // activated the right one.
        a.workspace.active_pane = 0;
        a.add_sheet_tab_in_pane(1, cx);
        // No pane has index 7, so this call must add nothing.
        a.add_sheet_tab_in_pane(7, cx);
    });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_EQ(state().bars.fx_bars[1].read().sheet(), *tab(1, 1).sheet());
    EXPECT_TRUE(state().focus_active_sheet);
}

TEST_F(TabsTest, ClosingTheLastTabOfAPaneDropsItsFormulaBar) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 0, cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(1, 0, cx); });
    // With three panes open this split is refused, and no fourth formula bar may appear either.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(2, 0, cx); });
    ASSERT_EQ(state().workspace.panes.size(), 3u) << "no more than three panes";
    ASSERT_EQ(state().bars.fx_bars.size(), 3u);
    // Kept to tell the bars apart: dropping the last bar instead of the middle one would give the
    // right count but leave the right pane with the wrong bar.
    const auto right_bar = state().bars.fx_bars[2];

    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(1, 0, cx); });
    EXPECT_EQ(state().workspace.panes.size(), 2u);
    ASSERT_EQ(state().bars.fx_bars.size(), 2u);
    EXPECT_EQ(state().bars.fx_bars[1], right_bar) << "the closed pane's own bar goes";
    EXPECT_EQ(state().workspace.split_positions, (std::vector<float>{0.5f}));
}

TEST_F(TabsTest, CloseTabActionKeepsTheSheetInTheProject) {
    auto link = join_session();
    add_sheet();
    // Adding the sheet announced it to the session; that must not count against the close.
    link->sent().clear();
    const SheetHandle sheet = *active()->sheet();
    // Closes through the action's own dispatch path and not by calling the method directly, so the
    // action's binding to the active tab is covered too.
    EXPECT_TRUE(run_app_action(ui::Action(zorbel::CloseTab), zorbel::CloseTab, ui::DispatchPhase::Bubble,
                               window.downgrade(), app, app_action_body(zorbel::CloseTab)));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(closed_names(), (std::vector<std::string>{"Sheet 2"}));
    // The closed tab refers to the same sheet entity, not to a copy of its contents.
    EXPECT_EQ(*state().workspace.closed_tabs[0].sheet(), sheet);
    EXPECT_TRUE(link->sent().empty()) << "closing sends nothing to the session";
}

// Picks the operations of one type out of the link's record, in sending order. They are copied, so
// clearing the record later does not affect the result.
template <class Op>
std::vector<Op> sent_of(testing::RecordingLink& link) {
    std::vector<Op> out;
    for (const DocOp& op : link.sent())
        if (const Op* o = std::get_if<Op>(&op)) out.push_back(*o);
    return out;
}

TEST_F(TabsTest, ANewSheetInASessionGetsItsNameIdAndIsAnnounced) {
    auto link = join_session();
    add_sheet();
    // Sheet ids are derived from the name, which lets the test work out the expected id by itself.
    const Uuid id = sheet_id_for_name("Sheet 2");
    EXPECT_EQ(active()->sheet()->read().collab.collab_sheet_id, id);
    auto inserts = sent_of<doc_op::SheetInsert>(*link);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].sheet, id);
    EXPECT_EQ(inserts[0].name, "Sheet 2");
    EXPECT_EQ(inserts[0].kind, SheetKind::Grid);
    EXPECT_FALSE(inserts[0].after);

    // While operations from the session are applied, or for a participant
    // who may only view, the sheet gets its id and nothing is sent.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab.applying_remote = true; });
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab.applying_remote = false;
        a.collab.can_edit = false;
    });
    add_sheet();
    add_paper();
    EXPECT_EQ(active()->name, "Paper 1");
    EXPECT_EQ(tab(0, 3).sheet()->read().collab.collab_sheet_id, sheet_id_for_name("Sheet 4"));
    // The one operation is still the insert of "Sheet 2"; the two later sheets and the Paper added
    // nothing.
    EXPECT_EQ(link->sent().size(), 1u);
}

// A shared sheet renamed from "Sheet 2" keeps that name's id: the next new
// sheet is not "Sheet 2", whose id is taken, but the one after it.
TEST_F(TabsTest, ANewSheetPassesOverANameWhoseIdARenamedSheetHolds) {
    auto link = join_session();
    const Uuid held = sheet_id_for_name("Sheet 2");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        const SheetHandle first = *a.workspace.panes[0].tabs[0].sheet();
        // Sets up by hand a shared sheet whose id came from "Sheet 2", the name it had before.
        first.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.collab.collab_sheet_id = held; });
        a.collab.sheet_links[first.id()] = a.collab.link;
        a.rename_tab(0, 0, "Costs", cx);
    });
    add_sheet();
    // No tab is called "Sheet 2" here, so checking names alone would hand it out, and two sheets
    // would then share one id.
    EXPECT_EQ(names(0), (std::vector<std::string>{"Costs", "Sheet 3"}));
    EXPECT_EQ(active()->sheet()->read().collab.collab_sheet_id, sheet_id_for_name("Sheet 3"));
    auto inserts = sent_of<doc_op::SheetInsert>(*link);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].sheet, sheet_id_for_name("Sheet 3"));
    EXPECT_EQ(inserts[0].name, "Sheet 3");
}

TEST_F(TabsTest, OutsideASessionNothingIsSentAndSheetsGetNoId) {
    auto link = std::make_shared<testing::RecordingLink>();
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab.link = link->link;  // a link but no session
        a.collab.can_edit = true;
    });
    add_sheet();
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The higher index is closed first, so that index 1 still means the sheet.
        a.close_tab(0, 2, cx);
        a.close_tab(0, 1, cx);
    });
    EXPECT_TRUE(link->sent().empty());
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
}

TEST_F(TabsTest, ASheetLeavesTheSessionOnlyWithItsLastTab) {
    auto link = join_session();
    add_sheet();
    const Uuid id = sheet_id_for_name("Sheet 2");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.duplicate_tab(0, 1, cx); });
    link->sent().clear();

    // The tab at index 1 is the original; the copy moves into its place.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 1, cx); });
    EXPECT_TRUE(link->sent().empty()) << "the copy still shows the sheet";
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2 (copy)"}));

    // A tab closed into the project still holds it too.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 1, cx); });
    // Closing the split's tab with "keep" puts it in `closed_tabs`, where it holds the sheet even
    // after the last open tab is deleted on the next line.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(1, 0, cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 1, cx); });
    EXPECT_TRUE(link->sent().empty());

    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Puts the kept tab back by hand and empties the closed list, which makes it the sheet's
        // last holder; only now may deleting it send a removal.
        a.workspace.panes[0].tabs.push_back(a.workspace.closed_tabs.front());
        a.workspace.closed_tabs.clear();
        a.close_tab(0, 1, cx);
    });
    auto removes = sent_of<doc_op::SheetRemove>(*link);
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0].sheet, id);
    EXPECT_EQ(link->sent().size(), 1u);
}

TEST_F(TabsTest, DeletingAPaperRemovesItsIdAndTellsTheSession) {
    auto link = join_session();
    add_paper();
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.collab.paper_texts["Paper 1"] = "= Notes";
        a.collab.applying_remote = true;
        // Deletes "Paper 1" as if the session had asked for it: its id and text go, but nothing is
        // sent back. "Paper 2" then moves to index 1, where the second call deletes it and reports
        // it.
        a.close_tab(0, 1, cx);
        a.collab.applying_remote = false;
        a.close_tab(0, 1, cx);
    });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_TRUE(state().collab.paper_ids.empty());
    EXPECT_TRUE(state().collab.paper_texts.empty());
    auto removes = sent_of<doc_op::PaperRemove>(*link);
    ASSERT_EQ(removes.size(), 1u) << "nothing is sent while remote operations are applied";
    EXPECT_EQ(removes[0].paper, paper_id_for_name("Paper 2"));
    // The record was not cleared, so the inserts from the two added Papers are still in it.
    EXPECT_EQ(sent_of<doc_op::PaperInsert>(*link).size(), 2u);
}

TEST_F(TabsTest, APaperAnotherTabStillShowsStaysShared) {
    auto link = join_session();
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.duplicate_tab(0, 1, cx);
        a.close_tab(0, 1, cx);  // "Paper 1"; "Paper 1 (copy)" shows the same Paper
    });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Paper 1 (copy)"}));
    EXPECT_TRUE(sent_of<doc_op::PaperRemove>(*link).empty());
    // The id stays under "Paper 1", the name the Paper was shared by, although the remaining tab
    // is called "Paper 1 (copy)".
    EXPECT_TRUE(state().collab.paper_ids.count("Paper 1"));
}

TEST_F(TabsTest, AReorderNamesTheNearestSharedSheetToTheLeft) {
    add_sheet();  // Sheet 2, before the session: no id
    auto link = join_session();
    add_sheet();  // Sheet 3
    add_paper();
    add_sheet();  // Sheet 4
    link->sent().clear();
    // [Sheet 1, Sheet 2, Sheet 3, Paper 1, Sheet 4]: move Sheet 4 before Paper 1.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.move_tab(0, 4, 0, 3, cx); });
    auto reorders = sent_of<doc_op::SheetReorder>(*link);
    ASSERT_EQ(reorders.size(), 1u);
    EXPECT_EQ(reorders[0].sheet, sheet_id_for_name("Sheet 4"));
    // "Sheet 4" lands at index 3 with "Sheet 3" directly on its left.
    EXPECT_EQ(reorders[0].after, sheet_id_for_name("Sheet 3"));

    // To the front: nothing on its left.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.move_tab(0, 3, 0, 0, cx); });
    ASSERT_EQ(sent_of<doc_op::SheetReorder>(*link).size(), 2u);
    EXPECT_FALSE(sent_of<doc_op::SheetReorder>(*link)[1].after);

    // A sheet without an id sends nothing, and neither does a remote move.
    link->sent().clear();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The order is now [Sheet 4, Sheet 1, Sheet 2, Sheet 3, Paper 1], so this moves "Sheet 2",
        // which has no id. The next move takes "Sheet 4", which has one, from index 1, and only
        // the remote flag keeps it from being sent.
        a.move_tab(0, 2, 0, 0, cx);
        a.collab.applying_remote = true;
        a.move_tab(0, 1, 0, 0, cx);
    });
    EXPECT_TRUE(link->sent().empty());
}

TEST_F(TabsTest, RenamesReachTheSessionAndClashesAreRefused) {
    auto link = join_session();
    add_sheet();  // Sheet 2, shared
    add_paper();  // Paper 1
    link->sent().clear();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Blanks around the name are trimmed before it is stored and sent.
        a.rename_tab(0, 1, "  Budget ", cx);
        a.rename_tab(0, 2, "Notes", cx);
        a.rename_tab(0, 2, "Notes", cx);    // its own name: nothing to send
        a.rename_tab(0, 0, "BUDGET", cx);   // another tab's name, letter case aside
        a.rename_tab(0, 0, "   ", cx);      // blank
    });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Budget", "Notes"}));
    const auto sheets = sent_of<doc_op::SheetRename>(*link);
    ASSERT_EQ(sheets.size(), 1u);
    // The sheet keeps the id made from its first name; a rename changes only the name the session
    // shows.
    EXPECT_EQ(sheets[0].sheet, sheet_id_for_name("Sheet 2"));
    EXPECT_EQ(sheets[0].to, "Budget");
    const auto papers = sent_of<doc_op::PaperRename>(*link);
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].paper, paper_id_for_name("Paper 1"));
    EXPECT_EQ(papers[0].to, "Notes");
    // Paper ids are looked up by current name, so the entry moves to the new one.
    EXPECT_TRUE(state().collab.paper_ids.count("Notes"));
    EXPECT_FALSE(state().collab.paper_ids.count("Paper 1"));
    ASSERT_FALSE(state().notices.notifications.empty());
    // The blank rename came after the clash, so finding the clash message last shows that a blank
    // name is dropped without a notice.
    EXPECT_EQ(state().notices.notifications.back().message,
              "rename_tab: a tab named \"BUDGET\" already exists; choose another name");
}

// A split copy closed with "Close" is the same tab: a rename of the open
// one reaches it. Before, it kept the old name, so the old name stayed
// taken by nothing the user could see and the tree offered to reopen the
// sheet under it.
TEST_F(TabsTest, ARenameReachesAClosedSplitCopy) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(0, 0, cx);
        a.close_tab_keep(1, 0, cx);
        a.rename_tab(0, 0, "Data", cx);
    });
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    EXPECT_EQ(state().workspace.closed_tabs[0].name, "Data");
    // The shared tab id is what ties the closed copy to the open tab.
    EXPECT_EQ(state().workspace.closed_tabs[0].id, tab(0, 0).id);
    // The old name is free again.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Sheet 1", cx); });
    EXPECT_EQ(names(0), (std::vector<std::string>{"Data", "Sheet 1"}));
    // Had the closed copy kept "Sheet 1", the second rename would have been refused with a
    // notification.
    EXPECT_TRUE(state().notices.notifications.empty());
}

}  // namespace
}  // namespace vantorix
