// Vim mode of the grid driven by key presses through the grid's key-down
// listener, vim switched on in the key configuration: modes, prefixes,
// macros, counts, motions, operators, registers, put, ".", the command
// line, searches and substitutions.
#include "datatable/keys/tests/key_script.h"
#include "datatable/keys/vim.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/sheet_format.h"
#include "sheetcore/color.h"

#include <gtest/gtest.h>

namespace datatable::testing {
namespace {

// Joins the gtest fixture with KeySheet, which supplies the table, the queue and the key helpers.
// A test puts the cursor somewhere, types a script and then reads cells, vim state or undo
// history; the helpers below shorten that reading.
class VimTest : public ::testing::Test, public KeySheet {
protected:
    // The callback holds its own shared_ptr to the same object as the config member, so a test
    // that flips config->vim_mode later changes what the table sees on its next read. No
    // reinstalling is needed.
    VimTest() {
        config->vim_mode = true;
        table.keys.config = [c = config] { return std::shared_ptr<const GridKeyConfig>(c); };
    }
    // Repeated calls reach the same state: a recording started by "qa" is still there when a later
    // call looks for it.
    VimState& vs() { return install_grid_vim(table)->state(); }
    // An absent cell and an empty one both come back as "", so a check against "" accepts either.
    std::string in(std::string_view a1) const { return text_in(table, a1).value_or(""); }
    // A missing cursor becomes a cell far from the ones the tests expect, so an equality check
    // fails with a readable value instead of dereferencing an empty optional.
    Cell cur() const { return table.view.cursor.value_or(Cell{999, 999}); }
    // ":" or "/" commands: the text typed, then Enter.
    void command(std::string_view text) {
        // The prefix belongs to the text unless the test has typed it already, as the search test
        // does to look at the freshly opened command line.
        type_keys(text);
        press("enter");
    }
    // Writes each row's 1-based number as its text, so after a delete a cell's text tells which
    // row it came from: "5" in A2 means that rows 2 to 4 are gone.
    void fill_rows(char col, int first, int last) {
        for (int r = first; r <= last; ++r) type(std::string(1, col) + std::to_string(r), std::to_string(r));
    }
    std::shared_ptr<GridKeyConfig> config = std::make_shared<GridKeyConfig>();
};

TEST_F(VimTest, InstalledIntoTheSlotOnlyWhileSwitchedOn) {
    config->vim_mode = false;
    cursor_on("A1");
    press("j");
    EXPECT_FALSE(table.keys.vim) << "with the switch off nothing of vim runs";
    // With vim off, "j" went to the grid as ordinary input. Whatever edit state that left is
    // dropped, so that the second "j" meets an idle grid with the cursor still on A1.
    reset_edit_state(table);
    config->vim_mode = true;
    press("j");
    EXPECT_EQ(cur(), at("A2"));
    EXPECT_NE(dynamic_cast<GridVim*>(table.keys.vim.get()), nullptr);
    EXPECT_EQ(vim_mode_of(table), VimMode::Normal);
}

// Recording is switched on first so that the test can tell a key that was ignored from one that
// did nothing visible but was stored in the macro.
TEST_F(VimTest, ModifiedKeysAreNeitherHandledNorRecorded) {
    cursor_on("A1");
    type_keys("qa");
    ASSERT_TRUE(vs().recording);
    GridVim& vim = *install_grid_vim(table);
    for (const char* k : {"ctrl-j", "alt-j", "cmd-j"}) {
        ui::Keystroke key = stroke(k);
        // The typed character is forced to "j", so a handler that looked at the character alone
        // would take the stroke for the motion. The modifier has to be what rejects it.
        key.key_char = "j";
        EXPECT_FALSE(vim.handle_key(table, key)) << k;
    }
    EXPECT_TRUE(vs().recording->second.empty());
    EXPECT_EQ(cur(), at("A1"));
}

TEST_F(VimTest, MacroPlayingItselfStopsAt64NestedPlaybacks) {
    cursor_on("A1");
    type_keys("qaj@aq");
    // The macro holds "j", "@" and "a"; the closing "q" is not part of it. The keys also acted
    // while being recorded, hence the cursor reset before playback.
    ASSERT_EQ(vs().macros.at('a').size(), 3u);
    cursor_on("A1");
    type_keys("@a");
    // Rows count from 0. Each playback moves down one row and then starts the next, so 64 nested
    // playbacks take the cursor from row 0 to row 64.
    EXPECT_EQ(cur().row, 64u);
}

// Here the nesting limit alone is not enough: with two self-calls per playback the number of
// playbacks doubles at every level. A budget on the total of replayed keys ends it, and the depth
// must be back at 0 afterwards or later macros would start part-way to the limit.
TEST_F(VimTest, MacroReplayingItselfTwiceStopsWithinTheBudget) {
    cursor_on("A1");
    type_keys("qaj@a@aq");
    cursor_on("A1");
    type_keys("@a");
    EXPECT_EQ(vs().replayed_keys, kVimReplayBudget);
    EXPECT_GT(cur().row, 64u);
    EXPECT_EQ(vs().replay_depth, 0u);
    // The grid answers afterwards.
    cursor_on("A1");
    type_keys("j");
    EXPECT_EQ(cur(), at("A2"));
}

TEST_F(VimTest, ReplayLastWithNothingPlayedDoesNothing) {
    cursor_on("B2");
    type_keys("@@");
    EXPECT_EQ(cur(), at("B2"));
    // The second "@" must use up the pending wait for a register name even though there is nothing
    // to replay; otherwise the next key would be swallowed as that name.
    EXPECT_EQ(vs().pending.kind, VimPending::Kind::None);
}

// After "i" the keys belong to the cell editor. "j", "k" and Escape therefore act there, and the
// macro keeps just the "i".
TEST_F(VimTest, EditorKeysNeverReachVimNorTheRecording) {
    type("A1", "v");
    cursor_on("A1");
    type_keys("qai");
    EXPECT_EQ(vim_mode_of(table), VimMode::Insert);
    type_keys("jk");
    press("escape");
    EXPECT_EQ(in("A1"), "vjk");
    EXPECT_EQ(vim_mode_of(table), VimMode::Normal);
    type_keys("q");
    ASSERT_EQ(vs().macros.at('a').size(), 1u) << "only the key that opened the editor";
    EXPECT_EQ(vs().last_change.kind, LastChange::Kind::InsertText);
    // The change remembers the cell's whole committed text, "vjk", and not just the typed "jk".
    EXPECT_EQ(vs().last_change.text, "vjk");
}

// "q" ends a recording only when no count is pending. After "2" it is an ordinary key, so the
// macro holds "2" and "q" and recording goes on.
TEST_F(VimTest, QWhileACountIsTypedIsRecorded) {
    cursor_on("A1");
    type_keys("qa2q");
    ASSERT_TRUE(vs().recording);
    EXPECT_EQ(vs().recording->second.size(), 2u);
}

// Enter commits through the grid's editor and not through vim's Escape. The mode must still fall
// back to Normal, or the following "j" would not be a motion.
TEST_F(VimTest, AfterEnterClosedTheEditorJMovesDown) {
    cursor_on("A1");
    type_keys("ix");
    press("enter");
    EXPECT_EQ(in("A1"), "x");
    EXPECT_EQ(cur(), at("A2"));
    type_keys("j");
    EXPECT_EQ(cur(), at("A3"));
    EXPECT_EQ(vim_mode_of(table), VimMode::Normal);
}

TEST_F(VimTest, VisualGAndGgKeepTheColumnAndExtend) {
    fill_rows('B', 1, 5);
    cursor_on("B3");
    // In Visual mode the motions move the cursor end and leave the anchor on B3. "G" makes the
    // selection B3:B5, then "gg" swings it over the anchor to B1:B3.
    type_keys("vG");
    EXPECT_EQ(cur(), at("B5"));
    EXPECT_EQ(table.view.selection_anchor, at("B3"));
    type_keys("gg");
    EXPECT_EQ(cur(), at("B1"));
    EXPECT_EQ(table.view.selection_anchor, at("B3"));
    EXPECT_EQ(vim_mode_of(table), VimMode::Visual);
}

TEST_F(VimTest, RegisterThenYankInVisualFillsTheRegister) {
    type("A1", "x");
    type("B1", "y");
    cursor_on("A1");
    // Choosing a register in the middle of a selection must not end Visual mode. The yank then
    // fills both "a" and the unnamed register, with a tab between the columns, and drops the
    // anchor.
    type_keys("vl\"ay");
    EXPECT_EQ(vs().named_registers.at('a'), "x\ty");
    EXPECT_EQ(vs().unnamed_register, "x\ty");
    EXPECT_EQ(vim_mode_of(table), VimMode::Normal);
    EXPECT_FALSE(table.view.selection_anchor);
}

TEST_F(VimTest, MarksJumpAndAMissingMarkDoesNothing) {
    cursor_on("B2");
    type_keys("'a");
    EXPECT_EQ(cur(), at("B2"));
    // The mark is set on B2, "jjl" moves away to C4, and the backtick returns to both the row and
    // the column of the mark.
    type_keys("mbjjl`b");
    EXPECT_EQ(cur(), at("B2"));
}

TEST_F(VimTest, VisualLineAboveTheAnchorSpansWholeRows) {
    cursor_on("B3");
    type_keys("V");
    const uint64_t last = table.view.visible_cols.back();
    EXPECT_EQ(table.view.selection_anchor, (Cell{2, 0}));
    EXPECT_EQ(cur(), (Cell{2, last}));
    // Going above the anchor row swaps the column ends: the cursor takes column 0 and the anchor
    // the last column. The rectangle still covers rows 2 and 3 from edge to edge.
    type_keys("k");
    EXPECT_EQ(cur(), (Cell{1, 0}));
    EXPECT_EQ(table.view.selection_anchor, (Cell{2, last}));
}

// "0" is a motion when no count is pending and a digit after one. "10j" from A1 therefore goes
// down ten rows to A11 and does not jump to column zero in between.
TEST_F(VimTest, ZeroMovesToColumnZeroOrExtendsTheCount) {
    cursor_on("C1");
    type_keys("0");
    EXPECT_EQ(cur(), at("A1"));
    type_keys("10j");
    EXPECT_EQ(cur(), at("A11"));
}

TEST_F(VimTest, CountsSaturateAndLoopsStopAtTheSheetsEdge) {
    const uint64_t last = table.view.visible_cols.back();
    type("C1", "c");
    table.set_cell_text(0, last, "z");
    cursor_on("C1");
    // The count has 23 digits, more than 64 bits can hold. It must saturate, not wrap to a small
    // number, and the clear must stop at the last visible column instead of looping over the
    // count.
    type_keys("99999999999999999999999x");
    EXPECT_EQ(in("C1"), "");
    EXPECT_FALSE(text_in(table, "C1").has_value() && !in("C1").empty());
    EXPECT_EQ(table.cell_input_text(0, last), "");
    EXPECT_EQ(cur(), at("C1"));
    type_keys("999999999j");
    EXPECT_EQ(cur().row, table.navigation_rows() - 1);
}

TEST_F(VimTest, CountsBeforeAndAfterTheOperatorMultiply) {
    // Every other column filled: each jump lands two columns on.
    for (size_t c = 0; c <= 60; c += 2) type(sheetcore::column_letters(c) + "1", "v");
    cursor_on("A1");
    // Used as a measuring stick: 23 jumps of two columns end on column 46, still short of the last
    // filled column, 60.
    type_keys("23w");
    const Cell landing = cur();
    ASSERT_GT(landing.col, 23u);
    cursor_on("A1");
    // The digits on both sides of the operator join into 23, so the delete reaches as far as "23w"
    // did. It includes the landing cell: columns 0 to 46 are emptied and column 48 keeps its text.
    type_keys("2d3w");
    for (uint64_t c = 0; c <= landing.col; ++c) EXPECT_EQ(table.cell_input_text(0, c), "") << c;
    EXPECT_EQ(table.cell_input_text(0, landing.col + 2), "v");
    EXPECT_EQ(cur(), at("A1"));
}

TEST_F(VimTest, ThreeDdDeletesThreeRowsAndOneUndoBringsThemBack) {
    fill_rows('A', 1, 5);
    cursor_on("A2");
    // Rows 2, 3 and 4 are removed and the rows below close up, so the old row 5 becomes row 2 and
    // A3 is empty.
    type_keys("3dd");
    EXPECT_EQ(in("A2"), "5");
    EXPECT_EQ(in("A3"), "");
    EXPECT_EQ(vs().last_change.kind, LastChange::Kind::DeleteRows);
    type_keys("u");
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(in("A" + std::to_string(r)), std::to_string(r));
}

TEST_F(VimTest, GGoesToRowNOrTheColumnsLastFilledRow) {
    fill_rows('A', 1, 5);
    fill_rows('B', 1, 2);
    cursor_on("B1");
    // Without a count the cursor's own column decides: B ends at row 2 although A runs to row 5.
    // With a count the row is taken as given, so "4G" lands on B4, an empty cell.
    type_keys("G");
    EXPECT_EQ(cur(), at("B2"));
    type_keys("4G");
    EXPECT_EQ(cur(), at("B4"));
}

TEST_F(VimTest, BraceMovesByBlocks) {
    fill_rows('A', 1, 3);
    fill_rows('A', 6, 7);
    cursor_on("A1");
    type_keys("}");
    EXPECT_EQ(cur(), at("A4")) << "from a filled cell: the first empty one";
    type_keys("}");
    EXPECT_EQ(cur(), at("A6")) << "from an empty cell: the first filled one";
    type_keys("}");
    EXPECT_EQ(cur(), at("A7")) << "nothing different below: the last data row";
    // Upwards from A7 the filled A6 is passed and the first empty cell, A5, is the stop.
    type_keys("{");
    EXPECT_EQ(cur(), at("A5"));
}

TEST_F(VimTest, DollarOnAnEmptyRowGoesToColumnZero) {
    type("C1", "x");
    cursor_on("D5");
    type_keys("$");
    EXPECT_EQ(cur(), at("A5"));
    cursor_on("A1");
    type_keys("$");
    EXPECT_EQ(cur(), at("C1"));
}

// A count survives the choice of a register, so "3\"a" leaves both pending at once. A single
// Escape must clear the two and the copy marker together, or the next command would inherit them.
TEST_F(VimTest, EscapeClearsCountRegisterAndCopyMarker) {
    type("A1", "x");
    cursor_on("A1");
    press("ctrl-c");
    ASSERT_TRUE(table.pointer.copy_marquee);
    type_keys("3\"a");
    EXPECT_EQ(vs().count, 3u);
    EXPECT_EQ(vs().selected_register, 'a');
    press("escape");
    EXPECT_FALSE(vs().count);
    EXPECT_FALSE(vs().selected_register);
    EXPECT_FALSE(table.pointer.copy_marquee);
}

TEST_F(VimTest, EnterWithACountMovesThatManyRows) {
    cursor_on("B1");
    type_keys("3");
    press("enter");
    EXPECT_EQ(cur(), at("B4"));
    press("backspace");
    // Backspace is a motion to the left here; it does not clear the cell.
    EXPECT_EQ(cur(), at("A4"));
}

TEST_F(VimTest, NamedRegisterYankThenPutUsesIt) {
    type("A1", "r1");
    type("B1", "x");
    type("A3", "other");
    cursor_on("A1");
    type_keys("\"ayy");
    EXPECT_EQ(vs().named_registers.at('a'), "r1\tx");
    EXPECT_EQ(vs().unnamed_register, "r1\tx");
    cursor_on("A3");
    // The second yank replaces the unnamed register but not "a". The following put can therefore
    // only produce "r1" if it reads the named register.
    type_keys("yy");
    EXPECT_EQ(vs().unnamed_register, "other");
    cursor_on("A5");
    type_keys("\"ap");
    EXPECT_EQ(in("A5"), "r1");
    EXPECT_EQ(in("B5"), "x");
}

TEST_F(VimTest, XAtTheLastVisibleColumnClearsOneCell) {
    const uint64_t last = table.view.visible_cols.back();
    table.set_cell_text(0, last, "z");
    table.set_cell_text(0, last - 1, "y");
    table.view.cursor = Cell{0, last};
    // The cursor is set by hand, so its position among the visible columns has to be set to match.
    table.view.cursor_view_col = table.view.visible_cols.size() - 1;
    // Only one cell lies to the right, counting the cursor's own. The count is cut to it, and the
    // block does not slide left to make up three cells: "y" stays and the register holds "z".
    type_keys("3x");
    EXPECT_EQ(table.cell_input_text(0, last), "");
    EXPECT_EQ(table.cell_input_text(0, last - 1), "y");
    EXPECT_EQ(vs().unnamed_register, "z");
}

TEST_F(VimTest, FiveDdOnTheLastDataRowDeletesOnlyIt) {
    fill_rows('A', 1, 3);
    cursor_on("A3");
    type_keys("5dd");
    EXPECT_EQ(vs().unnamed_register, "3");
    EXPECT_EQ(in("A2"), "2");
    EXPECT_EQ(in("A3"), "");
    // The count kept for "." is the number of rows really deleted, 1, and not the 5 that was
    // typed.
    EXPECT_EQ(vs().last_change.count, 1u);
}

// "o" is the grid's Insert Row Above below the cursor plus an edit: two
// steps, each taken back by one "u".
TEST_F(VimTest, OpenRowBelowThenUndoStepByStep) {
    fill_rows('A', 1, 2);
    cursor_on("A1");
    type_keys("o");
    EXPECT_EQ(vim_mode_of(table), VimMode::Insert);
    type_keys("new");
    press("escape");
    EXPECT_EQ(in("A2"), "new");
    EXPECT_EQ(in("A3"), "2");
    // The first "u" takes back the text but leaves the inserted row, so "2" is still in A3. The
    // second removes the row and "2" returns to A2.
    type_keys("u");
    EXPECT_EQ(in("A2"), "");
    EXPECT_EQ(in("A3"), "2");
    type_keys("u");
    EXPECT_EQ(in("A2"), "2");
    // "O" opens above the cursor row.
    cursor_on("A2");
    type_keys("Oabove");
    press("escape");
    EXPECT_EQ(in("A2"), "above");
    EXPECT_EQ(in("A3"), "2");
}

// With no yank made, the registers are empty and the put falls back to the clipboard, where a tab
// separates neighbouring cells.
TEST_F(VimTest, PutWithAnEmptyRegisterPastesTheClipboard) {
    ui::ClipboardItem item;
    item.text = "c1\tc2";
    queue->clipboard = item;
    cursor_on("B2");
    type_keys("p");
    EXPECT_EQ(in("B2"), "c1");
    EXPECT_EQ(in("C2"), "c2");
}

// After a Ctrl+C elsewhere, "p" of a yanked row puts the row's texts as
// they were yanked: its formula is not moved by the distance from the
// copied cell, and the copied cell's bold does not come along. With empty
// registers and the copy on the clipboard, "p" puts the copy itself, moved
// and bold, as Ctrl+V does.
TEST_F(VimTest, PutOfARegisterTakesNothingOfTheLastCopy) {
    type("A1", "=B1");
    type("B1", "5");
    cursor_on("A1");
    press("ctrl-b ctrl-c");
    type("A5", "=B5+1");
    type("B5", "7");
    cursor_on("A5");
    type_keys("yy");
    cursor_on("A10");
    type_keys("p");
    EXPECT_EQ(in("A10"), "=B5+1");
    EXPECT_EQ(in("B10"), "7");
    EXPECT_FALSE(table.format.cell_styles->count(at("A10"))) << "no style of the copied A1";

    cursor_on("A1");
    press("ctrl-c");
    // A filled unnamed register would win over the clipboard, so it is emptied to make "p" use the
    // copy. From A1 to D3 is three columns and two rows, which turns B1 into E3.
    vs().unnamed_register.clear();
    cursor_on("D3");
    type_keys("p");
    EXPECT_EQ(in("D3"), "=E3");
    EXPECT_TRUE(table.format.cell_styles->count(at("D3"))) << "the copy's own bold";
}

TEST_F(VimTest, RepeatAfterDjDeletesTwoRows) {
    fill_rows('A', 1, 6);
    cursor_on("A1");
    // "dj" works on whole rows: the cursor row and the one below. It removes rows 1 and 2, and "."
    // removes the two that moved up, leaving "5" and "6".
    type_keys("dj");
    EXPECT_EQ(in("A1"), "3");
    type_keys(".");
    EXPECT_EQ(in("A1"), "5");
    EXPECT_EQ(in("A2"), "6");
}

TEST_F(VimTest, RepeatAfterThreeXAndAfterR5) {
    for (const char* a1 : {"A1", "B1", "C1", "D1", "E1", "F1", "G1"}) type(a1, "v");
    cursor_on("A1");
    type_keys("3x");
    EXPECT_EQ(in("C1"), "");
    EXPECT_EQ(in("D1"), "v");
    cursor_on("D1");
    // The repeat keeps the count of 3: from D1 it clears D1 to F1, and G1 shows that it went no
    // further.
    type_keys(".");
    EXPECT_EQ(in("F1"), "");
    EXPECT_EQ(in("G1"), "v");
    cursor_on("A3");
    type_keys("r5");
    EXPECT_EQ(in("A3"), "5");
    EXPECT_EQ(cur(), at("A3"));
    cursor_on("B3");
    type_keys(".");
    EXPECT_EQ(in("B3"), "5");
}

TEST_F(VimTest, DOnAnEmptyTailActsOnTheCursorCell) {
    type("A1", "a");
    type("B1", "b");
    cursor_on("B1");
    type_keys("D");
    EXPECT_EQ(in("A1"), "a");
    EXPECT_EQ(in("B1"), "");
    EXPECT_EQ(vs().unnamed_register, "b");
    // What is remembered is the motion to the row's end and not a fixed width, so a repeat on
    // another row can measure that row anew.
    EXPECT_EQ(vs().last_change.motion, VimMotion::RowEnd);
}

TEST_F(VimTest, VisualChangeOverACutMergeGrowsToIt) {
    type("B2", "m");
    type("A3", "q");
    table.view.selection_anchor = at("B2");
    table.view.cursor = at("C3");
    // Merges B2:C3. The later selection A2:B2 covers just part of it, so the change has to widen
    // to A2:C3; the cleared A3, which was never selected, proves that it did. The editor opens at
    // the widened block's top left, A2.
    ASSERT_TRUE(table.merge_selection(MergeMode::All, false));
    cursor_on("A2");
    type_keys("vlc");
    EXPECT_EQ(in("B2"), "");
    EXPECT_EQ(in("A3"), "");
    EXPECT_EQ(table.edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(editing_state(table).edit_row, 1u);
    EXPECT_EQ(editing_state(table).edit_col, 0u);
    EXPECT_EQ(vim_mode_of(table), VimMode::Insert);
}

// A change clears its cells, then the typed text is committed on Escape:
// one "u" brings the old cells back whole, for a motion, a row ("cc"),
// the row's end ("C") and a visual block alike.
TEST_F(VimTest, AChangeUndoesInOneStep) {
    for (const char* keys : {"cw", "cc", "C", "vlc"}) {
        // Each command gets a fresh sheet because the last check depends on the undo history:
        // after the change is undone, the next step back must be the typing of "keep" into A2.
        KeySheet s;
        auto config = std::make_shared<GridKeyConfig>();
        config->vim_mode = true;
        s.table.keys.config = [config] { return std::shared_ptr<const GridKeyConfig>(config); };
        s.type("A1", "before");
        s.type("B1", "x1");
        s.type("C1", "y1");
        s.type("A2", "keep");
        s.cursor_on("B1");
        s.type_keys(keys);
        ASSERT_EQ(vim_mode_of(s.table), VimMode::Insert) << keys;
        EXPECT_EQ(text_in(s.table, "C1").value_or(""), "") << keys;
        s.type_keys("new");
        s.press("escape");
        // "cc" empties the whole row and edits its first cell, while the others start at the
        // cursor in B1. The comparison goes through std::string so that it compares text and not
        // pointers.
        EXPECT_EQ(text_in(s.table, keys == std::string("cc") ? "A1" : "B1"), "new") << keys;
        s.type_keys("u");
        EXPECT_EQ(text_in(s.table, "A1"), "before") << keys;
        EXPECT_EQ(text_in(s.table, "B1"), "x1") << keys;
        EXPECT_EQ(text_in(s.table, "C1"), "y1") << keys;
        EXPECT_EQ(text_in(s.table, "A2"), "keep") << keys;
        s.type_keys("u");
        EXPECT_EQ(text_in(s.table, "A2").value_or(""), "") << keys << ": the next \"u\" undoes the typing before";
    }
}

TEST_F(VimTest, YankedRowIsTabSeparatedWithFormulasAsText) {
    type("A1", "1");
    type("B1", "=A1+1");
    cursor_on("A1");
    type_keys("yy");
    ASSERT_TRUE(queue->clipboard);
    // The formula cell contributes its input text, not its result, so the clipboard reads as "1",
    // a tab and the formula. There is no HTML form beside it.
    EXPECT_EQ(queue->clipboard->text, "1\t" + table.cell_input_text(0, 1));
    EXPECT_EQ(table.cell_input_text(0, 1).substr(0, 1), "=");
    EXPECT_FALSE(queue->clipboard->html);
}

TEST_F(VimTest, SearchIgnoresCaseAndWraps) {
    type("C3", "xABCx");
    cursor_on("A1");
    type_keys("/");
    // An open but empty command line is an empty string; a closed one is no value at all, as
    // checked after Enter.
    EXPECT_EQ(table.frame.vim_command_line, "");
    EXPECT_EQ(table.frame.vim_command_prefix, '/');
    command("abc");
    EXPECT_EQ(cur(), at("C3"));
    EXPECT_FALSE(table.frame.vim_command_line);
    // Alone in the cursor cell: found after a full wrap.
    type_keys("n");
    EXPECT_EQ(cur(), at("C3"));
    // Full lower-casing beyond ASCII.
    type("D9", "STRASSE ÄRGER");
    cursor_on("A1");
    command("/ärger");
    EXPECT_EQ(cur(), at("D9"));
}

TEST_F(VimTest, BackwardSearchFromA1TriesTheLastCellFirst) {
    type("B2", "hit");
    type("Z5", "hit");
    cursor_on("A1");
    command("?hit");
    EXPECT_EQ(cur(), at("Z5"));
    // "n" repeats in the direction of the original search, here backwards from Z5 to B2. "N" goes
    // the other way and returns to Z5.
    type_keys("n");
    EXPECT_EQ(cur(), at("B2"));
    type_keys("N");
    EXPECT_EQ(cur(), at("Z5"));
}

// 60,000 texts: the search runs over the text map's chunks on the worker
// pool and still takes the nearest match in search order.
TEST_F(VimTest, LargeSheetSearchTakesTheNearestMatchBothWays) {
    std::vector<CellWrite> batch;
    for (uint64_t r = 0; r < 300; ++r)
        for (uint64_t c = 0; c < 200; ++c) batch.push_back({Cell{r, c}, "cell " + std::to_string(r * 200 + c)});
    // These two cells are already in the batch with "cell ..." texts, so the later write must win
    // for them to match.
    batch.push_back({Cell{10, 5}, "a Match"});
    batch.push_back({Cell{250, 100}, "MATCH b"});
    table.write_texts(batch, false);
    table.view.used_cols = 200;
    table.rebuild_visible_cols();
    // Starting at row 100 puts one match before the cursor and one after it. Whichever chunk
    // finishes first, forward must give row 250 and backward row 10.
    table.view.cursor = Cell{100, 0};
    table.view.cursor_view_row = 100;
    table.view.cursor_view_col = 0;
    command("/match");
    EXPECT_EQ(cur(), (Cell{250, 100}));
    type_keys("n");
    EXPECT_EQ(cur(), (Cell{10, 5})) << "wrapped";
    type_keys("N");
    EXPECT_EQ(cur(), (Cell{250, 100}));
    table.view.cursor = Cell{100, 0};
    command("?match");
    EXPECT_EQ(cur(), (Cell{10, 5}));
}

// A sheet with a data set is searched cell by cell over its rows, data
// cells and typed texts alike.
TEST_F(VimTest, SearchOverADataSetsRows) {
    std::vector<TextRow> rows;
    for (int i = 0; i < 50; ++i) rows.push_back({std::to_string(i), i == 37 ? "Needle here" : "hay"});
    table.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("rows", {"n", "label"}, std::move(rows))));
    type("D5", "another NEEDLE");
    cursor_on("A1");
    command("/needle");
    // D5 lies outside the two data columns but comes earlier in row order than the data match.
    // Item 37 sits on row 38 because row 0 is the header.
    EXPECT_EQ(cur(), at("D5"));
    type_keys("n");
    EXPECT_EQ(cur(), (Cell{38, 1})) << "the data row under the header";
    type_keys("N");
    EXPECT_EQ(cur(), at("D5"));
}

// Visual "p" puts over the selection; visual "r" writes one character
// into every selected cell, each as its own committed edit; each undone by
// one "u".
TEST_F(VimTest, VisualPutAndReplace) {
    type("A1", "1");
    type("B1", "2");
    type("A2", "x");
    type("B2", "y");
    cursor_on("A1");
    type_keys("yl");
    EXPECT_EQ(vs().unnamed_register, "1\t2");
    cursor_on("A2");
    type_keys("vlp");
    EXPECT_EQ(in("A2"), "1");
    EXPECT_EQ(in("B2"), "2");
    EXPECT_EQ(vim_mode_of(table), VimMode::Normal);
    // The clearing and the put are one change: one "u" brings back the
    // cells put over, one redo puts again.
    type_keys("u");
    EXPECT_EQ(in("A2"), "x");
    EXPECT_EQ(in("B2"), "y");
    press("ctrl-y");
    EXPECT_EQ(in("A2"), "1");
    EXPECT_EQ(in("B2"), "2");
    const size_t steps = table.history.undo_stack.size();
    cursor_on("A4");
    type_keys("vjlr7");
    for (const char* a1 : {"A4", "B4", "A5", "B5"}) EXPECT_EQ(in(a1), "7") << a1;
    // The block A4:B5 adds four entries to the undo stack, though a single "u" later takes them
    // back as a group.
    EXPECT_EQ(table.history.undo_stack.size(), steps + 4);
    EXPECT_EQ(cur(), at("A4"));
    EXPECT_FALSE(table.view.selection_anchor);
    // The four edits are one change for "u".
    type_keys("u");
    for (const char* a1 : {"A4", "B4", "A5", "B5"}) EXPECT_EQ(in(a1), "") << a1;
    EXPECT_EQ(in("A2"), "1") << "the put before stays";
}

TEST_F(VimTest, RowCommands) {
    struct Case {
        const char* cmd;
        const char* want;
    };
    // A signless or "+" number is an absolute row, so ":+12" goes to row 12, and 0 is raised to
    // row 1. A negative, missing, non-numeric or overflowing number leaves the cursor alone,
    // unlike a count before a motion, which saturates.
    for (const Case& c : {Case{":12", "C12"}, Case{":+12", "C12"}, Case{":0", "C1"}, Case{":-3", "C7"},
                          Case{":+", "C7"}, Case{":x", "C7"}, Case{":99999999999999999999999", "C7"}}) {
        cursor_on("C7");
        command(c.cmd);
        EXPECT_EQ(cur(), at(c.want)) << c.cmd;
    }
    type("A9", "x");
    cursor_on("C1");
    // Column C is empty, yet the cursor goes to row 9: ":$" uses the last data row of the sheet,
    // where "G" looks at the cursor's column.
    command(":$");
    EXPECT_EQ(cur(), at("C9"));
}

TEST_F(VimTest, SubstituteInTheRowOrTheWholeSheetSkippingFormulas) {
    type("A1", "aaa");
    type("B1", "xa");
    type("A2", "aa");
    type("A3", "=\"a\"&\"a\"");
    const std::string formula = in("A3");
    cursor_on("A1");
    const size_t steps = table.history.undo_stack.size();
    // Without "g" just the first match in each cell changes, and without "%" just the cursor's
    // row: "aaa" becomes "baa", "xa" becomes "xb", and A2 is untouched.
    command(":s/a/b/");
    EXPECT_EQ(in("A1"), "baa");
    EXPECT_EQ(in("B1"), "xb");
    EXPECT_EQ(in("A2"), "aa");
    EXPECT_EQ(table.history.undo_stack.size(), steps + 2) << "one committed edit per cell";
    // Now A1 goes from "baa" to "bbb" and A2 from "aa" to "bb". B1 has no "a" left, and A3 is a
    // formula, so neither is written.
    command(":%s/a/b/g");
    EXPECT_EQ(in("A1"), "bbb");
    EXPECT_EQ(in("A2"), "bb");
    EXPECT_EQ(in("A3"), formula);
    EXPECT_EQ(cur(), at("A1"));
    // Each substitution is one change: "u" takes back all its cells, the
    // row's substitution before it stays until the next "u".
    type_keys("u");
    EXPECT_EQ(in("A1"), "baa");
    EXPECT_EQ(in("B1"), "xb");
    EXPECT_EQ(in("A2"), "aa");
    type_keys("u");
    EXPECT_EQ(in("A1"), "aaa");
    EXPECT_EQ(in("B1"), "xa");
    EXPECT_EQ(in("A2"), "aa");
}

TEST_F(VimTest, SubstituteReplacementsAndRefusals) {
    struct Case {
        const char* before;
        const char* cmd;
        const char* after;
    };
    // The pattern is a regular expression. In the replacement, "&" and "\0" stand for the whole
    // match, "\1" and "\2" for groups, and "$1" is plain text. A backslash before the delimiter
    // does not escape it: "x\" is the replacement and the slash still closes it. A bad pattern or
    // an unknown group leaves the cell as it was.
    const Case cases[] = {
        {"x1", ":s#x#\\t#", "\t1"},      {"ab", ":s/(a)(b)/\\2\\1/", "ba"}, {"ab", ":s/a/&&/", "aab"},
        {"ab", ":s/a/$1/", "$1b"},        {"ab", ":s/a/\\&/", "&b"},         {"ab", ":s/a/\\\\/", "\\b"},
        {"ab", ":s/a/x\\/", "x\\b"},      {"ab", ":s/[/x/", "ab"},           {"ab", ":sa", "ab"},
        {"ab", ":s", "ab"},               {"ab", ":s/a/\\2/", "ab"},         {"AB", ":s/a/x/i", "xB"},
        {"AB", ":s/a/x/", "AB"},          {"a.a", ":s/a/b/g", "b.b"},        {"ab", ":s|a|\\0\\0|", "aab"},
    };
    for (const Case& c : cases) {
        type("A1", c.before);
        cursor_on("A1");
        command(c.cmd);
        EXPECT_EQ(in("A1"), c.after) << c.cmd;
    }
}

TEST(ParseSubstitute, DelimitersAndPieces) {
    EXPECT_FALSE(parse_substitute("sжaжbж")) << "a letter of another script";
    EXPECT_FALSE(parse_substitute("s1a1b1"));
    EXPECT_FALSE(parse_substitute("s٣a٣b")) << "a digit of another script";
    EXPECT_FALSE(parse_substitute("s//b/"));
    // The delimiter may be a character of several bytes, so the split cannot go byte by byte.
    // Letters and digits of any script are refused, as is an empty pattern, while a missing
    // replacement or missing flags count as empty.
    EXPECT_EQ(parse_substitute("%s→a→b→gi/x"), (SubstituteCommand{"a", "b", true, true, true}));
    EXPECT_EQ(parse_substitute("s/a"), (SubstituteCommand{"a", "", false, false, false}));
    EXPECT_EQ(parse_substitute("s/a/b/c/g")->replacement, "b");
    EXPECT_TRUE(parse_substitute("s/a/b/c/g")->global) << "the flags keep further delimiters";
}

TEST(VimReference, EightSections) {
    const auto& table = vim_reference();
    // Stops the test on a wrong size before the fixed index 7 is used below.
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[0].title, "Motions");
    EXPECT_EQ(table[7].rows.back().keys, "Ctrl / Cmd + key");
}

}  // namespace
}  // namespace datatable::testing
