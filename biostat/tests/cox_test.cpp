#include "biostat/cox.h"

#include "biostat/tests/survival_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace biostat {
namespace {

using testing::Flags;
using testing::GroupedSample;

BiostatResult<CoxFit> fit(const GroupedSample& s) {
    const Flags flags(s.events);
    return cox_two_group(s.times, flags.span(), s.groups);
}

void expect_rel(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)); }

// References from R's survival package: coxph(Surv(time, status) ~ group,
// ties = "breslow") iterated to convergence (eps 1e-14); the interval with
// z = 1.959963984540054 and the Wald p-value.
TEST(CoxTwoGroup, MatchesBreslowCoxph) {
    struct Reference {
        const char* name;
        GroupedSample sample;
        double beta, std_err, hr, lo, hi, p;
    } refs[] = {
        {"two_groups", testing::two_groups(), -1.2010787103187108, 0.88655239050702717, 0.30086948578207812,
         0.052935056485191104, 1.7100661354748214, 0.17548936350850711},
        {"aml", testing::aml(), 0.90421972368621095, 0.51224790730418857, 2.4700038854274791,
         0.90504761284649415, 6.7409925261706913, 0.077530251208472539},
    };
    for (const Reference& ref : refs) {
        SCOPED_TRACE(ref.name);
        auto r = fit(ref.sample);
        ASSERT_TRUE(r) << r.error().display();
        expect_rel(r->beta, ref.beta, 1e-10);
        expect_rel(r->std_err, ref.std_err, 1e-10);
        expect_rel(r->hazard_ratio, ref.hr, 1e-10);
        expect_rel(r->ci_lower, ref.lo, 1e-10);
        expect_rel(r->ci_upper, ref.hi, 1e-10);
        expect_rel(r->p_value, ref.p, 1e-9);
    }
}

TEST(CoxTwoGroup, TheLargerLabelIsTheSecondGroup) {
    GroupedSample s = testing::two_groups();
    for (uint64_t& g : s.groups) g = g == 1 ? 9 : 2;  // the first five are now the second group
    auto r = fit(s);
    ASSERT_TRUE(r);
    expect_rel(r->hazard_ratio, 1 / 0.30086948578207812, 1e-10);
    expect_rel(r->p_value, 0.17548936350850711, 1e-9);
}

TEST(CoxTwoGroup, IdenticalGroupsGiveNoEffect) {
    GroupedSample s;
    const GroupedSample base = testing::two_groups();
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < 5; ++i) {
            s.times.push_back(base.times[i]);
            s.events.push_back(base.events[i]);
            s.groups.push_back(copy);
        }
    }
    auto r = fit(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->beta, 0);
    EXPECT_EQ(r->hazard_ratio, 1);
    EXPECT_EQ(r->p_value, 1);
}

TEST(CoxTwoGroup, Failures) {
    GroupedSample three = testing::two_groups();
    three.groups[0] = 3;
    EXPECT_FALSE(fit(three));
    GroupedSample one = testing::two_groups();
    std::fill(one.groups.begin(), one.groups.end(), 1);
    EXPECT_FALSE(fit(one));
    GroupedSample no_events = testing::two_groups();
    std::fill(no_events.events.begin(), no_events.events.end(), false);
    EXPECT_FALSE(fit(no_events));
    GroupedSample negative = testing::two_groups();
    negative.times[7] = -1;
    EXPECT_FALSE(fit(negative));
    EXPECT_FALSE(cox_two_group({}, {}, {}));
    GroupedSample short_groups = testing::two_groups();
    short_groups.groups.pop_back();
    EXPECT_FALSE(fit(short_groups));
}

// Two events in the second group among eleven subjects: the log partial
// likelihood peaks at beta = 2.678..., but the full Newton steps from 0 go
// to 4.92, -0.86, 10.23 and -1221, where the information is 0. A step that
// loses likelihood is halved, and the fit lands on the maximum. Reference:
// the root of the Breslow score found in 50-digit arithmetic.
TEST(CoxTwoGroup, AnOvershootingNewtonStepIsHalvedBack) {
    GroupedSample s{{3, 8, 16, 12, 10, 12, 14, 8, 8, 10, 10},
                    {true, true, true, false, false, true, true, false, true, true, true},
                    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    auto r = fit(s);
    ASSERT_TRUE(r) << r.error().display();
    expect_rel(r->beta, 2.6784364023958228, 1e-13);
    expect_rel(r->std_err, 1.2379918384726639, 1e-13);
    expect_rel(r->hazard_ratio, 14.562305898749054, 1e-13);
    expect_rel(r->ci_lower, 1.2866178913782833, 1e-12);
    expect_rel(r->ci_upper, 164.82030485490327, 1e-12);
    expect_rel(r->p_value, 0.030500195634545739, 1e-10);
}

TEST(CoxTwoGroup, SeparatedGroupsFailOnceTheInformationVanishes) {
    // Every event is in the second group and comes before any first-group
    // time, so beta grows by about 1 per pass until the information falls
    // below 1e-12.
    GroupedSample s{{1, 2, 3, 10, 11, 12}, {true, true, true, false, false, false}, {1, 1, 1, 0, 0, 0}};
    auto r = fit(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "invalid input: cox_two_group: the information matrix is singular");
}

}  // namespace
}  // namespace biostat
