// Effect sizes from data: Cohen's d of one sample and of two with the
// pooled standard deviation, non-finite values left out, degenerate samples
// refused, and Cohen's w over proportions (R pwr's ES.w1).
#include "power/effect_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CohenD, OneSampleAndPooled) {
    const std::vector<double> diffs = {1, 2, 3, 4, kNaN, kInf};
    // mean 2.5, sd sqrt(5 / 3)
    EXPECT_DOUBLE_EQ(*power::cohen_d_one_sample(diffs), 2.5 / std::sqrt(5.0 / 3.0));
    const std::vector<double> a = {2, 4, 6};
    const std::vector<double> b = {1, 3, 5, 7, -kInf};
    // pooled variance (2 * 4 + 3 * 20 / 3) / 5 = 28 / 5
    EXPECT_DOUBLE_EQ(*power::cohen_d_pooled(a, b), (4.0 - 4.0) / std::sqrt(28.0 / 5.0));
    const std::vector<double> c = {10, 12};
    EXPECT_DOUBLE_EQ(*power::cohen_d_pooled(c, a), (11.0 - 4.0) / std::sqrt((2.0 + 8.0) / 3.0));
}

TEST(CohenD, DegenerateSamplesHaveNoEffect) {
    const std::vector<double> same = {3, 3, 3};
    const std::vector<double> one = {3, kNaN};
    const std::vector<double> spread = {1, 2, 3};
    EXPECT_FALSE(power::cohen_d_one_sample(same));
    EXPECT_FALSE(power::cohen_d_one_sample(one));
    EXPECT_FALSE(power::cohen_d_pooled(same, same));
    EXPECT_FALSE(power::cohen_d_pooled(spread, one));
}

TEST(CohenW, ComparesProportions) {
    const std::vector<double> observed = {10, 20, 30};
    const std::vector<double> expected = {20, 20, 20};
    EXPECT_NEAR(*power::cohen_w(observed, expected), 0.40824829046386302, 1e-15);
    // Scaling either list changes nothing.
    const std::vector<double> shares = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    EXPECT_NEAR(*power::cohen_w(observed, shares), 0.40824829046386302, 1e-15);
}

TEST(CohenW, RefusesMismatchedOrDegenerateLists) {
    const std::vector<double> three = {1, 2, 3};
    const std::vector<double> two = {1, 2};
    const std::vector<double> zero_total = {0, 0, 0};
    const std::vector<double> zero_share = {1, 0, 2};
    EXPECT_FALSE(power::cohen_w(three, two));
    EXPECT_FALSE(power::cohen_w({}, {}));
    EXPECT_FALSE(power::cohen_w(zero_total, three));
    EXPECT_FALSE(power::cohen_w(three, zero_total));
    EXPECT_FALSE(power::cohen_w(three, zero_share));
}

}  // namespace
