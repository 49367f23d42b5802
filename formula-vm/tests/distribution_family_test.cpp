// The distribution family on the general path: values of all 16
// distributions against R (the d, p, q functions with the same
// parameterisation), the text of a result (shortest round-trip decimal,
// "inf", "-inf", "NaN"), quantiles to full precision, discrete quantiles
// where the distribution function meets the probability exactly, argument
// reading (flags, counts, optional ends, unreadable arguments left to later
// families) and the validity rules.
#include "family_fixture.h"
#include "formula-vm/functions/distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

struct Reference {
    const char* formula;
    double expected;
    double relative = 4e-15;
};

// R 4.2: pnorm, dnorm, qnorm, pt, ..., dhyper; GEOM.* counts trials, so it
// is R's geometric at x - 1.
constexpr Reference kReferences[] = {
    {"NORM.DIST(1.3, 0.5, 2, TRUE)", 0.65542174161032418},
    {"NORM.DIST(1.3, 0.5, 2, FALSE)", 0.18413507015166167},
    {"NORM.INV(0.975, 10, 3)", 15.879891953620161},
    // erfc(-z / sqrt 2) / 2: the rounding of 10 / sqrt 2 alone moves
    // erfc by 2 x^2 ulps, about 1e-14.
    {"NORM.S.DIST(-10, TRUE)", 7.6198530241605269e-24, 1e-14},
    {"NORM.S.DIST(1.5, FALSE)", 0.12951759566589174},
    {"NORM.S.INV(0.01)", -2.3263478740408408},
    {"NORM.LOGPDF(2, 1, 3)", -2.073106377428338},
    {"T.DIST(1.2, 7, TRUE)", 0.86541403158639674},
    {"T.DIST(-2.5, 3.5, TRUE)", 0.037847321904745025},
    {"T.DIST(0.4, 12, FALSE)", 0.35849451295704637},
    {"T.INV(0.975, 10)", 2.2281388519862739},
    {"T.INV(0.001, 2.5)", -13.822193110865999},
    {"T.LOGPDF(1.7, 4)", -2.3402710627759178},
    {"CHISQ.DIST(3.2, 4, TRUE)", 0.47506905321389592},
    {"CHISQ.DIST(3.2, 4, FALSE)", 0.16151721439572433},
    {"CHISQ.DIST(0, 2, FALSE)", 0.5},
    {"CHISQ.INV(0.95, 1)", 3.841458820694124},
    {"CHISQ.INV(0.5, 7.5)", 6.8449054696010707},
    {"CHISQ.INV(1E-10, 3)", 5.2093976214344798e-07},
    {"CHISQ.LOGPDF(5, 3)", -2.6142195769876224},
    {"F.DIST(2.1, 3, 15, TRUE)", 0.85682882569492325},
    {"F.DIST(2.1, 3, 15, FALSE)", 0.13424629588013581},
    {"F.INV(0.99, 1, 1)", 4052.1806954768217},
    {"F.INV(0.95, 4, 30)", 2.6896275736914177},
    {"F.LOGPDF(0.8, 5, 9)", -0.53742367940909452},
    {"EXPON.DIST(0.7, 2, TRUE)", 0.75340303605839354},
    {"EXPON.DIST(0.7, 2, FALSE)", 0.49319392788321298},
    {"EXPON.INV(0.3, 1.5)", 0.23778329595915487},
    {"EXPON.LOGPDF(0.7, 2)", -0.70685281944005462},
    {"BETA.DIST(0.3, 2, 5, TRUE)", 0.57982500000000015},
    {"BETA.DIST(0.3, 2, 5, FALSE)", 2.1608999999999998},
    {"BETA.DIST(3, 2, 5, TRUE, 2, 6)", 0.46606445312500011},
    {"BETA.DIST(3, 2, 5, FALSE, 2, 6)", 0.59326171875000022},
    {"BETA.INV(0.4, 2.5, 1.5)", 0.5818409071325199},
    {"BETA.INV(0.4, 2.5, 1.5, 10, 20)", 15.818409071325199},
    {"BETA.LOGPDF(0.6, 3, 2)", 0.5469646703818638},
    {"GAMMA.DIST(2.5, 3, 1.5, TRUE)", 0.23400449960322153},
    {"GAMMA.DIST(2.5, 3, 1.5, FALSE)", 0.17488481744218695},
    {"GAMMA.DIST(0, 1, 2, FALSE)", 0.5},
    {"GAMMA.INV(0.8, 2, 3)", 8.9829250410063679},
    {"GAMMA.LOGPDF(4, 2.5, 0.5)", -4.4723733773932199},
    {"LOGNORM.DIST(2, 0.3, 0.8, TRUE)", 0.68844023054500658},
    {"LOGNORM.DIST(2, 0.3, 0.8, FALSE)", 0.22097718044811374},
    {"LOGNORM.INV(0.9, 0.3, 0.8)", 3.7630931008738351},
    {"LOGNORM.LOGPDF(2, 0.3, 0.8)", -1.5096958386865289},
    {"WEIBULL.DIST(1.5, 2, 3, TRUE)", 0.22119921692859512},
    {"WEIBULL.DIST(1.5, 2, 3, FALSE)", 0.25960026102380163},
    {"WEIBULL.INV(0.6, 1.5, 2)", 1.8867695478059596},
    {"WEIBULL.LOGPDF(1.5, 2, 3)", -1.3486122886681098},
    {"UNIF.DIST(0.5, 0, 2, TRUE)", 0.25},
    {"UNIF.DIST(0.5, 0, 2, FALSE)", 0.5},
    {"UNIF.INV(0.3, 1, 3)", 1.6000000000000001},
    {"UNIF.LOGPDF(1, 0, 4)", -1.3862943611198906},
    {"CAUCHY.DIST(1, 0.5, 2, TRUE)", 0.57797913037736937},
    {"CAUCHY.DIST(1, 0.5, 2, FALSE)", 0.14979288761590148},
    {"CAUCHY.INV(0.8, 0.5, 2)", 3.2527638409423481},
    {"CAUCHY.LOGPDF(1, 0.5, 2)", -1.8985016882257804},
    {"BINOM.DIST(3, 10, 0.3, TRUE)", 0.64961071840000018},
    {"BINOM.DIST(3, 10, 0.3, FALSE)", 0.26682793199999993},
    {"BINOM.DIST(3.9, 10.2, 0.3, FALSE)", 0.26682793199999993},
    {"BINOM.INV(10, 0.3, 0.5)", 3},
    {"BINOM.INV(1000, 0.02, 0.99)", 31},
    {"BINOM.LOGPMF(40, 100, 0.5)", -4.5241556388600292},
    {"POISSON.DIST(4, 2.5, TRUE)", 0.89117801891415127},
    {"POISSON.DIST(4, 2.5, FALSE)", 0.13360188578108531},
    // The mass is not exp(x ln(mean) - mean - ln x!) written out, whose
    // exponent, a difference of terms near 1000, would carry 1e-13.
    {"POISSON.DIST(200, 180, FALSE)", 0.0096517405273813979},
    {"POISSON.INV(0.9, 2.5)", 5},
    {"POISSON.LOGPMF(4, 2.5)", -2.0128909028513253},
    {"NEGBINOM.DIST(5, 3, 0.4, TRUE)", 0.68460544000000012},
    {"NEGBINOM.DIST(5, 3, 0.4, FALSE)", 0.10450943999999998},
    {"NEGBINOM.INV(0.5, 3, 0.4)", 4},
    {"NEGBINOM.LOGPMF(5, 3, 0.4)", -2.2584778767289957},
    {"GEOM.DIST(3, 0.2, TRUE)", 0.48800000000000004},
    {"GEOM.DIST(3, 0.2, FALSE)", 0.128},
    {"GEOM.INV(0.5, 0.2)", 4},
    {"GEOM.LOGPMF(3, 0.2)", -2.0557250150625199},
    {"HYPGEOM.DIST(2, 5, 10, 30, TRUE)", 0.80876594669698121},
    {"HYPGEOM.DIST(2, 5, 10, 30, FALSE)", 0.35998484274346348},
    {"HYPGEOM.INV(0.5, 5, 10, 30)", 2},
    {"HYPGEOM.LOGPMF(2, 5, 10, 30)", -1.0216933519087374},
};

TEST(DistributionFamily, MatchesReferenceValues) {
    const Book book;
    const auto ctx = book.context();
    for (const Reference& r : kReferences) {
        const std::string out = run(r.formula, ctx);
        ASSERT_EQ(out.rfind("Ok:", 0), 0u) << r.formula << " gave " << out;
        const double got = std::strtod(out.c_str() + 3, nullptr);
        EXPECT_NEAR(got, r.expected, r.relative * std::fabs(r.expected)) << r.formula << " gave " << out;
    }
}

TEST(DistributionFamily, ResultTexts) {
    Book book;
    const Case cases[] = {
        // Shortest round-trip decimals, never an exponent.
        {"NORM.S.DIST(0, TRUE)", "Ok:0.5"},
        {"NORM.S.DIST(0, FALSE)", "Ok:0.3989422804014327"},
        // Far tails keep their digits.
        {"NORM.S.DIST(-37, TRUE)",
         "Ok:0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "057255712225245764"},
        {"BINOM.DIST(10, 10, 0.5, TRUE)", "Ok:1"},
        {"T.INV(0.5, 3)", "Ok:0"},
        // Infinities and NaN keep their own words.
        {"UNIF.LOGPDF(5, 0, 2)", "Ok:-inf"},
        {"NORM.INV(1, 0, 1)", "Ok:inf"},
        {"NORM.S.INV(0)", "Ok:-inf"},
        {"CAUCHY.INV(0, 0, 1)", "Ok:-inf"},
        {"F.INV(1, 2, 3)", "Ok:inf"},
        {"F.INV(0, 2, 3)", "Ok:0"},
        {"WEIBULL.INV(1, 2, 3)", "Ok:inf"},
        {"BETA.INV(1, 2, 3, 10, 20)", "Ok:20"},
        {"GAMMA.DIST(0, 0.5, 1, FALSE)", "Ok:inf"},
        {"CHISQ.LOGPDF(0, 1)", "Ok:inf"},
        {"EXPON.LOGPDF(-1, 2)", "Ok:-inf"},
        {"LOGNORM.LOGPDF(0, 0, 1)", "Ok:-inf"},
        {"NORM.S.DIST(\"nan\", TRUE)", "Ok:NaN"},
        {"NORM.S.DIST(\"inf\", TRUE)", "Ok:1"},
        {"NORM.S.DIST(\"-inf\", TRUE)", "Ok:0"},
        {"T.DIST(\"-inf\", 3, TRUE)", "Ok:0"},
        {"GAMMA.DIST(\"inf\", 2, 1, TRUE)", "Ok:1"},
    };
    expect_all(cases, book.context());
}

TEST(DistributionFamily, QuantilesAreExactToTheLastBits) {
    // Each distribution function at its quantile gives the probability back,
    // to the rounding of the distribution function itself.
    struct Pair {
        const char* quantile;
        const char* cdf_of;  // %s is replaced by the quantile's text
    };
    const Pair pairs[] = {
        {"CHISQ.INV(0.95, 1)", "CHISQ.DIST(%s, 1, TRUE)"},
        {"CHISQ.INV(0.001, 30)", "CHISQ.DIST(%s, 30, TRUE)"},
        {"F.INV(0.99, 1, 1)", "F.DIST(%s, 1, 1, TRUE)"},
        {"F.INV(0.2, 7, 3)", "F.DIST(%s, 7, 3, TRUE)"},
        {"BETA.INV(0.7, 0.5, 0.5)", "BETA.DIST(%s, 0.5, 0.5, TRUE)"},
        {"WEIBULL.INV(0.35, 0.7, 4)", "WEIBULL.DIST(%s, 0.7, 4, TRUE)"},
        {"CAUCHY.INV(0.999, 1, 2)", "CAUCHY.DIST(%s, 1, 2, TRUE)"},
        {"GAMMA.INV(0.05, 0.3, 2)", "GAMMA.DIST(%s, 0.3, 2, TRUE)"},
        {"T.INV(0.9999, 1.5)", "T.DIST(%s, 1.5, TRUE)"},
    };
    const Book book;
    const auto ctx = book.context();
    for (const Pair& p : pairs) {
        const std::string q = run(p.quantile, ctx);
        ASSERT_EQ(q.rfind("Ok:", 0), 0u) << p.quantile;
        std::string cdf = p.cdf_of;
        cdf.replace(cdf.find("%s"), 2, q.substr(3));
        const std::string back = run(cdf, ctx);
        const double target = std::strtod(std::strchr(p.quantile, '(') + 1, nullptr);
        EXPECT_NEAR(std::strtod(back.c_str() + 3, nullptr), target, 2e-15 * target + 1e-17) << cdf;
    }
}

TEST(DistributionFamily, DiscreteQuantilesAreTheSmallestCountReachingP) {
    const Book book;
    const Case cases[] = {
        {"BINOM.INV(2, 0.5, 0.25)", "Ok:0"},  // CDF(0) is exactly 0.25
        {"BINOM.INV(2, 0.5, 0.75)", "Ok:1"},
        {"BINOM.INV(2, 0.5, 0.7500001)", "Ok:2"},
        {"BINOM.INV(2, 0.5, 0)", "Ok:0"},
        {"BINOM.INV(2, 0.5, 1)", "Ok:2"},
        {"POISSON.INV(0, 3)", "Ok:0"},
        {"POISSON.INV(1, 3)", "Ok:inf"},  // no count holds all the mass, however soon the CDF rounds to 1
        {"NEGBINOM.INV(0.5, 3, 0)", "Ok:inf"},  // success never comes
        {"NEGBINOM.INV(0.5, 3, 1)", "Ok:0"},
        {"GEOM.INV(0, 0.3)", "Ok:1"},
        {"GEOM.INV(0.3, 0.3)", "Ok:1"},  // 1 - 0.7 = 0.3
        {"GEOM.INV(0.51, 0.3)", "Ok:2"},
        {"HYPGEOM.INV(1, 5, 10, 30)", "Ok:5"},
        {"HYPGEOM.INV(0, 25, 10, 30)", "Ok:5"},  // the lower end: 25 draws from 30 hold at least 5 of the 10
    };
    expect_all(cases, book.context());
}

TEST(DistributionFamily, ArgumentReading) {
    Book book;
    book.set("A1", "0.5").set("A2", " false ").set("B1", "x").set("C1", "=1-1");
    const Case cases[] = {
        // Flags: TRUE/FALSE in any case, or a number, 0 being false.
        {"NORM.S.DIST(1, 2)", "Ok:0.8413447460685429"},
        {"NORM.S.DIST(1, TRUE)", "Ok:0.8413447460685429"},
        {"NORM.S.DIST(1, \"true\")", "Ok:0.8413447460685429"},
        {"NORM.S.DIST(1, -0.5)", "Ok:0.8413447460685429"},
        {"NORM.S.DIST(1, 0)", "Ok:0.24197072451914337"},
        {"NORM.S.DIST(1, A2)", "Ok:0.24197072451914337"},
        {"NORM.S.DIST(1, C1)", "Ok:0.24197072451914337"},
        // A range gives its top-left cell.
        {"NORM.S.DIST(A1:A2, TRUE)", "Ok:0.6914624612740131"},
        // A known name never answers #NAME?: a text that is no number is
        // #VALUE!, a missing required argument #ARG!, an error it computes
        // comes back unchanged, and a blank cell reads as 0 (FALSE).
        {"NORM.S.DIST(1, \"yes\")", "Err:#VALUE!"},
        {"NORM.DIST(\"a\", 0, 1, TRUE)", "Err:#VALUE!"},
        {"NORM.DIST(1, 0, 1)", "Err:#ARG!"},
        {"NORM.DIST(1, 0, 0)", "Err:#ARG!"},
        {"NORM.DIST(B1, 0, 1, TRUE)", "Err:#VALUE!"},
        {"NORM.S.DIST(TRUE, TRUE)", "Err:#VALUE!"},  // a truth value is no number
        {"NORM.S.INV()", "Err:#ARG!"},
        {"NORM.S.DIST(NA(), TRUE)", "Err:#N/A"},
        {"NORM.S.DIST(D9, TRUE)", "Ok:0.5"},
        {"NORM.S.DIST(0, D9)", "Ok:0.3989422804014327"},
        // Optional numbers that are missing or not numbers take their defaults.
        {"BETA.DIST(0.5, 2, 2, TRUE)", "Ok:0.5"},
        {"BETA.DIST(0.5, 2, 2, TRUE, \"x\", \"y\")", "Ok:0.5"},
        {"BETA.DIST(3, 2, 2, TRUE, 2, 4)", "Ok:0.5"},
        {"BETA.INV(0.5, 2, 2, 2, 3)", "Ok:2.5"},
        {"BETA.INV(0.5, 2, 2, 2)", "Err:#VALUE!"},  // B stays 1, below A
        // Extra arguments are ignored.
        {"NORM.S.INV(0.5, 99, \"x\")", "Ok:0"},
        // Counts are truncated toward zero.
        {"BINOM.DIST(3.9, 10.2, 0.3, FALSE)", "Ok:0.266827932"},
        {"GEOM.DIST(1.9, 0.5, FALSE)", "Ok:0.5"},
        {"POISSON.DIST(2.7, 1, FALSE)", "Ok:0.18393972058572117"},  // e^-1 / 2 at 2 events, correctly rounded
        {"norm.s.dist(0, true)", "Ok:0.5"},
    };
    expect_all(cases, book.context());
}

TEST(DistributionFamily, ValidityRules) {
    const Book book;
    const Case cases[] = {
        {"NORM.DIST(1, 0, 0, TRUE)", "Err:#VALUE!"},
        {"NORM.DIST(1, \"nan\", 1, TRUE)", "Err:#VALUE!"},
        {"NORM.INV(1.5, 0, 1)", "Err:#VALUE!"},
        {"NORM.S.INV(-0.1)", "Err:#VALUE!"},
        {"T.DIST(1, 0, TRUE)", "Err:#VALUE!"},
        {"T.INV(0.5, -1)", "Err:#VALUE!"},
        {"CHISQ.DIST(-1, 2, FALSE)", "Err:#VALUE!"},
        {"CHISQ.DIST(-1, 2, TRUE)", "Ok:0"},
        {"CHISQ.INV(0.5, 0)", "Err:#VALUE!"},
        {"F.DIST(-1, 2, 3, FALSE)", "Err:#VALUE!"},
        {"F.DIST(-1, 2, 3, TRUE)", "Ok:0"},
        {"F.DIST(1, \"inf\", 3, TRUE)", "Err:#VALUE!"},
        {"EXPON.DIST(-1, 2, TRUE)", "Ok:0"},
        {"EXPON.DIST(-1, 2, FALSE)", "Err:#VALUE!"},
        {"EXPON.INV(0.5, 0)", "Err:#VALUE!"},
        {"BETA.DIST(0.5, 2, 2, TRUE, 1, 1)", "Err:#VALUE!"},
        {"BETA.DIST(1.5, 2, 2, TRUE)", "Err:#VALUE!"},
        {"BETA.DIST(0.5, 0, 2, TRUE)", "Err:#VALUE!"},
        {"BETA.INV(0.5, 2, 2, 3, 1)", "Err:#VALUE!"},
        {"GAMMA.DIST(1, 2, 0, TRUE)", "Err:#VALUE!"},
        {"GAMMA.DIST(1, 2, \"inf\", TRUE)", "Err:#VALUE!"},
        {"GAMMA.DIST(-1, 2, 1, FALSE)", "Err:#VALUE!"},
        {"GAMMA.DIST(-1, 2, 1, TRUE)", "Ok:0"},
        {"LOGNORM.DIST(0, 0, 1, FALSE)", "Err:#VALUE!"},
        {"LOGNORM.DIST(0, 0, 1, TRUE)", "Ok:0"},
        {"WEIBULL.DIST(-1, 2, 3, FALSE)", "Err:#VALUE!"},
        {"WEIBULL.DIST(-1, 2, 3, TRUE)", "Ok:0"},
        {"UNIF.DIST(1, 2, 2, TRUE)", "Err:#VALUE!"},
        {"UNIF.DIST(1, \"-inf\", 2, TRUE)", "Err:#VALUE!"},
        {"UNIF.INV(0, 1, 3)", "Ok:1"},
        {"UNIF.INV(1, 1, 3)", "Ok:3"},
        {"CAUCHY.DIST(1, 0, -1, TRUE)", "Err:#VALUE!"},
        {"BINOM.DIST(-1, 10, 0.5, TRUE)", "Err:#VALUE!"},
        {"BINOM.DIST(1, -10, 0.5, TRUE)", "Err:#VALUE!"},
        {"BINOM.DIST(1, 10, 1.5, TRUE)", "Err:#VALUE!"},
        {"BINOM.DIST(11, 10, 0.5, TRUE)", "Ok:1"},
        {"BINOM.DIST(11, 10, 0.5, FALSE)", "Ok:0"},
        {"BINOM.INV(10, 0.5, 2)", "Err:#VALUE!"},
        {"POISSON.DIST(-1, 2, TRUE)", "Err:#VALUE!"},
        {"POISSON.DIST(1, 0, TRUE)", "Err:#VALUE!"},
        {"POISSON.DIST(1, \"nan\", TRUE)", "Err:#VALUE!"},
        {"NEGBINOM.DIST(1, 0, 0.5, TRUE)", "Err:#VALUE!"},
        {"NEGBINOM.DIST(-1, 2, 0.5, TRUE)", "Err:#VALUE!"},
        {"GEOM.DIST(0, 0.5, TRUE)", "Err:#VALUE!"},
        {"GEOM.DIST(1, 0, TRUE)", "Err:#VALUE!"},
        {"GEOM.DIST(1, 1, FALSE)", "Ok:1"},
        {"HYPGEOM.DIST(1, 5, 10, 8, FALSE)", "Err:#VALUE!"},
        {"HYPGEOM.DIST(1, 12, 5, 10, FALSE)", "Err:#VALUE!"},
        {"HYPGEOM.DIST(-1, 5, 5, 10, FALSE)", "Err:#VALUE!"},
        {"HYPGEOM.DIST(6, 5, 5, 10, FALSE)", "Ok:0"},
        {"HYPGEOM.DIST(6, 5, 5, 10, TRUE)", "Ok:1"},
        {"HYPGEOM.INV(2, 5, 5, 10)", "Err:#VALUE!"},
    };
    expect_all(cases, book.context());
}

}  // namespace
