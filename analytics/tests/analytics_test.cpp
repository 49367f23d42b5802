// The numeric building blocks: interpolated quantiles at and beyond the
// ends, average ranks with ties and NaN, Gauss-Jordan elimination with row
// swaps, inversion through an identity block, singular and misshapen input,
// and the NaN-last sort order.
#include "analytics/correlate.h"
#include "analytics/nan_order.h"
#include "analytics/regress.h"
#include "analytics/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// With n - 1 = 3, q = 0.25 gives h = 0.75 and 1 + 0.75 * (2 - 1) = 1.75.
TEST(SummaryQuantile, InterpolatesAndClamps) {
    const std::vector<double> s = {1, 2, 3, 4};
    struct Case {
        double q;
        double expected;
    };
    const Case cases[] = {{0.5, 2.5}, {0.25, 1.75}, {0.75, 3.25}, {0, 1}, {1, 4}, {-1, 1}, {2, 4}, {kNaN, 1}};
    for (const Case& c : cases) EXPECT_EQ(analytics::summary_quantile(s, c.q), c.expected) << c.q;
    EXPECT_TRUE(std::isnan(analytics::summary_quantile({}, 0.5)));
    const std::vector<double> one = {7};
    EXPECT_EQ(analytics::summary_quantile(one, 0.9), 7);
    EXPECT_EQ(analytics::summary_quantile(one, kNaN), 7);
}

TEST(AverageRanks, TiesShareTheirMeanPlace) {
    const std::vector<double> v = {10, 20, 20, 5};
    // Sorted, 5 and 10 take places 1 and 2; the 20s are the run j = 2, k = 4, whose rank is (2 + 4
    // + 1) / 2 = 3.5.
    EXPECT_EQ(analytics::average_ranks(v), (std::vector<double>{2, 3.5, 3.5, 1}));
    const std::vector<double> three = {1, 1, 1};
    EXPECT_EQ(analytics::average_ranks(three), (std::vector<double>{2, 2, 2}));
    EXPECT_TRUE(analytics::average_ranks({}).empty());
}

TEST(AverageRanks, EachNanRanksLastOnItsOwnPlace) {
    const std::vector<double> v = {3, kNaN, 1, kNaN, 3};
    // The 3s cover places 2 and 3. The comparator holds NaNs equivalent, so the stable sort keeps
    // their input order: index 1 gets rank 4, index 3 gets 5.
    EXPECT_EQ(analytics::average_ranks(v), (std::vector<double>{2.5, 4, 1, 5, 2.5}));
}

TEST(GaussJordan, SwapsRowsAndSolves) {
    // Rows [2 1 | 5] and [4 3 | 11], solved by 2 and 1. The larger 4 becomes the first pivot,
    // which forces the swap, and the values stay exact in binary.
    std::vector<double> m = {2, 1, 5, 4, 3, 11};
    ASSERT_TRUE(analytics::gauss_jordan_solve(m, 2, 3).ok());
    EXPECT_EQ(m, (std::vector<double>{1, 0, 2, 0, 1, 1}));
}

TEST(GaussJordan, InvertsThroughAnIdentityBlock) {
    // The left block [4 7; 2 6] has determinant 24 - 14 = 10, so its inverse is [6 -7; -2 4] / 10.
    // It lands in the last two of four columns, at indices 2, 3, 6 and 7.
    std::vector<double> m = {4, 7, 1, 0, 2, 6, 0, 1};
    ASSERT_TRUE(analytics::gauss_jordan_solve(m, 2, 4).ok());
    const double inverse[] = {0.6, -0.7, -0.2, 0.4};
    EXPECT_NEAR(m[2], inverse[0], 1e-15);
    EXPECT_NEAR(m[3], inverse[1], 1e-15);
    EXPECT_NEAR(m[6], inverse[2], 1e-15);
    EXPECT_NEAR(m[7], inverse[3], 1e-15);
}

TEST(GaussJordan, SingularAndMisshapenMatricesFail) {
    // The second row is twice the first, so elimination leaves 0 as the second pivot.
    std::vector<double> singular = {1, 2, 3, 2, 4, 6};
    auto r = analytics::gauss_jordan_solve(singular, 2, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "singular matrix");

    // No NaN compares greater than best, which stays 0 and misses the bound.
    std::vector<double> nan_column = {kNaN, 1, 1, kNaN, 2, 2};
    r = analytics::gauss_jordan_solve(nan_column, 2, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "singular matrix");

    std::vector<double> short_matrix = {1, 2, 3};
    r = analytics::gauss_jordan_solve(short_matrix, 2, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "gauss_jordan_solve: a 2 x 3 matrix cannot hold 3 values");
}

// y = 1, 3, 2, 5 on x = 0 .. 3 with an intercept, by hand: slope Sxy / Sxx
// = 5.5 / 5, intercept 2.75 - 1.5 * 1.1, residuals -0.1, 0.8, -1.3, 0.6,
// and X'X = [4 6; 6 14] with the inverse's diagonal 14 / 20 and 4 / 20.
TEST(HouseholderLeastSquares, FitsByHandAndRefusesAZeroColumn) {
    // Each row is the intercept's 1 followed by x, so beta[0] is the intercept and beta[1] the
    // slope.
    const std::vector<double> design = {1, 0, 1, 1, 1, 2, 1, 3};
    const std::vector<double> y = {1, 3, 2, 5};
    auto fit = analytics::householder_least_squares(design, 4, 2, y);
    ASSERT_TRUE(fit.ok()) << fit.message();
    EXPECT_NEAR(fit->beta[0], 1.1, 1e-15);
    EXPECT_NEAR(fit->beta[1], 1.1, 1e-15);
    // The squared residuals: 0.01 + 0.64 + 1.69 + 0.36.
    EXPECT_NEAR(fit->residual_squares, 2.7, 1e-14);
    EXPECT_NEAR(fit->inverse_diagonal[0], 0.7, 1e-15);
    EXPECT_NEAR(fit->inverse_diagonal[1], 0.2, 1e-15);
    // The first reflection leaves the zero column zero, so its norm2 is exactly 0.
    const std::vector<double> zero_column = {1, 0, 1, 0, 1, 0};
    EXPECT_EQ(analytics::householder_least_squares(zero_column, 3, 2, {y.data(), 3}).message(), "singular matrix");
    EXPECT_EQ(analytics::householder_least_squares(design, 4, 2, {y.data(), 3}).message(),
              "householder_least_squares: a 4 x 2 design cannot hold 8 values and 3 responses");
}

TEST(GaussJordan, ColumnScaleSolvesSmallUnitsAndStillRefusesCollinearColumns) {
    // 20 x 1e-14 is below the absolute threshold, not below its own scale.
    std::vector<double> small = {2e-13, 6e-13};
    EXPECT_FALSE(analytics::gauss_jordan_solve(small, 1, 2).ok());
    small = {2e-13, 6e-13};
    // The bound is now 1e-12 * 2e-13 = 2e-25, which the pivot 2e-13 passes.
    ASSERT_TRUE(analytics::gauss_jordan_solve(small, 1, 2, analytics::PivotTest::ColumnScale).ok());
    EXPECT_DOUBLE_EQ(small[1], 3.0);
    // Large entries whose second column repeats the first: the remainder
    // left by rounding is far above 1e-12 but not above its scale.
    const double a = 1e14 / 3;
    // The bound is 1e-12 * a, about 33, while neighbouring doubles near a lie about 0.004 apart,
    // so a rounding remainder of a few such steps stays far below it.
    std::vector<double> repeated = {a, a, 1, a, a, 2};
    EXPECT_EQ(analytics::gauss_jordan_solve(repeated, 2, 3, analytics::PivotTest::ColumnScale).message(),
              "singular matrix");
    // A zero column has scale 0 and bound 0. ColumnScale asks for strictly more than the bound, so
    // the 0 is refused before it is divided by.
    std::vector<double> zero = {0, 1, 0, 2};
    EXPECT_EQ(analytics::gauss_jordan_solve(zero, 2, 2, analytics::PivotTest::ColumnScale).message(),
              "singular matrix");
    std::vector<double> nan_column = {kNaN, 1, 1, kNaN, 2, 2};
    EXPECT_EQ(analytics::gauss_jordan_solve(nan_column, 2, 3, analytics::PivotTest::ColumnScale).message(),
              "singular matrix");
}

TEST(NanOrder, SortsNumbersAscendingAndNanLast) {
    std::vector<double> v = {kNaN, 3, -1, kNaN, 2, -0.0, 0.0};
    analytics::sort_nan_last(v);
    EXPECT_EQ(v[0], -1);
    // The zeros compare equal, so only the sign bits show which came first.
    EXPECT_TRUE(std::signbit(v[1]));  // stable: -0 stays before +0
    EXPECT_FALSE(std::signbit(v[2]));
    EXPECT_EQ(v[3], 2);
    EXPECT_EQ(v[4], 3);
    EXPECT_TRUE(std::isnan(v[5]) && std::isnan(v[6]));
}

}  // namespace
