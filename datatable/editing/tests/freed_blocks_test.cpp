// An array formula refused as "#SPILL!" spills as soon as nothing is in its
// way any more: its blocker emptied by typing, Delete, Clear Contents, Cut, a paste of an
// empty cell, Undo, or a deleted row or column. Every kind of block, every
// cell of the area compared with what it should show.
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

// A1:A3 hold 3, 1, 2; H1 sums the cells a block anchored at D1 may cover.
const Texts kFreedBlocksSetup = {{"A1", "3"}, {"A2", "1"}, {"A3", "2"}, {"H1", "=SUM(D1:F3)"}};

// The non-empty cells of C1:H8 with their texts and what they show.
std::vector<std::string> freed_blocks_cells(const DataTable& t) { return testing::filled_cells(t, 8, 2, 8); }

void freed_blocks_type(testing::KeySheet& s, const char* cell, const char* text) {
    s.type(cell, text);
    testing::drain(*s.queue, s.table);
}

struct FreedKind {
    const char* name;
    const char* formula;  // typed into D1
    const char* blocker;  // a cell of its area, given the text "x"
    std::vector<std::string> spilled;  // freed_blocks_cells once it spills
};

// How the blocker's cell is emptied.
enum class Route { TypedEmpty, Delete, ClearContents, Cut, PastedEmpty, UndoOfTheBlocker, TypedEmptyAfterRedraw };

struct FreedRoute {
    const char* name;
    Route route;
};

class FreedBlock : public ::testing::TestWithParam<std::tuple<FreedKind, FreedRoute>> {};

TEST_P(FreedBlock, SpillsOnceItsAreaIsFree) {
    const auto& [kind, route] = GetParam();
    testing::KeySheet s;
    for (const auto& [cell, text] : kFreedBlocksSetup) freed_blocks_type(s, cell, text);
    // The blocker typed first refuses the block as it is committed; typed
    // over the block, it pushes the block aside.
    const bool blocker_first = route.route != Route::UndoOfTheBlocker && route.route != Route::TypedEmptyAfterRedraw;
    if (blocker_first) freed_blocks_type(s, kind.blocker, "x");
    freed_blocks_type(s, "D1", kind.formula);
    if (!blocker_first) freed_blocks_type(s, kind.blocker, "x");
    ASSERT_EQ(testing::value_in(s.table, "D1"), "#SPILL!") << kind.name << ", " << route.name;
    ASSERT_EQ(testing::value_in(s.table, kind.blocker), "x") << kind.name << ", " << route.name;

    switch (route.route) {
        case Route::TypedEmpty:
        case Route::TypedEmptyAfterRedraw: s.type(kind.blocker, ""); break;
        case Route::Delete:
            s.cursor_on(kind.blocker);
            s.press("delete");
            break;
        case Route::ClearContents:
            // The menu's Clear Contents, as the assistant's clearing too.
            s.cursor_on(kind.blocker);
            s.table.clear_selection_contents();
            break;
        case Route::Cut:
            s.cursor_on(kind.blocker);
            s.press("ctrl-x");
            break;
        case Route::PastedEmpty:
            // G7:H7 holds an empty cell and "z": the blocker takes the
            // empty one, its right neighbour (outside the area) "z".
            freed_blocks_type(s, "H7", "z");
            s.cursor_on("G7");
            s.table.view.selection_anchor = testing::at("H7");
            s.press("ctrl-c");
            s.cursor_on(kind.blocker);
            s.press("ctrl-v");
            break;
        case Route::UndoOfTheBlocker: s.press("ctrl-z"); break;
    }
    testing::drain(*s.queue, s.table);
    std::vector<std::string> shown = freed_blocks_cells(s.table);
    if (route.route == Route::PastedEmpty) {
        EXPECT_EQ(std::erase_if(shown, [](const std::string& c) { return c.ends_with(" 'z' = z"); }), 2u) << kind.name;
    }
    EXPECT_EQ(shown, kind.spilled) << kind.name << ", " << route.name;
    EXPECT_FALSE(s.table.recalc.recalculating);
}

const FreedKind kFreedKinds[] = {
    {"SEQUENCE", "=SEQUENCE(3)", "D2", {"D1 '=SEQUENCE(3)' = 1", "H1 '=SUM(D1:F3)' = 6", "D2 '2' = 2", "D3 '3' = 3"}},
    {"SORT", "=SORT(A1:A3)", "D3", {"D1 '=SORT(A1:A3)' = 1", "H1 '=SUM(D1:F3)' = 6", "D2 '2' = 2", "D3 '3' = 3"}},
    {"UNIQUE", "=UNIQUE(A1:A3)", "D2", {"D1 '=UNIQUE(A1:A3)' = 3", "H1 '=SUM(D1:F3)' = 6", "D2 '1' = 1", "D3 '2' = 2"}},
    {"FILTER", "=FILTER(A1:A3,A1:A3>1)", "D2",
     {"D1 '=FILTER(A1:A3,A1:A3>1)' = 3", "H1 '=SUM(D1:F3)' = 5", "D2 '2' = 2"}},
    {"array arithmetic", "=A1:A3*2", "D3", {"D1 '=A1:A3*2' = 6", "H1 '=SUM(D1:F3)' = 12", "D2 '' = 2", "D3 '' = 4"}},
    {"linear sequence", "=SEQ.LINEAR(0, 1, 3)", "D2",
     {"D1 '=SEQ.LINEAR(0, 1, 3)' = 0", "H1 '=SUM(D1:F3)' = 1.5", "D2 '' = 0.5", "D3 '' = 1"}},
    {"SEQUENCE across", "=SEQUENCE(1,3)", "F1",
     {"D1 '=SEQUENCE(1,3)' = 1", "E1 '2' = 2", "F1 '3' = 3", "H1 '=SUM(D1:F3)' = 6"}},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, FreedBlock,
    ::testing::Combine(::testing::ValuesIn(kFreedKinds),
                       ::testing::Values(FreedRoute{"typed empty", Route::TypedEmpty}, FreedRoute{"Delete", Route::Delete},
                                         FreedRoute{"Clear Contents", Route::ClearContents},
                                         FreedRoute{"Cut", Route::Cut},
                                         FreedRoute{"an empty cell pasted", Route::PastedEmpty},
                                         FreedRoute{"the blocker undone", Route::UndoOfTheBlocker},
                                         FreedRoute{"typed empty, typed over the block",
                                                    Route::TypedEmptyAfterRedraw})),
    [](const ::testing::TestParamInfo<std::tuple<FreedKind, FreedRoute>>& info) {
        return testing::case_name(std::string(std::get<0>(info.param).name) + " " + std::get<1>(info.param).name);
    });

// The blocker's row or column deleted: the block spills into the cells that
// moved up or left (its formula rewritten for the deletion), and one Undo
// gives the blocked sheet back.
struct FreedByDeletionCase {
    const char* name;
    const char* formula;  // typed into D1
    const char* blocker;
    bool rows;  // the blocker's row deleted, else its column
    std::vector<std::string> spilled;
    std::vector<std::string> cleared_after_undo;  // the blocker then typed empty
};

class FreedByDeletion : public ::testing::TestWithParam<FreedByDeletionCase> {};

TEST_P(FreedByDeletion, SpillsIntoTheCellsThatMoved) {
    const FreedByDeletionCase& c = GetParam();
    testing::KeySheet s;
    freed_blocks_type(s, c.blocker, "x");
    freed_blocks_type(s, "J1", "keep");
    freed_blocks_type(s, "D1", c.formula);
    ASSERT_EQ(testing::value_in(s.table, "D1"), "#SPILL!") << c.name;
    const std::vector<std::string> blocked = freed_blocks_cells(s.table);

    s.cursor_on(c.blocker);
    if (c.rows) s.table.delete_selection_rows();
    else s.table.delete_selection_cols();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(freed_blocks_cells(s.table), c.spilled) << c.name;

    s.press("ctrl-z");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(freed_blocks_cells(s.table), blocked) << c.name << ", undone";
    // The anchor the undo gave back still waits for its area.
    freed_blocks_type(s, c.blocker, "");
    EXPECT_EQ(freed_blocks_cells(s.table), c.cleared_after_undo) << c.name << ", undone, the blocker cleared";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreedByDeletion,
    ::testing::Values(
        FreedByDeletionCase{"SEQUENCE, its blocker's row", "=SEQUENCE(3)", "D2", true,
                            {"D1 '=SEQUENCE(3)' = 1", "D2 '2' = 2", "D3 '3' = 3"},
                            {"D1 '=SEQUENCE(3)' = 1", "D2 '2' = 2", "D3 '3' = 3"}},
        FreedByDeletionCase{"linear sequence, its blocker's row", "=SEQ.LINEAR(0, 1, 3)", "D3", true,
                            // No reference of the formula moves: its text stays as typed.
                            {"D1 '=SEQ.LINEAR(0, 1, 3)' = 0", "D2 '' = 0.5", "D3 '' = 1"},
                            {"D1 '=SEQ.LINEAR(0, 1, 3)' = 0", "D2 '' = 0.5", "D3 '' = 1"}},
        FreedByDeletionCase{"SEQUENCE across, its blocker's column", "=SEQUENCE(1,3)", "E1", false,
                            {"D1 '=SEQUENCE(1,3)' = 1", "E1 '2' = 2", "F1 '3' = 3"},
                            {"D1 '=SEQUENCE(1,3)' = 1", "E1 '2' = 2", "F1 '3' = 3"}}),
    [](const ::testing::TestParamInfo<FreedByDeletionCase>& info) { return testing::case_name(info.param.name); });

// Texts typed in one burst with nothing run in between, then the queued
// work drained, against the same texts typed one by one: both end with the
// block spilled over the freed cell, reading its inputs' final values.
TEST(FreedBlockQueued, ABurstEndsAsTypingOneByOne) {
    const Texts steps = {{"A1", "3"},        {"A2", "=A1+1"}, {"A3", "=A2*2"}, {"D2", "x"},
                         {"D1", "=SORT(A1:A3)"}, {"E3", "y"},     {"E1", "=A1:A3+1"}, {"D2", ""},
                         {"E3", ""}};
    testing::KeySheet burst, stepwise;
    for (const auto& [cell, text] : steps) burst.type(cell, text);
    testing::drain(*burst.queue, burst.table);
    for (const auto& [cell, text] : steps) freed_blocks_type(stepwise, cell, text);
    const std::vector<std::string> want = {"D1 '=SORT(A1:A3)' = 3", "E1 '=A1:A3+1' = 4", "D2 '4' = 4", "E2 '' = 5",
                                           "D3 '8' = 8", "E3 '' = 9"};
    EXPECT_EQ(freed_blocks_cells(stepwise.table), want) << "one by one";
    EXPECT_EQ(freed_blocks_cells(burst.table), want) << "in a burst";
    EXPECT_FALSE(burst.table.recalc.recalculating);
}

}  // namespace
}  // namespace datatable
