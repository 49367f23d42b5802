// The reference functions, conditional aggregates and rank functions of the
// lookup family on the general path: shapes read without touching cells,
// addresses, single-cell INDIRECT and OFFSET, criteria walks and their
// argument forms, SUMPRODUCT's lists, and the NaN-safe k-th values.
#include "family_fixture.h"
#include "formula-vm/functions/args.h"
#include "analytics/nan_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

TEST(ReferenceFunctions, ShapesAddressesAndSingleCells) {
    Book book;
    book.set("B2", "b2").set("B3", "b3").set("C3", "c3").set("B2", "other", "My Sheet");
    const Case cases[] = {
        {"ROW(B7)", "Ok:7"},
        {"COLUMN(B7)", "Ok:2"},
        {"ROW(C3:E9)", "Ok:3"},
        {"COLUMN(Sheet2!C3:E9)", "Ok:3"},
        {"COLUMN(D:D)", "Ok:4"},
        {"ROW(D:D)", "Ok:1"},
        {"ROW()", "Ok:1"},
        {"COLUMN(Other!F9)", "Ok:6"},
        {"ROW(1+1)", "Err:#ARG!"},
        {"ROWS(A1)", "Ok:1"},
        {"COLUMNS(A1)", "Ok:1"},
        {"ROWS(B2:D9)", "Ok:8"},
        {"COLUMNS(B2:D9)", "Ok:3"},
        {"ROWS((B2:D9))", "Ok:8"},  // a range written as an expression
        {"ROWS(A:A)", "Err:#VALUE!"},  // the row count is unknown here
        {"COLUMNS(A:A)", "Ok:1"},
        {"ROWS(1+1)", "Err:#ARG!"},
        {"ROWS()", "Err:#ARG!"},
        {"ADDRESS(3, 28)", "Ok:$AB$3"},
        {"ADDRESS(3, 28, 2)", "Ok:AB$3"},
        {"ADDRESS(3, 28, 3)", "Ok:$AB3"},
        {"ADDRESS(3, 28, 4)", "Ok:AB3"},
        {"ADDRESS(3, 28, 7)", "Ok:$AB$3"},
        {"ADDRESS(3, 28, 1, TRUE, \"Data\")", "Ok:'Data'!$AB$3"},
        {"ADDRESS(3, 28, 1, TRUE, \"\")", "Ok:$AB$3"},
        {"ADDRESS(0, 1)", "Err:#VALUE!"},
        {"ADDRESS(2.9, 1.2)", "Ok:$A$2"},
        {"ADDRESS(\"x\", 1)", "Err:#VALUE!"},
        {"ADDRESS(1)", "Err:#ARG!"},
        {"INDIRECT(\"b2\")", "Ok:b2"},
        {"INDIRECT(\"$B$2\")", "Ok:b2"},
        {"INDIRECT(\" B2 \")", "Ok:b2"},
        {"INDIRECT(\"B\"&ROW(B3))", "Ok:b3"},
        {"INDIRECT(\"'My Sheet'!B2\")", "Ok:other"},
        {"INDIRECT(\"B2:C3\")", "Err:#REF!"},
        {"INDIRECT(\"B0\")", "Err:#REF!"},
        {"INDIRECT(\"2B\")", "Err:#REF!"},
        {"INDIRECT(\"B\")", "Err:#REF!"},
        {"INDIRECT(\"B1.0\")", "Err:#REF!"},
        {"INDIRECT(\"B-1\")", "Err:#REF!"},
        {"INDIRECT()", "Err:#ARG!"},
        {"OFFSET(B2, 1, 1)", "Ok:c3"},
        {"OFFSET(B2, -2, 0)", "Err:#REF!"},
        {"OFFSET(B2, 1.9, 0)", "Ok:b3"},
        {"OFFSET(B2, 0, 0, 2)", "Err:#VALUE!"},
        {"OFFSET(B2, 0, 0, 1, 1)", "Ok:b2"},
        {"OFFSET(B2:D4, 1, 0)", "Ok:b3"},
        {"OFFSET('My Sheet'!B2, 0, 0)", "Ok:other"},
        {"OFFSET(A:A, 1, 1)", "Err:#VALUE!"},
        {"OFFSET(1+1, 0, 0)", "Err:#VALUE!"},
        {"OFFSET(B2, \"x\", 0)", "Err:#VALUE!"},
        {"OFFSET(B2, 1)", "Err:#ARG!"},
        {"OFFSET(B2, 9000000000, 0)", "Ok:"},  // beyond the data: a blank cell
    };
    expect_all(cases, book.context());
    EXPECT_EQ(run("ROWS(A:A)", book.context(42)), "Ok:42");
}

TEST(ConditionalAggregates, CriteriaOverCellTexts) {
    Book book;
    book.set("A1", "9").set("A2", "10").set("A3", "11").set("A4", "abc");
    book.set("B1", "apple").set("B2", "Apple").set("B3", "APPLE pie");
    book.set("C1", "1.0").set("C2", " 1 ").set("C3", "0");
    book.set("D1", "x").set("D2", "x").set("D3", "x").set("E5", "1").set("E6", "2").set("E7", "4");
    book.set("F1", "10").set("F2", "20").set("F3", "40");
    book.set("G1", "1").set("G2", "2").set("G3", "3");
    book.set("H1", "1").set("H2", "2").set("H3", "3");
    book.set("I1", "x").set("I2", "y").set("I3", "x");
    book.set("J1", "a").set("J2", "a").set("J3", "b");
    book.set("K1", "a").set("K3", "  ").set("K4", "=\"\"");
    book.set("A1", "5", "Sheet2").set("A2", "x", "Sheet2");
    const Case cases[] = {
        {"COUNTIF(A1:A4, \">10\")", "Ok:2"},  // 11 and the text abc, compared as text
        {"COUNTIF(A1:A4, \"=10\")", "Ok:1"},
        {"SUMIF(A1:A3, \">=10\")", "Ok:21"},
        {"COUNTIF(B1:B4, \"apple\")", "Ok:2"},
        {"COUNTIF(B1:B4, \"app*\")", "Ok:3"},
        {"COUNTIF(B1:B4, \"\")", "Ok:1"},
        {"COUNTIF(B1:B4, \"<>\")", "Ok:3"},
        {"COUNTIF(C1:C3, \"=1\")", "Ok:2"},
        {"COUNTIF(C3, \"=1e-17\")", "Ok:1"},  // an absolute tolerance
        {"COUNTIF(C3, \"<>1e-17\")", "Ok:0"},
        {"SUMIF(D1:D3, \"x\", E5)", "Ok:7"},  // E5, E6, E7 at the matches' offsets
        {"SUMIF(G1:G3, \">1\", F:F)", "Ok:60"},  // F2 and F3, as from F1
        {"SUMIF(A:A, \">9\")", "Ok:21"},  // a whole column to its last text
        {"SUMIF(I:I, \"x\", H:H)", "Ok:4"},
        {"SUMIF(Sheet2!A1, \"x\")", "Err:#ARG!"},
        {"SUMIF(Sheet2!A1:A2, \"<>x\")", "Ok:5"},
        {"SUMIF(A1)", "Err:#ARG!"},
        {"AVERAGEIF(H1:H3, \">1\")", "Ok:2.5"},
        {"AVERAGEIF(I1:I3, \"q\")", "Err:#DIV/0!"},
        {"SUMIFS(H1:H3, I1:I3, \"x\")", "Ok:4"},
        {"SUMIFS(H1:H3, I1:I3, \"x\", J1:J3, \"a\")", "Ok:1"},
        {"SUMIFS(H1:H3, I1:I3, \"x\", J1:J2, \"a\")", "Err:#VALUE!"},
        {"SUMIFS(H1:H3, I1:I3, \"x\", J1:J3)", "Ok:4"},  // a trailing range without criteria
        {"SUMIFS(H1:H3, I:I, \"x\")", "Ok:4"},
        {"SUMIFS(H:H, I:I, \"x\", J:J, \"a\")", "Ok:1"},
        {"SUMIFS(H1:H3, I1:I3)", "Err:#ARG!"},
        {"AVERAGEIFS(H1:H3, I1:I3, \"x\")", "Ok:2"},
        {"AVERAGEIFS(H1:H3, I1:I3, \"z\")", "Err:#DIV/0!"},
        {"MINIFS(H1:H3, I1:I3, \"x\")", "Ok:1"},
        {"MAXIFS(H1:H3, I1:I3, \"x\")", "Ok:3"},
        {"MINIFS(H1:H3, I1:I3, \"z\")", "Ok:0"},
        {"COUNTIFS(I1:I3, \"x\", J1:J3, \"a\")", "Ok:1"},
        {"COUNTIFS(I1:I3, \"x\", J1:J2, \"a\")", "Err:#VALUE!"},
        {"COUNTIFS(I1:I3, \"x\", J1:J3)", "Ok:2"},
        {"COUNTIFS(I:I, \"x\")", "Ok:2"},
        {"COUNTIFS(I1:I3)", "Err:#ARG!"},
        {"COUNTBLANK(K1:K4)", "Ok:3"},  // a blank, white space and a formula giving ""
        {"COUNTBLANK(K1)", "Err:#ARG!"},
        {"COUNTBLANK()", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(ConditionalAggregates, SumproductListsAndTheirFailures) {
    Book book;
    book.set("A1", "1").set("A2", "2").set("A3", "3").set("B1", "4").set("B2", "5");
    book.set("C1", "2").set("C2", "3");
    const Case cases[] = {
        {"SUMPRODUCT(A1:A3, B1:B3)", "Ok:14"},  // a blank entry is 0
        {"SUMPRODUCT(A1:A3, B1:B2)", "Err:#VALUE!"},
        {"SUMPRODUCT(A1:B1, C1:C2)", "Ok:14"},  // shapes are not compared: 1*2 + 4*3
        {"SUMPRODUCT(A1:A3)", "Ok:6"},
        {"SUMPRODUCT(A1, 1/0)", "Ok:0"},  // a failed expression counts as 0
        {"SUMPRODUCT(5)", "Ok:5"},
        {"SUMPRODUCT()", "Err:#ARG!"},
        {"SUMPRODUCT(A:A)", "Ok:0"},  // no rows without a row count
    };
    expect_all(cases, book.context());
    EXPECT_EQ(run("SUMPRODUCT(A:A, B:B)", book.context(3)), "Ok:14");
    book.set("B2", "x");
    EXPECT_EQ(run("SUMPRODUCT(A1:A3, B1:B3)", book.context()), "Err:#VALUE!");
    book.set("B2", "#N/A");
    EXPECT_EQ(run("SUMPRODUCT(A1:A3, B1:B3)", book.context()), "Err:#N/A");
}

TEST(RankFunctions, RanksAndKthValues) {
    Book book;
    book.set("A1", "1").set("A2", "3").set("A3", "3").set("A4", "5");
    book.set("B1", "x").set("B2", "y");
    book.set("C1", "10").set("C2", "7");
    const Case cases[] = {
        {"RANK(3, A1:A4)", "Ok:2"},
        {"RANK(3, A1:A4, 1)", "Ok:2"},
        {"RANK(4, A1:A4)", "Ok:2"},  // absent: the rank it would have
        {"RANK(5, A1:A4, \"TRUE\")", "Ok:4"},
        {"RANK(5, A1:A4, 2)", "Ok:1"},  // 2 is no true flag: descending
        {"RANK(\"x\", A1:A4)", "Err:#VALUE!"},
        {"RANK(3, B1:B4)", "Ok:1"},
        {"RANK(3)", "Err:#ARG!"},
        {"LARGE(A1:A4, 1)", "Ok:5"},
        {"LARGE(A1:A4, 3)", "Ok:3"},
        {"SMALL(A1:A4, 4)", "Ok:5"},
        {"SMALL(A1:A4, 5)", "Err:#NUM!"},
        {"SMALL(A1:A4, 0)", "Err:#NUM!"},
        {"SMALL(A1:A4, \"-1\")", "Ok:1"},  // a rejected k is 1
        {"SMALL(A1:A4, \"abc\")", "Ok:1"},
        {"LARGE(B1:B4, 1)", "Err:#NUM!"},
        {"LARGE(A1:A4, C1:C2, 2)", "Ok:7"},  // every argument but the last
        {"LARGE(A1:A4)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(RankFunctions, NanSortsAfterEveryNumberInLongLists) {
    Book book;
    for (int r = 1; r <= 30; ++r) book.set("D" + std::to_string(r), r == 15 ? "nan" : std::to_string(r));
    const Case cases[] = {
        {"LARGE(D1:D30, 1)", "Ok:30"},
        {"LARGE(D1:D30, 2)", "Ok:29"},
        {"LARGE(D1:D30, 29)", "Ok:1"},
        {"LARGE(D1:D30, 30)", "Ok:NaN"},
        {"SMALL(D1:D30, 1)", "Ok:1"},
        {"SMALL(D1:D30, 15)", "Ok:16"},
        {"SMALL(D1:D30, 30)", "Ok:NaN"},
        {"RANK(20, D1:D30)", "Ok:11"},
    };
    expect_all(cases, book.context());

    std::vector<double> v = {3, std::nan(""), -0.0, 1, std::nan(""), 0.0, 2};
    analytics::sort_nan_last(v);
    EXPECT_EQ(v[0], -0.0);
    EXPECT_TRUE(std::signbit(v[0]));  // equal numbers keep their order
    EXPECT_FALSE(std::signbit(v[1]));
    EXPECT_EQ(v[4], 3);
    EXPECT_TRUE(std::isnan(v[5]) && std::isnan(v[6]));
    analytics::sort_descending_nan_last(v);
    EXPECT_EQ(v[0], 3);
    EXPECT_TRUE(std::isnan(v[5]) && std::isnan(v[6]));
}

TEST(ListReaders, RangesBeyondTenMillionCellsAreRefusedBeforeReading) {
    Book book;
    book.set("A1", "1");
    const functions::EvalContext ctx = book.context();
    auto args_of = [](const char* formula) { return formula::parse(formula).value().get<formula::Expr::Call>().args; };
    EXPECT_EQ(functions::list_cells(args_of("F(A1:A10000000)")[0], ctx), 10'000'000u);
    EXPECT_FALSE(functions::beyond_list_limit(args_of("F(A1:A10000000)"), ctx));
    EXPECT_TRUE(functions::beyond_list_limit(args_of("F(A1:B5000001)"), ctx));
    EXPECT_EQ(functions::list_cells(args_of("F(A:A)")[0], ctx), 1'000'001u);  // the open scan's bound
    EXPECT_EQ(functions::list_cells(args_of("F(A:A)")[0], book.context(12'000'000)), 12'000'000u);
    const Case cases[] = {
        {"TEXTJOIN(\",\", TRUE, A1:B5000001)", "Err:#NUM!"},
        {"CONCAT(A1:A10000001)", "Err:#NUM!"},
        {"SUMPRODUCT(A1:A10000001)", "Err:#NUM!"},
        {"REDUCE(0, A1:A10000001, LAMBDA(a, x, a + x))", "Err:#NUM!"},
        {"GCD(A1:A10000001)", "Err:#NUM!"},
        {"LARGE(A1:A10000001, 1)", "Err:#NUM!"},
        {"OR(A1:A10000001)", "Err:#NUM!"},
        {"TEXTJOIN(\",\", TRUE, A1:A3)", "Ok:1"},
    };
    expect_all(cases, ctx);
    EXPECT_EQ(run("TEXTJOIN(\",\", TRUE, A:A)", book.context(10'000'001)), "Err:#NUM!");
}

}  // namespace
