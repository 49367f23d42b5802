// Formulas of the by-name functions typed into an in-memory sheet through the
// commit path and recalculated as the user meets them: whole columns cover
// the sheet's used rows, volatile reads through INDIRECT and OFFSET follow
// their targets, and the function families answer as the sheet shows them.
#include "datatable/editing/commit.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace datatable {
namespace {

using testing::at;

// A sheet whose background recalculations run when the test says so.
class TypedFormulasSheet {
public:
    TypedFormulasSheet() : queue_(std::make_shared<testing::HostQueue>()), sheet_(std::make_unique<testing::QueueHost>(queue_)) {}

    // Types the text into the cell and lets every recalculation finish.
    TypedFormulasSheet& type(std::string_view a1, std::string text) {
        const Cell c = at(a1);
        EXPECT_FALSE(enter_cell_text(sheet_, c.row, c.col, std::move(text))) << a1;
        testing::drain(*queue_, sheet_);
        return *this;
    }

    std::string shown(std::string_view a1) const {
        const Cell c = at(a1);
        return sheet_.stored_value_text(c.row, c.col);
    }

    // The value a formula typed into a scratch cell shows; the cell is
    // cleared again afterwards.
    std::string eval(std::string formula, std::string_view scratch = "Z1") {
        type(scratch, std::move(formula));
        std::string out = shown(scratch);
        type(scratch, "");
        return out;
    }

    DataTable& table() { return sheet_; }
    // Lets the recalculations started outside `type` finish.
    void settle() { testing::drain(*queue_, sheet_); }

private:
    std::shared_ptr<testing::HostQueue> queue_;
    DataTable sheet_;
};

TEST(TypedFormulas, WholeColumnsOnTheGeneralPathCoverTheUsedRows) {
    TypedFormulasSheet s;
    s.type("A1", "5").type("A2", "42").type("A3", "3").type("A4", "7");
    s.type("B1", "a").type("B3", "c");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=REDUCE(0,A:A,LAMBDA(acc,x,acc+x))", "57"},
        {"=TEXTJOIN(\",\",TRUE,A:A)", "5,42,3,7"},
        {"=TEXTJOIN(\"-\",FALSE,B:B)", "a--c-"},
        {"=MATCH(42,A:A,0)", "2"},
        {"=MATCH(42,A:A,0)&PROPER(\"\")", "2"},
        {"=MATCH(7,A:A,0)&PROPER(\"\")", "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula), c.shown) << c.formula;
}

// A deleted reference leaves "#REF!" in the formula's text; that literal, and
// every other error literal typed into a formula, is its error.
TEST(TypedFormulas, ErrorLiteralsAreTheirErrors) {
    TypedFormulasSheet s;
    s.type("A1", "1").type("A2", "2").type("A3", "3");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=#REF!+1", "#REF!"},
        {"=#n/a", "#N/A"},
        {"=1+#DIV/0!*2", "#DIV/0!"},
        {"=IFERROR(#DIV/0!,7)", "7"},
        {"=IF(ISERROR(#NUM!),\"err\",\"ok\")", "err"},
        {"=#FOO", "#PARSE!"},
        {"=SUM(#REF!:A3)", "#REF!"},
        {"=SUM(A1:#REF!)", "#REF!"},
        {"=Sheet2!#REF!", "#REF!"},
        {"=SUM(Sheet2!#REF!:#REF!)+1", "#REF!"},
        {"=SUM('My Data'!A1:#REF!)", "#REF!"},
        {"=IF(A1>0,A2,#REF!)", "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula), c.shown) << c.formula;
}

// ISNA tells #N/A alone, ISERR every error but #N/A, whether the error is
// typed, computed or read from a cell.
TEST(TypedFormulas, IsnaAndIserrTellTheErrorsApart) {
    TypedFormulasSheet s;
    s.type("A1", "=NA()").type("A2", "=1/0").type("A3", "5").type("A4", "text");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=ISNA(NA())", "1"},      {"=ISNA(#N/A)", "1"},       {"=ISNA(A1)", "1"},
        {"=ISNA(A2)", "0"},        {"=ISNA(A3)", "0"},         {"=ISNA(A4)", "0"},
        {"=isna(A5)", "0"},        {"=ISERR(A1)", "0"},        {"=ISERR(NA())", "0"},
        {"=ISERR(A2)", "1"},       {"=ISERR(#REF!)", "1"},     {"=ISERR(SQRT(-1))", "1"},
        {"=ISERR(A3)", "0"},       {"=ISERR(A4)", "0"},        {"=IF(ISNA(A1),\"none\",A1)", "none"},
        {"=ISNA()", "#ARG!"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula), c.shown) << c.formula;
}

TEST(TypedFormulas, IndirectAndOffsetFollowTheirTargets) {
    TypedFormulasSheet s;
    s.type("B2", "5").type("B3", "6");
    s.type("D1", "=INDIRECT(\"B2\")").type("D2", "=OFFSET(B2,1.9,0)").type("D3", "=INDIRECT(\"B\"&2)*2");
    EXPECT_EQ(s.shown("D1"), "5");
    EXPECT_EQ(s.shown("D2"), "6");
    EXPECT_EQ(s.shown("D3"), "10");
    // Neither records a dependency on the cell it reads; they are volatile.
    s.type("B2", "50").type("B3", "60");
    EXPECT_EQ(s.shown("D1"), "50");
    EXPECT_EQ(s.shown("D2"), "60");
    EXPECT_EQ(s.shown("D3"), "100");
    EXPECT_EQ(s.eval("=ROWS(A:A)"), "3");  // the used rows
    EXPECT_EQ(s.eval("=INDIRECT(\"B2:C3\")"), "#REF!");
    EXPECT_EQ(s.eval("=OFFSET(B2,0,0,2)"), "#VALUE!");
}

// What INDIRECT and OFFSET read is no dependency the ordering knows of, so
// a target that the same edit recalculates must still be evaluated before
// them: each value below is the one of the edit just made, never the one
// of the edit before it, and so is every formula reading them.
TEST(TypedFormulas, IndirectAndOffsetReadTheirTargetsAsTheSameEditLeftThem) {
    TypedFormulasSheet s;
    s.type("A1", "5");
    s.type("B1", "=A1+1");
    s.type("B2", "=SUM(A:A)*10");          // reaches A1 through a whole column
    s.type("D1", "=INDIRECT(\"B1\")*2");
    s.type("D2", "=OFFSET(B1,1,0)+1");      // reads B2, names only B1
    s.type("D3", "=D1+D2");
    const struct {
        const char* step;
        const char* b1;
        const char* b2;
        const char* d1;
        const char* d2;
        const char* d3;
    } steps[] = {
        {"typed", "6", "50", "12", "51", "63"},
        {"7", "8", "70", "16", "71", "87"},
        {"-1", "0", "-10", "0", "-9", "-9"},
        {"undo", "8", "70", "16", "71", "87"},
        {"redo", "0", "-10", "0", "-9", "-9"},
        {"refresh", "0", "-10", "0", "-9", "-9"},
    };
    for (const auto& step : steps) {
        const std::string_view what = step.step;
        if (what == "undo") {
            s.table().undo();
        } else if (what == "redo") {
            s.table().redo();
        } else if (what == "refresh") {
            s.table().refresh_formula_cache();
        } else if (what != "typed") {
            s.type("A1", std::string(what));
        }
        s.settle();
        EXPECT_EQ(s.shown("B1"), step.b1) << what;
        EXPECT_EQ(s.shown("B2"), step.b2) << what;
        EXPECT_EQ(s.shown("D1"), step.d1) << what;
        EXPECT_EQ(s.shown("D2"), step.d2) << what;
        EXPECT_EQ(s.shown("D3"), step.d3) << what;
    }
}

// INDIRECT reading a formula that itself reads through INDIRECT: neither
// names the other, so the order between them is settled by evaluating them
// again until they agree; a pair reading each other that never agrees is a
// circular reference.
TEST(TypedFormulas, IndirectReadingIndirectSettlesAndALoopIsCircular) {
    TypedFormulasSheet s;
    s.type("C1", "5");
    s.type("B1", "=INDIRECT(\"C1\")*2");
    s.type("A1", "=INDIRECT(\"B1\")+1");  // before B1 in the ordering as after it
    s.type("E1", "=A1*10");
    const struct {
        const char* step;
        const char* b1;
        const char* a1;
        const char* e1;
    } steps[] = {
        {"typed", "10", "11", "110"}, {"6", "12", "13", "130"},      {"refresh", "12", "13", "130"},
        {"undo", "10", "11", "110"},  {"-0.5", "-1", "0", "0"},      {"refresh", "-1", "0", "0"},
    };
    for (const auto& step : steps) {
        const std::string_view what = step.step;
        if (what == "undo") s.table().undo();
        else if (what == "refresh") s.table().refresh_formula_cache();
        else if (what != "typed") s.type("C1", std::string(what));
        s.settle();
        EXPECT_EQ(s.shown("B1"), step.b1) << what;
        EXPECT_EQ(s.shown("A1"), step.a1) << what;
        EXPECT_EQ(s.shown("E1"), step.e1) << what;
    }

    // G1 adds one to what G2 shows and G2 shows G1: no value satisfies both.
    s.type("G1", "1");
    s.type("G2", "=G1");
    s.type("G1", "=INDIRECT(\"G2\")+1");
    EXPECT_EQ(s.shown("G1"), "#CIRCULAR");
    EXPECT_EQ(s.shown("G2"), "#CIRCULAR");
    // Broken again, both show numbers.
    s.type("G2", "4");
    EXPECT_EQ(s.shown("G1"), "5");
    EXPECT_EQ(s.shown("E1"), "0");
    // A random draw changes with every evaluation and is no loop.
    s.type("H1", "=INDIRECT(\"C1\")+RAND()");
    const double h1 = std::stod(s.shown("H1"));
    EXPECT_GE(h1, -0.5);
    EXPECT_LT(h1, 0.5);
}

TEST(TypedFormulas, XlookupModesOnTheStackMachine) {
    TypedFormulasSheet s;
    const char* fruit[] = {"apple", "banana", "cherry", "banana"};
    for (int r = 0; r < 10; ++r) {
        s.type("C" + std::to_string(r + 1), std::to_string(2 * r + 1));
        s.type("D" + std::to_string(r + 1), "d" + std::to_string(2 * r + 1));
    }
    for (int r = 0; r < 4; ++r) {
        s.type("B" + std::to_string(r + 1), fruit[r]);
        s.type("A" + std::to_string(r + 1), "row" + std::to_string(r + 1));
    }
    EXPECT_EQ(s.eval("=XLOOKUP(8,C1:C10,D1:D10,\"none\",-1)"), "d7");
    EXPECT_EQ(s.eval("=XLOOKUP(8,C1:C10,D1:D10,\"none\",1)"), "d9");
    EXPECT_EQ(s.eval("=XLOOKUP(\"banana\",B1:B20,A1:A20,\"none\",0,-1)"), "row4");
    EXPECT_EQ(s.eval("=XLOOKUP(14,C1:C10,D1:D10,\"none\",1,2)"), "d15");
}

TEST(TypedFormulas, FamiliesAnswerInTheSheet) {
    TypedFormulasSheet s;
    s.type("A1", "9").type("A2", "10").type("A3", "11").type("A4", "abc");
    s.type("B1", "1").type("B2", "2").type("B3", "3").type("C1", "4").type("C2", "x").type("C3", "6");
    s.type("E1", "2024-12-25").type("E2", "2024-12-26");
    s.type("F1", "=NA()").type("F2", "=\"\"");
    for (int r = 1; r <= 30; ++r) s.type("G" + std::to_string(r), r == 15 ? "nan" : std::to_string(r));
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=COUNTIF(A1:A4,\">10\")", "2"},
        {"=SUMPRODUCT(B1:B3,C1:C3)", "#VALUE!"},
        {"=SUMIF(A1:A3,\">=10\")", "21"},
        {"=ADDRESS(3,28,1,TRUE,\"Data\")", "'Data'!$AB$3"},
        {"=RANK(5,B1:B3,2)", "1"},
        {"=LARGE(G1:G30,2)", "29"},
        {"=SMALL(G1:G30,29)", "30"},
        {"=SEARCH(\"b\",\"abcb\")", "2"},
        {"=SEARCH(\"a?c\",\"xabcx\")", "2"},
        {"=SUBSTITUTE(\"aaa\",\"aa\",\"b\")&PROPER(\"\")", "ba"},
        {"=TEXTBEFORE(\"abc\",\"\")", "#N/A"},
        {"=STR.PAD(\"7\",4,\"BOTH\",\"*\")", "*7**"},
        {"=REGEXREPLACE(\"a1b2c3\",\"[0-9]\",\"#\",2)", "a1b#c3"},
        {"=TEXT(1234.5,\"0\")", "1234"},
        {"=FIXED(0.125,2)", "0.12"},
        {"=DOLLAR(-3,1)", "$-3.0"},
        {"=ROUND(1.005,2)&PROPER(\"\")", "1.01"},
        {"=FLOOR(-2.55,1)&PROPER(\"\")", "-2.5"},
        {"=MROUND(7,-2)", "8"},
        {"=LCM(0,0)", "0"},
        {"=COMBIN(1e15,5e14)", "#NUM!"},
        {"=YEARFRAC(\"2023-07-01\",\"2024-07-01\",1)", "1.00136798906"},
        {"=DAYS360(\"2024-02-29\",\"2025-02-28\")", "360"},
        {"=WORKDAY(\"2024-12-20\",5,E1:E2)", "2024-12-31"},
        {"=WEEKNUM(\"2023-01-01\",21)", "52"},
        {"=IF(1/0,1,2)&PROPER(\"\")", "#DIV/0!"},
        {"=OR(F1)&PROPER(\"\")", "1"},
        {"=ISEVEN(-4.7)&PROPER(\"\")", "1"},
        {"=ISBLANK(F2)&PROPER(\"\")", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula), c.shown) << c.formula;
    const std::string year = s.eval("=YEAR(TODAY())");
    EXPECT_EQ(s.eval("=REDUCE(0,B1:B1,LAMBDA(acc,x,YEAR(NOW())))"), year);
    EXPECT_EQ(s.eval("=TEXTJOIN(\",\",TRUE,A1:B5000001)"), "#NUM!");
}

// Typed decimals round as they were typed on both paths: the scaling by the
// digits (or the multiple) must not push 0.07 past 0.07 or 4.35 below 4.35,
// while a value truly past the boundary still rounds on. The answers are those
// of exact decimal arithmetic on the typed texts. ROUND runs on the machine
// when typed alone and by name when joined to PROPER(""); TRUNC, FLOOR and
// CEILING with a second argument exist by name only.
TEST(TypedFormulas, TypedDecimalsRoundAsTypedOnBothPaths) {
    TypedFormulasSheet s;
    s.type("A1", "0.07").type("A2", "4.35").type("A3", "1.005");
    const struct {
        const char* call;
        const char* shown;
        bool machine;  // also typed alone, where ROUND runs on the machine
    } cases[] = {
        {"ROUNDUP(0.07,2)", "0.07", false},
        {"ROUNDUP(-0.07,2)", "-0.07", false},
        {"ROUNDUP(A1,2)", "0.07", false},
        {"ROUNDUP(0.0700001,2)", "0.08", false},
        {"ROUNDUP(0.07000000000001,2)", "0.08", false},
        {"ROUNDUP(1.1,1)", "1.1", false},
        {"ROUNDUP(123456.789012,5)", "123456.78902", false},
        {"ROUNDUP(1234.5678,-2)", "1300", false},
        {"ROUNDUP(1E-300,2)", "0.01", false},
        {"ROUNDUP(1.21,1)", "1.3", false},
        {"ROUNDDOWN(4.35,2)", "4.35", false},
        {"ROUNDDOWN(-4.35,2)", "-4.35", false},
        {"ROUNDDOWN(A2,2)", "4.35", false},
        {"ROUNDDOWN(4.349999,2)", "4.34", false},
        {"ROUNDDOWN(4.34999999999999,2)", "4.34", false},
        {"ROUNDDOWN(8.2,1)", "8.2", false},
        {"ROUNDDOWN(1E-300,2)", "0", false},
        {"TRUNC(4.35,2)", "4.35", false},
        {"TRUNC(-4.35,2)", "-4.35", false},
        {"TRUNC(-2.7)", "-2", true},
        {"FLOOR(4.35,2)", "4.35", false},
        {"FLOOR(-2.55,1)", "-2.5", false},
        {"FLOOR(-2.5)", "-3", true},
        {"CEILING(0.07,0.01)", "0.07", false},
        {"CEILING(0.0700001,0.01)", "0.08", false},
        {"CEILING(7,3)", "9", false},
        {"MROUND(0.285,0.01)", "0.29", false},
        {"MROUND(-0.285,-0.01)", "-0.29", false},
        {"MROUND(0.28499,0.01)", "0.28", false},
        {"MROUND(7,-2)", "8", false},
        {"ROUND(1.005,2)", "1.01", true},
        {"ROUND(-1.005,2)", "-1.01", true},
        {"ROUND(A3,2)", "1.01", true},
        {"ROUND(0.285,2)", "0.29", true},
        {"ROUND(2.675,2)", "2.68", true},
        {"ROUND(2.345,2)", "2.35", true},
        {"ROUND(0.125,2)", "0.13", true},
        {"ROUND(1.0049999,2)", "1", true},
        {"ROUND(1.00499999999999,2)", "1", true},
        {"ROUND(2.5)", "3", true},
        {"ROUND(-2.5)", "-3", true},
        {"ROUND(0.49999999999999994)", "0", true},
        {"ROUND(1234,-2)", "1200", true},
        {"ROUND(1250,-2)", "1300", true},
        {"ROUND(1249.9999,-2)", "1200", true},
        {"ROUND(1.5,400)", "1.5", false},
        {"ROUND(1E300,10)=1E300", "1", false},
        {"ROUNDUP(\"inf\",2)", "#NUM!", false},
        {"ROUND(\"nan\",2)", "#NUM!", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.eval(std::string("=") + c.call + "&PROPER(\"\")"), c.shown) << c.call << " by name";
        if (c.machine) {
            EXPECT_EQ(s.eval(std::string("=") + c.call), c.shown) << c.call << " on the machine";
        }
    }
}

// A number joined to a text is written alike whether the join was worked out
// when the formula was typed (both sides constants) or when it ran (a cell's
// value): with 15 significant digits.
TEST(TypedFormulas, AJoinedNumberReadsAlikeFromAConstantAndFromACell) {
    TypedFormulasSheet s;
    s.type("A1", "=1/3").type("A2", "=0.1+0.2").type("A3", "=2/3*1E-5").type("A4", "=1E15+0.3");
    const struct {
        const char* constant;
        const char* from_cell;
        const char* shown;
    } cases[] = {
        {"=(1/3)&\"\"", "=A1&\"\"", "0.333333333333333"},
        {"=(0.1+0.2)&\"|\"", "=A2&\"|\"", "0.3|"},
        {"=\"x\"&2/3*1E-5", "=\"x\"&A3", "x0.000006666666667"},
        {"=(1E15+0.3)&\"\"", "=A4&\"\"", "1000000000000000"},
        {"=1.5&TRUE", "=(A2*5)&TRUE", "1.5TRUE"},
    };
    for (const auto& c : cases) {
        const std::string constant = s.eval(c.constant), from_cell = s.eval(c.from_cell);
        EXPECT_EQ(constant, from_cell) << c.constant << " against " << c.from_cell;
        EXPECT_EQ(from_cell, c.shown) << c.from_cell;
    }
}

// CEILING with a significance, FLOOR and TRUNC with digits and SUBSTITUTE
// with an occurrence answer when typed alone as they do inside a longer
// formula: the machine's own CEILING, FLOOR, TRUNC and SUBSTITUTE take the
// short forms only, and the longer ones run by name.
TEST(TypedFormulas, LongerFormsOfMachineFunctionsAnswerTyped) {
    TypedFormulasSheet s;
    s.type("A1", "a-b-c").type("A2", "4.35");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=CEILING(7,3)", "9"},
        {"=CEILING(-7,3)", "-6"},
        {"=CEILING(7,0)", "0"},
        {"=CEILING(0.07,0.01)", "0.07"},
        {"=CEILING(7.2,\"x\")", "8"},
        {"=FLOOR(-2.55,1)", "-2.5"},
        {"=FLOOR(A2,1)", "4.3"},
        {"=TRUNC(-4.35,2)", "-4.35"},
        {"=TRUNC(3.14159,3)", "3.141"},
        {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "a-b+c"},
        {"=SUBSTITUTE(A1,\"-\",\"+\",5)", "a-b-c"},
        {"=SUBSTITUTE(A1,\"-\",\"+\",0)", "#VALUE!"},
        {"=CEILING(7,3)+1", "10"},
        // The short forms stay the machine's.
        {"=CEILING(-2.5)", "-2"},
        {"=FLOOR(-2.5)", "-3"},
        {"=TRUNC(-2.7)", "-2"},
        {"=SUBSTITUTE(A1,\"-\",\"+\")", "a+b+c"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula), c.shown) << c.formula;
}

}  // namespace
}  // namespace datatable
