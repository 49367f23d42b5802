/*
 * Checks the normal and Student t quantile functions and the critical values for confidence bands.
 * Table rows supply a probability and its expected quantile, and each loop compares them within a
 * tolerance scaled to the size of the value or to the closeness of p to 1. Closed forms and
 * out-of-range arguments cover what the tables leave out.
 */
#include "plotdsl/stats/quantiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace plotdsl {
namespace {

// Between the markers: the output of tests/quantile_table.py (scipy.stats
// norm.ppf and t.ppf).
// quantile table begin
const struct {
    // Rows near 1 need not mirror those near 0 exactly. The double nearest 0.9999999999 is
    // slightly off, and the thin tail magnifies that, so its z differs from the 1e-10 row in the
    // eighth decimal.
    double p, z;
} kNormal[] = {
    {1e-300, -37.047096299361201},
    {1e-20, -9.2623400897984087},
    {1e-10, -6.3613409024040557},
    {1e-05, -4.2648907939228247},
    {0.001, -3.0902323061678132},
    {0.01, -2.3263478740408408},
    {0.025, -1.9599639845400545},
    {0.05, -1.6448536269514729},
    {0.075, -1.4395314709384563},
    {0.1, -1.2815515655446004},
    {0.25, -0.67448975019608171},
    {0.4, -0.25334710313579972},
    {0.5, 0},
    {0.6, 0.25334710313579972},
    {0.75, 0.67448975019608171},
    {0.9, 1.2815515655446004},
    {0.925, 1.4395314709384563},
    {0.95, 1.6448536269514722},
    {0.975, 1.959963984540054},
    {0.99, 2.3263478740408408},
    {0.995, 2.5758293035489004},
    {0.999, 3.0902323061678132},
    {0.9999999999, 6.3613408896974217},
};
const struct {
    // Fractional degrees of freedom, 0.5 and 2.5, are included, so an implementation limited to
    // whole numbers would fail.
    double df, p, t;
} kStudent[] = {
    {1, 0.975, 12.706204736432095},
    {1, 0.995, 63.656741162873992},
    {2, 0.975, 4.3026527299112747},
    {3, 0.9, 1.6377443572159069},
    {4, 0.975, 2.7764451051977987},
    {9, 0.975, 2.2621571627409915},
    {29, 0.975, 2.045229642132703},
    {30, 0.995, 2.7499956535670305},
    {100, 0.975, 1.9839715184496334},
    {1000, 0.95, 1.6463788172854639},
    {0.5, 0.975, 164.55767352096103},
    {2.5, 0.6, 0.28145951258663582},
};
// quantile table end

TEST(Quantiles, NormalQuantileMatchesTheReferenceTable) {
    for (const auto& c : kNormal) {
        const double z = stat::normal_quantile(c.p);
        // The tolerance is absolute for |z| up to 1 and relative beyond it; at p = 1e-300 it grows
        // to about 1.5e-13.
        EXPECT_NEAR(z, c.z, 4e-15 * std::max(1.0, std::fabs(c.z))) << "p = " << c.p;
    }
    EXPECT_EQ(stat::normal_quantile(0.5), 0.0);
    EXPECT_EQ(stat::normal_quantile(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(stat::normal_quantile(1.0), std::numeric_limits<double>::infinity());
    for (double bad : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(stat::normal_quantile(bad))) << bad;
    }
}

TEST(Quantiles, StudentTQuantileMatchesTheReferenceTable) {
    // scipy's t.ppf is good to about 1e-10 relative (its df = 1 and 2
    // values miss the closed forms by that much), so the table is met to
    // 1e-8 and the closed forms to the last bits.
    for (const auto& c : kStudent) {
        EXPECT_NEAR(stat::student_t_quantile(c.df, c.p), c.t, 1e-8 * std::fabs(c.t)) << c.df << " " << c.p;
    }
    for (double p : {0.6, 0.9, 0.975, 0.995}) {
        // One degree of freedom is the Cauchy distribution. Rounding in p matters more as p nears
        // 1, hence the factor 1 / (1 - p), which is 200 at 0.995.
        EXPECT_NEAR(stat::student_t_quantile(1, p), std::tan(std::numbers::pi * (p - 0.5)), 4e-15 * (1 / (1 - p))) << p;
        EXPECT_NEAR(stat::student_t_quantile(2, p), (2 * p - 1) / std::sqrt(2 * p * (1 - p)), 1e-14 * (1 / (1 - p))) << p;
    }
    EXPECT_NEAR(stat::student_t_quantile(1, 0.975), 12.7062, 5e-5);
    for (double df : {0.0, -1.0}) EXPECT_TRUE(std::isnan(stat::student_t_quantile(df, 0.975)));
    // Unlike the normal quantile, which returns infinities at these ends, this one returns NaN.
    for (double p : {0.0, 1.0}) EXPECT_TRUE(std::isnan(stat::student_t_quantile(3, p)));
}

TEST(Quantiles, BandCriticalValues) {
    const struct {
        // A level is two-sided, so 0.95 reads the normal quantile at (1 + 0.95) / 2 = 0.975.
        // Levels 1.0 and -0.5 fall back to the 0.95 value, whereas 0 is accepted and gives a
        // zero-width band.
        double level, z;
    } cases[] = {{0.95, 1.959964}, {0.99, 2.575829}, {1.0, 1.959964}, {-0.5, 1.959964}, {0.0, 0.0}};
    for (const auto& c : cases) EXPECT_NEAR(stat::band_critical_value(c.level), c.z, 5e-7) << c.level;
}

}  // namespace
}  // namespace plotdsl
