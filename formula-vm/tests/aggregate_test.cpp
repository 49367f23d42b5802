/*
 * Checks what the aggregate functions make of each kind of value, which error they return, and
 * which cells a range or whole column covers. Most cases fill a Sheet, by typed text through set
 * or by a ready value through value, and compare the tagged result of show: N: for a number, E:
 * for an error. Ranges that need exact operands are built as instructions and run directly.
 */
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

using vmtest::Sheet;

struct AggregateCase {
    const char* formula;
    const char* expected;
};

// Text that reads as a number counts towards a sum and other text adds nothing, so
// SUM("3","abc",TRUE) is 3 + 0 + 1. With no number at all, AVERAGE divides by zero, while PRODUCT
// and MAX give 0.
TEST(Aggregates, ContributionsOfEachKind) {
    Sheet s;
    // A1:A3 TRUE, FALSE, 5; B1:B2 texts; C1:C5 for COUNT/COUNTA; D dates and times.
    s.value("A1", vm::Value::boolean(true)).value("A2", vm::Value::boolean(false)).set("A3", "5");
    // The second store to B1 replaces the first, leaving the text 3 in the cell.
    s.set("B1", "3").value("B1", vm::Value::text(vm::intern("3"))).set("B2", "abc");
    s.set("C1", "1").value("C2", vm::Value::boolean(true)).value("C3", vm::Value::text(vm::intern("5")));
    s.set("C4", "2024-01-01").set("C5", "#N/A");
    // The date counts as 19723 days and the time of 21600000 ms as a quarter day. The formula
    // value in D3 adds nothing to SUM, yet COUNTA counts it.
    s.set("D1", "2024-01-01").value("D2", vm::Value::time(21600000)).value("D3", vm::Value::formula(1));
    s.value("E1", vm::Value::text(vm::intern("10"))).value("E2", vm::Value::text(vm::intern(" 9 ")));
    const AggregateCase cases[] = {
        {"SUM(\"3\",\"abc\",TRUE)", "N:4"},
        {"SUM(A1:A3)", "N:6"},
        {"AVERAGE(A1:A3)", "N:2"},
        {"AVERAGE(B2)", "E:#DIV/0!"},
        {"AVERAGE()", "E:#DIV/0!"},
        {"PRODUCT(F1:F3)", "N:0"},
        {"PRODUCT(2,\"x\")", "N:2"},
        {"PRODUCT(A3,B1)", "N:15"},
        {"MAX(F1:F3)", "N:0"},
        {"MAX(-5,-7)", "N:-5"},
        {"MIN(E1:E2)", "N:9"},
        {"MIN(A1:A3)", "N:0"},
        {"SUM(D1)", "N:19723"},
        {"SUM(D1:D3)", "N:19723.25"},
        {"COUNT(C1:C5)", "N:2"},
        {"COUNTA(C1:C5)", "N:5"},
        {"COUNTA(D3,\"\")", "N:2"},
        {"COUNT(\"5\",1,TRUE)", "N:2"},
        {"SUM(C1:C5)", "E:#N/A"},
        {"SUM(B1:B2,1)", "N:4"},
        {"SUM(A3:A1)", "N:6"},  // the parser normalises corners
    };
    for (const AggregateCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

// Arguments are walked left to right, so AVERAGE(B2,A2) reports B2's error. COUNT passes over
// errors instead of returning them.
TEST(Aggregates, FirstErrorInWalkingOrderWins) {
    Sheet s;
    s.set("A1", "#DIV/0!").set("A2", "#N/A").set("B1", "#N/A").set("B2", "#DIV/0!");
    EXPECT_EQ(s.show("SUM(A1:A2)"), "E:#DIV/0!");
    EXPECT_EQ(s.show("SUM(B1:B2)"), "E:#N/A");
    EXPECT_EQ(s.show("SUM(A1:B1)"), "E:#DIV/0!");  // row-major
    EXPECT_EQ(s.show("MAX(1,B1:B2)"), "E:#N/A");
    EXPECT_EQ(s.show("AVERAGE(B2,A2)"), "E:#DIV/0!");
    EXPECT_EQ(s.show("COUNT(A1:B2)"), "N:0");
}

TEST(Aggregates, ReversedRectangleHoldsNoCells) {
    Sheet s;
    s.set("A1", "1").set("A2", "2");
    vm::Program p;
    // Written as an instruction because the parser would swap the corners. The range starts at row
    // 1 and ends at row 0, so neither the 1 nor the 2 is added.
    p.code = {vm::Instr::push_range(1, 0, 0, 0), vm::Instr::call_native(1, *vm::find_native("SUM"))};
    EXPECT_EQ(vmtest::describe(vm::run(p, s.snapshot)), "N:0");
}

TEST(Aggregates, WholeColumnWithAndWithoutRowCount) {
    Sheet s;
    s.set("A1", "1").set("A71", "5").set("A150", "7");
    // Without a row count: rows 1-63 blank (63 blanks) do not end the scan...
    s.set("B1", "1").set("B65", "2");
    EXPECT_EQ(s.show("SUM(B:B)"), "N:3");
    // ...but the 64th consecutive blank does: A71 is never read.
    EXPECT_EQ(s.show("SUM(A:A)"), "N:1");
    EXPECT_EQ(s.show("COUNTA(A:A)"), "N:1");
    // Only the scan's limit changes here, not the cells: a known row count replaces the stop at 64
    // blanks, so A71 is now reached and the sum is 1 + 5.
    s.snapshot.set_row_count(100);
    EXPECT_EQ(s.show("SUM(A:A)"), "N:6");  // rows 0-99: A150 is past the count
    s.snapshot.set_row_count(1000);
    EXPECT_EQ(s.show("SUM(A:A)"), "N:13");
    EXPECT_EQ(s.show("SUM(C:C)"), "N:0");
}

}  // namespace

namespace {

TEST(Aggregates, SheetRangeWithAnIndexPastTheSheetsReadsTheOwnSheet) {
    vmtest::Sheet s;
    s.set("A1", "2").set("A2", "3");
    // Each foreign cell reads as 100, so the sum tells which sheet was read: 2 + 3 for the own
    // sheet, 100 + 100 for the other.
    s.snapshot.set_sheet_reader([](std::string_view, std::uint32_t, std::uint32_t) -> std::optional<std::string> {
        return std::string("100");
    });
    vm::Program p;
    p.sheets = {"Other"};
    // The program names one sheet, so index 5 is out of range while index 0 below is valid.
    p.code = {vm::Instr::push_sheet_range(5, 0, 0, 1, 0), vm::Instr::call_native(1, *vm::find_native("SUM"))};
    EXPECT_EQ(vmtest::describe(vm::run(p, s.snapshot)), "N:5");
    p.code = {vm::Instr::push_sheet_range(0, 0, 0, 1, 0), vm::Instr::call_native(1, *vm::find_native("SUM"))};
    EXPECT_EQ(vmtest::describe(vm::run(p, s.snapshot)), "N:200");
}

}  // namespace
