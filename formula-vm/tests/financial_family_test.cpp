// The financial family on the general path: the closed forms of the
// annuity functions with their degenerate cases, IRR, RATE and XIRR through
// the shared rate solver, dated cash flows with ISO and numeric dates (a
// list of both refused), the argument readers (missing, blank, error and
// text arguments) and the names the family leaves to others.
#include "family_fixture.h"
#include "formula-vm/functions/financial.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

double number(const std::string& shown) {
    EXPECT_EQ(shown.rfind("Ok:", 0), 0u) << shown;
    return std::strtod(shown.c_str() + 3, nullptr);
}

TEST(FinancialFamily, ExactResults) {
    Book book;
    book.set("E1", "").set("E2", "#N/A").set("E3", "=1/0");
    const auto ctx = book.context();
    const Case cases[] = {
        // -1073.64324602427796... in 50-digit arithmetic.
        {"PMT(0.05/12, 360, 200000)", "Ok:-1073.643246024278"},
        {"PMT(0, 12, 1200)", "Ok:-100"},
        {"PMT(0.01, 0, 100)", "Err:#NUM!"},
        {"IPMT(0.01, 2, 12, 1000, 0, 1)", "Ok:-9.120309022986717"},
        {"IPMT(0.01, 1, 12, 1000, 0, 1)", "Ok:0"},
        {"IPMT(0.01, 1, 12, 1000)", "Ok:-10"},
        {"IPMT(0.01, 0, 12, 1000)", "Err:#NUM!"},
        {"IPMT(0.01, 13, 12, 1000)", "Err:#NUM!"},
        {"IPMT(0, 3, 12, 1000)", "Ok:0"},
        {"FV(0, 10, -100)", "Ok:1000"},
        {"PV(0, 10, -100, 50)", "Ok:950"},
        {"NPER(0, 0, 100)", "Err:#DIV/0!"},
        {"NPER(0, -10, 100)", "Ok:10"},
        {"NPER(0.05, -100, 3000)", "Err:#NUM!"},
        {"NPER(0.05, 100, 1000)", "Ok:-8.310386222520567"},
        {"RATE(12, 100, 1000)", "Err:#NUM!"},
        {"NPV(0.1)", "Err:#ARG!"},
        {"NPV(-1, 100)", "Err:#NUM!"},
        {"NPV(0.1, \"x\")", "Ok:0"},
        // Optional arguments: blank is the default, an error passes on.
        {"PMT(0.01, 12, 1000, 0, \"\")", "Ok:" "-88.8487886783417"},
        {"PMT(0.01, 12, 1000, 0, E1)", "Ok:" "-88.8487886783417"},
        {"PMT(0.01, 12, 1000, 1/0)", "Err:#DIV/0!"},
        {"PMT(0.01, 12, 1000, E2)", "Err:#N/A"},
        {"PMT(0.01, 12, 1000, E3)", "Err:#DIV/0!"},
        {"PMT(0.01, 12, 1000, \"abc\")", "Err:#VALUE!"},
        // Leading and required arguments read errors as texts that are no
        // number.
        {"PMT(1/0, 12, 1000)", "Err:#DIV/0!"},
        {"PMT(\"abc\", 12, 1000)", "Err:#VALUE!"},
        {"PMT(\"true\", 1, -1)", "Ok:2"},
        {"PMT(0.01, 12)", "Err:#ARG!"},
        {"PMT(0.01)", "Err:#ARG!"},
        {"PV(0.05, 10)", "Err:#ARG!"},
        {"FV(0.05)", "Err:#ARG!"},
        {"IRR()", "Err:#ARG!"},
        {"XNPV(0.1, E1)", "Err:#ARG!"},
        {"XIRR(E1)", "Err:#ARG!"},
        {"RATE()", "Err:#ARG!"},
        {"PMTX(1, 2, 3)", "Err:#NAME?"},
        {"PM(1, 2, 3)", "Err:#NAME?"},
    };
    expect_all(cases, ctx);
    // The root of 1000*(1+r)^12 - 100*((1+r)^12 - 1)/r in 50-digit
    // arithmetic, to within a few units of its last place.
    EXPECT_NEAR(number(run("RATE(12, -100, 1000)", ctx)), 0.0292285407691336945, 2e-17);
}

TEST(FinancialFamily, ApproximateResults) {
    Book book;
    book.set("A1", "-100").set("A2", "50").set("A3", "60").set("B1", "-100").set("B2", "110");
    book.set("C1", "100").set("C2", "200");
    const auto ctx = book.context();
    EXPECT_NEAR(number(run("PMT(0.01, 12, 1000)", ctx)), -88.85, 0.005);
    EXPECT_NEAR(number(run("PV(0.05, 10, -100)", ctx)), 772.17, 0.005);
    EXPECT_NEAR(number(run("NPER(0.05, -100, 1000)", ctx)), 14.21, 0.005);
    EXPECT_NEAR(number(run("NPV(0.1, 100, 100)", ctx)), 173.55, 0.005);
    EXPECT_NEAR(number(run("NPV(0.1, A2:A3, 100)", ctx)), 50 / 1.1 + 60 / 1.21 + 100 / 1.331, 1e-9);
    EXPECT_NEAR(number(run("IRR(A1:A3)", ctx)), 0.06394, 1e-5);
    EXPECT_NEAR(number(run("IRR(B1:B2)", ctx)), 0.1, 1e-9);
    EXPECT_NEAR(number(run("IRR(A1:A3, -5)", ctx)), 0.06394, 1e-5);
    EXPECT_EQ(run("IRR(C1:C2)", ctx), "Err:#NUM!");
    EXPECT_EQ(run("IRR(A1:A3, 1/0)", ctx), "Err:#DIV/0!");
    EXPECT_NEAR(number(run("RATE(10, 0, -100, 200)", ctx)), std::pow(2.0, 0.1) - 1, 1e-10);
    EXPECT_NEAR(number(run("RATE(10, -100, 800)", ctx)), 0.042775, 1e-6);
    EXPECT_NEAR(number(run("PPMT(0.01, 1, 12, 1000)", ctx)), number(run("PMT(0.01, 12, 1000)", ctx)) + 10, 1e-12);
    EXPECT_EQ(run("PPMT(0.01, 13, 12, 1000)", ctx), "Err:#NUM!");
    // FV and PV undo each other.
    const double fv = number(run("FV(0.04, 8, -50, -300, 1)", ctx));
    EXPECT_NEAR(number(run("PV(0.04, 8, -50, " + std::to_string(fv) + ", 1)", ctx)), -300, 1e-4);
}

TEST(FinancialFamily, DatedCashFlows) {
    Book book;
    const char* values[] = {"-10000", "2750", "4250", "3250", "2750"};
    const char* dates[] = {"2008-01-01", "2008-03-01", "2008-10-30", "2009-02-15", "2009-04-01"};
    for (int i = 0; i < 5; ++i) {
        book.at(static_cast<std::uint64_t>(i), 0, values[i]);
        book.at(static_cast<std::uint64_t>(i), 1, dates[i]);
    }
    book.set("C1", "-1000").set("C2", "1100").set("D1", "2023-01-01").set("D2", "2024-01-01");
    book.set("E1", "0").set("E2", "365").set("F1", "2023-01-01").set("F2", "45292");
    book.set("G1", "100").set("G2", "200").set("H1", "2023-01-01").set("H2", "soon").set("H3", "01/02/2023");
    book.set("I1", "2023-01-01").set("I3", " 2024-01-01 ");
    const auto ctx = book.context();
    EXPECT_NEAR(number(run("XIRR(A1:A5, B1:B5)", ctx)), 0.37336253351883, 1e-9);
    EXPECT_NEAR(number(run("XIRR(A1:A5, B1:B5, 0.5)", ctx)), 0.37336253351883, 1e-9);
    EXPECT_NEAR(number(run("XIRR(C1:C2, D1:D2)", ctx)), 0.1, 1e-9);
    const Case cases[] = {
        {"XNPV(1, C1:C2, D1:D2)", "Ok:-450"},
        {"XNPV(1, C1:C2, E1:E2)", "Ok:-450"},
        // Blank cells among the dates are dropped; the text is trimmed.
        {"XNPV(1, C1:C2, I1:I3)", "Ok:-450"},
        {"XNPV(0.1, C1:C2, F1:F2)", "Err:#VALUE!"},
        {"XNPV(0.1, C1:C2, H1:H2)", "Err:#VALUE!"},
        {"XNPV(0.1, C1:C2, H3)", "Err:#VALUE!"},
        {"XNPV(0.1, C1:C2, D1)", "Err:#NUM!"},
        {"XNPV(-1, C1:C2, D1:D2)", "Err:#NUM!"},
        {"XNPV(0.1, Z1:Z2, D1:D2)", "Err:#NUM!"},
        {"XIRR(G1:G2, D1:D2)", "Err:#NUM!"},
        {"XIRR(A1:A3, D1:D2)", "Err:#NUM!"},
        {"XIRR(C1:C2, H1:H2)", "Err:#VALUE!"},
        {"XIRR(C1:C2, D1:D2, 1/0)", "Err:#DIV/0!"},
    };
    expect_all(cases, ctx);
}

TEST(FinancialFamily, RateSolverPhases) {
    // Newton from the guess meets the tolerance at once.
    EXPECT_EQ(functions::financial::solve_rate([](double r) { return r - 0.25; }, 0.25), 0.25);
    // A function Newton cannot follow (flat at the guess) is found by the
    // scan and bisection.
    const auto step = functions::financial::solve_rate([](double r) { return r < 2 ? -1.0 : 1.0; }, 0.1);
    ASSERT_TRUE(step);
    EXPECT_NEAR(*step, 2, 1e-9);
    // No sign change below 10.
    EXPECT_FALSE(functions::financial::solve_rate([](double r) { return r * r + 1; }, 0.1));
    // A guess at or below -0.99 starts at -0.99.
    const auto low = functions::financial::solve_rate([](double r) { return r + 0.5; }, std::nan(""));
    ASSERT_TRUE(low);
    EXPECT_NEAR(*low, -0.5, 1e-9);
}

}  // namespace
