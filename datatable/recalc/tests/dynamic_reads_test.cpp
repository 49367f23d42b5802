// Formulas reading through INDIRECT and OFFSET, typed as a user types them:
// what they read is no reference the ordering knows of, so a chain of them
// of any length takes the values of the edit just made, and a loop through
// them shows "#CIRCULAR" (whatever its cells showed before) until it is
// broken.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/recalc/tests/recalc_sheet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace datatable {
namespace {

using testing::TypedSheet;
using testing::value_of;

std::string row_name(char col, int row) { return std::string(1, col) + std::to_string(row); }

// C1 = B1 and every Cn below adds Bn to the cell above it, found through
// INDIRECT: a chain of 300 formulas that no reference links. With Bn = n,
// Cn = n(n+1)/2; raising B1 by 100 raises every Cn by 100.
TEST(DynamicReads, ARunningTotalThroughIndirectFollowsEveryEditWhateverItsLength) {
    TypedSheet s;
    constexpr int kRows = 300;
    for (int n = 1; n <= kRows; ++n) s.type(row_name('B', n), std::to_string(n));
    s.type("C1", "=B1");
    for (int n = 2; n <= kRows; ++n) s.type(row_name('C', n), "=INDIRECT(\"C\"&(ROW()-1))+B" + std::to_string(n));
    s.type("D1", "=C300*2");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "C2"), "3");
    EXPECT_EQ(value_of(s.table, "C150"), "11325");
    EXPECT_EQ(value_of(s.table, "C300"), "45150");
    EXPECT_EQ(value_of(s.table, "D1"), "90300");

    s.type("B1", "101");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "C2"), "103");
    EXPECT_EQ(value_of(s.table, "C150"), "11425");
    EXPECT_EQ(value_of(s.table, "C300"), "45250");
    EXPECT_EQ(value_of(s.table, "D1"), "90500");

    // A link in the middle typed as a number cuts the chain there.
    s.type("C200", "0");
    testing::drain(*s.queue, s.table);
    // C300 = B201 + ... + B300 = (201 + 300) * 100 / 2.
    EXPECT_EQ(value_of(s.table, "C300"), "25050");
    EXPECT_EQ(value_of(s.table, "C199"), "20000");
}

struct LoopCase {
    const char* name;
    const char* a1;        // A1's formula
    const char* b1;        // B1's formula
    const char* fix_cell;  // typed again to break the loop
    const char* fix_text;
    const char* a1_after;
    const char* c1_after;  // C1 = A1*10
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class DynamicLoops : public ::testing::TestWithParam<LoopCase> {};

// A loop through INDIRECT or OFFSET is a circular reference, also when its
// cells would first read each other's formula texts and agree on the error
// that gives; a formula reading the loop shows it too. Broken, all of them
// show numbers again.
TEST_P(DynamicLoops, ALoopShowsCircularUntilItIsBroken) {
    const LoopCase& c = GetParam();
    TypedSheet s;
    s.type("A1", c.a1);
    s.type("B1", c.b1);
    s.type("C1", "=A1*10");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "A1"), "#CIRCULAR") << c.name;
    EXPECT_EQ(value_of(s.table, "C1"), "#CIRCULAR") << c.name;
    s.type(c.fix_cell, c.fix_text);
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "A1"), c.a1_after) << c.name;
    EXPECT_EQ(value_of(s.table, "C1"), c.c1_after) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicLoops,
    ::testing::Values(
        LoopCase{"indirect_and_a_reference", "=INDIRECT(\"B1\")+1", "=A1+1", "B1", "3", "4", "40"},
        LoopCase{"two_indirects", "=INDIRECT(\"B1\")+1", "=INDIRECT(\"A1\")*2", "B1", "=INDIRECT(\"D1\")+2", "3",
                 "30"},
        LoopCase{"indirect_reading_its_own_cell", "=INDIRECT(\"A\"&1)+1", "=A1", "A1", "=INDIRECT(\"B\"&2)+1", "1",
                 "10"},
        LoopCase{"offset_and_a_reference", "=OFFSET(D1,0,-2)+1", "=A1-1", "B1", "=D1", "1", "10"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace datatable
