/*
 * Checks the Kaplan-Meier survival curve and the Nelson-Aalen cumulative hazard on the same
 * samples. A sample pairs times with event flags; two small wrappers turn the flags into a plain
 * array and call the library, and the table-driven tests walk the results beside the reference
 * rows. Results carry an initial point at time 0 that the reference rows omit, so indices are
 * shifted by one. The remaining tests work small cases by hand, including a curve that reaches 0,
 * empty input, time 0 and the error texts.
 */
#include "biostat/estimators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace biostat {
namespace {

constexpr double kEstimatorsInf = std::numeric_limits<double>::infinity();
// Used in two roles: as an invalid input time, and in the reference rows as a mark for values that
// are not compared.
constexpr double kEstimatorsNaN = std::numeric_limits<double>::quiet_NaN();
// An absolute tolerance, which suits the compared quantities because survival, hazard and their
// errors are all of the order of 1 or below.
constexpr double kTol = 1e-10;

// The two vectors are parallel, true meaning an event and false a censoring. Nothing here forces
// equal lengths, and the error tests rely on that to build mismatched input.
struct Sample {
    std::vector<double> times;
    std::vector<bool> events;
};

struct Reference {
    const char* name;
    Sample sample;
    std::vector<KmPoint> km;      // event times only; the initial point is checked apart
    std::vector<HazardPoint> na;
};

// The acute myelogenous leukemia data (23 patients, maintained and
// non-maintained chemotherapy), and a small set with tied event and censoring
// times. Reference values from R's survival package: survfit with
// conf.type = "log" and ctype = 1; std_err of the curve is surv * std.err.
Sample aml_maintained() {
    // The longest time, 161, is censored, so the curve ends above 0, at 0.184 from time 48 on.
    return {{9, 13, 13, 18, 23, 28, 31, 34, 45, 48, 161},
            {true, true, false, true, true, false, true, true, false, true, false}};
}
Sample aml_nonmaintained() {
    // The longest time, 45, is an event with one subject left at risk, so this curve drops to 0.
    // That is the case where the reference row holds NaN.
    return {{5, 5, 8, 8, 12, 16, 23, 27, 30, 33, 43, 45},
            {true, true, true, true, true, false, true, true, true, true, true, true}};
}
Sample aml_all() {
    // Appending the second group puts 5 right after 161, so the pooled times are not sorted and
    // the estimators have to order them. Ties also arise across the groups: both have an event at
    // 23, which gives 2 events among 13 at risk.
    Sample a = aml_maintained(), b = aml_nonmaintained();
    a.times.insert(a.times.end(), b.times.begin(), b.times.end());
    a.events.insert(a.events.end(), b.events.begin(), b.events.end());
    return a;
}
Sample tied() {
    // A subject censored at an event time still counts as at risk there. At time 3, 14 are at risk
    // with 2 events and 1 censoring, so survival is 14/15 x 12/14 = 0.8; all three then leave, as
    // does the event and the censoring at 5. Time 7 has only a censoring and gets no row.
    return {{2, 3, 3, 3, 5, 5, 7, 8, 8, 8, 10, 12, 12, 15, 15},
            {true, true, true, false, true, false, false, true, true, false, true, false, true, true, false}};
}

// A survival row reads time, survival, number at risk, events, censorings, standard error, lower
// and upper bound. A hazard row reads time, cumulative hazard and standard error. Both lists of
// one entry cover the same event times.
std::vector<Reference> references() {
    return {
        {"aml_maintained", aml_maintained(),
         {
        {9, 0.90909090909090906, 11, 1, 0, 0.08667841720414475, 0.75413384508152548, 1},
        {13, 0.81818181818181812, 10, 1, 1, 0.11629129983033294, 0.61924898739936352, 1},
        {18, 0.71590909090909083, 8, 1, 0, 0.13966497055722782, 0.48842628742212846, 1},
        {23, 0.61363636363636354, 7, 1, 0, 0.152632331027312, 0.37686705950167976, 0.99915760022847266},
        {31, 0.49090909090909085, 5, 1, 0, 0.16419326722113581, 0.25485995119931731, 0.94558495520042918},
        {34, 0.36818181818181817, 4, 1, 0, 0.16266888582709479, 0.15487711789719105, 0.87526067814390762},
        {48, 0.18409090909090908, 2, 1, 0, 0.15349274578629368, 0.035917898489185258, 0.94352576947455202},
         },
         {
        {9, 0.090909090909090912, 0.090909090909090912},
        {13, 0.19090909090909092, 0.13514607952107732},
        {18, 0.31590909090909092, 0.18409090909090911},
        {23, 0.45876623376623377, 0.23301851015578887},
        {31, 0.65876623376623378, 0.30707918535000622},
        {34, 0.90876623376623378, 0.39597679992042906},
        {48, 1.4087662337662339, 0.6378068877608829},
         }},
        {"aml_nonmaintained", aml_nonmaintained(),
         {
        {5, 0.83333333333333337, 12, 2, 0, 0.1075828707279838, 0.64703698701336165, 1},
        {8, 0.66666666666666674, 10, 2, 0, 0.13608276348795437, 0.44684608115026392, 0.99462536025909154},
        {12, 0.58333333333333337, 8, 1, 0, 0.14231876063832777, 0.36161370521038472, 0.9409980121738093},
        {23, 0.48611111111111116, 6, 1, 0, 0.14813006255348293, 0.26751824885826658, 0.88331922533955765},
        {27, 0.38888888888888895, 5, 1, 0, 0.14698618394803281, 0.18539652609555676, 0.81573571569127235},
        {30, 0.29166666666666674, 4, 1, 0, 0.13871516913498738, 0.1148311501524704, 0.74082201851580376},
        {33, 0.19444444444444448, 3, 1, 0, 0.12187450538044615, 0.056921552571604174, 0.66422365988256338},
        {43, 0.097222222222222238, 2, 1, 0, 0.091866364967520514, 0.015256527170865199, 0.61954862911905562},
        {45, 0, 1, 1, 0, kEstimatorsNaN, kEstimatorsNaN, kEstimatorsNaN},
         },
         {
        {5, 0.16666666666666666, 0.11785113019775792},
        {8, 0.3666666666666667, 0.18408935028645435},
        {12, 0.4916666666666667, 0.22251716538031147},
        {23, 0.65833333333333333, 0.27801378862687126},
        {27, 0.85833333333333339, 0.34247870980057527},
        {30, 1.1083333333333334, 0.42401847444028501},
        {33, 1.4416666666666667, 0.53935403750948019},
        {43, 1.9416666666666667, 0.73546092879076708},
        {45, 2.9416666666666664, 1.2413310508392907},
         }},
        {"aml_all", aml_all(),
         {
        {5, 0.91304347826086951, 23, 2, 0, 0.058753384755841409, 0.80485479778295776, 1},
        {8, 0.82608695652173914, 21, 2, 0, 0.079034196447511806, 0.68483946807189866, 0.99646660502298201},
        {9, 0.78260869565217384, 19, 1, 0, 0.086006148703798302, 0.63095791059958761, 0.97070875920768129},
        {12, 0.73913043478260865, 18, 1, 0, 0.091560537151700067, 0.57979921796803113, 0.94224652723151947},
        {13, 0.69565217391304346, 17, 1, 1, 0.095943875542151391, 0.53087834162821212, 0.91156845010048149},
        {18, 0.64596273291925466, 14, 1, 0, 0.10114267517528461, 0.47525772470551447, 0.87798226231686283},
        {23, 0.54658385093167705, 13, 2, 0, 0.10725064174012229, 0.37207808724921121, 0.80293335280236955},
        {27, 0.49689440993788819, 11, 1, 0, 0.10840178078868302, 0.32401654568981592, 0.76201063776504074},
        {30, 0.4416839199447895, 9, 1, 0, 0.10951806997765715, 0.27167599539229165, 0.71807847747497544},
        {31, 0.38647342995169082, 8, 1, 0, 0.10885880149486436, 0.22251529774688578, 0.67124244297363078},
        {33, 0.33126293995859213, 7, 1, 0, 0.10639097288755056, 0.17652018258070468, 0.62165772653129403},
        {34, 0.27605244996549344, 6, 1, 0, 0.10198337609049186, 0.13382219562927281, 0.56944929631151486},
        {43, 0.22084195997239475, 5, 1, 0, 0.095367438486434419, 0.09473324056331256, 0.51482637978433587},
        {45, 0.16563146997929606, 4, 1, 1, 0.086035208408575106, 0.059840717810080948, 0.458446770885507},
        {48, 0.082815734989648032, 2, 1, 0, 0.072661800503528301, 0.014834608254847221, 0.46232740656529359},
         },
         {
        {5, 0.086956521739130432, 0.061487546190134565},
        {8, 0.18219461697722567, 0.09119136871861383},
        {9, 0.23482619592459408, 0.10528983251609463},
        {12, 0.29038175148014966, 0.11904775757801436},
        {13, 0.34920528089191438, 0.13278771101578046},
        {18, 0.42063385232048578, 0.15078002856193173},
        {23, 0.57448000616663963, 0.18592723452943674},
        {27, 0.66538909707573057, 0.20696231383921451},
        {30, 0.77650020818684173, 0.23490227406738148},
        {31, 0.90150020818684173, 0.2660903575141858},
        {33, 1.0443573510439845, 0.30201364477012183},
        {34, 1.2110240177106513, 0.34494929976028521},
        {43, 1.4110240177106512, 0.39873552563712089},
        {45, 1.6610240177106512, 0.47062726164674212},
        {48, 2.161024017710651, 0.68665130845656375},
         }},
        {"tied_event_and_censoring_times", tied(),
         {
        {2, 0.93333333333333335, 15, 1, 0, 0.064406118871953064, 0.81526404565358501, 1},
        {3, 0.79999999999999993, 14, 2, 1, 0.10327955589886444, 0.62115550753282711, 1},
        {5, 0.72727272727272718, 11, 1, 1, 0.11672121368035578, 0.53099024877068923, 0.99611173850977774},
        {8, 0.54545454545454541, 8, 2, 1, 0.1416337007356375, 0.32789444064136314, 0.90736720200279364},
        {10, 0.43636363636363634, 5, 1, 0, 0.14952969094742005, 0.22292842082561284, 0.85414512171800561},
        {12, 0.32727272727272727, 4, 1, 1, 0.14663774957971482, 0.13599427640262685, 0.7875878371485644},
        {15, 0.16363636363636364, 2, 1, 1, 0.13698206872622745, 0.031719639807901871, 0.84417287416554099},
         },
         {
        {2, 0.066666666666666666, 0.066666666666666666},
        {3, 0.2095238095238095, 0.12103109549656033},
        {5, 0.30043290043290038, 0.15137036991107228},
        {8, 0.55043290043290038, 0.23272943279055802},
        {10, 0.75043290043290045, 0.30685988477970666},
        {12, 1.0004329004329005, 0.39580675700019935},
        {15, 1.5004329004329005, 0.6377013320411169},
         }},
    };
}

// std::vector<bool> is packed, so copy the flags into a plain bool array.
std::unique_ptr<bool[]> as_flags(const std::vector<bool>& v) {
    // The extra element keeps the array non-empty for an empty sample. The callers build their
    // spans from events.size(), so it is not part of the data.
    auto out = std::make_unique<bool[]>(v.size() + 1);
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return out;
}

BiostatResult<std::vector<KmPoint>> km(const Sample& s) {
    // The span only points into this array, so the owner must be a named local that outlives the
    // call. The span's length comes from the events, not the times, which lets a length mismatch
    // reach the library unchanged.
    auto flags = as_flags(s.events);
    return kaplan_meier(s.times, std::span<const bool>(flags.get(), s.events.size()));
}
BiostatResult<std::vector<HazardPoint>> na(const Sample& s) {
    auto flags = as_flags(s.events);
    return nelson_aalen(s.times, std::span<const bool>(flags.get(), s.events.size()));
}

// A NaN reference has to be skipped, because a comparison with NaN fails whatever the result is.
// The skipped point is covered by LastSubjectFailingMakesVarianceInfinite.
void expect_close(double got, double want, const std::string& what) {
    if (std::isnan(want)) return;  // R leaves the interval undefined where S reaches 0
    EXPECT_NEAR(got, want, kTol) << what;
}

TEST(KaplanMeier, MatchesReferenceData) {
    // The loop keeps the returned vector alive until it ends, so the reference to each entry stays
    // valid.
    for (const Reference& ref : references()) {
        SCOPED_TRACE(ref.name);
        auto r = km(ref.sample);
        ASSERT_TRUE(r);
        // Must stop the test on failure, since the loop below indexes the result by the
        // reference's length plus one.
        ASSERT_EQ(r->size(), ref.km.size() + 1);
        const KmPoint& first = r->front();
        EXPECT_EQ(first.time, 0);
        EXPECT_EQ(first.survival, 1);
        // The initial point has everyone at risk, and its interval has no width because nothing
        // has happened yet.
        EXPECT_EQ(first.n_risk, ref.sample.times.size());
        EXPECT_EQ(first.std_err, 0);
        EXPECT_EQ(first.ci_lower, 1);
        EXPECT_EQ(first.ci_upper, 1);
        for (std::size_t i = 0; i < ref.km.size(); ++i) {
            const KmPoint& got = (*r)[i + 1];
            const KmPoint& want = ref.km[i];
            std::string at = "t=" + std::to_string(want.time);
            EXPECT_EQ(got.time, want.time) << at;
            // Counts are compared exactly; only the derived values get a tolerance.
            EXPECT_EQ(got.n_risk, want.n_risk) << at;
            EXPECT_EQ(got.n_event, want.n_event) << at;
            EXPECT_EQ(got.n_censor, want.n_censor) << at;
            expect_close(got.survival, want.survival, at + " survival");
            // This is Greenwood's error on the survival scale, not on the log scale. At time 9 of
            // the first sample it is 10/11 x sqrt(1 / (11 x 10)) = 0.0867.
            expect_close(got.std_err, want.std_err, at + " std_err");
            expect_close(got.ci_lower, want.ci_lower, at + " ci_lower");
            expect_close(got.ci_upper, want.ci_upper, at + " ci_upper");
        }
    }
}

TEST(NelsonAalen, MatchesReferenceData) {
    for (const Reference& ref : references()) {
        SCOPED_TRACE(ref.name);
        auto r = na(ref.sample);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), ref.na.size() + 1);
        EXPECT_EQ(r->front().time, 0);
        EXPECT_EQ(r->front().cum_hazard, 0);
        EXPECT_EQ(r->front().std_err, 0);
        for (std::size_t i = 0; i < ref.na.size(); ++i) {
            const HazardPoint& got = (*r)[i + 1];
            const HazardPoint& want = ref.na[i];
            EXPECT_EQ(got.time, want.time);
            // Tied events enter as one step of d/n, with d/n^2 added to the variance. For the
            // second sample, time 5 gives 2/12 = 0.1667 with error sqrt(2/144) = 0.1179, and time
            // 8 adds 2/10 to reach 0.3667.
            EXPECT_NEAR(got.cum_hazard, want.cum_hazard, kTol);
            EXPECT_NEAR(got.std_err, want.std_err, kTol);
        }
    }
}

TEST(KaplanMeier, LastSubjectFailingMakesVarianceInfinite) {
    // Every subject still at risk fails at 45: S reaches 0, std_err is +inf and
    // both bounds are 0.
    auto r = km(aml_nonmaintained());
    ASSERT_TRUE(r);
    const KmPoint& last = r->back();
    EXPECT_EQ(last.time, 45);
    EXPECT_EQ(last.survival, 0);
    // Greenwood's term d / (n (n - d)) divides by 0 when all at risk fail. The library reports
    // this as infinity rather than the NaN of the reference, so it is asserted here and not
    // through the table.
    EXPECT_EQ(last.std_err, kEstimatorsInf);
    EXPECT_EQ(last.ci_lower, 0);
    EXPECT_EQ(last.ci_upper, 0);
}

TEST(Estimators, SmallTiedExample) {
    // At time 1 three are at risk with one event and one censoring, so survival is 2/3. That
    // leaves one subject, whose event at 2 takes survival to 0.
    Sample s{{1, 1, 2}, {true, false, true}};
    auto k = km(s);
    ASSERT_TRUE(k);
    ASSERT_EQ(k->size(), 3u);
    EXPECT_EQ((*k)[1].n_risk, 3u);
    EXPECT_EQ((*k)[1].n_event, 1u);
    EXPECT_EQ((*k)[1].n_censor, 1u);
    EXPECT_DOUBLE_EQ((*k)[1].survival, 2.0 / 3.0);
    EXPECT_EQ((*k)[2].n_risk, 1u);
    EXPECT_EQ((*k)[2].survival, 0);
    EXPECT_EQ((*k)[2].std_err, kEstimatorsInf);
    auto h = na(s);
    ASSERT_TRUE(h);
    ASSERT_EQ(h->size(), 3u);
    EXPECT_DOUBLE_EQ((*h)[1].cum_hazard, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ((*h)[1].std_err, 1.0 / 3.0);
    // The hazard stays finite where the survival curve's error does not: 1/3 + 1/1 = 4/3, with
    // variance 1/9 + 1.
    EXPECT_DOUBLE_EQ((*h)[2].cum_hazard, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ((*h)[2].std_err, std::sqrt(1.0 / 9.0 + 1.0));
}

TEST(Estimators, EdgeCases) {
    // Empty input: no initial point either.
    EXPECT_TRUE(km({})->empty());
    EXPECT_TRUE(na({})->empty());

    // All censored: the initial point only.
    EXPECT_EQ(km({{1, 2, 3}, {false, false, false}})->size(), 1u);

    // An event at time 0 follows the initial point at time 0.
    auto zero = km({{0, 4}, {true, true}});
    // One initial point and two events make three points, so two of them share time 0, and a
    // lookup by time alone would be ambiguous.
    ASSERT_EQ(zero->size(), 3u);
    EXPECT_EQ((*zero)[1].time, 0);
    EXPECT_EQ((*zero)[1].survival, 0.5);

    // -0.0 counts as 0.
    auto negzero = km({{-0.0, 1}, {true, false}});
    ASSERT_TRUE(negzero);
    // The sign bit is tested because -0.0 == 0 holds, so an equality check could not tell the two
    // apart.
    EXPECT_FALSE(std::signbit((*negzero)[1].time));

    // A censoring at a time without events lowers every later risk set.
    auto c = km({{1, 2, 3}, {false, true, true}});
    // The censoring at 1 adds no point of its own; it shows only in the next risk set, which is 2
    // instead of 3.
    ASSERT_EQ(c->size(), 3u);
    EXPECT_EQ((*c)[1].n_risk, 2u);
    EXPECT_EQ((*c)[2].n_risk, 1u);
}

TEST(Estimators, Errors) {
    // Two texts are needed because an invalid time names the function that rejected it, while a
    // length mismatch reads the same for both.
    struct Case {
        Sample sample;
        std::string km_text;
        std::string na_text;
    } cases[] = {
        // The length check comes first, even with invalid times.
        {{{1, kEstimatorsNaN, 3}, {true, false}},
         "length mismatch: times has 3 elements but events has 2",
         "length mismatch: times has 3 elements but events has 2"},
        {{{-1}, {true}},
         "invalid input: kaplan_meier: time must be a finite non-negative number",
         "invalid input: nelson_aalen: time must be a finite non-negative number"},
        {{{kEstimatorsNaN}, {true}},
         "invalid input: kaplan_meier: time must be a finite non-negative number",
         "invalid input: nelson_aalen: time must be a finite non-negative number"},
        {{{1, kEstimatorsInf}, {true, true}},
         "invalid input: kaplan_meier: time must be a finite non-negative number",
         "invalid input: nelson_aalen: time must be a finite non-negative number"},
    };
    for (const Case& c : cases) {
        auto k = km(c.sample);
        ASSERT_FALSE(k);
        EXPECT_EQ(k.error().display(), c.km_text);
        auto h = na(c.sample);
        ASSERT_FALSE(h);
        EXPECT_EQ(h.error().display(), c.na_text);
    }
    auto mismatch = km({{1, 2, 3}, {true, true}});
    // The lengths are also kept as fields, times first and events second, so a caller need not
    // parse the text.
    EXPECT_EQ(mismatch.error().kind, BiostatError::Kind::LengthMismatch);
    EXPECT_EQ(mismatch.error().first_len, 3u);
    EXPECT_EQ(mismatch.error().second_len, 2u);
}

TEST(KaplanMeier, CurveIsMonotoneAndBounded) {
    auto r = km(aml_all());
    ASSERT_TRUE(r);
    // Starts at 1 to match the initial point, which passes because equal neighbours are allowed.
    double prev = 1;
    for (const KmPoint& p : *r) {
        EXPECT_LE(p.survival, prev);
        EXPECT_GE(p.survival, 0);
        // The log-scale interval can pass 1 and has to be capped. For the maintained group at 13,
        // 0.818 x exp(1.96 x 0.1163 / 0.818) is about 1.08, and the reference row holds 1.
        EXPECT_LE(p.ci_upper, 1);
        prev = p.survival;
    }
}

}  // namespace
}  // namespace biostat
