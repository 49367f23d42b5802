/*
 * Checks the beta quantile and the three conjugate posteriors against reference values and small
 * cases worked by hand, then feeds each posterior invalid input and reads the failure it reports.
 * The far-tail quantiles go down to about 1e-130, so they are held to a relative tolerance; an
 * absolute one would accept 0 for them. Parameters that come out exact in binary are compared
 * exactly. The tests share constants and one helper but no mutable state, so their order does not
 * matter.
 */
#include "analytics/posterior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace analytics {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance scales with want, so a want of 0 would demand an exact match; a NaN result fails.
void expect_rel(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)) << want; }

// References: R's qbeta, qgamma(p, shape, rate) and qnorm.
TEST(BetaQuantile, MatchesQbeta) {
    // The first four rows mirror each other: the p quantile of Beta(8, 4) and the 1 - p quantile
    // of Beta(4, 8) add up to 1. Rows with a shape below 1 take the other starting guess, and p
    // from 0.5 up is measured by the upper tail.
    struct Case {
        double p, a, b, want;
    } cases[] = {
        {0.025, 8, 4, 0.39025744042757871},   {0.975, 8, 4, 0.89073655618090186},
        {0.025, 4, 8, 0.1092634438190981},    {0.975, 4, 8, 0.60974255957242118},
        {0.001, 0.5, 0.5, 2.4673990709169446e-06}, {0.3, 0.5, 0.5, 0.20610737385376351},
        {0.999, 0.5, 0.5, 0.99999753260092905}, {0.5, 0.2, 3, 0.0079012290908642303},
        {0.99, 0.2, 3, 0.56549723046625511},  {0.01, 50, 2, 0.87680275712489819},
        {0.5, 50, 2, 0.96730915008377982},    {0.99, 50, 2, 0.99706249357793675},
        {1e-10, 2, 3, 4.0824940158083298e-06}, {0.9999999, 2, 3, 0.99707384009149891},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.a << " " << c.b);
        expect_rel(beta_quantile(c.p, c.a, c.b), c.want, 1e-11);
    }
    // Beta(2, 2) is symmetric about 0.5, which makes that its median.
    EXPECT_NEAR(beta_quantile(0.5, 2, 2), 0.5, 1e-12);
    // At or beyond the ends of [0, 1] the answer is returned before any iteration, hence exact.
    EXPECT_EQ(beta_quantile(0, 3, 4), 0);
    EXPECT_EQ(beta_quantile(1, 3, 4), 1);
    EXPECT_EQ(beta_quantile(-1, 0.5, 0.5), 0);
    EXPECT_EQ(beta_quantile(2, 0.5, 0.5), 1);
}

// Quantiles beyond 1e-12 of either end: a shape below 1 with a small p, or
// a shape of 1e15. Halley's iteration alone stopped near 1e-12 (or 1e-18
// after its halvings) there. References: the root of ln I_x(a, b) = ln p in
// 60-digit arithmetic, I_x from its hypergeometric series; x^a = p for
// b = 1.
TEST(BetaQuantile, FarTailsKeepTheirDigits) {
    // The last row mirrors the first: its quantile is 1 - 7.8e-131, and the nearest double to that
    // is 1.
    struct Case {
        double p, a, b, want;
    } cases[] = {
        {0.025, 0.01, 0.01, 7.761744926531609282e-131},
        {0.005, 0.1, 5, 1.3008797579975899365e-24},
        {0.025, 0.05, 100, 5.3410093803008738508e-35},
        {0.025, 1, 1e15, 2.5317807984289876507e-17},
        {0.025, 1e15, 1, 0.99999999999999631112},
        {0.975, 0.01, 0.01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.a << " " << c.b);
        expect_rel(beta_quantile(c.p, c.a, c.b), c.want, 1e-13);
    }
}

TEST(BetaProportion, PosteriorSummary) {
    // Beta(1 + 7, 1 + 3): mean 8 / 12, mode 7 / 10.
    auto r = beta_proportion_interval(1, 1, 7, 10, 0.95);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->alpha, 8);
    EXPECT_EQ(r->beta, 4);
    EXPECT_DOUBLE_EQ(r->mean, 2.0 / 3);
    ASSERT_TRUE(r->mode);
    EXPECT_DOUBLE_EQ(*r->mode, 0.7);
    EXPECT_NEAR(r->lower, 0.39025744042757876, 1e-12);
    EXPECT_NEAR(r->upper, 0.8907365561809019, 1e-12);

    // No trials leave the prior Beta(1, 1), the uniform distribution, whose p quantile is p
    // itself. Its shapes are not above 1, so there is no mode.
    auto uniform = beta_proportion_interval(1, 1, 0, 0, 0.95);
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->mean, 0.5);
    EXPECT_FALSE(uniform->mode);
    EXPECT_NEAR(uniform->lower, 0.025, 1e-12);
    EXPECT_NEAR(uniform->upper, 0.975, 1e-12);
}

TEST(BetaProportion, Failures) {
    // Columns are prior_a, prior_b, successes, trials, level; one argument spoils each row. A NaN
    // level fails because its comparisons are false.
    const double bad[][5] = {
        {1, 1, 11, 10, 0.95}, {0, 1, 1, 2, 0.95},  {1, -1, 1, 2, 0.95},    {kInf, 1, 1, 2, 0.95},
        {1, 1, -1, 2, 0.95},  {1, 1, 1, kNaN, 0.95}, {1, 1, 1, 2, 1},      {1, 1, 1, 2, 0},
        {1, 1, 1, 2, kNaN},
    };
    for (const auto& b : bad) {
        auto r = beta_proportion_interval(b[0], b[1], b[2], b[3], b[4]);
        ASSERT_FALSE(r);
        EXPECT_EQ(failure_text(r.error()), "#NUM!");
    }
}

TEST(GammaPoisson, PosteriorSummary) {
    // Shape 2 + 6 = 8, rate 1 + 3 = 4, mean 8 / 4 = 2.
    const std::vector<double> counts = {1, 2, 3};
    auto r = gamma_poisson_posterior(counts, 2, 1, 0.95);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->shape, 8);
    EXPECT_EQ(r->rate, 4);
    EXPECT_EQ(r->mean, 2);
    expect_rel(r->lower, 0.86345804418712535, 1e-13);
    expect_rel(r->upper, 3.6056688404255945, 1e-13);

    // Non-finite counts are dropped; counts need not be whole.
    const std::vector<double> mixed = {1.5, kNaN, 2.5, kInf};
    // Dropped counts do not raise the rate: shape 2.5 + 4, rate 1 + 2.
    auto m = gamma_poisson_posterior(mixed, 2.5, 1, 0.9);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->shape, 6.5);
    EXPECT_EQ(m->rate, 3);
    expect_rel(m->lower, 0.98197738961830805, 1e-13);
    expect_rel(m->upper, 3.7270054158044887, 1e-13);
}

TEST(GammaPoisson, Failures) {
    const std::vector<double> counts = {1, 2};
    const std::vector<double> none = {kNaN, kInf};
    // These sum to 0 and would give a valid shape of 1, so the failure has to come from the check
    // on each count.
    const std::vector<double> negative = {1, -1};
    EXPECT_EQ(gamma_poisson_posterior(none, 1, 1, 0.95).error(), PosteriorFailure::NotAvailable);
    EXPECT_EQ(failure_text(PosteriorFailure::NotAvailable), "#N/A");
    EXPECT_EQ(gamma_poisson_posterior(negative, 1, 1, 0.95).error(), PosteriorFailure::Num);
    EXPECT_EQ(gamma_poisson_posterior(counts, 0, 1, 0.95).error(), PosteriorFailure::Num);
    EXPECT_EQ(gamma_poisson_posterior(counts, 1, kInf, 0.95).error(), PosteriorFailure::Num);
    EXPECT_EQ(gamma_poisson_posterior(counts, 1, 1, 1).error(), PosteriorFailure::Num);
    // A bad prior is reported before missing data.
    EXPECT_EQ(gamma_poisson_posterior(none, -1, 1, 0.95).error(), PosteriorFailure::Num);
}

TEST(NormalNormal, PosteriorSummary) {
    const std::vector<double> data = {1, 3};
    // The precision is 2 / 1 + 1 / 1 = 3, so the variance is 1 / 3 and the mean 4 / 3.
    auto r = normal_normal_posterior(data, 0, 1, 1, 0.95);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->variance, 1.0 / 3);
    EXPECT_DOUBLE_EQ(r->mean, 4.0 / 3);
    expect_rel(r->lower, 0.20174759925716179, 1e-13);
    expect_rel(r->upper, 2.4649190674095047, 1e-13);

    // The NaN is not counted: n = 3, precision 4, mean 6 / 4.
    const std::vector<double> three = {1, 2, 3, kNaN};
    auto t = normal_normal_posterior(three, 0, 1, 1, 0.95);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->variance, 0.25);
    EXPECT_EQ(t->mean, 1.5);
}

TEST(NormalNormal, Failures) {
    const std::vector<double> data = {1, 3};
    const std::vector<double> none = {kNaN};
    EXPECT_EQ(normal_normal_posterior(data, 0, 0, 1, 0.95).error(), PosteriorFailure::Num);
    EXPECT_EQ(normal_normal_posterior(data, kNaN, 1, 1, 0.95).error(), PosteriorFailure::Num);
    EXPECT_EQ(normal_normal_posterior(data, 0, 1, -1, 0.95).error(), PosteriorFailure::Num);
    EXPECT_EQ(normal_normal_posterior(none, 0, 1, 1, 0.95).error(), PosteriorFailure::NotAvailable);
    // The level is checked after the data, so only a sample with a finite value gets Num for it.
    EXPECT_EQ(normal_normal_posterior(data, 0, 1, 1, 1.5).error(), PosteriorFailure::Num);
}

}  // namespace
}  // namespace analytics
