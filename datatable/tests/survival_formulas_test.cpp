// Survival, epidemiology and Bayesian formulas typed into a sheet: each
// committed as a typed text and recalculated, with the stored value checked
// (numbers to their last digits where the reference has them, error
// values). References from R's survival package and R's own quantiles.
#include "datatable/editing/commit.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/functions/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace datatable {
namespace {

using Sheet = testing::TypedSheet;
using testing::number;

// Twelve subjects: times in A, events in B with blank cells (censored), group
// labels in C ("b" first), cause codes in D.
void twelve_subjects(Sheet& s) {
    s.column('A', {"5", "8", "8", "12", "15", "20", "22", "30", "31", "40", "45", "50"});
    s.column('B', {"1", "", "1", "Dead", "", "1", "no", "1", "", "yes", "0", "1"});
    s.column('C', {"b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a"});
    s.column('D', {"1", "0", "2", "1", "0", "2", "", "1", "0", "2", "0", "1"});
}

TEST(SurvivalFormulas, WholeColumnsKeepBlankEventsInPlace) {
    Sheet s;
    twelve_subjects(s);
    // R: summary(survfit(Surv(t, e) ~ 1), times = 25)$surv.
    EXPECT_NEAR(number(s.eval("SURV.AT(A:A, B:B, 25)")), 0.63492063492063477, 1e-15);
    EXPECT_EQ(number(s.eval("SURV.AT(A:A, B:B, 25)")), number(s.eval("SURV.AT(A1:A12, B1:B12, 25)")));
    EXPECT_EQ(number(s.eval("SURV.AT(A:A, B:B, 45)")), number(s.eval("KM.SURV(A1:A12, B1:B12, 45)")));
    EXPECT_EQ(number(s.eval("SURV.NRISK(A:A, B:B, 50)")), 1);
    EXPECT_EQ(number(s.eval("SURV.MEDIAN(A:A, B:B)")), 40);
}

TEST(SurvivalFormulas, CohortFunctions) {
    Sheet s;
    twelve_subjects(s);
    EXPECT_EQ(number(s.eval("SURV.AT(A1:A12, B1:B12, -1)")), 1);
    EXPECT_EQ(s.shown("SURV.QUANTILE(A1:A12, B1:B12, 1)"), "0");
    EXPECT_EQ(s.shown("SURV.QUANTILE(A1:A12, B1:B12, 1.5)"), "#NUM!");
    EXPECT_EQ(number(s.eval("SURV.QUANTILE(A1:A12, B1:B12, 0.75)")), 12);
    // R: survfit(..., conf.type = "log") lower bounds at 25, 95% and 90%.
    const double lo95 = number(s.eval("SURV.AT.LO(A:A, B:B, 25)"));
    EXPECT_NEAR(lo95, 0.40202268836701432, 1e-15);
    EXPECT_EQ(number(s.eval("SURV.AT.LO(A:A, B:B, 25, 0.95)")), lo95);
    const double lo90 = number(s.eval("SURV.AT.LO(A:A, B:B, 25, 0.9)"));
    EXPECT_NEAR(lo90, 0.43267231625605285, 1e-15);
    EXPECT_GT(lo90, lo95);
    EXPECT_EQ(s.shown("SURV.AT.HI(A:A, B:B, 25, 1)"), "#NUM!");
    // R: print(fit, rmean = 35).
    EXPECT_NEAR(number(s.eval("SURV.RMST(A:A, B:B, 35)")), 25.898148148148145, 1e-12);
    EXPECT_EQ(number(s.eval("SURV.AT(A:A, B:B, 25, C:C, \"a\")")), 0.60000000000000009);  // 0.8 x 0.75
}

// Subjects at times 1, 2, ..., n, all events: survival falls to (n - k) / n
// at time k, so it meets the probability p exactly at n (1 - p). The product
// of the factors 1 - 1/n, 1 - 1/(n - 1), ... rounds a hair above some of
// those fractions, which must not push the answer to the next time.
TEST(SurvivalFormulas, QuantilesMetExactlyAtAStep) {
    Sheet s;
    for (int i = 1; i <= 30; ++i) {
        s.type("A" + std::to_string(i), std::to_string(i));
        s.type("B" + std::to_string(i), "1");
    }
    const struct {
        const char* formula;
        double time;
    } cases[] = {
        {"SURV.MEDIAN(A1:A24, B1:B24)", 12},
        {"SURV.MEDIAN(A1:A28, B1:B28)", 14},
        {"SURV.MEDIAN(A1:A30, B1:B30)", 15},
        {"SURV.QUANTILE(A1:A10, B1:B10, 0.3)", 7},
        {"SURV.QUANTILE(A1:A10, B1:B10, 0.1)", 9},
        {"SURV.QUANTILE(A1:A20, B1:B20, 0.6)", 8},
        {"SURV.QUANTILE(A1:A30, B1:B30, 0.7)", 9},
        {"SURV.QUANTILE(A1:A30, B1:B30, 0.25)", 23},  // 7.5 events: survival 8/30 at 22, 7/30 at 23
        {"SURV.QUANTILE(A1:A30, B1:B30, 0.5)", 15},
    };
    for (const auto& c : cases) EXPECT_EQ(number(s.eval(c.formula)), c.time) << c.formula;
}

TEST(SurvivalFormulas, EventWords) {
    Sheet s;
    s.column('A', {"1", "2", "3", "4", "5", "6"});
    s.column('B', {"Dead", "1", "yes", "0", "no", ""});
    // Three events among six: the last event (time 3) leaves three at risk.
    EXPECT_EQ(number(s.eval("SURV.AT(A1:A6, B1:B6, 3)")), 0.5);
    EXPECT_EQ(number(s.eval("SURV.AT(A1:A6, B1:B6, 10)")), 0.5);
}

TEST(SurvivalFormulas, GroupComparisons) {
    Sheet s;
    s.column('A', {"1", "2", "2", "3", "4", "2", "3", "4", "5", "6", "1", "1", "2", "5", "7"});
    s.column('B', {"1", "1", "1", "0", "1", "1", "0", "1", "1", "0", "1", "1", "0", "1", "1"});
    s.column('C', {"1", "1", "1", "1", "1", "2", "2", "2", "2", "2", "3", "3", "3", "3", "3"});
    EXPECT_EQ(number(s.eval("SURV.LOGRANK.CHISQ(A1:A10, B1:B10, C1:C10)")), 2.6315789473684212);
    EXPECT_EQ(number(s.eval("LOGRANK.P(A1:A10, B1:B10, C1:C10)")), 0.10475748984975441);
    EXPECT_NEAR(number(s.eval("SURV.LOGRANK.CHISQ(A:A, B:B, C:C)")), 2.1372800346060332, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.LOGRANK.P(A:A, B:B, C:C)")), 0.3434753204173665, 1e-12);
    // coxph(..., ties = "breslow"), converged.
    EXPECT_NEAR(number(s.eval("SURV.HR(A1:A10, B1:B10, C1:C10)")), 0.30086948578207812, 1e-12);
    EXPECT_NEAR(number(s.eval("COX.HR(A1:A10, B1:B10, C1:C10)")), 0.30086948578207812, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.HR.LO(A1:A10, B1:B10, C1:C10)")), 0.052935056485191104, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.HR.HI(A1:A10, B1:B10, C1:C10)")), 1.7100661354748214, 1e-11);
    EXPECT_NEAR(number(s.eval("SURV.HR.P(A1:A10, B1:B10, C1:C10)")), 0.17548936350850711, 1e-12);
    EXPECT_EQ(s.shown("SURV.HR(A:A, B:B, C:C)"), "#NUM!");
    EXPECT_EQ(s.shown("SURV.HR(A1:A5, B1:B5, C1:C5)"), "#N/A");
}

// A third label on one subject censored before the first event adds a
// group that is never at risk at an event time: the test stays the test of
// the two others. It was doubled to 5.26 with two degrees of freedom.
TEST(SurvivalFormulas, AGroupNeverAtRiskLeavesTheLogRankTestAlone) {
    Sheet s;
    s.column('A', {"1", "2", "2", "3", "4", "2", "3", "4", "5", "6", "0.5"});
    s.column('B', {"1", "1", "1", "0", "1", "1", "0", "1", "1", "0", "0"});
    s.column('C', {"a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "late entry"});
    const double two_groups = number(s.eval("SURV.LOGRANK.CHISQ(A1:A10, B1:B10, C1:C10)"));
    EXPECT_NEAR(two_groups, 2.6315789473684212, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.LOGRANK.CHISQ(A1:A11, B1:B11, C1:C11)")), two_groups, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.LOGRANK.P(A1:A11, B1:B11, C1:C11)")), 0.10475748984975441, 1e-12);
}

TEST(SurvivalFormulas, TheGroupSeenFirstIsTheReference) {
    Sheet s;
    twelve_subjects(s);
    // R: coxph with factor(levels = c("b", "a")), ties = "breslow".
    EXPECT_NEAR(number(s.eval("SURV.HR(A:A, B:B, C:C)")), 1.4954547076562943, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.HR.P(A:A, B:B, C:C)")), 0.64376425276184157, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.LOGRANK.P(A:A, B:B, C:C)")), 0.64158636653446777, 1e-12);
}

// Newton's full steps from beta = 0 swing past the maximum of the partial
// likelihood (to 4.92, -0.86, 10.2 and -1221) until the information
// vanishes, although the fit has an answer: beta = 2.6784364023958228.
// References from the root of the Breslow score in 50-digit arithmetic.
TEST(SurvivalFormulas, HazardRatioOfAnOvershootingFit) {
    Sheet s;
    s.column('A', {"16", "12", "10", "12", "14", "8", "8", "10", "10", "3", "8"});
    s.column('B', {"1", "0", "0", "1", "1", "0", "1", "1", "1", "1", "1"});
    s.column('C', {"a", "a", "a", "a", "a", "a", "a", "a", "a", "b", "b"});
    EXPECT_NEAR(number(s.eval("SURV.HR(A1:A11, B1:B11, C1:C11)")), 14.562305898749054, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.HR.LO(A1:A11, B1:B11, C1:C11)")), 1.2866178913782833, 1e-12);
    EXPECT_NEAR(number(s.eval("SURV.HR.HI(A1:A11, B1:B11, C1:C11)")), 164.82030485490327, 1e-10);
    EXPECT_NEAR(number(s.eval("SURV.HR.P(A1:A11, B1:B11, C1:C11)")), 0.030500195634545739, 1e-12);
}

TEST(SurvivalFormulas, CumulativeIncidence) {
    Sheet s;
    twelve_subjects(s);
    // R: the multi-state survfit of Surv(t, factor(cause, levels = 0:2)).
    EXPECT_NEAR(number(s.eval("SURV.CIF.AT(A:A, D:D, 1, 35)")), 0.30291005291005291, 1e-15);
    const double cause2 = number(s.eval("SURV.CIF.AT(A:A, D:D, 2, 45)"));
    EXPECT_NEAR(cause2, 0.35846560846560843, 1e-15);
    EXPECT_EQ(number(s.eval("SURV.CIF.AT(A:A, D:D, 1.5, 45)")), cause2);
    EXPECT_EQ(s.shown("SURV.CIF.AT(A:A, D:D, 0.4, 45)"), "#NUM!");
}

// Survival falls to p at the step that reaches it: with 1 of 4 subjects
// failing at each of the times 2, 4, 6 and 8 it is 3/4 from 2 on, 1/2 from
// 4, 1/4 from 6 and 0 from 8. The function catalogue, which completion and
// signature help show, gives the same reading of p.
TEST(SurvivalFormulas, QuantileIsTheTimeSurvivalFallsToP) {
    Sheet s;
    s.column('A', {"2", "4", "6", "8"});
    s.column('B', {"1", "1", "1", "1"});
    const struct {
        const char* p;
        double time;
    } cases[] = {{"1", 0}, {"0.75", 2}, {"0.5", 4}, {"0.25", 6}, {"0.2", 8}, {"0", 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(number(s.eval(std::string("SURV.QUANTILE(A1:A4, B1:B4, ") + c.p + ")")), c.time) << c.p;
    }
    const functions::FunctionDoc* doc = functions::find_function_doc("SURV.QUANTILE");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->short_description, "Time at which survival falls to p");
    EXPECT_NE(doc->long_description.find("falls to p or below"), std::string_view::npos);
    EXPECT_EQ(doc->long_description.find("1 - p"), std::string_view::npos);
}

// Every bound of the survival and 2x2 families whose catalogue signature
// offers a [level] answers to it: a 90% bound lies inside the 95% one. The
// hazard-ratio bounds, always at 95%, offered a level they never read, so
// SURV.HR.LO(..., 0.9) showed the 95% bound.
TEST(SurvivalFormulas, EveryDocumentedLevelIsRead) {
    Sheet s;
    for (int i = 2; i <= 50; ++i) {
        const std::string row = std::to_string(i);
        s.type("A" + row, std::to_string(i % 17 + 1));
        s.type("B" + row, i % 3 == 0 ? "0" : "1");
        s.type("C" + row, i % 2 == 0 ? "x" : "y");
    }
    // Each bound called without its level; the level goes last.
    const std::map<std::string_view, std::string> calls = {
        {"SURV.AT.LO", "SURV.AT.LO(A2:A50, B2:B50, 6"}, {"SURV.AT.HI", "SURV.AT.HI(A2:A50, B2:B50, 6"},
        {"SURV.HR.LO", "SURV.HR.LO(A2:A50, B2:B50, C2:C50"}, {"SURV.HR.HI", "SURV.HR.HI(A2:A50, B2:B50, C2:C50"},
        {"EPI.OR.LO", "EPI.OR.LO(10, 20, 5, 40"},           {"EPI.OR.HI", "EPI.OR.HI(10, 20, 5, 40"},
        {"EPI.RR.LO", "EPI.RR.LO(10, 20, 5, 40"},           {"EPI.RR.HI", "EPI.RR.HI(10, 20, 5, 40"},
        {"EPI.RD.LO", "EPI.RD.LO(10, 20, 5, 40"},           {"EPI.RD.HI", "EPI.RD.HI(10, 20, 5, 40"},
    };
    std::size_t checked = 0;
    for (const functions::FunctionDoc& d : functions::function_catalogue()) {
        if (!d.name.starts_with("SURV.") && !d.name.starts_with("EPI.")) continue;
        if (!d.name.ends_with(".LO") && !d.name.ends_with(".HI")) continue;
        if (d.signature.find("[level]") == std::string_view::npos) continue;
        const auto call = calls.find(d.name);
        ASSERT_NE(call, calls.end()) << d.name;
        const double at95 = number(s.eval(call->second + ")"));
        const double at90 = number(s.eval(call->second + ", 0.9)"));
        if (d.name.ends_with(".LO")) {
            EXPECT_GT(at90, at95) << d.name;
        } else {
            EXPECT_LT(at90, at95) << d.name;
        }
        ++checked;
    }
    EXPECT_GE(checked, 8u);
    // Always at 95%: the bounds of exp(beta -+ 1.959963984540054 se).
    for (const char* name : {"SURV.HR.LO", "SURV.HR.HI"}) {
        const functions::FunctionDoc* doc = functions::find_function_doc(name);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->signature, std::string(name) + "(times, events, groups)");
        EXPECT_NE(doc->long_description.find("95%"), std::string_view::npos) << name;
    }
}

TEST(EpiFormulas, TwoByTwoTables) {
    Sheet s;
    EXPECT_EQ(number(s.eval("EPI.OR(10, 20, 5, 40)")), 4);
    EXPECT_EQ(number(s.eval("EPI.OR.LO(10, 20, 5, 40)")), number(s.eval("EPI.OR.LO(10, 20, 5, 40, 0.95)")));
    EXPECT_NEAR(number(s.eval("EPI.OR.LO(10, 20, 5, 40)")), 1.2045022872974132, 1e-15);
    EXPECT_NEAR(number(s.eval("EPI.OR(0, 20, 5, 40)")), 0.17960088691796008, 1e-15);
    EXPECT_EQ(s.shown("EPI.RD(0, 0, 5, 40)"), "#NUM!");
    EXPECT_EQ(s.shown("EPI.NNT(10, 20, 10, 20)"), "#NUM!");
    EXPECT_EQ(s.shown("EPI.OR(1, 2, 3)"), "#ARG!");
    EXPECT_EQ(s.shown("EPI.OR(1, 2, 3, 4, 1)"), "#NUM!");
    EXPECT_NEAR(number(s.eval("EPI.SENS.HI(0, 5, 10, 20)")), 0.2775327998628892, 1e-16);
    EXPECT_EQ(number(s.eval("EPI.NNT(10, 20, 5, 40, 1)")), 4.5);
    EXPECT_EQ(number(s.eval("EPI.NNT(10, 20, 5, 40)")), 4.5);
    // 46/66 - 53/76 = -2/5016: close risks, an exact NNT.
    EXPECT_EQ(number(s.eval("EPI.NNT(46, 20, 53, 23)")), -2508);
    EXPECT_EQ(s.shown("EPI.NNT.LO(10, 20, 5, 40)"), "#NAME?");
    // Sensitivity 0.9 over a false-positive rate of 3 in 10000.
    // None of 7 detected, all of 10: the Wilson bounds at the ends are 0 and 1.
    EXPECT_EQ(number(s.eval("EPI.SENS.LO(0, 5, 7, 5)")), 0);
    EXPECT_EQ(number(s.eval("EPI.SENS.HI(10, 5, 0, 5)")), 1);
    EXPECT_NEAR(number(s.eval("EPI.LR.POS(90, 3, 10, 9997)")), 3000, 1e-12);
    EXPECT_NEAR(number(s.eval("EPI.LR.POS(45, 2, 5, 99998)")), 45000, 1e-11);
}

TEST(BayesFormulas, PosteriorSummaries) {
    Sheet s;
    s.column('A', {"1", "2", "3"});
    s.column('C', {"1", "3"});
    s.column('D', {"-1", "2"});
    EXPECT_EQ(number(s.eval("BAYES.BETA.MEAN(1, 1, 3, 10)")), 1.0 / 3);
    EXPECT_EQ(s.shown("BAYES.BETA.MODE(1, 1, 0, 10)"), "#NUM!");
    EXPECT_EQ(s.shown("BAYES.BETA.LO(1, 1, 3, 10, 1)"), "#NUM!");
    EXPECT_EQ(number(s.eval("BAYES.BETA.LO(1, 1, 3, 10)")), number(s.eval("BAYES.BETA.LO(1, 1, 3, 10, 0.95)")));
    EXPECT_NEAR(number(s.eval("BAYES.BETA.LO(1, 1, 7, 10)")), 0.39025744042757876, 1e-12);
    EXPECT_NEAR(number(s.eval("BAYES.BETA.HI(1, 1, 7, 10)")), 0.8907365561809019, 1e-12);
    EXPECT_EQ(number(s.eval("BAYES.POISSON.MEAN(2, 1, A1:A3)")), 2);
    EXPECT_EQ(s.shown("BAYES.POISSON.MEAN(2, 1, B1:B3)"), "#N/A");
    EXPECT_EQ(s.shown("BAYES.POISSON.MEAN(2, 1, D1:D2)"), "#NUM!");
    EXPECT_EQ(number(s.eval("BAYES.NORMAL.MEAN(0, 1, C1:C2, 1)")), 4.0 / 3);
}

// Credible bounds below 1e-12: a vague prior with no successes, and no
// success in a quadrillion trials. They showed about 9.5e-19 and 1e-12.
// References: the root of ln I_x(a, b) = ln p in 60-digit arithmetic at the
// tail (1 - level) / 2 as the sheet computes it.
TEST(BayesFormulas, BetaBoundsFarInTheTail) {
    Sheet s;
    EXPECT_NEAR(number(s.eval("BAYES.BETA.LO(0.1, 5, 0, 0, 0.99)")), 1.3008797579976012e-24, 1e-37);
    EXPECT_NEAR(number(s.eval("BAYES.BETA.LO(0.05, 100, 0, 0, 0.9)")), 5.6004542519583337e-29, 1e-42);
    EXPECT_NEAR(number(s.eval("BAYES.BETA.LO(1, 1, 0, 999999999999999)")), 2.5317807984289898e-17, 1e-30);
}

}  // namespace
}  // namespace datatable
