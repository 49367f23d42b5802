/*
 * Checks effect measures and diagnostic-test measures computed from the four counts of a
 * two-by-two table, along with their confidence intervals. Table-driven tests call each measure
 * through a common callable taking four counts and a z value, then compare estimate and bounds
 * with references. Further tests pin down what general tolerances would miss: digits lost to
 * cancellation, the sign of the number needed to treat, bounds at exactly 0 and 1, and which error
 * wins when several apply.
 */
#include "biostat/epi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace biostat {
namespace {

// Two-sided normal critical values for 95% and 90% intervals; a measure takes z itself, not a
// confidence level.
constexpr double kZ = 1.959963984540054;
constexpr double kZ90 = 1.6448536269514715;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Measure = std::function<BiostatResult<EpiEstimate>(double, double, double, double, double)>;

// References computed in R: prop.test(x, n, correct = FALSE) for the Wilson
// intervals, the closed forms for the others.
TEST(Epi, MeasuresAndIntervals) {
    // The counts go in as a, b, c, d. The risks compared are a/(a + b) and c/(c + d), so 10/30
    // against 5/45 gives a relative risk of 3. Sensitivity is a/(a + c), specificity d/(b + d),
    // ppv a/(a + b) and npv d/(c + d). The 99s fill cells that a proportion does not use, so
    // reading a wrong cell shows up at once. With a zero cell, the ratios add 0.5 to all four
    // counts: 0.5 x 40.5 / (20.5 x 5.5) = 0.1796.
    struct Case {
        const char* name;
        Measure measure;
        double a, b, c, d, z;
        double estimate, lower, upper;
    } cases[] = {
        {"odds ratio", epi_odds_ratio, 10, 20, 5, 40, kZ, 4, 1.2045022872974132, 13.283494908008684},
        {"odds ratio 90%", epi_odds_ratio, 10, 20, 5, 40, kZ90, 4, 1.4608688175161211, 10.952386558024013},
        {"odds ratio, zero cell", epi_odds_ratio, 0, 20, 5, 40, kZ, 0.17960088691796008, 0.0094625041609179301,
         3.4088733841664993},
        {"odds ratio, zero cell 2", epi_odds_ratio, 0, 10, 5, 5, kZ, 0.047619047619047616, 0.0022030720739671297,
         1.0292780354034652},
        {"relative risk", epi_relative_risk, 10, 20, 5, 40, kZ, 3, 1.1383503574476705, 7.906177514784793},
        {"relative risk, no unexposed cases", epi_relative_risk, 10, 20, 0, 40, kZ, 27.774193548387093,
         1.691619823943264, 456.01607190028994},
        {"risk difference", epi_risk_difference, 10, 20, 5, 40, kZ, 0.22222222222222221, 0.030163804380139769,
         0.41428064006430465},
        {"sensitivity", epi_sensitivity, 10, 99, 5, 99, kZ, 10.0 / 15, 0.41713547738519774, 0.84823675560285272},
        {"sensitivity, none detected", epi_sensitivity, 0, 5, 10, 20, kZ, 0, 0, 0.27753279986288915},
        {"specificity", epi_specificity, 99, 20, 99, 40, kZ, 40.0 / 60, 0.54056866452119678, 0.77270738476477319},
        {"ppv", epi_ppv, 7, 23, 99, 99, kZ, 7.0 / 30, 0.11792388144489502, 0.40928326158122175},
        {"npv, all negative", epi_npv, 99, 99, 0, 10, kZ, 1, 0.72246720013711085, 1},
        {"lr+", epi_lr_positive, 40, 10, 20, 50, kZ, 4.0000000000000009, 2.2097641622886464, 7.2405916762759217},
        {"lr-", epi_lr_negative, 40, 10, 20, 50, kZ, 0.40000000000000002, 0.27483200423470988, 0.58217382813741758},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.measure(c.a, c.b, c.c, c.d, c.z);
        ASSERT_TRUE(r) << r.error().display();
        // The tolerances are relative, so a wanted 0 leaves no slack: the estimate and lower bound
        // of the row with none detected must be exactly 0.
        EXPECT_NEAR(r->estimate, c.estimate, 1e-13 * std::fabs(c.estimate));
        EXPECT_NEAR(r->lower, c.lower, 1e-12 * std::fabs(c.lower));
        EXPECT_NEAR(r->upper, c.upper, 1e-12 * std::fabs(c.upper));
    }
}

// A specific test has a false-positive rate far below 1; the likelihood
// ratios divide by the error rates themselves, not by 1 minus a rounded
// specificity or sensitivity (3000.00000000033 for the first table).
// References: the exact fractions, and their log intervals in 40 digits.
TEST(Epi, LikelihoodRatiosOfASpecificTestKeepTheirDigits) {
    // Here the table reads as true and false positives, then false and true negatives. In the
    // first row LR+ is (90/100) / (3/10000) = 3000, and LR- is (10/100) / (9997/10000) = 0.10003.
    struct Case {
        Measure measure;
        double tp, fp, fn, tn;
        double estimate, lower, upper;
    } cases[] = {
        {epi_lr_positive, 90, 3, 10, 9997, 3000, 965.90636099022236, 9317.6733930744917},
        {epi_lr_positive, 45, 2, 5, 99998, 45000, 11219.980049316737, 180481.60434325518},
        {epi_lr_positive, 999, 1, 1, 999999, 999000, 140722.6304610806, 7091972.3198040655},
        {epi_lr_negative, 90, 3, 10, 9997, 0.10003000900270081, 0.055560967848147162, 0.18009050397443866},
        {epi_lr_negative, 999, 1, 1, 999999, 0.001000001000001, 0.0001410017810067506, 0.0070921231835725813},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tp << " " << c.fp << " " << c.fn << " " << c.tn);
        auto r = c.measure(c.tp, c.fp, c.fn, c.tn, kZ);
        ASSERT_TRUE(r) << r.error().display();
        // A relative 4e-16 is only a few units in the last place, tight enough to catch a
        // false-positive rate formed as 1 minus a rounded specificity. The bounds pass through a
        // logarithm and an exponential, so they get more room.
        EXPECT_NEAR(r->estimate, c.estimate, 4e-16 * c.estimate);
        EXPECT_NEAR(r->lower, c.lower, 1e-14 * c.lower);
        EXPECT_NEAR(r->upper, c.upper, 1e-14 * c.upper);
    }
}

TEST(Epi, NumberNeededToTreatKeepsItsSign) {
    // The result is the reciprocal of the signed risk difference: 1 / (10/30 - 5/45) = 4.5.
    // Swapping the two rows flips the sign, so callers can tell a higher risk in the first row
    // from a lower one.
    auto harm = epi_nnt(10, 20, 5, 40);
    ASSERT_TRUE(harm);
    EXPECT_DOUBLE_EQ(*harm, 4.5);
    auto benefit = epi_nnt(5, 40, 10, 20);
    ASSERT_TRUE(benefit);
    EXPECT_DOUBLE_EQ(*benefit, -4.5);
}

// Close risks: the difference of the two rounded risks kept only a few
// digits of their difference. By hand, (a d - b c) / ((a + b) (c + d)):
// 46/66 - 53/76 = (3496 - 3498) / 5016 = -1/2508, 500/1001 - 499/999 =
// (499500 - 499499) / 999999 = 1/999999, and 1/1000000 - 0.
TEST(Epi, CloseRisksKeepTheirDifferenceExact) {
    struct Case {
        double a, b, c, d, nnt;
    } cases[] = {
        {46, 20, 53, 23, -2508},
        {500, 501, 499, 500, 999999},
        {1, 999999, 0, 1000000, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        auto nnt = epi_nnt(c.a, c.b, c.c, c.d);
        ASSERT_TRUE(nnt) << nnt.error().display();
        // Equality is exact because the products and sums of these counts are whole numbers that a
        // double holds exactly. The first row gives 46 x 23 - 20 x 53 = -2 over 66 x 76 = 5016,
        // hence -2508.
        EXPECT_EQ(*nnt, c.nnt);
        auto rd = epi_risk_difference(c.a, c.b, c.c, c.d, kZ);
        ASSERT_TRUE(rd);
        EXPECT_EQ(rd->estimate, 1 / c.nnt);
    }
}

TEST(Epi, FailuresInOrder) {
    // Each call is wrapped in a lambda without arguments, so measures with different inputs share
    // one table. The first row breaks two rules at once, a negative count and z = 0, and fixes
    // that counts are checked before z. In the last row 1 + 1e300 rounds to 1e300, so the
    // specificity is exactly 1 although one false positive was counted.
    struct Case {
        const char* name;
        std::function<BiostatResult<EpiEstimate>()> call;
        const char* message;
    } cases[] = {
        {"negative count before a bad z", [] { return epi_odds_ratio(-1, 1, 1, 1, 0); },
         "epi: counts must be finite and non-negative"},
        {"NaN count", [] { return epi_sensitivity(kNaN, 1, 1, 1, kZ); }, "epi: counts must be finite and non-negative"},
        {"infinite count", [] { return epi_ppv(1, kInf, 1, 1, kZ); }, "epi: counts must be finite and non-negative"},
        {"z of 0", [] { return epi_relative_risk(1, 1, 1, 1, 0); },
         "epi: z critical value must be finite and positive"},
        {"infinite z", [] { return epi_npv(1, 1, 1, 1, kInf); }, "epi: z critical value must be finite and positive"},
        {"zero exposure margin", [] { return epi_risk_difference(0, 0, 5, 40, kZ); },
         "epi: risk difference undefined when an exposure margin is zero"},
        {"zero unexposed margin", [] { return epi_risk_difference(1, 2, 0, 0, kZ); },
         "epi: risk difference undefined when an exposure margin is zero"},
        {"empty denominator", [] { return epi_sensitivity(0, 5, 0, 5, kZ); },
         "epi: proportion undefined when the denominator is zero"},
        {"specificity 1 by rounding", [] { return epi_lr_positive(1, 1, 1, 1e300, kZ); },
         "epi: LR+ undefined when specificity is 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.call();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), std::string("invalid input: ") + c.message);
    }
    // Equal risks of 3/10 make the difference 0, which has no reciprocal. These checks read the
    // bare message, without the "invalid input: " prefix that display() adds.
    auto nnt0 = epi_nnt(3, 7, 3, 7);
    ASSERT_FALSE(nnt0);
    EXPECT_EQ(nnt0.error().message, "epi: NNT undefined when the risk difference is zero");
    auto nnt_margin = epi_nnt(0, 0, 3, 7);
    ASSERT_FALSE(nnt_margin);
    EXPECT_EQ(nnt_margin.error().message, "epi: NNT undefined when an exposure margin is zero");
    EXPECT_FALSE(epi_nnt(-1, 1, 1, 1));
    // The zero-cell correction keeps the relative risk defined.
    EXPECT_TRUE(epi_relative_risk(1, 2, 0, 0, kZ));
}

// The sweep takes 0, 1, 5, 9 and 10 successes out of 10, with narrow and wide intervals, because a
// bound is most likely to leave the unit interval near the ends.
TEST(Epi, WilsonBoundsStayInTheUnitInterval) {
    for (double x : {0.0, 1.0, 5.0, 9.0, 10.0}) {
        for (double z : {0.5, kZ, 4.0}) {
            auto r = epi_ppv(x, 10 - x, 0, 0, z);
            ASSERT_TRUE(r);
            EXPECT_GE(r->lower, 0);
            EXPECT_LE(r->upper, 1);
            // The closed forms meet the estimate at 0 and 1 only up to rounding.
            EXPECT_LE(r->lower, r->estimate + 1e-15);
            EXPECT_GE(r->upper, r->estimate - 1e-15);
        }
    }
}

// Nothing detected puts the lower Wilson bound at 0, everything detected
// the upper one at 1, exactly: the difference centre - half once left 2.8e-17
// (0 of 7) and 0.99999999999999989 (10 of 10). Between the ends the bounds
// keep to a few units in the last place of the closed form, evaluated in
// 60 digits.
TEST(Epi, WilsonBoundsAreExactAtTheEnds) {
    for (double n : {1.0, 7.0, 9.0, 10.0, 12.0, 13.0, 14.0, 25.0, 30.0, 100.0, 12345.0}) {
        for (double z : {kZ, kZ90, 2.5758293035489004}) {
            SCOPED_TRACE(::testing::Message() << n << " " << z);
            // The first call is 0 detected of n, the second n of n; the 5s belong to the other
            // column and do not enter the sensitivity.
            auto none = epi_sensitivity(0, 5, n, 5, z);
            ASSERT_TRUE(none);
            EXPECT_EQ(none->lower, 0);
            auto all = epi_sensitivity(n, 5, 0, 5, z);
            ASSERT_TRUE(all);
            EXPECT_EQ(all->upper, 1);
        }
    }
    // These rows cover a large sample, a proportion close to 0 and an ordinary small sample. At 1
    // of 34384 the lower bound is about 5e-6, so a difference of two nearly equal terms would lose
    // digits that this relative tolerance notices.
    struct Case {
        double x, n, lower, upper;
    } cases[] = {
        {39193, 74197, 0.52463557395466535647, 0.5318193114299535362},
        {1, 34384, 5.1339340755187285234e-6, 0.00016473595519011748065},
        {7, 10, 0.39677814746114534534, 0.8922087325936989688},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " of " << c.n);
        auto r = epi_ppv(c.x, c.n - c.x, 0, 0, kZ);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->lower, c.lower, 4e-16 * c.lower);
        EXPECT_NEAR(r->upper, c.upper, 4e-16 * c.upper);
    }
}

}  // namespace
}  // namespace biostat
