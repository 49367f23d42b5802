// The recalculation after an edit and the whole-sheet refresh, as a user
// meets them: texts typed through the commit path one after another, with
// formulas retyped, removed or made cyclic between edits of their inputs
// (each edit may reuse the ordering the previous one made), and texts
// changed underneath the formulas before a refresh (which registers them
// again only when they changed). After every step the values are checked.
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/recalc/tests/recalc_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::TypedSheet;
using testing::value_of;

// One step: `how` is "type" (the commit path, then the queued work runs),
// "under" (the text stored without registering it, as a load or a move
// stores it) or "refresh" (the whole-sheet refresh); then the values.
struct Step {
    const char* how;
    const char* cell;
    const char* text;
    std::vector<std::pair<const char*, const char*>> expected;  // cell, value ("none": no value)
};

struct StepCase {
    const char* name;
    std::vector<Step> steps;
};

void run_steps(const StepCase& c) {
    TypedSheet s;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        const std::string how = step.how;
        if (how == "type") {
            s.type(step.cell, step.text);
        } else if (how == "under") {
            const Cell cell = at(step.cell);
            s.table.set_cell_text(cell.row, cell.col, step.text);
        } else {
            s.table.refresh_formula_cache();
        }
        testing::drain(*s.queue, s.table);
        for (const auto& [cell, want] : step.expected)
            EXPECT_EQ(value_of(s.table, cell), want) << c.name << ", step " << i + 1 << ", " << cell;
    }
}

class EditPath : public ::testing::TestWithParam<StepCase> {};

TEST_P(EditPath, EveryEditGivesTheValuesOfItsFormulas) { run_steps(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, EditPath,
    ::testing::Values(
        StepCase{"an input edited again and again",
                 {{"type", "A1", "1", {}},
                  {"type", "B1", "=A1+1", {}},
                  {"type", "C1", "=B1*2", {}},
                  {"type", "D1", "=A1+C1", {{"D1", "5"}}},
                  {"type", "A1", "2", {{"B1", "3"}, {"C1", "6"}, {"D1", "8"}}},
                  {"type", "A1", "3", {{"D1", "11"}}},
                  {"type", "A1", "-1", {{"B1", "0"}, {"C1", "0"}, {"D1", "-1"}}}}},
        StepCase{"a reader retyped between two edits of its input",
                 {{"type", "A1", "1", {}},
                  {"type", "B1", "=A1+1", {}},
                  {"type", "C1", "=A1*2", {}},
                  {"type", "A1", "5", {{"B1", "6"}, {"C1", "10"}}},
                  // The same readers, now one after the other.
                  {"type", "C1", "=B1*2", {{"C1", "12"}}},
                  {"type", "A1", "6", {{"B1", "7"}, {"C1", "14"}}},
                  // And side by side again.
                  {"type", "C1", "=A1*3", {{"C1", "18"}}},
                  {"type", "A1", "7", {{"B1", "8"}, {"C1", "21"}}}}},
        StepCase{"a reader's reference moved to another input",
                 {{"type", "A1", "1", {}},
                  {"type", "A2", "10", {}},
                  {"type", "B1", "=A1+1", {}},
                  {"type", "C1", "=B1+1", {}},
                  {"type", "A1", "2", {{"C1", "4"}}},
                  {"type", "B1", "=A2+1", {{"C1", "12"}}},
                  {"type", "A1", "3", {{"B1", "11"}, {"C1", "12"}}},
                  {"type", "A2", "20", {{"B1", "21"}, {"C1", "22"}}}}},
        StepCase{"a reader in the middle becomes a number",
                 {{"type", "A1", "1", {}},
                  {"type", "B1", "=A1+1", {}},
                  {"type", "C1", "=B1+1", {}},
                  {"type", "A1", "2", {{"C1", "4"}}},
                  {"type", "B1", "10", {{"B1", "none"}, {"C1", "11"}}},
                  {"type", "A1", "3", {{"C1", "11"}}},
                  {"type", "B1", "=A1*2", {{"C1", "7"}}},
                  {"type", "A1", "4", {{"C1", "9"}}}}},
        StepCase{"a cycle made and broken between edits",
                 {{"type", "A1", "1", {}},
                  {"type", "B1", "=A1+C1", {}},
                  {"type", "C1", "=B1", {{"B1", "#CIRCULAR"}, {"C1", "#CIRCULAR"}}},
                  {"type", "A1", "2", {{"B1", "#CIRCULAR"}, {"C1", "#CIRCULAR"}}},
                  {"type", "C1", "5", {{"B1", "7"}}},
                  {"type", "A1", "3", {{"B1", "8"}}}}},
        StepCase{"a range reader and a cell reader of one input",
                 {{"type", "A1", "1", {}},
                  {"type", "A2", "2", {}},
                  {"type", "B1", "=SUM(A1:A2)", {}},
                  {"type", "B2", "=A1*10", {}},
                  {"type", "B3", "=B1+B2", {{"B3", "13"}}},
                  {"type", "A1", "4", {{"B1", "6"}, {"B2", "40"}, {"B3", "46"}}},
                  {"type", "A2", "0", {{"B3", "44"}}},
                  {"type", "A1", "0", {{"B3", "0"}}}}}),
    [](const auto& info) { return testing::case_name(info.param.name); });

class RefreshAfterChanges : public ::testing::TestWithParam<StepCase> {};

TEST_P(RefreshAfterChanges, GivesTheValuesOfTheTextsAsTheyStand) { run_steps(GetParam()); }

// Each case types A1 = 2, B1 = A1*3 and C1 = 7 and refreshes, then changes
// texts underneath before refreshing again, then types an edit that the
// refreshed formulas must follow.
std::vector<Step> typed_then(std::vector<Step> more) {
    std::vector<Step> steps{{"type", "A1", "2", {}},
                            {"type", "B1", "=A1*3", {}},
                            {"type", "C1", "7", {{"B1", "6"}}},
                            {"refresh", "", "", {{"B1", "6"}}}};
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshAfterChanges,
    ::testing::Values(
        StepCase{"nothing changed", typed_then({{"refresh", "", "", {{"B1", "6"}}},
                                                {"refresh", "", "", {{"B1", "6"}}},
                                                {"type", "A1", "4", {{"B1", "12"}}}})},
        StepCase{"an input changed underneath", typed_then({{"under", "A1", "5", {}},
                                                            {"refresh", "", "", {{"B1", "15"}}},
                                                            {"type", "A1", "1", {{"B1", "3"}}}})},
        StepCase{"a formula replaced underneath", typed_then({{"under", "B1", "=C1*2", {}},
                                                              {"refresh", "", "", {{"B1", "14"}}},
                                                              {"type", "C1", "1", {{"B1", "2"}}},
                                                              {"type", "A1", "9", {{"B1", "2"}}}})},
        StepCase{"a formula added underneath", typed_then({{"under", "D1", "=A1+B1", {}},
                                                           {"refresh", "", "", {{"D1", "8"}}},
                                                           {"type", "A1", "1", {{"B1", "3"}, {"D1", "4"}}}})},
        StepCase{"a formula removed underneath", typed_then({{"under", "B1", "", {}},
                                                             {"refresh", "", "", {{"B1", "none"}}},
                                                             {"type", "A1", "3", {{"B1", "none"}}}})},
        StepCase{"a formula moved to another cell underneath",
                 typed_then({{"under", "B1", "", {}},
                             {"under", "B5", "=A1*3", {}},
                             {"refresh", "", "", {{"B1", "none"}, {"B5", "6"}}},
                             {"type", "A1", "5", {{"B5", "15"}}}})},
        StepCase{"a formula turned into a cycle underneath",
                 typed_then({{"under", "C1", "=B1", {}},
                             {"under", "B1", "=A1*3+C1", {}},
                             {"refresh", "", "", {{"B1", "#CIRCULAR"}, {"C1", "#CIRCULAR"}}},
                             {"type", "C1", "1", {{"B1", "7"}}}})}),
    [](const auto& info) { return testing::case_name(info.param.name); });

// A tree wide enough for the parallel pool: cell i of column A (rows 2 on)
// reads its parent i / 2, so each cell is the input plus its depth. The
// input is edited again and again, and between edits one reader is
// retyped to hang below another branch.
TEST(EditPath, AWideTreeFollowsEveryEditOfItsInput) {
    TypedSheet s;
    constexpr uint64_t kCells = 1500;
    s.type("A1", "1");
    for (uint64_t i = 1; i <= kCells; ++i)
        s.type("A" + std::to_string(i + 1), "=A" + std::to_string(i / 2 + 1) + "+1");
    testing::drain(*s.queue, s.table);
    auto depth = [](uint64_t i) {
        uint64_t d = 0;
        for (; i > 0; i /= 2) ++d;
        return d;
    };
    auto expect_tree = [&](int input, uint64_t moved, uint64_t moved_depth, int step) {
        for (uint64_t i = 1; i <= kCells; ++i) {
            uint64_t d = depth(i);
            if (moved != 0) {
                // The moved cell and everything below it sit deeper now.
                for (uint64_t a = i; a > 0; a /= 2)
                    if (a == moved) d = d - depth(moved) + moved_depth;
            }
            ASSERT_EQ(value_of(s.table, "A" + std::to_string(i + 1)), std::to_string(input + static_cast<int>(d)))
                << "step " << step << ", cell " << i;
        }
    };
    for (int input = 2; input <= 4; ++input) {
        s.type("A1", std::to_string(input));
        testing::drain(*s.queue, s.table);
        expect_tree(input, 0, 0, input);
    }
    // Cell 3 (row 4) now reads cell 1400 (row 1401), eleven levels down.
    s.type("A4", "=A1401+1");
    testing::drain(*s.queue, s.table);
    for (int input = 5; input <= 7; ++input) {
        s.type("A1", std::to_string(input));
        testing::drain(*s.queue, s.table);
        expect_tree(input, 3, depth(1400) + 1, input);
    }
}

// A volatile formula takes a new value after every edit; what reads it,
// directly, through another formula or through a whole column, shows what
// the new value gives, whatever cell the edit touched.
TEST(EditPath, WhatReadsAVolatileFormulaFollowsItsNewValue) {
    TypedSheet s;
    s.type("A1", "=RAND()");
    s.type("B1", "=A1*2");
    s.type("C1", "=B1-2*A1");
    s.type("D1", "=SUM(A:A)");
    testing::drain(*s.queue, s.table);
    for (int edit = 0; edit < 3; ++edit) {
        s.type("Q40", std::to_string(edit));
        testing::drain(*s.queue, s.table);
        const std::string rolled = value_of(s.table, "A1");
        EXPECT_NEAR(std::stod(value_of(s.table, "B1")), 2 * std::stod(rolled), 1e-11) << "edit " << edit;
        EXPECT_EQ(value_of(s.table, "C1"), "0") << "edit " << edit;
        EXPECT_EQ(value_of(s.table, "D1"), rolled) << "edit " << edit;
    }
}

// A table loaded whole and rows typed below it: a formula over the whole
// column reads the typed rows too, whether it was typed before them or after.
TEST(EditPath, RowsTypedBelowALoadedTableReachItsWholeColumns) {
    const char* formulas[] = {"=SUM(B:B)", "=COUNT(B:B)", "=MAX(B:B)", "=MEDIAN(B:B)", "=LARGE(B:B,2)"};
    const char* before[] = {"6", "3", "3", "2", "2"};
    const char* after[] = {"20", "5", "7", "3", "7"};
    TypedSheet s;
    s.table.load_dataset(std::make_shared<Dataset>(
        Dataset::from_rows("loaded", {"name", "price"}, {{"a", "3"}, {"b", "1"}, {"c", "2"}})));
    for (size_t i = 0; i < std::size(formulas); ++i) s.type("D" + std::to_string(i + 1), formulas[i]);
    testing::drain(*s.queue, s.table);
    for (size_t i = 0; i < std::size(formulas); ++i)
        EXPECT_EQ(value_of(s.table, "D" + std::to_string(i + 1)), before[i]) << formulas[i];
    s.type("A5", "d");
    s.type("B5", "7");
    s.type("B6", "a");
    s.type("B7", "7");
    testing::drain(*s.queue, s.table);
    for (size_t i = 0; i < std::size(formulas); ++i) {
        EXPECT_EQ(value_of(s.table, "D" + std::to_string(i + 1)), after[i]) << formulas[i] << ", typed before the rows";
        s.type("E" + std::to_string(i + 1), formulas[i]);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(value_of(s.table, "E" + std::to_string(i + 1)), after[i]) << formulas[i] << ", typed after them";
    }
}

}  // namespace
}  // namespace datatable
