// Undo and Redo of typed array formulas: after each Ctrl+Z and Ctrl+Y the
// sheet shows what the same texts, as far as the history reaches, show when
// typed into a fresh sheet. Blocks typed over another block's spilled cell
// and formulas that ended in "#SPILL!" are among them; a random block comes
// back with the numbers it had drawn.
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

struct BlockUndoCase {
    const char* name;
    Texts setup;  // typed first, never undone
    Texts steps;  // typed after, undone and redone
};

// Every cell of A1:H8 with its text and what it shows.
std::vector<std::string> block_undo_cells(const DataTable& t) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < 8; ++r) {
        for (uint64_t c = 0; c < 8; ++c) {
            auto text = t.content.cell_texts->find(Cell{r, c});
            out.push_back(testing::name_of(Cell{r, c}) + " '" +
                          (text == t.content.cell_texts->end() ? std::string() : text->second) +
                          "' = " + t.stored_value_text(r, c));
        }
    }
    return out;
}

// The setup and the first `n` steps typed into a fresh sheet.
std::vector<std::string> block_undo_typed(const BlockUndoCase& c, std::size_t n) {
    testing::KeySheet s;
    for (const auto& [cell, text] : c.setup) {
        s.type(cell, text);
        testing::drain(*s.queue, s.table);
    }
    for (std::size_t i = 0; i < n; ++i) {
        s.type(c.steps[i].first, c.steps[i].second);
        testing::drain(*s.queue, s.table);
    }
    return block_undo_cells(s.table);
}

class BlockUndo : public ::testing::TestWithParam<BlockUndoCase> {};

TEST_P(BlockUndo, EachStateIsItsTextsTypedAfresh) {
    const BlockUndoCase& c = GetParam();
    const std::size_t n = c.steps.size();
    std::vector<std::vector<std::string>> want;
    for (std::size_t i = 0; i <= n; ++i) want.push_back(block_undo_typed(c, i));

    testing::KeySheet s;
    for (const auto& [cell, text] : c.setup) {
        s.type(cell, text);
        testing::drain(*s.queue, s.table);
    }
    const std::size_t depth = s.table.history.undo_stack.size();
    for (const auto& [cell, text] : c.steps) {
        s.type(cell, text);
        testing::drain(*s.queue, s.table);
    }
    ASSERT_EQ(block_undo_cells(s.table), want[n]) << c.name << ", typed";
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = n; i > 0; --i) {
            s.press("ctrl-z");
            testing::drain(*s.queue, s.table);
            EXPECT_EQ(block_undo_cells(s.table), want[i - 1]) << c.name << ", round " << round << ", undone to " << i - 1;
        }
        EXPECT_EQ(s.table.history.undo_stack.size(), depth) << c.name;
        for (std::size_t i = 1; i <= n; ++i) {
            s.press("ctrl-y");
            testing::drain(*s.queue, s.table);
            EXPECT_EQ(block_undo_cells(s.table), want[i]) << c.name << ", round " << round << ", redone to " << i;
        }
    }
    EXPECT_FALSE(s.table.recalc.recalculating) << c.name;
}

// A1:A3 hold 3, 1, 2 and B1:B3 ten times them.
Texts block_undo_setup(Texts more) {
    Texts out = {{"A1", "3"}, {"A2", "1"}, {"A3", "2"}, {"B1", "=A1*10"}, {"B2", "=A2*10"}, {"B3", "=A3*10"}};
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockUndo,
    ::testing::Values(
        BlockUndoCase{"SORT typed over another SORT's spilled cell", block_undo_setup({}),
                      {{"D1", "=SORT(A1:A3)"}, {"D2", "=SORT(B1:B3)"}}},
        BlockUndoCase{"SEQUENCE typed over another SEQUENCE's spilled cell", block_undo_setup({}),
                      {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQUENCE(2,2)"}}},
        BlockUndoCase{"a text typed over a spilled cell", block_undo_setup({}),
                      {{"D1", "=SORT(A1:A3)"}, {"D3", "x"}}},
        BlockUndoCase{"a text typed over an anchor", block_undo_setup({}),
                      {{"D1", "=SORT(A1:A3)"}, {"D1", "x"}, {"D2", "=SORT(B1:B3)"}}},
        BlockUndoCase{"SORT blocked by a text", block_undo_setup({{"D2", "x"}}), {{"D1", "=SORT(A1:A3)"}}},
        BlockUndoCase{"UNIQUE blocked by a text, then the text cleared", block_undo_setup({{"E3", "x"}}),
                      {{"E1", "=UNIQUE(A1:A3)"}, {"E3", ""}}},
        BlockUndoCase{"array arithmetic blocked by another block", block_undo_setup({{"C2", "=SEQUENCE(2)"}}),
                      {{"C1", "=A1:A3*2"}}}));

// A block typed over another block's cell: the other block loses its area
// and shows "#SPILL!", also when one of the two anchors is cleared later.
INSTANTIATE_TEST_SUITE_P(
    OverAnotherBlock, BlockUndo,
    ::testing::Values(
        BlockUndoCase{"array arithmetic typed over another block's spilled cell", block_undo_setup({}),
                      {{"C1", "=A1:A3*2"}, {"C2", "=B1:B2+1"}}},
        BlockUndoCase{"... then the pushed-aside anchor cleared", block_undo_setup({}),
                      {{"C1", "=A1:A3*2"}, {"C2", "=B1:B2+1"}, {"C1", ""}}},
        BlockUndoCase{"SEQUENCE over a spilled cell, then the first anchor cleared", block_undo_setup({}),
                      {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQUENCE(2,2)"}, {"E1", ""}}},
        BlockUndoCase{"SEQUENCE over a spilled cell, then its own anchor cleared", block_undo_setup({}),
                      {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQUENCE(2,2)"}, {"E3", ""}}},
        BlockUndoCase{"array arithmetic over a text block's spilled cell", block_undo_setup({}),
                      {{"E1", "=SEQUENCE(3)"}, {"E2", "=A2:A3*2"}}},
        BlockUndoCase{"a text block over a value block's spilled cell", block_undo_setup({}),
                      {{"C1", "=A1:A3*2"}, {"C3", "=SEQUENCE(1,2)"}}},
        BlockUndoCase{"a value block over a text block's spilled cell", block_undo_setup({}),
                      {{"E1", "=SEQUENCE(3)"}, {"E3", "=A2:A3*2"}}},
        BlockUndoCase{"a value block over a value block's spilled cell", block_undo_setup({}),
                      {{"C1", "=A1:A3*2"}, {"C3", "=A1:A2+1"}}},
        BlockUndoCase{"a linear sequence over a text block's spilled cell", block_undo_setup({}),
                      {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQ.LINEAR(0, 1, 3)"}}}));

// The later anchor wins: "=B1:B2+1" in C2 pushes C1's block aside and
// spills over C3, which C1 gave up; cleared, it gives C1 its area back.
INSTANTIATE_TEST_SUITE_P(
    ClearedAfterPushingAside, BlockUndo,
    ::testing::Values(BlockUndoCase{"the anchor typed over the block, cleared", block_undo_setup({}),
                                    {{"C1", "=A1:A3*2"}, {"C2", "=B1:B2+1"}, {"C2", ""}}}));

// A block refused as "#SPILL!" spills again once the cell in its way is
// emptied, whether it was refused when typed or pushed aside later; of two
// blocks waiting for the same cell, the upper one takes it.
INSTANTIATE_TEST_SUITE_P(
    FreedArea, BlockUndo,
    ::testing::Values(
        BlockUndoCase{"SEQUENCE pushed aside by a text, the text cleared", block_undo_setup({}),
                      {{"D1", "=SEQUENCE(3)"}, {"D2", "x"}, {"D2", ""}}},
        BlockUndoCase{"SORT refused by a text, the text cleared", block_undo_setup({{"D2", "x"}}),
                      {{"D1", "=SORT(A1:A3)"}, {"D2", ""}}},
        BlockUndoCase{"FILTER refused, the text cleared", block_undo_setup({}),
                      {{"D2", "x"}, {"D1", "=FILTER(A1:A3,A1:A3>1)"}, {"D2", ""}}},
        BlockUndoCase{"array arithmetic pushed aside, the text cleared", block_undo_setup({}),
                      {{"D1", "=A1:A3*2"}, {"D3", "x"}, {"D3", ""}}},
        BlockUndoCase{"a linear sequence pushed aside, the text cleared", block_undo_setup({}),
                      {{"D1", "=SEQ.LINEAR(0, 1, 3)"}, {"D2", "x"}, {"D2", ""}}},
        BlockUndoCase{"a block refused by another block, that block's anchor cleared", block_undo_setup({}),
                      {{"D2", "=SEQUENCE(1,2)"}, {"D1", "=A1:A3*2"}, {"D2", ""}}},
        BlockUndoCase{"two blocks waiting for one cell", block_undo_setup({{"D3", "x"}}),
                      {{"D1", "=SEQUENCE(3)"}, {"C3", "=SEQUENCE(1,2)"}, {"D3", ""}}}));

// What the typed texts show, cell by cell: every cell of A1:H8 that is not
// in the setup's columns A and B, with its text and value.
struct BlockOverBlockCase {
    const char* name;
    Texts steps;
    std::vector<std::string> cells;  // the non-empty cells, row by row
};

class BlockOverBlock : public ::testing::TestWithParam<BlockOverBlockCase> {};

TEST_P(BlockOverBlock, ShowsWhatTheRuleGives) {
    const BlockOverBlockCase& c = GetParam();
    const BlockUndoCase typed{c.name, block_undo_setup({}), c.steps};
    std::vector<std::string> shown;
    for (const std::string& cell : block_undo_typed(typed, c.steps.size())) {
        if (cell[0] == 'A' || cell[0] == 'B' || cell.ends_with(" '' = ")) continue;
        shown.push_back(cell);
    }
    EXPECT_EQ(shown, c.cells) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockOverBlock,
    ::testing::Values(
        // C2's anchor pushes C1's block aside; C3, which C1 gives up, is
        // then free for C2's block.
        BlockOverBlockCase{"array arithmetic inside another value block",
                           {{"C1", "=A1:A3*2"}, {"C2", "=B1:B2+1"}},
                           {"C1 '=A1:A3*2' = #SPILL!", "C2 '=B1:B2+1' = 31", "C3 '' = 11"}},
        BlockOverBlockCase{"the same, the pushed-aside anchor cleared",
                           {{"C1", "=A1:A3*2"}, {"C2", "=B1:B2+1"}, {"C1", ""}},
                           {"C2 '=B1:B2+1' = 31", "C3 '' = 11"}},
        BlockOverBlockCase{"the same, the later anchor cleared",
                           {{"C1", "=A1:A3*2"}, {"C2", "=B1:B2+1"}, {"C2", ""}},
                           {"C1 '=A1:A3*2' = 6", "C2 '' = 2", "C3 '' = 4"}},
        BlockOverBlockCase{"array arithmetic retyped over its own anchor",
                           {{"C1", "=A1:A3*2"}, {"C1", "=B1:B2+1"}},
                           {"C1 '=B1:B2+1' = 31", "C2 '' = 11"}},
        BlockOverBlockCase{"a text block anchored on a text block's spilled cell",
                           {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQUENCE(2,2)"}},
                           {"E1 '=SEQUENCE(3)' = #SPILL!", "E3 '=SEQUENCE(2,2)' = 1", "F3 '2' = 2", "E4 '3' = 3",
                            "F4 '4' = 4"}},
        BlockOverBlockCase{"the same, the first anchor cleared",
                           {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQUENCE(2,2)"}, {"E1", ""}},
                           {"E3 '=SEQUENCE(2,2)' = 1", "F3 '2' = 2", "E4 '3' = 3", "F4 '4' = 4"}},
        BlockOverBlockCase{"a value block anchored on a text block's spilled cell",
                           {{"E1", "=SEQUENCE(3)"}, {"E3", "=A2:A3*2"}},
                           {"E1 '=SEQUENCE(3)' = #SPILL!", "E3 '=A2:A3*2' = 2", "E4 '' = 4"}},
        BlockOverBlockCase{"... whose area holds another of that block's cells",
                           {{"E1", "=SEQUENCE(3)"}, {"E2", "=A2:A3*2"}},
                           {"E1 '=SEQUENCE(3)' = #SPILL!", "E2 '=A2:A3*2' = 2", "E3 '' = 4"}},
        BlockOverBlockCase{"a text block anchored on a value block's spilled cell",
                           {{"C1", "=A1:A3*2"}, {"C3", "=SEQUENCE(1,2)"}},
                           {"C1 '=A1:A3*2' = #SPILL!", "C3 '=SEQUENCE(1,2)' = 1", "D3 '2' = 2"}},
        BlockOverBlockCase{"a linear sequence anchored on a text block's spilled cell",
                           {{"E1", "=SEQUENCE(3)"}, {"E3", "=SEQ.LINEAR(0, 1, 3)"}},
                           {"E1 '=SEQUENCE(3)' = #SPILL!", "E3 '=SEQ.LINEAR(0, 1, 3)' = 0", "E4 '' = 0.5", "E5 '' = 1"}},
        BlockOverBlockCase{"a block whose area reaches another anchor's spilled cell stays out",
                           {{"E1", "=SEQUENCE(3)"}, {"D3", "=SEQUENCE(1,2)"}},
                           {"E1 '=SEQUENCE(3)' = 1", "E2 '2' = 2", "D3 '=SEQUENCE(1,2)' = #SPILL!", "E3 '3' = 3"}}));


// A step of more than a thousand cells over array formulas: Undo gives the
// sheet its texts typed afresh show, block for block, and Redo the step's
// sheet again. The step empties or overwrites all of A1:H160.
struct LargeStepCase {
    const char* name;
    const char* keys;      // "delete", "ctrl-x" or "ctrl-c" (copied from K1:R160 and pasted at A1)
};

// Blocks of each kind, two of them blocked, their readers outside the area
// and plain texts at its far end.
const Texts kLargeStepSetup = {
    {"A1", "3"}, {"A2", "1"}, {"A3", "2"}, {"B1", "=A1*10"}, {"B2", "=A2*10"}, {"B3", "=A3*10"},
    {"D1", "=SORT(A1:A3)"}, {"E1", "=UNIQUE(A1:A3)"}, {"F1", "=SEQUENCE(3)"}, {"G1", "=A1:A3*2"},
    {"C6", "x"}, {"C5", "=SEQUENCE(2)"}, {"H6", "y"}, {"H5", "=SORT(B1:B3)"}, {"D8", "=SEQUENCE(2,2)"},
    {"J1", "=SUM(D1:D3)"}, {"J2", "=SUM(F1:G3)"}, {"J3", "=D9+E9"}, {"A100", "7"}, {"H160", "=A100+1"},
    {"K1", "5"}, {"L2", "=K1*2"}, {"R160", "6"}};

// Every cell of A1:T160 with its text and what it shows.
std::vector<std::string> large_step_cells(const DataTable& t) { return testing::filled_cells(t, 160, 0, 20); }

class LargeStepUndo : public ::testing::TestWithParam<LargeStepCase> {};

TEST_P(LargeStepUndo, PutsArrayFormulasBackAsTyped) {
    const LargeStepCase& c = GetParam();
    testing::KeySheet fresh, s;
    for (testing::KeySheet* sheet : {&fresh, &s}) {
        for (const auto& [cell, text] : kLargeStepSetup) {
            sheet->type(cell, text);
            testing::drain(*sheet->queue, sheet->table);
        }
    }
    const std::vector<std::string> before = large_step_cells(fresh.table);
    ASSERT_EQ(large_step_cells(s.table), before) << c.name;
    const std::size_t depth = s.table.history.undo_stack.size();

    const bool paste = std::string_view(c.keys) == "ctrl-c";
    s.cursor_on(paste ? "K1" : "A1");
    s.table.view.selection_anchor = testing::at(paste ? "R160" : "H160");
    s.press(c.keys);
    if (paste) {
        s.cursor_on("A1");
        s.press("ctrl-v");
    }
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> after = large_step_cells(s.table);
    ASSERT_NE(after, before) << c.name;
    ASSERT_EQ(testing::value_in(s.table, "A1"), paste ? "5" : "") << c.name;

    // The step's texts typed into the fresh sheet: every text of the area
    // emptied, then what the paste brought.
    std::vector<Cell> held;
    for (const auto& [cell, text] : *fresh.table.content.cell_texts)
        if (cell.row < 160 && cell.col < 8 && !text.empty()) held.push_back(cell);
    std::sort(held.begin(), held.end(), [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    for (const Cell& cell : held) {
        fresh.type(testing::name_of(cell), "");
        testing::drain(*fresh.queue, fresh.table);
    }
    if (paste) {
        for (const auto& [cell, text] : Texts{{"A1", "5"}, {"B2", "=A1*2"}, {"H160", "6"}}) {
            fresh.type(cell, text);
            testing::drain(*fresh.queue, fresh.table);
        }
    }
    EXPECT_EQ(after, large_step_cells(fresh.table)) << c.name << ", the step against its texts typed";

    // Clear Contents takes each block it meets out as a step of its own.
    const std::size_t steps = s.table.history.undo_stack.size() - depth;
    ASSERT_GE(steps, 1u) << c.name;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < steps && s.table.history.undo_stack.size() > depth; ++i) {
            s.press("ctrl-z");
            testing::drain(*s.queue, s.table);
        }
        EXPECT_EQ(s.table.history.undo_stack.size(), depth) << c.name;
        EXPECT_EQ(large_step_cells(s.table), before) << c.name << ", round " << round << ", undone";
        for (std::size_t i = 0; i < steps && !s.table.history.redo_stack.empty(); ++i) {
            s.press("ctrl-y");
            testing::drain(*s.queue, s.table);
        }
        EXPECT_TRUE(s.table.history.redo_stack.empty()) << c.name;
        EXPECT_EQ(large_step_cells(s.table), after) << c.name << ", round " << round << ", redone";
    }
    EXPECT_FALSE(s.table.recalc.recalculating) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeStepUndo,
                         ::testing::Values(LargeStepCase{"Clear Contents", "delete"}, LargeStepCase{"Cut", "ctrl-x"},
                                           LargeStepCase{"Paste", "ctrl-c"}),
                         [](const ::testing::TestParamInfo<LargeStepCase>& info) {
                             return testing::case_name(info.param.name);
                         });

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// A step over a block's spilled cell made with the keys: what it shows, and
// Ctrl+Z and Ctrl+Y give the sheet before and after it, every cell of A1:J10
// compared.
struct SpilledCellStepCase {
    const char* name;
    Texts setup;
    const char* step;                // "type", "paste", "delete" or "cut"
    const char* at;                  // where the step's text, paste or key goes
    std::vector<std::string> after;  // the non-empty cells after the step
};

std::vector<std::string> spilled_step_cells(const DataTable& t) { return testing::filled_cells(t, 10, 0, 10); }

class SpilledCellStep : public ::testing::TestWithParam<SpilledCellStepCase> {};

TEST_P(SpilledCellStep, ShowsTheRuleAndUndoesAndRedoesIt) {
    const SpilledCellStepCase& c = GetParam();
    testing::KeySheet s;
    for (const auto& [cell, text] : c.setup) {
        s.type(cell, text);
        testing::drain(*s.queue, s.table);
    }
    // H8:I8 holds an empty cell and "q" ([empty, q]); I8:J8 "q" and an empty cell.
    s.type("I8", "q");
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> before = spilled_step_cells(s.table);
    const std::size_t depth = s.table.history.undo_stack.size();
    const std::string_view step = c.step;
    if (step == "type") {
        s.type(c.at, "");
    } else if (step == "paste" || step == "paste right") {
        s.cursor_on(step == "paste" ? "H8" : "I8");
        s.table.view.selection_anchor = testing::at(step == "paste" ? "I8" : "J8");
        s.press("ctrl-c");
        s.cursor_on(c.at);
        s.press("ctrl-v");
    } else {
        s.cursor_on(c.at);
        s.press(step == "delete" ? "delete" : "ctrl-x");
        if (step == "cut") {
            s.cursor_on("H5");
            s.press("ctrl-v");
        }
    }
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(spilled_step_cells(s.table), c.after) << c.name;
    const std::size_t steps = s.table.history.undo_stack.size() - depth;
    ASSERT_GE(steps, 1u) << c.name;
    for (int round = 0; round < 2; ++round) {
        while (s.table.history.undo_stack.size() > depth) {
            s.press("ctrl-z");
            testing::drain(*s.queue, s.table);
        }
        EXPECT_EQ(spilled_step_cells(s.table), before) << c.name << ", round " << round << ", undone";
        while (!s.table.history.redo_stack.empty()) {
            s.press("ctrl-y");
            testing::drain(*s.queue, s.table);
        }
        EXPECT_EQ(spilled_step_cells(s.table), c.after) << c.name << ", round " << round << ", redone";
    }
    EXPECT_FALSE(s.table.recalc.recalculating) << c.name;
}

Texts spilled_step_setup(const char* formula, Texts more = {}) {
    Texts out = {{"A1", "3"}, {"A2", "1"}, {"A3", "2"}};
    out.insert(out.end(), more.begin(), more.end());
    out.push_back({"D1", formula});
    out.push_back({"F1", "=SUM(D1:D3)"});
    return out;
}

const std::vector<std::string> kInputs = {"A1 '3' = 3", "A2 '1' = 1", "A3 '2' = 2"};

// The cells of A1:J10 row by row: the inputs A1:A3, the block's D1:D3 and F1,
// and whatever else the case adds.
std::vector<std::string> spilled_step_rows(std::vector<std::string> row1, std::vector<std::string> row2,
                                           std::vector<std::string> rest) {
    std::vector<std::string> out{kInputs[0]};
    out.insert(out.end(), row1.begin(), row1.end());
    out.push_back(kInputs[1]);
    out.insert(out.end(), row2.begin(), row2.end());
    out.push_back(kInputs[2]);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpilledCellStep,
    ::testing::Values(
        // An empty text leaves the cell in its block, which keeps all its values.
        SpilledCellStepCase{"an empty text typed over a SEQUENCE cell", spilled_step_setup("=SEQUENCE(3)"), "type", "D2",
                            spilled_step_rows({"D1 '=SEQUENCE(3)' = 1", "F1 '=SUM(D1:D3)' = 6"}, {"D2 '2' = 2"},
                                              {"D3 '3' = 3", "I8 'q' = q"})},
        SpilledCellStepCase{"an empty text typed over a SORT cell", spilled_step_setup("=SORT(A1:A3)"), "type", "D3",
                            spilled_step_rows({"D1 '=SORT(A1:A3)' = 1", "F1 '=SUM(D1:D3)' = 6"}, {"D2 '2' = 2"},
                                              {"D3 '3' = 3", "I8 'q' = q"})},
        SpilledCellStepCase{"an empty field pasted over a SEQUENCE cell", spilled_step_setup("=SEQUENCE(3)"), "paste",
                            "D2",
                            spilled_step_rows({"D1 '=SEQUENCE(3)' = 1", "F1 '=SUM(D1:D3)' = 6"},
                                              {"D2 '2' = 2", "E2 'q' = q"}, {"D3 '3' = 3", "I8 'q' = q"})},
        SpilledCellStepCase{"an empty field pasted over a SORT cell", spilled_step_setup("=SORT(A1:A3)"), "paste", "D3",
                            spilled_step_rows({"D1 '=SORT(A1:A3)' = 1", "F1 '=SUM(D1:D3)' = 6"}, {"D2 '2' = 2"},
                                              {"D3 '3' = 3", "E3 'q' = q", "I8 'q' = q"})},
        SpilledCellStepCase{"an empty field pasted over an arithmetic cell", spilled_step_setup("=A1:A3*2"), "paste",
                            "D2",
                            spilled_step_rows({"D1 '=A1:A3*2' = 6", "F1 '=SUM(D1:D3)' = 12"},
                                              {"D2 '' = 2", "E2 'q' = q"}, {"D3 '' = 4", "I8 'q' = q"})},
        // The blocker emptied by the second pasted field: the block spills.
        SpilledCellStepCase{"a paste emptying a blocker that is not its first cell",
                            spilled_step_setup("=SEQUENCE(3)", {{"D2", "x"}}), "paste right", "C2",
                            spilled_step_rows({"D1 '=SEQUENCE(3)' = 1", "F1 '=SUM(D1:D3)' = 6"},
                                              {"C2 'q' = q", "D2 '2' = 2"}, {"D3 '3' = 3", "I8 'q' = q"})},
        // Delete or Cut takes the block out whole; the anchor keeps its
        // formula and shows nothing, what reads the block sees it empty.
        SpilledCellStepCase{"Delete on a SEQUENCE cell", spilled_step_setup("=SEQUENCE(3)"), "delete", "D2",
                            spilled_step_rows({"D1 '=SEQUENCE(3)' = ", "F1 '=SUM(D1:D3)' = 0"}, {}, {"I8 'q' = q"})},
        SpilledCellStepCase{"Delete on a SORT cell", spilled_step_setup("=SORT(A1:A3)"), "delete", "D3",
                            spilled_step_rows({"D1 '=SORT(A1:A3)' = ", "F1 '=SUM(D1:D3)' = 0"}, {}, {"I8 'q' = q"})},
        SpilledCellStepCase{"Delete on an arithmetic cell", spilled_step_setup("=A1:A3*2"), "delete", "D2",
                            spilled_step_rows({"D1 '=A1:A3*2' = ", "F1 '=SUM(D1:D3)' = 0"}, {}, {"I8 'q' = q"})},
        SpilledCellStepCase{"Cut of a SEQUENCE cell, pasted at H5", spilled_step_setup("=SEQUENCE(3)"), "cut", "D2",
                            spilled_step_rows({"D1 '=SEQUENCE(3)' = ", "F1 '=SUM(D1:D3)' = 0"}, {},
                                              {"H5 '2' = 2", "I8 'q' = q"})}),
    [](const ::testing::TestParamInfo<SpilledCellStepCase>& info) { return testing::case_name(info.param.name); });

// A Delete of more than a thousand texts frees a refused block, which
// spills; its Undo puts the texts back as the user's own, not the block's,
// and the block is refused again: emptying its anchor later keeps them.
TEST(LargeStepUndo, TextsPutBackLeaveTheBlockDrawnSince) {
    constexpr int kTexts = 1100;
    const std::string last = "D" + std::to_string(kTexts + 1);
    const std::string formula = "=SEQUENCE(" + std::to_string(kTexts + 1) + ")";
    testing::KeySheet s, fresh;
    for (testing::KeySheet* sheet : {&s, &fresh}) {
        for (int r = 2; r <= kTexts + 1; ++r) sheet->type("D" + std::to_string(r), "x");
        sheet->type("D1", formula);
        testing::drain(*sheet->queue, sheet->table);
    }
    const std::vector<std::string> before = testing::filled_cells(fresh.table, kTexts + 2, 0, 6);
    ASSERT_EQ(testing::value_in(s.table, "D1"), "#SPILL!");
    s.cursor_on("D2");
    s.table.view.selection_anchor = testing::at(last);
    s.press("delete");
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(testing::value_in(s.table, last), std::to_string(kTexts + 1));
    const std::vector<std::string> after = testing::filled_cells(s.table, kTexts + 2, 0, 6);
    for (int round = 0; round < 2; ++round) {
        s.press("ctrl-z");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::filled_cells(s.table, kTexts + 2, 0, 6), before) << "round " << round << ", undone";
        EXPECT_FALSE(s.table.spill.spill_anchors->count(testing::at("D2"))) << "round " << round;
        s.press("ctrl-y");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::filled_cells(s.table, kTexts + 2, 0, 6), after) << "round " << round << ", redone";
    }
    s.press("ctrl-z");
    testing::drain(*s.queue, s.table);
    for (testing::KeySheet* sheet : {&s, &fresh}) {
        sheet->type("D1", "");
        testing::drain(*sheet->queue, sheet->table);
    }
    EXPECT_EQ(testing::filled_cells(s.table, kTexts + 2, 0, 6), testing::filled_cells(fresh.table, kTexts + 2, 0, 6));
    EXPECT_EQ(testing::value_in(s.table, last), "x");
}

// Deletes the forty text results in D1:D40, then types one more, so that
// the sheet's stored result texts are renumbered.
void renumber_result_texts(testing::KeySheet& s) {
    s.cursor_on("D1");
    s.table.view.selection_anchor = testing::at("D40");
    s.press("delete");
    s.type("E1", "=\"q\"&\"r\"");
    testing::drain(*s.queue, s.table);
}

// A drawn sample of texts, undone and redone after the sheet's result
// texts were renumbered (forty text results typed and cleared, then an
// edit): Ctrl+Y brings back the very draw, not the texts the old numbers
// name now.
TEST(SampleUndo, RedoBringsBackTheSameDrawOfTexts) {
    testing::KeySheet s;
    const char* fruits[] = {"apple", "banana", "cherry", "date", "elder"};
    for (int i = 0; i < 5; ++i) s.type("A" + std::to_string(i + 1), fruits[i]);
    for (int i = 1; i <= 40; ++i) s.type("D" + std::to_string(i), "=\"t" + std::to_string(i) + "\"&\"x\"");
    s.type("B1", "=SAMPLE(A1:A5, 3)");
    testing::drain(*s.queue, s.table);
    const auto drawn = [&] {
        return testing::value_in(s.table, "B1") + "," + testing::value_in(s.table, "B2") + "," +
               testing::value_in(s.table, "B3");
    };
    const std::string before = drawn();
    for (const char* cell : {"B1", "B2", "B3"}) {
        const std::string v = testing::value_in(s.table, cell);
        ASSERT_TRUE(std::find(std::begin(fruits), std::end(fruits), v) != std::end(fruits)) << cell << " " << v;
    }
    renumber_result_texts(s);
    for (int i = 0; i < 3; ++i) s.press("ctrl-z");
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(testing::value_in(s.table, "B2"), "");
    s.press("ctrl-y");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(drawn(), before);
}

// Delete on a cell of a drawn sample takes the block out whole; Ctrl+Z puts
// back the very draw, also after the sheet's result texts were renumbered,
// and what reads the block follows it there and back.
TEST(SampleUndo, UndoOfADeleteInTheBlockBringsBackTheSameDraw) {
    testing::KeySheet s;
    const char* fruits[] = {"apple", "banana", "cherry", "date", "elder", "fig", "grape", "kiwi"};
    for (int i = 0; i < 8; ++i) s.type("A" + std::to_string(i + 1), fruits[i]);
    for (int i = 1; i <= 40; ++i) s.type("D" + std::to_string(i), "=\"t" + std::to_string(i) + "\"&\"x\"");
    s.type("B1", "=SAMPLE(A1:A8, 4)");
    s.type("C1", "=B3&\"!\"");
    testing::drain(*s.queue, s.table);
    const auto drawn = [&] {
        std::string out;
        for (const char* cell : {"B1", "B2", "B3", "B4"}) out += testing::value_in(s.table, cell) + ",";
        return out;
    };
    const std::string before = drawn();
    const std::string read = testing::value_in(s.table, "B3") + "!";
    ASSERT_EQ(testing::value_in(s.table, "C1"), read);
    s.cursor_on("B3");
    s.press("delete");
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(testing::value_in(s.table, "B2"), "");
    ASSERT_EQ(testing::value_in(s.table, "C1"), "!");
    // The forty text results go and an edit renumbers what is left.
    renumber_result_texts(s);
    for (int i = 0; i < 3; ++i) s.press("ctrl-z");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(testing::value_in(s.table, "C1"), read);
    s.press("ctrl-y");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "B2"), "");
    EXPECT_EQ(testing::value_in(s.table, "C1"), "!");
    s.press("ctrl-z");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(testing::value_in(s.table, "C1"), read);
}

// Every cell of A1:H8 as it shows and as the exact number it holds, so a
// redraw that happens to show the same digits still tells.
std::vector<std::string> random_block_cells(const DataTable& t) {
    std::vector<std::string> out = testing::filled_cells(t, 8, 0, 8);
    for (const auto& [cell, value] : *t.content.cell_values)
        if (cell.row < 8 && cell.col < 8 && value.is_number()) {
            char bits[40];
            std::snprintf(bits, sizeof bits, "%a", value.as_number());
            out.push_back(testing::name_of(cell) + " holds " + bits);
        }
    std::sort(out.begin(), out.end());
    return out;
}

struct RandomBlockCase {
    const char* name;
    const char* formula;  // typed at C1, with 1 to 4 in A1:A4 and =SUM(C1:D4) in F1
    const char* deleted;  // the cell of the block Delete is pressed on
};

class RandomBlockUndo : public ::testing::TestWithParam<RandomBlockCase> {};

// A random block keeps its draw until the user types it again: Delete on a
// cell of it takes the block out, Ctrl+Z brings back every number it had
// and what reads it sees them again, Ctrl+Y takes it out once more, and a
// second Ctrl+Z brings back the same draw.
TEST_P(RandomBlockUndo, UndoOfADeleteInTheBlockBringsBackTheSameDraw) {
    const RandomBlockCase& c = GetParam();
    testing::KeySheet s;
    for (int i = 1; i <= 4; ++i) s.type("A" + std::to_string(i), std::to_string(i));
    s.type("C1", c.formula);
    s.type("F1", "=SUM(C1:D4)");
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> before = random_block_cells(s.table);
    ASSERT_NE(testing::value_in(s.table, "C2"), "");
    ASSERT_NE(testing::value_in(s.table, "F1"), "0");
    s.cursor_on(c.deleted);
    s.press("delete");
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> after = random_block_cells(s.table);
    ASSERT_EQ(testing::value_in(s.table, "C2"), "");
    ASSERT_EQ(testing::value_in(s.table, "F1"), "0");
    for (int round = 0; round < 2; ++round) {
        s.press("ctrl-z");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(random_block_cells(s.table), before) << "round " << round << ", undone";
        s.press("ctrl-y");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(random_block_cells(s.table), after) << "round " << round << ", redone";
    }
}

// Typing the formula is a step too: Ctrl+Z takes the block away and Ctrl+Y
// brings back the very draw the user saw, not a new one.
TEST_P(RandomBlockUndo, RedoOfTheTypedFormulaBringsBackTheSameDraw) {
    const RandomBlockCase& c = GetParam();
    testing::KeySheet s;
    for (int i = 1; i <= 4; ++i) s.type("A" + std::to_string(i), std::to_string(i));
    s.type("F1", "=SUM(C1:D4)");
    s.type("C1", c.formula);
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> drawn = random_block_cells(s.table);
    ASSERT_NE(testing::value_in(s.table, "C2"), "");
    for (int round = 0; round < 2; ++round) {
        s.press("ctrl-z");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "C2"), "") << "round " << round;
        EXPECT_EQ(testing::value_in(s.table, "F1"), "0") << "round " << round;
        s.press("ctrl-y");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(random_block_cells(s.table), drawn) << "round " << round << ", redone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomBlockUndo,
    ::testing::Values(RandomBlockCase{"RANDARRAY of two columns", "=RANDARRAY(4, 2)", "D3"},
                      RandomBlockCase{"RANDARRAY of whole numbers", "=RANDARRAY(4, 1, 1, 1000000, TRUE)", "C2"},
                      RandomBlockCase{"RANDARRAY deleted at its anchor", "=RANDARRAY(4, 2)", "C1"},
                      RandomBlockCase{"MAP with RAND", "=MAP(A1:A4, LAMBDA(x, x+RAND()))", "C3"},
                      RandomBlockCase{"BYROW with RANDBETWEEN", "=BYROW(A1:A4, LAMBDA(r, RANDBETWEEN(1, 1000000)))", "C4"}),
    [](const ::testing::TestParamInfo<RandomBlockCase>& info) { return testing::case_name(info.param.name); });

// A step over a random block from outside Delete: a text typed over one of
// its spilled cells (the block is refused as "#SPILL!"), another text or
// formula typed over its anchor, a copied cell pasted over a spilled cell,
// a fill over it.
struct RandomOverwriteCase {
    const char* name;
    const char* formula;  // typed at C1, with 1 to 8 in A1:A8, 7 in H8 and =SUM(C1:D4) in F1
    const char* step;     // "type", "paste" (H8 copied), "ctrl-d" or "ctrl-r" (from `at` to `text`),
                          // "drag" (`at`:`text` dragged by its handle onto C3)
    const char* at;
    const char* text;     // what is typed, or the selection's far corner
};

class RandomBlockOverwrite : public ::testing::TestWithParam<RandomOverwriteCase> {};

// Ctrl+Z of the step brings back the very draw the user saw, every number
// to the last bit and what reads the block with it; Ctrl+Y makes the step
// again, and the next Ctrl+Z brings back the same draw once more.
TEST_P(RandomBlockOverwrite, UndoBringsBackTheSameDraw) {
    const RandomOverwriteCase& c = GetParam();
    testing::KeySheet s;
    for (int i = 1; i <= 8; ++i) s.type("A" + std::to_string(i), std::to_string(i));
    s.type("H8", "7");
    s.type("F1", "=SUM(C1:D4)");
    s.type("C1", c.formula);
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> before = random_block_cells(s.table);
    ASSERT_NE(testing::value_in(s.table, "C2"), "") << c.name;
    const std::size_t depth = s.table.history.undo_stack.size();
    if (std::string_view(c.step) == "paste") {
        s.cursor_on("H8");
        s.press("ctrl-c");
        s.cursor_on(c.at);
        s.press("ctrl-v");
    } else if (std::string_view(c.step) == "drag") {
        s.table.view.selection_anchor = testing::at(c.at);
        s.table.view.cursor = testing::at(c.text);
        s.table.on_drag_handle_down();
        const Cell drop = testing::at("C3");
        s.table.drag_over_cell(drop.row, drop.col);
        s.table.handle_mouse_up();
    } else if (std::string_view(c.step).starts_with("ctrl-")) {
        s.cursor_on(c.at);
        s.table.view.selection_anchor = testing::at(c.text);
        s.press(c.step);
    } else {
        s.type(c.at, c.text);
    }
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> after = random_block_cells(s.table);
    ASSERT_NE(after, before) << c.name;
    for (int round = 0; round < 2; ++round) {
        while (s.table.history.undo_stack.size() > depth) {
            s.press("ctrl-z");
            testing::drain(*s.queue, s.table);
        }
        EXPECT_EQ(random_block_cells(s.table), before) << c.name << ", round " << round << ", undone";
        while (!s.table.history.redo_stack.empty()) {
            s.press("ctrl-y");
            testing::drain(*s.queue, s.table);
        }
        EXPECT_EQ(random_block_cells(s.table), after) << c.name << ", round " << round << ", redone";
    }
    EXPECT_FALSE(s.table.recalc.recalculating) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomBlockOverwrite,
    ::testing::Values(
        RandomOverwriteCase{"RANDARRAY of whole numbers, a number typed in it", "=RANDARRAY(4,1,1,99,TRUE)", "type",
                            "C3", "500"},
        RandomOverwriteCase{"RANDARRAY of two columns, a text typed in it", "=RANDARRAY(4, 2)", "type", "D2", "x"},
        RandomOverwriteCase{"SAMPLE, a number typed in it", "=SAMPLE(A1:A8, 4)", "type", "C4", "50"},
        RandomOverwriteCase{"a normal sample, a text typed in it", "=SAMPLE.NORMAL(0, 1, 4)", "type", "C2", "x"},
        RandomOverwriteCase{"a weighted sample, a text typed over its anchor", "=SAMPLE.WEIGHTED(4, A1:A8, A1:A8)",
                            "type", "C1", "x"},
        RandomOverwriteCase{"MAP with RAND, a number typed in it", "=MAP(A1:A4, LAMBDA(x, x+RAND()))", "type", "C2",
                            "5"},
        RandomOverwriteCase{"BYROW with RANDBETWEEN, a number typed in it",
                            "=BYROW(A1:A4, LAMBDA(r, RANDBETWEEN(1, 1000000)))", "type", "C3", "0"},
        RandomOverwriteCase{"RANDARRAY, a block anchored in it", "=RANDARRAY(4, 2)", "type", "D3", "=SEQUENCE(2)"},
        RandomOverwriteCase{"SAMPLE, a linear sequence anchored in it", "=SAMPLE(A1:A8, 4)", "type", "C2",
                            "=SEQ.LINEAR(0, 1, 2)"},
        RandomOverwriteCase{"RANDARRAY typed again over itself", "=RANDARRAY(4,1,1,1000000,TRUE)", "type", "C1",
                            "=RANDARRAY(4,1,1,1000000,TRUE)"},
        RandomOverwriteCase{"RANDARRAY, a text typed over its anchor", "=RANDARRAY(4,1,1,99,TRUE)", "type", "C1", "x"},
        RandomOverwriteCase{"RANDARRAY, a plain formula typed over its anchor", "=RANDARRAY(4, 2)", "type", "C1",
                            "=1+1"},
        RandomOverwriteCase{"RANDARRAY, SEQUENCE typed over its anchor", "=RANDARRAY(4,1,1,99,TRUE)", "type", "C1",
                            "=SEQUENCE(4)"},
        RandomOverwriteCase{"SAMPLE, SORT typed over its anchor", "=SAMPLE(A1:A8, 4)", "type", "C1", "=SORT(A1:A3)"},
        RandomOverwriteCase{"MAP with RAND, SEQUENCE typed over its anchor", "=MAP(A1:A4, LAMBDA(x, x+RAND()))",
                            "type", "C1", "=SEQUENCE(4)"},
        RandomOverwriteCase{"RANDARRAY, a cell pasted in it", "=RANDARRAY(4,1,1,99,TRUE)", "paste", "C3", ""},
        RandomOverwriteCase{"BYROW with RANDBETWEEN, a cell pasted in it",
                            "=BYROW(A1:A4, LAMBDA(r, RANDBETWEEN(1, 1000000)))", "paste", "C2", ""},
        RandomOverwriteCase{"SAMPLE, a cell pasted over its anchor", "=SAMPLE(A1:A8, 4)", "paste", "C1", ""},
        RandomOverwriteCase{"RANDARRAY filled down into itself", "=RANDARRAY(4,1,1,1000000,TRUE)", "ctrl-d", "C2",
                            "C4"},
        RandomOverwriteCase{"SAMPLE, a number filled right into it", "=SAMPLE(A1:A8, 4)", "ctrl-r", "A2", "C2"},
        RandomOverwriteCase{"MAP with RAND, a number filled right into it", "=MAP(A1:A4, LAMBDA(x, x+RAND()))",
                            "ctrl-r", "A3", "C3"},
        RandomOverwriteCase{"RANDARRAY, a number filled right over its anchor", "=RANDARRAY(4, 2)", "ctrl-r", "A1",
                            "C1"},
        RandomOverwriteCase{"RANDARRAY, a number dragged into it", "=RANDARRAY(4,1,1,1000000,TRUE)", "drag", "H8",
                            "H8"}),
    [](const ::testing::TestParamInfo<RandomOverwriteCase>& info) { return testing::case_name(info.param.name); });

// A block drawn alike each time gives the same: a fill over its spilled
// cells is undone to the block, not to its texts left as the user's.
INSTANTIATE_TEST_SUITE_P(
    Deterministic, RandomBlockOverwrite,
    ::testing::Values(RandomOverwriteCase{"SEQUENCE filled down into itself", "=SEQUENCE(4)", "ctrl-d", "C2", "C4"},
                      RandomOverwriteCase{"array arithmetic, a number filled right into it", "=A1:A4*2", "ctrl-r",
                                          "A2", "C2"}),
    [](const ::testing::TestParamInfo<RandomOverwriteCase>& info) { return testing::case_name(info.param.name); });

// Typing into a spilled cell the very value it shows still puts a text in
// the block's way: the block is refused as "#SPILL!", and Ctrl+Z of that
// step gives the block back (a random one with its draw), Ctrl+Y takes it
// away again.
struct ShownValueCase {
    const char* name;
    const char* formula;  // typed at C1, with 1 to 8 in A1:A8 and =SUM(C1:D4) in F1
    const char* at;       // the spilled cell whose value is typed
};

class ShownValueTyped : public ::testing::TestWithParam<ShownValueCase> {};

TEST_P(ShownValueTyped, RefusesTheBlockAsAStepUndone) {
    const ShownValueCase& c = GetParam();
    testing::KeySheet s;
    for (int i = 1; i <= 8; ++i) s.type("A" + std::to_string(i), std::to_string(i));
    s.type("F1", "=SUM(C1:D4)");
    s.type("C1", c.formula);
    testing::drain(*s.queue, s.table);
    const std::vector<std::string> before = random_block_cells(s.table);
    const std::size_t depth = s.table.history.undo_stack.size();
    s.type(c.at, testing::value_in(s.table, c.at));
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(testing::value_in(s.table, "C1"), "#SPILL!") << c.name;
    const std::vector<std::string> after = random_block_cells(s.table);
    ASSERT_EQ(s.table.history.undo_stack.size(), depth + 1) << c.name;
    for (int round = 0; round < 2; ++round) {
        s.press("ctrl-z");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(random_block_cells(s.table), before) << c.name << ", round " << round << ", undone";
        s.press("ctrl-y");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(random_block_cells(s.table), after) << c.name << ", round " << round << ", redone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownValueTyped,
    ::testing::Values(ShownValueCase{"array arithmetic", "=A1:A4*2", "C3"},
                      ShownValueCase{"SEQUENCE", "=SEQUENCE(4)", "C2"},
                      ShownValueCase{"SORT", "=SORT(A1:A4)", "C4"},
                      ShownValueCase{"RANDARRAY of whole numbers", "=RANDARRAY(4,1,1,99,TRUE)", "C3"},
                      ShownValueCase{"SAMPLE", "=SAMPLE(A1:A8, 4)", "C2"}),
    [](const ::testing::TestParamInfo<ShownValueCase>& info) { return testing::case_name(info.param.name); });

}  // namespace
}  // namespace datatable
