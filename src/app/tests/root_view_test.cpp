// The root view as a user meets it: the root element's listeners, the
// window and panel actions, the panel gates, the status texts and the name
// box, drawn offscreen at 1280 × 800.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheetcore/merge_map.h"
#include "src/actions/app_actions.h"
#include "src/panes/render_pane_area.h"
#include "src/tests/window_fixture.h"
#include "src/query/warehouse_runtime.h"

namespace vantorix {
namespace {

// Adds two readers to the shared window fixture. One lists the action names on the root element of
// the last drawn frame, the other hands out the sheet of the active tab. The tests write state
// through with() or a sheet's update(), draw, and then ask the window for bounds and texts by
// element id.
class RootView : public testing::WindowFixture {
protected:
    // The root element's action listeners in registration order.
    std::vector<std::string> root_action_names() {
        std::vector<std::string> out;
        // Node 0 is taken as the root element. The listeners pointer may be null, in which case
        // the result is an empty list and the comparison against it fails with a readable diff
        // instead of a crash.
        const ui::Listeners* l = win().frame().dispatch_nodes.at(0).listeners;
        if (l)
            for (const auto& a : l->actions) out.push_back(a.name);
        return out;
    }
    // Dereferences the sheet of the active tab, so it may only be called while that tab holds a
    // sheet, not after a paper tab has been made active.
    SheetHandle active_sheet() { return *state().workspace.active_tab()->sheet(); }
};

// Compares the whole list as an ordered vector, so a listener that is missing, added, doubled or
// moved fails the test.
TEST_F(RootView, TheRootElementListensFor135ActionsInTheirOrder) {
    // A new root listener needs its name here at the position where it is registered, and the
    // count below raised with it.
    const std::vector<std::string> want = {
        "zorbel::NewWindow", "zorbel::NewProject", "zorbel::OpenProject", "zorbel::OpenRecentProject",
        "zorbel::NewTab", "zorbel::SaveAsToServer", "zorbel::ConnectToServer", "zorbel::NewTypstTab",
        "zorbel::ExportPaperTypst", "zorbel::ExportPaperPdf", "zorbel::NewPivot", "zorbel::NewSheet",
        "zorbel::CloseTab", "zorbel::NextTab", "zorbel::PrevTab", "zorbel::ViewShowFormulas",
        "zorbel::ViewFreezeRows", "zorbel::ViewFreezeCols", "zorbel::ViewUnfreeze", "zorbel::WindowMinimize",
        "zorbel::WindowZoom", "zorbel::ToggleInspectorPanel", "zorbel::ToggleVersionHistory",
        "zorbel::ToggleVimHelp", "zorbel_shared::ToggleFileTree", "zorbel::UndoAction", "zorbel::RedoAction",
        "zorbel::SaveProject", "zorbel::SaveAs", "zorbel::SaveAsEncrypted", "zorbel::PrintSheet",
        "zorbel::InsertRowAbove", "zorbel::InsertRowBelow", "zorbel::InsertColLeft", "zorbel::InsertColRight",
        "zorbel::InsertCellShiftDown", "zorbel::InsertCellShiftRight", "zorbel::InsertChart",
        "zorbel::OpenSettings", "zorbel::OpenHelp", "zorbel::OpenThemePicker", "zorbel::OpenPlotThemePicker",
        "zorbel::OpenMacros", "zorbel::ViewLicenses", "zorbel::NewMacro", "zorbel::OpenPowerAnalysis",
        "zorbel::FormatDocument", "zorbel::FormatBold", "zorbel::FormatItalic", "zorbel::FormatUnderline",
        "zorbel::FormatStrikethrough", "zorbel::FormatAlignLeft", "zorbel::FormatAlignCenter",
        "zorbel::FormatAlignRight", "zorbel::FormatAlignTop", "zorbel::FormatAlignMiddle",
        "zorbel::FormatAlignBottom", "zorbel::FormatWrapText", "zorbel::MergeCells", "zorbel::MergeHorizontally",
        "zorbel::MergeVertically", "zorbel::UnmergeCells", "zorbel::FormatNumberGeneral",
        "zorbel::FormatNumberAutomatic", "zorbel::FormatNumberPlainText", "zorbel::FormatNumberInteger",
        "zorbel::FormatNumberNumber", "zorbel::FormatNumberComma", "zorbel::FormatNumberCurrency",
        "zorbel::FormatNumberCurrencyRounded", "zorbel::FormatNumberAccounting", "zorbel::FormatNumberFinancial",
        "zorbel::FormatNumberColored", "zorbel::FormatNumberPercent", "zorbel::FormatNumberDate",
        "zorbel::FormatNumberTime", "zorbel::FormatNumberDateTime", "zorbel::FormatNumberDuration",
        "zorbel::FormatNumberScientific", "zorbel::FormatNumberRawDecimal",
        "zorbel::FormatNumberSignificantFigures", "zorbel::FormatNumberPValue", "zorbel::FormatNumberFoldChange",
        "zorbel::FormatNumberMeanSD", "zorbel::FormatNumberCV", "zorbel::FormatCustomCurrency",
        "zorbel::FormatCustomDateTime", "zorbel::FormatCustomNumber", "zorbel::FormatIncreaseDecimals",
        "zorbel::FormatDecreaseDecimals", "zorbel::FormatBorderAll", "zorbel::FormatBorderOuter",
        "zorbel::FormatBorderBottom", "zorbel::FormatBorderThickBottom", "zorbel::FormatBorderNone",
        "zorbel::HideRows", "zorbel::UnhideRows", "zorbel::HideCols", "zorbel::UnhideCols",
        "zorbel::FormatRowHeight", "zorbel::FormatAutoFitRowHeight", "zorbel::FormatColWidth",
        "zorbel::FormatAutoFitColWidth", "zorbel::ClearContents", "zorbel::ClearFormats", "zorbel::ClearAll",
        "zorbel::EditDeleteRow", "zorbel::EditDeleteColumn", "zorbel::EditPasteSpecial", "zorbel::EditFind",
        "zorbel::EditFindReplace", "zorbel::EditGoTo", "zorbel::DataSortAsc", "zorbel::DataSortDesc",
        "zorbel::DataRemoveDuplicates", "zorbel::DataTrimWhitespace", "zorbel::DataCreateFilter",
        "zorbel::DataRemoveFilter", "zorbel::DataTextToColumns", "zorbel::DataValidationModal",
        "zorbel::DataConditionalFormattingGreaterThan", "zorbel::DataConditionalFormattingLessThan",
        "zorbel::DataConditionalFormattingBetween", "zorbel::DataConditionalFormattingEqualTo",
        "zorbel::DataConditionalFormattingTextContains", "zorbel::DataConditionalFormattingTop10",
        "zorbel::DataConditionalFormattingBottom10", "zorbel::DataConditionalFormattingAboveAverage",
        "zorbel::DataConditionalFormattingColorScale", "zorbel::DataConditionalFormattingDataBar",
        "zorbel::DataConditionalFormattingClearSheet", "zorbel::DataConditionalFormattingClearSelection",
        "zorbel::DataConditionalFormattingManageRules", "zorbel::DataConditionalFormatting",
        "zorbel::InsertHyperlink",
    };
    // Checks the list above against itself first: a slip in editing it stops the test here, before
    // the long comparison with the window.
    ASSERT_EQ(want.size(), 135u);
    EXPECT_EQ(root_action_names(), want);
    // A second frame must give the same list again, neither empty nor holding every name twice.
    draw();
    EXPECT_EQ(root_action_names(), want) << "registered anew on every render";
}

TEST_F(RootView, ListenersActOnlyInTheBubblingPassAndIgnoreAGoneWindow) {
    // The body is fetched once and passed to run_app_action directly, which lets the test choose
    // the dispatch phase and the app state the action runs against.
    ActionBody body = root_action_body(zorbel::ToggleVimHelp);
    const WeakApp weak = main->state.downgrade();
    // In the capture pass the call returns false and the flag stays as it was. The same call in
    // the bubble pass below returns true and flips it, so one dispatch through both passes toggles
    // once, not twice.
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::ToggleVimHelp), zorbel::ToggleVimHelp, ui::DispatchPhase::Capture,
                                weak, app, body));
    EXPECT_FALSE(state().requests.vim_help_open);
    EXPECT_TRUE(run_app_action(ui::Action(zorbel::ToggleVimHelp), zorbel::ToggleVimHelp, ui::DispatchPhase::Bubble,
                               weak, app, body));
    EXPECT_TRUE(state().requests.vim_help_open);

    // A root object that is gone: the action is dropped without a word.
    auto dispatcher2 = std::make_shared<ui::TestDispatcher>();
    ui::App other(dispatcher2);
    // Only the weak handle is kept. The strong one is a temporary that ends with this statement,
    // so the call below finds no state to upgrade to and returns false.
    WeakApp gone = new_app_state(other).downgrade();
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::ToggleVimHelp), zorbel::ToggleVimHelp, ui::DispatchPhase::Bubble,
                                gone, other, body));
}

TEST_F(RootView, WindowAndPanelActions) {
    // The same action sent twice must give two different requests, Maximize and then Restore. The
    // list is compared in order, so the minimize request has to come last.
    win().dispatch_action(ui::Action(zorbel::WindowZoom));
    win().dispatch_action(ui::Action(zorbel::WindowZoom));
    win().dispatch_action(ui::Action(zorbel::WindowMinimize));
    EXPECT_EQ(win().requests(), (std::vector<ui::WindowRequest>{ui::WindowRequest::Maximize, ui::WindowRequest::Restore,
                                                                ui::WindowRequest::Minimize}));
    EXPECT_TRUE(state().notices.notifications.empty()) << "window requests show nothing";

    // The panels are opened one after the other and checked together afterwards, which shows that
    // opening the second leaves the first open. The same two actions then close them again.
    for (const char* action : {zorbel::ToggleVimHelp, zorbel_shared::ToggleFileTree}) {
        win().dispatch_action(ui::Action(action));
        draw();
    }
    EXPECT_TRUE(win().bounds("vim-help-panel"));
    EXPECT_TRUE(win().bounds("file-tree-panel"));
    for (const char* action : {zorbel::ToggleVimHelp, zorbel_shared::ToggleFileTree}) {
        win().dispatch_action(ui::Action(action));
        draw();
    }
    EXPECT_FALSE(win().bounds("vim-help-panel"));
    EXPECT_FALSE(win().bounds("file-tree-panel"));
}

// The card names the command as the user knows it: its menu label, else
// its name in words, never the internal action name.
TEST_F(RootView, AnUnbuiltHandlerSaysSoOnAnInfoCard) {
    // The root element's actions that still have no body of their own.
    std::vector<std::string> unbuilt;
    // The list is worked out from the routes at run time, so an action drops out of this test as
    // soon as it gets a body. With none left, the loop below has nothing to check.
    for (std::string_view name : action_routes().root_element)
        if (!app_action_body(name)) unbuilt.push_back(std::string(name));
    // New Macro has its handler now: it opens the Macros tab with a stub.
    win().dispatch_action(ui::Action("zorbel::NewMacro"));
    draw();
    // rfind with position 0 can match only at the very start, so this is a prefix test: whatever
    // follows the function's first line is free to change.
    EXPECT_EQ(state().macros.source.rfind("function macro_1() {", 0), 0u);
    for (const std::string& action : unbuilt) {
        // Cards from earlier actions are removed first, so the count of 1 below belongs to this
        // action alone.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        win().dispatch_action(ui::Action(action));
        draw();
        // Has to be an ASSERT, because the next lines read element 0 and must not run on an empty
        // list.
        ASSERT_EQ(state().notices.notifications.size(), 1u) << action;
        EXPECT_NE(state().notices.notifications[0].message.find("is not available yet"), std::string::npos) << action;
        EXPECT_EQ(state().notices.notifications[0].kind, NotificationKind::Info);
    }
}

TEST_F(RootView, ThePreviousSlideStopsAtTheFirstAndThenDrawsNothing) {
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.new_paper_tab(cx);
        // The overlay shows a Paper's pages: this one has two.
        a.workspace.active_tab()->paper()->update(cx.app(), [](TypstTab& t, ui::Context<TypstTab>&) {
            t.pages = {"<svg/>", "<svg/>"};
        });
        // Slide indexes count from 0, so 1 is the second of the two pages. That leaves room for
        // exactly one step back: the first call goes from 1 to 0, the second has nowhere to go.
        a.papers.presentation = Presentation{*a.workspace.active_tab()->paper(), 1};
    });
    draw();
    ASSERT_TRUE(win().bounds(kPresentationOverlayId));
    ActionBody body = root_action_body(zorbel::PresentPrevSlide);
    const WeakApp weak = main->state.downgrade();
    run_app_action(ui::Action(zorbel::PresentPrevSlide), zorbel::PresentPrevSlide, ui::DispatchPhase::Bubble, weak,
                   app, body);
    EXPECT_EQ(state().papers.presentation->slide_index, 0u);
    // This also draws the pending change, leaving the window with nothing to draw. Without it the
    // check at the end would still see the first step's redraw.
    EXPECT_TRUE(win().draw_if_dirty());
    run_app_action(ui::Action(zorbel::PresentPrevSlide), zorbel::PresentPrevSlide, ui::DispatchPhase::Bubble, weak,
                   app, body);
    // The index stays at 0 instead of stepping below it or wrapping round to the last page.
    EXPECT_EQ(state().papers.presentation->slide_index, 0u);
    EXPECT_FALSE(win().draw_if_dirty()) << "at the first slide nothing is drawn again";
}

TEST_F(RootView, SidePanelsAreGatedAndSitLeftToRight) {
    struct Case {
        // The name only labels failures. The setter runs on freshly reset panels, and the ids in
        // the last field are listed from left to right.
        const char* name;
        void (*set)(VantorApp&);
        std::vector<const char*> shown;
    } cases[] = {
        {"nothing", [](VantorApp&) {}, {"pane-area"}},
        {"every panel",
         [](VantorApp& a) {
             a.side_panels.show_file_tree = true;
             // The three values are whether the panel is open, its slide progress and its full
             // width. They are written straight into the state, so no slide is started and a
             // progress of 0.5 stays at 0.5 while the frame is measured.
             a.side_panels.inspector = {true, 1, 200};
             a.requests.vim_help_open = true;
             a.side_panels.history = {true, 1, 150};
             a.side_panels.plot_editor = {true, 1, 150};
             a.side_panels.pivot_editor = {true, 1, 150};
         },
         {"file-tree-panel", "pane-area", "inspector-panel", "vim-help-panel", "version-history-panel",
          "plot-editor-panel", "pivot-editor-panel"}},
        // Closed but still sliding out.
        {"a closing plot editor", [](VantorApp& a) { a.side_panels.plot_editor = {false, 0.5f, 240}; },
         {"pane-area", "plot-editor-panel"}},
        {"a closed plot editor", [](VantorApp& a) { a.side_panels.plot_editor = {false, 0, 240}; }, {"pane-area"}},
    };
    // Kept in left-to-right order, because the ids found are collected in this order and their x
    // positions must then rise.
    const char* all[] = {"file-tree-panel", "pane-area", "inspector-panel", "vim-help-panel",
                         "version-history-panel", "plot-editor-panel", "pivot-editor-panel"};
    for (const Case& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.side_panels.show_file_tree = false;
            // This flag lives outside SidePanels, so the reset on the next line does not reach it
            // and it has to be cleared by itself.
            a.requests.vim_help_open = false;
            a.side_panels = SidePanels{};
            c.set(a);
            cx.notify();
        });
        draw();
        std::vector<const char*> shown;
        for (const char* id : all)
            if (win().bounds(id)) shown.push_back(id);
        EXPECT_EQ(shown, c.shown) << c.name;
        // Starts below 0 so that a first panel at the window's left edge, x = 0, passes the strict
        // comparison.
        float x = -1;
        for (const char* id : shown) {
            EXPECT_GT(bounds(id).origin.x, x) << c.name << ": " << id;
            x = bounds(id).origin.x;
        }
        // Measured from the left edge of the first panel to the right edge of the last, so the row
        // must fill the window whichever panels are shown.
        const float total = bounds(shown.back()).right() - bounds(shown.front()).origin.x;
        EXPECT_EQ(total, 1280) << c.name << ": the body's panels share the window's width";
        // Open, the panel is 150 × 1 = 150 px wide. Closing, it is 240 × 0.5 = 120 px.
        if (win().bounds("plot-editor-panel"))
            EXPECT_EQ(bounds("plot-editor-panel").size.width, state().side_panels.plot_editor.open ? 150 : 120)
                << c.name << ": width × slide progress";
    }
}

TEST_F(RootView, StatusTexts) {
    // The test keeps its own pointer to the registry it gives the app, so it can start and cancel
    // queries there while the window reads the same object.
    auto registry = std::make_shared<WarehouseBackends>();
    // The next unused query key: keys from 1 up to next_key - 1 are the ones the previous case
    // left running.
    uint64_t next_key = 1;
    app.set_global<ArcWarehouseRuntime>(registry);
    // One query is announced without a number, several with their count. The second case has
    // queries and a recalculation at once, and the queries win; the third shows the recalculation
    // once no query is left.
    const struct {
        size_t running;
        bool recalculating;
        const char* want;
    } cases[] = {
        {1, false, "Running query\u2026"},
        {2, true, "Running 2 queries\u2026"},
        {0, true, "Evaluating\u2026"},
    };
    for (const auto& c : cases) {
        // Queries in flight, as the dispatcher records them.
        for (uint64_t k = 1; k < next_key; ++k) registry->dispatch.cancel_query(k);
        // Keys start over once the old queries are cancelled. After the two-query case next_key is
        // 3, so keys 1 and 2 were cancelled just above and the next case really starts with none.
        next_key = 1;
        for (size_t i = 0; i < c.running; ++i) registry->dispatch.begin_query(next_key++, {});
        active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.recalc.recalculating = c.recalculating; });
        // The sheet was changed without a notification of its own, so the root view is told here
        // that it has to render again.
        with([](VantorApp&, ui::Context<VantorApp>& cx) { cx.notify(); });
        draw();
        EXPECT_EQ(win().text("status-inline"), std::optional<std::string>(c.want)) << c.want;
    }
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.recalc.recalculating = false; });
    with([](VantorApp&, ui::Context<VantorApp>& cx) { cx.notify(); });
    draw();
    // With no query and no recalculation the element is not drawn at all, rather than drawn with
    // an empty text.
    EXPECT_FALSE(win().bounds("status-inline"));
}

TEST_F(RootView, TheNameBoxShowsTheCursorOrItsMergedRange) {
    // Cells are row then column, both counted from 0. In {9, 27} row 9 reads as 10, and column 27
    // reads as AB, since 0 to 25 are A to Z and 26 is AA.
    const struct {
        datatable::Cell cursor;
        const char* want;
    } cases[] = {
        {{0, 0}, "A1"},
        {{3, 1}, "A2:C5"},  // inside the merged range
        {{9, 27}, "AB10"},
        {{5'000'000, 4}, "E5000001"},
    };
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // The merge map is held by shared pointer, so a copy is edited and then swapped in; other
        // holders of the old map see no change.
        auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        // First row, first column, number of rows, number of columns. Rows 1 to 4 and columns 0 to
        // 2 read as A2:C5, and the cursor {3, 1}, which is B4, lies inside without being a corner.
        merges->add(sheetcore::MergeRange{1, 0, 4, 3});
        t.format.merges = merges;
    });
    for (const auto& c : cases) {
        active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.cursor = c.cursor;
            // The anchor moves along with the cursor to keep the selection at a single cell; left
            // behind, it would span a range from the previous case's cell.
            t.view.selection_anchor = c.cursor;
            scx.notify();
        });
        draw();
        EXPECT_EQ(win().text("fx-name-box-0"), std::optional<std::string>(c.want)) << c.want;
    }
    // The longest one widened its box past the 52 px of short references.
    EXPECT_GT(bounds("fx-name-box-0").size.width, 60.0f);
    // A pane without tabs has no formula bar row and so no name box.
    click("ptab-close-0-0");
    EXPECT_FALSE(win().bounds("fx-row-0"));
    EXPECT_FALSE(win().bounds("fx-name-box-0"));
}

}  // namespace
}  // namespace vantorix
