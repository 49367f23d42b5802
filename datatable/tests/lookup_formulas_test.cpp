// The lookup, reference, conditional and rank functions typed into a sheet
// and recalculated as the user meets them, most on both evaluation paths
// (the stack machine, and by name when a function without bytecode such as
// COS is in the formula): arguments that come from other parts of the
// formula language (LAMBDA parameters, small and computed numbers, texts and
// errors fetched from cells), references lost to a deleted row, XLOOKUP's
// binary searches, quoted sheet names read by INDIRECT, codes typed as
// texts beside the numbers they spell, and approximate walks over tables
// drawn past their last key.
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace datatable {
namespace {

using LookupFormulasSheet = testing::TypedSheet;

// The first cells of the column a formula typed into X1 spills down.
std::vector<std::string> spilled(LookupFormulasSheet& s, const std::string& formula, int rows) {
    s.type("X1", formula);
    testing::drain(*s.queue, s.table);
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r) out.push_back(testing::value_in(s.table, "X" + std::to_string(r)));
    s.type("X1", "");
    testing::drain(*s.queue, s.table);
    return out;
}

// A lambda's body reads the numbers its cells compute whole, not as the 12
// digits the grid shows: over =1/3 and =2/3, three times each is 1 and 2.
TEST(LookupFormulas, ALambdaReadsTheNumbersItsCellsCompute) {
    LookupFormulasSheet s;
    s.column('A', {"=1/3", "=2/3"});
    const struct {
        const char* formula;
        std::vector<std::string> shown;
    } cases[] = {
        {"=BYROW(A1:A2,LAMBDA(r,LARGE(r,1)*3))", {"1", "2"}},
        {"=BYCOL(A1:A2,LAMBDA(c,SUMPRODUCT(c,c)*9))", {"5", ""}},
        {"=MAP(A1:A2,LAMBDA(x,x*3))", {"1", "2"}},
        {"=SCAN(0,A1:A2,LAMBDA(a,x,x*3))", {"1", "2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(spilled(s, c.formula, 2), c.shown) << c.formula;
    s.type("C1", "=BYROW(A1:A2,LAMBDA(r,LARGE(r,1)*3))");
    s.type("D1", "=C1=1");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "D1"), "1");  // the comparison holds
}

// E1:G2 holds the rows (2, 1, 3) and (5, 4, 6).
TEST(LookupFormulas, ALambdaParameterBoundToCellsIsThatRange) {
    LookupFormulasSheet s;
    s.column('E', {"2", "5"});
    s.column('F', {"1", "4"});
    s.column('G', {"3", "6"});
    using Cells = std::vector<std::string>;
    const struct {
        const char* formula;
        Cells shown;
    } by_row[] = {
        {"=BYROW(E1:G2,LAMBDA(r,COUNTIF(r,\">2\")))", {"1", "3"}},
        {"=BYROW(E1:G2,LAMBDA(r,SUMIF(r,\">2\")))", {"3", "15"}},
        {"=BYROW(E1:G2,LAMBDA(r,AVERAGEIF(r,\"<5\")))", {"2", "4"}},
        {"=BYROW(E1:G2,LAMBDA(r,SUMPRODUCT(r,r)))", {"14", "77"}},
        {"=BYROW(E1:G2,LAMBDA(r,COLUMNS(r)))", {"3", "3"}},
        {"=BYROW(E1:G2,LAMBDA(r,INDEX(r,1,2)))", {"1", "4"}},
        {"=BYROW(E1:G2,LAMBDA(r,MATCH(4,r,0)))", {"#N/A", "2"}},
        {"=BYROW(E1:G2,LAMBDA(r,XLOOKUP(4,r,r,\"no\")))", {"no", "4"}},
        {"=BYROW(E1:G2,LAMBDA(r,HLOOKUP(2,r,1,FALSE)))", {"2", "#N/A"}},
        {"=BYROW(E1:G2,LAMBDA(r,COUNTBLANK(r)))", {"0", "0"}},
        {"=BYROW(E1:G2,LAMBDA(r,LARGE(r,1)))", {"3", "6"}},
        {"=BYROW(E1:G2,LAMBDA(r,RANK(4,r)))", {"1", "3"}},
    };
    for (const auto& c : by_row) EXPECT_EQ(spilled(s, c.formula, 2), c.shown) << c.formula;
    const struct {
        const char* formula;
        Cells shown;
    } by_col[] = {
        {"=BYCOL(E1:G2,LAMBDA(c,VLOOKUP(9,c,1)))", {"5", "4", "6"}},
        {"=BYCOL(E1:G2,LAMBDA(c,LOOKUP(9,c)))", {"5", "4", "6"}},
        {"=BYCOL(E1:G2,LAMBDA(c,ROWS(c)))", {"2", "2", "2"}},
        {"=BYCOL(E1:G2,LAMBDA(c,ROW(c)+COLUMN(c)))", {"6", "7", "8"}},
        {"=BYCOL(E1:G2,LAMBDA(c,OFFSET(c,1,0)))", {"5", "4", "6"}},
        {"=BYCOL(E1:G2,LAMBDA(c,COUNTIFS(c,\">1\",c,\"<5\")))", {"1", "1", "1"}},
        {"=BYCOL(E1:G2,LAMBDA(c,SUMIFS(c,c,\">2\")))", {"5", "4", "9"}},
        {"=BYCOL(E1:G2,LAMBDA(c,MAXIFS(c,c,\"<6\")))", {"5", "4", "3"}},
    };
    for (const auto& c : by_col) EXPECT_EQ(spilled(s, c.formula, 3), c.shown) << c.formula;
}

// The functions that exist by name only (SMALL, LARGE, SUMPRODUCT, LOG with a
// base), and any formula that uses one, read a cell's number from its text;
// a number far below 1, typed or computed, must come through whole there
// and not as the few decimals the grid shows of it.
TEST(LookupFormulas, SmallNumbersInCellsKeepTheirValueWhereTheyAreReadByName) {
    LookupFormulasSheet s;
    s.column('A', {"1e-20", "=1e-20*3", "1.23456789e-10", "0.000123456789012345"});
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"SMALL(A1:A4,1)", 1e-20},
        {"LARGE(A1:A2,1)", 3e-20},
        {"SMALL(A3:A3,1)", 1.23456789e-10},
        {"SMALL(A4:A4,1)", 0.000123456789012345},
        {"SUMPRODUCT(A1:A1,A3:A3)*1e30", 1.23456789},
        {"LOG(A1,10)", -20},
        {"IF(COS(0)=1,A2*1e20)", 3},
        {"IF(COS(0)=1,INDEX(A1:A4,3))", 1.23456789e-10},
        {"RANK(A1,A1:A4,1)", 1},
        {"IF(COS(0)=1,MATCH(2e-20,A1:A2,1))", 1},
        {"IF(COS(0)=1,XLOOKUP(2e-20,A1:A2,A3:A4,0,1,2))", 0.000123456789012345},
    };
    for (const auto& c : cases) {
        const double got = testing::number(s.eval(c.formula));
        EXPECT_NEAR(got, c.value, 1e-12 * std::fabs(c.value)) << c.formula;
    }
    EXPECT_EQ(testing::number(s.eval("IF(COS(0)=1,COUNTIF(A1:A4,\">0\"))")), 4);
}

// A cell fetched by INDIRECT, OFFSET or LOOKUP (which exist by name only),
// or by a lookup in a formula that is evaluated by name, shows what the cell
// holds: a text stays the text, however it reads ("007" is no number 7).
TEST(LookupFormulas, AFetchedTextStaysText) {
    LookupFormulasSheet s;
    s.column('A', {"1", "2", "3", "4"});
    s.column('B', {"'007", "=\"0042\"", "'2024-01-05", "'1e3"});
    s.type("C1", "5");
    const struct {
        const char* formula;
        const char* shown;
    } texts[] = {
        {"INDIRECT(\"B1\")", "007"},
        {"OFFSET(B1,1,0)", "0042"},
        {"LOOKUP(3,A1:A4,B1:B4)", "2024-01-05"},
        {"LOOKUP(4,A1:A4,B1:B4)", "1e3"},
        {"VLOOKUP(VALUE(\"1\"),A1:B4,2,FALSE)", "007"},
        {"HLOOKUP(\"007\",B1:B2,2,FALSE)", "0042"},
        {"INDEX(B1:B4,VALUE(\"2\"))", "0042"},
        {"XLOOKUP(VALUE(\"4\"),A1:A4,B1:B4)", "1e3"},
        {"CHOOSE(VALUE(\"1\"),B1,B2)", "007"},
        {"IF(COS(0)=1,B1)", "007"},
        {"IFERROR(INDIRECT(\"B1\"),0)", "007"},
        {"IFS(COS(0)=1,OFFSET(B1,1,0))", "0042"},
        {"SWITCH(VALUE(\"1\"),1,B1,B2)", "007"},
    };
    for (const auto& c : texts) {
        const Value v = s.eval(c.formula);
        EXPECT_TRUE(v.is_text()) << c.formula << " kind " << static_cast<int>(v.kind());
        EXPECT_EQ(v.display(*s.table.content.formula_result_strings), c.shown) << c.formula;
    }
    // The IS functions see the text too.
    EXPECT_EQ(testing::number(s.eval("ISTEXT(INDIRECT(\"B1\"))*1")), 1);
    EXPECT_EQ(testing::number(s.eval("ISNUMBER(OFFSET(B1,1,0))*1")), 0);
    EXPECT_EQ(testing::number(s.eval("ISNUMBER(INDIRECT(\"C1\"))*1")), 1);
    // A number stays a number.
    EXPECT_EQ(testing::number(s.eval("INDIRECT(\"C1\")")), 5);
    EXPECT_EQ(testing::number(s.eval("LOOKUP(2,A1:A4)")), 2);
}

// An exact lookup of a number computed in the formula finds the cell that
// computes the same number, whichever path evaluates the formula (VALUE
// exists by name only and takes the whole formula there).
TEST(LookupFormulas, AComputedLookupValueFindsTheSameNumberComputedInACell) {
    LookupFormulasSheet s;
    s.column('A', {"=0.1+0.2", "=1/3", "=2/3", "=3e-20*1"});
    s.column('B', {"b1", "b2", "b3", "b4"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"MATCH(0.1+0.2,A1:A4,0)", "1"},
        {"MATCH(0.1+0.2+VALUE(\"0\"),A1:A4,0)", "1"},
        {"XLOOKUP(1/3*VALUE(\"1\"),A1:A4,B1:B4)", "b2"},
        {"VLOOKUP(2/3*VALUE(\"1\"),A1:B4,2,FALSE)", "b3"},
        {"XLOOKUP(3e-20*VALUE(\"1\"),A1:A4,B1:B4)", "b4"},
        {"IF(COS(0)=1,MATCH(1/3,A1:A4,0))", "2"},
        {"LOOKUP(2/3*VALUE(\"1\"),A1:A3,B1:B3)", "b3"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// Scores on the sheet "Data": A1:A4 the scores, B1:B4 the names, a text
// key in A5 and its value in B5.
std::shared_ptr<const OtherSheetReader> data_sheet() {
    return std::make_shared<const OtherSheetReader>([](std::string_view sheet, uint32_t row, uint32_t col) {
        static const char* scores[] = {"40", "75", "62", "75", "apple"};
        static const char* names[] = {"ann", "bob", "cy", "dee", "9"};
        if (sheet != "Data" || row >= 5 || col > 1) return std::string();
        return std::string(col == 0 ? scores[row] : names[row]);
    });
}

// A lookup over another sheet's cells answers the same whether the formula
// runs on the stack machine or, because a function in it has no bytecode
// (LARGE, COS), by name: the name of the top score is found either way.
TEST(LookupFormulas, LookupsOverAnotherSheetAnswerAlikeOnBothPaths) {
    LookupFormulasSheet s;
    s.table.recalc.sheet_reader = data_sheet();
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"VLOOKUP(62,Data!A1:B5,2,FALSE)", "cy"},
        {"VLOOKUP(70,Data!A1:B4,2)", "ann"},
        {"VLOOKUP(\"APPLE\",Data!A1:B5,2,FALSE)", "9"},
        {"HLOOKUP(75,Data!A2:B2,1,FALSE)", "75"},
        {"MATCH(75,Data!A1:A4,0)", "2"},
        {"MATCH(50,Data!A1:A4,1)", "1"},
        {"MATCH(\"b*\",Data!B1:B4,0)", "2"},
        {"XLOOKUP(75,Data!A1:A4,Data!B1:B4)", "bob"},
        {"XLOOKUP(75,Data!A1:A4,Data!B1:B4,\"none\",0,-1)", "dee"},
        {"XLOOKUP(70,Data!A1:A4,Data!B1:B4,\"none\",-1)", "cy"},
        {"XLOOKUP(99,Data!A1:A4,Data!B1:B4,\"none\")", "none"},
        {"INDEX(Data!A1:B4,3,2)", "cy"},
        {"INDEX(Data!B1:B4,5)", "#REF!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
    const struct {
        const char* formula;
        const char* shown;
    } by_name[] = {
        {"INDEX(Data!B1:B4,MATCH(LARGE(Data!A1:A4,1),Data!A1:A4,0))", "bob"},
        {"INDEX(Data!B1:B4,MATCH(SMALL(Data!A1:A4,1),Data!A1:A4,0))", "ann"},
        {"LOOKUP(70,Data!A1:A4,Data!B1:B4)", "ann"},
        {"LOOKUP(80,Data!A1:A4)", "75"},
        {"LOOKUP(70,Data!A1:A3,Data!B2:B4)", "bob"},
    };
    for (const auto& c : by_name) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// SUMIF and AVERAGEIF add the cells hanging from a sum range written as one
// cell of another sheet, on both paths.
TEST(LookupFormulas, ASumRangeCornerOnAnotherSheetIsAddedFrom) {
    LookupFormulasSheet s;
    s.table.recalc.sheet_reader = data_sheet();
    s.column('A', {"x", "y", "x", "x"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"SUMIF(A1:A4,\"x\",Data!A1)", "177"},
        {"AVERAGEIF(A1:A4,\"x\",Data!A1)", "59"},
        {"SUMIF(A1:A4,\"y\",Data!A2)", "62"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
}

// The conditional aggregates over whole columns answer the same whether the
// formula runs on the stack machine or by name (TEXT and COS have no
// bytecode): a whole column is its rows down to the sheet's last, and a sum
// range written as a whole column is added from its first row.
TEST(LookupFormulas, WholeColumnConditionsAnswerAlikeOnBothPaths) {
    LookupFormulasSheet s;
    s.column('A', {"east", "west", "east", "", "East", "north"});
    s.column('B', {"1", "2", "4", "8", "16", "32"});
    s.column('C', {"a", "a", "b", "a", "a", "b"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"SUMIF(A:A,\"east\",B:B)", "21"},
        {"SUMIF(A:A,\"<>east\",B:B)", "42"},
        {"SUMIF(A1:A6,\"east\",B:B)", "21"},
        {"SUMIF(B:B,\">4\")", "56"},
        {"AVERAGEIF(A:A,\"east\",B:B)", "7"},
        {"SUMIFS(B:B,A:A,\"east\",C:C,\"a\")", "17"},
        {"SUMIFS(B:B,A:A,\"?est\")", "2"},
        {"AVERAGEIFS(B:B,C:C,\"b\")", "18"},
        {"MAXIFS(B:B,C:C,\"a\")", "16"},
        {"MINIFS(B:B,A:A,\"e*\")", "1"},
        {"COUNTIFS(A:A,\"east\",C:C,\"a\")", "2"},
        {"COUNTIFS(C:C,\"a\",B:B,\">1\")", "3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
    EXPECT_EQ(s.shown("TEXT(SUMIF(A:A,\"east\",B:B),\"0.00\")"), "21.00");
    EXPECT_EQ(s.shown("TEXT(COUNTIF(A:A,\"east\"),\"0\")&\" rows\""), "3 rows");
}

// INDEX over a whole column picks the same cell on both paths: the name
// beside the top score, found with LARGE (no bytecode) or with MAX.
TEST(LookupFormulas, IndexOverAWholeColumnAnswersAlikeOnBothPaths) {
    LookupFormulasSheet s;
    s.column('A', {"ann", "bob", "cy", "dee"});
    s.column('B', {"40", "75", "62", "71"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"INDEX(A:A,MATCH(MAX(B:B),B:B,0))", "bob"},
        {"INDEX(A:A,3)", "cy"},
        {"INDEX(B:B,4,1)", "71"},
        {"INDEX(A:A,9)", "#REF!"},
        {"INDEX(A:A,1,2)", "#REF!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
    EXPECT_EQ(s.shown("INDEX(A:A,MATCH(LARGE(B:B,2),B:B,0))"), "dee");
}

// A number computed for the lookup value finds the number typed into a
// cell that it shows (0.1+0.2 finds 0.3) on both paths, in the exact, the
// approximate and the binary searches, and a number that shows other digits
// finds nothing.
TEST(LookupFormulas, AComputedLookupValueFindsTheTypedNumberItShows) {
    LookupFormulasSheet s;
    s.column('A', {"0.1", "0.3", "0.5"});
    s.column('B', {"a", "b", "c"});
    s.column('D', {"0.5", "0.3", "0.1"});
    s.type("C1", "=0.1+0.2");
    s.type("C2", "=0.7-0.4");  // 0.29999999999999993, shown 0.3
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"MATCH(C1,D1:D3,-1)", "2"},
        {"MATCH(C2,A1:A3,1)", "2"},
        {"VLOOKUP(C2,A1:B3,2)", "b"},
        {"LOOKUP(C2,A1:A3,B1:B3)", "b"},
        {"MATCH(0.1+0.2,A1:A3,0)", "2"},
        {"MATCH(C1,A1:A3,0)", "2"},
        {"VLOOKUP(C1,A1:B3,2,FALSE)", "b"},
        {"XLOOKUP(C1,A1:A3,B1:B3)", "b"},
        {"XLOOKUP(C1,A1:A3,B1:B3,\"none\",1)", "b"},
        {"XLOOKUP(C1,A1:A3,B1:B3,\"none\",-1)", "b"},
        {"XLOOKUP(C1,A1:A3,B1:B3,\"none\",0,2)", "b"},
        {"XLOOKUP(C1,A1:A3,B1:B3,\"none\",1,2)", "b"},
        {"XLOOKUP(0.1+0.2,A1:A3,B1:B3,\"none\",-1,2)", "b"},
        {"XLOOKUP(0.3000001,A1:A3,B1:B3,\"none\",0,2)", "none"},
        {"MATCH(0.3000001,A1:A3,0)", "#N/A"},
        {"XLOOKUP(0.3000001,A1:A3,B1:B3,\"none\")", "none"},
        {"MATCH(\"0.3*\",A1:A3,0)", "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
}

// An error reaching a position argument (INDEX's row or column, VLOOKUP's
// and HLOOKUP's index, CHOOSE's index, LARGE's and SMALL's k) is the answer,
// on both paths; it never reads as the first row or the largest value.
TEST(LookupFormulas, AnErrorInAPositionArgumentIsTheAnswer) {
    LookupFormulasSheet s;
    s.column('A', {"x", "y", "x"});
    s.column('C', {"10", "20", "30"});
    s.type("D1", "=1/0");
    const struct {
        const char* formula;
        const char* shown;
    } both[] = {
        {"INDEX(C1:C3,MATCH(99,C1:C3,0))", "#N/A"},
        {"INDEX(C1:C3,D1)", "#DIV/0!"},
        {"INDEX(A1:C3,2,D1)", "#DIV/0!"},
        {"INDEX(A1:C3,NA(),1)", "#N/A"},
        {"VLOOKUP(\"y\",A1:C3,D1,FALSE)", "#DIV/0!"},
        {"HLOOKUP(\"x\",A1:C3,MATCH(\"z\",A1:A3,0),FALSE)", "#N/A"},
        {"INDEX(C1:C3,MATCH(20,C1:C3,0))", "20"},
        {"CHOOSE(D1,\"a\",\"b\")", "#DIV/0!"},
        {"CHOOSE(MATCH(\"y\",A1:A3,0),\"a\",\"b\")", "b"},
    };
    for (const auto& c : both) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
    const struct {
        const char* formula;
        const char* shown;
    } by_name[] = {
        {"LARGE(C1:C3,D1)", "#DIV/0!"},
        {"SMALL(C1:C3,MATCH(99,C1:C3,0))", "#N/A"},
        {"INDEX(C1:C3,MATCH(1,(A1:A3=\"x\")*(C1:C3>15),0))", "#ARG!"},
        {"LARGE(C1:C3,\"abc\")", "30"},
    };
    for (const auto& c : by_name) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}


// Deleting the row that holds a range's first corner, or a cell that a
// formula reads, leaves "#REF!" in its place; every function of the lookup
// family then shows "#REF!" where before it showed a sum of nothing, the
// numbers of nothing, or the criteria range added in place of the sum range.
// CHOOSE's values and XLOOKUP's if_not_found are read only when picked.
TEST(LookupFormulas, AReferenceLostToADeletedRowShowsRef) {
    LookupFormulasSheet s;
    s.column('A', {"1", "2", "3", "4", "5"});
    s.column('B', {"10", "20", "30", "40", "50"});
    const struct {
        const char* formula;
        const char* before;
        const char* after;
    } cases[] = {
        {"=SUMPRODUCT(A1:A5,B1:B5)", "550", "#REF!"},
        {"=SUMPRODUCT(A1:A5)", "15", "#REF!"},
        {"=SUMPRODUCT((A1:A5>2)*B1:B5)", "120", "#REF!"},
        {"=SUMIF(B2:B5,\">15\",A1)", "10", "#REF!"},
        {"=AVERAGEIF(B2:B5,\">15\",A1)", "2.5", "#REF!"},
        {"=LARGE(A1:A5,1)", "5", "#REF!"},
        {"=SMALL(A1:A5,2)", "2", "#REF!"},
        {"=RANK(4,A1:A5)", "2", "#REF!"},
        {"=OFFSET(A1,1,1)", "20", "#REF!"},
        {"=MATCH(A1,B2:B5,0)", "#N/A", "#REF!"},
        {"=IFERROR(SUMPRODUCT(A1:A5),\"gone\")", "15", "gone"},
        {"=CHOOSE(1,B2,A1)", "20", "20"},
        {"=XLOOKUP(4,A2:A5,B2:B5,A1)", "40", "40"},
        {"=SUMPRODUCT(A2:A5,B2:B5)", "540", "540"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) s.type("D" + std::to_string(i + 10), cases[i].formula);
    testing::drain(*s.queue, s.table);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(testing::value_in(s.table, "D" + std::to_string(i + 10)), cases[i].before) << cases[i].formula;
    }
    ASSERT_FALSE(s.table.delete_rows({0}));
    testing::drain(*s.queue, s.table);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string moved = "D" + std::to_string(i + 9);
        EXPECT_EQ(testing::value_in(s.table, moved), cases[i].after)
            << cases[i].formula << " now " << testing::text_in(s.table, moved).value_or("(none)");
    }
}

// XLOOKUP's binary searches over a range drawn past the end of its data
// (A1:A20 over four rows, or a whole column of a sheet with longer
// columns) take the empty cells below the data as coming after it, on both
// paths: the values are found, the next larger or smaller value is a
// value, and an empty cell is never the answer.
TEST(LookupFormulas, BinarySearchesSkipTheEmptyCellsBelowTheData) {
    LookupFormulasSheet s;
    s.column('A', {"10", "20", "30", "40"});
    s.column('B', {"ann", "bob", "cy", "dee"});
    s.column('C', {"40", "30", "20", "10"});
    s.column('D', {"apple", "banana", "cherry", "date"});
    s.column('E', {"1", "2", "3", "4", "5", "6", "7", "8"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"XLOOKUP(30,A1:A20,B1:B20,\"none\",0,2)", "cy"},
        {"XLOOKUP(10,A1:A20,B1:B20,\"none\",0,2)", "ann"},
        {"XLOOKUP(25,A1:A20,B1:B20,\"none\",1,2)", "cy"},
        {"XLOOKUP(45,A1:A20,B1:B20,\"none\",1,2)", "none"},
        {"XLOOKUP(45,A1:A20,B1:B20,\"none\",-1,2)", "dee"},
        {"XLOOKUP(30,A:A,B:B,\"none\",0,2)", "cy"},
        {"XLOOKUP(30,C1:C20,B1:B20,\"none\",0,-2)", "bob"},
        {"XLOOKUP(10,C1:C20,B1:B20,\"none\",0,-2)", "dee"},
        {"XLOOKUP(25,C1:C20,B1:B20,\"none\",1,-2)", "bob"},
        {"XLOOKUP(25,C1:C20,B1:B20,\"none\",-1,-2)", "cy"},
        {"XLOOKUP(5,C1:C20,B1:B20,\"none\",1,-2)", "dee"},
        {"XLOOKUP(5,C1:C20,B1:B20,\"none\",-1,-2)", "none"},
        {"XLOOKUP(45,C1:C20,B1:B20,\"none\",1,-2)", "none"},
        {"XLOOKUP(30,C:C,B:B,\"none\",0,-2)", "bob"},
        {"XLOOKUP(\"cherry\",D1:D20,B1:B20,\"none\",0,2)", "cy"},
        {"XLOOKUP(\"apple\",D1:D20,B1:B20,\"none\",0,2)", "ann"},
        {"XLOOKUP(\"c\",D1:D20,B1:B20,\"none\",-1,2)", "bob"},
        {"XLOOKUP(\"c\",D1:D20,B1:B20,\"none\",1,2)", "cy"},
        {"XLOOKUP(\"zz\",D1:D20,B1:B20,\"none\",-1,2)", "dee"},
        {"XLOOKUP(\"zz\",D1:D20,B1:B20,\"none\",1,2)", "none"},
        {"XLOOKUP(\"date\",D:D,B:B,\"none\",0,2)", "dee"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
}

// INDIRECT reads a sheet name written in quotes as formulas write it: a
// doubled quote is one quote and a "!" inside the quotes is part of the
// name; the texts ADDRESS builds still lead to their sheets.
TEST(LookupFormulas, IndirectReadsQuotedSheetNamesAsFormulasWriteThem) {
    LookupFormulasSheet s;
    s.table.recalc.sheet_reader =
        std::make_shared<const OtherSheetReader>([](std::string_view sheet, uint32_t row, uint32_t col) {
            if (row != 1 || col != 1) return std::string();
            if (sheet == "Bob's") return std::string("bob b2");
            if (sheet == "Q1!2024") return std::string("q1 b2");
            if (sheet == "My Sheet") return std::string("my b2");
            return std::string();
        });
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"INDIRECT(\"'Bob''s'!B2\")", "bob b2"},
        {"INDIRECT(\"'Bob''s'!$B$2\")", "bob b2"},
        {"INDIRECT(\"'Q1!2024'!B2\")", "q1 b2"},
        {"INDIRECT(\"'My Sheet'!B2\")", "my b2"},
        {"INDIRECT(\"My Sheet!B2\")", "my b2"},
        {"INDIRECT(ADDRESS(2,2,1,TRUE,\"Bob's\"))", "bob b2"},
        {"INDIRECT(ADDRESS(2,2,4,TRUE,\"My Sheet\"))", "my b2"},
        {"INDIRECT(\"'Bob''s'!B2:B3\")", "#REF!"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// A cell showing an error, fetched by a lookup or reference function or
// read directly, is that error to the operators around it on both paths:
// joined to a text it is not the text "#N/Ax", and a sum with it is its
// error, not #VALUE!. A text typed after an apostrophe stays a text.
TEST(LookupFormulas, AFetchedErrorIsAnErrorToTheOperatorsAroundIt) {
    LookupFormulasSheet s;
    s.column('A', {"10", "20", "30"});
    s.column('B', {"=1/0", "=NA()", "'#N/A"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"INDEX(B1:B3,2)&\" units\"", "#N/A"},
        {"INDEX(B1:B3,1)+1", "#DIV/0!"},
        {"VLOOKUP(20,A1:B3,2,FALSE)&\"x\"", "#N/A"},
        {"XLOOKUP(10,A1:A3,B1:B3)*2", "#DIV/0!"},
        {"CHOOSE(2,B1,B2)&\"x\"", "#N/A"},
        {"B2&\"x\"", "#N/A"},
        {"B1-1", "#DIV/0!"},
        {"INDEX(B1:B3,2)=\"x\"", "#N/A"},
        {"IFERROR(INDEX(B1:B3,2)&\"x\",\"none\")", "none"},
        {"INDEX(B1:B3,3)&\"x\"", "#N/Ax"},
        {"\"#N/A\"&\"x\"", "#N/Ax"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
    const struct {
        const char* formula;
        const char* shown;
    } by_name[] = {
        {"OFFSET(B1,1,0)&\"x\"", "#N/A"},
        {"INDIRECT(\"B1\")+1", "#DIV/0!"},
        {"LOOKUP(30,A1:A3,B1:B3)&\"x\"", "#N/Ax"},
    };
    for (const auto& c : by_name) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// Codes typed after an apostrophe ('007, '02134) are texts beside the
// numbers 7 and 2134 in the same key column: an exact lookup of the number
// finds the number and a lookup of the code finds the code, on both paths,
// whichever comes first.
TEST(LookupFormulas, ACodeTypedAsTextIsNotTheNumberItSpells) {
    LookupFormulasSheet s;
    s.column('A', {"'007", "7", "'1e1", "10", "10.50", "'0.50", "1e3", "'02134", "2134"});
    s.column('B', {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"VLOOKUP(7,A1:B9,2,FALSE)", "r2"},
        {"VLOOKUP(\"7\",A1:B9,2,FALSE)", "r2"},
        {"VLOOKUP(\"007\",A1:B9,2,FALSE)", "r1"},
        {"MATCH(7,A1:A9,0)", "2"},
        {"XLOOKUP(\"7\",A1:A9,B1:B9)", "r2"},
        {"VLOOKUP(10,A1:B9,2,FALSE)", "r4"},
        {"VLOOKUP(\"1e1\",A1:B9,2,FALSE)", "r3"},
        {"VLOOKUP(10.5,A1:B9,2,FALSE)", "r5"},
        {"VLOOKUP(0.5,A1:B9,2,FALSE)", "#N/A"},
        {"VLOOKUP(1000,A1:B9,2,FALSE)", "r7"},
        {"VLOOKUP(2134,A1:B9,2,FALSE)", "r9"},
        {"VLOOKUP(\"2134\",A1:B9,2,FALSE)", "r9"},
        {"VLOOKUP(\"02134\",A1:B9,2,FALSE)", "r8"},
        {"XLOOKUP(\"02134\",A1:A9,B1:B9,\"no\",0,-1)", "r8"},
        {"VLOOKUP(A1,A2:B9,2,FALSE)", "#N/A"},
        {"MATCH(A9,A1:A9,0)", "9"},
        {"MATCH(A8,A1:A9,0)", "8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
}

// An approximate lookup over a table drawn past its last row answers from
// its last key, not from an empty row below it: an empty cell holds no key,
// so it neither ends the walk nor is the answer (nor XLOOKUP's next smaller
// value), on both paths. A1:A3 holds
// the keys 1, 3, 5 with B1:B6 beside them, C1:C3 the texts a, c, e, D1:D3
// the descending keys 9, 7, 5, G1:G3 the keys 1, blank, 5, and J1:L1 the
// keys 10, 20, 30 across a row with J2:O2 below them.
TEST(LookupFormulas, AnApproximateLookupPassesOverEmptyCells) {
    LookupFormulasSheet s;
    s.column('A', {"1", "3", "5"});
    s.column('B', {"one", "three", "five", "x", "y", "z"});
    s.column('C', {"a", "c", "e"});
    s.column('D', {"9", "7", "5"});
    s.column('G', {"1", "", "5"});
    s.column('H', {"g1", "g2", "g3"});
    s.type("J1", "10");
    s.type("K1", "20");
    s.type("L1", "30");
    const char* below[] = {"ten", "twenty", "thirty", "p", "q", "r"};
    for (int i = 0; i < 6; ++i) s.type(std::string(1, static_cast<char>('J' + i)) + "2", below[i]);
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"VLOOKUP(100,A1:B6,2)", "five"},
        {"VLOOKUP(4,A1:B6,2)", "three"},
        {"VLOOKUP(0,A1:B6,2)", "#N/A"},
        {"VLOOKUP(\"z\",C1:C6,1)", "e"},
        {"MATCH(100,A1:A6,1)", "3"},
        {"MATCH(100,A:A,1)", "3"},
        {"INDEX(B:B,MATCH(100,A:A,1))", "five"},
        {"MATCH(\"z\",C1:C6)", "3"},
        {"MATCH(1,D1:D6,-1)", "3"},
        {"MATCH(6,D1:D6,-1)", "2"},
        {"VLOOKUP(3,G1:H3,2)", "g1"},
        {"VLOOKUP(5,G1:H3,2)", "g3"},
        {"MATCH(9,A4:A6,1)", "#N/A"},
        {"HLOOKUP(99,J1:O2,2)", "thirty"},
        {"HLOOKUP(25,J1:O2,2)", "twenty"},
        {"MATCH(99,J1:O1,1)", "3"},
        {"XLOOKUP(\"!\",C1:C6,B1:B6,\"none\",-1)", "none"},
        {"XLOOKUP(\"!\",C1:C6,B1:B6,\"none\",-1,-1)", "none"},
        {"XLOOKUP(\"d\",C1:C6,B1:B6,\"none\",-1)", "three"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
}

// ROW, COLUMN, ROWS and COLUMNS read where a reference points, and OFFSET
// reads the cell it lands on, not its base: a reference to the formula's
// own cell there, or to a cell that reads the formula, is no loop. A
// formula that does read its own value still shows "#CIRCULAR".
TEST(LookupFormulas, APositionOnlyReferenceToTheFormulaIsNoLoop) {
    LookupFormulasSheet s;
    s.type("C1", "10");
    s.type("B2", "5");
    s.type("G3", "7");
    const struct {
        const char* cell;
        const char* formula;
        const char* shown;
    } cases[] = {
        {"A3", "=ROW(A3)", "3"},
        {"B4", "=COLUMN(B4)*10+ROW(b4)", "24"},
        {"D6", "=ROWS(D1:D6)+COLUMNS(D6)", "7"},
        {"E1", "=ROW(E:E)+COLUMN(E:E)", "6"},
        {"E2", "=ROW(E2)+COS(0)", "3"},
        {"C2", "=OFFSET(C2,-1,0)+B2", "15"},
        {"F2", "=OFFSET(F1:F3,2,1)", "7"},
        {"J1", "=ROW(K1)", "1"},  // K1 reads J1: no loop either
        {"K1", "=J1+1", "2"},
        {"A10", "=A10+ROW(A10)", "#CIRCULAR"},
        {"H1", "=OFFSET(H1,0,0)", "#CIRCULAR"},
        {"H2", "=OFFSET(H3,-1,0)*2", "#CIRCULAR"},
    };
    for (const auto& c : cases) s.type(c.cell, c.formula);
    testing::drain(*s.queue, s.table);
    for (const auto& c : cases) EXPECT_EQ(testing::value_in(s.table, c.cell), c.shown) << c.cell << " " << c.formula;

    // The cell OFFSET lands on is what it follows.
    s.type("C1", "20");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "C2"), "25");
    s.type("B2", "1");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "C2"), "21");
}

}  // namespace
}  // namespace datatable
