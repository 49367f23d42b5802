// End-to-end evaluation of typed formulas: operators, IF/AND/OR, error
// conditions that are the whole call's result, and other-sheet rectangles
// used as operands.
#include "test_util.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using vmtest::Sheet;

// The expected text is a type prefix and the value, such as N: for numbers, T: for texts, B: for
// booleans and E: for errors; an empty result reads Blank. A case thus checks the type as well as
// the value.
struct EvaluationCase {
    const char* formula;
    const char* expected;
};

TEST(Evaluation, OperatorsAndJumps) {
    Sheet s;
    s.set("A2", "0").set("A3", "2024-01-01").set("A4", "12:00:00").set("B1", "5").set("C1", "abc");
    // This replaces the text input of A4 with a typed time, in milliseconds since midnight: 12 *
    // 3600 * 1000 = 43200000.
    s.value("A4", vm::Value::time(43200000));
    // Comparisons give the numbers 1 and 0, AND and OR give booleans. Equality forgives the
    // rounding in 0.1+0.2, but <= does not. Dates count days from 1970-01-01, so A3 is 19723 and
    // A3*2 is 39446; times count as fractions of a day, so noon plus noon is 1. The empty A1
    // equals 0 but not FALSE, and the text in C1 counts as true.
    const EvaluationCase cases[] = {
        {"1<2", "N:1"},
        {"AND(1<2)", "B:TRUE"},
        {"0.1+0.2=0.3", "N:1"},
        {"0.1+0.2<=0.3", "N:0"},
        {"A1=FALSE", "N:0"},
        {"A1=0", "N:1"},
        {"TRUE=1", "N:1"},
        {"\"10\"=10", "N:1"},
        {"\"abc\"=\"ABC\"", "N:1"},
        {"1/0", "E:#DIV/0!"},
        {"10^400", "E:#NUM!"},
        {"-A2", "N:0"},
        {"A3+1", "D:2024-01-02"},
        {"A3-A3", "Du:PT0S"},
        {"A3*2", "N:39446"},
        {"A4+A4", "N:1"},
        {"IF(A1,B1)", "Blank"},
        {"IF(B1,\"yes\",\"no\")", "T:yes"},
        {"IF(C1,1,2)", "N:1"},
        {"IF(A2,1,2)", "N:2"},
        {"AND(B1,C1)", "B:TRUE"},
        {"AND(B1,A2)", "B:FALSE"},
        {"OR(A2,A1)", "B:FALSE"},
        {"OR(A2,B1)", "B:TRUE"},
        {"1&2", "T:12"},
        {"B1&C1", "T:5abc"},
        {"sum(1,B1)", "N:6"},
        {"SUM()", "N:0"},
        {"IF(1,A1:B2,0)", "E:#VALUE!"},
    };
    for (const EvaluationCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

TEST(Evaluation, ErrorConditionsYieldTheErrorAsOneSlot) {
    Sheet s;
    s.set("A1", "#N/A").set("B1", "1");
    // Arithmetic around the failing call, as in 10*IF(NA(),2,3), shows that the error takes the
    // place of exactly one operand. AND and OR stop at the first deciding argument, so order
    // matters: OR(1,NA()) is TRUE but OR(0,NA(),1) is #N/A. COUNTA counts the error as a value,
    // giving 2.
    const EvaluationCase cases[] = {
        {"IF(NA(),2,3)", "E:#N/A"},
        {"10*IF(NA(),2,3)", "E:#N/A"},
        {"1+IF(A1,2,3)", "E:#N/A"},
        {"IF(A1,2)", "E:#N/A"},
        {"IF(1/0,2,3)+1", "E:#DIV/0!"},
        {"AND(B1,NA())", "E:#N/A"},
        {"AND(NA(),0)", "E:#N/A"},
        {"OR(0,NA(),1)", "E:#N/A"},
        {"OR(1,NA())", "B:TRUE"},  // decided before the error
        {"5+OR(A1)", "E:#N/A"},
        {"IFERROR(IF(NA(),1,2),7)", "N:7"},
        {"COUNTA(IF(NA(),1,2),5)", "N:2"},
        {"SUM(1,IF(NA(),1,2))", "E:#N/A"},
        {"IF(IF(NA(),1,0),2,3)", "E:#N/A"},
        {"IF(B1:B2,1,2)", "E:#VALUE!"},
        {"3-IF(B1:B2,1,2)", "E:#VALUE!"},
    };
    for (const EvaluationCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

TEST(Evaluation, OtherSheetRectanglesAsOperandsAreValueErrors) {
    Sheet s;
    // Every cell of every other sheet reads as the text "12", so a sum shows how many cells were
    // visited: 4 * 12 = 48 for A1:B2.
    s.snapshot.set_sheet_reader([](std::string_view, std::uint32_t, std::uint32_t) -> std::optional<std::string> {
        return std::string("12");
    });
    EXPECT_EQ(s.show("1+Sheet2!A1:B2"), "E:#VALUE!");
    EXPECT_EQ(s.show("Sheet2!A1:B2"), "E:#VALUE!");
    EXPECT_EQ(s.show("5*(1+Sheet2!A1:B2)"), "E:#VALUE!");
    // A single cell of another sheet is a valid operand, and its text is converted to a number.
    EXPECT_EQ(s.show("Sheet2!C3*2"), "N:24");
    EXPECT_EQ(s.show("SUM(Sheet2!A1:B2)"), "N:48");
}

// Flagged programs run on the general path; its result text becomes a value
// through parse_input, so only exact error literals become error values.
TEST(Evaluation, GeneralFormulasRunOnTheGeneralPath) {
    Sheet s;
    // B1 holds its text with the leading apostrophe, while B2 below gets the same formula-like
    // text without one; the REDUCE over both shows that each arrives as stored.
    s.set("A1", "1").set("A3", "2").set("A150", "4").set("B1", "'=1+1");
    s.value("B2", vm::Value::text(vm::intern("=1+1")));
    s.snapshot.set_row_count(200);
    struct EvaluationCase {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"FOO(1)", "E:#NAME?"},
        {"REDUCE(0,A:A,LAMBDA(acc,v,acc+v))", "N:7"},        // every row, past a gap of 146 blanks
        {"REDUCE(0,A:A,LAMBDA(acc,v,acc+1))", "N:200"},      // empty cells included
        {"REDUCE(\"\",B1:B2,LAMBDA(a,v,a&v&\"|\"))", "T:'=1+1|=1+1|"},  // stored texts are never evaluated
        {"REDUCE(1,2)", "T:#N/A: REDUCE expects (initial_value, array, lambda)"},
        {"REDUCE(0,A1:A3,LAMBDA(a,v,a+v))/0", "E:#DIV/0!"},
        {"REDUCE(0.1,A1,LAMBDA(a,v,a+v))", "N:1.1"},
    };
    for (const EvaluationCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

// A Data View sheet's sources and table columns reach the general path.
TEST(Evaluation, DataViewSourcesReachTheGeneralPath) {
    Sheet s;
    s.set("A1", "3").set("C1", "4");
    s.snapshot.set_row_count(10);
    // The view owns the first two columns, A and B. Column C has index 2 and is still read from
    // the sheet.
    vm::DataViewSources view;
    view.data_cols = 2;
    std::string asked;
    // Records what was asked for and answers 10, a number the sheet itself cannot produce. An
    // open-ended last row arrives as UINT64_MAX and is written as 0.
    view.column_aggregates = [&](std::string_view name, std::uint64_t col, std::uint64_t first,
                                 std::uint64_t last) -> std::optional<std::string> {
        asked = std::string(name) + " " + std::to_string(col) + " " + std::to_string(first) + " " +
                std::to_string(last == UINT64_MAX ? 0 : last);
        return "10";
    };
    // Builds the program by hand instead of compiling it, which forces even SUM(A:A) onto the
    // general path and lets the broken "1+" reach evaluation, where it becomes a #PARSE! value.
    auto general = [](std::string source) {
        vm::Program p;
        p.source = std::move(source);
        p.general = true;
        return p;
    };
    auto show = [&](const vm::Program& p, const vm::DataViewSources* v) {
        const auto r = vm::evaluate_snapshot(s.snapshot, p, v);
        return r.ok() ? vmtest::describe(*r) : r.message();
    };
    EXPECT_EQ(show(general("SUM(A:A)"), &view), "N:10");
    EXPECT_EQ(asked, "SUM 0 0 0");
    EXPECT_EQ(show(general("SUM(A:A)"), nullptr), "N:3");  // the general path's own SUM
    // Only the aggregate source is set, so a single cell in a view column has nothing to answer
    // it; without the view the same formula reads the sheet.
    EXPECT_EQ(show(general("A1"), &view), "E:#DATASOURCE!");
    EXPECT_EQ(show(general("A1"), nullptr), "N:3");
    EXPECT_EQ(show(general("C1*2"), &view), "N:8");
    EXPECT_EQ(show(general("1+"), &view), "E:#PARSE!");
}

TEST(Evaluation, RowCountIsSetForTheRunAndRestored) {
    Sheet s;
    s.set("A1", "1").set("A151", "5");
    // A marker that differs from every row count used below, so a run that fails to put the old
    // value back is noticed.
    vm::CURRENT_COLUMN_ROWS = 3;
    s.snapshot.set_row_count(100);
    EXPECT_EQ(s.show("SUM(A:A)"), "N:1");  // rows 0 to 99 only
    EXPECT_EQ(vm::CURRENT_COLUMN_ROWS, 3u);
    s.snapshot.set_row_count(0);
    // A151 lies behind 149 blank rows, more than the 64 at which the scan gives up.
    EXPECT_EQ(s.show("SUM(A:A)"), "N:1");  // no row count: the 64-blank stop
    EXPECT_EQ(vm::CURRENT_COLUMN_ROWS, 3u);
    s.snapshot.set_row_count(200);
    EXPECT_EQ(s.show("SUM(A:A)"), "N:6");
    // Clears the marker so that later tests on this thread do not inherit it.
    vm::CURRENT_COLUMN_ROWS = 0;
}

}  // namespace

namespace {

// Worker threads evaluate against one shared snapshot, each with its own VM
// string table and whole-column row count.
TEST(Evaluation, ThreadsKeepTheirOwnStateAndShareTheSnapshot) {
    vm::reset_strings();
    vm::Snapshot snap;
    for (std::uint32_t r = 0; r < 200; ++r) snap.set_value(r, 0, vm::Value::number(r + 1));
    // The limit covers half of the 200 filled rows: 1 to 100 sum to 5050, and 50 of them exceed
    // 50. Using all rows would give 20100 and 150.
    snap.set_row_count(100);
    auto program = formula::compile("SUM(A:A)&\"-\"&COUNTIF(A:A,\">50\")");
    ASSERT_TRUE(program.ok());
    // Sized before the threads start, so each worker writes to its own element without a lock and
    // nothing is reallocated.
    std::vector<std::string> results(4);
    std::vector<std::uint32_t> rows_after(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            // Each worker gets a different value, 1 to 4, none of them the snapshot's 100. If it
            // were used for the run, the sum would be cut short.
            vm::CURRENT_COLUMN_ROWS = static_cast<std::uint32_t>(t + 1);
            for (int i = 0; i < 50; ++i) {
                // Clears this worker's string table before each round; the shared program's
                // literals "-" and ">50" must still work afterwards.
                vm::reset_strings();
                const auto v = vm::evaluate_snapshot(snap, *program);
                // The result is turned into a std::string on the worker, because its text belongs
                // to that thread's string table.
                results[t] = v.ok() ? vmtest::describe(*v) : v.message();
            }
            rows_after[t] = vm::CURRENT_COLUMN_ROWS;
        });
    }
    for (auto& th : threads) th.join();
    for (std::size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], "T:5050-50");
        EXPECT_EQ(rows_after[t], t + 1);
    }
}

}  // namespace
