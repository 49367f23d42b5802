// What a sheet sends its window: requests, "Inspect" presses, inspector,
// cursor and point-mode events and change notifications, each arriving once.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "platform/core/log.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

namespace rq = datatable::sheet_request;

// Tests act on a sheet handle and then read what the window made of it through state(). Rows and
// columns in Cell count from zero, so C12 is {11, 2}.
class SheetEvents : public testing::AppFixture {
protected:
    // Looked up anew on each call, so it means whatever sheet is in the first tab of pane 0. A
    // test that reorders tabs or drops the window must keep a handle of its own.
    SheetHandle first() const { return *tab(0, 0).sheet(); }

    // The event is emitted from within an update of the sheet, which supplies the context that
    // emit needs. It is taken by value, so entries of a const table can be passed too. Many tests
    // read the window's state right after this call, so they rely on the handler having run by
    // then.
    template <class E>
    void emit(const SheetHandle& sheet, E event) {
        sheet.update(app, [&](DataTable&, ui::Context<DataTable>& cx) { cx.emit(std::move(event)); });
    }
    // Notifications add up over a test, so comparing the whole list also proves that no other card
    // was shown along the way.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
};

TEST_F(SheetEvents, WatchingASheetTwiceStillDeliversEachEventOnce) {
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.watch_sheet(first(), cx);
        a.watch_sheet(first(), cx);
    });
    emit(first(), datatable::SheetRequest{rq::GoTo{"Nowhere!A1"}});
    EXPECT_EQ(messages(), (std::vector<std::string>{"Sheet \u201cNowhere\u201d not found."}));
    // A toggle exposes double delivery: handled twice, it would open the help and close it again,
    // leaving false where true is expected.
    emit(first(), datatable::SheetRequest{rq::ToggleVimHelp{}});
    EXPECT_TRUE(state().requests.vim_help_open);
    emit(first(), datatable::SheetRequest{rq::ToggleVimHelp{}});
    EXPECT_FALSE(state().requests.vim_help_open);
}

TEST_F(SheetEvents, GoToActivatesTheNamedSheetAndMovesItsCursor) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 1, "Q1 Sales", cx);
        a.split_right(0, 0, cx);  // pane 1 shows Sheet 1, active
    });
    const SheetHandle sales = *tab(0, 1).sheet();
    // Sent from pane 1 while the named sheet is the second tab of pane 0, so both the active pane
    // and its active tab have to change. The blanks around the quoted name are dropped and the
    // lower-case column is accepted: c12 is row 11, column 2.
    emit(*tab(1, 0).sheet(), datatable::SheetRequest{rq::GoTo{" 'Q1 Sales' !c12"}});
    EXPECT_EQ(state().workspace.active_pane, 0u);
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_EQ(sales.read().view.cursor, (datatable::Cell{11, 2}));
    EXPECT_EQ(sales.read().view.selection_anchor, std::nullopt);  // one cell, as a link within the sheet leaves it
    EXPECT_TRUE(state().focus_active_sheet);
    EXPECT_TRUE(messages().empty());

    // Without a sheet part the reference means the active sheet.
    emit(sales, datatable::SheetRequest{rq::GoTo{"B2"}});
    EXPECT_EQ(sales.read().view.cursor, (datatable::Cell{1, 1}));
}

// A link into another sheet lands as a link within that sheet lands: on the
// cell it names past the rows and columns hidden there, on a merged block's
// anchor, at most on the grid's last row, with the grid scrolled to it.
TEST_F(SheetEvents, ALinkIntoAnotherSheetLandsOnItsCellAndScrollsToIt) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Q1 Sales", cx); });
    const SheetHandle sales = sheet(1);
    // Row 5999, column 5 is F6000, the target of the fourth case.
    type(sales, 5999, 5, "far");
    sales.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // With no anchor the selection is the cursor's cell alone, so each hide call below takes
        // one row or one column.
        t.view.selection_anchor.reset();
        t.view.cursor = datatable::Cell{2, 0};  // row 3 and column B hidden
        t.hide_selected_rows();
        t.view.cursor = datatable::Cell{0, 1};
        t.hide_selected_cols();
        EXPECT_TRUE(t.load_merges(std::vector<sheetcore::MergeRecord>{{7, 3, 2, 2}}).empty());  // D8:E9
        t.view.cursor = datatable::Cell{0, 0};
    });
    // `cell` is the position in the sheet, while view_row and view_col count only what is shown.
    // C5 is {4, 2}; with row 2 and column 1 hidden before it, it is shown at 3, 1. E9 goes to the
    // merge's anchor {7, 3}, shown at 6, 2.
    const struct {
        const char* link;
        datatable::Cell cell;
        uint64_t view_row, view_col;
    } cases[] = {
        {"#'Q1 Sales'!C5", {4, 2}, 3, 1},
        {"#'Q1 Sales'!A3", {3, 0}, 2, 0},  // a hidden row: the next one shown
        {"#'Q1 Sales'!E9", {7, 3}, 6, 2},  // inside D8:E9
        {"#'Q1 Sales'!F6000", {5999, 5}, 5998, 4},
        {"#'Q1 Sales'!A999999999", {100'000, 0}, 99'999, 0},  // the grid's last row, one row hidden above it
    };
    for (const auto& c : cases) {
        // The tab and the scroll flag are put back before each link. Otherwise the result of the
        // case before would satisfy the checks even if this link did nothing.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].active = 0; });
        sales.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.scroll_to_cursor_pending = false; });
        first().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.follow_hyperlink(c.link); });
        // Draining the dispatcher lets any work queued by the link finish before the window and
        // the sheet are read.
        dispatcher->run_until_parked();
        EXPECT_EQ(state().workspace.panes[0].active, 1u) << c.link;
        const DataTable& t = sales.read();
        EXPECT_EQ(t.view.cursor, c.cell) << c.link;
        EXPECT_EQ(t.view.cursor_view_row, c.view_row) << c.link;
        EXPECT_EQ(t.view.cursor_view_col, c.view_col) << c.link;
        EXPECT_TRUE(t.view.scroll_to_cursor_pending) << c.link;
    }
    EXPECT_TRUE(messages().empty());
}

// A link into another sheet names it as references write names: quoted,
// with a doubled quote for each quote, and a "!" inside the quotes part of
// the name. Following it reaches that sheet and cell.
TEST_F(SheetEvents, LinksReachSheetsWhoseNamesHoldQuotesOrBangs) {
    const struct {
        const char* name;
        const char* link;
        datatable::Cell cell;
    } cases[] = {
        {"O'Brien", "#'O''Brien'!B7", {6, 1}},
        {"Net!Gross", "#'Net!Gross'!C3", {2, 2}},
        {"Ventes d'été", "#'Ventes d''été'!A2:B4", {1, 0}},
        {"Plain", "#Plain!D1", {0, 3}},
    };
    // All sheets exist before the first link is followed, so each link has to pick its name out
    // from among the others. The sheet just added is the last tab, hence size() - 1, and the sheet
    // of case i ends up at tab i + 1, behind Sheet 1, which follows the links.
    for (const auto& c : cases) {
        add_sheet();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.rename_tab(0, a.workspace.panes[0].tabs.size() - 1, c.name, cx);
            a.workspace.panes[0].active = 0;
        });
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        first().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.follow_hyperlink(cases[i].link); });
        dispatcher->run_until_parked();
        EXPECT_EQ(state().workspace.panes[0].active, i + 1) << cases[i].link;
        // A link to a range puts the cursor on its first cell: A2:B4 gives {1, 0}.
        EXPECT_EQ(tab(0, i + 1).sheet()->read().view.cursor, cases[i].cell) << cases[i].link;
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].active = 0; });
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages().empty()) << messages().front();

    // The name between the quotes is taken as it stands, blanks included.
    emit(first(), datatable::SheetRequest{rq::GoTo{"' Plain '!A1"}});
    // Blanks inside the quotes belong to the name, so " Plain " does not match the sheet "Plain".
    // Those outside the quotes are dropped, as the GoTo test above shows.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Sheet \u201c Plain \u201d not found."}));
}

TEST_F(SheetEvents, RequestsOpenTheirPanelsAndDialogs) {
    first().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // The anchor lies below and to the right of the cursor, to show that the target is put in
        // order: {4, 3} and {1, 1} become the rectangle {1, 1, 4, 3}, first row and column before
        // last.
        t.view.selection_anchor = datatable::Cell{4, 3};
        t.view.cursor = datatable::Cell{1, 1};
    });
    emit(first(), datatable::SheetRequest{rq::RuleTop10{}});
    EXPECT_EQ(state().dialogs.cf_quick_kind(), QuickRuleKind::Top10);
    EXPECT_EQ(state().dialogs.cf_quick_target(), (CellRect{1, 1, 4, 3}));
    // Sent while the first rule is still set, so the new request has to replace its kind.
    emit(first(), datatable::SheetRequest{rq::RuleColorScale{}});
    EXPECT_EQ(state().dialogs.cf_quick_kind(), QuickRuleKind::ColorScale);

    emit(first(), datatable::SheetRequest{rq::EditHyperlink{7, 2}});
    EXPECT_EQ(state().requests.hyperlink_popover, (datatable::Cell{7, 2}));

    emit(first(), datatable::SheetRequest{rq::ClearRulesInSelection{}});
    // The list holds this card alone, so the requests before it posted none.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cleared rules in selection."}));
}

TEST_F(SheetEvents, EachQuickRuleRequestOpensItsKind) {
    const std::pair<datatable::SheetRequest, QuickRuleKind> cases[] = {
        {rq::RuleGreaterThan{}, QuickRuleKind::GreaterThan}, {rq::RuleLessThan{}, QuickRuleKind::LessThan},
        {rq::RuleBetween{}, QuickRuleKind::Between},         {rq::RuleTop10{}, QuickRuleKind::Top10},
        {rq::RuleColorScale{}, QuickRuleKind::ColorScale},   {rq::RuleDataBar{}, QuickRuleKind::DataBar},
    };
    // No two cases share a kind, so from the second on, a request that did nothing would leave the
    // wrong kind behind. A failure prints the index of the request's alternative in the variant.
    for (const auto& [request, kind] : cases) {
        emit(first(), request);
        EXPECT_EQ(state().dialogs.cf_quick_kind(), kind) << request.index();
    }
}

TEST_F(SheetEvents, ClearingRulesNeedsASelectedSheet) {
    // Without a cell selection.
    first().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.cursor.reset(); });
    emit(first(), datatable::SheetRequest{rq::ClearRulesInSelection{}});
    // With a Paper in front.
    add_paper();
    // The cursor is set again so that the Paper in front is the only thing left to stop the
    // request.
    first().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.cursor = datatable::Cell{0, 0}; });
    emit(first(), datatable::SheetRequest{rq::ClearRulesInSelection{}});
    // One check serves both halves, since a card from the first would still be in the list.
    EXPECT_TRUE(messages().empty());
}

// A formula on Sheet 1 points into Sheet 2, shown for the pick.
class PointPick : public SheetEvents {
protected:
    // Sets up a pick in progress by hand. Three things have to agree: the formula's sheet is in
    // Point mode, the pointed sheet is in Picking mode, and the window's map ties the first to the
    // name of the second.
    void SetUp() override {
        add_sheet();
        origin = first();
        picked = *tab(0, 1).sheet();
        origin.update(app, [](DataTable& t, ui::Context<DataTable>&) {
            t.begin_edit(0, 0, std::string("=1+"), false, false);
            t.edit.edit_mode = datatable::EditMode::Point;
            t.edit.edit_buffer = "=1+'Sheet 2'!B2";
            // The span marks the pointed reference within the buffer: "=1+" takes positions 0 to
            // 2, and the twelve characters of 'Sheet 2'!B2 run from 3 up to, but not including,
            // 15. Change the buffer and the span must change with it.
            t.edit.point_span = std::make_pair<uint64_t, uint64_t>(3, 15);
        });
        picked.update(app, [](DataTable& t, ui::Context<DataTable>&) {
            t.edit.edit_mode = datatable::EditMode::Picking;
            // The anchor and cursor differ, so the Escape test can tell that the cursor goes back
            // to the anchor.
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{3, 1};
        });
        with([](VantorApp& a, ui::Context<VantorApp>&) {
            // The key is the id of the sheet holding the formula, not of the one being pointed at.
            a.panes.reference_sheet_names[a.workspace.panes[0].tabs[0].sheet()->id()] = "Sheet 2";
        });
    }
    SheetHandle origin, picked;
};

TEST_F(PointPick, EscapeKeepsTheEditWithoutThePointedReference) {
    // False cancels the pick but not the edit: the span 3 to 15 is cut from the buffer, which
    // leaves "=1+" open for typing on Sheet 1.
    emit(picked, datatable::PointModeFinished{false});
    EXPECT_EQ(origin.read().edit.edit_mode, datatable::EditMode::Editing);
    EXPECT_EQ(origin.read().edit.edit_buffer, "=1+");
    EXPECT_EQ(picked.read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(picked.read().view.cursor, (datatable::Cell{1, 1}));
    EXPECT_EQ(active()->name, "Sheet 1");
    EXPECT_TRUE(state().focus_active_sheet);
}

TEST_F(PointPick, EnterCommitsTheFormulaAndMovesDown) {
    // True commits the buffer as it stands to A1, and the cursor moves one row down to {1, 0}.
    emit(picked, datatable::PointModeFinished{true});
    EXPECT_EQ(origin.read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(origin.read().cell_input_text(0, 0), "=1+'Sheet 2'!B2");
    EXPECT_EQ(origin.read().view.cursor, (datatable::Cell{1, 0}));
    EXPECT_EQ(active()->name, "Sheet 1");
    // A name left in the map would be written in front of the references picked by the next
    // formula on Sheet 1.
    EXPECT_TRUE(state().panes.reference_sheet_names.empty());
    dispatcher->run_until_parked();  // the commit's recalculation ends before the app goes
}

TEST_F(PointPick, WithoutASheetInPointModeNothingChanges) {
    // With the formula's sheet out of Point mode, the event finds no formula to finish. Even the
    // committing form then leaves the picking sheet's mode and the buffer alone.
    origin.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.edit_mode = datatable::EditMode::Editing; });
    emit(picked, datatable::PointModeFinished{true});
    EXPECT_EQ(picked.read().edit.edit_mode, datatable::EditMode::Picking);
    EXPECT_EQ(origin.read().edit.edit_buffer, "=1+'Sheet 2'!B2");
}

TEST_F(SheetEvents, InspectingACellOpensTheInspectorOnIt) {
    emit(first(), datatable::InspectCell{3, 4});
    EXPECT_TRUE(state().inspector.open);
    EXPECT_EQ(state().inspector.cell, (datatable::Cell{3, 4}));
    EXPECT_EQ(state().inspector.sheet.upgrade(), std::optional<SheetHandle>(first()));

    // A text put in by hand shows whether inspecting a cell again keeps the cache or drops it.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.inspector.cached_text = "42"; });
    emit(first(), datatable::InspectCell{3, 4});
    EXPECT_EQ(state().inspector.cached_text, std::optional<std::string>("42")) << "the same cell keeps its text";
    // Only the column differs, which is enough to make it another cell, and the cached text
    // belonged to the old one.
    emit(first(), datatable::InspectCell{3, 5});
    EXPECT_FALSE(state().inspector.cached_text);

    emit(first(), datatable::InspectorEvent{false});
    EXPECT_FALSE(state().inspector.open);
    EXPECT_FALSE(state().inspector.cell);
}

TEST_F(SheetEvents, CursorEventsRebindTheFormulaBars) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The bar is unbound first, so the check below cannot pass on a binding it already had.
        a.bars.fx_bars[0].update(cx.app(), [](FxBar& bar, ui::Context<FxBar>& bcx) { bar.set_table(std::nullopt, bcx); });
    });
    emit(first(), datatable::CursorEvent{datatable::CursorEvent::Kind::CursorMoved});
    EXPECT_EQ(state().bars.fx_bars[0].read().sheet(), first());
}

TEST_F(SheetEvents, ChangesReachTheWindowsObserver) {
    std::vector<std::string> log;
    const auto level = platform::log::level();
    platform::log::set_level(platform::log::Level::Debug);
    // Rebuilds are counted by their log lines. The sink holds a reference to the local `log`, so
    // it must be taken out before the test ends; the level is put back with it.
    platform::log::set_sink([&](std::string_view line) {
        if (line.find("rebuild_sheet_registries START") != std::string_view::npos) log.emplace_back(line);
    });
    first().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "=1+1"));
    });
    dispatcher->run_until_parked();
    const size_t after_edit = log.size();
    // A notification without a content change rebuilds nothing.
    first().update(app, [](DataTable&, ui::Context<DataTable>& cx) { cx.notify(); });
    const size_t after_plain_notify = log.size();
    platform::log::set_sink(nullptr);
    platform::log::set_level(level);
    EXPECT_GE(after_edit, 1u) << "an edit moves the change counter";
    EXPECT_EQ(after_plain_notify, after_edit);
    // The window keeps the last change counter it saw for each sheet. Once it equals the sheet's
    // own, a further notification counts as no content change.
    EXPECT_EQ(state().registries.seen_change_counters.at(first().id()), first().read().content.change_counter);

    first().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        // The window answers the flag with one Info card and clears it on the sheet, so that the
        // next notification does not show it again.
        t.edit.read_only_notice = true;
        cx.notify();
    });
    EXPECT_FALSE(first().read().edit.read_only_notice);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Data View mode \u2014 this sheet is read-only. Load it into memory to edit."}));
    EXPECT_EQ(state().notices.notifications[0].kind, NotificationKind::Info);
}

TEST_F(SheetEvents, RefusedEditsShowWarningCards) {
    // A refused edit raises one flag; the window shows its card once and
    // clears it.
    first().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // This flag is raised by a refused keystroke on a view-only sheet; the two after it are
        // set directly.
        t.edit.view_only = true;
        t.begin_edit(0, 0, std::string("x"), false, false);
    });
    first().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.edit.view_only = false;
        t.edit.large_file_notice = true;
        cx.notify();
    });
    first().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.edit.data_view_notice = true;
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_FALSE(first().read().edit.view_only_notice);
    EXPECT_FALSE(first().read().edit.large_file_notice);
    EXPECT_FALSE(first().read().edit.data_view_notice);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.",
                  "Large file \u2014 this sheet reads a file over 1 GiB from disk. Load it into memory to edit.",
                  "Data View mode \u2014 this sheet is read-only. Load it into memory to edit."}));
    // The Data View text is the same as the one read_only_notice gives, but there the card is Info
    // and here it is a Warning.
    for (const auto& n : state().notices.notifications) EXPECT_EQ(n.kind, NotificationKind::Warning);
}

TEST_F(SheetEvents, ASheetOutlivingItsWindowReachesNothing) {
    // Kept in a local because first() finds the sheet through the window, which is about to go.
    const SheetHandle sheet = first();
    window = AppHandle();
    // The three calls cover a request, an inspector press and a plain change notification. With no
    // window state left to read, the test passes by getting through them and the dispatcher's
    // queue without a crash.
    emit(sheet, datatable::SheetRequest{rq::GoTo{"Nowhere!A1"}});
    emit(sheet, datatable::InspectCell{0, 0});
    sheet.update(app, [](DataTable&, ui::Context<DataTable>& cx) { cx.notify(); });
    dispatcher->run_until_parked();
    SUCCEED();
}

}  // namespace
}  // namespace vantorix
