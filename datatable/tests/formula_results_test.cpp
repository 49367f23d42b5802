// Formula results as the user meets them, typed into a sheet and
// recalculated: paired statistics keep their rows together when a blank or
// a text sits in one list, text functions answer texts, errors keep their
// kind through the calls that read them, a blank reads as 0 where a number
// is read, and the multi-argument functions read their arguments by role.
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable {
namespace {

using FormulaResultsSheet = testing::TypedSheet;
using testing::number;

// A1:A10 with A8 blank, C1:C10 with a text in C3; D1:D10 words; E1:E3 3, 4, 5.
void type_lists(FormulaResultsSheet& s) {
    s.column('A', {"3", "7", "2", "9", "4", "8", "5", "", "6", "1"});
    s.column('C', {"10", "4", "n/a", "12", "3", "15", "9", "2", "11", "7"});
    s.column('D', {"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10"});
    s.column('E', {"3", "4", "5"});
}

void expect_close(double got, double want, const std::string& formula) {
    EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)) << formula;
}

TEST(FormulaResults, PairedStatisticsKeepTheirPairs) {
    FormulaResultsSheet s;
    type_lists(s);
    // Rows 3 and 8 drop out as pairs: eight pairs remain, row by row.
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"COV(A1:A10,C1:C10)", 4.910714285714286},
        {"COV_P(A1:A10,C1:C10)", 4.296875},
        {"RSQ(A1:A10,C1:C10)", 0.2062419378151581},
        {"RSQ(C1:C10,A1:A10)", 0.2062419378151581},
        {"STEYX(A1:A10,C1:C10)", 2.5686794062146987},
        {"STEYX(C1:C10,A1:A10)", 3.8983534428756736},
        {"COV(A:A,C:C)", 4.910714285714286},
    };
    for (const auto& c : cases) expect_close(number(s.eval(c.formula)), c.value, c.formula);
    // Two pairs left: too few for a sample covariance or a fit.
    EXPECT_EQ(s.shown("COV(A7:A8,C7:C8)"), "#N/A");
    EXPECT_EQ(number(s.eval("COV(A7:A9,C7:C9)")), 1);
    EXPECT_EQ(s.shown("STEYX(A6:A8,C6:C8)"), "#DIV/0!");
}

TEST(FormulaResults, TextFunctionsAnswerTexts) {
    FormulaResultsSheet s;
    const Value text = s.eval("TEXT(45306,\"0.00\")");
    ASSERT_TRUE(text.is_text()) << static_cast<int>(text.kind());
    EXPECT_EQ(text.display(*s.table.content.formula_result_strings), "45306.00");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"LEN(DOLLAR(3))", "5"},
        {"LEN(TEXT(45306,\"0.00\"))", "8"},
        {"FIXED(1234.5,1)", "1,234.5"},
        {"DOLLAR(3)", "$3.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
    EXPECT_TRUE(s.eval("FIXED(2.5,0)").is_text());
    // The IS functions see the text, however it reads.
    EXPECT_EQ(number(s.eval("ISTEXT(FIXED(2.5,0))*1")), 1);
    EXPECT_EQ(number(s.eval("ISNUMBER(FIXED(2.5,0))*1")), 0);
    EXPECT_EQ(number(s.eval("ISTEXT(TEXT(1,\"0\"))*1")), 1);
    EXPECT_EQ(number(s.eval("ISNUMBER(TEXT(1/0,\"0\"))*1")), 0);
    // A failure of a text function stays an error value.
    EXPECT_TRUE(s.eval("TEXT(1)").is_error());
}

TEST(FormulaResults, ArgumentsReadByTheirRole) {
    FormulaResultsSheet s;
    type_lists(s);
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"LCM(E1:E3)", "60"},
        {"GCD(E1:E3)", "1"},
        {"SUMIF(A1:A10,\">5\",1)", "#VALUE!"},
        {"AVERAGEIF(A1:A10,\">5\",1)", "#VALUE!"},
        {"SUMIF(A1:A10,\">5\",C1:C10)", "42"},
        // The third argument is the order flag, not a number to rank among.
        {"RANK.EQ(7,A1:A10,1)", "7"},
        {"RANK.EQ(7,A1:A10,0)", "3"},
        {"RANK.EQ(7,A1:A10)", "7"},
        {"LOOKUP(\"abc\",C1:C10,D1:D10)", "#N/A"},
        {"LOOKUP(4.5,E1:E3,D1:D3)", "d2"},
        {"LOOKUP(\"d2\",D1:D2,E1:E2)", "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

TEST(FormulaResults, ErrorsKeepTheirKind) {
    FormulaResultsSheet s;
    type_lists(s);
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"ACOS(NA())", "#N/A"},
        {"CODE(NA())", "#N/A"},
        {"LEN(NA())", "#N/A"},
        {"UPPER(1/0)", "#DIV/0!"},
        {"IFERROR(CODE(NA()),7)", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
    EXPECT_EQ(number(s.eval("ISERROR(ACOS(NA()))*1")), 1);
    // INDIRECT and OFFSET read single cells; a range is their error, and a
    // sum over it is that error, never 0.
    const std::string indirect = s.shown("INDIRECT(\"A1:A3\")");
    ASSERT_TRUE(indirect.starts_with("#")) << indirect;
    EXPECT_EQ(s.shown("SUM(INDIRECT(\"A1:A3\"))"), indirect);
    const std::string offset = s.shown("OFFSET(A1,0,0,3,1)");
    ASSERT_TRUE(offset.starts_with("#")) << offset;
    EXPECT_EQ(s.shown("SUM(OFFSET(A1,0,0,3,1))"), offset);
}

TEST(FormulaResults, ABlankReadsAsZero) {
    FormulaResultsSheet s;
    type_lists(s);
    EXPECT_EQ(number(s.eval("A8*2")), 0);
    EXPECT_EQ(number(s.eval("COS(A8)")), 1);
    EXPECT_EQ(number(s.eval("NORM.S.DIST(A8,TRUE)")), 0.5);
    EXPECT_EQ(number(s.eval("EXP(A8)")), 1);
    // Aggregates still skip blanks; a word is still no number.
    EXPECT_EQ(number(s.eval("AVERAGE(A7:A9)")), 5.5);
    EXPECT_EQ(s.shown("COS(D1)"), "#VALUE!");
}

TEST(FormulaResults, SumproductOfArrayExpressions) {
    FormulaResultsSheet s;
    s.column('A', {"3", "7", "2", "9", "4", "8", "5", "", "6", "1"});
    s.column('C', {"10", "4", "1", "12", "3", "15", "9", "2", "11", "7"});
    s.column('E', {"3", "4", "5"});
    EXPECT_EQ(number(s.eval("SUMPRODUCT((A1:A10>5)*1)")), 4);
    EXPECT_EQ(number(s.eval("SUMPRODUCT((A1:A10>5)*(C1:C10))")), 42);
    EXPECT_EQ(number(s.eval("SUMPRODUCT((A1:A10>5)*C1:C10,C1:C10)")), 4 * 4 + 12 * 12 + 15 * 15 + 11 * 11);
    EXPECT_EQ(number(s.eval("SUMPRODUCT(A1:A3,E1:E3)")), 3 * 3 + 7 * 4 + 2 * 5);
    EXPECT_EQ(s.shown("SUMPRODUCT((A1:A10>5)*(C1:C3))"), "#VALUE!");
}

TEST(FormulaResults, RowAndColumnOfTheCallingCell) {
    FormulaResultsSheet s;
    s.type("B3", "=ROW()*2");
    s.type("B4", "=ROW()*2");
    s.type("C7", "=COLUMN()");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "B3"), "6");
    EXPECT_EQ(testing::value_in(s.table, "B4"), "8");
    EXPECT_EQ(testing::value_in(s.table, "C7"), "3");
    EXPECT_EQ(number(s.eval("ROW(B5)")), 5);
}

TEST(FormulaResults, BayesBetaCurveOfOnePointDrawsBothEnds) {
    FormulaResultsSheet s;
    s.type("B2", "=BAYES.BETA.CURVE(1,1,3,10,1)");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "B2"), "x");
    EXPECT_EQ(testing::value_in(s.table, "B3"), "0.000000001");
    EXPECT_EQ(testing::value_in(s.table, "B4"), "0.999999999");
    EXPECT_EQ(testing::value_in(s.table, "B5"), "");
}

// NOW() and TODAY() are on one time scale: their difference is the time
// since midnight, a duration as the difference of two date-times is, and a
// date-time compares with numbers by its serial number, on the machine and
// on the general path (COS(0) sends a formula there) alike.
TEST(FormulaResults, NowLessTodayIsTheTimeSinceMidnight) {
    FormulaResultsSheet s;
    const Value since_midnight = s.eval("NOW()-TODAY()");
    ASSERT_EQ(since_midnight.kind(), Value::Duration);
    EXPECT_GE(since_midnight.duration_seconds(), 0);
    EXPECT_LT(since_midnight.duration_seconds(), 86400);
    s.type("A1", "2024-01-05");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"IF(AND(NOW()-TODAY()>=0,NOW()-TODAY()<1),\"ok\",\"bad\")", "ok"},
        {"IF(AND(NOW()-TODAY()>=0,NOW()-TODAY()<1,COS(0)=1),\"ok\",\"bad\")", "ok"},
        {"IF(TODAY()-NOW()<=0,\"ok\",\"bad\")", "ok"},
        {"IF(COS(0)=1,IF(TODAY()-NOW()<=0,\"ok\",\"bad\"))", "ok"},
        {"IF(NOW()>=TODAY(),\"ok\",\"bad\")", "ok"},
        {"IF(NOW()<TODAY()+1,\"ok\",\"bad\")", "ok"},
        // A date is its serial number against a number.
        {"A1=45296", "1"},
        {"A1>45295.5", "1"},
        {"A1<45296.5", "1"},
        {"IF(COS(0)=1,A1=45296)", "1"},
        {"IF(TODAY()>40000,\"ok\",\"bad\")", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// A cell holding a date-time, typed or computed, reaches the by-name time
// functions as the date-time it holds: its hours, minutes and seconds, and
// an interval added to it, whether the formula runs on the machine or by name.
TEST(FormulaResults, DateTimeCellsReachTheTimeFunctions) {
    FormulaResultsSheet s;
    s.type("A1", "2024-01-15 10:30:59");
    s.type("A2", "2024-01-15T08:05:00");
    s.type("A3", "=DATEADD(\"2024-01-31\",36,\"h\")");
    s.type("A4", "2024-01-15");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"HOUR(A1)", "10"},
        {"MINUTE(A1)", "30"},
        {"SECOND(A1)", "59"},
        {"HOUR(A2)&\":\"&MINUTE(A2)", "8:5"},
        {"HOUR(A3)", "12"},
        {"HOUR(A4)", "0"},
        {"MINUTE(DATEADD(A1,15,\"min\"))", "45"},
        {"HOUR(DATEADD(A3,-90,\"min\"))", "10"},
        {"DATEDIF(A4,A3,\"D\")", "17"},
        {"YEAR(A3)&PROPER(\"\")", "2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// Typed date-times are counted by their times against bounds typed with a
// blank, on the machine and by name (PROPER("") sends a formula there).
TEST(FormulaResults, TypedDateTimesAreCountedByTheirTimes) {
    FormulaResultsSheet s;
    s.type("B1", "2024-01-15 10:30:00");
    s.type("B2", "2024-01-15 23:59:59");
    s.type("B3", "2024-01-16 08:00:00");
    s.type("B4", "2024-01-15");
    s.column('C', {"1", "2", "4", "8"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"COUNTIFS(B1:B4,\">=2024-01-15 12:00\")", "2"},
        {"COUNTIFS(B1:B4,\">=2024-01-15 12:00\")&PROPER(\"\")", "2"},
        {"COUNTIF(B1:B4,\"2024-01-15 10:30:00\")", "1"},
        {"SUMIFS(C1:C4,B1:B4,\">=2024-01-15 10:30\",B1:B4,\"<2024-01-16\")", "3"},
        {"SUMIFS(C1:C4,B1:B4,\">=2024-01-15 10:30\",B1:B4,\"<2024-01-16\")&PROPER(\"\")", "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// A computed number reaches the by-name functions whole, to the last digit of
// its binary value, not in the fifteen digits the machine joins texts with.
TEST(FormulaResults, ComputedNumbersReachTheByNameFunctionsWhole) {
    FormulaResultsSheet s;
    s.type("A1", "=1/3");
    s.type("A2", "=2/3*1E-5");
    s.type("A3", "=1E15+0.5");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"ROUNDDOWN(A1*3,0)", "1"},
        {"TEXT(A1,\"0.00000000000000000\")", "0.33333333333333331"},
        {"FIXED(A2*1E17,4)", "666,666,666,666.6666"},
        {"TRUNC(A3-1E15,1)", "0.5"},
        {"IF(A1*3=1,\"y\",\"n\")&PROPER(\"\")", "y"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// The array functions read computed numbers whole too: a block over results
// holds those results, not the twelve digits their cells show (a tiny
// p-value is no 0), and a lambda's parameter is the number itself.
TEST(FormulaResults, ArrayFunctionsReadComputedNumbersWhole) {
    FormulaResultsSheet s;
    s.type("A1", "=1/3");
    s.type("A2", "=2/3");
    s.type("A3", "=1E-20/3");
    s.type("B1", "=SORT(A1:A3)");
    s.type("C1", "=MAP(A1:A2,LAMBDA(x,ROUNDDOWN(x*3,0)))");
    s.type("D1", "=FILTER(A1:A3,A1:A3>0.5)");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(number(s.eval("B1*3E20")), 1);
    EXPECT_EQ(number(s.eval("B2*3")), 1);
    EXPECT_EQ(number(s.eval("B3")), 2.0 / 3);
    EXPECT_EQ(testing::value_in(s.table, "C1"), "1");
    EXPECT_EQ(testing::value_in(s.table, "C2"), "2");
    EXPECT_EQ(number(s.eval("D1*1.5")), 1);
}

// The date functions read a date-time as its day, typed alone as inside a
// longer formula: YEAR(NOW()), or DAY of a typed date-time, is no error.
TEST(FormulaResults, DateFunctionsTakeTheDayOfADateTime) {
    FormulaResultsSheet s;
    s.type("A1", "2024-01-15 10:30:59");
    s.type("A2", "1969-12-31 23:00:00");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"YEAR(A1)", "2024"},
        {"MONTH(A1)", "1"},
        {"DAY(A1)", "15"},
        {"WEEKDAY(A1)", "2"},
        {"WEEKDAY(A1,2)", "1"},
        {"DAYS(A1,\"2024-01-01\")", "14"},
        {"EDATE(A1,1)", "2024-02-15"},
        {"EOMONTH(A1,0)", "2024-01-31"},
        {"DAY(A2)", "31"},
        {"YEAR(A2)", "1969"},
        {"YEAR(NOW())=YEAR(TODAY())", "1"},
        {"DAY(NOW())=DAY(TODAY())", "1"},
        {"DAY(A1)&PROPER(\"\")", "15"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// A text function's answer stays a text when the formula picks it or joins
// it: IF(A1="","",TEXT(A1,"0.00")) shows 5.00, as TEXT(A1,"0.00") alone
// does, and a join of texts is a text as on the machine.
TEST(FormulaResults, PickedAndJoinedTextAnswersStayTexts) {
    FormulaResultsSheet s;
    s.type("A1", "5");
    s.type("A2", "7");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"IF(A1=\"\",\"\",TEXT(A1,\"0.00\"))", "5.00"},
        {"IF(A1>9,\"big\",FIXED(A1,1))", "5.0"},
        {"IFERROR(FIXED(A1,3),\"\")", "5.000"},
        {"CHOOSE(2,\"x\",TEXT(A1,\"0.0\"))", "5.0"},
        {"TEXT(A1,\"0\")&TEXT(A2,\"0\")", "57"},
        {"TEXT(A1,\"0.00\")&\"\"", "5.00"},
        {"IF(A1>0,REPT(\"0\",3),\"-\")", "000"},
    };
    for (const auto& c : cases) {
        const Value v = s.eval(c.formula);
        EXPECT_TRUE(v.is_text()) << c.formula << " " << static_cast<int>(v.kind());
        EXPECT_EQ(v.display(*s.table.content.formula_result_strings), c.shown) << c.formula;
    }
    // A pick between a text and a number still reads its answer back.
    EXPECT_EQ(number(s.eval("IF(A1>0,LEN(TEXT(A1,\"0.00\")),\"x\")")), 4);
    EXPECT_EQ(number(s.eval("IF(A1>0,TEXT(A1,\"0\"),0)+1")), 6);
}


// A text written as a text and picked by IF, IFS or SWITCH on the general
// path stays that text, as IF's on the machine does: codes keep their
// leading zeros and a date-like or error-like text is no date or error.
// Numbers picked stay numbers.
TEST(FormulaResults, PickedTextLiteralsStayTexts) {
    FormulaResultsSheet s;
    s.type("A1", "b");
    const struct {
        const char* formula;
        const char* shown;
        bool text;
    } cases[] = {
        {"IF(1,\"007\")", "007", true},  // the machine's IF
        {"IF(FISHER.Z(0)=0,\"007\")", "007", true},
        {"IFS(A1=\"a\",\"007\",A1=\"b\",\"012\")", "012", true},
        {"SWITCH(A1,\"a\",\"007\",\"b\",\"0012\")", "0012", true},
        {"SWITCH(A1,\"a\",1,\"0.50\")", "0.50", true},
        {"IF(FISHER.Z(0)=0,\"0\"&\"7\")", "07", true},
        {"IF(FISHER.Z(0)=0,IFS(1,\"2024-01-05\"))", "2024-01-05", true},
        {"IFS(0,1,1,\"#N/A\")", "#N/A", true},
        {"SWITCH(A1,\"a\",\"007\",5)", "5", false},
        {"IFS(A1=\"b\",A1&\"\"=\"b\")", "1", false},
    };
    for (const auto& c : cases) {
        const Value v = s.eval(c.formula);
        EXPECT_EQ(v.is_text(), c.text) << c.formula << " " << static_cast<int>(v.kind());
        EXPECT_EQ(v.display(*s.table.content.formula_result_strings), c.shown) << c.formula;
    }
    EXPECT_EQ(number(s.eval("ISTEXT(IFS(1,\"007\"))*1")), 1);
    EXPECT_EQ(number(s.eval("IFS(1,\"007\")+1")), 8);
}

// A range of 11,000,000 cells is more than a list holds: the functions that
// hold the numbers or texts of such an argument refuse it with #NUM! before
// reading a cell (as SUM and COUNTA do), so a whole-sheet rectangle cannot
// exhaust the memory; a whole column and a list within the limit still read.
TEST(FormulaResults, ListsPastTheLimitAreRefusedUnread) {
    FormulaResultsSheet s;
    s.column('A', {"-100", "60", "70"});
    s.column('B', {"2024-01-01", "2024-07-01", "2025-01-01"});
    s.column('C', {"1", "2", "3"});
    const char* const refused[] = {
        "SUM(A1:K1000000)+FISHER.Z(0)",
        "BAYES.POISSON.MEAN(1, 1, A1:K1000000)",
        "BAYES.NORMAL.HI(0, 1, A1:K1000000, 1)",
        "NPV(0.1, A1:K1000000)",
        "IRR(A1:K1000000)",
        "XNPV(0.1, A1:K1000000, B1:B3)",
        "XNPV(0.1, A1:A3, A1:K1000000)",
        "XIRR(A1:K1000000, B1:B3)",
        "XIRR(A1:A3, A1:K1000000)",
        "SPARKLINE(A1:K1000000)",
    };
    for (const char* formula : refused) EXPECT_EQ(s.shown(formula), "#NUM!") << formula;
    EXPECT_EQ(number(s.eval("BAYES.POISSON.MEAN(1, 1, C:C)")), 1.75);
    EXPECT_EQ(number(s.eval("BAYES.POISSON.MEAN(1, 1, C1:C1000000)")), 1.75);
    EXPECT_NEAR(number(s.eval("NPV(0.1, A1:A1000000)")), -100 / 1.1 + 60 / 1.21 + 70 / 1.331, 1e-12);
    EXPECT_EQ(s.shown("SPARKLINE(A:A)"), "\xEE\x80\x80SPK1|line||-100,60,70");
}

// A cell showing an error is the answer of the sums, means and extremes
// over it, the first met in argument order and, inside a range, row by row,
// in a formula the machine runs and in one that runs by name (COS(0) sends
// it there) alike; by name the error cell was skipped and the sum made of
// the other cells. A text typed after an apostrophe that spells an error is
// a text and is skipped; COUNT counts the numbers and never fails.
TEST(FormulaResults, AnErrorCellIsTheAnswerOfAnAggregateOverIt) {
    FormulaResultsSheet s;
    s.column('A', {"4", "2", "=1/0", "=NA()", "'#N/A", "x"});
    const struct {
        const char* call;
        const char* shown;
    } cases[] = {
        {"SUM(A1:A3)", "#DIV/0!"},
        {"SUM(A1,A3)", "#DIV/0!"},
        {"SUM(A1:A4)", "#DIV/0!"},
        {"SUM(A4,A3)", "#N/A"},
        {"SUM(A4:A6,A1:A3)", "#N/A"},
        {"SUM(A:A)", "#DIV/0!"},
        {"SUM(A1,A2,A5,A6)", "6"},
        {"PRODUCT(A1:A3)", "#DIV/0!"},
        {"PRODUCT(A1,A2,A5)", "8"},
        {"AVERAGE(A4,A1)", "#N/A"},
        {"AVERAGE(A1:A2,A5:A6)", "3"},
        {"MAX(A1:A4)", "#DIV/0!"},
        {"MIN(A2,A4)", "#N/A"},
        {"LOGSUMEXP(A1,A4)", "#N/A"},
        {"COUNT(A1:A6)", "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.call), c.shown) << c.call;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.call + ")"), c.shown) << "by name: " << c.call;
    }
    // The order statistics and spreads that only run by name pass an error
    // cell over, as a Data View's aggregates over the same cells do.
    const struct {
        const char* call;
        const char* shown;
    } by_name_only[] = {{"MEDIAN(A1:A3)", "3"}, {"STDEV(A1,A2,A3)", "1.41421356237"}, {"VAR(A1:A4)", "2"}};
    for (const auto& c : by_name_only) EXPECT_EQ(s.shown(c.call), c.shown) << c.call;
}

}  // namespace
}  // namespace datatable
