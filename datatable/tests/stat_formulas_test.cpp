// Statistical formulas typed into a sheet: distribution, power and
// effect-size functions, the general-path aggregates and the range
// statistics, each committed as a typed text and recalculated, with the
// stored value checked (numbers to their last digits, error values,
// texts). Formulas that would otherwise run on the machine's natives are
// sent to the general path by a call only it knows (FISHER.Z(0) adds 0).
#include "datatable/editing/commit.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace datatable {
namespace {

using Sheet = testing::TypedSheet;
using testing::number;

TEST(StatFormulas, DistributionsKeepTheirDigits) {
    Sheet s;
    EXPECT_EQ(number(s.eval("NORM.S.DIST(0, TRUE)")), 0.5);
    EXPECT_EQ(number(s.eval("NORM.S.DIST(0, FALSE)")), 0.3989422804014327);
    EXPECT_NEAR(number(s.eval("NORM.S.DIST(-10, TRUE)")), 7.619853024160526e-24, 1e-14 * 7.619853024160526e-24);
    EXPECT_NEAR(number(s.eval("CHISQ.INV(0.95, 1)")), 3.841458820694124, 1e-12 * 3.841458820694124);
    EXPECT_NEAR(number(s.eval("F.INV(0.99, 1, 1)")), 4052.180695476822, 1e-12 * 4052.180695476822);
    EXPECT_EQ(number(s.eval("BINOM.INV(2, 0.5, 0.25)")), 0);
    const Value low = s.eval("UNIF.LOGPDF(5, 0, 2)");
    ASSERT_TRUE(low.is_number());
    EXPECT_EQ(low.as_number(), -INFINITY);
    EXPECT_EQ(number(s.eval("NORM.S.DIST(1, 2)")), number(s.eval("NORM.S.DIST(1, TRUE)")));
}

// The normal law far out in its tails, to the last digits of the doubles
// typed: the references are the exact laws at those doubles, rounded once.
// Rounding z / sqrt 2, z^2 or x - mean on the way moved such values by up
// to u^2 units in their last place (1e-13 of Phi(-30), 3e-14 of
// NORM.DIST(3, 100, 5, TRUE)).
TEST(StatFormulas, NormalTailsKeepTheirLastDigits) {
    Sheet s;
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"NORM.S.DIST(-20,TRUE)", 2.7536241186062337e-89},
        {"NORM.S.DIST(-30,TRUE)", 4.906713927148187e-198},
        {"NORM.S.DIST(-37.5,TRUE)", 4.605353009581955e-308},
        {"NORM.S.DIST(-12.530761,TRUE)", 2.533704412955341e-36},
        {"NORM.S.DIST(-35.694765,FALSE)", 8.512989015050872e-278},
        {"NORM.S.DIST(-27.247159,FALSE)", 2.4498082255083025e-162},
        {"NORM.DIST(0.2,5,0.25,TRUE)", 1.850460069942521e-82},
        {"NORM.DIST(3,100,5,TRUE)", 3.8585698289812247e-84},
        {"NORM.DIST(3,100,5,FALSE)", 1.501082137291021e-83},
        {"NORM.DIST(1234.5,1000,100,TRUE)", 0.9904864602004531},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 4e-16 * c.value) << c.formula;
    }
}

// Binomial, negative binomial and hypergeometric masses over many trials
// to 15 digits: the references are the exact laws at the doubles typed
// (log-gamma to 40 digits). The binomial mass from the incomplete beta
// function's power terms was 2e-13 of itself off at 1e7 trials, 2e-12 at
// 1e8 and 1.5e-7 at 1e13, (1 - p)^n at 1e4 trials 9e-15; the negative
// binomial 7e-12 at 1e8 successes, the hypergeometric 2e-13 over a
// population of 1e7.
TEST(StatFormulas, CountingMassesOverManyTrialsKeepTheirDigits) {
    Sheet s;
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"BINOM.DIST(298625,1000000,0.3,FALSE)", 9.631376597314238e-06},
        {"BINOM.DIST(3002898,10000000,0.3,FALSE)", 3.72748938709446e-05},
        {"BINOM.DIST(29999999,100000000,0.3,FALSE)", 8.705634123855959e-05},
        {"BINOM.DIST(37009656,100000000,0.37,FALSE)", 1.1183384659791307e-05},
        {"BINOM.DIST(5000000000000,1E13,0.5,FALSE)", 2.523132522020097e-07},
        {"BINOM.DIST(0,10000,0.001,FALSE)", 4.5173345977048635e-05},
        {"BINOM.DIST(22,100,0.37,FALSE)", 0.0005178776932913044},
        {"EXP(BINOM.LOGPMF(29999999,100000000,0.3))", 8.705634123855959e-05},
        {"NEGBINOM.DIST(2333333,1000000,0.3,FALSE)", 0.00014304817099769195},
        {"NEGBINOM.DIST(233277555,100000000,0.3,FALSE)", 1.9356766804736185e-06},
        {"HYPGEOM.DIST(300000,1000000,3000000,10000000,FALSE)", 0.0009176541353613476},
        {"HYPGEOM.DIST(30000,100000,3000000,10000000,FALSE)", 0.002766823524456905},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 2e-15 * c.value) << c.formula;
    }
    EXPECT_NEAR(number(s.eval("BINOM.LOGPMF(29999999,100000000,0.3)")), -9.348955048469156, 1e-15 * 9.35);
}

// A probability of exactly 1 asks for the upper end of the support, which is
// unbounded for counts without a ceiling; a probability of exactly 0 asks for
// its lower end, which for the hypergeometric can lie above 0.
TEST(StatFormulas, DiscreteQuantilesAtTheEndsOfTheProbabilities) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"POISSON.INV(1, 5)", INFINITY},
        {"GEOM.INV(1, 0.2)", INFINITY},
        {"NEGBINOM.INV(1, 3, 0.4)", INFINITY},
        {"GEOM.INV(1, 1)", 1},          // the first trial always succeeds
        {"NEGBINOM.INV(1, 3, 1)", 0},   // no failure ever
        {"BINOM.INV(10, 0.3, 1)", 10},
        {"HYPGEOM.INV(1, 18, 8, 20)", 8},
        {"HYPGEOM.INV(0, 18, 8, 20)", 6},  // 18 draws from 20 hold at least 6 of the 8
        {"HYPGEOM.INV(0, 4, 8, 20)", 0},
        {"POISSON.INV(0, 5)", 0},
        {"GEOM.INV(0, 0.2)", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(number(s.eval(c.formula)), c.expected) << c.formula;
}

// Values that a direct formula would leave with few correct digits: 1 - exp
// of a small exponent, the far left tail of the Cauchy, Poisson masses at
// large counts and geometric masses with a small probability. References
// computed to 50 digits.
TEST(StatFormulas, SmallArgumentsAndFarTailsKeepTheirDigits) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"EXPON.DIST(1e-6, 2, TRUE)", 1.9999980000013332e-06},
        {"EXPON.DIST(0.001, 0.5, TRUE)", 0.00049987502083072944},
        {"CAUCHY.DIST(-1e6, 0, 1, TRUE)", 3.1830988618368457e-07},
        {"CAUCHY.DIST(-100, 0, 1, TRUE)", 0.0031829927649082551},
        {"POISSON.DIST(1000000, 1000000, FALSE)", 0.00039894224715624403},
        {"POISSON.LOGPMF(1000000, 1000000)", -7.8266938955201431},
        {"POISSON.DIST(200, 180, FALSE)", 0.0096517405273813987},
        {"GEOM.DIST(1000000, 1e-6, FALSE)", 3.6787962511127021e-07},
        {"GEOM.LOGPMF(1000000, 1e-6)", -14.815510057964107},
        {"GEOM.DIST(500, 0.01, FALSE)", 6.6368515579945782e-05},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.expected, 1.5e-15 * std::fabs(c.expected)) << c.formula;
    }
}

TEST(StatFormulas, DistributionFailures) {
    Sheet s;
    s.type("A1", "a");
    // A known name never answers "#NAME?": a word is no number, a missing
    // flag a missing argument.
    EXPECT_EQ(s.shown("NORM.DIST(\"a\", 0, 1, TRUE)"), "#VALUE!");
    EXPECT_EQ(s.shown("NORM.DIST(A1, 0, 1, TRUE)"), "#VALUE!");
    EXPECT_EQ(s.shown("NORM.DIST(1, 0, 1)"), "#ARG!");
    const char* values[] = {"EXPON.DIST(-1, 2, FALSE)", "GEOM.DIST(0, 0.5, TRUE)", "BETA.DIST(0.5, 2, 2, TRUE, 1, 1)",
                            "HYPGEOM.DIST(1, 5, 10, 8, FALSE)"};
    for (const char* f : values) EXPECT_EQ(s.shown(f), "#VALUE!") << f;
}

// The PROB.* names the formula reference offers assistants, typed as they
// are written there: a gamma law by its rate, a geometric count of the
// failures before the first success, a hypergeometric call as (k, K, N,
// n). References: mpmath at 40 digits from the laws' closed forms and
// incomplete beta and gamma functions.
TEST(StatFormulas, ProbabilityNamesOfTheFormulaReference) {
    Sheet s;
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"PROB.DNORM(0)", 0.3989422804014327},
        {"prob.dnorm(1.5, 1, 2)", 0.1933340584014246},
        {"PROB.DT(0, 1)", 0.3183098861837907},
        {"PROB.DCHISQ(2, 2)", 0.18393972058572117},
        {"PROB.DF(1, 2, 2)", 0.25},
        {"PROB.DBETA(0.5, 2, 2)", 1.5},
        {"PROB.DGAMMA(2, 3, 2)", 0.29305022221974686},
        {"PROB.DLNORM(2, 0, 1)", 0.1568740192789811},
        {"PROB.DEXP(1, 2)", 0.2706705664732254},
        {"PROB.DUNIF(0.5, 0, 2)", 0.5},
        {"PROB.DWEIBULL(1.5, 2, 3)", 0.2596002610238016},
        {"PROB.DCAUCHY(1, 0, 1)", 0.15915494309189535},
        {"PROB.DBINOM(7, 10, 0.5)", 0.1171875},
        {"PROB.DPOIS(3, 2)", 0.18044704431548358},
        {"PROB.DNBINOM(3, 2, 0.4)", 0.13824},
        {"PROB.DGEOM(2, 0.3)", 0.147},
        {"PROB.DGEOM(0, 0.3)", 0.3},
        {"PROB.DHYPER(2, 5, 20, 6)", 0.3521671826625387},
        {"PROB.LOG.DNORM(3)", -5.418938533204673},
        {"PROB.LOG.DGAMMA(2, 3, 2)", -1.2274112777602189},
        {"PROB.LOG.DGEOM(2, 0.25)", -1.9616585060234524},
        {"PROB.LOG.DHYPER(2, 5, 20, 6)", -1.0436492653915967},
        {"PROB.LOG.DNBINOM(3, 2, 0.4)", -1.9787639739263916},
        {"PROB.LOG.DWEIBULL(1.5, 2, 3)", -1.3486122886681098},
        {"PROB.PNORM(1.96)", 0.9750021048517795},
        {"PROB.PNORM(12, 10, 2)", 0.8413447460685429},
        {"PROB.QNORM(0.975)", 1.9599639845400543},
        {"PROB.PT(1, 3)", 0.8044988905221147},
        {"PROB.QT(0.975, 3)", 3.1824463052837095},
        {"PROB.PCHISQ(2, 2)", 0.6321205588285577},
        {"PROB.QCHISQ(0.5, 2)", 1.3862943611198906},
        {"PROB.PF(1, 2, 4)", 0.5555555555555556},
        {"PROB.QF(0.5, 2, 2)", 1.0},
        {"PROB.PBETA(0.3, 2, 3)", 0.3483},
        {"PROB.QBETA(0.5, 2, 2)", 0.5},
        {"PROB.PGAMMA(2, 1, 3)", 0.9975212478233336},
        {"PROB.PGAMMA(1.5, 2.5, 2)", 0.6937810815867216},
        {"PROB.QGAMMA(0.5, 1, 2)", 0.34657359027997264},
        {"PROB.PEXP(1, 2)", 0.8646647167633873},
        {"PROB.QEXP(0.5, 2)", 0.34657359027997264},
    };
    for (const auto& c : cases) EXPECT_NEAR(number(s.eval(c.formula)), c.value, 2e-15 * std::fabs(c.value)) << c.formula;

    // Outside a law's parameters, and a missing argument, as the family's
    // own names answer.
    EXPECT_EQ(s.shown("PROB.DGAMMA(1, 2, 0)"), "#VALUE!");
    EXPECT_EQ(s.shown("PROB.DGEOM(-1, 0.5)"), "#VALUE!");
    EXPECT_EQ(s.shown("PROB.QNORM(1.5)"), "#VALUE!");
    EXPECT_EQ(s.shown("PROB.DT(1)"), "#ARG!");
    EXPECT_EQ(s.shown("PROB.DNORMAL(0)"), "#NAME?");

    // Over a column they give one value per cell, as the family's names do.
    s.column('A', {"0", "1", "2"});
    s.type("C1", "=PROB.DPOIS(A1:A3, 2)");
    drain(*s.queue, s.table);
    const auto stored = [&](std::string_view a1) {
        const auto it = s.table.content.cell_values->find(testing::at(a1));
        return it == s.table.content.cell_values->end() ? Value() : it->second;
    };
    EXPECT_NEAR(number(stored("C1")), 0.1353352832366127, 1e-16);
    EXPECT_NEAR(number(stored("C2")), 0.2706705664732254, 1e-16);
    EXPECT_NEAR(number(stored("C3")), 0.2706705664732254, 1e-16);
}

TEST(StatFormulas, PowerAndEffectSizes) {
    Sheet s;
    EXPECT_NEAR(number(s.eval("POWER.T2(0.5, 64, 64)")), 0.80145955792, 1e-11);
    EXPECT_EQ(number(s.eval("POWER.T2.N(0.5, 0.8)")), 64);
    EXPECT_NEAR(number(s.eval("POWER.T1(0.5, 30)")), 0.75396471574, 1e-11);
    EXPECT_NEAR(number(s.eval("POWER.T1(0.5, 30, 0.05, 1)")), 0.84825419093, 1e-11);
    EXPECT_EQ(number(s.eval("POWER.T1(0.5, 30, 0.05, 3)")), number(s.eval("POWER.T1(0.5, 30)")));
    EXPECT_EQ(s.shown("POWER.T1.N(0.5, 1.5)"), "#NUM! power must be in (0, 1)");
    EXPECT_EQ(s.shown("POWER.XYZ(1)"), "#NAME?");
    EXPECT_EQ(number(s.eval("COHEN.F2(0.5)")), 1);
    EXPECT_EQ(number(s.eval("FISHER.Z(0)")), 0);
    EXPECT_EQ(s.shown("COHEN.H(0.5)"), "#ARG!");
    EXPECT_EQ(s.shown("COHEN.H(\"x\", 0.5)"), "#VALUE!");

    const char* observed[] = {"10", "20", "30"};
    for (int i = 0; i < 3; ++i) {
        s.type("A" + std::to_string(i + 1), observed[i]);
        s.type("B" + std::to_string(i + 1), "20");
        s.type("C" + std::to_string(i + 1), "7");
        s.type("D" + std::to_string(i + 1), "7");
    }
    EXPECT_EQ(number(s.eval("COHEN.W(A1:A3, B1:B3)")), 0.408248290463863);
    EXPECT_EQ(s.shown("COHEN.D(C1:C3, D1:D3)"), "#DIV/0!");
}

// Powers at a small alpha keep their digits: with no effect the power is
// alpha itself, and a small power is summed as the tail it is. Taken as 1
// minus a distribution function (or from the quantile of 1 - alpha / 2) it
// kept only the digits of alpha that survive beside 1 (POWER.T1(0, 30,
// 1e-10) gave 1.0000000827e-10), and on one degree of freedom the
// critical value's square overflowed into #NUM!. The references: mpmath
// at 30 digits (noncentral t by quadrature over the chi variable, F and
// chi-square by their Poisson mixtures of incomplete beta and gamma
// functions, summed to 1e-30), and for one degree of freedom the limit
// alpha * pi phi(0) (d (2 Phi(d) - 1) + 2 phi(d)) with d = 0.5 sqrt 2,
// whose next term is alpha^2 smaller.
TEST(StatFormulas, PowersAtSmallAlphaKeepTheirDigits) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"POWER.T1(0, 30, 1e-10)", 1e-10},
        {"POWER.T1(0, 30, 1e-10, 1)", 1e-10},
        {"POWER.T2(0, 10, 10, 1e-12)", 1e-12},
        {"POWER.PROP1(0, 30, 1e-10)", 1e-10},
        {"POWER.PROP2(0, 30, 1e-10, 1)", 1e-10},
        {"POWER.R(0, 30, 1e-10)", 1e-10},
        {"POWER.ANOVA(0, 3, 20, 1e-10)", 1e-10},
        {"POWER.CHISQ(0, 2, 100, 1e-10)", 1e-10},
        {"POWER.T1(0.1, 10, 1e-10)", 1.472868306366812e-10},
        {"POWER.ANOVA(0.1, 3, 20, 1e-8)", 1.0250735289499533e-7},
        {"POWER.F2(0.02, 5, 100, 1e-6)", 3.0526921509796555e-5},
        {"POWER.CHISQ(0.1, 5, 50, 1e-9)", 6.0861667095410416e-9},
        {"POWER.T1(0.5, 2, 1e-20)", 1.2400817894841973e-20},
        {"POWER.T1(0.5, 2, 1e-100)", 1.2400817894841973e-100},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.expected, 1e-14 * c.expected) << c.formula;
    }
    // Near 1 the powers keep their digits too.
    EXPECT_EQ(number(s.eval("POWER.T1(5, 10)")), 1);
    EXPECT_NEAR(number(s.eval("POWER.F2(2, 3, 300)")), 1, 2.3e-16);
    EXPECT_NEAR(number(s.eval("POWER.ANOVA(0.5, 10, 30)")), 0.99999981781984405, 2.3e-16);
}

// FISHER.Z is odd to the last digit, and a correlation's power does not
// depend on its sign: taken as log1p(2r / (1 - r)) a negative r near -1
// lost the digits that 1 + 2r / (1 - r) rounds away. References: mpmath's
// atanh at 30 digits.
TEST(StatFormulas, FisherZAndCorrelationPowerAreSymmetric) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"FISHER.Z(-0.9999999)", -8.4056213910223099},
        {"FISHER.Z(-0.999999999)", -10.708206522644144},
        {"FISHER.Z(-0.99)", -2.6466524123622458},
        {"FISHER.Z(0.9999999)", 8.4056213910223099},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.expected, 2.3e-16 * std::fabs(c.expected)) << c.formula;
    }
    for (const char* r : {"0.3", "0.6", "0.99", "0.9999999"}) {
        const std::string z = std::string("FISHER.Z(") + r + ")";
        EXPECT_EQ(number(s.eval(std::string("FISHER.Z(-") + r + ")")), -number(s.eval(z))) << r;
        EXPECT_EQ(number(s.eval(std::string("POWER.R(-") + r + ", 10)")), number(s.eval(std::string("POWER.R(") + r + ", 10)")))
            << r;
    }
}

// A sample size asked for the power that a whole sample size gives is that
// sample size: the smallest whole number reaching the power, whichever side
// of it the search for the real root stops.
TEST(StatFormulas, SampleSizesRoundTripThePower) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"POWER.T1.N(0.5, POWER.T1(0.5, 34))", 34},
        {"POWER.T2.N(0.5, POWER.T2(0.5, 64, 64))", 64},
        {"POWER.ANOVA.N(0.25, 4, POWER.ANOVA(0.25, 4, 45))", 45},
        {"POWER.F2.N(0.15, 3, POWER.F2(0.15, 3, 73))", 73},
        {"POWER.CHISQ.N(0.3, 2, POWER.CHISQ(0.3, 2, 108))", 108},
        {"POWER.PROP2.N(0.3, POWER.PROP2(0.3, 175))", 175},
        {"POWER.PROP1.N(0.3, POWER.PROP1(0.3, 88))", 88},
        {"POWER.R.N(0.3, POWER.R(0.3, 84))", 84},
        {"POWER.ANOVA.N(0.25, 4, 0.8)", 45},
        {"POWER.CHISQ.N(0.3, 2, 0.8)", 108},
        {"POWER.PROP2.N(0.3, 0.8)", 175},
    };
    for (const auto& c : cases) EXPECT_EQ(number(s.eval(c.formula)), c.expected) << c.formula;
}

// A test strong enough at 2 subjects is planned with 2, the smallest size
// searched, even where the family accepts 1: one proportion at h = 3 has a
// power of 0.98878 at n = 2 (Phi(3 sqrt 2 - 1.95996) + Phi(-3 sqrt 2 -
// 1.95996)), and the chi-square with w = 5 is near 1 there.
TEST(StatFormulas, SampleSizesStartAtTheSmallestSizeSearched) {
    Sheet s;
    for (const char* formula : {"POWER.PROP1.N(3, 0.8)", "POWER.CHISQ.N(5, 1, 0.8)", "POWER.F2.N(1000, 1, 0.8)"})
        EXPECT_EQ(number(s.eval(formula)), 2) << formula;
}

// The smallest effect reaching the power, to the digits a cell shows and
// beyond: noncentral t, F and chi-square powers and the normal ones, their
// roots computed to 30 digits.
TEST(StatFormulas, MinimumEffectsKeepTheirDigits) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"POWER.T1.MDE(30, 0.8)", 0.52923561511295299},
        {"POWER.T1.MDE(30, 0.8, 0.05, 1)", 0.46494546759598908},
        {"POWER.T2.MDE(64, 0.8)", 0.49906917796582082},
        {"POWER.ANOVA.MDE(4, 45, 0.8)", 0.24885894664746184},
        {"POWER.F2.MDE(3, 70, 0.8)", 0.15580957390687131},
        {"POWER.CHISQ.MDE(2, 100, 0.8)", 0.31039795211905367},
        {"POWER.PROP2.MDE(100, 0.8)", 0.39620349592920552},
        {"POWER.PROP1.MDE(100, 0.8)", 0.2801581787013579},
        {"POWER.R.MDE(84, 0.8)", 0.29996382708149204},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.expected, 1e-13 * c.expected) << c.formula;
    }
}

TEST(StatFormulas, GeneralPathAggregates) {
    Sheet s;
    EXPECT_EQ(number(s.eval("SUM()+FISHER.Z(0)")), 0);
    EXPECT_EQ(number(s.eval("PRODUCT()+FISHER.Z(0)")), 1);
    EXPECT_EQ(s.shown("MAX()+FISHER.Z(0)"), "#N/A");
    EXPECT_EQ(s.shown("VAR(5)"), "#DIV/0!");
    EXPECT_EQ(number(s.eval("VARP(5)")), 0);
    EXPECT_EQ(number(s.eval("MEDIAN(4, 1, 3, 2)")), 2.5);
    EXPECT_EQ(number(s.eval("LOGSUMEXP(1000, 1000)+FISHER.Z(0)")), 1000.6931471805599);
    EXPECT_EQ(s.shown("PERCENTILE(0.5)"), "#ARG!");
    for (int i = 1; i <= 5; ++i) s.type("A" + std::to_string(i), std::to_string(i));
    s.type("B1", "true");
    EXPECT_EQ(number(s.eval("QUARTILE(A1:A5, 1)")), 2);
    EXPECT_EQ(number(s.eval("QUARTILE(A1:A5, 1.5)")), 2.5);
    EXPECT_EQ(number(s.eval("COUNT(A1:B5)+FISHER.Z(0)")), 5);  // "true" is no number
}

TEST(StatFormulas, RangeStatistics) {
    Sheet s;
    const char* ranked[] = {"3", "2", "2", "1"};
    for (int i = 0; i < 4; ++i) s.type("A" + std::to_string(i + 1), ranked[i]);
    const char* y[] = {"2", "3", "9", "1", "8", "7", "5"};
    const char* x[] = {"6", "5", "11", "7", "5", "4", "4"};
    for (int i = 0; i < 7; ++i) {
        s.type("B" + std::to_string(i + 1), y[i]);
        s.type("C" + std::to_string(i + 1), x[i]);
    }
    for (int i = 1; i <= 10; ++i) s.type("D" + std::to_string(i), std::to_string(i));
    s.type("E1", "0.3");
    EXPECT_EQ(number(s.eval("RANK.EQ(3, A1:A4)")), 4);
    EXPECT_EQ(number(s.eval("RANK_AVG(2, A1:A4)")), 2.5);
    EXPECT_EQ(number(s.eval("RANK_MAX(2, A1:A4)")), 3);
    EXPECT_EQ(number(s.eval("RANK.EQ(0.30000000000000004, E1)")), 1);
    EXPECT_EQ(number(s.eval("STEYX(B1:B7, C1:C7)")), 3.305718950210041);
    EXPECT_EQ(number(s.eval("SKEW.P(5, 5, 5)")), 0);
    EXPECT_EQ(number(s.eval("IQR(1, 2, 3, 4)")), 1.5);
    EXPECT_EQ(number(s.eval("MAD(1, 2, 3, 4, 100)")), 1);
    EXPECT_EQ(number(s.eval("WINSORISE(100, D1:D10, 10)")), 9.1);
    EXPECT_EQ(number(s.eval("CV(2, 4)")), 47.14045207910317);
}

// The order flag of the ranks acts the same typed, read from a cell or
// computed: over 3, 2, 2, 1 a false flag ranks from the largest down, a true
// one from the smallest up. A second range after the first stays data.
TEST(StatFormulas, RankOrderFlagsReadFromCellsActAsTyped) {
    Sheet s;
    s.column('A', {"3", "2", "2", "1"});
    s.column('C', {"0", "1", "TRUE", "FALSE"});
    struct Case {
        const char* call;  // the flag goes after it
        double descending;
        double ascending;
    };
    const Case cases[] = {
        {"RANK.EQ(3, A1:A4, ", 1, 4},
        {"RANK.EQ(1, A1:A4, ", 4, 1},
        {"RANK_AVG(1, A1:A4, ", 4, 1},
        {"RANK_AVG(2, A1:A4, ", 2.5, 2.5},
        {"RANK_MAX(3, A1:A4, ", 1, 4},
        {"RANK_MAX(1, A1:A4, ", 4, 1},
        {"RANK(3, A1:A4, ", 1, 4},
    };
    struct Flag {
        const char* text;
        bool ascending;
    };
    const Flag flags[] = {{"0", false}, {"C1", false}, {"C4", false}, {"FALSE", false}, {"1-1", false},
                          {"1", true},  {"C2", true},  {"C3", true},  {"TRUE", true},   {"C1+1", true}};
    for (const Case& c : cases) {
        for (const Flag& f : flags) {
            const std::string formula = std::string(c.call) + f.text + ")";
            EXPECT_EQ(number(s.eval(formula)), f.ascending ? c.ascending : c.descending) << formula;
        }
    }
    // 3 among 3, 2, 2, 1, 0, 1 from the smallest up.
    EXPECT_EQ(number(s.eval("RANK.EQ(3, A1:A4, C1:C2)")), 6);
}

// A typed fraction that names an order statistic gives that value, though
// the double nearest 0.57 times 100 is 56.99999999999999: over 3, 6, ...,
// 303 the 57th percentile is the 58th value, 174 (INT of it had read 173),
// and the cut-offs of WINSORISE at 7 % and 34 % are the 8th and the 67th
// values, 24 and 201. Fractions between two values keep the interpolation.
TEST(StatFormulas, TypedFractionsPickTheirOrderStatistic) {
    Sheet s;
    for (int i = 1; i <= 101; ++i) s.type("B" + std::to_string(i), std::to_string(3 * i));
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"PERCENTILE(B1:B101, 0.57)", 174},
        {"PERCENTILE.INC(B1:B101, 0.07)", 24},
        {"PERCENTILE_INC(B1:B101, 0.14)", 45},
        {"PERCENTILE(B1:B101, 0.55)", 168},
        {"INT(PERCENTILE(B1:B101, 0.57))", 174},
        {"INT(PERCENTILE(B1:B101, 0.57))+FISHER.Z(0)", 174},
        {"QUARTILE(B1:B101, 2.28)", 174},
        {"WINSORISE(0, B1:B101, 7)", 24},
        {"WINSORISE(1000, B1:B101, 34)", 201},
        {"PERCENTILE(B1:B101, 0.575)", 175.5},
        {"PERCENTILE(B1:B4, 0.5)", 7.5},
    };
    for (const auto& c : cases) EXPECT_EQ(number(s.eval(c.formula)), c.value) << c.formula;
}

// Spreads, shapes and fits of values near 1e200 and near 1e-170 are those
// of any other values: their deviations squared passed the largest double
// (STDEV #NUM!, SKEW.P 0, KURT_P -3, RSQ 0) or fell below the smallest
// (STDEV 0, ZSCORE #DIV/0!, STEYX 0). References are the exact statistics
// of the doubles typed (Python's fractions, roots to 50 digits); VAR of
// the large values is past the largest double and stays #NUM!.
TEST(StatFormulas, SpreadsOfHugeAndTinyValuesKeepTheirDigits) {
    Sheet s;
    s.column('A', {"1E200", "3E200", "4E200"});
    s.column('B', {"1E-170", "3E-170", "4E-170"});
    s.column('C', {"1", "2", "4"});
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"STDEV(A1:A3)", 1.5275252316519467e+200},
        {"STDEVP(A1:A3)", 1.2472191289246471e+200},
        {"ZSCORE(4E200, A1:A3)", 0.8728715609439696},
        {"SKEW.P(A1:A3)", -0.3818017741606063},
        {"KURT_P(A1:A3)", -1.5},
        {"CV(A1:A3)", 57.282196186948},
        {"RSQ(A1:A3, C1:C3)", 0.8622448979591837},
        {"STEYX(A1:A3, C1:C3)", 8.017837257372731e+199},
        {"COV(A1:A3, C1:C3)", 2.1666666666666665e+200},
        {"STDEV(B1:B3)", 1.5275252316519466e-170},
        {"STDEVP(B1:B3)", 1.2472191289246472e-170},
        {"ZSCORE(4E-170, B1:B3)", 0.8728715609439694},
        {"SKEW.P(B1:B3)", -0.3818017741606064},
        {"RSQ(B1:B3, C1:C3)", 0.8622448979591836},
        {"STEYX(B1:B3, C1:C3)", 8.017837257372733e-171},
        {"COV(B1:B3, C1:C3)", 2.1666666666666667e-170},
        {"STDEV(1.7E308, 1.7E308, 1.6E308)", 5.773502691896255e+306},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 2e-15 * std::fabs(c.value)) << c.formula;
    }
    EXPECT_EQ(s.shown("VAR(A1:A3)"), "#NUM!");
}

// Chi-squared, gamma and Poisson distributions with shapes or means from
// 1e9 up: the probabilities near the centre, a far tail, and the quantiles
// and counts found from them. References integrated from the density to 40
// digits.
TEST(StatFormulas, LargeShapesAndMeansKeepTheirDigits) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"GAMMA.DIST(1e12, 1e12, 1, TRUE)", 0.50000013298076013},
        {"GAMMA.DIST(999995000000, 1e12, 1, TRUE)", 2.8663967832502037e-07},
        {"GAMMA.DIST(1000003000000, 1e12, 1, TRUE)", 0.9986500901500831},
        {"CHISQ.DIST(2e12, 2e12, TRUE)", 0.50000013298076013},
        {"POISSON.DIST(1e12, 1e12, TRUE)", 0.50000026596152027},
        {"POISSON.DIST(1e11, 1e11, TRUE)", 0.50000084104417401},
        {"GAMMA.INV(0.5, 1e11, 1)", 99999999999.666666667},
        {"GAMMA.INV(1e-10, 1e12, 1)", 999993638672.25314272},
        {"CHISQ.INV(0.95, 1e10)", 10000232618.567758754},
        {"POISSON.INV(0.5, 1e12)", 1e12},
        {"POISSON.INV(0.975, 1e12)", 1000001959964},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.expected, 1e-14 * c.expected) << c.formula;
    }
}

// An x past the largest double in units of the scale lies beyond every bit
// of probability: the distribution function is 1, the density 0 and its
// logarithm minus infinity, at small shapes and large ones.
TEST(StatFormulas, ScaledArgumentsPastTheLargestDoubleAreInTheFarTail) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"GAMMA.DIST(1e300, 1e10, 1e-10, TRUE)", 1},
        {"GAMMA.DIST(1e300, 5, 1e-10, TRUE)", 1},
        {"GAMMA.DIST(1e300, 5, 1e-10, FALSE)", 0},
        {"WEIBULL.DIST(1e300, 2, 1e-10, TRUE)", 1},
        {"WEIBULL.DIST(1e300, 2, 1e-10, FALSE)", 0},
        {"WEIBULL.LOGPDF(1e300, 2, 1e-10)", -INFINITY},
    };
    for (const auto& c : cases) EXPECT_EQ(number(s.eval(c.formula)), c.expected) << c.formula;
}

// The log densities of the t and Cauchy distributions far out, where the
// square of the argument overflows but the logarithm is an ordinary number.
TEST(StatFormulas, LogDensitiesFarOutStayFinite) {
    Sheet s;
    const struct {
        const char* formula;
        double expected;
    } cases[] = {
        {"T.LOGPDF(1e200, 3)", -1840.8717386675238},
        {"T.LOGPDF(-1e300, 0.5)", -1037.993685158652},
        {"T.LOGPDF(1e100, 3)", -919.83770146990556},
        {"CAUCHY.LOGPDF(1e200, 0, 1)", -922.17876708346767},
        {"CAUCHY.LOGPDF(-1e300, 5, 0.001)", -1389.6035409612589},
        {"CAUCHY.LOGPDF(1e10, 0, 1e300)", -691.92025778406311},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.expected, 1e-14 * -c.expected) << c.formula;
    }
}

// A formula's value against a reference, to within `relative` of it; an
// exact 0 must come back as 0, not NaN.
struct Reference {
    const char* formula;
    double expected;
};

void expect_near_all(Sheet& s, const std::vector<Reference>& cases, double relative) {
    for (const Reference& c : cases) {
        const double got = number(s.eval(c.formula));
        if (c.expected == 0) EXPECT_EQ(got, 0.0) << c.formula;
        else EXPECT_NEAR(got, c.expected, relative * std::fabs(c.expected)) << c.formula;
    }
}

// Counting masses with few successes expected among many trials, and the
// powers p^n and (1 - p)^n: the saddle-point form lost the mean in 1 + (m -
// x) / x once it fell far below the count (BINOM.DIST(2, 100000, 1e-20,
// FALSE) was 6.2e-31 for 5.0e-31, BINOM.DIST(5, 1000000, 1e-10, FALSE)
// 2e-11 off), and e^(n ln p) carried the rounding of ln p n times (0.5^1000
// 2.3e-14 off). References from mpmath at 60 digits, at the doubles typed.
TEST(StatFormulas, CountingMassesWithRareSuccessesKeepTheirDigits) {
    Sheet s;
    expect_near_all(s,
                    {
                        {"BINOM.DIST(2, 100000, 1e-20, FALSE)", 4.9999499999999945e-31},
                        {"BINOM.DIST(1, 1000000, 1e-10, FALSE)", 9.9990000509981837e-5},
                        {"BINOM.DIST(5, 1000000, 1e-10, FALSE)", 8.3324167211226665e-23},
                        {"BINOM.DIST(3, 1000000, 1e-7, FALSE)", 1.508058284086342e-4},
                        {"NEGBINOM.DIST(1000000, 2, 1e-13, FALSE)", 1.0000008999999051e-20},
                        {"BINOM.DIST(0, 1000, 0.5, FALSE)", 9.3326361850321888e-302},  // 2^-1000
                        {"BINOM.DIST(1000, 1000, 0.5, FALSE)", 9.3326361850321888e-302},
                        {"BINOM.DIST(0, 1000, 0.3, FALSE)", 1.2532566399657382e-155},
                        {"GEOM.DIST(500000, 0.001, FALSE)", 5.5532535502670927e-221},
                        {"GEOM.DIST(10, 0.999999, FALSE)", 9.9999900025880069e-55},
                        {"NEGBINOM.DIST(0, 100, 0.001, FALSE)", 1.0000000000000021e-300},
                    },
                    4e-15);
}

// Log densities and masses near 0, where the density is near 1 and its
// rounding is most of its logarithm (GAMMA.LOGPDF(1e-6, 1, 1) was 1.6e-11
// off, POISSON.LOGPMF(0, 1e-8) 1e-9), and where the mass underflows and
// log-gammas of the trials cancel (BINOM.LOGPMF(1, 1e7, 0.0001) 1.5e-11
// off, T.LOGPDF(-40, 1e15) -801.84 for -800.92, HYPGEOM.LOGPMF(2000, 2000,
// 3000, 1e9) 3.6e-11 off).
TEST(StatFormulas, LogDensitiesNearZeroAndOfUnderflowingMassesKeepTheirDigits) {
    Sheet s;
    expect_near_all(s,
                    {
                        {"GAMMA.LOGPDF(1e-6, 1, 1)", -9.9999999999999995e-7},
                        {"GAMMA.LOGPDF(0.001, 1, 2)", -6.9364718055994531e-1},
                        {"WEIBULL.LOGPDF(1e-5, 1, 1)", -1.0000000000000001e-5},
                        {"POISSON.LOGPMF(0, 1e-8)", -1.0e-8},
                        {"BINOM.LOGPMF(0, 10, 1e-9)", -1.0000000005000001e-8},
                        {"NEGBINOM.LOGPMF(0, 3, 0.999999999)", -2.9999999166542055e-9},
                        {"BINOM.LOGPMF(1, 10000000, 0.0001)", -9.9314214804960093e+2},
                        {"NEGBINOM.LOGPMF(2997000002, 1000000, 0.001)", -9.0073673002922021e+5},
                        {"T.LOGPDF(-40, 1000000)", -8.0028041999240037e+2},
                        {"T.LOGPDF(-40, 1e15)", -8.0091893853256547e+2},
                        {"HYPGEOM.LOGPMF(2000, 2000, 3000, 1000000000)", -26334.633000334105625},
                        {"HYPGEOM.LOGPMF(1000, 1000, 5000, 1000000)", -5405.1319271822405367},
                    },
                    2e-15);
}

// Scales and ranges at the ends of the doubles: x and the Weibull scale
// both near 1e200 (x^alpha times beta^-alpha was NaN), a uniform range
// wider than the largest double (max - min overflowed to a 0 distribution
// function and an infinite quantile), normal densities whose exponential
// underflows (NaN for 0), the Cauchy and log-normal laws whose squares or
// products overflow, and the F distribution where df1 x does (NaN for 1).
TEST(StatFormulas, ScalesAtTheEndsOfTheDoublesGiveTheirValues) {
    Sheet s;
    expect_near_all(s,
                    {
                        {"WEIBULL.DIST(1e200, 3.5, 1e200, TRUE)", 6.3212055882855768e-1},
                        {"WEIBULL.DIST(1e-200, 3.5, 1e-200, TRUE)", 6.3212055882855768e-1},
                        {"WEIBULL.DIST(9e-201, 3.5, 1e-200, TRUE)", 4.9922086543867115e-1},
                        {"WEIBULL.DIST(3e-199, 100, 1e-200, FALSE)", 0},
                        {"UNIF.DIST(0.5, -1e308, 1e308, TRUE)", 0.5},
                        {"UNIF.DIST(-5e307, -1e308, 1e308, TRUE)", 0.25},
                        {"UNIF.LOGPDF(0, -1e308, 1e308)", -7.0988935582272602e+2},
                        {"UNIF.INV(0.9, -1e308, 1e308)", 8.0000000000000005e+307},
                        {"NORM.DIST(-1e300, -2, 7.5, FALSE)", 0},
                        {"NORM.DIST(0.1, 0, 1e-300, FALSE)", 0},
                        {"LOGNORM.DIST(1e-300, 0, 1e-300, FALSE)", 0},
                        {"LOGNORM.LOGPDF(1e300, 0, 1e300)", -1.3824699943296321e+3},
                        {"CAUCHY.DIST(0.3, 0, 1e-300, FALSE)", 3.53677651315323e-300},
                        {"CAUCHY.LOGPDF(1e10, 0, 1e-300)", -7.3797195964394402e+2},
                        {"F.DIST(1e308, 10, 3, TRUE)", 1},  // df1 x overflows
                    },
                    2e-15);
}

// Upper parts of the F distribution, where the incomplete beta function's
// argument df1 x / (df2 + df1 x) is near 1 and its rounding is much of 1 -
// it (F.DIST(1e6, 50, 0.5, TRUE) was 2.5e-11 off, F.DIST(1, 1e12, 5, TRUE)
// 1.2e-7), the log-normal law whose ln x - mean was rounded before the
// tail's exponential (2e-14 off), and exponential densities whose
// exponent of 700 was rounded (5e-14 off).
TEST(StatFormulas, RoundedIntermediatesNoLongerMoveTails) {
    Sheet s;
    expect_near_all(s,
                    {
                        {"F.DIST(1e6, 50, 0.5, TRUE)", 9.7542293906293984e-1},
                        {"F.DIST(100, 50, 0.5, TRUE)", 7.5435340193895138e-1},
                        {"F.DIST(1, 1e12, 5, TRUE)", 4.1588018699611813e-1},
                        {"F.DIST(1e6, 1, 1, TRUE)", 9.9936338043983888e-1},
                        {"LOGNORM.DIST(0.7, 4.9, 0.3, TRUE)", 4.8457945244175463e-69},
                        {"LOGNORM.DIST(0.7, 4.9, 0.3, FALSE)", 4.0563809676340336e-67},
                        {"LOGNORM.DIST(1e6, 4.9, 0.3, FALSE)", 2.2048471485953833e-198},
                        {"EXPON.DIST(538.7, 1.3, FALSE)", 9.4010146754888313e-305},
                        {"EXPON.DIST(700300, 0.001, FALSE)", 7.3042280336452769e-308},
                    },
                    2e-15);
}

// The beta quantile far in the lower tail: the library's inverse came out
// 4e-51 for 2.6e-76 at 1e-150 and NaN at 1e-300. References are the roots
// of the regularised incomplete beta function found by bisection in
// mpmath.
TEST(StatFormulas, BetaQuantilesFarInTheLowerTail) {
    Sheet s;
    expect_near_all(s,
                    {
                        {"BETA.INV(1e-150, 2, 5)", 2.5819888974716113e-76},
                        {"BETA.INV(1e-100, 2, 5)", 2.5819888974716113e-51},
                        {"BETA.INV(1e-300, 3, 3)", 4.6415888336127789e-101},
                        {"BETA.INV(1e-100, 2, 5, 0, 2)", 5.1639777949432226e-51},
                        {"BETA.INV(1e-150, 3, 50)", 3.5634382885291877e-52},
                    },
                    2e-15);
}

// Identical values have no spread, even where their rounded sum does not
// divide back to the value (three 0.1 sum to 0.30000000000000004): the
// shape measures are 0, a standard score has nothing to divide by, a
// constant side has no correlation and a constant x no slope.
TEST(StatFormulas, IdenticalValuesHaveNoSpread) {
    Sheet s;
    s.column('A', {"0.1", "0.1", "0.1"});
    s.column('B', {"1", "2", "4"});
    s.column('C', {"0.7", "0.7", "0.7", "0.7", "0.7", "0.7", "0.7"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"SKEW.P(A1:A3)", "0"},
        {"KURT_P(A1:A3)", "0"},
        {"SKEW.P(C1:C7)", "0"},
        {"KURT_P(C1:C7)", "0"},
        {"ZSCORE(0.1, A1:A3)", "#DIV/0!"},
        {"ZSCORE(1, C1:C7)", "#DIV/0!"},
        {"RSQ(B1:B3, A1:A3)", "#N/A"},
        {"RSQ(A1:A3, B1:B3)", "#N/A"},
        {"STEYX(B1:B3, A1:A3)", "#NUM!"},
        {"STEYX(A1:A3, B1:B3)", "0"},
        {"COHEN.D.PAIRED(A1:A3)", "#DIV/0!"},
        {"COHEN.D(A1:A3, C1:C7)", "#DIV/0!"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
    // No spread at all, not one a display rounds away.
    EXPECT_EQ(number(s.eval("CV(A1:A3)")), 0);
    EXPECT_EQ(number(s.eval("COV(A1:A3, B1:B3)")), 0);
    EXPECT_EQ(number(s.eval("CV(C1:C7)")), 0);
}

// The sample and population spreads of identical values are exactly 0, so
// a standardisation over them fails as over any constant data instead of
// dividing by a rounding remainder, and a test for spread finds none.
TEST(StatFormulas, VariancesOfIdenticalValuesAreZero) {
    Sheet s;
    s.column('A', {"0.1", "0.1", "0.1"});
    s.column('C', {"0.7", "0.7", "0.7", "0.7", "0.7", "0.7", "0.7"});
    for (const char* range : {"A1:A3", "C1:C7"}) {
        for (const char* f : {"VAR", "VARP", "STDEV", "STDEVP"}) {
            const std::string formula = std::string(f) + "(" + range + ")";
            EXPECT_EQ(number(s.eval(formula)), 0) << formula;
        }
    }
    EXPECT_EQ(s.shown("(C1-AVERAGE(C1:C7))/STDEV(C1:C7)"), "#DIV/0!");
    EXPECT_EQ(s.shown("IF(STDEV(A1:A3)>0, \"varies\", \"constant\")"), "constant");
    // Values that do differ keep their spread to the last digit.
    s.column('D', {"0.7", "0.7", "0.8"});
    EXPECT_DOUBLE_EQ(number(s.eval("VARP(D1:D3)")), 0.002222222222222226);
}

// Measurements near 1000 with a spread of a few tenths: the rounded mean
// misses the exact one by up to half a unit in its last place, and shape
// measures and standard scores built on deviations from it showed that
// miss from their eleventh digit on. References are the exact moments of
// the doubles typed.
TEST(StatFormulas, SpreadAndShapeOfCloseValuesKeepTheirDigits) {
    Sheet s;
    s.column('A', {"1000.12", "1000.35", "1000.07", "999.98", "1000.41", "1000.22", "1000.19", "1000.03"});
    s.column('B', {"3000.41", "3001.02", "3000.18", "2999.97", "3001.25", "3000.70", "3000.55", "3000.05"});
    const struct {
        const char* formula;
        double value;
        double relative;
    } cases[] = {
        {"SKEW.P(A1:A8)", 0.36996764694940704, 1e-13},
        {"KURT_P(A1:A8)", -1.112077644979657, 1e-13},
        {"ZSCORE(1000.17,A1:A8)", -0.008240017086884677, 1e-14},
        {"STEYX(B1:B8,A1:A8)", 0.039026194976663674, 1e-14},
        {"STDEV(A1:A8)", 0.1516987145627749, 1e-15},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, c.relative * std::fabs(c.value)) << c.formula;
    }
}

// The mean of finite numbers is finite even when their sum is not: AVERAGE
// and MEDIAN of numbers near the largest double showed #INF and #NUM!.
// Each through the machine, its constant folding and the general path.
TEST(StatFormulas, MeansOfHugeNumbersStayFinite) {
    Sheet s;
    s.column('G', {"1E308", "1.5E308", "-1E308"});
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"AVERAGE(G1:G2)", 1.25e308},
        {"AVERAGE(G1:G3)", 5e307},
        {"AVERAGE(1E308,1E308)", 1e308},
        {"FISHER.Z(0)+AVERAGE(G1:G2)", 1.25e308},
        {"MEDIAN(G1:G2)", 1.25e308},
        {"MEDIAN(G1:G3)", 1e308},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-15 * c.value) << c.formula;
    }
}

TEST(StatFormulas, WholeColumnWithNanSortsLast) {
    Sheet s;
    // A column of 60,000 values, one of them "nan": past the parallel sort.
    const int rows = 60000;
    for (int r = 0; r < rows; ++r) {
        ASSERT_FALSE(enter_cell_text(s.table, static_cast<uint64_t>(r), 0,
                                     r == 123 ? std::string("nan") : std::to_string(rows - r)));
    }
    testing::drain(*s.queue, s.table);
    // Without row 123 (value 59877) the numbers are 1 .. 60000; NaN is last.
    EXPECT_EQ(number(s.eval("RANK.EQ(60000, A1:A60000)")), 59999);
    EXPECT_EQ(number(s.eval("RANK.EQ(1, A1:A60000)")), 1);
    EXPECT_EQ(number(s.eval("PERCENTILE(A1:A60000, 0)")), 1);
}

}  // namespace
}  // namespace datatable
