// The effect-size and power family on the general path: argument order and
// defaults of the POWER.* functions (alpha, tails, whole-number
// parameters), sample sizes rounded up, failures as "#NUM! " with the
// solver's message, the family's hold on every POWER. name, and the COHEN.*
// and FISHER.Z conversions over cells and ranges.
#include "family_fixture.h"
#include "formula-vm/duck.h"
#include "formula-vm/functions/power_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

double value_of(const std::string& out) {
    EXPECT_EQ(out.rfind("Ok:", 0), 0u) << out;
    return std::strtod(out.c_str() + 3, nullptr);
}

TEST(PowerFamily, MatchesReferenceValues) {
    // R pwr 1.3: pwr.t.test, pwr.t2n.test, pwr.anova.test, pwr.f2.test,
    // pwr.chisq.test, pwr.2p.test, pwr.p.test; the correlation family by its
    // own Fisher-z formula.
    struct Reference {
        const char* formula;
        double expected;
        double tolerance;
    };
    const Reference refs[] = {
        {"POWER.T1(0.5, 30)", 0.75396471574385193, 1e-9},
        {"POWER.T1(0.5, 30, 0.05, 1)", 0.848254190929147, 1e-9},
        {"POWER.T1(0.5, 30, 0.05, 3)", 0.75396471574385193, 1e-9},
        {"POWER.T1(0.8, 10, 0.01)", 0.30969791554370873, 1e-9},
        {"POWER.T2(0.5, 64, 64)", 0.80145955792232759, 1e-9},
        {"POWER.T2(0.6, 20, 35, 0.05, 1)", 0.6801836901442968, 1e-9},
        {"POWER.ANOVA(0.25, 4, 20)", 0.42039009069463584, 1e-8},
        {"POWER.ANOVA(0.4, 3.7, 10, 0.01)", 0.2071116613409705, 1e-8},  // k truncated to 3
        {"POWER.F2(0.15, 3, 50)", 0.62225824006566932, 1e-8},
        {"POWER.CHISQ(0.3, 4, 100)", 0.66348607175139585, 1e-8},
        {"POWER.PROP2(0.3, 80)", 0.47510087057263811, 1e-9},
        {"POWER.PROP1(0.2, 150, 0.05, 1)", 0.78948515268692221, 1e-9},
        {"POWER.R(0.3, 84)", 0.80010068873320839, 1e-12},
        {"POWER.T2.MDE(64, 0.8)", 0.49906917796577555, 1e-8},
        {"POWER.ANOVA.MDE(3, 20, 0.9)", 0.47161964032350762, 1e-8},
        {"POWER.CHISQ.MDE(2, 200, 0.8)", 0.21948449680980009, 1e-8},
        {"POWER.PROP2.MDE(100, 0.8)", 0.39620349592920545, 1e-8},
        {"POWER.R.MDE(50, 0.8)", 0.3839926044453893, 1e-8},
    };
    const Book book;
    const auto ctx = book.context();
    for (const Reference& r : refs) EXPECT_NEAR(value_of(run(r.formula, ctx)), r.expected, r.tolerance) << r.formula;
}

TEST(PowerFamily, SampleSizesAreRoundedUp) {
    const Book book;
    const Case cases[] = {
        {"POWER.T2.N(0.5, 0.8)", "Ok:64"},          // 63.7656...
        {"POWER.T1.N(0.5, 0.8)", "Ok:34"},          // 33.367...
        {"POWER.ANOVA.N(0.25, 4, 0.8)", "Ok:45"},   // 44.599...
        {"POWER.F2.N(0.15, 3, 0.8)", "Ok:73"},      // residual df 72.706...
        {"POWER.CHISQ.N(0.3, 4, 0.8)", "Ok:133"},   // 132.614...
        {"POWER.PROP2.N(0.3, 0.8)", "Ok:175"},      // 174.419...
        {"POWER.PROP1.N(0.2, 0.9, 0.05, 1)", "Ok:215"},
        {"POWER.R.N(0.3, 0.8)", "Ok:84"},           // 83.979...
    };
    expect_all(cases, book.context());
}

TEST(PowerFamily, FailuresAndArguments) {
    Book book;
    book.set("A1", "0.5").set("A2", "x");
    const Case cases[] = {
        {"POWER.T1.N(0.5, 1.5)", "Err:#NUM! power must be in (0, 1)"},
        {"POWER.T1(0.5, 30, 0)", "Err:#NUM! alpha must be in (0, 1)"},
        {"POWER.T1(0.5, 1)", "Err:#NUM! n must be ≥ 2"},
        {"POWER.R(0.5, 3)", "Err:#NUM! n must be > 3"},
        {"POWER.R(1, 30)", "Err:#NUM! |r| must be < 1"},
        {"POWER.ANOVA(0.25, 1, 20)", "Err:#NUM! need k ≥ 2 and n ≥ 2"},
        {"POWER.ANOVA(0.25, -3, 20)", "Err:#NUM! need k ≥ 2 and n ≥ 2"},  // k clamped to 0
        {"POWER.ANOVA.N(0.25, 1, 0.8)", "Err:#NUM! solver did not converge"},
        {"POWER.CHISQ(0.3, 0, 100)", "Err:#NUM! need df ≥ 1 and n ≥ 1"},
        {"POWER.F2(0.15, 0, 50)", "Err:#NUM! need u ≥ 1 and v ≥ 1"},
        // Required arguments: missing "#ARG!", unreadable "#VALUE!", in order.
        {"POWER.T1(0.5)", "Err:#ARG!"},
        {"POWER.T1(A2, 30)", "Err:#VALUE!"},
        {"POWER.T1(\"x\")", "Err:#VALUE!"},
        {"POWER.T2(0.5, 64)", "Err:#ARG!"},
        {"POWER.CHISQ.MDE(2, 200)", "Err:#ARG!"},
        // Every POWER. name is the family's.
        {"POWER.XYZ(1, 2)", "Err:#NAME?"},
        {"POWER.T3(0.5, 30)", "Err:#NAME?"},
    };
    expect_all(cases, book.context());
}

TEST(PowerFamily, DefaultsAndCellArguments) {
    Book book;
    book.set("A1", "0.5").set("B1", "30").set("C1", "0.05");
    const auto ctx = book.context();
    const std::string plain = run("POWER.T1(0.5, 30)", ctx);
    // A missing alpha, or one that is not a number, is 0.05; the tails
    // default to two sides.
    for (const char* same : {"POWER.T1(0.5, 30, 0.05)", "POWER.T1(0.5, 30, \"x\")", "POWER.T1(A1, B1, C1, 2)",
                             "POWER.T1(A1:A2, B1)", "POWER.T1(0.5, 30, \"\", \"\")"}) {
        EXPECT_EQ(run(same, ctx), plain) << same;
    }
    EXPECT_NE(run("POWER.T1(0.5, 30, 0.01)", ctx), plain);
}

TEST(PowerFamily, TwoSidedUnlessTailsIsExactlyOne) {
    const Book book;
    const auto ctx = book.context();
    const double two = value_of(run("POWER.PROP1(0.2, 150)", ctx));
    const double one = value_of(run("POWER.PROP1(0.2, 150, 0.05, 1)", ctx));
    EXPECT_NEAR(one, 0.78948515268692221, 1e-9);
    for (const char* other : {"POWER.PROP1(0.2, 150, 0.05, 2)", "POWER.PROP1(0.2, 150, 0.05, 1.5)",
                              "POWER.PROP1(0.2, 150, 0.05, \"one\")", "POWER.PROP1(0.2, 150, 0.05, 0)"}) {
        EXPECT_EQ(value_of(run(other, ctx)), two) << other;
    }
    EXPECT_EQ(value_of(run("POWER.PROP1(0.2, 150, 0.05, \"1.0\")", ctx)), one);
}

// A JavaScript formula host that answers every name it is asked.
class PowerFamilyEchoHost : public duck::JsFormulaHost {
public:
    std::string call(std::string_view name, const std::vector<std::string>&) override {
        return "js:" + std::string(name);
    }
};

TEST(PowerFamily, UnknownPowerNamesNeverReachTheJavaScriptHost) {
    duck::set_formula_host(std::make_shared<PowerFamilyEchoHost>());
    const Book book;
    EXPECT_EQ(run("POWER.XYZ(1)", book.context()), "Err:#NAME?");
    EXPECT_EQ(run("SOMETHING.ELSE(1)", book.context()), "Ok:js:SOMETHING.ELSE");
    duck::set_formula_host(nullptr);
}

TEST(EffectSizeFamily, Conversions) {
    Book book;
    for (int r = 1; r <= 3; ++r) {
        book.set("A" + std::to_string(r), "4").set("B" + std::to_string(r), "4");
    }
    book.set("C1", "10").set("C2", "20").set("C3", "30").set("D1", "20").set("D2", "20").set("D3", "20");
    book.set("E1", "1").set("E2", "2").set("E3", "x").set("E4", "3").set("E5", "4");
    book.set("F1", "2").set("F2", "4").set("F3", "6").set("G1", "1").set("G2", "3").set("G3", "5").set("G4", "7");
    const Case cases[] = {
        {"COHEN.F2(0.5)", "Ok:1"},
        {"FISHER.Z(0)", "Ok:0"},
        {"FISHER.Z(0.5)", "Ok:0.5493061443340548"},  // atanh(0.5)
        {"FISHER.Z(1)", "Ok:#NUM!"},
        {"COHEN.H(0.5, 0.5)", "Ok:0"},
        {"COHEN.H(0.5)", "Err:#ARG!"},
        {"COHEN.H(\"x\", 0.5)", "Err:#VALUE!"},
        {"COHEN.F.ETA(0.2)", "Ok:0.5"},
        {"COHEN.D(A1:A3, B1:B3)", "Err:#DIV/0!"},
        {"COHEN.D(A1:A3)", "Err:#ARG!"},
        {"COHEN.D(F1:F3, G1:G4)", "Ok:0"},
        {"COHEN.D.PAIRED(E1:E5)", "Ok:1.9364916731037085"},  // 2.5 / sqrt(5/3)
        {"COHEN.D.PAIRED(A1:A3)", "Err:#DIV/0!"},
        {"COHEN.D.PAIRED()", "Err:#ARG!"},
        {"COHEN.W(C1:C3, D1:D3)", "Ok:0.408248290463863"},
        {"COHEN.W(C1:C3, D1:D2)", "Err:#NUM!"},
        {"COHEN.W(C1:C3)", "Err:#ARG!"},
        {"COHEN.XYZ(1)", "Err:#NAME?"},
    };
    expect_all(cases, book.context());
}

}  // namespace
