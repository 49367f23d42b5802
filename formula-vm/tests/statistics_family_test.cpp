// The general-path aggregates and the range statistics: empty lists and
// their failures, list order and the numbers that count (a cell "true" does
// not), the interpolated quartile and percentile with their checks in
// order, the range statistics' minimum argument counts, scalar arguments,
// paired ranges, ranks among near-equal values, and NaN cells sorting last
// in every sort, also past the parallel threshold.
#include "family_fixture.h"
#include "formula-vm/functions/range_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

// A1:A5 hold 1 to 5, B1:B4 hold 4, 1, 3, 2, C1:C4 hold 3, 2, 2, 1.
Book numbers_book() {
    Book book;
    for (int i = 1; i <= 5; ++i) book.set("A" + std::to_string(i), std::to_string(i));
    const char* b[] = {"4", "1", "3", "2"};
    const char* c[] = {"3", "2", "2", "1"};
    for (int i = 0; i < 4; ++i) {
        book.set("B" + std::to_string(i + 1), b[i]);
        book.set("C" + std::to_string(i + 1), c[i]);
    }
    return book;
}

TEST(AggregateFamily, EmptyListsAndSmallCases) {
    Book book = numbers_book();
    book.set("D1", "true").set("D2", " 12 ").set("D3", "1,000").set("D4", "=1/0").set("D5", "x");
    const Case cases[] = {
        {"SUM()", "Ok:0"},
        {"PRODUCT()", "Ok:1"},
        {"COUNT()", "Ok:0"},
        {"COUNTA()", "Ok:0"},
        {"MAX()", "Err:#N/A"},
        {"MIN()", "Err:#N/A"},
        {"AVERAGE()", "Err:#DIV/0!"},
        {"MEDIAN()", "Err:#N/A"},
        {"VAR(5)", "Err:#DIV/0!"},
        {"STDEV(5)", "Err:#DIV/0!"},
        {"VARP(5)", "Ok:0"},
        {"STDEVP()", "Err:#DIV/0!"},
        {"LOGSUMEXP()", "Err:#DIV/0!"},
        {"MEDIAN(4, 1, 3, 2)", "Ok:2.5"},
        {"MEDIAN(B1:B4, 10)", "Ok:3"},
        {"LOGSUMEXP(1000, 1000)", "Ok:1000.6931471805599"},
        {"LOGSUMEXP(\"inf\", 1)", "Ok:#NUM!"},
        // Only decimal numbers count: not "true", "1,000" or words; a cell
        // showing an error is the answer.
        {"SUM(D1:D3, D5)", "Ok:12"},
        {"SUM(D1:D5)", "Err:#DIV/0!"},
        {"COUNT(D1:D5)", "Ok:1"},
        {"COUNTA(D1:D5, \"\", 7)", "Ok:6"},
        {"SUM(A1:A5, 10, \"2\")", "Ok:27"},
        {"PRODUCT(A1:A5)", "Ok:120"},
        {"AVERAGE(A1:A5)", "Ok:3"},
        {"VAR(A1:A5)", "Ok:2.5"},
        {"VARP(A1:A5)", "Ok:2"},
        {"STDEV(2, 4)", "Ok:1.4142135623730951"},
        {"MAX(B1:B4)", "Ok:4"},
        {"MIN(B1:B4, -1)", "Ok:-1"},
        // NaN is skipped by MAX and MIN; only NaN leaves the start value.
        {"MAX(\"nan\", 3)", "Ok:3"},
        {"MAX(\"nan\")", "Ok:#NUM!"},
        {"SUM(\"nan\", 3)", "Ok:#NUM!"},
    };
    expect_all(cases, book.context());
}

TEST(AggregateFamily, QuartilesAndPercentiles) {
    const Book book = numbers_book();
    const Case cases[] = {
        {"QUARTILE(A1:A5, 1)", "Ok:2"},
        {"QUARTILE(A1:A5, 1.5)", "Ok:2.5"},  // the 37.5 % point, not rounded
        {"QUARTILE.INC(A1:A5, 4)", "Ok:5"},
        {"QUARTILE(A1:A5, 0)", "Ok:1"},
        {"PERCENTILE(B1:B4, 0.5)", "Ok:2.5"},
        {"PERCENTILE.INC(B1:B4, 0.1)", "Ok:1.3"},
        {"PERCENTILE_INC(A1:A5, 1, 0.9)", "Ok:4.5"},  // 1, 1, 2, 3, 4, 5: pos 4.5
        // Checks in order: count, position text, position range, numbers.
        {"PERCENTILE(0.5)", "Err:#ARG!"},
        {"QUARTILE(\"x\", \"y\")", "Err:#VALUE!"},
        {"QUARTILE(A1:A5, \"one\")", "Err:#VALUE!"},
        {"QUARTILE(A1:A5, 5)", "Err:#NUM!"},
        {"QUARTILE(\"x\", 5)", "Err:#NUM!"},
        {"PERCENTILE(A1:A5, 1.01)", "Err:#NUM!"},
        {"PERCENTILE(A1:A5, \"nan\")", "Err:#NUM!"},
        {"PERCENTILE(\"x\", 0.5)", "Err:#N/A"},
        {"PERCENTILE(7, 0.3)", "Ok:7"},
    };
    expect_all(cases, book.context());
}

TEST(RangeStatistics, Results) {
    Book book = numbers_book();
    const char* y[] = {"2", "3", "9", "1", "8", "7", "5"};
    const char* x[] = {"6", "5", "11", "7", "5", "4", "4"};
    for (int i = 0; i < 7; ++i) {
        book.set("E" + std::to_string(i + 1), y[i]).set("F" + std::to_string(i + 1), x[i]);
        book.set("G" + std::to_string(i + 1), "3");
    }
    for (int i = 1; i <= 10; ++i) book.set("H" + std::to_string(i), std::to_string(i));
    const Case cases[] = {
        {"CV(2, 4)", "Ok:47.14045207910317"},
        {"CV(-2, -4)", "Ok:-47.14045207910317"},
        {"CV(5)", "Err:#DIV/0!"},
        {"CV(-1, 1)", "Err:#DIV/0!"},
        {"CV()", "Err:#DIV/0!"},
        {"MAD(1, 2, 3, 4, 100)", "Ok:1"},
        {"MAD()", "Err:#N/A"},
        {"IQR(1, 2, 3, 4)", "Ok:1.5"},
        {"IQR(\"x\")", "Err:#N/A"},
        {"COV(A1:A5, B1:B3)", "Ok:-0.5"},  // the first 3 pairs
        {"COV(1, 2)", "Err:#N/A"},
        {"COV_P(1, 2)", "Ok:0"},
        {"COV(A1:A5)", "Err:#ARG!"},
        {"RSQ(E1:E7, F1:F7)", "Ok:0.05795019157088122"},
        {"RSQ(E1:E7, G1:G7)", "Err:#N/A"},
        {"RSQ(G1:G7, E1:E7)", "Err:#N/A"},
        {"STEYX(E1:E7, F1:F7)", "Ok:3.305718950210041"},
        {"STEYX(A1:A2, B1:B2)", "Err:#DIV/0!"},
        {"STEYX(E1:E7, G1:G7)", "Ok:#NUM!"},  // constant x
        {"STEYX(G1:G7, E1:E7)", "Ok:0"},      // constant y
        {"ZSCORE(5, A1:A5)", "Ok:1.2649110640673518"},
        {"ZSCORE(5, 5)", "Err:#DIV/0!"},
        {"ZSCORE(\"TRUE\", A1:A5)", "Err:#VALUE!"},
        {"ZSCORE(3, G1:G7)", "Err:#DIV/0!"},
        {"SKEW.P(5, 5, 5)", "Ok:0"},
        {"KURT_P(5, 5, 5)", "Ok:0"},
        {"KURT_P(4)", "Ok:0"},
        {"SKEW.P()", "Err:#N/A"},
        {"SKEW.P(1, 2, 10)", "Ok:0.6745554845457656"},
        {"KURT_P(1, 2, 3, 4)", "Ok:-1.3599999999999999"},
        {"RANK.EQ(3, C1:C4)", "Ok:4"},  // ascending: the largest ranks last
        {"RANK.EQ(2, C1:C4)", "Ok:2"},
        {"RANK_MAX(2, C1:C4)", "Ok:3"},
        {"RANK_AVG(2, C1:C4)", "Ok:2.5"},
        {"RANK.EQ(3, 3, 2, 2, 1)", "Ok:4"},
        // After a range the third argument is the order flag, not data.
        {"RANK.EQ(3, C1:C4, 0)", "Ok:1"},
        {"RANK.EQ(3, C1:C4, 1)", "Ok:4"},
        {"RANK_MAX(2, C1:C4, 0)", "Ok:3"},
        {"RANK.EQ(7, 1, 2)", "Err:#N/A"},
        {"RANK.EQ(0.30000000000000004, 0.3)", "Ok:1"},
        {"RANK.EQ(1)", "Err:#ARG!"},
        {"RANK.EQ(\"x\", C1:C4)", "Err:#VALUE!"},
        {"PERCENT_RANK_R(1, 1)", "Ok:#NUM!"},
        {"PERCENT_RANK_R(3, C1:C4)", "Ok:1"},
        {"PERCENT_RANK_R(2, C1:C4)", "Ok:0.3333333333333333"},
        {"WINSORISE(100, H1:H10, 10)", "Ok:9.1"},
        {"WINSORISE(-5, H1:H10, 10)", "Ok:1.9"},
        {"WINSORISE(5, H1:H10, 10)", "Ok:5"},
        {"WINSORISE(1, H1:H10, 60)", "Ok:4.6"},  // the cut-offs cross: quantile(1 - q)
        {"WINSORISE(100, H1:H10, 150)", "Ok:1"},  // beyond 100: the ends of the sample
        {"WINSORISE(100, H1:H10, -50)", "Ok:10"},
        {"WINSORISE(\"x\", H1:H10, 10)", "Err:#VALUE!"},
        {"WINSORISE(1, H1:H10, \"p\")", "Err:#VALUE!"},
        {"WINSORISE(1, \"none\", 10)", "Err:#N/A"},
        {"WINSORISE(1, H1:H10)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(RangeStatistics, NanCellsSortLast) {
    Book book;
    const char* cells[] = {"3", "nan", "1", "NaN", "2"};
    for (int i = 0; i < 5; ++i) book.set("A" + std::to_string(i + 1), cells[i]);
    const Case cases[] = {
        {"RANK.EQ(3, A1:A5)", "Ok:3"},
        {"RANK.EQ(1, A1:A5)", "Ok:1"},
        {"MEDIAN(A1:A5)", "Ok:3"},  // 1, 2, 3, NaN, NaN
        {"QUARTILE(A1:A5, 2)", "Ok:3"},
        {"PERCENTILE(A1:A5, 0.25)", "Ok:2"},
    };
    expect_all(cases, book.context());

    // Past the parallel threshold the same order holds.
    std::vector<double> values;
    for (std::size_t i = 0; i < functions::stat::kParallelSortFrom + 10000; ++i) {
        values.push_back(i % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>((i * 7919) % 1000));
    }
    const std::size_t nans = (values.size() + 6) / 7;
    functions::stat::sort_ascending(values);
    for (std::size_t i = 1; i + nans < values.size(); ++i) ASSERT_LE(values[i - 1], values[i]) << i;
    for (std::size_t i = values.size() - nans; i < values.size(); ++i) ASSERT_TRUE(std::isnan(values[i])) << i;
}

TEST(RangeStatistics, SixtyThousandCellsWithNanThroughTheFamily) {
    Book book;
    const int rows = 60000;
    for (int r = 0; r < rows; ++r) book.at(r, 0, r == 17 ? "nan" : std::to_string((r * 7919) % 60000));
    const auto ctx = book.context(rows);
    // 0 .. 59999 once each except the value of row 17, and one NaN last.
    EXPECT_EQ(run("RANK.EQ(0, A:A)", ctx), "Ok:1");
    EXPECT_EQ(run("MEDIAN(A:A)", ctx), run("MEDIAN(A1:A60000)", ctx));
    EXPECT_EQ(run("COUNT(A:A)", ctx), "Ok:60000");
}

TEST(RangeStatistics, UnlistedNamesAreNotTheFamilys) {
    const Book book;
    const Case cases[] = {
        {"KURT.P(1, 2, 3)", "Err:#NAME?"},
        {"PERCENTRANK(1, 2)", "Err:#NAME?"},
        {"cv(2, 4)", "Ok:47.14045207910317"},
    };
    expect_all(cases, book.context());
}

}  // namespace
