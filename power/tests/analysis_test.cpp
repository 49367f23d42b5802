// Power, sample size and minimum effect against reference values of R's pwr
// package (pwr.t.test, pwr.t2n.test, pwr.anova.test, pwr.f2.test,
// pwr.chisq.test, pwr.2p.test, pwr.p.test; sample sizes and effects solved
// there with uniroot at a tolerance of 1e-14), the correlation family
// against its own Fisher-z formula, the noncentral distribution functions
// against R's pt, pf and pchisq (also far past where their series from the
// first term underflows; there R's pt approximates, so the references are
// R's numerical integral of the exact form), and the validation messages.
#include "power/analysis.h"
#include "power/noncentral.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using power::PowerKind;
using power::PowerTest;

// One row of a reference table. The tolerance is absolute, as EXPECT_NEAR takes it, and expected
// is a power in one table and a sample size in another. The name is more than a label: the
// sample-size test reads its target power out of it.
struct PowerCase {
    const char* name;
    PowerTest test;
    double expected;
    double tolerance;
};

// Positional, and effect, n and n2 are all doubles, so swapped arguments compile. The meaning of n
// and k depends on the kind: k is the number of groups for Anova, u for LinearF2 and df for
// ChiSquare, and n is v for LinearF2. So "u 3 v 50 f2 0.15" is effect 0.15, n 50, k 3. Arguments a
// kind does not use are passed as 0.
PowerTest make(PowerKind kind, double effect, double n, double n2, std::uint32_t k, double alpha, bool two_sided) {
    return PowerTest{kind, effect, n, n2, k, alpha, two_sided};
}

TEST(PowerSolve, MatchesReferenceValues) {
    // Two rows worked by hand. Two proportions, h 0.3, n 80: 0.3 * sqrt(40) = 1.8974, so the near
    // tail is Phi(1.8974 - 1.9600) = 0.47504 and the far one Phi(-3.857) = 0.00006, together
    // 0.47510; a two-sided power without the far tail misses the tolerance. Correlation, r 0.3, n
    // 84: (atanh(0.3) + 0.3 / (2 * 83)) * sqrt(81) = 2.8019, and Phi(2.8019 - 1.9600) = 0.8001.
    const PowerCase cases[] = {
        {"pwr.t.test one-sample d 0.5 n 30", make(PowerKind::TOneSample, 0.5, 30, 0, 0, 0.05, true),
         0.75396471574385193, 1e-9},
        {"pwr.t.test one-sample greater", make(PowerKind::TOneSample, 0.5, 30, 0, 0, 0.05, false),
         0.848254190929147, 1e-9},
        {"pwr.t.test one-sample d 0.8 n 10 alpha 0.01", make(PowerKind::TOneSample, 0.8, 10, 0, 0, 0.01, true),
         0.30969791554370873, 1e-9},
        {"pwr.t.test one-sample d 0.2 n 200", make(PowerKind::TOneSample, 0.2, 200, 0, 0, 0.05, true),
         0.80366666058583869, 1e-9},
        {"pwr.t.test two-sample d 0.5 n 64", make(PowerKind::TTwoSample, 0.5, 64, 64, 0, 0.05, true),
         0.80145955792232759, 1e-9},
        {"pwr.t2n.test d 0.6 n 20, 35", make(PowerKind::TTwoSample, 0.6, 20, 35, 0, 0.05, true),
         0.5563551636838634, 1e-9},
        {"pwr.t2n.test greater", make(PowerKind::TTwoSample, 0.6, 20, 35, 0, 0.05, false), 0.6801836901442968,
         1e-9},
        {"pwr.t2n.test d 0 gives alpha", make(PowerKind::TTwoSample, 0, 20, 35, 0, 0.05, true),
         0.049999999999999982, 1e-12},
        {"pwr.anova.test k 4 n 20 f 0.25", make(PowerKind::Anova, 0.25, 20, 0, 4, 0.05, true),
         0.42039009069463584, 1e-8},
        {"pwr.anova.test k 3 n 10 f 0.4 alpha 0.01", make(PowerKind::Anova, 0.4, 10, 0, 3, 0.01, true),
         0.2071116613409705, 1e-8},
        {"pwr.f2.test u 3 v 50 f2 0.15", make(PowerKind::LinearF2, 0.15, 50, 0, 3, 0.05, true),
         0.62225824006566932, 1e-8},
        {"pwr.f2.test u 1 v 20 f2 0.35", make(PowerKind::LinearF2, 0.35, 20, 0, 1, 0.05, true),
         0.75166205675585485, 1e-8},
        {"pwr.chisq.test w 0.3 N 100 df 4", make(PowerKind::ChiSquare, 0.3, 100, 0, 4, 0.05, true),
         0.66348607175139585, 1e-8},
        {"pwr.chisq.test w 0.1 N 500 df 1", make(PowerKind::ChiSquare, 0.1, 500, 0, 1, 0.05, true),
         0.60877948464545661, 1e-8},
        {"pwr.2p.test h 0.3 n 80", make(PowerKind::TwoProportion, 0.3, 80, 0, 0, 0.05, true),
         0.47510087057263811, 1e-9},
        {"pwr.2p.test greater", make(PowerKind::TwoProportion, 0.3, 80, 0, 0, 0.05, false), 0.59967770454643765,
         1e-9},
        {"pwr.p.test h 0.2 n 150", make(PowerKind::OneProportion, 0.2, 150, 0, 0, 0.05, true),
         0.68777042007640121, 1e-9},
        {"pwr.p.test greater", make(PowerKind::OneProportion, 0.2, 150, 0, 0, 0.05, false), 0.78948515268692221,
         1e-9},
        {"correlation r 0.3 n 84", make(PowerKind::Correlation, 0.3, 84, 0, 0, 0.05, true), 0.80010068873320839,
         1e-12},
        {"correlation r 0.3 n 84 one-sided", make(PowerKind::Correlation, 0.3, 84, 0, 0, 0.05, false),
         0.87638176923683664, 1e-12},
        {"correlation r -0.5 n 20 alpha 0.01", make(PowerKind::Correlation, -0.5, 20, 0, 0, 0.01, true),
         0.39869384244926476, 1e-12},
    };
    for (const PowerCase& c : cases) {
        const auto r = power::power_solve(c.test);
        // The assertion has to come before *r, which needs a value. A failure here ends the whole
        // test, so later rows are not run, while a wrong number below only marks its own row.
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
        EXPECT_NEAR(*r, c.expected, c.tolerance) << c.name;
    }
}

TEST(PowerSolve, EffectZeroGivesAlphaForTheTAndNormalFamilies) {
    // These four kinds accept k = 0, so one call fits them all. Anova needs k ≥ 2 and is checked
    // separately below.
    const PowerKind kinds[] = {PowerKind::TOneSample, PowerKind::TTwoSample, PowerKind::TwoProportion,
                               PowerKind::OneProportion};
    for (PowerKind kind : kinds) {
        // One-sided, the whole 0.05 lies in one tail; two-sided, the tails hold 0.025 each and
        // must add up to the same 0.05.
        for (bool two_sided : {true, false}) {
            const auto r = power::power_solve(make(kind, 0, 40, 40, 0, 0.05, two_sided));
            ASSERT_TRUE(r.ok());
            EXPECT_NEAR(*r, 0.05, 1e-12) << power::power_kind_name(kind) << " " << two_sided;
        }
    }
    // At f = 0 the noncentrality is 0 and the F distribution is the central one, whose upper tail
    // at the critical value is alpha by definition.
    const auto f = power::power_solve(make(PowerKind::Anova, 0, 20, 0, 3, 0.05, true));
    ASSERT_TRUE(f.ok());
    EXPECT_NEAR(*f, 0.05, 1e-12);
}

// With no effect every family's power is alpha, and at alpha 1e-10 it
// keeps its digits: a power taken as 1 minus a distribution function near
// 1, or a normal critical value from 1 - alpha, came out 1.0000000827e-10.
TEST(PowerSolve, EffectZeroKeepsTheDigitsOfASmallAlpha) {
    // The shared arguments n = n2 = 40 and k = 3 satisfy the limits of all eight kinds at once: k
    // ≥ 2 for Anova, u and df ≥ 1, n > 3 for Correlation.
    const PowerKind kinds[] = {PowerKind::TOneSample,    PowerKind::TTwoSample,    PowerKind::Anova,
                               PowerKind::LinearF2,      PowerKind::ChiSquare,     PowerKind::TwoProportion,
                               PowerKind::OneProportion, PowerKind::Correlation};
    for (PowerKind kind : kinds) {
        // The F and chi-square kinds are run with both flags too and must give alpha either way,
        // not half of it.
        for (bool two_sided : {true, false}) {
            const auto r = power::power_solve(make(kind, 0, 40, 40, 3, 1e-10, two_sided));
            ASSERT_TRUE(r.ok());
            // The tolerance is relative, 1e-14 of alpha, or 1e-24 in absolute terms. The 1e-12 of
            // the test above would be useless here: the error of 1.0000000827e-10 is only 8.27e-18
            // and would pass.
            EXPECT_NEAR(*r, 1e-10, 1e-14 * 1e-10) << power::power_kind_name(kind) << " " << two_sided;
        }
    }
}

TEST(PowerSolve, ValidationMessagesInOrder) {
    struct Case {
        PowerTest test;
        const char* message;
    };
    // Rows with several faults fix the order of the checks: Correlation with r 2, n 3 and alpha 1
    // breaks all three rules and must report alpha. Other rows fix the limits: alpha 0 and 1 and r
    // -1 are themselves excluded, and n 1.5 is not rounded up to 2. The NaN row needs a check that
    // fails on NaN, such as !(n >= 1); n < 1 is false for NaN and would let it through.
    const Case cases[] = {
        {make(PowerKind::TOneSample, 0.5, 30, 0, 0, 0, true), "alpha must be in (0, 1)"},
        {make(PowerKind::Correlation, 2, 3, 0, 0, 1, true), "alpha must be in (0, 1)"},
        {make(PowerKind::TOneSample, 0.5, 1.5, 0, 0, 0.05, true), "n must be ≥ 2"},
        {make(PowerKind::TTwoSample, 0.5, 30, 1, 0, 0.05, true), "each group needs n ≥ 2"},
        {make(PowerKind::Anova, 0.5, 30, 0, 1, 0.05, true), "need k ≥ 2 and n ≥ 2"},
        {make(PowerKind::LinearF2, 0.5, 0.5, 0, 2, 0.05, true), "need u ≥ 1 and v ≥ 1"},
        {make(PowerKind::ChiSquare, 0.5, 30, 0, 0, 0.05, true), "need df ≥ 1 and n ≥ 1"},
        {make(PowerKind::TwoProportion, 0.5, 1, 0, 0, 0.05, true), "n must be ≥ 2"},
        {make(PowerKind::OneProportion, 0.5, 0.5, 0, 0, 0.05, true), "n must be ≥ 1"},
        // n is looked at before r.
        {make(PowerKind::Correlation, 2, 3, 0, 0, 0.05, true), "n must be > 3"},
        {make(PowerKind::Correlation, -1, 30, 0, 0, 0.05, true), "|r| must be < 1"},
        {make(PowerKind::OneProportion, 0.5, std::nan(""), 0, 0, 0.05, true), "n must be ≥ 1"},
    };
    for (const Case& c : cases) {
        const auto r = power::power_solve(c.test);
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.message(), c.message);
        // Invalid separates bad input from NoConvergence, which the searches report.
        EXPECT_EQ(r.error().kind, power::PowerError::Kind::Invalid);
    }
}

TEST(PowerSolveN, MatchesReferenceSampleSizes) {
    // The n passed in is 0 because the search supplies it. Answers are fractional, not rounded up:
    // 63.77 per group here agrees with the power of 0.8015 at 64 in the first table. The
    // two-sample row leaves n2 at 0 as well and expects the size of equal groups.
    const PowerCase cases[] = {
        {"t two-sample d 0.5", make(PowerKind::TTwoSample, 0.5, 0, 0, 0, 0.05, true), 63.765610190939213, 1e-6},
        {"t one-sample d 0.5", make(PowerKind::TOneSample, 0.5, 0, 0, 0, 0.05, true), 33.367128953319138, 1e-6},
        {"anova k 4 f 0.25", make(PowerKind::Anova, 0.25, 0, 0, 4, 0.05, true), 44.599274284723556, 1e-6},
        {"linear f2 u 3 f2 0.15 (v)", make(PowerKind::LinearF2, 0.15, 0, 0, 3, 0.05, true), 72.705826570086245,
         1e-6},
        {"chisq df 4 w 0.3", make(PowerKind::ChiSquare, 0.3, 0, 0, 4, 0.05, true), 132.61428708560771, 1e-6},
        {"two proportions h 0.3", make(PowerKind::TwoProportion, 0.3, 0, 0, 0, 0.05, true), 174.41912242947106,
         1e-5},
        {"one proportion h 0.2 greater, power 0.9", make(PowerKind::OneProportion, 0.2, 0, 0, 0, 0.05, false),
         214.09618376669943, 1e-5},
        {"correlation r 0.3", make(PowerKind::Correlation, 0.3, 0, 0, 0, 0.05, true), 83.978965581199333, 1e-5},
    };
    for (const PowerCase& c : cases) {
        // The target is 0.8 unless the row's name contains "power 0.9". Renaming that row changes
        // what is solved: at 0.8 its answer would be about 154.6, not 214.1.
        const double target = std::string(c.name).find("power 0.9") != std::string::npos ? 0.9 : 0.8;
        const auto r = power::power_solve_n(c.test, target);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
        EXPECT_NEAR(*r, c.expected, c.tolerance) << c.name;
    }
}

TEST(PowerSolveN, StartsAtTheSmallestSizeAndFailsWithoutAnAnswer) {
    // A huge effect reaches the target at the starting size already.
    auto r = power::power_solve_n(make(PowerKind::OneProportion, 5, 0, 0, 0, 0.05, true), 0.8);
    ASSERT_TRUE(r.ok());
    // Exactly the starting size, not the smallest that would do: with h = 5 a single observation
    // already has a power of about 0.999.
    EXPECT_EQ(*r, 2);
    r = power::power_solve_n(make(PowerKind::Correlation, 0.99, 0, 0, 0, 0.05, true), 0.8);
    ASSERT_TRUE(r.ok());
    // The search for a correlation starts at 4, since n must be > 3. At r 0.99 that size only just
    // suffices, with a power of about 0.803.
    EXPECT_EQ(*r, 4);

    // One group is invalid at every n, so no size yields a power. The caller sees the failed
    // search, not the message about k.
    r = power::power_solve_n(make(PowerKind::Anova, 0.25, 0, 0, 1, 0.05, true), 0.8);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "solver did not converge");
    EXPECT_EQ(r.error().kind, power::PowerError::Kind::NoConvergence);

    // An invalid alpha surfaces as a failed search.
    r = power::power_solve_n(make(PowerKind::TOneSample, 0.5, 0, 0, 0, 2, true), 0.8);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "solver did not converge");

    // Both ends are excluded, and NaN must be refused as well. Both solvers are held to the same
    // message.
    for (double target : {0.0, 1.0, 1.5, std::nan("")}) {
        r = power::power_solve_n(make(PowerKind::TOneSample, 0.5, 0, 0, 0, 0.05, true), target);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), "power must be in (0, 1)");
        EXPECT_EQ(power::power_solve_effect(make(PowerKind::TOneSample, 0, 30, 0, 0, 0.05, true), target).message(),
                  "power must be in (0, 1)");
    }
}

TEST(PowerSolveEffect, MatchesReferenceEffects) {
    // Unlike PowerCase, each row carries its own target power.
    struct Case {
        const char* name;
        PowerTest test;
        double target;
        double expected;
        double tolerance;
    };
    // The effect passed in is 0 because the search supplies it. For two proportions with n 100 the
    // answer is close to (1.95996 + 0.84162) / sqrt(50) = 0.39620.
    const Case cases[] = {
        {"t two-sample n 64", make(PowerKind::TTwoSample, 0, 64, 64, 0, 0.05, true), 0.8, 0.49906917796577555,
         1e-8},
        {"anova k 3 n 20", make(PowerKind::Anova, 0, 20, 0, 3, 0.05, true), 0.9, 0.47161964032350762, 1e-8},
        {"chisq df 2 N 200", make(PowerKind::ChiSquare, 0, 200, 0, 2, 0.05, true), 0.8, 0.21948449680980009, 1e-8},
        {"two proportions n 100", make(PowerKind::TwoProportion, 0, 100, 0, 0, 0.05, true), 0.8,
         0.39620349592920545, 1e-8},
        {"correlation n 50", make(PowerKind::Correlation, 0, 50, 0, 0, 0.05, true), 0.8, 0.3839926044453893,
         1e-8},
    };
    for (const Case& c : cases) {
        const auto r = power::power_solve_effect(c.test, c.target);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
        EXPECT_NEAR(*r, c.expected, c.tolerance) << c.name;
    }
}

TEST(PowerSolveEffect, EndsOfTheSearch) {
    // A target below the power at effect 0 (alpha itself) gives 0.
    auto r = power::power_solve_effect(make(PowerKind::TOneSample, 0, 30, 0, 0, 0.05, true), 0.01);
    ASSERT_TRUE(r.ok());
    // Exactly 0, the lower end of the search: no effect has a power as low as 0.01 when alpha is
    // 0.05.
    EXPECT_EQ(*r, 0);
    // The correlation's upper bound is 0.999999: n = 4 cannot reach 0.999999999.
    r = power::power_solve_effect(make(PowerKind::Correlation, 0, 4, 0, 0, 0.05, true), 0.999999999);
    // At r = 0.999999 and n = 4 the power is about 2.4e-8 short of 1, but the target is only 1e-9
    // short.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "solver did not converge");
    r = power::power_solve_effect(make(PowerKind::Correlation, 0, 5, 0, 0, 0.05, true), 0.5);
    ASSERT_TRUE(r.ok());
    // A reachable target must give a root inside the range, not the upper bound itself.
    EXPECT_LT(*r, 0.999999);
    r = power::power_solve_effect(make(PowerKind::Anova, 0, 20, 0, 1, 0.05, true), 0.8);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "solver did not converge");
}

TEST(Noncentral, DistributionFunctionsMatchReferenceValues) {
    // The tolerance is relative here, because the expected values run from 0.13 to 9.49.
    struct Case {
        const char* name;
        double value;
        double expected;
        double relative;
    };
    // The rows reach the separate branches. A negative t is reflected: t -0.7 with delta 0.5
    // becomes 1 minus the function at 0.7 with delta -0.5. Delta 40 and lambda 1600 both make the
    // first weight exp(-800), which underflows to 0, so t goes to the integral and F and
    // chi-square to Boost.Math.
    const Case cases[] = {
        {"pt(1.5, 5, ncp = 1)", power::noncentral_t_cdf(1.5, 5, 1), 0.64962080421477175, 1e-12},
        {"pt(-0.7, 3, ncp = 0.5)", power::noncentral_t_cdf(-0.7, 3, 0.5), 0.13455715201359886, 1e-12},
        {"pt(2, 10, ncp = -1.2)", power::noncentral_t_cdf(2, 10, -1.2), 0.99814489784704996, 1e-12},
        // exp(-delta^2 / 2) underflows: the tail still depends on nu.
        {"integral t 30, nu 1, delta 40", power::noncentral_t_cdf(30, 1, 40), 0.18266533485247144, 1e-12},
        {"integral t 45, nu 4, delta 40", power::noncentral_t_cdf(45, 4, 40), 0.53138653489409426, 1e-12},
        {"integral t -45, nu 4, delta -40", power::noncentral_t_cdf(-45, 4, -40), 1 - 0.53138653489409426, 1e-12},
        // R's pnbeta stops at an error bound of 1e-9.
        {"pf(2.5, 3, 20, ncp = 4)", power::noncentral_f_cdf(2.5, 3, 20, 4), 0.59193064914317894, 1e-9},
        {"pf(600, 5, 40, ncp = 1600)", power::noncentral_f_cdf(600, 5, 40, 1600), 0.99221527175184776, 1e-9},
        {"pchisq(12, 5, ncp = 6)", power::noncentral_chisq_cdf(12, 5, 6), 0.62607650864313114, 1e-12},
        {"pchisq(1003000, 1e6, ncp = 1600)", power::noncentral_chisq_cdf(1003000, 1e6, 1600), 0.838516854624343,
         1e-9},
        {"qt(0.025, 10, lower = FALSE)", power::t_critical(10, 0.025), 2.2281388519862744, 1e-14},
        {"qf(0.05, 3, 20, lower = FALSE)", power::f_critical(3, 20, 0.05), 3.0983912121407808, 1e-14},
        {"qchisq(0.05, 4, lower = FALSE)", power::chisq_critical(4, 0.05), 9.487729036781154, 1e-14},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, c.relative * std::fabs(c.expected)) << c.name;
    // Far past Boost.Math's series: nothing throws, the power is 1.
    EXPECT_EQ(power::noncentral_chisq_cdf(20, 4, 1e12), 0);
    // This goes through the integral, not a cutoff: Phi(-1e7) and the chi-square factor both
    // underflow, so the sum is exactly 0.
    EXPECT_EQ(power::noncentral_t_cdf(2, 10, 1e7), 0);
    EXPECT_EQ(power::noncentral_f_cdf(-1, 3, 20, 4), 0);
    EXPECT_EQ(power::noncentral_chisq_cdf(0, 3, 4), 0);
}

TEST(PowerKindNames, RoundTrip) {
    // The cast relies on the kinds having the codes 0 to 7. A kind added after them is not covered
    // until this bound is raised.
    for (int code = 0; code < 8; ++code) {
        const auto kind = static_cast<PowerKind>(code);
        // This also shows that the names differ: a name shared by two kinds could map back to only
        // one of them.
        EXPECT_EQ(power::power_kind_from_name(power::power_kind_name(kind)), kind);
    }
    // The round trip would pass with any distinct names, so one spelling is fixed here.
    EXPECT_EQ(power::power_kind_name(PowerKind::ChiSquare), "chisq");
    EXPECT_FALSE(power::power_kind_from_name("t_three_sample"));
}

}  // namespace
