// Array blocks after a row or column is put in or deleted through, beside,
// above or below them: every cell of the area shows what the sheet's texts
// show when typed into a fresh sheet, and Undo and Redo give the sheet
// before and after the edit.
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/typed_sheet.h"

#include "formula/references.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

// DeleteRow is the grid's Delete Row, which takes the blocks it cuts away
// first; DeleteRowMenu the menu's, which leaves them to the edit.
enum class Edit { RowAbove, RowBelow, ColLeft, ColRight, DeleteRow, DeleteRowMenu, DeleteCol };

// One edit checked against a sheet built without it. The addresses in `setup` and `cursor` are
// those before the edit, while `shown` uses the addresses after it: a formula typed in F7 is
// looked for in F6 once row 1 is deleted.
struct StructureBlockCase {
    // Shown in failure messages and turned by testing::case_name into the test's own name, so two
    // cases of one suite must not end up with the same one.
    const char* name;
    Texts setup;         // typed in this order
    const char* cursor;  // where the edit is run
    Edit edit;
    Texts shown;         // a few cells and what they show after the edit
};

// The non-empty cells of A1:J12 with their texts and what they show.
std::vector<std::string> structure_blocks_cells(const DataTable& t) { return testing::filled_cells(t, 12, 0, 10); }

// The queue is drained after each text, so the next text, or a reading of the cells, meets a sheet
// whose recalculation has run.
void structure_blocks_type(testing::KeySheet& s, const char* cell, const std::string& text) {
    s.type(cell, text);
    testing::drain(*s.queue, s.table);
}

// States the edit as data, apart from the grid command that carries it out, so the test can work
// out by itself where each typed cell should go. The fields are rows or columns, put in or
// deleted, and the zero-based places. A row put in below D3 has row index 2 + 1 = 3, so the new
// row is row 4.
formula::AxisEdit structure_blocks_axis_edit(const StructureBlockCase& c) {
    const Cell at = testing::at(c.cursor);
    switch (c.edit) {
        case Edit::RowAbove: return {true, true, {at.row}};
        case Edit::RowBelow: return {true, true, {at.row + 1}};
        case Edit::ColLeft: return {false, true, {at.col}};
        case Edit::ColRight: return {false, true, {at.col + 1}};
        case Edit::DeleteRow:
        case Edit::DeleteRowMenu: return {true, false, {at.row}};
        case Edit::DeleteCol: return {false, false, {at.col}};
    }
    // Each enumerator returns above; this only gives the function a value on the path after the
    // switch.
    return {};
}

// The commands take no address and work on the cursor and selection of the sheet, so the cursor
// must be set before this is called.
void structure_blocks_run(testing::KeySheet& s, Edit edit) {
    switch (edit) {
        case Edit::RowAbove: s.table.insert_row_above(); break;
        case Edit::RowBelow: s.table.insert_row_below(); break;
        case Edit::ColLeft: s.table.insert_col_left(); break;
        case Edit::ColRight: s.table.insert_col_right(); break;
        case Edit::DeleteRow: s.table.delete_selection_rows(); break;
        // ASSERT_FALSE leaves only this helper, not the test that called it; after a failure here
        // the drain below is skipped and the test body still goes on.
        case Edit::DeleteRowMenu: ASSERT_FALSE(s.table.delete_selected_rows()); break;
        case Edit::DeleteCol: s.table.delete_selection_cols(); break;
    }
    testing::drain(*s.queue, s.table);
}

class StructureBlocks : public ::testing::TestWithParam<StructureBlockCase> {};

// Compares three ways: the edited sheet with a fresh sheet typed from the edited texts, a few
// cells with values written by hand, and Undo and Redo with the snapshots taken around the edit.
// The hand-written values matter because the first comparison would pass if both sheets were wrong
// in the same way.
TEST_P(StructureBlocks, ShowWhatTheirTextsTypedAfreshShow) {
    const StructureBlockCase& c = GetParam();
    testing::KeySheet s;
    for (const auto& [cell, text] : c.setup) structure_blocks_type(s, cell, text);
    const std::vector<std::string> before = structure_blocks_cells(s.table);
    // Taken after the setup, whose own entries may already be on the stack, so that only the edit
    // is counted.
    const std::size_t depth = s.table.history.undo_stack.size();

    s.cursor_on(c.cursor);
    structure_blocks_run(s, c.edit);
    // The whole edit, with the blocks it takes away or lays out again, must be a single step; the
    // rounds below press ctrl-z once and expect everything back.
    ASSERT_EQ(s.table.history.undo_stack.size(), depth + 1) << c.name;
    const std::vector<std::string> after = structure_blocks_cells(s.table);

    // The same texts, at their new places, typed in the same order.
    const formula::AxisEdit edit = structure_blocks_axis_edit(c);
    testing::KeySheet fresh;
    for (const auto& [cell, text] : c.setup) {
        Cell to = testing::at(cell);
        // A cell in the deleted row or column has no new place and is not typed. With the anchor
        // row of D2 deleted, the fresh sheet gets only the SUM from F1, which shows 0.
        auto moved = edit.map(edit.rows ? to.row : to.col);
        if (!moved) continue;
        (edit.rows ? to.row : to.col) = *moved;
        // The text comes from the edited sheet and not from `setup`, since the edit rewrites
        // references: =A2:A4 must still show 2, 3, 4 after a row is put in above row 2. Finding no
        // text at the mapped place means the edit moved the cell elsewhere, and the test stops
        // before reading through the end iterator.
        auto now = s.table.content.cell_texts->find(to);
        ASSERT_NE(now, s.table.content.cell_texts->end()) << c.name << ", " << testing::name_of(to);
        structure_blocks_type(fresh, testing::name_of(to).c_str(), now->second);
    }
    EXPECT_EQ(after, structure_blocks_cells(fresh.table)) << c.name;
    for (const auto& [cell, value] : c.shown) EXPECT_EQ(testing::value_in(s.table, cell), value) << c.name << ", " << cell;

    // The second round undoes a sheet that Redo has built, which the first Undo does not cover.
    for (int round = 0; round < 2; ++round) {
        s.press("ctrl-z");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(structure_blocks_cells(s.table), before) << c.name << ", undone, round " << round;
        s.press("ctrl-y");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(structure_blocks_cells(s.table), after) << c.name << ", redone, round " << round;
    }
    // An unrelated edit leaves the blocks as they are.
    structure_blocks_type(s, "J12", "1");
    structure_blocks_type(fresh, "J12", "1");
    // J12 is the last corner of the compared area and no case uses it, so the typed 1 must appear
    // in both lists and nothing else may change.
    EXPECT_EQ(structure_blocks_cells(s.table), structure_blocks_cells(fresh.table)) << c.name << ", then J12 typed";
    EXPECT_FALSE(s.table.recalc.recalculating) << c.name;
}

// Each cell holds its own row number, so a result tells which row it was read from.
const Texts kStructureOneToFive = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"A5", "5"}};

// `first` is taken by value, so the shared number column is copied and stays unchanged. The
// numbers come first and are therefore typed before the formulas that read them.
Texts structure_blocks_with(Texts first, const Texts& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// A block keeps the size its formula gives: SEQUENCE(3) still fills D1:D3 after a row goes in or
// out through it. A range read follows its cells instead: with row 3 deleted, =A1:A5*2 reads 1, 2,
// 4, 5 and shows 2, 4, 8, 10, so the SUM is 24. Deleting the first row of A2:A4 is expected to
// give #REF!. SORT over D1:D4 loses one row of its range while SEQUENCE(4) refills, hence 3, 2, 1.
// Three edits run both as DeleteRow and as DeleteRowMenu and must show the same.
INSTANTIATE_TEST_SUITE_P(
    Rows, StructureBlocks,
    ::testing::Values(
        StructureBlockCase{"SEQUENCE, a row put in above its second cell",
                           {{"D1", "=SEQUENCE(3)"}, {"F1", "=SUM(D1:D5)"}}, "A2", Edit::RowAbove,
                           {{"D1", "1"}, {"D2", "2"}, {"D3", "3"}, {"D4", ""}, {"F1", "6"}}},
        StructureBlockCase{"SEQUENCE, its second row deleted", {{"D1", "=SEQUENCE(3)"}, {"F1", "=SUM(D1:D5)"}},
                           "D2", Edit::DeleteRow, {{"D1", "1"}, {"D2", "2"}, {"D3", "3"}, {"F1", "6"}}},
        StructureBlockCase{"SEQUENCE, its second row deleted from the menu",
                           {{"D1", "=SEQUENCE(3)"}, {"F1", "=SUM(D1:D5)"}}, "D2", Edit::DeleteRowMenu,
                           {{"D1", "1"}, {"D2", "2"}, {"D3", "3"}, {"F1", "6"}}},
        StructureBlockCase{"SEQUENCE, its anchor row deleted", {{"D2", "=SEQUENCE(3)"}, {"F1", "=SUM(D1:D5)"}},
                           "D2", Edit::DeleteRow, {{"D2", ""}, {"D3", ""}, {"F1", "0"}}},
        StructureBlockCase{"SEQUENCE, a row put in below it", {{"D1", "=SEQUENCE(3)"}, {"F1", "=SUM(D1:D5)"}},
                           "D3", Edit::RowBelow, {{"D3", "3"}, {"D4", ""}, {"F1", "6"}}},
        StructureBlockCase{"SEQUENCE below the deleted row moves whole", {{"D4", "=SEQUENCE(2)"}, {"F7", "=SUM(D2:D6)"}},
                           "A1", Edit::DeleteRow, {{"D3", "1"}, {"D4", "2"}, {"F6", "3"}}},
        StructureBlockCase{"a range read through arithmetic, its first row deleted",
                           structure_blocks_with(kStructureOneToFive, {{"D1", "=A2:A4"}}), "A2", Edit::DeleteRow,
                           {{"D1", "#REF!"}, {"D2", ""}, {"D3", ""}}},
        StructureBlockCase{"a range read through arithmetic, its first row deleted from the menu",
                           structure_blocks_with(kStructureOneToFive, {{"D1", "=A2:A4"}}), "A2", Edit::DeleteRowMenu,
                           {{"D1", "#REF!"}, {"D2", ""}, {"D3", ""}}},
        StructureBlockCase{"a range read, a row deleted inside it from the menu",
                           structure_blocks_with(kStructureOneToFive, {{"C2", "=A1:A5*2"}, {"F1", "=SUM(C1:C8)"}}),
                           "A3", Edit::DeleteRowMenu, {{"C2", "2"}, {"C5", "10"}, {"C6", ""}, {"F1", "24"}}},
        StructureBlockCase{"a range read through arithmetic, a row put in above it",
                           structure_blocks_with(kStructureOneToFive, {{"D1", "=A2:A4"}}), "A2", Edit::RowAbove,
                           {{"D1", "2"}, {"D2", "3"}, {"D3", "4"}, {"D4", ""}}},
        StructureBlockCase{"a range read through arithmetic, a row put in inside it",
                           structure_blocks_with(kStructureOneToFive, {{"D1", "=A2:A4*10"}}), "A3", Edit::RowAbove,
                           {{"D1", "20"}, {"D3", "30"}, {"D4", "40"}, {"D5", ""}}},
        StructureBlockCase{"a range read, a row deleted inside it",
                           structure_blocks_with(kStructureOneToFive, {{"C2", "=A1:A5*2"}, {"F1", "=SUM(C1:C8)"}}),
                           "A3", Edit::DeleteRow, {{"C2", "2"}, {"C5", "10"}, {"C6", ""}, {"F1", "24"}}},
        StructureBlockCase{"a block reading a block, a row put in inside both",
                           {{"D1", "=SEQUENCE(3)"}, {"F1", "=D1:D3*10"}, {"H1", "=SUM(F1:F6)"}}, "A2",
                           Edit::RowAbove, {{"D3", "3"}, {"F1", "10"}, {"F3", "30"}, {"H1", "60"}}},
        StructureBlockCase{"SORT of a block, its middle row deleted",
                           {{"D1", "=SEQUENCE(4)"}, {"E1", "=SORT(D1:D4,1,-1)"}}, "A2", Edit::DeleteRow,
                           {{"E1", "3"}, {"E3", "1"}, {"E4", ""}}},
        StructureBlockCase{"a text moving into a block's area refuses it",
                           {{"D4", "x"}, {"D1", "=SEQUENCE(3)"}}, "A2", Edit::DeleteRow,
                           {{"D1", "#SPILL!"}, {"D2", ""}, {"D3", "x"}}},
        StructureBlockCase{"a refused block, a row put in inside its area",
                           {{"D2", "x"}, {"D1", "=SEQUENCE(3)"}}, "D1", Edit::RowBelow,
                           {{"D1", "#SPILL!"}, {"D3", "x"}}},
        StructureBlockCase{"a refused block, a row put in far below it",
                           structure_blocks_with(kStructureOneToFive, {{"D2", "x"}, {"D1", "=A1:A3*2"}}), "A9",
                           Edit::RowAbove, {{"D1", "#SPILL!"}, {"D2", "x"}, {"D3", ""}}}),
    [](const ::testing::TestParamInfo<StructureBlockCase>& info) { return testing::case_name(info.param.name); });

// The same rules across columns. SEQUENCE(2,2) holds 1, 2 over 3, 4; with column B deleted it
// moves from D1 to C1, so D2 shows 4 and the SUM, now in G1, shows 10. For SORT, deleting column B
// leaves the rows 1, 3 and 4, 6; sorted downwards by their first column they give 4, 6 over 1, 3
// from D1, and F1 and F2 must be left empty.
INSTANTIATE_TEST_SUITE_P(
    Columns, StructureBlocks,
    ::testing::Values(
        StructureBlockCase{"SEQUENCE across, a column put in inside it",
                           {{"D1", "=SEQUENCE(1,3)"}, {"D3", "=SUM(D1:H1)"}}, "E1", Edit::ColLeft,
                           {{"D1", "1"}, {"E1", "2"}, {"F1", "3"}, {"G1", ""}, {"D3", "6"}}},
        StructureBlockCase{"SEQUENCE across, its middle column deleted",
                           {{"D1", "=SEQUENCE(1,3)"}, {"D3", "=SUM(D1:H1)"}}, "E1", Edit::DeleteCol,
                           {{"D1", "1"}, {"E1", "2"}, {"F1", "3"}, {"D3", "6"}}},
        StructureBlockCase{"a square block right of the deleted column moves whole",
                           {{"D1", "=SEQUENCE(2,2)"}, {"H1", "=SUM(D1:E2)"}}, "B1", Edit::DeleteCol,
                           {{"C1", "1"}, {"D2", "4"}, {"G1", "10"}}},
        StructureBlockCase{"a square block, a column put in right of its first",
                           {{"D1", "=SEQUENCE(2,2)"}, {"H1", "=SUM(D1:F2)"}}, "D1", Edit::ColRight,
                           {{"D1", "1"}, {"E1", "2"}, {"E2", "4"}, {"F1", ""}, {"I1", "10"}}},
        StructureBlockCase{"SORT of two rows, a column deleted inside them",
                           {{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"A2", "4"}, {"B2", "5"}, {"C2", "6"},
                            {"E1", "=SORT(A1:C2,1,-1)"}},
                           "B1", Edit::DeleteCol, {{"D1", "4"}, {"E1", "6"}, {"E2", "3"}, {"F1", ""}, {"F2", ""}}}),
    [](const ::testing::TestParamInfo<StructureBlockCase>& info) { return testing::case_name(info.param.name); });

}  // namespace
}  // namespace datatable
