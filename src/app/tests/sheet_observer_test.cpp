// The window's change observer of its sheets: every request taken once and
// in its fixed order, the notices and the status mirror, the range picks
// following the selection, cross-sheet pointing, and content edits carried
// to the pivots and Papers that read the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "datatable/editing/commit.h"
#include "datatable/selection/selection.h"
#include "datatable/tests/dataview_fixture.h"
#include "platform/ui/keystroke.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::EditMode;

class Observer : public testing::AppFixture {
protected:
    SheetHandle sheet(size_t i) const { return *tab(0, i).sheet(); }
    template <class F>
    void change(const SheetHandle& s, F&& f) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            f(t);
            cx.notify();
        });
        dispatcher->run_until_parked();
    }
    void notify(const SheetHandle& s) {
        change(s, [](DataTable&) {});
    }
    void select(const SheetHandle& s, Cell anchor, Cell cursor) {
        change(s, [&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    }
    std::vector<std::string> cards() const {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    // Hooks that write what they were asked into `calls`.
    void record_hooks() {
        with([this](VantorApp& a, ui::Context<VantorApp>&) {
            SheetObserverHooks& h = a.observer_hooks;
            h.open_plot_editor = [this](VantorApp&, size_t pane, uint64_t id, ui::Context<VantorApp>&) {
                calls.push_back("open " + std::to_string(pane) + " " + std::to_string(id));
                active_plot = std::make_pair(pane, id);
            };
            h.active_plot = [this](const VantorApp&) { return active_plot; };
            h.export_chart = [this](VantorApp&, const SheetHandle&, uint64_t id, datatable::ChartFormat f,
                                    ui::Context<VantorApp>&) {
                calls.push_back("export " + std::to_string(id) + " " + std::to_string(static_cast<int>(f)));
            };
            h.apply_picked_range = [this](VantorApp&, std::string text, ui::Context<VantorApp>&) {
                calls.push_back("apply " + text);
            };
            h.refresh_pivot = [this](VantorApp&, const SheetHandle& target, const std::string& id,
                                     const std::string& source, ui::Context<VantorApp>&) {
                calls.push_back("pivot " + std::to_string(target.id()) + " " + id + " " + source);
            };
            h.refresh_papers_using_sheet = [this](VantorApp&, const std::string& name, ui::Context<VantorApp>&) {
                calls.push_back("papers " + name);
            };
        });
    }
    std::vector<std::string> calls;
    std::optional<std::pair<size_t, uint64_t>> active_plot;
};

constexpr const char* kReadOnly = "Data View mode \u2014 this sheet is read-only. Load it into memory to edit.";

TEST_F(Observer, EveryRequestOfOneNotifyIsTakenOnceInItsOrder) {
    record_hooks();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.side_panels.plot_editor.open = true; });
    change(sheet(0), [](DataTable& t) {
        t.plots.open_request = 7;
        t.pointer.selected_plot = 9;
        t.requests.plot_menu_request = datatable::PlotMenuRequest{7, 10.5f, 20.0f};
        t.plots.export_request = datatable::ChartExportRequest{7, datatable::ChartFormat::Png};
        t.requests.pivot_edit_request = "pivot-1";
        t.edit.read_only_notice = true;
        t.format.pending_merge = datatable::PendingMerge{datatable::MergeMode::Horizontal, true};
        t.requests.busy_status = "Sorting\u2026";
        t.set_cell_text(0, 0, "1");
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"open 0 7", "open 0 9", "export 7 1", "papers Sheet 1"}));
    const DataTable& t = sheet(0).read();
    EXPECT_FALSE(t.plots.open_request);
    EXPECT_FALSE(t.requests.plot_menu_request);
    EXPECT_FALSE(t.plots.export_request);
    EXPECT_FALSE(t.requests.pivot_edit_request);
    EXPECT_FALSE(t.format.pending_merge);
    const VantorApp& a = state();
    ASSERT_TRUE(a.plot_editor.plot_context_menu);
    EXPECT_EQ(a.plot_editor.plot_context_menu->plot_id, 7u);
    EXPECT_EQ(a.plot_editor.plot_context_menu->x, 10.5f);
    EXPECT_EQ(a.pivot_editor.pivot_editor_target, std::optional<std::string>("pivot-1"));
    EXPECT_TRUE(a.side_panels.pivot_editor.open);
    ASSERT_TRUE(a.dialogs.merge_confirmation);
    EXPECT_EQ(a.dialogs.merge_confirmation->kind, 1);
    EXPECT_EQ(a.dialogs.merge_confirmation->option, 1);
    EXPECT_EQ(a.chrome.status_message, (StatusMessage{"Sorting\u2026", false}));
    EXPECT_EQ(cards(), std::vector<std::string>{kReadOnly});

    // A second notification finds everything taken.
    notify(sheet(0));
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(cards().size(), 1u);
}

// A text typed over a data set's rows that its table cannot take (a word
// in a DOUBLE column, an edit while the view is sorted) is shown in the
// sheet but not held by the table: the window says so once per refused
// edit, naming the cell, and a write the table takes says nothing.
TEST_F(Observer, ARefusedWriteThroughIsShownOnceWithItsCell) {
    auto source = datatable::testing::make_source(false);
    change(sheet(0), [&](DataTable& t) { t.load_dataset(datatable::testing::dataset_over(source, false)); });
    const size_t before = cards().size();
    change(sheet(0), [](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "42")); });
    EXPECT_EQ(cards().size(), before) << "a write the table took";

    change(sheet(0), [](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 2, 0, "abc")); });
    ASSERT_EQ(cards().size(), before + 1);
    EXPECT_EQ(cards().back().rfind("Edit A3: UPDATE failed: ", 0), 0u) << cards().back();
    EXPECT_NE(cards().back().find("abc"), std::string::npos) << cards().back();
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Warning);
    EXPECT_EQ(sheet(0).read().cell_input_text(2, 0), "abc") << "the sheet keeps what was typed";
    notify(sheet(0));
    EXPECT_EQ(cards().size(), before + 1) << "shown once";

    source->set_sort(datatable::SortSpec{"n", true});
    change(sheet(0), [](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 4, 1, "pear")); });
    ASSERT_EQ(cards().size(), before + 2);
    EXPECT_EQ(cards().back(),
              "Edit B5: the view is sorted, so the edit stays in the sheet only; clear the sort to edit the data");
}

TEST_F(Observer, TheReadOnlyNoticeShowsOncePerRefusal) {
    for (int refusal = 1; refusal <= 2; ++refusal) {
        change(sheet(0), [](DataTable& t) { t.edit.read_only_notice = true; });
        notify(sheet(0));
        EXPECT_EQ(cards().size(), static_cast<size_t>(refusal));
    }
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Info);
}

TEST_F(Observer, ABusyStatusReplacesEvenAKeptMessageAndClearsOnlyUnkeptOnes) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.chrome.status_message = StatusMessage{"Saved", true};
        a.chrome.status_message_kept = true;
    });
    change(sheet(0), [](DataTable& t) { t.requests.busy_status = "Filling\u2026"; });
    EXPECT_EQ(state().chrome.status_message, (StatusMessage{"Filling\u2026", false}));
    EXPECT_FALSE(state().chrome.status_message_kept);
    change(sheet(0), [](DataTable& t) { t.requests.busy_status.reset(); });
    EXPECT_FALSE(state().chrome.status_message);
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.chrome.status_message = StatusMessage{"Connected", true};
        a.chrome.status_message_kept = true;
    });
    notify(sheet(0));
    EXPECT_EQ(state().chrome.status_message, (StatusMessage{"Connected", true}));
}

TEST_F(Observer, ThePlotPickerFollowsTheActiveSheetsSelection) {
    record_hooks();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Data", cx);
        a.picks.pick_target = "y";
    });
    select(sheet(0), Cell{9, 3}, Cell{1, 1});
    calls.clear();
    EXPECT_EQ(state().picks.pick_pending_text, std::optional<std::string>("B2:D10")) << "one tab: no prefix";
    EXPECT_EQ(sheet(0).read().edit.edit_mode, EditMode::Picking);
    change(sheet(0), [](DataTable& t) { t.pointer.whole_cols_selected = true; });
    EXPECT_EQ(state().picks.pick_pending_text, std::optional<std::string>("B:D"));

    // Released without Enter: the picker keeps the range; Enter applies it.
    change(sheet(0), [](DataTable& t) {
        t.pointer.whole_cols_selected = false;
        t.keys.picked_range = formula::CellRange{9, 3, 1, 1};
    });
    EXPECT_EQ(state().picks.pick_pending_text, std::optional<std::string>("B2:D10"));
    EXPECT_TRUE(calls.empty());
    change(sheet(0), [](DataTable& t) {
        t.keys.picked_range = formula::CellRange{1, 1, 9, 3};
        t.keys.range_picked = true;
    });
    EXPECT_EQ(calls, std::vector<std::string>{"apply B2:D10"});
    EXPECT_FALSE(sheet(0).read().keys.picked_range);
    EXPECT_FALSE(sheet(0).read().keys.range_picked);

    // With two tabs the reference names its sheet; a name with a blank is
    // quoted even alone.
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].active = 0; });
    select(sheet(0), Cell{0, 0}, Cell{2, 0});
    EXPECT_EQ(state().picks.pick_pending_text, std::optional<std::string>("Data!A1:A3"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.close_tab(0, 1, cx);
        a.rename_tab(0, 0, "My Data", cx);
    });
    select(sheet(0), Cell{0, 0}, Cell{0, 0});
    EXPECT_EQ(state().picks.pick_pending_text, std::optional<std::string>("'My Data'!A1:A1"));
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].active = 0; });
    // Another sheet notified while it is not active loses the pick flag.
    change(sheet(1), [](DataTable& t) { t.edit.edit_mode = EditMode::Picking; });
    EXPECT_EQ(sheet(1).read().edit.edit_mode, EditMode::Idle);
}

TEST_F(Observer, PivotPicksFillFromTheActiveSheetOnlyAndFinishOnEnter) {
    add_sheet();  // Sheet 2 active
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.pivot_dialog.range_picking = true; });
    select(sheet(0), Cell{0, 0}, Cell{4, 1});
    EXPECT_EQ(state().pivot_dialog.picked_range, "") << "not the active sheet";
    change(sheet(1), [](DataTable& t) {
        t.pointer.whole_cols_selected = true;
        t.view.selection_anchor = Cell{0, 1};
        t.view.cursor = Cell{9, 2};
    });
    EXPECT_EQ(state().pivot_dialog.picked_range, "'Sheet 2'!B1:C10") << "cells, never whole columns";
    change(sheet(1), [](DataTable& t) { t.keys.range_picked = true; });
    EXPECT_FALSE(state().pivot_dialog.range_picking);
    EXPECT_TRUE(state().pivot_dialog.open);
    EXPECT_EQ(sheet(1).read().edit.edit_mode, EditMode::Idle);

    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.pivot_dialog.open = false;
        a.pivot_dialog.anchor_picking = true;
    });
    select(sheet(1), Cell{4, 2}, Cell{4, 2});
    EXPECT_EQ(state().pivot_dialog.picked_anchor, std::optional<std::string>("C5"));
    change(sheet(1), [](DataTable& t) { t.keys.range_picked = true; });
    EXPECT_FALSE(state().pivot_dialog.anchor_picking);
    EXPECT_TRUE(state().pivot_dialog.open);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A formula on Sheet 1 points into Sheet 2, shown for the pick.
class Pointing : public Observer {
protected:
    void SetUp() override {
        add_sheet();
        change(sheet(1), [](DataTable& t) { (void)datatable::enter_cell_text(t, 1, 1, "4"); });
        change(sheet(0), [](DataTable& t) {
            t.begin_edit(0, 0, std::string("=1+"), false, false);
            t.edit.edit_mode = EditMode::Point;
        });
        with([this](VantorApp& a, ui::Context<VantorApp>&) {
            a.panes.reference_sheet_names[sheet(0).id()] = "Sheet 2";
            a.workspace.panes[0].active = 1;
        });
        change(sheet(1), [](DataTable& t) { t.edit.edit_mode = EditMode::Picking; });
    }
};

TEST_F(Pointing, TheFormulaMirrorsThePointedSelectionAndEnterCommitsIt) {
    select(sheet(1), Cell{1, 1}, Cell{1, 1});
    EXPECT_EQ(lower(sheet(0).read().edit.edit_buffer), "=1+'sheet 2'!b2");
    select(sheet(1), Cell{1, 1}, Cell{2, 2});
    EXPECT_EQ(lower(sheet(0).read().edit.edit_buffer), "=1+'sheet 2'!b2:c3") << "the pointed reference is replaced";
    select(sheet(1), Cell{1, 1}, Cell{1, 1});

    // Enter on the pointed sheet: the grid records the pick.
    change(sheet(1), [](DataTable& t) {
        t.keys.picked_range = formula::CellRange{1, 1, 1, 1};
        t.keys.range_picked = true;
    });
    EXPECT_EQ(sheet(0).read().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(sheet(0).read().stored_value_text(0, 0), "5");
    EXPECT_EQ(sheet(0).read().view.cursor, (Cell{1, 0}));
    EXPECT_EQ(sheet(1).read().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(active()->name, "Sheet 1");
    EXPECT_TRUE(state().panes.reference_sheet_names.empty());
}

// After a formula pointed into Sheet 2, the arrows of the next formula on
// Sheet 1 point at Sheet 1's own cells: the pointed sheet's name stayed
// with the sheet and went in front of every reference picked after it
// ("='Sheet 2'!a3" for the cell below), until another formula pointed
// elsewhere. So also when the pick goes back to the formula's own tab.
TEST_F(Pointing, TheNextFormulaPointsAtItsOwnSheetAgain) {
    select(sheet(1), Cell{1, 1}, Cell{1, 1});
    ASSERT_EQ(lower(sheet(0).read().edit.edit_buffer), "=1+'sheet 2'!b2");
    change(sheet(1), [](DataTable& t) {
        t.keys.picked_range = formula::CellRange{1, 1, 1, 1};
        t.keys.range_picked = true;
    });
    ASSERT_EQ(sheet(0).read().edit.edit_mode, EditMode::Idle);
    const auto down = ui::parse_keystroke("down");
    ASSERT_TRUE(down);
    // Typed "=" on A2 and Down: A3 of this sheet.
    change(sheet(0), [&](DataTable& t) {
        t.begin_edit(1, 0, std::string("="), false, false);
        t.handle_edit_key(down->keystroke, 800);
    });
    EXPECT_EQ(sheet(0).read().edit.edit_buffer, "=a3");
    change(sheet(0), [](DataTable& t) { datatable::reset_edit_state(t); });

    // Pointing into Sheet 2, then back on Sheet 1's tab mid-formula.
    change(sheet(0), [](DataTable& t) {
        t.begin_edit(1, 0, std::string("=1+"), false, false);
        t.edit.edit_mode = EditMode::Point;
    });
    with([this](VantorApp& a, ui::Context<VantorApp>&) {
        a.panes.reference_sheet_names[sheet(0).id()] = "Sheet 2";
        a.workspace.panes[0].active = 1;
    });
    change(sheet(1), [](DataTable& t) { t.edit.edit_mode = EditMode::Picking; });
    select(sheet(1), Cell{2, 2}, Cell{2, 2});
    ASSERT_EQ(lower(sheet(0).read().edit.edit_buffer), "=1+'sheet 2'!c3");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.press_tab(0, 0, false, ui::Point{}, 1, cx); });
    dispatcher->run_until_parked();
    ASSERT_EQ(active()->name, "Sheet 1");
    // "+" typed there ends the pick as the keys do, and Down points below
    // the edited cell.
    change(sheet(0), [&](DataTable& t) {
        ASSERT_EQ(t.edit.edit_mode, EditMode::Point);
        datatable::stop_pointing(t);
        t.insert_at_caret("+");
        ASSERT_EQ(t.edit.edit_mode, EditMode::Editing);
        t.handle_edit_key(down->keystroke, 800);
    });
    EXPECT_EQ(lower(sheet(0).read().edit.edit_buffer), "=1+'sheet 2'!c3+a3");
}

TEST_F(Pointing, TabOnThePointedSheetCommitsTheFormulaThroughTheWindowsKeys) {
    select(sheet(1), Cell{1, 1}, Cell{1, 1});
    const auto tab_key = ui::parse_keystroke("tab");
    ASSERT_TRUE(tab_key);
    EXPECT_TRUE(with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        return a.handle_window_key(tab_key->keystroke, nullptr, cx);
    }));
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet(0).read().stored_value_text(0, 0), "5");
    EXPECT_EQ(active()->name, "Sheet 1");
}

TEST_F(Pointing, WithoutAPointedSheetEnterGoesOnToTheSheet) {
    change(sheet(1), [](DataTable& t) { t.edit.edit_mode = EditMode::Idle; });
    EXPECT_FALSE(with([](VantorApp& a, ui::Context<VantorApp>& cx) { return a.commit_cross_sheet_point(cx); }));
}

TEST_F(Pointing, AFormulaCommittedOnItsOwnSheetEndsThePointing) {
    change(sheet(0), [](DataTable& t) {
        t.edit.edit_buffer = "=1+'Sheet 2'!B2";
        datatable::commit_edit(t);
    });
    EXPECT_TRUE(state().panes.reference_sheet_names.empty());
    EXPECT_EQ(sheet(1).read().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(active()->name, "Sheet 1");
    EXPECT_TRUE(state().focus_active_sheet);
    EXPECT_EQ(sheet(0).read().stored_value_text(0, 0), "5");
}

TEST_F(Observer, PivotsSourcedFromTheEditedSheetRefreshInPaneAndTabOrder) {
    record_hooks();
    add_sheet();
    add_sheet();
    auto pivot = [](std::string id, std::string source) {
        datatable::EmbeddedPivot p;
        p.id = std::move(id);
        p.source_sheet = std::move(source);
        return p;
    };
    change(sheet(2), [&](DataTable& t) { t.view.embedded_pivots = {pivot("p3", "Sheet 1")}; });
    change(sheet(1), [&](DataTable& t) {
        t.view.embedded_pivots = {pivot("p1", "Sheet 1"), pivot("other", "sheet 1"), pivot("p2", "Sheet 1")};
    });
    calls.clear();
    change(sheet(0), [](DataTable& t) { (void)datatable::enter_cell_text(t, 0, 0, "3"); });
    const std::string two = std::to_string(sheet(1).id()), three = std::to_string(sheet(2).id());
    EXPECT_EQ(calls, (std::vector<std::string>{"pivot " + two + " p1 Sheet 1", "pivot " + two + " p2 Sheet 1",
                                               "pivot " + three + " p3 Sheet 1", "papers Sheet 1"}));
    // Moving the cursor changes no content: nothing is refreshed.
    calls.clear();
    change(sheet(0), [](DataTable& t) { t.move_cursor(1, 0, false); });
    EXPECT_TRUE(calls.empty());
}

// A formula's value lands after the edit that typed it: the Papers using
// the sheet are refreshed again then, so that they show the value and not
// what the cell held before it landed; a landed value that shows nothing new
// refreshes nothing.
TEST_F(Observer, PapersUsingASheetRefreshWhenItsFormulaValuesLand) {
    record_hooks();
    change(sheet(0), [](DataTable& t) { (void)datatable::enter_cell_text(t, 0, 0, "3"); });
    calls.clear();
    change(sheet(0), [](DataTable& t) { (void)datatable::enter_cell_text(t, 0, 1, "=A1*2"); });
    EXPECT_EQ(sheet(0).read().stored_value_text(0, 1), "6");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "papers Sheet 1"), 2) << calls.size();
    calls.clear();
    notify(sheet(0));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Observer, EnterOnASelectedPlotOpensItInThePlotEditor) {
    record_hooks();
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 1, cx); });
    dispatcher->run_until_parked();
    calls.clear();
    const SheetHandle right = *tab(1, 0).sheet();
    right.update(app, [](DataTable&, ui::Context<DataTable>& cx) {
        cx.emit(datatable::SheetRequest{datatable::sheet_request::OpenPlot{12}});
    });
    dispatcher->run_until_parked();
    // The sheet's pane is the first holding it.
    EXPECT_EQ(calls, std::vector<std::string>{"open 0 12"});
}

// The plot editor follows the plot selected on the sheet in front. Sheet 1,
// behind Sheet 2, still has its plot 9 selected; before, any change that
// reached Sheet 1 (the tab added in front of it, a value typed on Sheet 2
// that a formula of Sheet 1 reads) pulled the editor from Sheet 2's plot
// 20 onto the hidden plot 9.
TEST_F(Observer, AChangeOnATabBehindLeavesThePlotEditorOnItsPlot) {
    record_hooks();
    change(sheet(0), [](DataTable& t) {
        t.pointer.selected_plot = 9;
        (void)datatable::enter_cell_text(t, 0, 0, "='Sheet 2'!A1*2");
    });
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.side_panels.plot_editor.open = true; });
    change(sheet(1), [](DataTable& t) { t.pointer.selected_plot = 20; });
    ASSERT_EQ(active_plot, (std::optional<std::pair<size_t, uint64_t>>{{0, 20}}));
    calls.clear();
    change(sheet(1), [](DataTable& t) { (void)datatable::enter_cell_text(t, 0, 0, "21"); });
    EXPECT_EQ(sheet(0).read().stored_value_text(0, 0), "42") << "the formula behind did read the new value";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("open 0 9")), 0) << ::testing::PrintToString(calls);
    EXPECT_EQ(active_plot, (std::optional<std::pair<size_t, uint64_t>>{{0, 20}}));
}

TEST_F(Observer, ASheetInNoPaneUsesTheActivePaneAndAnEmptyName) {
    record_hooks();
    auto loose = app.new_entity<DataTable>(DataTable::create);
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.watch_sheet(loose, cx); });
    change(loose, [](DataTable& t) {
        t.set_cell_text(0, 0, "1");
        t.plots.open_request = 3;
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"open 0 3", "papers "}));
}

}  // namespace
}  // namespace vantorix
