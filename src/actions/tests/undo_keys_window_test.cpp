// Undo and Redo as the user presses them in the window: Ctrl+Z, Ctrl+Shift+Z
// and Ctrl+Y over mixed steps typed, styled, cleared, sorted and resized,
// each step taken back in order with the formulas reading it shown again
// as they were, each sheet keeping its own history, and the unsaved mark
// following the steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "sheetcore/style.h"
#include "src/core/actions.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

class UndoKeysWindow : public WindowFixture {
protected:
    SheetHandle sheet() { return *state().active_sheet(); }
    const DataTable& table() { return sheet().read(); }
    // Typed into the cell at (row, col) and committed with Enter.
    void type_at(uint64_t row, uint64_t col, const std::string& text) {
        cursor_at(row, col);
        win().simulate_input(text);
        draw();
        keys("enter");
    }
    void act(const char* name) {
        win().dispatch_action(ui::Action(name));
        draw();
    }
    std::string shown(uint64_t row, uint64_t col) { return table().styled_cell(row, col); }
    std::string text(uint64_t row, uint64_t col) { return table().cell_input_text(row, col); }
    bool bold(uint64_t row, uint64_t col) {
        const sheetcore::Font* f = table().format.style_sheet->font(table().cell_style(row, col).font);
        return f && f->bold;
    }
    bool unsaved() { return state().has_unsaved_changes(app); }
    void mark_saved() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.mark_project_saved(cx); });
        draw();
    }
};

// Typing, a formula, bold, Delete and an overwrite, each undone in turn by
// Ctrl+Z: the formula shows its old result after every step, and Redo
// (Ctrl+Shift+Z and Ctrl+Y alike) brings the steps back in order.
TEST_F(UndoKeysWindow, MixedStepsUndoInOrderAndTheFormulaFollowsEachOne) {
    type_at(0, 0, "2");
    type_at(1, 0, "3");
    type_at(0, 1, "=A1*A2");
    ASSERT_EQ(shown(0, 1), "6");
    cursor_at(0, 0);
    keys("ctrl-b");
    ASSERT_TRUE(bold(0, 0));
    cursor_at(1, 0);
    keys("delete");
    ASSERT_EQ(shown(0, 1), "0");
    type_at(0, 0, "10");
    ASSERT_EQ(shown(0, 1), "0");

    // What the sheet shows after each Ctrl+Z: A1, A2, B1's text, B1, bold A1.
    struct State {
        const char* a1;
        const char* a2;
        const char* b1_text;
        const char* b1;
        bool a1_bold;
    };
    const State states[] = {
        {"10", "", "=A1*A2", "0", true},  // all six steps made
        {"2", "", "=A1*A2", "0", true},   // the overwrite undone
        {"2", "3", "=A1*A2", "6", true},  // the Delete undone
        {"2", "3", "=A1*A2", "6", false}, // the bold undone
        {"2", "3", "", "", false},        // the formula undone
        {"2", "", "", "", false},         // A2's typing undone
        {"", "", "", "", false},          // A1's typing undone
    };
    auto expect_state = [&](const State& s, const std::string& when) {
        EXPECT_EQ(text(0, 0), s.a1) << when;
        EXPECT_EQ(text(1, 0), s.a2) << when;
        EXPECT_EQ(text(0, 1), s.b1_text) << when;
        EXPECT_EQ(shown(0, 1), s.b1) << when;
        EXPECT_EQ(bold(0, 0), s.a1_bold) << when;
    };
    cursor_at(5, 5);
    const size_t steps = std::size(states) - 1;
    for (size_t i = 1; i <= steps; ++i) {
        keys("ctrl-z");
        expect_state(states[i], "after undo " + std::to_string(i));
    }
    // Nothing is left to undo: one more Ctrl+Z changes nothing.
    keys("ctrl-z");
    expect_state(states[steps], "after an undo too many");
    for (size_t i = steps; i-- > 0;) {
        keys(i % 2 ? "ctrl-shift-z" : "ctrl-y");
        expect_state(states[i], "after redo to state " + std::to_string(i));
    }
    keys("ctrl-y");
    expect_state(states[0], "after a redo too many");

    // A new edit after two undos drops what could be redone.
    keys("ctrl-z ctrl-z");
    expect_state(states[2], "after two undos");
    type_at(4, 0, "7");
    keys("ctrl-shift-z");
    expect_state(states[2], "redo after a new edit");
    EXPECT_EQ(text(4, 0), "7");
}

// Each sheet keeps its own steps: Ctrl+Z on the second sheet takes back only
// its typing; a formula there reading the first sheet shows the first
// sheet's old value again once that sheet's step is undone there.
TEST_F(UndoKeysWindow, EachSheetUndoesItsOwnStepsAndReadersOnOtherSheetsFollow) {
    const std::string first = state().workspace.panes[0].tabs[0].name;
    type_at(0, 0, "5");
    type_at(0, 0, "8");
    const SheetHandle source = sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    type_at(0, 0, "='" + first + "'!A1*2");
    type_at(1, 0, "own");
    ASSERT_EQ(shown(0, 0), "16");
    keys("ctrl-z");
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(0, 0), "='" + first + "'!A1*2");
    EXPECT_EQ(source.read().cell_input_text(0, 0), "8") << "the other sheet's steps stay";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    draw();
    cursor_at(3, 3);
    keys("ctrl-z");
    EXPECT_EQ(text(0, 0), "5");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_next_tab(cx); });
    draw();
    EXPECT_EQ(shown(0, 0), "10") << "the reader shows the first sheet's old value";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    draw();
    cursor_at(3, 3);
    keys("ctrl-shift-z");
    EXPECT_EQ(text(0, 0), "8");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_next_tab(cx); });
    draw();
    EXPECT_EQ(shown(0, 0), "16");
}

// A sort taken back by Ctrl+Z puts every row where it was; a total over the
// rows and a reader on another sheet show the old answers again.
TEST_F(UndoKeysWindow, SortUndoesWithItsReaders) {
    const std::string first = state().workspace.panes[0].tabs[0].name;
    const char* names[] = {"c", "a", "b"};
    const char* amounts[] = {"30", "10", "20"};
    for (uint64_t r = 0; r < 3; ++r) {
        type_at(r, 0, names[r]);
        type_at(r, 1, amounts[r]);
    }
    type_at(0, 3, "=B1*100+B2");
    ASSERT_EQ(shown(0, 3), "3010");
    const SheetHandle source = sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    type_at(0, 0, "='" + first + "'!B1");
    ASSERT_EQ(shown(0, 0), "30");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    draw();
    cursor_at(0, 0);
    act(zorbel::DataSortAsc);
    ASSERT_EQ(text(0, 0), "a");
    ASSERT_EQ(text(0, 1), "10");
    keys("ctrl-z");
    for (uint64_t r = 0; r < 3; ++r) {
        EXPECT_EQ(text(r, 0), names[r]) << r;
        EXPECT_EQ(text(r, 1), amounts[r]) << r;
    }
    EXPECT_EQ(text(0, 3), "=B1*100+B2");
    EXPECT_EQ(shown(0, 3), "3010");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_next_tab(cx); });
    draw();
    EXPECT_EQ(shown(0, 0), "30") << "the other sheet's reader shows B1 as it is again";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    draw();
    cursor_at(5, 5);
    keys("ctrl-shift-z");
    EXPECT_EQ(text(0, 1), "10");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_next_tab(cx); });
    draw();
    EXPECT_EQ(shown(0, 0), "10");
    (void)source;
}

// A deleted row and an inserted column taken back by Ctrl+Z: the formulas
// they rewrote read their old ranges again with their old totals.
TEST_F(UndoKeysWindow, RowAndColumnStepsUndoWithTheFormulasTheyRewrote) {
    for (uint64_t r = 0; r < 4; ++r) type_at(r, 0, std::to_string((r + 1) * 10));
    type_at(0, 2, "=SUM(A1:A4)");
    ASSERT_EQ(shown(0, 2), "100");
    cursor_at(1, 0);
    act(zorbel::EditDeleteRow);
    ASSERT_EQ(text(0, 2), "=SUM(A1:A3)");
    ASSERT_EQ(shown(0, 2), "80");
    cursor_at(0, 0);
    act(zorbel::InsertColLeft);
    ASSERT_EQ(text(0, 3), "=SUM(B1:B3)");
    ASSERT_EQ(shown(0, 3), "80");
    keys("ctrl-z");
    EXPECT_EQ(text(0, 2), "=SUM(A1:A3)");
    EXPECT_EQ(shown(0, 2), "80");
    keys("ctrl-z");
    EXPECT_EQ(text(1, 0), "20");
    EXPECT_EQ(text(0, 2), "=SUM(A1:A4)");
    EXPECT_EQ(shown(0, 2), "100");
    keys("ctrl-shift-z ctrl-shift-z");
    EXPECT_EQ(text(0, 3), "=SUM(B1:B3)");
    EXPECT_EQ(shown(0, 3), "80");
}

// A column's border and a row's border dragged with the mouse: each drag is
// one step, Ctrl+Z gives the width and the height back (a row without a
// height of its own again) and Ctrl+Shift+Z the dragged ones; a press on a
// border that does not move it is no step, so Ctrl+Z then takes back the
// typing before it.
TEST_F(UndoKeysWindow, DraggedColumnAndRowBordersUndoAsOneStepEach) {
    type_at(0, 0, "x");
    const float width_before = table().view.col_widths.size() > 1 ? table().view.col_widths[1] : 80.0f;
    ASSERT_FALSE(table().view.row_heights.count(2));
    const size_t depth = table().history.undo_stack.size();

    const ui::Point col = centre("ecol-resize-1");
    press(col);
    move_to({col.x + 25, col.y});
    move_to({col.x + 40, col.y});
    release({col.x + 40, col.y});
    ASSERT_GT(table().view.col_widths.size(), 1u);
    const float width_after = table().view.col_widths[1];
    ASSERT_EQ(width_after, width_before + 40);

    // Where the next row's header lies: the rows below a dragged border
    // move with it, and back with its undo.
    const float next_row_y = bounds("er-row-resize3").origin.y;
    const ui::Point row = centre("er-row-resize2");
    press(row);
    move_to({row.x, row.y + 9});
    move_to({row.x, row.y + 15});
    release({row.x, row.y + 15});
    ASSERT_TRUE(table().view.row_heights.count(2));
    const float height_after = table().view.row_heights.at(2);
    ASSERT_EQ(bounds("er-row-resize3").origin.y, next_row_y + 15);
    EXPECT_EQ(table().history.undo_stack.size(), depth + 2);

    // A press and release in place.
    const ui::Point still = centre("ecol-resize-3");
    press(still);
    release(still);
    EXPECT_EQ(table().history.undo_stack.size(), depth + 2);

    cursor_at(6, 6);
    keys("ctrl-z");
    EXPECT_FALSE(table().view.row_heights.count(2));
    EXPECT_EQ(bounds("er-row-resize3").origin.y, next_row_y);
    EXPECT_EQ(table().view.col_widths[1], width_after);
    keys("ctrl-z");
    EXPECT_EQ(table().view.col_widths[1], width_before);
    EXPECT_EQ(text(0, 0), "x");
    keys("ctrl-shift-z ctrl-shift-z");
    EXPECT_EQ(table().view.col_widths[1], width_after);
    ASSERT_TRUE(table().view.row_heights.count(2));
    EXPECT_EQ(table().view.row_heights.at(2), height_after);
    EXPECT_EQ(bounds("er-row-resize3").origin.y, next_row_y + 15);
    keys("ctrl-z ctrl-z ctrl-z");
    EXPECT_EQ(text(0, 0), "");
}

// A step made before another sheet was renamed, undone after the rename:
// the formulas it puts back name that sheet by its new name and read it,
// whatever kind of step puts them back.
TEST_F(UndoKeysWindow, StepsUndoneAfterAnotherSheetsRenameNameItsNewName) {
    const struct {
        const char* what;
        const char* action;  // none: typing over the formula's cell
        uint64_t row, col;   // the cursor for the action
    } cases[] = {
        {"typing over it", nullptr, 2, 2},
        {"a deleted row", zorbel::EditDeleteRow, 4, 0},
        {"an inserted column", zorbel::InsertColRight, 0, 4},
        {"a sort", zorbel::DataSortAsc, 0, 0},
        {"a merge that cleared it", zorbel::MergeCells, 2, 0},
    };
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    type_at(0, 0, "7");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string old_name = "Source" + std::to_string(n);
        const std::string new_name = "Target" + std::to_string(n++);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.rename_tab(0, 1, old_name, cx);
            a.select_previous_tab(cx);
        });
        draw();
        type_at(0, 0, "b");
        type_at(1, 0, "a");
        type_at(2, 2, "=" + old_name + "!A1*2");
        ASSERT_EQ(shown(2, 2), "14");
        if (!c.action) {
            type_at(2, 2, "plain");
        } else if (std::string_view(c.action) == zorbel::MergeCells) {
            sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                t.view.selection_anchor = datatable::Cell{2, 0};
                t.view.cursor = datatable::Cell{2, 2};
                t.merge_selection_confirmed(datatable::MergeMode::All, true);
                scx.notify();
            });
            draw();
            ASSERT_EQ(text(2, 2), "");
        } else {
            cursor_at(c.row, c.col);
            act(c.action);
        }
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, new_name, cx); });
        draw();
        cursor_at(9, 9);
        keys("ctrl-z");
        EXPECT_EQ(text(2, 2), "=" + new_name + "!A1*2");
        EXPECT_EQ(shown(2, 2), "14");
        keys("ctrl-shift-z ctrl-z");
        EXPECT_EQ(text(2, 2), "=" + new_name + "!A1*2");
        EXPECT_EQ(shown(2, 2), "14");
        // A clean sheet for the next case.
        keys("ctrl-z ctrl-z ctrl-z");
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_next_tab(cx); });
        draw();
    }
}

// A value accepted with a warning keeps its flag through the removal of
// its rule and that removal's undo: Ctrl+Z brings back the rule with the
// flag, Ctrl+Shift+Z takes both away again.
TEST_F(UndoKeysWindow, UndoOfARuleRemovalBringsBackTheFlagsOfItsWarnedValues) {
    const formula::CellRange column_a{0, 0, 9, 0};
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        datatable::ValidationRule rule;
        rule.range = column_a;
        rule.kind = "whole";
        rule.operator_ = "between";
        rule.formula1 = "1";
        rule.formula2 = "10";
        rule.error_style = "warning";
        (void)datatable::add_validation_rule(t, rule);
        scx.notify();
    });
    draw();
    type_at(0, 0, "50");
    type_at(1, 0, "5");
    auto flagged = [&](uint64_t row) {
        return datatable::editing_state(table()).validation.flagged->count(datatable::Cell{row, 0}) > 0;
    };
    auto rules = [&] { return datatable::editing_state(table()).validation.rules->size(); };
    ASSERT_EQ(text(0, 0), "50") << "a warning lets the value in";
    ASSERT_TRUE(flagged(0));
    ASSERT_FALSE(flagged(1));
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.clear_validations_in_selection(column_a);
        scx.notify();
    });
    draw();
    ASSERT_EQ(rules(), 0u);
    ASSERT_FALSE(flagged(0));
    cursor_at(5, 5);
    keys("ctrl-z");
    EXPECT_EQ(rules(), 1u);
    EXPECT_TRUE(flagged(0));
    EXPECT_FALSE(flagged(1));
    keys("ctrl-shift-z");
    EXPECT_EQ(rules(), 0u);
    EXPECT_FALSE(flagged(0));
    keys("ctrl-z");
    EXPECT_TRUE(flagged(0));
    // The step that put the rule in: its undo takes the flag away with it.
    keys("ctrl-z ctrl-z ctrl-z");
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(rules(), 0u);
    EXPECT_FALSE(flagged(0));
}

// Undo after a save: the project shows unsaved changes again, and so does
// Redo back to the saved texts (a step moved either way is a change).
TEST_F(UndoKeysWindow, UndoAfterSavingMarksTheProjectUnsaved) {
    type_at(0, 0, "1");
    type_at(1, 0, "2");
    mark_saved();
    ASSERT_FALSE(unsaved());
    cursor_at(4, 4);
    keys("ctrl-z");
    EXPECT_EQ(text(1, 0), "");
    EXPECT_TRUE(unsaved());
    mark_saved();
    keys("ctrl-shift-z");
    EXPECT_EQ(text(1, 0), "2");
    EXPECT_TRUE(unsaved());
    // A Redo with nothing to redo changes nothing and leaves the mark.
    mark_saved();
    keys("ctrl-y");
    EXPECT_FALSE(unsaved());
}

}  // namespace
}  // namespace vantorix::testing
