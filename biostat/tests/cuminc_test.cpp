/*
 * Checks the cumulative incidence of one cause among competing causes against R references,
 * hand-worked cases and error texts. The inputs are parallel vectors of times and codes, where 0
 * is censored, the requested cause counts as the event and other codes compete with it. Curves
 * with a full table of wanted points go through one helper, which expects an initial point at time
 * 0 and then one point per time at which some cause fails. Small edge cases and failures are
 * asserted directly.
 */
#include "biostat/cuminc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace biostat {
namespace {

struct Want {
    double time, cif, std_err;
};

// The wanted list leaves out the initial point, so got[i + 1] pairs with want[i]. The size
// assertion must come first, since it stops the helper before an index can run past the end; it
// returns from the helper only, not from the calling test.
void expect_points(const std::vector<CifPoint>& got, const std::vector<Want>& want) {
    ASSERT_EQ(got.size(), want.size() + 1);
    EXPECT_EQ(got[0].time, 0);
    EXPECT_EQ(got[0].cif, 0);
    EXPECT_EQ(got[0].std_err, 0);
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("t=" + std::to_string(want[i].time));
        EXPECT_EQ(got[i + 1].time, want[i].time);
        EXPECT_NEAR(got[i + 1].cif, want[i].cif, 1e-12);
        // The relative part lets large and small errors be judged alike; the added 1e-15 leaves
        // room for rounding where the wanted error is 0.
        EXPECT_NEAR(got[i + 1].std_err, want[i].std_err, 1e-9 * want[i].std_err + 1e-15);
    }
}

// References from R's survival package: the multi-state survfit of
// Surv(time, factor(code, levels = 0:2)) ~ 1, pstate and std.err of the
// cause's state.
TEST(Cuminc, MatchesTheMultiStateFit) {
    const std::vector<double> t = {1, 2, 2, 3, 4, 5, 6};
    const std::vector<uint64_t> code = {1, 2, 0, 1, 2, 1, 0};
    // The incidence grows by the overall survival just before a time, times the cause's events
    // over those at risk. At time 3 that is 5/7 x 1/4, taking 1/7 to 0.3214. Time 6 has only a
    // censoring and gets no point.
    auto r = cuminc(t, code, 1);
    ASSERT_TRUE(r);
    expect_points(*r, {{1, 0.14285714285714285, 0.13226001425322165},
                       {2, 0.14285714285714285, 0.13226001425322165},
                       {3, 0.32142857142857145, 0.1895839006708798},
                       {4, 0.32142857142857145, 0.1895839006708798},
                       {5, 0.50000000000000011, 0.20516295166207249}});
    // The same data seen from the other cause: the curve has the same five times, but its steps
    // fall at 2 and 4, where cause 1 is flat.
    auto other = cuminc(t, code, 2);
    ASSERT_TRUE(other);
    expect_points(*other, {{1, 0, 0},
                           {2, 0.14285714285714285, 0.13226001425322167},
                           {3, 0.14285714285714285, 0.13226001425322167},
                           {4, 0.32142857142857145, 0.18958390067087982},
                           {5, 0.32142857142857145, 0.18958390067087982}});
}

TEST(Cuminc, TwelveSubjectsWithTies) {
    const std::vector<double> t = {5, 8, 8, 12, 15, 20, 22, 30, 31, 40, 45, 50};
    const std::vector<uint64_t> code = {1, 0, 2, 1, 0, 2, 0, 1, 0, 2, 0, 1};
    auto r = cuminc(t, code, 1);
    ASSERT_TRUE(r);
    expect_points(*r, {{5, 0.083333333333333329, 0.079785592313028189},
                       {8, 0.083333333333333329, 0.079785592313028189},
                       {12, 0.1759259259259259, 0.11332877757862443},
                       {20, 0.1759259259259259, 0.11332877757862443},
                       {30, 0.30291005291005291, 0.15045078129836353},
                       {40, 0.30291005291005291, 0.15045078129836353},
                       {50, 0.64153439153439162, 0.17482433214143595}});
}

// Everyone left at time 5 fails of the cause, so the incidence reaches 1
// with no uncertainty: by hand, V = 0.05 x 0.8^2 + 4/125 - 2 x 0.8 / 25 = 0.
// The assembled sums left about 5.6e-17, a standard error of 7.5e-9.
TEST(Cuminc, ACertainIncidenceHasNoStandardError) {
    const std::vector<double> t = {3, 1, 5, 1, 5, 0.5};
    const std::vector<uint64_t> code = {0, 1, 1, 0, 1, 0};
    auto r = cuminc(t, code, 1);
    ASSERT_TRUE(r);
    expect_points(*r, {{1, 0.2, std::sqrt(0.032)}, {5, 1, 0}});
    // The helper would accept up to 1e-15 here; this line demands exactly 0.
    EXPECT_EQ(r->back().std_err, 0);
}

TEST(Cuminc, EdgeCases) {
    // The last subject fails alone: its a_j is 0.
    auto last = cuminc(std::vector<double>{1, 2, 3}, std::vector<uint64_t>{1, 2, 1}, 1);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->size(), 4u);
    EXPECT_NEAR((*last)[1].cif, 1.0 / 3, 1e-15);
    EXPECT_NEAR((*last)[2].cif, 1.0 / 3, 1e-15);
    EXPECT_NEAR((*last)[3].cif, 2.0 / 3, 1e-15);

    auto censored = cuminc(std::vector<double>{1, 2}, std::vector<uint64_t>{0, 0}, 1);
    ASSERT_TRUE(censored);
    EXPECT_EQ(censored->size(), 1u);

    // Only other causes (any code but 0 and the cause) fail.
    auto others = cuminc(std::vector<double>{1, 2, 3}, std::vector<uint64_t>{2, 7, 0}, 1);
    ASSERT_TRUE(others);
    ASSERT_EQ(others->size(), 3u);
    for (const CifPoint& p : *others) {
        EXPECT_EQ(p.cif, 0);
        EXPECT_EQ(p.std_err, 0);
    }

    auto empty = cuminc({}, {}, 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Cuminc, FailuresInOrder) {
    const std::vector<double> t = {1, -1};
    const std::vector<uint64_t> one = {1};
    // This call is wrong in three ways, with unequal lengths, cause 0 and a negative time, so the
    // message shows that lengths are checked first.
    auto mismatch = cuminc(t, one, 0);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().display(), "length mismatch: times has 2 elements but event_codes has 1");
    // The inputs are empty, so the cause must be checked before the early return that gives an
    // empty curve.
    auto cause0 = cuminc({}, {}, 0);
    ASSERT_FALSE(cause0);
    EXPECT_EQ(cause0.error().display(), "invalid input: cuminc: cause must be >= 1 (0 is reserved for censored)");
    auto bad_time = cuminc(t, std::vector<uint64_t>{1, 1}, 1);
    ASSERT_FALSE(bad_time);
    EXPECT_EQ(bad_time.error().display(), "invalid input: cuminc: time must be a finite non-negative number");
}

}  // namespace
}  // namespace biostat
