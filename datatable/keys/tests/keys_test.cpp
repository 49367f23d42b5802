// The grid's keys on a headless sheet: typing and committing, the editor's
// caret, words, clipboard and fill keys, point mode and the "$" cycle, the
// dispatch's boxes and modes, the navigation bindings and the data-edge
// jumps, and the automatic fill down of Ctrl+D.
#include "datatable/editing/caret.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/reference_anchoring.h"
#include "datatable/editing/validation.h"
#include "datatable/keys/nav_keys.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/model/sheet_format.h"
#include "datatable/recalc/solver_results.h"
#include "datatable/selection/context_menu.h"
#include "datatable/tests/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace datatable::testing {
namespace {

class KeysTest : public ::testing::Test, public KeySheet {
protected:
    void fill_column(char col, std::initializer_list<std::pair<int, int>> runs) {
        for (const auto& [from, to] : runs)
            for (int r = from; r <= to; ++r) type(std::string(1, col) + std::to_string(r + 1), "v");
    }
    EditMode mode() const { return table.edit.edit_mode; }
};

// "4", "2", Enter in B2: stored through the commit path as one step, the
// cursor one row down; Ctrl+Z and Ctrl+Y take it back and forth.
TEST_F(KeysTest, TypingCommitsAndUndoes) {
    cursor_on("B2");
    type_keys("42");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(buffer(), "42");
    press("enter");
    drain(*queue, table);
    EXPECT_EQ(text_in(table, "B2"), "42");
    EXPECT_EQ(value_in(table, "B2"), "42");
    EXPECT_EQ(table.view.cursor, at("B3"));
    ASSERT_EQ(table.history.undo_stack.size(), 1u);
    EXPECT_EQ(table.history.undo_stack.back().kind, HistoryKind::Cells);
    press("ctrl-z");
    EXPECT_FALSE(text_in(table, "B2").has_value() && !text_in(table, "B2")->empty());
    press("ctrl-y");
    EXPECT_EQ(text_in(table, "B2"), "42");
}

// F2 on a cell of a spill shows the value the block puts there; Enter or
// Shift+Enter without a change leaves the block whole, its values to the last
// digit: storing the shown 0.666666666667 would refuse the block with
// "#SPILL!" and make =A2*3-2 read 1e-12 instead of 0. A changed text, or
// one typed over the cell, is the user's own and still refuses the block.
TEST_F(KeysTest, ConfirmingASpilledCellUnchangedKeepsTheBlock) {
    type("C1", "1");
    type("C2", "2");
    type("A1", "=C1:C2/3");
    type("B1", "=A2*3-2");
    drain(*queue, table);
    ASSERT_EQ(value_in(table, "A2"), "0.666666666667");
    ASSERT_EQ(value_in(table, "B1"), "0");
    const size_t steps = table.history.undo_stack.size();
    for (const char* confirm : {"enter", "shift-enter"}) {
        cursor_on("A2");
        press("f2");
        ASSERT_EQ(mode(), EditMode::Editing);
        EXPECT_EQ(buffer(), "0.666666666667");
        press(confirm);
        drain(*queue, table);
        EXPECT_EQ(mode(), EditMode::Idle) << confirm;
        EXPECT_EQ(value_in(table, "A1"), "0.333333333333") << confirm;
        EXPECT_EQ(value_in(table, "A2"), "0.666666666667") << confirm;
        EXPECT_EQ(value_in(table, "B1"), "0") << confirm;
        EXPECT_EQ(table.history.undo_stack.size(), steps) << confirm;
    }
    // Typing over the cell, even its own value, is an edit.
    cursor_on("A2");
    type_keys("0.666666666667");
    press("enter");
    drain(*queue, table);
    EXPECT_EQ(value_in(table, "A1"), "#SPILL!");
    EXPECT_EQ(value_in(table, "B1"), "0.000000000001");
    EXPECT_EQ(table.history.undo_stack.size(), steps + 1);
    press("ctrl-z");
    drain(*queue, table);
    EXPECT_EQ(value_in(table, "A2"), "0.666666666667");
    EXPECT_EQ(value_in(table, "B1"), "0");
    // So is a changed text confirmed after F2.
    cursor_on("A2");
    press("f2 backspace 8 enter");
    drain(*queue, table);
    EXPECT_EQ(text_in(table, "A2"), "0.666666666668");
    EXPECT_EQ(value_in(table, "A1"), "#SPILL!");
}

// In B5: "=" then Up picks b4, Up again replaces it by b3, Shift+Left
// anchors the range; Enter commits the formula.
TEST_F(KeysTest, PointModePicksCellsAndRanges) {
    cursor_on("B5");
    type_keys("=");
    press("up");
    EXPECT_EQ(mode(), EditMode::Point);
    EXPECT_EQ(buffer(), "=b4");
    press("up");
    EXPECT_EQ(buffer(), "=b3");
    press("shift-left");
    EXPECT_EQ(buffer(), "=a3:b3");
    press("enter");
    EXPECT_EQ(mode(), EditMode::Idle);
    EXPECT_EQ(text_in(table, "B5"), "=a3:b3");
}

TEST_F(KeysTest, OperatorAfterPickedReferencePicksAnew) {
    cursor_on("B5");
    type_keys("=");
    press("up");
    type_keys("+");
    EXPECT_EQ(mode(), EditMode::Editing) << "the plus sign ends pointing";
    EXPECT_EQ(buffer(), "=b4+");
    press("right");
    EXPECT_EQ(buffer(), "=b4+c5");
    // "," goes in and returns to editing.
    type_keys(",");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(buffer(), "=b4+c5,");
}

// After a ";" between arguments an arrow key points, as after a comma.
TEST_F(KeysTest, AnArrowAfterASemicolonPicksACell) {
    cursor_on("B5");
    type_keys("=SUM(b1;");
    press("up");
    EXPECT_EQ(mode(), EditMode::Point);
    EXPECT_EQ(buffer(), "=SUM(b1;b4");
    type_keys("; ");
    press("left");
    EXPECT_EQ(buffer(), "=SUM(b1;b4; a5");
    press("enter");
    EXPECT_EQ(mode(), EditMode::Idle);
    EXPECT_EQ(text_in(table, "B5"), "=SUM(b1;b4; a5)");
}

TEST_F(KeysTest, ArrowsCommitALiteralButPointAfterEquals) {
    cursor_on("B2");
    type_keys("x");
    press("right");
    EXPECT_EQ(text_in(table, "B2"), "x");
    EXPECT_EQ(table.view.cursor, at("C2"));
    EXPECT_EQ(mode(), EditMode::Idle);
    type_keys("=");
    press("right");
    EXPECT_EQ(mode(), EditMode::Point);
    EXPECT_EQ(buffer(), "=d2");
}

TEST_F(KeysTest, ControlShiftDownPastTheDataPicksTheWholeColumn) {
    cursor_on("C1");
    type_keys("=");
    press("down");
    press("ctrl-shift-down");
    EXPECT_EQ(buffer(), "=c:c");
    // Without Shift the pointer goes to the grid's last row.
    press("ctrl-down");
    EXPECT_EQ(buffer(), "=c100000");
}

TEST_F(KeysTest, PickedReferenceOnAnotherSheetIsQuoted) {
    cursor_on("A1");
    type_keys("=");
    table.edit.pointing_sheet = "O'Brien";
    press("down");
    EXPECT_EQ(buffer(), "='O''Brien'!a2");
    table.edit.pointing_sheet = "Q1 data";
    press("up");
    EXPECT_EQ(buffer(), "='Q1 data'!a1");
}

TEST(CycleAnchor, StepsThroughTheFourAnchorings) {
    const std::pair<const char*, const char*> cases[] = {
        {"A1", "$A$1"}, {"$A$1", "A$1"}, {"A$1", "$A1"}, {"$A1", "A1"},
        {"b7", "$b$7"}, {"XFD20", "$XFD$20"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cycle_anchor(in), out) << in;
}

TEST_F(KeysTest, F4CyclesTheReferenceAtTheCaret) {
    const struct {
        const char* text;
        uint64_t caret;
        const char* want;
    } cases[] = {
        {"=$B$2", 3, "=B$2"},
        {"=A1:B2", 2, "=$A$1:$B$2"},
        {"=A1+B1", 3, "=A1+B1"},  // right after A1: no reference selected
        {"=A1+B1", 4, "=A1+$B$1"},
        // References into other sheets cycle their cell part alone.
        {"=Sheet2!A1", 8, "=Sheet2!$A$1"},
        {"=Sheet2!A1", 1, "=Sheet2!$A$1"},
        {"='Q1 data'!a1*2", 11, "='Q1 data'!$a$1*2"},
        {"=SUM('Q1 data'!$A$1:B2)+C3", 20, "=SUM('Q1 data'!A$1:$B$2)+C3"},
        {"=Sheet2!A1+B1", 12, "=Sheet2!A1+$B$1"},
    };
    for (const auto& c : cases) {
        open_cell_editor(table, 0, 5, c.text);
        table.edit.edit_cursor = c.caret;
        press("f4");
        EXPECT_EQ(buffer(), c.want) << c.text << " at " << c.caret;
        reset_edit_state(table);
    }
}

TEST(WordBoundaries, WordsOfAnyScript) {
    EXPECT_EQ(word_start_before("foo bar", 7), 4u);
    EXPECT_EQ(word_end_after("  x_1+y", 0), 5u);
    EXPECT_EQ(word_start_before("foo", 0), 0u);
    EXPECT_EQ(word_end_after("foo", 3), 3u);
    // Letters beyond ASCII are word characters; punctuation is not.
    EXPECT_EQ(word_end_after("\xCE\xB1\xCE\xB2 x", 0), 4u);        // "αβ x"
    EXPECT_EQ(word_start_before("a\xE2\x80\x94\xD0\xB4\xD0\xB0", 7), 4u);  // "a—да"
}

TEST_F(KeysTest, EditorCaretKeys) {
    open_cell_editor(table, 0, 0, "foo bar");
    press("ctrl-left");
    EXPECT_EQ(table.edit.edit_cursor, 4u);
    press("ctrl-shift-right");
    EXPECT_EQ(table.edit.edit_anchor, 4u);
    EXPECT_EQ(table.edit.edit_cursor, 7u);
    press("home");
    EXPECT_EQ(table.edit.edit_cursor, 0u);
    EXPECT_EQ(table.edit.edit_anchor, 4u) << "Home keeps the selection's anchor";
    press("left");
    EXPECT_EQ(table.edit.edit_cursor, 0u);
    press("backspace");
    EXPECT_EQ(buffer(), "foo bar") << "nothing before offset 0";
    press("end delete");
    EXPECT_EQ(buffer(), "foo bar");
    press("backspace");
    EXPECT_EQ(buffer(), "foo ba");
    // A multi-byte character goes whole.
    reset_edit_state(table);
    open_cell_editor(table, 0, 0, "a\xC3\xA9");
    press("backspace");
    EXPECT_EQ(buffer(), "a");
}

TEST_F(KeysTest, ShiftArrowInEnterModeSelects) {
    cursor_on("A1");
    type_keys("ab");
    press("shift-left");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(table.edit.edit_anchor, 2u);
    EXPECT_EQ(table.edit.edit_cursor, 1u);
    press("right");
    EXPECT_EQ(mode(), EditMode::Editing) << "enter mode is over: Right moves the caret";
}

TEST_F(KeysTest, CompletionListKeys) {
    cursor_on("A1");
    type_keys("=sumi");
    ASSERT_EQ(table.edit.assist.completion_mode, CompletionMode::List) << buffer() << " " << int(mode());
    const auto items = autocomplete::completion_items("sumi", table.edit.assist.custom_functions.get());
    ASSERT_GE(items.size(), 2u);
    for (size_t i = 0; i < items.size() + 3; ++i) press("down");
    EXPECT_EQ(table.edit.assist.completion_index, items.size() - 1) << "Down past the last item stays";
    press("enter");
    EXPECT_EQ(buffer(), "=" + items.back().name + "(");
    EXPECT_EQ(mode(), EditMode::Editing);
}

TEST_F(KeysTest, ControlVInsertsAWordAndPastesCells) {
    cursor_on("B2");
    type_keys("x");
    queue->clipboard = ui::ClipboardItem{"word", std::nullopt, std::nullopt};
    press("ctrl-v");
    EXPECT_EQ(buffer(), "xword");
    queue->clipboard = ui::ClipboardItem{"1\t2", std::nullopt, std::nullopt};
    press("ctrl-v");
    EXPECT_EQ(mode(), EditMode::Idle);
    EXPECT_EQ(text_in(table, "B2"), "1");
    EXPECT_EQ(text_in(table, "C2"), "2");
}


// Our own copy of A1:A2 with A2 empty, pasted with Ctrl+V while typing in
// C1: two cells, not the word "a" at the caret; the edit is committed
// first and C2's old text is emptied by the copied empty cell.
TEST_F(KeysTest, ControlVInTheEditorPastesACopyEndingInAnEmptyCell) {
    type("A1", "a");
    type("C2", "old");
    cursor_on("A1");
    press("shift-down ctrl-c");
    cursor_on("C1");
    type_keys("x");
    press("ctrl-v");
    drain(*queue, table);
    EXPECT_EQ(mode(), EditMode::Idle);
    EXPECT_EQ(text_in(table, "C1"), "a");
    EXPECT_EQ(text_in(table, "C2"), "");
    press("ctrl-z");
    drain(*queue, table);
    EXPECT_EQ(text_in(table, "C1"), "x") << "the typed text was committed before the paste";
    EXPECT_EQ(text_in(table, "C2"), "old");
}

// A copied row pasted over a block selected with Shift and the arrows, in
// either direction: it lands in the block's top-left cell, never at the
// corner the cursor was moved to; Ctrl+Z takes the whole paste back.
TEST_F(KeysTest, ControlVOverASelectedBlockStartsAtItsTopLeft) {
    struct Case {
        const char* from;
        const char* keys;
    };
    const Case cases[] = {{"D5", "shift-down shift-right"}, {"E6", "shift-up shift-left"}};
    for (const Case& c : cases) {
        KeySheet s;
        s.type("A1", "a");
        s.type("B1", "=A1&\"!\"");
        s.cursor_on("A1");
        s.press("shift-right ctrl-c");
        s.cursor_on(c.from);
        s.press(c.keys);
        s.press("ctrl-v");
        drain(*s.queue, s.table);
        EXPECT_EQ(text_in(s.table, "D5"), "a") << c.keys;
        EXPECT_EQ(text_in(s.table, "E5"), "=D5&\"!\"") << c.keys;
        EXPECT_EQ(value_in(s.table, "E5"), "a!") << c.keys;
        for (const char* outside : {"E6", "F6", "F5", "D6"})
            EXPECT_FALSE(text_in(s.table, outside).has_value()) << c.keys << " " << outside;
        s.press("ctrl-z");
        EXPECT_FALSE(text_in(s.table, "D5").value_or("").size()) << c.keys;
    }
}

// A row of three fields pasted at Y7 reaches column AA, past the sheet's
// 26 columns: the sheet widens, so Ctrl+Right runs to the pasted AA7 and
// Select All reaches it, as when the text is typed there; so does a
// repeat with F4.
TEST_F(KeysTest, TextsReachingPastTheLastColumnWidenTheSheet) {
    queue->clipboard = ui::ClipboardItem{"a\tb\tc", std::nullopt, std::nullopt};
    cursor_on("Y7");
    press("ctrl-v");
    EXPECT_EQ(text_in(table, "AA7"), "c");
    cursor_on("Y7");
    press("ctrl-right");
    EXPECT_EQ(table.view.cursor, at("AA7")) << "the end of the pasted run";
    press("ctrl-a");
    EXPECT_EQ(table.view.cursor->col, at("AA1").col) << "Select All covers the pasted column";

    // F4 repeating a three-cell row at Y9 widens the sheet alike.
    KeySheet other;
    other.type("A1", "a");
    other.type("B1", "b");
    other.type("C1", "c");
    other.cursor_on("A1");
    other.press("shift-right shift-right ctrl-c");
    other.cursor_on("A3");
    other.press("ctrl-v");
    other.cursor_on("Y9");
    other.press("f4");
    EXPECT_EQ(text_in(other.table, "AA9"), "c");
    other.cursor_on("Y9");
    other.press("ctrl-right");
    EXPECT_EQ(other.table.view.cursor, at("AA9"));
}

// Ctrl+X over a block with a hidden row: the clipboard holds the shown rows
// only, so only those are emptied; the hidden row keeps its text. Pasting
// puts the three shown rows back, and two Ctrl+Z restore the sheet.
// B2 allows whole numbers from 1 to 9. A pasted "abc" is kept and marked
// invalid; Ctrl+Z puts the 5 back without the mark, Ctrl+Y brings the
// marked text again, and undoing a valid 7 typed over it marks it again.
TEST_F(KeysTest, UndoAndRedoKeepTheInvalidMarksOfThePastedCells) {
    ValidationRule rule;
    rule.range = formula::CellRange{1, 1, 1, 1};
    rule.kind = "whole";
    rule.operator_ = "between";
    rule.formula1 = "1";
    rule.formula2 = "9";
    rule.error_style = "stop";
    add_validation_rule(table, rule);
    auto marked = [&] { return editing_state(table).validation.flagged->count(at("B2")) > 0; };
    type("B2", "5");
    queue->clipboard = ui::ClipboardItem{"abc", std::nullopt, std::nullopt};
    cursor_on("B2");
    press("ctrl-v");
    ASSERT_TRUE(marked());
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "B2"), "5");
    EXPECT_FALSE(marked()) << "the 5 put back is valid";
    press("ctrl-y");
    EXPECT_EQ(text_in(table, "B2"), "abc");
    EXPECT_TRUE(marked());
    cursor_on("B2");
    type_keys("7");
    press("enter");
    EXPECT_FALSE(marked());
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "B2"), "abc");
    EXPECT_TRUE(marked()) << "the invalid text put back";
}

// B1:B6 allow whole numbers from 1 to 9; column A has no rule. 50 typed in
// A1 and filled over A1:B3 with Ctrl+Enter passes A1's own check, and the
// rule's cells it reaches keep the 50 marked invalid, as a paste marks them;
// F4 on A4 repeats the fill there and marks B4:B6 the same way. Undo takes
// the marks with the values, Redo gives them back.
TEST_F(KeysTest, ControlEnterAndRepeatMarkTheFilledValuesTheirRulesRefuse) {
    ValidationRule rule;
    rule.range = formula::CellRange{0, 1, 5, 1};
    rule.kind = "whole";
    rule.operator_ = "between";
    rule.formula1 = "1";
    rule.formula2 = "9";
    add_validation_rule(table, rule);
    const auto marked = [&] { return names(*editing_state(table).validation.flagged); };
    cursor_on("A1");
    table.view.selection_anchor = at("B3");
    type_keys("50");
    press("ctrl-enter");
    EXPECT_EQ(text_in(table, "B3"), "50");
    EXPECT_EQ(marked(), (std::vector<std::string>{"B1", "B2", "B3"}));

    cursor_on("A4");
    press("f4");
    EXPECT_EQ(text_in(table, "B6"), "50");
    EXPECT_EQ(marked(), (std::vector<std::string>{"B1", "B2", "B3", "B4", "B5", "B6"}));
    press("ctrl-z");
    EXPECT_FALSE(text_in(table, "B6").has_value() && !text_in(table, "B6")->empty());
    EXPECT_EQ(marked(), (std::vector<std::string>{"B1", "B2", "B3"}));
    press("ctrl-z");
    EXPECT_EQ(marked(), (std::vector<std::string>{}));
    press("ctrl-y");
    EXPECT_EQ(marked(), (std::vector<std::string>{"B1", "B2", "B3"}));
}

TEST_F(KeysTest, ControlXOverAHiddenRowLeavesItsTexts) {
    column('A', {"1", "2", "3", "4"});
    type("B1", "=SUM(A1:A4)");
    table.row_header_menu(1, 20, 100);
    const auto hide = find_context_menu_item(table, "ctx-hide-rows");
    ASSERT_TRUE(hide);
    context_menu_click(table, *hide);
    ASSERT_TRUE(table.view.hidden_rows.count(1));
    table.select_cell(0, 0, false);
    press("shift-down shift-down");
    ASSERT_EQ(table.view.cursor, at("A4"));
    press("ctrl-x");
    drain(*queue, table);
    EXPECT_EQ(queue->clipboard->text, "1\n3\n4");
    EXPECT_EQ(text_in(table, "A2"), "2") << "the hidden row is not on the clipboard";
    for (const char* cut : {"A1", "A3", "A4"}) EXPECT_EQ(text_in(table, cut).value_or(""), "") << cut;
    EXPECT_EQ(value_in(table, "B1"), "2");
    cursor_on("C1");
    press("ctrl-v");
    EXPECT_EQ(text_in(table, "C1"), "1");
    EXPECT_EQ(text_in(table, "C3"), "4");
    press("ctrl-z ctrl-z");
    drain(*queue, table);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(text_in(table, "A" + std::to_string(r)), std::to_string(r)) << r;
    EXPECT_EQ(value_in(table, "B1"), "10");
}

// On a sheet loaded from data (its rows held by the data set, not typed),
// the context menu's Insert Row Above and Below put a blank row in at the
// cursor: the data rows below move down with the formulas' references, the
// typed text lands in the new row, and Ctrl+Z takes the rows out again.
TEST_F(KeysTest, InsertRowOnASheetLoadedFromData) {
    table.load_dataset(
        std::make_shared<Dataset>(Dataset::from_rows("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}})));
    type("C1", "=A3&\"!\"");
    auto shown_a = [&](size_t n) {
        std::vector<std::string> out;
        for (size_t p = 0; p < n; ++p) out.push_back(table.cell_input_text(data_row_at(table.view, p), 0));
        return out;
    };
    ASSERT_EQ(shown_a(4), (std::vector<std::string>{"a", "1", "2", "3"}));
    auto click = [&](uint64_t view_row, const char* id) {
        table.select_cell(view_row, 0, false);
        table.cell_context_menu(data_row_at(table.view, view_row), 0, 100, 100);
        const auto item = find_context_menu_item(table, id);
        ASSERT_TRUE(item && item->enabled) << id;
        context_menu_click(table, *item);
    };
    const size_t steps = table.history.undo_stack.size();
    click(2, "ctx-insert-row");
    EXPECT_EQ(table.history.undo_stack.size(), steps + 1) << "Insert Row Above records its step";
    type_keys("new");
    press("enter");
    drain(*queue, table);
    EXPECT_EQ(shown_a(5), (std::vector<std::string>{"a", "1", "new", "2", "3"}));
    EXPECT_EQ(text_in(table, "C1"), "=A4&\"!\"");
    EXPECT_EQ(value_in(table, "C1"), "2!");
    click(4, "ctx-insert-row-below");
    EXPECT_EQ(shown_a(6), (std::vector<std::string>{"a", "1", "new", "2", "3", ""}));
    EXPECT_EQ(table.cell_input_text(table.view.cursor->row, 0), "") << "the cursor is on the new row";
    press("ctrl-z ctrl-z ctrl-z");
    drain(*queue, table);
    EXPECT_EQ(shown_a(4), (std::vector<std::string>{"a", "1", "2", "3"}));
    EXPECT_EQ(value_in(table, "C1"), "2!");
}
// A block of plain cells copied and pasted, then F4 elsewhere: the paste's
// texts are the last step, so F4 writes them at the cursor, and one Ctrl+Z
// takes back the repeat alone, the next one the paste.
TEST_F(KeysTest, F4AfterAPasteOfPlainCellsRepeatsThePaste) {
    type("A1", "1");
    type("B1", "two");
    cursor_on("A1");
    press("shift-right ctrl-c");
    cursor_on("A3");
    press("ctrl-v");
    EXPECT_EQ(text_in(table, "B3"), "two");
    cursor_on("D5");
    press("f4");
    EXPECT_EQ(text_in(table, "D5"), "1");
    EXPECT_EQ(text_in(table, "E5"), "two");
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "D5").value_or(""), "");
    EXPECT_EQ(text_in(table, "B3"), "two");
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "B3").value_or(""), "");
    EXPECT_EQ(text_in(table, "B1"), "two");
}

// Ctrl+Alt+V of our own copy writes the copied values: a computed number
// whole, to the last digit, not the twelve digits the grid shows, so a
// formula over the pasted value computes what it did over the original.
TEST_F(KeysTest, PasteSpecialKeepsEveryDigitOfAComputedNumber) {
    type("A1", "=1/3");
    type("A2", "=2^0.5");
    type("A3", "=\"x\"&\"y\"");
    drain(*queue, table);
    cursor_on("A1");
    press("shift-down shift-down ctrl-c");
    cursor_on("C1");
    press("ctrl-alt-v");
    drain(*queue, table);
    EXPECT_EQ(text_in(table, "C1"), "0.3333333333333333");
    EXPECT_EQ(text_in(table, "C2"), "1.4142135623730951");
    EXPECT_EQ(text_in(table, "C3"), "xy");
    type("D1", "=C1*3");
    type("D2", "=C2-A2");
    drain(*queue, table);
    EXPECT_EQ(value_in(table, "D1"), "1");
    EXPECT_EQ(value_in(table, "D2"), "0");
}

// Ctrl+Alt+V pastes values only: the cells pasted over keep their own
// formats and none of the copy's styles come along.
TEST_F(KeysTest, PasteSpecialPastesValuesWithoutTheCopysFormats) {
    using K = sheetcore::StyleChange::Kind;
    type("A1", "=2+3");
    type("A2", "x");
    type("A3", "7");
    drain(*queue, table);
    const auto style = [&](std::string_view from, std::string_view to, sheetcore::StyleChange change) {
        table.view.selection_anchor = at(from);
        table.view.cursor = at(to);
        table.apply_style_to_selection(change);
    };
    style("A1", "A2", sheetcore::StyleChange::with_flag(K::Bold, true));
    style("C1", "C3", sheetcore::StyleChange::with_flag(K::Italic, true));
    const auto font_at = [&](std::string_view a1) {
        const Cell c = at(a1);
        return table.format.style_sheet->font(table.cell_style(c.row, c.col).font);
    };
    cursor_on("A1");
    press("shift-down shift-down ctrl-c");
    cursor_on("C1");
    press("ctrl-alt-v");
    drain(*queue, table);
    EXPECT_EQ(text_in(table, "C1"), "5");
    EXPECT_EQ(text_in(table, "C2"), "x");
    EXPECT_EQ(text_in(table, "C3"), "7");
    for (const char* cell : {"C1", "C2", "C3"}) {
        const sheetcore::Font* f = font_at(cell);
        ASSERT_TRUE(f) << cell;
        EXPECT_TRUE(f->italic) << cell << " keeps its own format";
        EXPECT_FALSE(f->bold) << cell << " takes no format of the copy";
    }
    // One step, the texts alone.
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "C1").value_or(""), "");
    EXPECT_TRUE(font_at("C3") && font_at("C3")->italic);
}

TEST_F(KeysTest, ControlCCopiesTheSelectedText) {
    open_cell_editor(table, 0, 0, "hello");
    press("ctrl-c");
    ASSERT_TRUE(queue->clipboard);
    EXPECT_EQ(queue->clipboard->text, "hello");
    press("shift-left shift-left ctrl-c");
    EXPECT_EQ(queue->clipboard->text, "lo");
}

// Ctrl+C over a Data View's rows copies every row's texts, those past the
// window it holds as well as those in it, in the view's order: with the
// window at the top, after a scroll to the last rows, and sorted.
TEST_F(KeysTest, ControlCOverADataViewCopiesRowsPastItsWindow) {
    ScratchDir dir;
    constexpr int kRows = 25'000;
    std::string csv = "id,label\n";
    for (int i = 1; i <= kRows; ++i) {
        const std::string label = i == 1 ? "\"a,b\"" : i == kRows ? "\"line1\nline2\"" : "x" + std::to_string(i);
        csv += std::to_string(i) + "," + label + "\n";
    }
    auto loaded = load_file(dir.write("rows.csv", csv), 0);
    ASSERT_TRUE(loaded) << loaded.message();
    table.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    drain(*queue, table);
    ASSERT_TRUE(table.is_data_view());
    const auto copied = [&](uint64_t row0, uint64_t row1) {
        queue->clipboard.reset();
        cursor_on("A1");
        table.select_cell(row0, 0, false);
        table.select_cell(row1, 1, true);
        press("ctrl-c");
        return queue->clipboard ? queue->clipboard->text : std::string("<nothing copied>");
    };
    const auto line = [](int i) {
        return std::to_string(i) + "\t" + (i == 1 ? "a,b" : i == kRows ? "\"line1\nline2\"" : "x" + std::to_string(i));
    };
    std::string all;
    for (int i = 1; i <= kRows; ++i) all += (i > 1 ? "\n" : "") + line(i);

    EXPECT_EQ(copied(1, kRows), all) << "the window at the top";
    table.ensure_rows_loaded(kRows);  // as the grid asks after a scroll to the end
    drain(*queue, table);
    ASSERT_GT(table.data.dataset->first_window_row, 1u) << "the window followed the cursor to the end";
    EXPECT_EQ(copied(1, 3), line(1) + "\n" + line(2) + "\n" + line(3)) << "the window at the end";
    EXPECT_EQ(table.cell_input_text(kRows, 0), std::to_string(kRows)) << "the sheet keeps its own window";

    table.sort_by_column(0, false);
    drain(*queue, table);
    EXPECT_EQ(copied(kRows - 1, kRows), line(2) + "\n" + line(1)) << "in the view's order";
}

TEST_F(KeysTest, ControlEnterFillsTheSelection) {
    cursor_on("B2");
    table.view.selection_anchor = at("C3");
    type_keys("7");
    EXPECT_EQ(table.view.selection_anchor, at("C3"));
    press("ctrl-enter");
    for (const char* a1 : {"B2", "C2", "B3", "C3"}) EXPECT_EQ(text_in(table, a1), "7") << a1;
    ASSERT_EQ(table.history.undo_stack.size(), 2u) << "the commit's step, then the fill's";
    EXPECT_EQ(table.history.undo_stack.back().cells.size(), 4u);
    // One Ctrl+Z takes back the whole Ctrl+Enter, the typed cell included;
    // one Ctrl+Y brings it again.
    press("ctrl-z");
    for (const char* a1 : {"B2", "C2", "B3", "C3"}) EXPECT_EQ(text_in(table, a1).value_or(""), "") << a1;
    press("ctrl-y");
    for (const char* a1 : {"B2", "C2", "B3", "C3"}) EXPECT_EQ(text_in(table, a1), "7") << a1;
}

TEST_F(KeysTest, RejectedValueKeepsTheEditorOpen) {
    ValidationRule rule;
    rule.range = formula::CellRange{1, 1, 1, 1};
    rule.kind = "whole";
    rule.operator_ = "between";
    rule.formula1 = "1";
    rule.formula2 = "10";
    add_validation_rule(table, rule);
    cursor_on("B2");
    type_keys("99");
    press("enter");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(table.view.cursor, at("B2"));
    press("right");
    EXPECT_EQ(table.view.cursor, at("B2")) << "the enter-mode arrow does not move either";
    EXPECT_FALSE(text_in(table, "B2").has_value());
}

TEST_F(KeysTest, DropdownClosesAndTheKeyMovesOn) {
    cursor_on("C2");
    editing_state(table).validation.dropdown = ValidationDropdown{{"a", "b", "c"}, 1, 2, 0};
    press("down down down");
    EXPECT_EQ(editing_state(table).validation.dropdown->highlighted, 2u);
    press("left");
    EXPECT_FALSE(editing_state(table).validation.dropdown.has_value());
    EXPECT_EQ(table.view.cursor, at("B2"));
}

TEST_F(KeysTest, GoToBox) {
    press("ctrl-g");
    ASSERT_TRUE(table.keys.goto_open);
    type_keys("b12");
    press("enter");
    EXPECT_FALSE(table.keys.goto_open);
    EXPECT_EQ(table.view.cursor, at("B12"));
    // With rows 3 and 4 hidden, B12 is still data row 11.
    table.view.hidden_rows = {2, 3};
    table.rebuild_visible_rows();
    press("f5");
    type_keys("B12");
    press("enter");
    EXPECT_EQ(table.view.cursor, at("B12"));
    EXPECT_EQ(table.view.cursor_view_row, 9u);
    // A text that names no cell closes the box and moves nothing.
    press("ctrl-g");
    type_keys("zz");
    press("backspace");
    EXPECT_EQ(table.keys.goto_text, "z");
    press("enter");
    EXPECT_EQ(table.view.cursor, at("B12"));
}

// The go-to box names a data cell: case and outer spaces do not matter,
// anything but one plain A1 reference is refused and closes the box, a row
// past the end lands on the last row, and a hidden row or column lands on
// the nearest shown one after it (before it at the end).
TEST_F(KeysTest, GoToBoxTargets) {
    struct Case {
        std::string typed;
        std::optional<std::string> lands;
    };
    const std::vector<Case> cases = {
        {"b5", "B5"},      {" AA12 ", "AA12"}, {"$A$1", {}},      {"A0", {}},       {"5", {}},
        {"A", {}},         {"A1:B2", {}},      {"Sheet1!A1", {}}, {"A 1", {}},      {"", {}},
    };
    type("AC1", "x");
    ASSERT_GE(table.view.visible_cols.size(), 29u);
    for (const Case& c : cases) {
        cursor_on("D4");
        press("ctrl-g");
        ASSERT_TRUE(table.keys.goto_open);
        EXPECT_EQ(table.keys.goto_text, "") << "reopened with an empty input";
        type_keys(c.typed);
        press("enter");
        EXPECT_FALSE(table.keys.goto_open) << c.typed;
        EXPECT_EQ(table.view.cursor, at(c.lands.value_or("D4"))) << "'" << c.typed << "'";
    }
    press("ctrl-g");
    type_keys("C99999999");
    press("enter");
    ASSERT_TRUE(table.view.cursor);
    EXPECT_EQ(table.view.cursor->col, 2u);
    EXPECT_EQ(table.view.cursor->row, table.navigation_rows() - 1) << "a row past the end lands on the last row";
    press("ctrl-g");
    type_keys("XFD3");
    press("enter");
    EXPECT_EQ(table.view.cursor, (Cell{2, table.view.visible_cols.back()})) << "and a column on the last column";

    // Rows 2 to 4 and column B hidden: A3 lands on A5, B1 on C1.
    table.view.hidden_rows = {1, 2, 3};
    table.rebuild_visible_rows();
    table.view.hidden_cols = {1};
    table.rebuild_visible_cols();
    const std::vector<std::pair<std::string, std::string>> hidden = {{"A3", "A5"}, {"A2", "A5"}, {"B1", "C1"}};
    for (const auto& [typed, lands] : hidden) {
        press("ctrl-g");
        type_keys(typed);
        press("enter");
        EXPECT_EQ(table.view.cursor, at(lands)) << typed;
    }
    EXPECT_EQ(table.view.cursor_view_col, 1u);
}

TEST_F(KeysTest, FindResultsStepBothWays) {
    table.search.search_highlight = true;
    table.search.search_hits = {at("A1"), at("B5"), at("C9")};
    table.search.current_hit = 0;
    press("shift-f3");
    EXPECT_EQ(table.search.current_hit, 2u);
    EXPECT_EQ(table.view.cursor, at("C9"));
    press("enter");
    EXPECT_EQ(table.search.current_hit, 0u);
    press("f3");
    EXPECT_EQ(table.search.current_hit, 1u);
    EXPECT_EQ(table.view.cursor, at("B5"));
    press("escape");
    EXPECT_FALSE(table.search.search_highlight);
    EXPECT_TRUE(table.search.search_hits.empty());
}

TEST_F(KeysTest, PlotKeys) {
    table.keys.plots = {FloatingPlot{7, 20, 4}};
    table.pointer.selected_plot = 7;
    press("shift-up");
    EXPECT_EQ(table.keys.plots[0].y, 0.0f) << "stops at 0, not at -6";
    press("right shift-right");
    EXPECT_EQ(table.keys.plots[0].x, 31.0f);
    press("x");
    EXPECT_EQ(mode(), EditMode::Idle) << "keys that are not plot keys are swallowed";
    // Ctrl+C copies the image, scaled to at most 64 Mpx.
    uint32_t asked_w = 0, asked_h = 0;
    table.keys.plot_image_source = [](uint64_t) {
        return std::optional<PlotImageSource>(PlotImageSource{8000, 4000, "<svg/>"});
    };
    table.keys.rasterize_svg = [&](const std::string&, uint32_t w, uint32_t h) {
        asked_w = w;
        asked_h = h;
        return std::optional<ui::Image>(ui::Image(2, 2));
    };
    press("ctrl-c");
    EXPECT_LE(double(asked_w) * asked_h, 64.0 * 1024 * 1024);
    EXPECT_NEAR(double(asked_w) / asked_h, 2.0, 0.01);
    ASSERT_TRUE(queue->clipboard && queue->clipboard->image);
    EXPECT_TRUE(queue->clipboard->text.empty());
    press("delete");
    EXPECT_TRUE(table.keys.plots.empty());
    EXPECT_FALSE(table.pointer.selected_plot);
}

TEST_F(KeysTest, EndThenArrowJumpsOnce) {
    fill_column('A', {{0, 4}});
    cursor_on("A1");
    press("end down");
    EXPECT_EQ(table.view.cursor, at("A5"));
    press("down");
    EXPECT_EQ(table.view.cursor, at("A6"));
}

TEST_F(KeysTest, EnterKeys) {
    cursor_on("B5");
    table.view.selection_anchor = at("B5");
    press("shift-enter");
    EXPECT_EQ(table.view.cursor, at("B4"));
    EXPECT_FALSE(table.view.selection_anchor) << "Shift+Enter never extends";
    type("B4", "old");
    press("enter");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(buffer(), "old");
    EXPECT_EQ(table.view.cursor, at("B4")) << "Enter opens the editor without moving";
}

TEST_F(KeysTest, SelectAllAndPaging) {
    press("ctrl-a");
    EXPECT_EQ(table.view.selection_anchor, (Cell{0, 0}));
    EXPECT_EQ(table.view.cursor->row, 99'999u);
    cursor_on("A6");
    press("pageup");
    EXPECT_EQ(table.view.cursor, at("A1"));
    press("ctrl-x");  // nothing to cut but the key is the grid's
    EXPECT_FALSE(press("ctrl-k")) << "a Control key no binding names goes on to the window";
    EXPECT_FALSE(press("ctrl-pagedown")) << "the window's tab step";
    EXPECT_EQ(table.view.cursor, at("A1"));
}

TEST_F(KeysTest, PointModeEscapeAndBackspace) {
    cursor_on("B5");
    type_keys("=1+");
    press("up");
    EXPECT_EQ(buffer(), "=1+b4");
    press("backspace");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(buffer(), "=1+") << "the picked reference is dropped";
    EXPECT_TRUE(table.edit.point_ready);
    EXPECT_EQ(table.view.cursor, at("B5"));
    press("down");
    EXPECT_EQ(buffer(), "=1+b6");
    press("escape");
    EXPECT_EQ(mode(), EditMode::Idle);
    EXPECT_FALSE(text_in(table, "B5").has_value());
}

TEST_F(KeysTest, AltDownOpensTheListAndEnterChooses) {
    ValidationRule rule;
    rule.range = formula::CellRange{1, 1, 1, 1};
    rule.kind = "list";
    rule.formula1 = "\"red,green,blue\"";
    add_validation_rule(table, rule);
    cursor_on("B2");
    press("alt-down");
    ASSERT_TRUE(editing_state(table).validation.dropdown.has_value());
    press("down enter");
    EXPECT_FALSE(editing_state(table).validation.dropdown.has_value());
    EXPECT_EQ(text_in(table, "B2"), "green");
}

// A4:B6 is merged under a list rule and shows "a". Shift+Space on row 5
// leaves the cursor on the covered A5; Alt+Down there opens the block's
// list, and the choice lands in the cell the block shows, not hidden
// under it.
TEST_F(KeysTest, AltDownOnACoveredCellChoosesForItsMergedBlock) {
    ValidationRule rule;
    rule.range = formula::CellRange{3, 0, 5, 1};
    rule.kind = "list";
    rule.formula1 = "\"a,b\"";
    add_validation_rule(table, rule);
    type("A4", "a");
    table.view.selection_anchor = at("A4");
    table.view.cursor = at("B6");
    ASSERT_TRUE(table.merge_selection(MergeMode::All, false));
    cursor_on("C5");
    press("shift-space");
    ASSERT_EQ(table.view.cursor, at("A5"));
    press("alt-down");
    ASSERT_TRUE(editing_state(table).validation.dropdown.has_value());
    EXPECT_EQ(editing_state(table).validation.dropdown->row, 3u);
    EXPECT_EQ(editing_state(table).validation.dropdown->col, 0u);
    EXPECT_EQ(editing_state(table).validation.dropdown->highlighted, 0u) << "the block's a";
    press("down enter");
    EXPECT_EQ(text_in(table, "A4"), "b");
    EXPECT_FALSE(text_in(table, "A5").has_value());
}

TEST_F(KeysTest, FilterSearchTakesTheKeys) {
    table.filter.filter_popup = 0;
    type_keys("ab");
    press("backspace");
    EXPECT_EQ(table.filter.filter_popup_query, "a");
    EXPECT_EQ(mode(), EditMode::Idle) << "no other handler sees the keys";
    press("escape");
    EXPECT_FALSE(table.filter.filter_popup.has_value());
    EXPECT_TRUE(table.filter.filter_popup_query.empty());
}

TEST_F(KeysTest, FormulaBarHandOff) {
    open_cell_editor(table, 0, 0, "=1");
    table.edit.edit_in_formula_bar = true;
    press("enter");
    press("escape");
    ASSERT_EQ(queue->requests.size(), 2u);
    EXPECT_TRUE(std::get<sheet_request::EditFinished>(queue->requests[0]).commit);
    EXPECT_FALSE(std::get<sheet_request::EditFinished>(queue->requests[1]).commit);
}

TEST_F(KeysTest, RangePickEndsWithEnter) {
    table.edit.edit_mode = EditMode::Picking;
    cursor_on("C4");
    table.view.selection_anchor = at("A2");
    press("enter");
    EXPECT_TRUE(table.keys.range_picked);
    EXPECT_EQ(table.keys.picked_range, (formula::CellRange{1, 0, 3, 2}));
}

TEST_F(KeysTest, InsertCellsComesBeforeTheSheetFontSize) {
    type("A2", "moved");
    cursor_on("A2");
    press("ctrl-shift-+");
    EXPECT_EQ(text_in(table, "A3"), "moved") << "Ctrl+plus inserts a row";
}

TEST_F(KeysTest, HideRowsAndScrollLock) {
    type("A1", "a");
    table.view.hidden_rows = {1};
    table.rebuild_visible_rows();
    // The cursor on data row 3 (display 2) to data row 4 (display 3).
    cursor_on("A4");
    table.view.selection_anchor = at("A5");
    press("ctrl-9");
    EXPECT_TRUE(table.view.hidden_rows.contains(3));
    EXPECT_TRUE(table.view.hidden_rows.contains(4));
    EXPECT_FALSE(table.view.hidden_rows.contains(2)) << "display positions, not data rows";
    // A selection whose last row is already hidden hides the shown rows up
    // to it and none below.
    table.view.hidden_rows = {9};
    table.rebuild_visible_rows();
    cursor_on("A10");
    table.view.selection_anchor = at("A7");
    press("ctrl-9");
    std::vector<uint64_t> hidden(table.view.hidden_rows.begin(), table.view.hidden_rows.end());
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<uint64_t>{6, 7, 8, 9}));
    ui::Keystroke lock;
    lock.key = "scroll_lock";
    table.handle_key_down(ui::KeyDownEvent{lock, false});
    EXPECT_TRUE(table.keys.scroll_lock);
    cursor_on("A1");
    press("right");
    EXPECT_EQ(table.view.cursor, at("A1")) << "the view scrolls instead";
    EXPECT_FLOAT_EQ(table.view.scroll_offset[0], 80.0f);
}

TEST_F(KeysTest, FontSizeKeys) {
    cursor_on("A1");
    table.apply_style_to_selection(sheetcore::StyleChange::font_size(2.5f));
    press("ctrl-<");
    const sheetcore::Style* s = table.format.style_sheet->style(effective_style_id(table.format, 0, 0));
    ASSERT_TRUE(s);
    EXPECT_EQ(table.format.style_sheet->font(s->font)->size, 1.0f);
    // Ctrl+- with the defaults shrinks the sheet's font (before Delete Cells).
    KeySheet fresh;
    fresh.type("C3", "keep");
    fresh.cursor_on("C3");
    fresh.press("ctrl--");
    EXPECT_EQ(text_in(fresh.table, "C3"), "keep");
    const sheetcore::Style* col = fresh.table.format.style_sheet->style(effective_style_id(fresh.table.format, 0, 2));
    ASSERT_TRUE(col);
    EXPECT_EQ(fresh.table.format.style_sheet->font(col->font)->size, 11.0f) << "12 pt less one";
}

TEST_F(KeysTest, ShiftedSymbolBindingsMatchWithShiftHeld) {
    cursor_on("A1");
    press("ctrl-shift-%");
    const sheetcore::Style* s = table.format.style_sheet->style(effective_style_id(table.format, 0, 0));
    ASSERT_TRUE(s);
    ASSERT_TRUE(table.format.style_sheet->number_format(s->number_format));
    EXPECT_EQ(*table.format.style_sheet->number_format(s->number_format), "0%");
}

TEST_F(KeysTest, InsertDateReadsTheLocalClock) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // 2026-12-20 04:30 UTC is 23:30 on the 19th in New York.
    table.keys.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1797741000)); };
    cursor_on("B2");
    press("ctrl-;");
    EXPECT_EQ(text_in(table, "B2"), "2026-12-19");
    press("ctrl-shift-:");
    EXPECT_EQ(text_in(table, "B2"), "23:30:00");
    EXPECT_EQ(mode(), EditMode::Idle) << "insert_date leaves the editor closed";
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(KeysTest, CopyAboveLeavesTheEditorOpen) {
    type("B1", "up here");
    cursor_on("B2");
    press("ctrl-'");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(buffer(), "up here");
}

TEST_F(KeysTest, VimOffTypesTheLetter) {
    cursor_on("A1");
    press("j");
    EXPECT_EQ(mode(), EditMode::Editing);
    EXPECT_EQ(buffer(), "j");
}

TEST_F(KeysTest, VimHandlerAskedOnlyWhenSwitchedOn) {
    struct Vim final : VimHandler {
        int keys = 0;
        std::optional<std::string> inserted = "unset";
        bool handle_key(DataTable&, const ui::Keystroke&) override { return ++keys > 0; }
        void insert_finished(DataTable&, const std::optional<std::string>& text) override { inserted = text; }
    };
    auto vim = std::make_shared<Vim>();
    table.keys.vim = vim;
    cursor_on("A1");
    press("j");
    EXPECT_EQ(vim->keys, 0);
    reset_edit_state(table);
    auto config = std::make_shared<GridKeyConfig>();
    config->vim_mode = true;
    table.keys.config = [config] { return config; };
    press("j");
    EXPECT_EQ(vim->keys, 1);
    EXPECT_EQ(mode(), EditMode::Idle);
    // Escape in the editor commits and hands the inserted text over.
    open_cell_editor(table, 0, 0, "ins");
    table.keys.vim_insert_from_normal = true;
    press("escape");
    EXPECT_EQ(text_in(table, "A1"), "ins");
    EXPECT_EQ(vim->inserted, "ins");
}

// Column A filled in rows 0-4 and 10-12.
TEST_F(KeysTest, JumpsInAColumn) {
    fill_column('A', {{0, 4}, {10, 12}});
    cursor_on("A1");
    press("ctrl-down");
    EXPECT_EQ(table.view.cursor, at("A13"));
    press("ctrl-up");
    EXPECT_EQ(table.view.cursor, at("A11"));
    press("ctrl-up");
    EXPECT_EQ(table.view.cursor, at("A5"));
    press("ctrl-up");
    EXPECT_EQ(table.view.cursor, at("A1"));
    press("ctrl-right");
    EXPECT_EQ(table.view.cursor->col, 25u) << "an empty row runs to the last column";
    press("ctrl-left");
    EXPECT_EQ(table.view.cursor, at("A1"));
}

TEST_F(KeysTest, JumpDownConsultsTheNeighbourColumns) {
    fill_column('A', {{0, 40}});
    fill_column('C', {{0, 7}});
    cursor_on("B4");
    press("ctrl-down");
    EXPECT_EQ(table.view.cursor->row, 40u);
    cursor_on("B4");
    press("ctrl-shift-down");
    EXPECT_EQ(table.view.cursor->row, 99'999u) << "with extend: the last row";

    KeySheet other;
    other.type("A1", "a");
    other.type("A2", "a");
    other.type("A3", "a");
    for (int r = 1; r <= 8; ++r) other.type("C" + std::to_string(r), "c");
    other.cursor_on("B4");
    other.press("ctrl-down");
    EXPECT_EQ(other.table.view.cursor->row, 7u);
}

TEST_F(KeysTest, ShiftDownOnTheLastRowSelectsTheColumn) {
    cursor_on("C1");
    press("ctrl-end");
    cursor_on("C100000");
    table.jump_to_edge(1, 0, true);
    EXPECT_TRUE(table.pointer.whole_cols_selected);
    EXPECT_EQ(table.view.cursor, (Cell{0, 2}));
    EXPECT_EQ(table.view.selection_anchor, (Cell{99'999, 2}));
}

// Ctrl+D on B1:B20 beside A1:A10: the guide's run ends above the
// selection's bottom, so the automatic fill declines and the copy fill
// writes B1 into B2:B20; nothing below is erased.
TEST_F(KeysTest, ControlDFallsBackToTheCopyFill) {
    fill_column('A', {{0, 9}});
    type("B1", "=A1*2");
    type("B25", "below");
    cursor_on("B1");
    table.view.selection_anchor = at("B20");
    press("ctrl-d");
    EXPECT_EQ(text_in(table, "B2"), "=A2*2");
    EXPECT_EQ(text_in(table, "B20"), "=A20*2");
    EXPECT_EQ(text_in(table, "B25"), "below");
}

// Ctrl+D on B1:B3 beside the longer run A1:A10: the selected rows take
// B1 with its references moved, as the fill command does; the cells below
// the selection and the text under the guide's end stay as they were.
TEST_F(KeysTest, ControlDOverSelectedRowsCopiesTheTopRowOnly) {
    fill_column('A', {{0, 9}});
    type("B1", "=ROW(A1)*2");
    type("B5", "keep");
    type("B11", "below");
    cursor_on("B1");
    press("shift-down shift-down ctrl-d");
    drain(*queue, table);
    EXPECT_EQ(text_in(table, "B2"), "=ROW(A2)*2");
    EXPECT_EQ(text_in(table, "B3"), "=ROW(A3)*2");
    EXPECT_EQ(value_in(table, "B3"), "6");
    EXPECT_FALSE(text_in(table, "B4").has_value());
    EXPECT_EQ(text_in(table, "B5"), "keep");
    EXPECT_EQ(text_in(table, "B11"), "below");
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "B2").value_or(""), "");
    EXPECT_EQ(text_in(table, "B5"), "keep");
}

TEST_F(KeysTest, AutoFillDownFillsToTheGuideAndClearsStaleTexts) {
    fill_column('A', {{0, 9}});
    type("B1", "x");
    type("B11", "stale");
    type("B12", "stale");
    cursor_on("B1");
    const size_t steps = table.history.undo_stack.size();
    press("ctrl-d");
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(text_in(table, "B" + std::to_string(r)), "x") << r;
    EXPECT_FALSE(text_in(table, "B11").has_value());
    EXPECT_FALSE(text_in(table, "B12").has_value());
    EXPECT_EQ(table.history.undo_stack.size(), steps + 2) << "the fill's step, then the clearing's";
    // One Ctrl+Z takes back the whole Ctrl+D, one Ctrl+Y brings it again.
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "B11"), "stale");
    EXPECT_EQ(text_in(table, "B12"), "stale");
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(text_in(table, "B" + std::to_string(r)).value_or(""), "") << r;
    EXPECT_EQ(text_in(table, "B1"), "x");
    press("ctrl-y");
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(text_in(table, "B" + std::to_string(r)), "x") << r;
    EXPECT_EQ(text_in(table, "B11").value_or(""), "");
    press("ctrl-z");
    EXPECT_EQ(text_in(table, "B10").value_or(""), "");
    EXPECT_EQ(text_in(table, "B11"), "stale");
}

TEST_F(KeysTest, AutoFillDownDeclines) {
    cursor_on("B1");
    EXPECT_FALSE(table.auto_fill_down()) << "no guide column";
    type("A1", "g");
    table.view.selection_anchor = at("C1");
    EXPECT_FALSE(table.auto_fill_down()) << "two columns";
}

TEST(InsertTexts, LocalDateAndTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(86'400 * 365 + 3661));
    EXPECT_EQ(current_date_text(t), "1971-01-01");
    EXPECT_EQ(current_time_text(t), "01:01:01");
}

// D1 reads C2, the cell a solved MINIMIZE in C1 writes its decision value
// into. Taking the block away with Ctrl+Z of the typed goal, or bringing it
// back with Ctrl+Z of a Delete, reaches D1 at once, and so does Ctrl+Y.
TEST_F(KeysTest, UndoOfASolvedGoalsBlockReachesItsReaders) {
    struct Case {
        const char* name;
        const char* before_undo;  // keys pressed on C1 after the result landed
        const char* after_undo;   // D1 after Ctrl+Z
        const char* after_redo;   // D1 after Ctrl+Y
    };
    const Case cases[] = {{"undo of the typed goal", "", "0", "0"}, {"undo of Delete", "delete", "6", "0"}};
    for (const Case& c : cases) {
        KeySheet s;
        s.type("A1", "0");
        s.type("B1", "=(A1-3)^2");
        s.type("D1", "=C2*2");
        s.type("C1", "=MINIMIZE(B1, A1)");
        drain(*s.queue, s.table);
        ASSERT_TRUE(s.table.start_solve(at("C1"))) << c.name;
        const SolveToken token = s.table.recalc.pending_solves.at(at("C1"));
        s.table.apply_solver_result(at("C1"), "=MINIMIZE(B1, A1)", token, "__SOLVER_RESULT__:0:3");
        drain(*s.queue, s.table);
        ASSERT_EQ(value_in(s.table, "C2"), "3") << c.name;
        ASSERT_EQ(value_in(s.table, "D1"), "6") << c.name;
        s.cursor_on("C1");
        s.press(c.before_undo);
        drain(*s.queue, s.table);
        s.press("ctrl-z");
        drain(*s.queue, s.table);
        EXPECT_EQ(value_in(s.table, "D1"), c.after_undo) << c.name << ", C2 " << value_in(s.table, "C2");
        s.press("ctrl-y");
        drain(*s.queue, s.table);
        EXPECT_EQ(value_in(s.table, "D1"), c.after_redo) << c.name << ", C2 " << value_in(s.table, "C2");
    }
}

}  // namespace
}  // namespace datatable::testing
