// The "Create pivot table" dialog in the window: its readers of cell and
// range texts, its card and texts, its default range and cell, Create by a
// click (new sheet, existing sheet, refused cell), Escape, the title drag,
// the picks made on the grid reaching the dialog, and the new sheet's name
// reaching a session's peers.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "src/app/app_state.h"
#include "src/tests/app_fixture.h"
#include "src/tests/project_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using Ref = std::optional<std::pair<uint64_t, uint64_t>>;

// Positions are counted from zero with the row first, so "b5" gives row 4, column 1. Letter case
// does not matter, spaces at either end are dropped (the no-break and ideographic ones too), and
// one "+" may stand between letters and digits. A "$", an inner space or row 0 makes the text no
// cell.
TEST(PivotCellRef, ReadsOneCellAndRefusesTheRest) {
    const struct {
        const char* text;
        // The row comes before the column, the reverse of the text. In "AA10" the letters are
        // column 1*26+1 = 27, index 26, and the row is index 9, hence {9, 26}. An empty optional
        // means the text was refused.
        Ref want;
    } cases[] = {
        {"A1", Ref{{0, 0}}},        {" b5 ", Ref{{4, 1}}},     {"AA10", Ref{{9, 26}}}, {"B+5", Ref{{4, 1}}},
        {"\u00a0C3\u3000", Ref{{2, 2}}}, {"$A$1", std::nullopt}, {"A$1", std::nullopt}, {"A0", std::nullopt},
        {"A", std::nullopt},        {"5", std::nullopt},       {"A 1", std::nullopt},  {"A1:", std::nullopt},
        {"B+", std::nullopt},       {"B++5", std::nullopt},    {"", std::nullopt},     {"zz", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(modal_pivot::parse_cell_ref(c.text), c.want) << c.text;
}

// The range reader cuts at the last "!", while the sheet-name reader tested below stops at the
// first "!" outside quotes. For "Other!x!A1:B5" the cells are therefore still A1:B5, although "x"
// is part of neither result.
TEST(PivotSourceRange, OnlyThePartAfterTheLastBangCounts) {
    using modal_pivot::SourceRange;
    // The fields run first row, first column, last row, last column, counted from zero with
    // inclusive ends, so B5 contributes 4 and 1.
    const SourceRange a1b5{0, 0, 4, 1};
    // Corners given in reverse are sorted, and spaces around each corner are ignored.
    EXPECT_EQ(modal_pivot::parse_source_range(" b5 : a1 "), a1b5);
    EXPECT_EQ(modal_pivot::parse_source_range("Sheet1!A1:B5"), a1b5);
    EXPECT_EQ(modal_pivot::parse_source_range("Other!x!A1:B5"), a1b5);
    EXPECT_EQ(modal_pivot::parse_source_range("'Sheet 1'!B+5:A1"), a1b5);
    // Both corners must be full cells and there must be exactly two of them. Whole-column ranges
    // such as "A:A" are refused too.
    for (const char* bad : {"A1:B", "A:A", "A1:B5:C9", "A1:"}) EXPECT_FALSE(modal_pivot::parse_source_range(bad)) << bad;
}

// Inside quotes a "!" belongs to the name, and a quote is written either doubled or after a
// backslash; both come back as one plain quote. Text without a "!" gives an empty name.
TEST(PivotRangeSheet, TheNameBeforeTheBangUnquoted) {
    const struct {
        const char* text;
        const char* sheet;
    } cases[] = {
        {"Sheet 1!A1:C40", "Sheet 1"}, {"'Sheet 1'!A1:B3", "Sheet 1"}, {"'It''s'!A1", "It's"},
        {"'a!b'!A1", "a!b"},           {"A1:B3", ""},                  {"Data!x!A1", "Data"},
        {"'Q1 \\'data\\''!A1:B4", "Q1 'data'"}, {"'Q1 ''data'''!A1", "Q1 'data'"}, {"'It\\'s'!A1", "It's"},
    };
    for (const auto& c : cases) EXPECT_EQ(modal_pivot::range_sheet_name(c.text), c.sheet) << c.text;
}

// Drives the dialog through a drawn window. The helpers that change something draw again
// afterwards, because the tests then look up bounds and texts by element id and must see the new
// state. Sheets and tab names are taken from the first pane.
class PivotDialog : public testing::WindowFixture {
protected:
    void TearDown() override {
        // Work still queued runs before the base class tears down, while what it refers to is
        // still there.
        dispatcher->run_until_parked();
        WindowFixture::TearDown();
    }
    // The tab has to hold a sheet, as the result is dereferenced unchecked. An index past the last
    // tab throws from at().
    SheetHandle sheet(size_t i = 0) { return *state().workspace.panes[0].tabs.at(i).sheet(); }
    // Region / Amount typed into A1:B4 of the first sheet through the commit path.
    void type_data() {
        // The last Amount is a formula worth 5, so the column is numeric only if formulas count by
        // their result. North then adds up to 10 + 5 = 15 and South to 7, the sums a later test
        // expects.
        const char* cells[4][2] = {{"Region", "Amount"}, {"North", "10"}, {"South", "7"}, {"North", "=2+3"}};
        // enter_cell_text must return something false for success. An ASSERT that fails in this
        // lambda leaves only the lambda, so the test itself runs on with partial data.
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            for (uint64_t r = 0; r < 4; ++r)
                for (uint64_t c = 0; c < 2; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, r, c, cells[r][c]));
            cx.notify();
        });
        draw();
    }
    // The selection from `a` (the cursor) to `b`, as the grid sets it.
    void select(const SheetHandle& s, Cell a, Cell b) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            t.view.cursor = a;
            // A single selected cell is a cursor without an anchor. The old anchor has to be
            // reset, or a range from an earlier call would stay selected and change the dialog's
            // default range.
            if (a != b) t.view.selection_anchor = b;
            else t.view.selection_anchor.reset();
            cx.notify();
        });
        draw();
    }
    void open_dialog() {
        win().dispatch_action(ui::Action("zorbel::NewPivot"));
        draw();
    }
    // The placeholder makes a comparison fail with a readable value when the window has no text
    // for the id, instead of dereferencing an empty optional.
    std::string text(const std::string& id) { return win().text(id).value_or("<none>"); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes[0].tabs) out.push_back(t.name);
        return out;
    }
    // Writes straight into the input's state, with no key events and no need for focus. The ASSERT
    // ends just this helper, so a calling test continues even if the field does not exist.
    void set_cell_field(const std::string& value) {
        ASSERT_TRUE(state().pivot_dialog.anchor_field);
        state().pivot_dialog.anchor_field->input.read().state().update(
            app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& cx) { t.set_text(value, cx); });
        draw();
    }
};

TEST_F(PivotDialog, TheMenuOpensTheCardWithItsTextsAndCreateMakesAPivotSheet) {
    type_data();
    // The cursor is put at B4 and the anchor at A1, so the range text is right only if the corners
    // are ordered before they are written.
    select(sheet(), Cell{3, 1}, Cell{0, 0});
    open_dialog();
    const ui::Bounds card = bounds("pivot-modal");
    EXPECT_EQ(card.left(), 300);
    EXPECT_EQ(card.top(), 220);
    EXPECT_EQ(card.width(), 320);
    EXPECT_TRUE(win().bounds("pivot-modal-backdrop"));
    EXPECT_EQ(bounds("pivot-modal-close").width(), 20);
    EXPECT_EQ(bounds("pivot-range-pick-btn").width(), 20);
    const std::string all = text("pivot-modal");
    for (const char* t : {"Create pivot table", "\u2715", "Data range", "\u229e", "Insert to", "New sheet",
                          "Existing sheet", "Cancel", "Create"})
        EXPECT_NE(all.find(t), std::string::npos) << t;
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:B4") << "the selection, smaller corner first";
    EXPECT_FALSE(win().bounds("pivot-anchor")) << "no Cell field for a new sheet";

    // Painted: Create on the accent, the chosen option's dot in the accent,
    // the other option's mark hollow on the card.
    const configs::ResolvedTheme& th = configs::current_config(app).theme;
    // Samples one pixel at half the element's height, dx from its left edge. At 4 it hits a
    // button's fill before the label begins, and at 8 it lands on the mark of a radio row.
    const auto at = [&](const std::string& id, float dx) {
        const ui::Bounds b = bounds(id);
        return pixel(static_cast<int>(b.left() + dx), static_cast<int>(b.top() + b.height() / 2));
    };
    draw();
    EXPECT_EQ(at("pivot-create", 4), hex(th.accent));
    EXPECT_EQ(at("pivot-radio-new", 8), hex(th.accent));
    EXPECT_EQ(at("pivot-radio-existing", 8), hex(th.bg_panel));
    EXPECT_EQ(at("pivot-cancel", 4), hex(th.bg_panel));

    click("pivot-create");
    EXPECT_FALSE(state().pivot_dialog.open);
    EXPECT_FALSE(win().bounds("pivot-modal"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Pivot Table 1"}));
    // Create leaves the new sheet active, which is why the pivot is looked for there and not on
    // the sheet with the data.
    const auto& pivots = state().active_sheet()->read().view.embedded_pivots;
    ASSERT_EQ(pivots.size(), 1u);
    EXPECT_EQ(pivots[0].source_sheet, "Sheet 1");
    // The end bounds are inclusive and counted from zero: A1:B4 ends at row 3, column 1.
    EXPECT_EQ(pivots[0].config.source_row_end, 3u);
    EXPECT_EQ(pivots[0].config.source_col_end, 1u);
    ASSERT_TRUE(pivots[0].state);
    // The field names come from the first row of the range, so that row is not counted as data.
    EXPECT_EQ(pivots[0].state->fields, (std::vector<std::string>{"Region", "Amount"}));
    EXPECT_EQ(pivots[0].state->numeric_columns, (std::vector<bool>{false, true})) << "the formula by its value";
    EXPECT_TRUE(pivots[0].panel_open);
}

// A selection of one cell is not taken as a range; the used area from A1 stands in for it. Cells
// at row 39 and column 2 are enough to stretch that area to C40, whatever lies empty between.
TEST_F(PivotDialog, DefaultRangeFollowsTheSelectionOrTheUsedArea) {
    // Three columns and forty rows used, one cell selected: from A1 to C40.
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        datatable::enter_cell_text(t, 0, 0, "a");
        datatable::enter_cell_text(t, 39, 2, "z");
    });
    select(sheet(), Cell{5, 1}, Cell{5, 1});
    open_dialog();
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:C40");
    // The dialog stays open here, so its default range has to follow a new selection. Rows 1 to 8
    // and columns 0 to 1 read as A2:B9.
    select(sheet(), Cell{8, 1}, Cell{1, 0});
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A2:B9");
    // A Paper active: the first sheet's A1:Z1000, and Create does nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    draw();
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:Z1000");
    click("pivot-create");
    EXPECT_TRUE(state().pivot_dialog.open) << "no sheet to put it on";
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Paper 1"}));
}

// The default is worked out while drawing and not fixed at opening. The first cell, at row 9 and
// column 1, gives B10; the later one, at row 59 and column 3, widens the area to D60.
TEST_F(PivotDialog, TheDefaultRangeFollowsCellsTypedWhileTheDialogIsOpen) {
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::enter_cell_text(t, 9, 1, "b"); });
    select(sheet(), Cell{0, 0}, Cell{0, 0});
    open_dialog();
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:B10");
    // The used area is counted once per sheet content, and again after an edit.
    draw();
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:B10");
    // Unlike the first edit, no select() follows this one, so it must notify for itself before the
    // draw.
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        datatable::enter_cell_text(t, 59, 3, "d");
        cx.notify();
    });
    draw();
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:D60");
}

TEST_F(PivotDialog, PressesAroundTheCardReachNothingBeneath) {
    type_data();
    select(sheet(), Cell{0, 0}, Cell{0, 0});
    open_dialog();
    const ui::Bounds card = bounds("pivot-modal");
    // A press on the grid beside the card: the selection stays and the dialog too.
    const ui::Point beside{card.left() - 150, card.top() + 40};
    // With the card's left edge at 300 the point is at x 150. The check stops the test if a moved
    // card would push the point towards the window's left edge, where presses would say nothing
    // about the cells.
    ASSERT_GT(beside.x, 60);
    press(beside);
    release(beside);
    press(beside, ui::MouseButton::Right);
    release(beside, ui::MouseButton::Right);
    draw();
    EXPECT_TRUE(state().pivot_dialog.open);
    EXPECT_EQ(sheet().read().view.cursor, (std::optional<Cell>(Cell{0, 0})));
    EXPECT_FALSE(sheet().read().pointer.context_menu) << "no grid menu under the dialog";
}

// The Cell field starts from the cursor, row 6 and column 3, thus D7. Text that is no cell blocks
// Create with a message, and an empty field blocks it silently; in both cases the dialog stays
// open for another try.
TEST_F(PivotDialog, ExistingSheetTakesAValidCellOnly) {
    type_data();
    select(sheet(), Cell{6, 3}, Cell{6, 3});
    open_dialog();
    click("pivot-radio-existing");
    EXPECT_EQ(state().pivot_dialog.insert_to, modal_pivot::InsertTo::ExistingSheet);
    ASSERT_TRUE(win().bounds("pivot-anchor"));
    EXPECT_EQ(state().pivot_dialog.anchor_field->input.read().text(), "D7") << "the cursor cell";
    EXPECT_NE(text("pivot-cell-section").find("Cell"), std::string::npos);
    EXPECT_FALSE(win().bounds("pivot-anchor-error"));

    set_cell_field("zz");
    EXPECT_EQ(text("pivot-anchor-error"), "Invalid cell reference");
    click("pivot-create");
    EXPECT_TRUE(state().pivot_dialog.open) << "an invalid cell creates nothing";
    EXPECT_TRUE(sheet().read().view.embedded_pivots.empty());
    set_cell_field("");
    EXPECT_FALSE(win().bounds("pivot-anchor-error")) << "an empty field shows no message";
    click("pivot-create");
    EXPECT_TRUE(state().pivot_dialog.open);

    // Lower case is accepted: "f2" becomes anchor row 1, column 5. The pivot goes onto the sheet
    // that holds the data, so no tab is added.
    set_cell_field("f2");
    EXPECT_FALSE(win().bounds("pivot-anchor-error"));
    click("pivot-create");
    EXPECT_FALSE(state().pivot_dialog.open);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
    const auto& pivots = sheet().read().view.embedded_pivots;
    ASSERT_EQ(pivots.size(), 1u);
    EXPECT_EQ(pivots[0].anchor_row, 1u);
    EXPECT_EQ(pivots[0].anchor_col, 5u);

    // The same cell again: refused with the card, the dialog closed.
    open_dialog();
    // Each opening starts at "New sheet", so the option has to be chosen again before the Cell
    // field can be filled.
    click("pivot-radio-existing");
    set_cell_field("F2");
    click("pivot-create");
    EXPECT_EQ(sheet().read().view.embedded_pivots.size(), 1u);
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message, "Anchor overlaps an existing pivot table");
    EXPECT_FALSE(state().pivot_dialog.open);
}

TEST_F(PivotDialog, EscapeAndCancelCloseAndTheNextOpeningIsFresh) {
    open_dialog();
    click("pivot-radio-existing");
    // This text would show up at the next opening if the field outlived the dialog; "A1" is
    // expected there instead.
    set_cell_field("Q9");
    // The click puts the focus into the text field, so Escape has to close the dialog from inside
    // an input as well.
    click("pivot-anchor-input");
    EXPECT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    EXPECT_FALSE(state().pivot_dialog.open);
    EXPECT_FALSE(state().pivot_dialog.anchor_field) << "the field is dropped";
    EXPECT_FALSE(win().bounds("pivot-modal"));

    open_dialog();
    EXPECT_EQ(state().pivot_dialog.insert_to, modal_pivot::InsertTo::NewSheet);
    click("pivot-radio-existing");
    EXPECT_EQ(state().pivot_dialog.anchor_field->input.read().text(), "A1") << "a fresh field";
    click("pivot-radio-new");
    EXPECT_FALSE(win().bounds("pivot-anchor"));
    click("pivot-cancel");
    EXPECT_FALSE(state().pivot_dialog.open);
    open_dialog();
    click("pivot-modal-close");
    EXPECT_FALSE(state().pivot_dialog.open);
}

TEST_F(PivotDialog, TheTitleBarDragsTheCardAndItStaysThere) {
    open_dialog();
    const ui::Point grab = centre("pivot-title-bar");
    press(grab);
    // Two moves are made to show that the offset counts from the point of the press. The card ends
    // at 300 + 45 = 345 and 220 + 30 = 250; adding up both moves would give 365 and 260.
    move_to({grab.x + 20, grab.y + 10});
    move_to({grab.x + 45, grab.y + 30});
    release({grab.x + 45, grab.y + 30});
    EXPECT_EQ(bounds("pivot-modal").left(), 345);
    EXPECT_EQ(bounds("pivot-modal").top(), 250);
    move_to({grab.x + 200, grab.y + 200});
    EXPECT_EQ(bounds("pivot-modal").left(), 345) << "the drag ended with the release";
    click("pivot-cancel");
    open_dialog();
    // The card's position outlives closing, unlike the option and the Cell field, which start
    // afresh.
    EXPECT_EQ(bounds("pivot-modal").left(), 345);
    EXPECT_EQ(bounds("pivot-modal").top(), 250);
}

TEST_F(PivotDialog, ARangePickedOnTheGridReachesTheDialogAndItsPivot) {
    type_data();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });  // Sheet 2 active
    draw();
    // Adding a sheet also activates it, so the first tab is made active again before the dialog
    // opens; the pick starts on the active sheet.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    draw();
    open_dialog();
    click("pivot-range-pick-btn");
    EXPECT_FALSE(win().bounds("pivot-modal")) << "hidden while picking";
    EXPECT_TRUE(win().bounds("pivot-range-strip"));
    // Picking is a mode of the sheet itself. It must return to Idle when the pick ends, or the
    // grid would keep treating Enter and Tab as the end of a pick.
    EXPECT_EQ(sheet().read().edit.edit_mode, datatable::EditMode::Picking);
    select(sheet(), Cell{2, 1}, Cell{0, 0});
    // A pick writes the name in quotes, while the default range leaves "Sheet 1" bare. Both forms
    // lead to the same sheet.
    EXPECT_EQ(state().pivot_dialog.picked_range, "'Sheet 1'!A1:B3");
    click("pivot-range-done");
    ASSERT_TRUE(win().bounds("pivot-modal"));
    EXPECT_EQ(text("pivot-range-text"), "'Sheet 1'!A1:B3");
    EXPECT_EQ(sheet().read().edit.edit_mode, datatable::EditMode::Idle);

    click("pivot-create");
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Pivot Table 1"}));
    const auto& p = state().active_sheet()->read().view.embedded_pivots.at(0);
    EXPECT_EQ(p.source_sheet, "Sheet 1") << "the quoted name names the sheet";
    EXPECT_EQ(p.config.source_row_end, 2u);
    EXPECT_EQ(p.state->fields, (std::vector<std::string>{"Region", "Amount"}));

    // Enter on the grid ends a pick as Done does; ✕ falls back to the default.
    open_dialog();
    // Create left the pivot sheet active. Without going back to the first tab, the next pick would
    // start on that sheet.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    draw();
    click("pivot-range-pick-btn");
    select(sheet(), Cell{1, 0}, Cell{1, 0});
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        // The flag is set directly in place of a key press, which checks how the window responds
        // to it on the next draw. The test below presses the real key.
        t.keys.range_picked = true;
        cx.notify();
    });
    draw();
    EXPECT_TRUE(state().pivot_dialog.open);
    // One picked cell is still written as a range with two equal corners.
    EXPECT_EQ(text("pivot-range-text"), "'Sheet 1'!A2:A2");
    // A second pick begins while a picked range is already in place. Cancelling it drops that
    // range too, and since only A2 is selected, the default is the used area A1:B4.
    click("pivot-range-pick-btn");
    click("pivot-range-cancel");
    EXPECT_EQ(text("pivot-range-text"), "Sheet 1!A1:B4") << "the default again";
}

// A pick begun on one sheet and made on another, reached by its tab: once
// the pick ends (Done, ✕ or Enter on the grid), the sheet it began on is an
// ordinary sheet again, whose Enter and Tab edit and move as ever.
TEST_F(PivotDialog, APickMadeOnAnotherTabLeavesNoSheetPicking) {
    type_data();
    for (const char* end : {"pivot-range-done", "pivot-range-cancel", "enter"}) {
        SCOPED_TRACE(end);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw();
        // Every round adds a sheet and cancels the dialog without creating one, so this index is
        // 1, 2 and then 3.
        const size_t began = state().workspace.panes[0].active;
        open_dialog();
        click("pivot-range-pick-btn");
        ASSERT_EQ(sheet(began).read().edit.edit_mode, datatable::EditMode::Picking);
        click("ptab-0-0");
        ASSERT_TRUE(win().bounds("pivot-range-strip"));
        // The pick follows the sheet now shown: the range names the first sheet although picking
        // began on another. Two sheets may therefore need their mode reset when it ends.
        select(sheet(0), Cell{2, 1}, Cell{0, 0});
        EXPECT_EQ(state().pivot_dialog.picked_range, "'Sheet 1'!A1:B3");
        if (std::string(end) == "enter") {
            win().simulate_keystrokes("enter");
            draw();
        } else {
            click(end);
        }
        ASSERT_TRUE(win().bounds("pivot-modal"));
        click("pivot-cancel");
        // Every tab is checked, as either the sheet where the pick began or the one where it was
        // made could be left in the mode.
        for (size_t i = 0; i < state().workspace.panes[0].tabs.size(); ++i)
            EXPECT_NE(sheet(i).read().edit.edit_mode, datatable::EditMode::Picking) << i;

        click("ptab-0-" + std::to_string(began));
        // A known start at A1 makes the Tab result exact: one step right is row 0, column 1.
        select(sheet(began), Cell{0, 0}, Cell{0, 0});
        // Enter opens the cell and Tab stores it and steps right; a sheet
        // left picking would take both as the end of a pick.
        win().simulate_keystrokes("enter");
        draw();
        win().simulate_keystrokes("tab");
        draw();
        EXPECT_EQ(sheet(began).read().view.cursor, (Cell{0, 1}));
        EXPECT_EQ(sheet(began).read().edit.edit_mode, datatable::EditMode::Idle);
        click("ptab-0-0");
    }
}

// A sheet whose name holds quotes computes whichever way its range text
// writes them: as the pick writes them (\') or doubled.
TEST_F(PivotDialog, AQuotedSheetNameComputesFromAPickAndFromDoubledQuotes) {
    type_data();
    const std::string name = "Q1 'data'";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        Tab& tab = a.workspace.panes[0].tabs[0];
        tab.name = name;
        // The name is held both in the tab and in the workspace's name table under the tab's id,
        // so the two are changed together to stay in agreement.
        a.workspace.tab_names.rename(tab.id, name);
        cx.notify();
    });
    draw();
    ASSERT_EQ(names(), (std::vector<std::string>{name})) << "a pane of one tab";
    open_dialog();
    click("pivot-range-pick-btn");
    select(sheet(), Cell{3, 1}, Cell{0, 0});
    // Only the cells are compared; how the name was quoted is judged below by whether the pivot
    // finds its sheet.
    EXPECT_NE(state().pivot_dialog.picked_range.find("!A1:B4"), std::string::npos);
    click("pivot-range-done");
    click("pivot-create");
    // Then the same range written with \' and with doubled quotes.
    const char* texts[] = {"'Q1 \\'data\\''!A1:B4", "'Q1 ''data'''!A1:B4"};
    // Each round checks the pivot made before it and then creates the one for the next round.
    // "picked" checks the pick and submits the backslash text, "backslash" checks that and submits
    // the doubled one, and "doubled" only checks, which makes three pivots in total.
    for (const std::string how : {"picked", "backslash", "doubled"}) {
        const auto& pivots = state().active_sheet()->read().view.embedded_pivots;
        ASSERT_EQ(pivots.size(), 1u) << how;
        EXPECT_EQ(pivots[0].source_sheet, name) << how;
        EXPECT_EQ(pivots[0].state->fields, (std::vector<std::string>{"Region", "Amount"})) << how;
        EXPECT_FALSE(pivots[0].state->error) << how;
        if (how == "doubled") break;
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.panes[0].active = 0;
            cx.notify();
        });
        draw();
        open_dialog();
        const std::string range = texts[how == "picked" ? 0 : 1];
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // A range text set here takes the place of the default, so the dialog reads exactly
            // this spelling of the name.
            a.pivot_dialog.range_text = range;
            cx.notify();
        });
        draw();
        EXPECT_EQ(text("pivot-range-text"), range);
        click("pivot-create");
    }
    EXPECT_EQ(names(), (std::vector<std::string>{name, "Pivot Table 1", "Pivot Table 2", "Pivot Table 3"}));
}

// A sheet whose name holds a "!" (or begins with a quote): the default range
// names it in quotes, so Create reads that sheet, from a single cell (the
// used area) and from a selection alike. Read unquoted, the part before the
// first "!" named no sheet and the pivot stayed empty without a word.
TEST_F(PivotDialog, TheDefaultRangeOfASheetNamedWithABangReadsThatSheet) {
    type_data();
    // Equal cells in a case mean a single-cell selection and so the used area; different ones mean
    // a real range. Both end at A1:B4. In the last case each quote of 'Bob's is doubled and the
    // whole is quoted once more, giving '''Bob''s'.
    struct Case {
        const char* name;
        Cell cursor, other;
        const char* shown;
    } cases[] = {
        {"Q1!2024", Cell{2, 1}, Cell{2, 1}, "'Q1!2024'!A1:B4"},
        {"Q1!2024", Cell{3, 1}, Cell{0, 0}, "'Q1!2024'!A1:B4"},
        {"'Bob's", Cell{2, 0}, Cell{2, 0}, "'''Bob''s'!A1:B4"},
    };
    size_t made = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // The previous round ended on its new pivot sheet, so the data sheet has to be active
            // again before it is renamed and selected.
            a.workspace.panes[0].active = 0;
            Tab& tab = a.workspace.panes[0].tabs[0];
            tab.name = k.name;
            a.workspace.tab_names.rename(tab.id, k.name);
            cx.notify();
        });
        draw();
        select(sheet(), k.cursor, k.other);
        open_dialog();
        EXPECT_EQ(text("pivot-range-text"), k.shown);
        click("pivot-create");
        ++made;
        // Each round leaves one more pivot sheet beside the data sheet: 2, 3 and then 4 tabs.
        ASSERT_EQ(names().size(), made + 1);
        const auto& pivots = state().active_sheet()->read().view.embedded_pivots;
        ASSERT_EQ(pivots.size(), 1u);
        // The pivot keeps the plain name; quoting belongs only to the range text.
        EXPECT_EQ(pivots[0].source_sheet, k.name);
        EXPECT_EQ(pivots[0].state->fields, (std::vector<std::string>{"Region", "Amount"}));
        EXPECT_FALSE(pivots[0].state->error);
        // Region on Rows and a sum of Amount: North 10 + (2+3), South 7.
        const SheetHandle target = *state().active_sheet();
        // The id is copied because it is used again after the update changes the pivot it came
        // from.
        const std::string id = pivots[0].id;
        target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
            c.row_fields = {"Region"};
            c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "SUM of Amount"}};
            t.update_pivot(id, c);
        });
        // The new configuration is stored first and the window is told of the edit afterwards; the
        // values read below are those present after that second step.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
        const datatable::PivotState& s = *state().active_sheet()->read().view.embedded_pivots.at(0).state;
        EXPECT_EQ(s.row_keys, (std::vector<datatable::PivotKey>{{"North"}, {"South"}}));
        // Values are keyed by row key and column key. With no column fields the second key is
        // empty, and each entry holds one number for the single value field.
        EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{15.0}));
        EXPECT_EQ(s.cell_values.at({{"South"}, {}}), (datatable::PivotValues{7.0}));
        // The grand total covers both regions: 15 + 7 = 22.
        EXPECT_EQ(s.grand_totals, (datatable::PivotValues{22.0}));
    }
}

TEST_F(PivotDialog, ACellPickedOnTheGridFillsTheCellField) {
    open_dialog();
    click("pivot-radio-existing");
    click("pivot-anchor-pick");
    EXPECT_TRUE(state().pivot_dialog.anchor_picking);
    EXPECT_FALSE(win().bounds("pivot-modal"));
    ASSERT_TRUE(win().bounds("pivot-anchor-strip"));
    select(sheet(), Cell{6, 2}, Cell{6, 2});
    click("pivot-anchor-done");
    ASSERT_TRUE(win().bounds("pivot-anchor"));
    EXPECT_EQ(state().pivot_dialog.anchor_field->input.read().text(), "C7");
    // The user may type over the picked cell; it is not put back.
    set_cell_field("B2");
    // This further draw shows that the picked cell is copied into the field once; a copy on every
    // draw would turn "B2" back into "C7".
    draw();
    EXPECT_EQ(state().pivot_dialog.anchor_field->input.read().text(), "B2");
    click("pivot-create");
    // Row 1 belongs to the typed B2; the picked C7 would have given row 6.
    EXPECT_EQ(sheet().read().view.embedded_pivots.at(0).anchor_row, 1u);
}

TEST_F(PivotDialog, ThePivotSheetReachesPeersUnderItsOwnName) {
    auto link = std::make_shared<testing::RecordingLink>();
    // The session is in place before any data is typed, so what Create sends to peers goes through
    // the recording link.
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab.in_session = true;
        a.collab.document_id = "doc-1";
        a.collab.link = link->link;
        a.collab.can_edit = true;
    });
    type_data();
    open_dialog();
    click("pivot-create");
    ASSERT_EQ(names().back(), "Pivot Table 1");
    const Uuid id = *state().active_sheet()->read().collab.collab_sheet_id;
    std::vector<std::string> seen;
    // Only inserts and renames of sheets are collected, and other operations are passed over. Both
    // must carry the new sheet's shared id, or peers would rename a different sheet.
    for (const DocOp& op : link->sent()) {
        if (const auto* insert = std::get_if<doc_op::SheetInsert>(&op)) {
            EXPECT_EQ(insert->sheet, id);
            seen.push_back("insert " + insert->name);
        } else if (const auto* rename = std::get_if<doc_op::SheetRename>(&op)) {
            EXPECT_EQ(rename->sheet, id);
            seen.push_back("rename " + rename->to);
        }
    }
    // The sheet is first inserted under the next ordinary name and then renamed. The order
    // matters, since a rename can only apply to a sheet that peers already have.
    EXPECT_EQ(seen, (std::vector<std::string>{"insert Sheet 2", "rename Pivot Table 1"}));

    // A view-only participant sends nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.collab.can_edit = false;
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    // Operations from the first half are dropped, so the final check sees only what the view-only
    // Create sends. The pivot sheet is still made locally.
    link->sent().clear();
    open_dialog();
    click("pivot-create");
    EXPECT_EQ(names().back(), "Pivot Table 2");
    EXPECT_TRUE(link->sent().empty());
}

class PivotDialogProject : public testing::ProjectFixture {};

TEST_F(PivotDialogProject, OpeningAProjectEndsTheDialogAndItsPicks) {
    // Gives the test a project file to open later and leaves the current project saved.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.save_project_as(file("empty.vantor"), std::nullopt, cx); });
    win().dispatch_action(ui::Action("zorbel::NewPivot"));
    draw();
    click("pivot-radio-existing");
    click("pivot-anchor-pick");
    ASSERT_TRUE(state().pivot_dialog.anchor_picking);
    // A range pick is added to the cell pick already running, along with a range text, so that one
    // opening has to clear every part of the dialog's state.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.pivot_dialog.range_text = "Sheet 1!A1:B2";
        a.pivot_dialog.range_picking = true;
        // The opening passes through the check for unsaved changes. The test answers no question,
        // so it must go ahead by itself after the save above.
        a.confirm_unsaved_changes(project_action::OpenPath{file("empty.vantor")}, &win(), cx);
    });
    draw();
    const modal_pivot::PivotDialogState& d = state().pivot_dialog;
    EXPECT_FALSE(d.open || d.range_picking || d.anchor_picking);
    EXPECT_FALSE(d.anchor_field);
    EXPECT_TRUE(d.range_text.empty());
    EXPECT_FALSE(win().bounds("pivot-anchor-strip"));
    EXPECT_FALSE(win().bounds("pivot-range-strip"));
}

}  // namespace
}  // namespace vantorix
