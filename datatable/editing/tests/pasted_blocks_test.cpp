// Array formulas that arrive by a fill (Ctrl+D, Ctrl+R) or a paste (Ctrl+C,
// Ctrl+V) through the grid's keys: every cell the step writes ends as its
// moved text typed into that cell ends, block and "#SPILL!" alike. The
// same texts are typed into a fresh sheet, one after another, and both
// sheets are compared cell by cell; Undo gives the sheet before the step
// and Redo the step's sheet again.
#include "datatable/editing/commit.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

struct BlockStepCase {
    const char* name;
    Texts setup;              // typed first, on both sheets
    const char* keys;         // "ctrl-d", "ctrl-r", "ctrl-c", "f4", "ctrl-d-f4" or "drag" (the fill handle)
    const char* from;         // the selection's cursor cell
    const char* to;           // the selection's other corner
    const char* paste_at;     // where a copy is pasted or the handle dropped, else null
    Texts typed;              // the texts the step writes, in its order
    Texts expected;           // some cells as they must show
};

// Every cell of A1:L8 with its text and what it shows.
std::vector<std::string> pasted_blocks_cells(const DataTable& t) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < 8; ++r) {
        for (uint64_t c = 0; c < 12; ++c) {
            auto text = t.content.cell_texts->find(Cell{r, c});
            out.push_back(testing::name_of(Cell{r, c}) + " '" +
                          (text == t.content.cell_texts->end() ? std::string() : text->second) +
                          "' = " + t.stored_value_text(r, c));
        }
    }
    return out;
}

void pasted_blocks_type_all(testing::KeySheet& s, const Texts& texts) {
    for (const auto& [cell, text] : texts) {
        s.type(cell, text);
        testing::drain(*s.queue, s.table);
    }
}

class PastedBlocks : public ::testing::TestWithParam<BlockStepCase> {};

TEST_P(PastedBlocks, EndAsTheirTextsTypedIntoTheCells) {
    const BlockStepCase& c = GetParam();
    testing::KeySheet keyed, typed;
    pasted_blocks_type_all(keyed, c.setup);
    pasted_blocks_type_all(typed, c.setup);
    // "ctrl-d-f4": a fill, then the same step repeated at `paste_at`; the
    // first half of `typed` is the fill's, checked before the undo.
    const bool fill_then_repeat = std::string_view(c.keys) == "ctrl-d-f4";
    const std::size_t first_step = fill_then_repeat ? c.typed.size() / 2 : 0;
    pasted_blocks_type_all(typed, Texts(c.typed.begin(), c.typed.begin() + first_step));
    if (fill_then_repeat) {
        keyed.cursor_on(c.from);
        keyed.table.view.selection_anchor = testing::at(c.to);
        keyed.press("ctrl-d");
        testing::drain(*keyed.queue, keyed.table);
    }
    const std::size_t keyed_depth = keyed.table.history.undo_stack.size();
    const std::size_t typed_depth = typed.table.history.undo_stack.size();
    pasted_blocks_type_all(typed, Texts(c.typed.begin() + first_step, c.typed.end()));

    if (std::string_view(c.keys) == "drag") {
        // The fill handle of the selection dragged to `paste_at`.
        keyed.table.view.selection_anchor = testing::at(c.from);
        keyed.table.view.cursor = testing::at(c.to);
        keyed.table.on_fill_handle_down(1);
        const Cell drop = testing::at(c.paste_at);
        keyed.table.drag_over_cell(drop.row, drop.col);
        keyed.table.handle_mouse_up();
    } else if (fill_then_repeat) {
        keyed.cursor_on(c.paste_at);
        keyed.press("f4");
    } else {
        keyed.cursor_on(c.from);
        keyed.table.view.selection_anchor = testing::at(c.to);
        keyed.press(c.keys);
    }
    if (c.paste_at && std::string_view(c.keys) == "ctrl-c") {
        keyed.cursor_on(c.paste_at);
        keyed.press("ctrl-v");
    }
    testing::drain(*keyed.queue, keyed.table);
    EXPECT_EQ(pasted_blocks_cells(keyed.table), pasted_blocks_cells(typed.table)) << c.name;
    for (const auto& [cell, want] : c.expected) EXPECT_EQ(testing::value_in(keyed.table, cell), want) << c.name << ", " << cell;

    // The step undoes as one; the typed texts one by one.
    keyed.press("ctrl-z");
    testing::drain(*keyed.queue, keyed.table);
    EXPECT_EQ(keyed.table.history.undo_stack.size(), keyed_depth) << c.name;
    while (typed.table.history.undo_stack.size() > typed_depth) {
        typed.press("ctrl-z");
        testing::drain(*typed.queue, typed.table);
    }
    EXPECT_EQ(pasted_blocks_cells(keyed.table), pasted_blocks_cells(typed.table)) << c.name << ", undone";
    keyed.press("ctrl-y");
    testing::drain(*keyed.queue, keyed.table);
    EXPECT_TRUE(keyed.table.history.redo_stack.empty()) << c.name;
    while (!typed.table.history.redo_stack.empty()) {
        typed.press("ctrl-y");
        testing::drain(*typed.queue, typed.table);
    }
    EXPECT_EQ(pasted_blocks_cells(keyed.table), pasted_blocks_cells(typed.table)) << c.name << ", redone";
    EXPECT_FALSE(keyed.table.recalc.recalculating) << c.name;
}

// A1:A3 hold 3, 1, 2 and B1:B3 ten times them.
Texts pasted_blocks_setup(Texts more) {
    Texts out = {{"A1", "3"}, {"A2", "1"}, {"A3", "2"}, {"B1", "=A1*10"}, {"B2", "=A2*10"}, {"B3", "=A3*10"}};
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PastedBlocks,
    ::testing::Values(
        BlockStepCase{"SORT filled right", pasted_blocks_setup({{"D1", "=SORT(A1:A3)"}}), "ctrl-r", "D1", "E1",
                      nullptr, {{"E1", "=SORT(B1:B3)"}}, {{"D1", "1"}, {"E1", "10"}, {"E2", "20"}, {"E3", "30"}}},
        // Each anchor the fill writes takes a spilled cell of the block to
        // its left, which then shows "#SPILL!"; E1 sorts C1:D1, two errors.
        BlockStepCase{"SORT over a row filled right over its own block",
                      {{"A1", "=9"}, {"A2", "=5"}, {"B1", "=A2"}, {"C1", "=SORT(A1:B1)"}}, "ctrl-r", "C1", "E1", nullptr,
                      {{"D1", "=SORT(B1:C1)"}, {"E1", "=SORT(C1:D1)"}},
                      {{"C1", "#SPILL!"}, {"D1", "#SPILL!"}, {"E1", "#SPILL!"}, {"F1", "#SPILL!"}}},
        BlockStepCase{"array arithmetic filled down over its own block", pasted_blocks_setup({{"C1", "=A1:A2*2"}}),
                      "ctrl-d", "C1", "C3", nullptr, {{"C2", "=A2:A3*2"}, {"C3", "=A3:A4*2"}}, {{"C3", "4"}}},
        BlockStepCase{"UNIQUE filled down over its own block", pasted_blocks_setup({{"E1", "=UNIQUE(A1:A3)"}}),
                      "ctrl-d", "E1", "E2", nullptr, {{"E2", "=UNIQUE(A2:A4)"}}, {{"E1", "#SPILL!"}}},
        BlockStepCase{"SEQUENCE filled down twice", pasted_blocks_setup({{"E1", "=SEQUENCE(2)"}}), "ctrl-d", "E1",
                      "E3", nullptr, {{"E2", "=SEQUENCE(2)"}, {"E3", "=SEQUENCE(2)"}},
                      {{"E3", "1"}, {"E4", "2"}}},
        BlockStepCase{"FILTER filled right", pasted_blocks_setup({{"J1", "=FILTER(A1:A3,A1:A3>1)"}}), "ctrl-r", "J1",
                      "K1", nullptr, {{"K1", "=FILTER(B1:B3,B1:B3>1)"}}, {{"J1", "3"}, {"K1", "30"}, {"K3", "20"}}},
        BlockStepCase{"SORT copied and pasted",
                      pasted_blocks_setup({{"C1", "5"}, {"C2", "4"}, {"C3", "6"}, {"H1", "=SORT(B1:B3)"}}), "ctrl-c",
                      "H1", "H1", "I1", {{"I1", "=SORT(C1:C3)"}}, {{"H1", "10"}, {"I1", "4"}, {"I3", "6"}}},
        BlockStepCase{"a plain formula and a block pasted into another block",
                      pasted_blocks_setup({{"C1", "=B1+1"}, {"D1", "=SORT(A1:A3)"}}), "ctrl-c", "B1", "D1", "B2",
                      {{"B2", "=A2*10"}, {"C2", "=B2+1"}, {"D2", "=SORT(A2:A4)"}},
                      {{"C2", "11"}, {"D1", "#SPILL!"}}},
        BlockStepCase{"a number pasted over an anchor", pasted_blocks_setup({{"C1", "7"}, {"D1", "=SORT(A1:A3)"}}),
                      "ctrl-c", "C1", "C1", "D1", {{"D1", "7"}}, {{"D1", "7"}, {"D2", ""}}},
        BlockStepCase{"an empty cell pasted over an anchor, a text over a spilled cell",
                      pasted_blocks_setup({{"C2", "x"}, {"D1", "=SORT(A1:A3)"}, {"E1", "=SUM(D1:D3)"}}), "ctrl-c",
                      "C1", "C2", "D1", {{"D1", ""}, {"D2", "x"}}, {{"D1", ""}, {"D3", ""}, {"E1", "0"}}},
        BlockStepCase{"a text pasted over a spilled cell", pasted_blocks_setup({{"C2", "x"}, {"D1", "=SORT(A1:A3)"}}),
                      "ctrl-c", "C2", "C2", "D2", {{"D2", "x"}}, {{"D1", "#SPILL!"}, {"D2", "x"}}},
        BlockStepCase{"a plain formula pasted over array arithmetic",
                      pasted_blocks_setup({{"C1", "=A1+1"}, {"G1", "=A1:A3*2"}}), "ctrl-c", "C1", "C1", "G1",
                      {{"G1", "=E1+1"}}, {{"G1", "1"}, {"G2", ""}}},
        BlockStepCase{"a pasted block blocked by a text", pasted_blocks_setup({{"D1", "=SORT(A1:A3)"}, {"E2", "x"}}),
                      "ctrl-c", "D1", "D1", "E1", {{"E1", "=SORT(B1:B3)"}}, {{"E1", "#SPILL!"}, {"D3", "3"}}},
        BlockStepCase{"SORT dragged down by the fill handle", pasted_blocks_setup({{"H1", "=SORT(B1:B3)"}}), "drag",
                      "H1", "H1", "H3", {{"H2", "=SORT(B2:B4)"}, {"H3", "=SORT(B3:B5)"}}, {{"H1", "#SPILL!"}}},
        BlockStepCase{"FILTER dragged right by the fill handle",
                      pasted_blocks_setup({{"J1", "=FILTER(A1:A3,A1:A3>1)"}}), "drag", "J1", "J1", "L1",
                      {{"K1", "=FILTER(B1:B3,B1:B3>1)"}, {"L1", "=FILTER(C1:C3,C1:C3>1)"}}, {{"K1", "30"}, {"K3", "20"}}},
        BlockStepCase{"a lambda block pasted", pasted_blocks_setup({{"L1", "=MAP($A$1:$A$3,LAMBDA(x,x*2))"}}),
                      "ctrl-c", "L1", "L1", "L5", {{"L5", "=MAP($A$1:$A$3,LAMBDA(x,x*2))"}},
                      {{"L5", "6"}, {"L7", "4"}}},
        BlockStepCase{"SEQUENCE filled down over its whole block", {{"A1", "=SEQUENCE(3)"}}, "ctrl-d", "A1", "A3",
                      nullptr, {{"A2", "=SEQUENCE(3)"}, {"A3", "=SEQUENCE(3)"}},
                      {{"A1", "#SPILL!"}, {"A2", "#SPILL!"}, {"A5", "3"}}},
        BlockStepCase{"SEQUENCE dragged down over its whole block", {{"A1", "=SEQUENCE(3)"}}, "drag", "A1", "A1",
                      "A3", {{"A2", "=SEQUENCE(3)"}, {"A3", "=SEQUENCE(3)"}}, {{"A1", "#SPILL!"}, {"A5", "3"}}},
        // Repeat last action (F4) writes the last step's texts at the cursor.
        BlockStepCase{"a typed SEQUENCE repeated", {{"A1", "=SEQUENCE(3)"}}, "f4", "C2", "C2", nullptr,
                      {{"C2", "=SEQUENCE(3)"}}, {{"C2", "1"}, {"C4", "3"}, {"A3", "3"}}},
        BlockStepCase{"a typed SORT repeated into a blocked cell",
                      pasted_blocks_setup({{"F2", "x"}, {"D1", "=SORT(A1:A3)"}}), "f4", "F1", "F1", nullptr,
                      {{"F1", "=SORT(A1:A3)"}}, {{"F1", "#SPILL!"}, {"D3", "3"}}},
        BlockStepCase{"a fill of a plain formula and a block repeated",
                      pasted_blocks_setup({{"C1", "=B1+1"}, {"D1", "=SORT(A1:A3)"}}), "ctrl-d-f4", "C1", "D2",
                      "G1", {{"C2", "=B2+1"}, {"D2", "=SORT(A2:A4)"}, {"G1", "=B2+1"}, {"H1", "=SORT(A2:A4)"}},
                      {{"G1", "11"}, {"H1", "1"}, {"H2", "2"}}}),
    [](const ::testing::TestParamInfo<BlockStepCase>& info) { return testing::case_name(info.param.name); });

}  // namespace
}  // namespace datatable
