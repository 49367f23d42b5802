/*
 * Checks the log-rank test and the chi-squared upper tail against values from R and at their edge
 * cases. Samples, often variations of two_groups(), go through run(), which turns the packed event
 * flags into the span that logrank_test takes. A result must pass ASSERT_TRUE before its fields
 * are read. Observed and expected counts carry no labels: they are matched to groups by position,
 * in ascending label order.
 */
#include "biostat/logrank.h"

#include "biostat/tests/survival_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <numeric>
#include <string>

namespace biostat {
namespace {

using testing::Flags;
using testing::GroupedSample;

// Flags copies the events because std::vector<bool> has no contiguous bools to point at. It is a
// named local since the span only borrows that copy, which must live through the call.
BiostatResult<LogRankResult> run(const GroupedSample& s) {
    const Flags flags(s.events);
    return logrank_test(s.times, flags.span(), s.groups);
}

// References from R's survival package: survdiff(Surv(time, status) ~ group).
struct LogrankReference {
    const char* name;
    GroupedSample sample;
    double chi_sq;
    uint64_t df;
    double p_value;
    std::vector<uint64_t> observed;
    std::vector<double> expected;
};

TEST(LogRank, MatchesSurvdiff) {
    const LogrankReference refs[] = {
        {"two_groups", testing::two_groups(), 2.6315789473684221, 1, 0.10475748984973114, {4, 3},
         {2.333333333333333, 4.666666666666667}},
        {"three_groups", testing::three_groups(), 2.1372800346060332, 2, 0.3434753204173665, {4, 3, 4},
         {2.3333333333333330, 4.25, 4.4166666666666661}},
        {"aml", testing::aml(), 3.3963886989776011, 1, 0.065339322040505132, {7, 11},
         {10.689335992300725, 7.3106640076992759}},
    };
    for (const LogrankReference& ref : refs) {
        SCOPED_TRACE(ref.name);
        auto r = run(ref.sample);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_NEAR(r->chi_sq, ref.chi_sq, 1e-9 * ref.chi_sq);
        EXPECT_EQ(r->df, ref.df);
        EXPECT_NEAR(r->p_value, ref.p_value, 1e-9 * ref.p_value);
        EXPECT_EQ(r->observed, ref.observed);
        ASSERT_EQ(r->expected.size(), ref.expected.size());
        for (std::size_t j = 0; j < ref.expected.size(); ++j) EXPECT_NEAR(r->expected[j], ref.expected[j], 1e-12);
        // The events at each time are shared out among the groups at risk, so both sums agree. In
        // two_groups() the first group expects 1*5/10 at time 1, 3*4/9 at time 2 and 2*1/4 at time
        // 4, 2.333 in all; the second gets the other 4.667 of the 7 events.
        const double observed = std::accumulate(r->observed.begin(), r->observed.end(), 0.0);
        EXPECT_NEAR(std::accumulate(r->expected.begin(), r->expected.end(), 0.0), observed, 1e-12);
    }
}

// Compares exactly, so a changed order of floating-point operations can fail here while the 1e-9
// bounds above still hold. By hand, U = 4 - 7/3 = 5/3 and V = 1/4 + 5/9 + 1/4 = 19/18, so U^2 / V
// = 50/19. R's values differ in the last digits and can't stand in for these constants.
TEST(LogRank, TwoGroupStatisticToTheLastDigits) {
    auto r = run(testing::two_groups());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chi_sq, 2.6315789473684212) << std::setprecision(17) << r->chi_sq;
    EXPECT_EQ(r->p_value, 0.10475748984975441) << std::setprecision(17) << r->p_value;
}

TEST(LogRank, GroupsAreTheLabelsInAscendingOrder) {
    // The same two groups labelled 7 (first in the input) and 3.
    GroupedSample s = testing::two_groups();
    for (uint64_t& g : s.groups) g = g == 1 ? 7 : 3;
    auto r = run(s);
    ASSERT_TRUE(r);
    // Index 0 is label 3, the former group 2 with its 3 events, although its subjects come last in
    // the input.
    EXPECT_EQ(r->observed, (std::vector<uint64_t>{3, 4}));
    EXPECT_NEAR(r->expected[0], 4.666666666666667, 1e-12);
    EXPECT_NEAR(r->chi_sq, 2.6315789473684221, 1e-12);
}

TEST(LogRank, DegenerateGroupings) {
    GroupedSample one = testing::two_groups();
    std::fill(one.groups.begin(), one.groups.end(), 4);
    auto r = run(one);
    ASSERT_TRUE(r);
    // A single group expects just what it observes at each event time, so U is 0 and K - 1 leaves
    // no degrees of freedom.
    EXPECT_EQ(r->chi_sq, 0);
    EXPECT_EQ(r->df, 0u);
    EXPECT_EQ(r->p_value, 1);
    EXPECT_EQ(r->observed, (std::vector<uint64_t>{7}));
    EXPECT_EQ(r->expected, (std::vector<double>{7}));

    auto empty = logrank_test({}, {}, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->observed.empty());
    EXPECT_TRUE(empty->expected.empty());
    EXPECT_EQ(empty->df, 0u);
    EXPECT_EQ(empty->p_value, 1);

    // Identical data in both groups.
    GroupedSample twin = testing::two_groups();
    // Keeps the first group's five subjects; the loop appends a copy of each under label 1. Both
    // groups then expect half of the events at each time, which allows exact comparison with 0.
    twin.times.resize(5);
    twin.events.resize(5);
    twin.groups.assign(10, 0);
    for (int i = 0; i < 5; ++i) {
        twin.times.push_back(twin.times[i]);
        twin.events.push_back(twin.events[i]);
        twin.groups[5 + i] = 1;
    }
    auto t = run(twin);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->chi_sq, 0);
    EXPECT_EQ(t->p_value, 1);
}

// A third group whose subjects all leave before the first event adds a zero
// row and column to V and nothing to U: the test is that of the two groups
// which carry information, with one degree of freedom (as survdiff counts
// them), whatever the empty group's label. With the largest label the
// diagonal sum U_j^2 / V_jj of the two others doubled the statistic; with
// the smallest the statistic held but df 2 raised the p-value to 0.268.
TEST(LogRank, AGroupNeverAtRiskAtAnEventTakesNoPart) {
    for (const uint64_t label : {uint64_t{0}, uint64_t{9}}) {
        SCOPED_TRACE(label);
        GroupedSample s = testing::two_groups();
        for (int i = 0; i < 2; ++i) {
            s.times.push_back(0.5);
            s.events.push_back(false);
            s.groups.push_back(label);
        }
        auto r = run(s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->df, 1u);
        EXPECT_EQ(r->observed, label == 0 ? (std::vector<uint64_t>{0, 4, 3}) : (std::vector<uint64_t>{4, 3, 0}));
        EXPECT_NEAR(r->chi_sq, 2.6315789473684221, 1e-12);
        EXPECT_NEAR(r->p_value, 0.10475748984973114, 1e-12);
    }
    // Two such groups among four: still the two-group test.
    GroupedSample s = testing::two_groups();
    for (const uint64_t label : {uint64_t{0}, uint64_t{7}}) {
        s.times.push_back(0.25);
        s.events.push_back(false);
        s.groups.push_back(label);
    }
    auto r = run(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->df, 1u);
    EXPECT_NEAR(r->chi_sq, 2.6315789473684221, 1e-12);
    // Only one group left at every event time: no information at all, and df
    // stays K - 1.
    GroupedSample alone{{1, 2, 0.5, 0.6}, {true, true, false, false}, {0, 0, 1, 2}};
    // Groups 1 and 2 are censored by 0.6, so only group 0 is at risk at times 1 and 2 and V is all
    // zero. Here df is 3 - 1 = 2, although the idle groups above were not counted.
    auto none = run(alone);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->chi_sq, 0);
    EXPECT_EQ(none->df, 2u);
    EXPECT_EQ(none->p_value, 1);
}

TEST(LogRank, FailuresInOrder) {
    const double times3[] = {1, -2, 3};
    const bool events2[] = {true, false};
    const bool events3[] = {true, false, true};
    const uint64_t groups2[] = {0, 1};
    const uint64_t groups3[] = {0, 1, 1};
    // The times also hold -2 and the groups are short too, yet the events are reported: lengths
    // are checked before values, events before groups.
    auto a = logrank_test(times3, events2, groups2);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().display(), "length mismatch: times has 3 elements but events has 2");
    auto b = logrank_test(times3, events3, groups2);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().display(), "length mismatch: times has 3 elements but groups has 2");
    auto c = logrank_test(times3, events3, groups3);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().display(), "invalid input: logrank_test: time must be a finite non-negative number");
    const double nan_time[] = {1, std::nan(""), 3};
    EXPECT_FALSE(logrank_test(nan_time, events3, groups3));
    // -0.0 compares equal to 0, so it counts as non-negative; a test of the sign bit would refuse
    // it.
    const double negative_zero[] = {-0.0, 1, 2};
    EXPECT_TRUE(logrank_test(negative_zero, events3, groups3));
}

TEST(LogRank, RefusesMoreGroupsThanItCanCompare) {
    const std::size_t n = kMaxLogRankGroups + 1;
    std::vector<double> times(n, 1);
    // make_unique sets the flags to false, so the refusal rests on the number of distinct labels,
    // one per subject, and needs no event.
    auto flags = std::make_unique<bool[]>(n);
    std::vector<uint64_t> groups(n);
    std::iota(groups.begin(), groups.end(), uint64_t{0});
    auto r = logrank_test(times, std::span<const bool>(flags.get(), n), groups);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "invalid input: logrank_test: at most 1000 groups can be compared");
}

TEST(ChisqUpperTail, KnownQuantilesAndEdges) {
    EXPECT_NEAR(chisq_upper_tail(1, 3.841458820694124), 0.05, 1e-9);
    EXPECT_NEAR(chisq_upper_tail(2, 5.991464547107979), 0.05, 1e-12);
    EXPECT_EQ(chisq_upper_tail(2, 0), 1);
    EXPECT_EQ(chisq_upper_tail(0, 5), 1);
    EXPECT_EQ(chisq_upper_tail(3, -1), 1);
    EXPECT_EQ(chisq_upper_tail(3, std::numeric_limits<double>::infinity()), 0);
    EXPECT_TRUE(std::isnan(chisq_upper_tail(3, std::nan(""))));
    // R: pchisq(x, df, lower.tail = FALSE), on both sides of x/2 = df/2 + 1.
    struct Case {
        uint64_t df;
        double x, want;
    } cases[] = {
        {1, 0.5, 0.47950012218695348},  {1, 10, 0.0015654022580025519}, {4, 2, 0.73575888234288467},
        {4, 12, 0.017351265236664512}, {10, 30, 0.00085664121077530053}, {30, 20, 0.9165415270653372},
        {3, 100, 1.5541594313896051e-21},
    };
    // The bound is relative because the smallest value is 1.55e-21, for which a fixed 1e-10 would
    // accept 0. Even df can be checked by hand: df 4 and x 2 give exp(-1) * (1 + 1) = 0.7358.
    for (const Case& c : cases) {
        EXPECT_NEAR(chisq_upper_tail(c.df, c.x), c.want, 1e-10 * c.want) << c.df << " " << c.x;
    }
}

}  // namespace
}  // namespace biostat
