// The epidemiology and Bayesian families by name: suffixes and stems, the
// counts and the level, the posterior fields, and their failures.
#include "family_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::number;
using familytest::run;

// References computed in R (closed forms; prop.test(x, n, correct = FALSE)
// for the Wilson bounds; qbeta, qgamma and qnorm for the posteriors).
TEST(EpiFamily, MeasuresByName) {
    // The formulas in this test take literal arguments only, so an empty book is enough.
    const Book book;
    const auto ctx = book.context();
    // The four counts form a 2x2 table read row by row, a b c d. RR is (10/30)/(5/45) = 3. A zero
    // count adds 0.5 to all four cells for the ratios: OR(0, 20, 5, 40) is (0.5*40.5)/(20.5*5.5) =
    // 0.1796. The 99s stand in cells the measure must not use: SPEC reads only b and d, here 40 of
    // 60. Level 0.9 gives a narrower interval than the default, so its lower bound is higher.
    const struct {
        const char* formula;
        double want;
    } cases[] = {
        {"EPI.OR.LO(10, 20, 5, 40)", 1.2045022872974132},
        {"EPI.OR.HI(10, 20, 5, 40)", 13.283494908008684},
        {"EPI.OR.LO(10, 20, 5, 40, 0.9)", 1.4608688175161211},
        {"EPI.OR(0, 20, 5, 40)", 0.17960088691796008},
        {"EPI.RR(10, 20, 5, 40)", 3},
        {"EPI.RR.HI(10, 20, 0, 40)", 456.01607190028994},
        {"EPI.RD.LO(10, 20, 5, 40)", 0.030163804380139769},
        {"EPI.SENS.HI(0, 5, 10, 20)", 0.2775327998628892},
        {"EPI.SPEC.LO(99, 20, 99, 40)", 0.54056866452119678},
        {"EPI.PPV.HI(7, 23, 99, 99)", 0.40928326158122175},
        {"EPI.NPV(99, 99, 0, 10)", 1},
        {"EPI.LR.POS.LO(40, 10, 20, 50)", 2.2097641622886464},
        {"EPI.LR.NEG.HI(40, 10, 20, 50)", 0.58217382813741758},
    };
    // The tolerance is relative, so it needs a positive reference; zero and negative results are
    // therefore compared as exact texts below.
    for (const auto& c : cases) EXPECT_NEAR(number(c.formula, ctx), c.want, 1e-12 * c.want) << c.formula;
    // OR is (10*40)/(20*5) = 4. NNT is 1/(10/30 - 5/45) = 4.5, and swapping the two rows turns the
    // sign instead of giving an absolute value.
    const Case exact[] = {
        {"EPI.OR(10, 20, 5, 40)", "Ok:4"},
        {"epi.or(10, 20, 5, 40)", "Ok:4"},
        {"EPI.SENS.LO(0, 5, 10, 20)", "Ok:0"},
        {"EPI.NNT(10, 20, 5, 40)", "Ok:4.5"},
        {"EPI.NNT(10, 20, 5, 40, 1)", "Ok:4.5"},  // the fifth argument is not read
        {"EPI.NNT(10, 20, 5, 40, \"x\")", "Ok:4.5"},
        {"EPI.NNT(5, 40, 10, 20)", "Ok:-4.5"},
    };
    expect_all(exact, ctx);
    // Leaving the level out must give the very same text as passing 0.95, not just a close number.
    EXPECT_EQ(run("EPI.OR.LO(10, 20, 5, 40)", ctx), run("EPI.OR.LO(10, 20, 5, 40, 0.95)", ctx));
}

TEST(EpiFamily, Failures) {
    Book book;
    // A text cell, so that text arriving through a reference is covered as well as a quoted
    // literal.
    book.set("A1", "x");
    const auto ctx = book.context();
    // The #NUM! cases include denominators of zero: an empty first row in RD, equal risks in NNT
    // (a difference of 0) and SENS with a + c = 0. A level must lie strictly between 0 and 1, and
    // OR checks it although its estimate does not depend on it, unlike NNT.
    const Case cases[] = {
        {"EPI.RD(0, 0, 5, 40)", "Err:#NUM!"},
        {"EPI.NNT(10, 20, 10, 20)", "Err:#NUM!"},
        {"EPI.OR(1, 2, 3)", "Err:#ARG!"},
        {"EPI.OR(10, \"x\", 3, 12)", "Err:#VALUE!"},
        {"EPI.OR(10, A1, 3, 12)", "Err:#VALUE!"},
        {"EPI.OR(1, 2, 3, 4, 1)", "Err:#NUM!"},
        {"EPI.OR.LO(10, 5, 3, 12, 0)", "Err:#NUM!"},
        {"EPI.OR.LO(10, 5, 3, 12, \"abc\")", "Err:#VALUE!"},
        {"EPI.SENS(0, 5, 0, 5)", "Err:#NUM!"},
        {"EPI.OR(-1, 2, 3, 4)", "Err:#NUM!"},
        {"EPI.NNT(1, 2, 3)", "Err:#ARG!"},
        // An infinite bound fails alone; the estimate still shows.
        {"EPI.OR.HI(1e307, 1, 1, 1)", "Err:#NUM!"},
        // Not the family's: the dispatcher goes on and nobody answers.
        {"EPI.NNT.LO(10, 20, 5, 40)", "Err:#NAME?"},
        {"EPI.NNT.HI(10, 20, 5, 40)", "Err:#NAME?"},
        {"EPI.XYZ(1, 2, 3, 4)", "Err:#NAME?"},
        {"EPI.LO(1, 2, 3, 4)", "Err:#NAME?"},
    };
    expect_all(cases, ctx);
    // The estimate 1e307 still fits a double, while the upper bound multiplies it by
    // exp(1.96*sqrt(3)), about 30, and overflows. Only the leading digits are compared because the
    // number is written out in full.
    EXPECT_EQ(run("EPI.OR(1e307, 1, 1, 1)", ctx).rfind("Ok:1000", 0), 0u);
}

TEST(BayesFamily, PosteriorSummaries) {
    Book book;
    book.set("A1", "1").set("A2", "2").set("A3", "3").set("B1", "1").set("B2", "3");
    book.set("C1", "-1").set("C2", "2").set("D1", "x").set("D2", "nan").set("D3", "1.5");
    const auto ctx = book.context();
    // BETA takes prior a and b, successes and trials: (1+3)/(1+1+10) = 1/3. POISSON adds the sum
    // to the shape and the number of values to the rate: (2+6)/(1+3) = 2. In D1:D3 only 1.5
    // counts, since "x" and "nan" are skipped: (1+1.5)/(1+1) = 1.25. NORMAL weights by precision:
    // with prior 0 and 1 and data 1 and 3 of deviation 1, the mean is (0+4)/(1+2) = 4/3.
    const Case exact[] = {
        {"BAYES.BETA.MEAN(1, 1, 3, 10)", "Ok:0.3333333333333333"},
        {"BAYES.BETA.MODE(1, 1, 7, 10)", "Ok:0.7"},
        {"BAYES.POISSON.MEAN(2, 1, A1:A3)", "Ok:2"},
        {"BAYES.POISSON.MEAN(2, 1, A1:A3, 0.5)", "Ok:2"},
        {"BAYES.POISSON.MEAN(1, 1, D1:D3)", "Ok:1.25"},
        {"BAYES.NORMAL.MEAN(0, 1, B1:B2, 1)", "Ok:1.3333333333333333"},
    };
    expect_all(exact, ctx);
    // The bounds cut equal tails from the posterior, 0.025 on each side at the default level. For
    // BETA(1, 1, 7, 10) they are quantiles of Beta(8, 4).
    const struct {
        const char* formula;
        double want;
    } cases[] = {
        {"BAYES.BETA.LO(1, 1, 7, 10)", 0.39025744042757876},
        {"BAYES.BETA.HI(1, 1, 7, 10)", 0.8907365561809019},
        {"BAYES.BETA.LO(1, 1, 3, 10)", 0.1092634438190981},
        {"BAYES.POISSON.LO(2, 1, A1:A3)", 0.86345804418712535},
        {"BAYES.POISSON.HI(2, 1, A1:A3)", 3.6056688404255945},
        {"BAYES.NORMAL.LO(0, 1, B1:B2, 1)", 0.20174759925716179},
        {"BAYES.NORMAL.HI(0, 1, B1:B2, 1)", 2.4649190674095047},
    };
    for (const auto& c : cases) EXPECT_NEAR(number(c.formula, ctx), c.want, 1e-12 * c.want) << c.formula;
    EXPECT_EQ(run("BAYES.BETA.LO(1, 1, 3, 10)", ctx), run("BAYES.BETA.LO(1, 1, 3, 10, 0.95)", ctx));
}

TEST(BayesFamily, Failures) {
    Book book;
    // Column E stays empty, so ranges over it hold no numbers and give #N/A, whereas the -1 in C1
    // is a number but no valid count and gives #NUM!.
    book.set("A1", "1").set("A2", "2").set("C1", "-1").set("C2", "2");
    const auto ctx = book.context();
    // MODE fails with no successes because the posterior Beta(1, 11) has no peak inside the
    // interval. More successes than trials and a prior parameter of 0 are #NUM! too, while a
    // missing argument is #ARG!.
    const Case cases[] = {
        {"BAYES.BETA.MODE(1, 1, 0, 10)", "Err:#NUM!"},
        {"BAYES.BETA.LO(1, 1, 3, 10, 1)", "Err:#NUM!"},
        {"BAYES.BETA.MEAN(1, 1, 3, 10, 2)", "Err:#NUM!"},  // the level is read and checked
        {"BAYES.BETA.MEAN(1, 1, 11, 10)", "Err:#NUM!"},
        {"BAYES.BETA.MEAN(0, 1, 3, 10)", "Err:#NUM!"},
        {"BAYES.BETA.MEAN(1, 1, 3)", "Err:#ARG!"},
        {"BAYES.BETA.MEAN(1, \"x\", 3, 10)", "Err:#VALUE!"},
        {"BAYES.BETA.HI(1, 1, 3, 10, \"abc\")", "Err:#VALUE!"},
        {"BAYES.POISSON.MEAN(2, 1, E1:E3)", "Err:#N/A"},
        {"BAYES.POISSON.MEAN(2, 1, C1:C2)", "Err:#NUM!"},
        {"BAYES.POISSON.MEAN(2, 1)", "Err:#ARG!"},
        {"BAYES.POISSON.MEAN(0, 1, A1:A2)", "Err:#NUM!"},
        {"BAYES.NORMAL.MEAN(0, 0, A1:A2, 1)", "Err:#NUM!"},
        {"BAYES.NORMAL.MEAN(0, 1, A1:A2)", "Err:#ARG!"},
        {"BAYES.NORMAL.MEAN(0, 1, E1:E2, 1)", "Err:#N/A"},
        {"BAYES.BETA.CURVE(1, 1, 3, 10)", "Err:#NAME?"},
        {"BAYES.FOO(1)", "Err:#NAME?"},
    };
    expect_all(cases, ctx);
}

}  // namespace
