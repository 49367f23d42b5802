// Formula functions typed into a sheet and recalculated, each family held to
// reference values worked out from the textbook definitions (annuity and
// discounting formulas, day counts, interpolated quantiles, the normal, t,
// chi-square, F, binomial and Poisson laws): loans and cash flows, dates and
// day counts, lookups and criteria, ranks and order statistics, rounding,
// the distributions, SEARCH's wildcards and the regular expressions.
#include "datatable/tests/settled_sheet.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/functions/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace datatable {
namespace {

using FunctionValuesSheet = testing::TypedSheet;
using testing::number;

struct NumberCase {
    const char* formula;
    double value;
};

struct ShownCase {
    const char* formula;
    const char* shown;
};

void expect_numbers(FunctionValuesSheet& s, const NumberCase* begin, const NumberCase* end, double relative) {
    for (const NumberCase* c = begin; c != end; ++c) {
        const double got = number(s.eval(c->formula));
        EXPECT_NEAR(got, c->value, relative * std::max(1.0, std::fabs(c->value))) << c->formula;
    }
}

template <std::size_t N>
void expect_numbers(FunctionValuesSheet& s, const NumberCase (&cases)[N], double relative) {
    expect_numbers(s, cases, cases + N, relative);
}

template <std::size_t N>
void expect_shown(FunctionValuesSheet& s, const ShownCase (&cases)[N]) {
    for (const ShownCase& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
}

// E1:E4 a cash flow, F1:F4 its dates; D1:D2 two Monday holidays.
void type_cash_flows(FunctionValuesSheet& s) {
    s.column('E', {"-1000", "300", "400", "500"});
    s.column('F', {"2023-01-01", "2023-06-01", "2023-12-01", "2024-06-01"});
    s.column('D', {"2024-01-08", "2024-01-15"});
}

TEST(FunctionValues, LoanFunctionsMatchTheAnnuityFormulas) {
    FunctionValuesSheet s;
    // payment = -(pv*F + fv)*r / ((1 + r*type)*(F - 1)), F = (1 + r)^n; the
    // rest follow from the same equation.
    const NumberCase closed[] = {
        {"PMT(0.05/12,360,200000)", -1073.643246024278},
        {"PMT(0.01,12,1000,0,1)", -87.96909770132838},
        {"PMT(0.01,12,1000,500,1)", -127.00315150248763},
        {"PMT(0,12,1200,100,1)", -108.33333333333333},
        {"PMT(0.01,12,1000,0,\"\")", -88.8487886783417},
        {"IPMT(0.01,2,12,1000,0,1)", -9.120309022986717},
        {"IPMT(0.01,5,12,1000)", -6.798422996016727},
        {"IPMT(0.01,12,12,1000)", -0.879690977013288},
        {"PPMT(0.01,1,12,1000)", -78.84878867834166},
        {"PPMT(0.01,5,12,1000,0,1)", -81.23798582408409},
        {"PPMT(0,3,12,1200)", -100},
        {"FV(0.01,12,-100)", 1268.2503013196979},
        {"FV(0.01,12,-100,-1000,1)", 2407.7578344648646},
        {"FV(0,12,-100,-1000)", 2200},
        {"PV(0.01,12,-100)", 1125.5077473484637},
        {"PV(0.01,12,-100,0,1)", 1136.762824821948},
        {"PV(0,12,-100,-50)", 1250},
        {"NPER(0.01,-100,1000)", 10.58864445942323},
        {"NPER(0.01,-100,1000,0,1)", 10.478145085116816},
        {"NPER(0,-100,1000)", 10},
    };
    expect_numbers(s, closed, 1e-12);
    // Roots of the annuity equation, found by bisection to well below the
    // solver's own tolerance.
    const NumberCase roots[] = {
        {"RATE(12,-100,1000)", 0.02922854076913372},
        {"RATE(12,-100,1000,0,1)", 0.035031530362277186},
        {"RATE(10,0,-100,200)", 0.07177346253629313},
        {"RATE(12,-100,1000,0,0,-0.5)", 0.02922854076913372},
    };
    expect_numbers(s, roots, 1e-9);
    const ShownCase failures[] = {
        {"PMT(0.01,0,100)", "#NUM!"},
        {"IPMT(0.01,13,12,1000)", "#NUM!"},
        {"IPMT(0.01,0.5,12,1000)", "#NUM!"},
        {"RATE(12,100,1000)", "#NUM!"},
        {"PMT(0.01,12)", "#ARG!"},
        {"PMT(\"x\",12,1000)", "#VALUE!"},
    };
    expect_shown(s, failures);
    EXPECT_EQ(number(s.eval("IPMT(0.01,1,12,1000,0,1)")), 0);
}

// A rate between -100% and 0 is a falling balance, the same closed forms
// with 1 + rate below 1; over a negative nper (1 + rate)^nper runs past the
// largest double while the payment and the present value stay finite:
// PMT(-0.5,-2000,1000) is 500*2^2000/(2^2000 - 1), which is 500 to every
// digit a double holds. Values worked out in exact fractions.
TEST(FunctionValues, LoanFunctionsTakeAFallingRate) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"PMT(-0.5,-2000,1000)", 500},
        {"PMT(-0.5,-2000,1000,0,1)", 1000},
        {"PMT(-0.9,-400,1000,50)", 900},
        {"PV(-0.5,-2000,-100)", -200},
        {"PV(-0.9,-400,-100,0,1)", -11.11111111111111},
        {"PMT(-0.1,12,1000)", -39.35913625763691},
        {"PV(-0.1,12,-100)", 2540.7061614721497},
        {"FV(-0.1,12,-100)", 717.570463519},
        {"IPMT(-0.1,3,12,1000)", 73.52176411104898},
        {"PPMT(-0.1,3,12,1000)", -112.8809003686859},
        {"NPER(-0.1,-100,1000)", 6.578813478960583},
    };
    expect_numbers(s, cases, 1e-12);
}

TEST(FunctionValues, CashFlowFunctionsDiscountEachFlowByItsPeriodOrDate) {
    FunctionValuesSheet s;
    type_cash_flows(s);
    const NumberCase closed[] = {
        {"NPV(0.1,-1000,300,400,500)", -19.124376750222098},
        {"NPV(0.1,E1:E4)", -19.124376750222098},
        // Days from the first date over 365: 151, 334 and 517 days.
        {"XNPV(0.1,E1:E4,F1:F4)", 91.85067106606613},
    };
    expect_numbers(s, closed, 1e-12);
    const NumberCase roots[] = {
        {"IRR(E1:E4)", 0.08896339469335002},
        {"IRR(E1:E4,0.5)", 0.08896339469335002},
        {"XIRR(E1:E4,F1:F4)", 0.20364385485764347},
        {"XIRR(E1:E4,F1:F4,-0.5)", 0.20364385485764347},
    };
    expect_numbers(s, roots, 1e-9);
    // No sign change, no root; lists of different lengths; a rate of -1.
    const ShownCase failures[] = {
        {"IRR(E2:E4)", "#NUM!"},
        {"XIRR(E1:E3,F1:F4)", "#NUM!"},
        {"XNPV(0.1,E1:E3,F1:F4)", "#NUM!"},
        {"XNPV(-1,E1:E4,F1:F4)", "#NUM!"},
        {"NPV(-1,E1:E4)", "#NUM!"},
    };
    expect_shown(s, failures);
}

// At small rates the annuity functions keep their digits: (1 + r)^n - 1 is
// taken through log1p and expm1, not by rounding 1 + r and subtracting 1
// again, which turned FV(1e-15,12,-100) into 1332.27, NPER(1e-15,-100,1000)
// into 9 and FV(1e-300,12,-100) into 0, and cost PMT(1e-6,12,1000) its last
// four shown digits. References from the closed forms in 1000-digit decimal
// arithmetic.
TEST(FunctionValues, AnnuitiesAtSmallRatesKeepTheirDigits) {
    FunctionValuesSheet s;
    s.type("A1", "0.000001");
    s.type("A2", "1E-10");
    const NumberCase cases[] = {
        {"PMT(A1,12,1000)", -83.33387500099306},
        {"PMT(A1,360,200000,0,1)", -555.6552836780004},
        {"FV(A1,12,-100)", 1200.0066000220002},
        {"PV(A1,12,-100)", 1199.9922000364},
        {"NPER(A1,-100,1000)", 10.000055000357502},
        {"PMT(A2,12,1000)", -83.3333333875},
        {"PMT(A2,360,200000,0,1)", -555.5555655277778},
        {"FV(A2,12,-100)", 1200.00000066},
        {"PV(A2,12,-100)", 1199.99999922},
        {"NPER(A2,-100,1000)", 10.0000000055},
        {"PMT(1E-15,12,1000)", -83.33333333333387},
        {"FV(1E-15,12,-100)", 1200.0000000000066},
        {"PV(1E-15,12,-100)", 1199.9999999999923},
        {"NPER(1E-15,-100,1000)", 10.000000000000055},
        {"PMT(1E-300,360,200000,0,1)", -555.5555555555555},
        {"FV(1E-300,12,-100)", 1200.0},
        {"PV(1E-300,12,-100)", 1200.0},
        {"NPER(1E-300,-100,1000)", 10.0},
        // Interest of the fifth payment: -r times the balance after four.
        {"IPMT(1E-9,5,12,1000)", -6.66666668e-7},
        {"PPMT(1E-9,5,12,1000)", -83.33333320833333},
        {"RATE(12,-83.3333333875,1000)", 1e-10},
    };
    expect_numbers(s, cases, 1e-13);
    // A base of 0 or below keeps its exact integral powers.
    const ShownCase bases[] = {
        {"FV(-1,12,100)", "-100"},
        {"FV(-2,3,100)", "-100"},
        {"PMT(-1,12,100)", "0"},
    };
    expect_shown(s, bases);
}

// The interest of a late payment on a long loan is a small part of a balance
// that IPMT took as the difference of two terms growing like (1 + r)^n: the
// last of 360 payments at 10% showed interest of -12.8 instead of -9.09, the
// last of 300 at 20% 13743895347.2 instead of -33.33, and 2% over 480 lost its
// last three shown digits. Past the largest double, (1 + r)^n made PMT, PV,
// IPMT, PPMT and RATE #NUM! where the answer is finite. References from the
// closed forms in exact rational arithmetic.
TEST(FunctionValues, LoanSchedulesKeepTheirDigitsOverLongTerms) {
    FunctionValuesSheet s;
    const NumberCase schedule[] = {
        {"IPMT(0.1,360,360,1000)", -9.090909090909102},
        {"PPMT(0.1,360,360,1000)", -90.90909090909102},
        {"IPMT(0.2,300,300,1000)", -33.333333333333336},
        {"PPMT(0.2,300,300,1000)", -166.66666666666666},
        {"IPMT(0.02,480,480,100000)", -39.218606455115015},
        {"PPMT(0.02,480,480,100000)", -1960.9303227557507},
        {"IPMT(0.01,360,360,100000,0,1)", -10.083448651362655},
        {"PPMT(0.01,360,360,100000,0,1)", -1008.3448651362655},
        {"IPMT(0.05,1000,1000,1000)", -2.380952380952381},
        // Early and middle periods, a future value and a negative rate.
        {"IPMT(0.01,5,12,1000,500,1)", -5.146172766361475},
        {"IPMT(-0.05,5,12,1000,200)", 25.786208505254518},
        {"IPMT(0.01,12,12,1000)", -0.8796909770132842},
    };
    for (const NumberCase& c : schedule) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-13 * std::fabs(c.value)) << c.formula;
    }
    // (1.05)^20000 and beyond overflow a double; the answers do not.
    const NumberCase long_terms[] = {
        {"PMT(0.05,1000000,1000)", -50},
        {"PMT(0.05,20000,1000,0,1)", -47.61904761904762},
        {"PV(0.05,100000,-100)", 2000},
        {"PV(0.05,100000,-100,1000,1)", 2100},
        {"IPMT(0.05,19999,20000,1000)", -4.648526077097506},
        {"PPMT(0.05,19999,20000,1000)", -45.35147392290249},
        {"IPMT(0.05,20000,20000,1000,500,1)", 20.408163265306122},
        {"PPMT(0.05,20000,20000,1000,500,1)", -68.02721088435374},
        // 1000 = 60/r and 1000 = 60*(1 + r)/r, to the solver's tolerance.
        {"RATE(20000,-60,1000)", 0.06},
        {"RATE(20000,-60,1000,0,1)", 60.0 / 940},
        {"RATE(100000,-50.0001,1000)", 0.0500001},
    };
    expect_numbers(s, long_terms, 1e-12);
}

// Where the money grows many times over, (1 + r)^n taken as exp(n*ln(1 + r))
// carries the rounding of n*ln(1 + r) times itself into the answer:
// FV(1,70,-1), which is 2^70 - 1, showed 1180591620717405929472, and the
// others lost their 14th or 15th digit. The rates are exact binary
// fractions, so the references are exact rational arithmetic on the closed
// forms: FV = -pmt*((1 + r)^n - 1)/r (times 1 + r when paid at the start),
// PMT = -(pv*(1 + r)^n + fv)*r/((1 + r)^n - 1).
TEST(FunctionValues, AnnuitiesThatGrowManyTimesOverKeepTheirDigits) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"FV(1,70,-1)", 1180591620717411303423.0},
        {"FV(0.25,100,-10)", 196363738571.90906},
        {"FV(0.125,300,-100)", 1.7735634134395113e+18},
        {"FV(0.0625,600,-100,0,1)", 1.0661348866080592e+19},
        {"FV(0.03125,1200,-10)", 3.4826020224934794e+18},
        {"PMT(0.25,100,-1,1000000000000)", -50.67589941868501},
    };
    for (const NumberCase& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 5e-16 * std::fabs(c.value)) << c.formula;
    }
    // A whole number past 10^15 is shown in full: every digit is read.
    EXPECT_EQ(s.shown("FV(1,70,-1)"), "1180591620717411303424");
}

// Flows that never change sign have no rate of return: every discounted term
// keeps its sign for every rate above -1, so the sum is never 0. Zeros and
// blanks alone have none either, and neither has an annuity whose payment,
// present and future value all point one way.
TEST(FunctionValues, RatesOfFlowsWithoutASignChangeAreNumErrors) {
    FunctionValuesSheet s;
    s.column('A', {"0", "100", "200"});
    s.column('B', {"0", "0", "0"});
    s.column('C', {"-100", "0", "-10"});
    s.column('D', {"2023-01-01", "2024-01-01", "2025-01-01"});
    s.column('G', {"100", "-50", "-60"});
    const ShownCase cases[] = {
        {"IRR(A1:A3)", "#NUM!"},
        {"IRR(B1:B3)", "#NUM!"},
        {"IRR(C1:C3)", "#NUM!"},
        {"IRR(K1:K3)", "#NUM!"},
        {"XIRR(A1:A3,D1:D3)", "#NUM!"},
        {"XIRR(B1:B3,D1:D3)", "#NUM!"},
        {"XIRR(C1:C3,D1:D3,-0.5)", "#NUM!"},
        {"RATE(12,0,100)", "#NUM!"},
        {"RATE(12,0,0)", "#NUM!"},
        {"RATE(12,-10,-100,-5,1)", "#NUM!"},
    };
    expect_shown(s, cases);
    // A payment first and receipts later keep their rates; so does an
    // annuity whose amounts differ in sign.
    const NumberCase rates[] = {
        {"IRR(G1:G3)", 0.06394102980498528},
        {"RATE(12,10,100,-500)", 0.09395779410107286},
        {"RATE(12,-100,1000)", 0.02922854076913372},
    };
    expect_numbers(s, rates, 1e-9);
}

// A loan paid at the start of each period without a future value has a sum
// that tends to 0 as the rate runs down to -1, and flows that open with a 0
// have one that tends to 0 as the rate grows: neither end is the rate. The
// roots are those of the annuity equation and the discounted sums, found by
// bisection.
TEST(FunctionValues, RatesAreRootsOfTheFlowsNotLimitsOfTheirSums) {
    FunctionValuesSheet s;
    s.column('A', {"0", "100", "-50"});
    s.column('B', {"2023-01-01", "2024-01-01", "2025-01-01"});
    s.column('C', {"0", "0", "-1000", "300", "400", "500"});
    const NumberCase rates[] = {
        {"RATE(10,-500,1000,0,1)", 0.9980294702622863},
        {"RATE(30,-250,1000,0,1)", 0.3332538261398834},
        {"RATE(40,-300,1000,0,1)", 0.42857103876284597},
        {"RATE(5,-300,1000,0,1)", 0.2567933694012542},
        // 100 now against 50 a period later: 1 + r = 0.5.
        {"IRR(A1:A3)", -0.5},
        {"IRR(C1:C6)", 0.08896339469335002},
        // 366 days from 2024-01-01 to 2025-01-01: (1 + r)^(366/365) = 0.5.
        {"XIRR(A1:A3,B1:B3)", -0.499052180393882},
    };
    expect_numbers(s, rates, 1e-9);
}

// A rate is the root of its sum to the digits a cell shows. The solver used
// to stop where the sum first fell below its tolerance, which leaves the rate
// off by that tolerance over the slope: IRR of -100, 230, -132 from the guess
// 0.25 showed 0.20000000014 for 0.2, and IRR of -1, 0, 0, 500 showed
// 6.93700525895 for 500^(1/3) - 1. References: the exact roots, and the
// annuity's root by bisection in 50-digit decimals.
TEST(FunctionValues, RatesAreFoundToTheDigitsShown) {
    FunctionValuesSheet s;
    s.column('A', {"-100", "230", "-132"});
    // 365 and 730 days after the first date: whole years for XIRR.
    s.column('B', {"2023-01-01", "2024-01-01", "2024-12-31"});
    s.column('C', {"-1", "0", "0", "500"});
    const NumberCase cases[] = {
        {"IRR(A1:A3)", 0.1},
        {"IRR(A1:A3,0.25)", 0.2},
        {"XIRR(A1:A3,B1:B3)", 0.1},
        {"XIRR(A1:A3,B1:B3,0.25)", 0.2},
        {"IRR(C1:C4)", 6.937005259840997},
        {"RATE(12,-100,1000)", 0.0292285407691336945},
        {"RATE(10,0,-100,200)", 0.07177346253629316},
    };
    for (const NumberCase& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-14 * c.value) << c.formula;
    }
}

// A rate below 1 is taken on to its own last digits. The polishing steps
// stopped at any step under 1e-15, a unit of the 15th digit of a rate of 1
// but of the 13th of a monthly one: RATE(120,-55.91,5000) showed
// 0.005132393614945451 for 0.0051323936149451013 and
// RATE(48,-250,10000,-1000) 0.01047403489836044 for 0.01047403489835973.
// References: the roots of the annuity sums in 50-digit arithmetic.
TEST(FunctionValues, RatesBelowOneKeepTheirOwnLastDigits) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"RATE(120,-55.91,5000)", 0.0051323936149451012547},
        {"RATE(25,-2000,25000,-10000)", 0.070594327391706063876},
        {"RATE(60,-200,10000)", 0.0061834131612539633251},
        {"RATE(36,-300,10000,0,1)", 0.0044690238300625119095},
        {"RATE(48,-250,10000,-1000)", 0.010474034898359728131},
        {"RATE(360,-1000,150000)", 0.0058502533767596622571},
    };
    for (const NumberCase& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 2e-15 * c.value) << c.formula;
    }
}

// The rate of return of monthly flows keeps its 15th digit. The discounted
// sum took 1 + r rounded to the nearest double, which moves a rate of 0.005
// by up to 2^-53 and makes the sum a staircase in r that the solver cannot
// resolve any closer: a loan of 200000 repaid by 240 payments of 1500
// showed 0.0054792349846879392 for 0.0054792349846879915. References: the
// flows are level, so their rate is the root of -pv + pmt*(1 - (1 + r)^-n)/r,
// solved in 50-digit arithmetic.
TEST(FunctionValues, RatesOfReturnOfMonthlyFlowsKeepTheirLastDigits) {
    FunctionValuesSheet s;
    struct Loan {
        char col;
        const char* pv;
        const char* payment;
        int payments;
        double rate;
    };
    const Loan loans[] = {
        {'A', "-10000", "200", 60, 0.006183413161253963325062},
        {'B', "-50000", "600", 120, 0.006456646344605919649821},
        {'C', "-200000", "1500", 240, 0.005479234984687991505378},
    };
    for (const Loan& l : loans) {
        std::vector<std::string> flows(static_cast<std::size_t>(l.payments) + 1, l.payment);
        flows[0] = l.pv;
        s.column(l.col, flows);
        const std::string range = std::string(1, l.col) + "1:" + l.col + std::to_string(l.payments + 1);
        EXPECT_NEAR(number(s.eval("IRR(" + range + ")")), l.rate, 2e-15 * l.rate) << range;
    }
}

// The rate of flows in thousandths or billionths of a unit is the rate of the
// same flows in whole units. The solver's tolerances on the discounted sum
// were fixed, so small amounts met them early: IRR of -1e-10, 2e-10 showed the
// guess 0.1 for the rate 1, RATE(48,-2e-9,8e-8) showed 0.0077015039 for
// 0.0077014725, IRR and XIRR of flows in thousandths lost their last shown
// digits, and so did IRR of -0.002, 0, 0, 1 (6.93700525895 for
// 500^(1/3) - 1). Amounts near 1e-200 made the scan's product of two sums
// underflow to 0, a sign change at every step, and IRR of -1e-200, 2e-200
// from the guess 9 showed -0.999999. References by bisection in 60-digit
// decimals, and the exact roots.
TEST(FunctionValues, RatesOfSmallAmountsAreTheRatesOfWholeOnes) {
    FunctionValuesSheet s;
    s.column('A', {"-0.001", "0.0002", "0.0003", "0.0004", "0.0005"});
    s.column('B', {"-1E-10", "2E-10"});
    s.column('F', {"-0.002", "0", "0", "1"});
    s.column('G', {"-1E-200", "2E-200"});
    s.column('C', {"2023-01-01", "2024-01-01"});
    s.column('D', {"-0.01", "0.00275", "0.00425", "0.00325", "0.00275"});
    s.column('E', {"2008-01-01", "2008-03-01", "2008-10-30", "2009-02-15", "2009-04-01"});
    const NumberCase cases[] = {
        {"IRR(A1:A5)", 0.12825726900167392},
        {"IRR(B1:B2)", 1},
        {"XIRR(B1:B2,C1:C2)", 1},
        // The flows -10000, 2750, 4250, 3250, 2750 over a million.
        {"XIRR(D1:D5,E1:E5)", 0.37336253351883153},
        {"RATE(48,-200,8000)", 0.0077014724882020439},
        {"RATE(48,-0.0002,0.008)", 0.0077014724882020439},
        {"RATE(48,-2E-9,8E-8)", 0.0077014724882020439},
        {"IRR(F1:F4)", 6.937005259840997},
        {"IRR(G1:G2,9)", 1},
        {"XIRR(G1:G2,C1:C2,9)", 1},
        {"RATE(12,-1E-200,1E-199)", 0.0292285407691336945},
    };
    for (const NumberCase& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-14 * c.value) << c.formula;
    }
}

// RATE over no periods has no rate to find (the sum is pv + fv whatever the
// rate) and showed the guess 0.1; over a negative number of periods without a
// future value the sum only tends to 0 as the rate grows, and
// RATE(-12,-100,1000) showed 125214995823. NPER at -100% showed 0 periods,
// though (1 + rate)^n is then 0 and no number of periods turns 1000 into 0.
TEST(FunctionValues, RatesAndPeriodsWithoutAnAnswerAreNumErrors) {
    FunctionValuesSheet s;
    const ShownCase cases[] = {
        {"RATE(0,-100,100,-100)", "#NUM!"},
        {"RATE(0,-100,100)", "#NUM!"},
        {"RATE(-12,-100,1000)", "#NUM!"},
        {"RATE(-12,-100,1000,0,1)", "#NUM!"},
        {"NPER(-1,-100,1000)", "#NUM!"},
        {"NPER(-1,-100,1000,0,1)", "#NUM!"},
        {"NPER(-1.5,-100,1000)", "#NUM!"},
    };
    expect_shown(s, cases);
    // A negative number of periods that has a root keeps it:
    // 100 = 50 * (1 + r)^10, and the annuity equation by bisection.
    const NumberCase roots[] = {
        {"RATE(-10,0,100,-50)", 0.07177346253629316},
        {"RATE(-12,100,-1000,2000)", 0.010736968445431271},
        {"NPER(-0.5,-100,1000)", 2.584962500721156},
    };
    for (const NumberCase& c : roots) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-14 * c.value) << c.formula;
    }
}

// A cash flow that is an error (a formula dividing by 0, a lookup that found
// nothing) is the answer of NPV, IRR, XNPV and XIRR. It used to be left out
// like a blank, which moved every later flow one period earlier: IRR of
// -1000, 300, #DIV/0!, 500 showed -0.127 and NPV -285.50 as if the sheet
// were sound. A text among the flows is still passed over.
TEST(FunctionValues, ErrorsAmongCashFlowsAreTheAnswer) {
    FunctionValuesSheet s;
    type_cash_flows(s);
    s.column('A', {"-1000", "300", "=1/0", "500"});
    s.column('B', {"-1000", "300", "=NA()", "500"});
    s.column('C', {"-1000", "300", "pending", "500"});
    const ShownCase cases[] = {
        {"NPV(0.1,A1:A4)", "#DIV/0!"},
        {"IRR(A1:A4)", "#DIV/0!"},
        {"IRR(A1:A4,0.2)", "#DIV/0!"},
        {"XNPV(0.1,A1:A4,F1:F4)", "#DIV/0!"},
        {"XIRR(A1:A4,F1:F4)", "#DIV/0!"},
        {"NPV(0.1,B1:B4)", "#N/A"},
        {"IRR(B1:B4)", "#N/A"},
        {"XNPV(0.1,B1:B4,F1:F4)", "#N/A"},
        {"XIRR(B1:B4,F1:F4)", "#N/A"},
        {"NPV(0.1,100,1/0)", "#DIV/0!"},
        {"NPV(0.1,E1:E2,A3)", "#DIV/0!"},
        // The error comes before the degenerate cases it hides.
        {"NPV(-1,A1:A4)", "#DIV/0!"},
        {"XIRR(A1:A4,F1:F3)", "#DIV/0!"},
    };
    expect_shown(s, cases);
    // -1000/1.1 + 300/1.21 + 500/1.331, the text left out.
    EXPECT_NEAR(number(s.eval("NPV(0.1,C1:C4)")), -285.49962434259953, 1e-12);
}

// A date that is an error is the answer of XNPV and XIRR, as a flow that is
// one is. A date cell showing #N/A or #DIV/0! showed #VALUE!, and dates on a
// sheet the workbook lacks (or a dates formula that failed) left no dates at
// all and showed #NUM!, as if the flows had no rate, where the sum and the
// other functions show the broken reference. Words among the dates and lists
// of different lengths keep their own errors.
TEST(FunctionValues, ErrorsAmongDatesAreTheAnswer) {
    FunctionValuesSheet s;
    // As the workbook's sheet registry answers: only Sales exists.
    s.table.recalc.other_sheet_exists = [](std::string_view name) { return name == "Sales"; };
    type_cash_flows(s);
    s.column('A', {"2023-01-01", "2023-06-01", "=NA()", "2024-06-01"});
    s.column('B', {"2023-01-01", "2023-06-01", "=1/0", "2024-06-01"});
    s.column('C', {"2023-01-01", "2023-06-01", "soon", "2024-06-01"});
    const ShownCase cases[] = {
        {"XNPV(0.1,E1:E4,A1:A4)", "#N/A"},
        {"XIRR(E1:E4,A1:A4)", "#N/A"},
        {"XNPV(0.1,E1:E4,B1:B4)", "#DIV/0!"},
        {"XIRR(E1:E4,B1:B4,0.2)", "#DIV/0!"},
        {"XNPV(0.1,E1:E4,Slaes!F1:F4)", "#REF!"},
        {"XIRR(E1:E4,Slaes!F1:F4)", "#REF!"},
        {"SUM(Slaes!F1:F4)", "#REF!"},
        {"XNPV(0.1,E1:E1,1/0)", "#DIV/0!"},
        // The flows' error comes first; a dates error before a mismatch.
        {"XIRR(Slaes!E1:E4,B1:B4)", "#REF!"},
        {"XIRR(E1:E3,A1:A4)", "#N/A"},
        {"XIRR(E1:E4,C1:C4)", "#VALUE!"},
        {"XIRR(E1:E3,F1:F4)", "#NUM!"},
    };
    expect_shown(s, cases);
    EXPECT_NEAR(number(s.eval("XNPV(0.1,E1:E4,F1:F4)")), 91.85067106606613, 1e-12);
}

// XNPV and XIRR pair each flow with the date on its row. The flows and the
// dates were read as two lists apart, so a flow without a date on one row and
// a date without a flow on another gave lists of one length paired wrongly:
// -1000, 300, (blank), 500 against 2023-01-01, (blank), 2023-12-01,
// 2024-06-01 showed an XNPV of -288.20, with 300 dated 2023-12-01. Now such
// lists fail as lists of different lengths do, and a row blank in both is
// passed over.
TEST(FunctionValues, DatedFlowsPairEachFlowWithTheDateOnItsRow) {
    FunctionValuesSheet s;
    s.column('A', {"-1000", "300", "", "500"});
    s.column('B', {"2023-01-01", "", "2023-12-01", "2024-06-01"});
    s.column('C', {"-1000", "300", "", "400", "500"});
    s.column('D', {"2023-01-01", "2023-06-01", "", "2023-12-01", "2024-06-01"});
    const ShownCase unpaired[] = {
        {"XNPV(0.1,A1:A4,B1:B4)", "#NUM!"},
        {"XIRR(A1:A4,B1:B4)", "#NUM!"},
        {"XNPV(0.1,A:A,B:B)", "#NUM!"},
        {"XIRR(A1:A4,B1:B4,0.5)", "#NUM!"},
    };
    expect_shown(s, unpaired);
    // Days 0, 151, 334 and 517 from the first date: the flows of
    // CashFlowFunctionsDiscountEachFlowByItsPeriodOrDate with a blank row.
    const NumberCase paired[] = {
        {"XNPV(0.1,C1:C5,D1:D5)", 91.85067106606618},
        {"XNPV(0.1,C:C,D:D)", 91.85067106606618},
        {"XIRR(C1:C5,D1:D5)", 0.20364385485764339},
        {"XIRR(C:C,D:D)", 0.20364385485764339},
    };
    expect_numbers(s, paired, 1e-12);
}

TEST(FunctionValues, DateShiftsAndWorkingDaysFollowTheCalendar) {
    FunctionValuesSheet s;
    type_cash_flows(s);
    const ShownCase cases[] = {
        {"EDATE(\"2024-01-31\",1)", "2024-02-29"},
        {"EDATE(\"2023-01-31\",13)", "2024-02-29"},
        {"EDATE(\"2024-02-29\",-12)", "2023-02-28"},
        {"EOMONTH(\"2024-01-15\",-2)", "2023-11-30"},
        {"EOMONTH(\"2024-02-29\",12)", "2025-02-28"},
        {"WORKDAY(\"2024-01-05\",1,D1:D2)", "2024-01-09"},
        {"WORKDAY(\"2024-01-05\",10,D1:D2)", "2024-01-23"},
        {"WORKDAY(\"2024-01-16\",-2,D1:D2)", "2024-01-11"},
        {"WORKDAY(\"2024-01-06\",0)", "2024-01-06"},
        {"WORKDAY(\"2024-01-05\",1,\"2024-01-08\")", "2024-01-09"},
        {"NETWORKDAYS(\"2024-01-01\",\"2024-01-31\",D1:D2)", "21"},
        {"NETWORKDAYS(\"2024-01-01\",\"2024-01-31\",D:D)", "21"},
        {"NETWORKDAYS(\"2024-01-31\",\"2024-01-01\")", "-23"},
        {"NETWORKDAYS(\"2024-01-01\",\"2024-12-31\")", "262"},
        {"NETWORKDAYS(\"2024-01-08\",\"2024-01-08\",D1:D2)", "0"},
    };
    expect_shown(s, cases);
}

TEST(FunctionValues, WeekNumbersAndDayCountsFollowTheirConventions) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"WEEKNUM(\"2024-12-31\",1)", 53},
        {"WEEKNUM(\"2024-01-07\",12)", 2},
        {"WEEKNUM(\"2024-03-10\",16)", 11},
        // ISO weeks: 2024-12-31 is in week 1 of 2025, 2027-01-01 in week 53 of 2026.
        {"WEEKNUM(\"2024-12-31\",21)", 1},
        {"WEEKNUM(\"2021-01-03\",21)", 53},
        {"WEEKNUM(\"2027-01-01\",21)", 53},
        // 30/360: the US rule moves a start on the last of February to the 30th.
        {"DAYS360(\"2023-02-28\",\"2024-02-29\")", 360},
        {"DAYS360(\"2024-03-31\",\"2024-02-29\")", -31},
        {"DAYS360(\"2024-01-30\",\"2024-03-31\")", 60},
        {"DAYS360(\"2024-05-29\",\"2024-05-31\")", 2},
        {"YEARFRAC(\"2024-01-01\",\"2024-07-01\",3)", 182.0 / 365},
        {"YEARFRAC(\"2024-01-31\",\"2024-03-31\",0)", 60.0 / 360},
        {"YEARFRAC(\"2024-02-29\",\"2024-03-31\",0)", 30.0 / 360},
        {"YEARFRAC(\"2024-03-31\",\"2024-02-29\",0)", 31.0 / 360},
        // Basis 1 over 2023 to 2025: 911 days over the mean of 365, 366 and 365.
        {"YEARFRAC(\"2023-01-01\",\"2025-06-30\",1)", 911.0 / (1096.0 / 3)},
        {"YEARFRAC(\"2024-07-01\",\"2024-01-01\",1)", 182.0 / 366},
        {"DATEDIF(\"2024-01-15\",\"2024-03-14\",\"M\")", 1},
        {"DATEDIF(\"2024-02-29\",\"2025-02-28\",\"Y\")", 0},
        {"DATEDIF(\"2024-02-29\",\"2025-03-01\",\"Y\")", 1},
        {"DATEDIF(\"2024-05-31\",\"2024-06-30\",\"MD\")", 0},
        {"DATEDIF(\"2024-01-31\",\"2025-03-01\",\"YM\")", 1},
        {"DATEDIF(\"2024-03-01\",\"2025-02-28\",\"YD\")", 364},
    };
    expect_numbers(s, cases, 1e-15);
    EXPECT_EQ(s.shown("YEARFRAC(\"2024-01-01\",\"2024-07-01\",-1)"), "#NUM!");
    EXPECT_EQ(s.shown("DATEDIF(\"2024-03-01\",\"2024-01-01\",\"D\")"), "#NUM!");
}

// WEEKDAY's types 11 to 17 start the week on Monday to Sunday, that day
// counting 1, whichever way the formula is evaluated: alone on the machine,
// or beside a function evaluated by name (WORKDAY, WEEKNUM), where types 11
// to 17 used to count from Sunday as type 1 does.
TEST(FunctionValues, WeekdayTypesElevenToSeventeenStartTheWeekOnTheirDay) {
    FunctionValuesSheet s;
    // 2024-01-01 was a Monday; A1:A7 run from Monday to Sunday.
    s.column('A', {"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05", "2024-01-06",
                   "2024-01-07"});
    for (int row = 1; row <= 7; ++row) {
        const std::string cell = "A" + std::to_string(row);
        for (int type = 11; type <= 17; ++type) {
            // Monday is day 1 of type 11, day 7 of type 12, ..., day 2 of type 17.
            const int want = (row - 1 - (type - 11) + 7) % 7 + 1;
            const std::string call = "WEEKDAY(" + cell + "," + std::to_string(type) + ")";
            EXPECT_EQ(s.shown(call), std::to_string(want)) << call;
            EXPECT_EQ(s.shown("WEEKNUM(" + cell + ",21)*0+" + call), std::to_string(want)) << call << " by name";
        }
    }
    // The next working day after Sunday 2024-01-07 is Monday: day 1 of a week
    // starting Monday, day 2 of one starting Sunday.
    EXPECT_EQ(s.shown("WEEKDAY(WORKDAY(A7,1),11)"), "1");
    EXPECT_EQ(s.shown("WEEKDAY(WORKDAY(A7,1),17)"), "2");
    EXPECT_EQ(s.shown("WEEKDAY(WORKDAY(A7,1),1)"), "2");
}

// A date text whose year is written with one or two digits (3/5/24,
// 5-Mar-49) is in the century a typed date puts it in, 00-49 in 2000-2049
// and 50-99 in 1950-1999, on the machine and by name alike; DATEVALUE of
// 3/5/24 used to be the year 24. A year written with four digits stays.
TEST(FunctionValues, DateTextsWithTwoDigitYearsAreInTheirCentury) {
    FunctionValuesSheet s;
    const ShownCase dates[] = {
        {"3/5/24", "2024-03-05"},  {"3/5/75", "1975-03-05"},     {"12/31/49", "2049-12-31"},
        {"1/1/50", "1950-01-01"},  {"2/29/00", "2000-02-29"},    {"3/5/4", "2004-03-05"},
        {"5-Mar-49", "2049-03-05"}, {"5-Mar-50", "1950-03-05"},  {"3/5/0024", "0024-03-05"},
        {"3/5/2024", "2024-03-05"},
    };
    for (const ShownCase& d : dates) {
        s.type("A1", d.formula);
        EXPECT_EQ(s.shown("DATEVALUE(A1)"), d.shown) << d.formula;
        EXPECT_EQ(s.shown(std::string("DATEVALUE(\"") + d.formula + "\")"), d.shown) << d.formula;
        EXPECT_EQ(s.shown("WEEKNUM(A1,21)*0+DATEVALUE(A1)"), d.shown) << d.formula << " by name";
    }
    s.type("A1", "3/5/24");
    // 2024-03-05 is a Tuesday of ISO week 10; Tuesday to Friday are four
    // working days; 2024 is a leap year, so 1 January to 1 March is 60 days.
    const ShownCase readers[] = {
        {"WEEKNUM(A1,21)", "10"},
        {"NETWORKDAYS(A1,\"2024-03-08\")", "4"},
        {"DATEDIF(\"1/1/24\",\"3/1/24\",\"D\")", "60"},
        {"YEARFRAC(\"1/1/24\",\"7/1/24\",3)", "0.498630136986"},
    };
    expect_shown(s, readers);
}

// A blank cell given to DATE, EDATE, EOMONTH or DATEADD for a number is 0
// whichever way the formula is evaluated, as WORKDAY and the machine read
// it; beside a function evaluated by name it used to be #VALUE!.
TEST(FunctionValues, BlankCellsAreZeroInDateArithmeticOnBothPaths) {
    FunctionValuesSheet s;
    s.type("A1", "2024-01-31");
    struct Case {
        const char* call;
        const char* shown;
    } cases[] = {
        {"DATE(2024,B1,1)", "2023-12-01"},     {"DATE(2024,3,B1)", "2024-02-29"},
        {"EDATE(A1,B1)", "2024-01-31"},        {"EOMONTH(A1,B1)", "2024-01-31"},
        {"DATEADD(A1,B1,\"day\")", "2024-01-31"}, {"WORKDAY(A1,B1)", "2024-01-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.shown(c.call), c.shown) << c.call;
        EXPECT_EQ(s.shown(std::string("WEEKNUM(A1,21)*0+") + c.call), c.shown) << c.call << " by name";
    }
    // A blank text typed into the formula is still no number.
    EXPECT_EQ(s.shown("WEEKNUM(A1,21)*0+DATE(2024,\"\",1)"), "#VALUE!");
}

// A date past the year 9999 or before the year 0 that a formula run by name
// computes is a date, as on the stack machine: its text (+10000-01-01, with
// the year's sign) read back as a text, so that =A1+1 and =YEAR(A1) over it
// answered #VALUE! while the same formula typed plainly gave the next day.
TEST(FunctionValues, DatesBeyondFourDigitYearsStayDatesByName) {
    const struct {
        const char* call;
        const char* shown;
        const char* next;
        const char* year;
    } cases[] = {
        {"DATE(10000,1,1)", "+10000-01-01", "+10000-01-02", "10000"},
        {"EDATE(\"9999-12-31\",1)", "+10000-01-31", "+10000-02-01", "10000"},
        {"DATE(-1,12,31)", "-0001-12-31", "0000-01-01", "-1"},
        {"EOMONTH(DATE(-5,2,1),0)", "-0005-02-28", "-0005-03-01", "-5"},
        {"DATEADD(\"9999-12-31\",36,\"h\")", "+10000-01-01T12:00:00Z", "+10000-01-01T12:00:01Z", "10000"},
        // Such a date written as a text reads as the date it writes.
        {"DATEVALUE(\"+10000-01-01\")", "+10000-01-01", "+10000-01-02", "10000"},
        {"EDATE(\"-0001-12-31\",0)", "-0001-12-31", "0000-01-01", "-1"},
    };
    for (const auto& c : cases) {
        for (const std::string f : {std::string(c.call), std::string("IF(COS(0)=1,") + c.call + ")"}) {
            testing::SettledSheet s;
            s.type("A1", "=" + f).type("B1", "=A1+1").type("C1", "=YEAR(A1)");
            EXPECT_EQ(s.shown("A1"), c.shown) << f;
            EXPECT_EQ(s.shown("B1"), c.next) << f;
            EXPECT_EQ(s.shown("C1"), c.year) << f;
        }
    }
}

// An error in the date of EDATE, EOMONTH, WEEKDAY or DATEVALUE makes the
// date unreadable ("#VALUE!") however the formula runs; by name the error
// itself was the answer, so =EDATE(A1,1) over an #N/A changed its answer
// once the formula also called a function without bytecode. YEAR, MONTH and
// DAY, and an error in the month count, answer with the error on both.
TEST(FunctionValues, ErrorsInADateReadAlikeOnBothPaths) {
    FunctionValuesSheet s;
    s.type("A1", "=NA()");
    s.type("A2", "=1/0");
    const ShownCase cases[] = {
        {"EDATE(A1,1)", "#VALUE!"},          {"EDATE(NA(),1)", "#VALUE!"},
        {"EOMONTH(A2,0)", "#VALUE!"},        {"EOMONTH(1/0,0)", "#VALUE!"},
        {"WEEKDAY(A1)", "#VALUE!"},          {"WEEKDAY(NA(),2)", "#VALUE!"},
        {"DATEVALUE(A2)", "#VALUE!"},        {"DATEVALUE(NA())", "#VALUE!"},
        {"YEAR(A1)", "#N/A"},                {"DAY(1/0)", "#DIV/0!"},
        {"EDATE(\"2024-01-31\",A1)", "#N/A"}, {"WEEKDAY(\"2024-03-03\",A2)", "1"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << c.formula << " by name";
    }
}

// A1:A10 numbers with a tie at 5, B1:B10 words with a blank, a literal star
// and question mark; C1:C10 dates; G1:H5 a sorted key table.
void type_table(FunctionValuesSheet& s) {
    s.column('A', {"3", "7", "2", "9", "4", "8", "5", "5", "6", "1"});
    s.column('B', {"apple", "banana", "*star", "apricot", "", "cherry", "a", "b?", "Apple", "x"});
    s.column('C', {"2024-01-05", "2024-01-08", "2024-02-29", "2023-12-31", "2024-03-01", "2024-01-01",
                   "2024-06-30", "2024-01-15", "2024-12-31", "2024-07-04"});
    s.column('G', {"10", "20", "30", "40", "50"});
    s.column('H', {"1", "3", "5", "7", "9"});
}

TEST(FunctionValues, CriteriaSelectByOperatorWildcardAndDate) {
    FunctionValuesSheet s;
    type_table(s);
    s.type("K1", "2024-01-08");
    s.type("K2", "5");
    const NumberCase cases[] = {
        {"SUMIFS(A1:A10,B1:B10,\"a*\")", 23},
        {"SUMIFS(A1:A10,B1:B10,\"<>\")", 46},
        {"SUMIFS(A1:A10,B1:B10,\"\")", 4},
        {"SUMIFS(A1:A10,B1:B10,\"?\")", 6},
        {"SUMIFS(A1:A10,A1:A10,\"<>5\")", 40},
        {"SUMIFS(A1:A10,C1:C10,\">=2024-03-01\")", 16},
        {"SUMIFS(A1:A10,C1:C10,\"<\"&K1)", 20},
        {"SUMIF(C1:C10,\"<\"&DATE(2024,1,8),A1:A10)", 20},
        {"COUNTIFS(A1:A10,\">\"&K2,A1:A10,\"<9\")", 3},
        {"COUNTIFS(B1:B10,\"a*\",A1:A10,\">3\")", 3},
        {"COUNTIF(C1:C10,\">=\"&DATE(2024,3,1))", 4},
        {"AVERAGEIFS(A1:A10,A1:A10,\">=5\")", 20.0 / 3},
        {"AVERAGEIFS(A1:A10,C1:C10,\">=\"&K1,A1:A10,\"<>5\")", 4},
        {"MAXIFS(A1:A10,C1:C10,\">2024-01-01\")", 7},
        {"MINIFS(A1:A10,B1:B10,\"a*\")", 3},
        // The same conditions evaluated by name.
        {"COS(0)*SUMIFS(A1:A10,C1:C10,\"<\"&K1)", 20},
        {"COS(0)*AVERAGEIFS(A1:A10,B1:B10,\"a*\")", 5.75},
    };
    expect_numbers(s, cases, 1e-15);
    EXPECT_EQ(s.shown("AVERAGEIFS(A1:A10,A1:A10,\">100\")"), "#DIV/0!");
}

// A number criterion compares a number cell as a number: a positive number
// too small for fifteen decimals (1e-300, 1.5e-16) still lies above 0, and
// a tiny negative one below it, where their fifteen-decimal texts read "0".
// Fifteen significant digits still decide equality (0.1+0.2 is "=0.3") and
// -0 is 0. Counts worked out by hand over A1:A7.
TEST(FunctionValues, NumberCriteriaCompareTinyNumbersAsNumbers) {
    FunctionValuesSheet s;
    s.column('A', {"1e-300", "1e300", "-0", "=0.1+0.2", "-1e-20", "1.5e-16", "=1/3"});
    const NumberCase cases[] = {
        {"COUNTIF(A1,\">0\")", 1},
        {"COUNTIF(A1:A7,\">0\")", 5},
        {"COUNTIF(A1:A7,\"<0\")", 1},
        {"COUNTIF(A1:A7,\">=1e-300\")", 5},
        {"COUNTIF(A1:A7,\">1e-16\")", 4},
        {"COUNTIF(A3,\"=0\")", 1},
        {"COUNTIF(A3,\"<0\")", 0},
        {"COUNTIF(A4,\"=0.3\")", 1},
        {"COUNTIF(A4,\">0.3\")", 0},
        {"COUNTIF(A7,\"=0.333333333333333\")", 1},
        {"COUNTIF(A2,\"=1e300\")", 1},
        {"COUNTIFS(A1:A7,\">0\",A1:A7,\"<1e-15\")", 2},
        {"SUMIF(A1:A7,\"<0\")", -1e-20},
        {"MINIFS(A1:A7,A1:A7,\">0\")", 1e-300},
        {"MAXIFS(A1:A7,A1:A7,\"<0.1\")", 1.5e-16},
        // The same conditions evaluated by name.
        {"COS(0)*COUNTIF(A1:A7,\">0\")", 5},
        {"COS(0)*COUNTIFS(A1:A7,\"<0\")", 1},
    };
    for (const NumberCase& c : cases) {
        const double got = number(s.eval(c.formula));
        EXPECT_EQ(got, c.value) << c.formula;
    }
}

TEST(FunctionValues, LookupsHonourMatchAndSearchModes) {
    FunctionValuesSheet s;
    type_table(s);
    const ShownCase cases[] = {
        {"XLOOKUP(5,A1:A10,B1:B10)", "a"},
        {"XLOOKUP(5,A1:A10,B1:B10,\"none\",0,-1)", "b?"},
        {"XLOOKUP(10,A1:A10,B1:B10,\"none\")", "none"},
        {"XLOOKUP(4.5,A1:A10,B1:B10,\"none\",1)", "a"},
        {"XLOOKUP(\"ap*\",B1:B10,A1:A10,\"none\",2)", "3"},
        {"XLOOKUP(\"ap*\",B1:B10,A1:A10,\"none\",2,-1)", "6"},
        {"XLOOKUP(25,G1:G5,H1:H5,\"none\",-1)", "3"},
        {"XLOOKUP(25,G1:G5,H1:H5,\"none\",1)", "5"},
        {"XLOOKUP(25,G1:G5,H1:H5,\"none\",-1,2)", "3"},
        {"XLOOKUP(25,G1:G5,H1:H5,\"none\",1,2)", "5"},
        {"XLOOKUP(30,G1:G5,H1:H5,\"none\",0,2)", "5"},
        {"XLOOKUP(25,G1:G5,H1:H5,\"none\",2)", "none"},
        {"XLOOKUP(DATE(2024,2,29),C1:C10,A1:A10)", "2"},
        {"VLOOKUP(25,G1:H5,2)", "3"},
        {"VLOOKUP(25,G1:H5,2,FALSE)", "#N/A"},
        {"VLOOKUP(5,G1:H5,2)", "#N/A"},
        {"VLOOKUP(\"APPLE\",B1:B10,1,FALSE)", "apple"},
        {"HLOOKUP(25,G1:H5,1)", "1"},
        {"MATCH(25,G1:G5)", "2"},
        {"MATCH(30,G1:G5,0)", "3"},
        {"MATCH(\"b?\",B1:B10,0)", "8"},
        {"MATCH(DATE(2024,2,29),C1:C10,0)", "3"},
        {"INDEX(G1:H5,3,2)", "5"},
        {"INDEX(G1:H5,6,1)", "#REF!"},
    };
    expect_shown(s, cases);
}

TEST(FunctionValues, RanksAndOrderStatisticsCountTiesOnce) {
    FunctionValuesSheet s;
    type_table(s);
    // Sorted: 1 2 3 4 5 5 6 7 8 9. Quantiles interpolate at p*(n - 1).
    const NumberCase cases[] = {
        {"RANK(5,A1:A10)", 5},
        {"RANK(5,A1:A10,1)", 5},
        {"RANK(4.5,A1:A10)", 7},
        {"RANK.EQ(5,A1:A10)", 5},
        {"RANK_AVG(5,A1:A10)", 5.5},
        {"RANK_MAX(5,A1:A10)", 6},
        {"PERCENTILE.INC(A1:A10,0.3)", 3.7},
        {"PERCENTILE(A1:A10,0.9)", 8.1},
        {"QUARTILE(A1:A10,1)", 3.25},
        {"QUARTILE(A1:A10,3)", 6.75},
        {"QUARTILE(A1:A10,4)", 9},
        {"MEDIAN(A1:A10)", 5},
        {"MEDIAN(FILTER(A1:A10,A1:A10>4))", 6.5},
        {"LARGE(A1:A10,2)", 8},
        {"LARGE(UNIQUE(A1:A10),5)", 5},
        {"SMALL(A1:A10,6)", 5},
        {"STDEV(A1:A10)", std::sqrt(60.0 / 9)},
        {"STDEVP(A1:A10)", std::sqrt(6.0)},
        {"VAR(A1:A10)", 60.0 / 9},
        {"VARP(A1:A10)", 6},
        // Deviations from a large mean keep their digits.
        {"VAR(1E9+1,1E9+2,1E9+3)", 1},
        {"VARP(1E9+1,1E9+2,1E9+3)", 2.0 / 3},
    };
    expect_numbers(s, cases, 1e-14);
    const ShownCase failures[] = {
        {"LARGE(A1:A10,11)", "#NUM!"},
        {"SMALL(A1:A10,0)", "#NUM!"},
        {"PERCENTILE(A1:A10,1.5)", "#NUM!"},
        {"QUARTILE(A1:A10,5)", "#NUM!"},
        {"STDEV(5)", "#DIV/0!"},
    };
    expect_shown(s, failures);
}

TEST(FunctionValues, RoundingFunctionsRoundDecimalHalvesAwayFromZero) {
    FunctionValuesSheet s;
    // 2.675 and 1.005 are typed decimals whose binary values lie just below
    // the half; they round as written. Each case both as a native call and,
    // multiplied by COS(0), through the by-name functions.
    const NumberCase cases[] = {
        {"ROUND(2.675,2)", 2.68},
        {"ROUND(-2.675,2)", -2.68},
        {"ROUND(1.005,2)", 1.01},
        {"ROUND(-2.5,0)", -3},
        {"ROUND(1234,-2)", 1200},
        {"COS(0)*ROUND(2.675,2)", 2.68},
        {"COS(0)*ROUND(2.345,2)", 2.35},
        {"ROUNDUP(-2.01,1)", -2.1},
        {"ROUNDUP(3.14159,3)", 3.142},
        {"ROUNDDOWN(-2.99,1)", -2.9},
        {"TRUNC(-2.7)", -2},
        {"TRUNC(-3.14159,3)", -3.141},
        {"INT(-2.5)", -3},
        {"FLOOR(-2.5)", -3},
        {"CEILING(-2.5)", -2},
        {"CEILING(4.42,0.05)", 4.45},
        {"CEILING(-2.5,-1)", -3},
        {"MROUND(10,3)", 9},
        {"MROUND(7.5,5)", 10},
        {"MROUND(-7.5,5)", -10},
        {"MOD(-3,2)", 1},
        {"MOD(3,-2)", -1},
        {"MOD(-3,-2)", -1},
        {"MOD(5.5,2)", 1.5},
        {"COS(0)*MOD(-3,2)", 1},
        {"QUOTIENT(-7,2)", -3},
    };
    expect_numbers(s, cases, 1e-15);
    EXPECT_EQ(s.shown("MOD(5,0)"), "#DIV/0!");
    EXPECT_EQ(s.shown("COS(0)*MOD(5,0)"), "#DIV/0!");
}

// MOD by an infinity is x − floor(x / d) × d = x − 0 × inf, which is no
// number: "#NUM!" on the machine and, through COS(0), on the by-name path,
// as is an infinite x. The infinities are typed into cells or passed as the
// texts inf and -inf.
TEST(FunctionValues, RemaindersByAnInfinityAreNumErrors) {
    FunctionValuesSheet s;
    s.column('B', {"inf", "-inf"});
    for (const char* formula : {"MOD(5,B1)", "MOD(-5,B1)", "MOD(5,B2)", "MOD(0,B1)", "MOD(B1,5)", "MOD(B2,B1)",
                                "MOD(5,\"inf\")", "COS(0)*MOD(5,\"inf\")", "COS(0)*MOD(-5,\"-inf\")",
                                "COS(0)*MOD(\"inf\",3)"}) {
        const Value v = s.eval(formula);
        EXPECT_TRUE(v.is_error()) << formula;
        EXPECT_EQ(s.shown(formula), "#NUM!") << formula;
    }
    EXPECT_EQ(s.shown("ISERROR(MOD(5,B1))"), "TRUE");
}

// Large numbers round at their decimals as written: 12345678901234.5625 is
// the double it spells, and at two decimals it is ...34.56, not the ...34.57
// that treating its scaled value ...3456.25 as a half gave; digits past the
// double's precision round by the digits that read back to the number
// (0.1+0.2 is 0.30000000000000004, 0.3 at 16 decimals). Each ROUND both as
// a native call and, multiplied by COS(0), through the by-name functions.
TEST(FunctionValues, LargeNumbersRoundAtTheirWrittenDecimals) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"ROUND(12345678901234.5625,2)", 12345678901234.56},
        {"COS(0)*ROUND(12345678901234.5625,2)", 12345678901234.56},
        {"ROUND(-12345678901234.5625,2)", -12345678901234.56},
        {"ROUNDUP(12345678901234.5625,2)", 12345678901234.57},
        {"ROUNDUP(12345678901234.56,2)", 12345678901234.56},
        {"ROUNDDOWN(12345678901234.5625,3)", 12345678901234.562},
        {"TRUNC(-12345678901234.5625,2)", -12345678901234.56},
        {"ROUND(98765432109.87655,4)", 98765432109.8766},
        {"ROUND(1.0000000000000002,15)", 1},
        {"COS(0)*ROUND(1.0000000000000002,15)", 1},
        {"ROUND(0.1+0.2,16)", 0.3},
        {"ROUND(1234567.345,2)", 1234567.35},
    };
    expect_numbers(s, cases, 0);
}

// The logarithm of an exact power of its base is that whole number, so
// counting digits with INT(LOG(x)) counts right.
TEST(FunctionValues, LogarithmsOfExactPowersAreWhole) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"LOG(1000)", 3},
        {"INT(LOG(1000))", 3},
        {"LOG(1000000)", 6},
        {"LOG(1e15)", 15},
        {"LOG(0.001)", -3},
        {"LOG(1e-300)", -300},
        {"LOG(243,3)", 5},
        {"INT(LOG(243,3))", 5},
        {"LOG(125,5)", 3},
        {"LOG(2^50,2)", 50},
        {"LOG(1/8,2)", -3},
        {"LOG(7,10)", 0.84509804001425681},
    };
    expect_numbers(s, cases, 0);
}

// Rounding to tens of thousands and beyond lands on the whole multiple
// itself, not a hair below it, so the next function sees that number; a
// digits count past the largest power leaves x as it is. Each case as a
// native call and, multiplied by COS(0), through the by-name functions.
TEST(FunctionValues, NegativeDigitsRoundToExactMultiples) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"ROUND(123456,-5)", 100000},
        {"COS(0)*ROUND(123456,-5)", 100000},
        {"ROUND(1500000,-5)", 1500000},
        {"ROUND(1234567890,-9)", 1000000000},
        {"COS(0)*ROUND(1234567890,-9)", 1000000000},
        {"INT(ROUND(123456,-5))", 100000},
        {"ROUNDDOWN(199999,-5)", 100000},
        {"ROUNDUP(150000,-5)", 200000},
        {"TRUNC(234567,-5)", 200000},
        {"FLOOR(234567,-5)", 200000},
        {"ROUND(5.5,308)", 5.5},
        {"ROUND(5.5,400)", 5.5},
        {"COS(0)*ROUND(5.5,308)", 5.5},
    };
    expect_numbers(s, cases, 0);
}

// Past 22 digits either way the power of ten is no double of its own, and
// a number scaled by it and back misses the decimal it rounds to: the
// results are the doubles nearest the decimals (Python's Decimal of the
// typed numbers, quantized), on the machine and by name alike. A zero and
// a result past the largest double stay as they were.
TEST(FunctionValues, DigitsPastTwentyTwoRoundAtTheWrittenDecimals) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"ROUND(7.7e25,-25)", 8e25},
        {"COS(0)*ROUND(7.7e25,-25)", 8e25},
        {"ROUND(7.7e100,-100)", 8e100},
        {"COS(0)*ROUND(7.7e299,-299)", 8e299},
        {"ROUND(-1.25e31,-30)", -1.3e31},
        {"ROUNDUP(7.7e50,-50)", 8e50},
        {"ROUNDDOWN(-7.7e200,-200)", -7e200},
        {"TRUNC(7.7e30,-30)", 7e30},
        {"FLOOR(7.7e30,-30)", 7e30},
        {"ROUND(1.23456789e-22,25)", 1.235e-22},
        {"COS(0)*ROUND(1.23456789e-22,25)", 1.235e-22},
        {"ROUND(-9.87654321e-21,25)", -9.8765e-21},
        {"ROUND(1.23456789e-97,100)", 1.235e-97},
        {"ROUNDUP(-9.87654321e-296,300)", -9.8766e-296},
        {"ROUNDDOWN(1.23456789e-20,23)", 1.234e-20},
        {"ROUND(5e22,-23)", 1e23},
        {"ROUND(4.9e22,-23)", 0},
        {"ROUNDUP(5,-23)", 1e23},
        {"ROUNDUP(0,-23)", 0},
        {"ROUND(123.456,23)", 123.456},
    };
    expect_numbers(s, cases, 0);
    EXPECT_EQ(s.shown("COS(0)*ROUNDUP(1.7e308,-308)"), "#NUM!");
}

// Whole numbers past 2^53 still have exact remainders: 1e17 is the integer
// it spells and leaves 5 over 7. Each case as a native call and, multiplied
// by COS(0), through the by-name functions.
TEST(FunctionValues, ModOfLargeNumbersIsTheExactRemainder) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"MOD(1e17,7)", 5},
        {"MOD(1e20,3)", 1},
        {"MOD(-1e20,3)", 2},
        {"MOD(1e22,-7)", -3},
        {"MOD(2^60,10)", 6},
        {"MOD(1e300,7)", 1},
        {"COS(0)*MOD(1e17,7)", 5},
        {"COS(0)*MOD(-1e20,3)", 2},
        {"COS(0)*MOD(1e22,-7)", -3},
        {"MOD(-6,3)", 0},
        {"MOD(10,2.5)", 0},
        {"MOD(-1,3)", 2},
        // Typed decimals keep the quotient formula's answer.
        {"MOD(1,0.1)", 0},
        {"COS(0)*MOD(1,0.1)", 0},
        {"MOD(2.2,1.1)", 0},
    };
    expect_numbers(s, cases, 0);
    EXPECT_EQ(s.shown("MOD(-6,3)"), "0");
}

// Whole numbers past 2^64 keep their value in GCD, EVEN and ODD: 1e20 is
// the integer it spells, not the largest 64-bit count (GCD(1E20, 30) was
// 15 and EVEN(1E20) 9223372036854775808). LCM keeps to 64 bits, so such a
// part makes the multiple too large unless a zero makes it 0.
TEST(FunctionValues, WholeNumbersPastTwoToTheSixtyFourKeepTheirValue) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"GCD(1E20,30)", 10},
        {"GCD(2^100,2^80*3)", 1208925819614629174706176.0},
        {"GCD(1E20,1E19)", 1e19},
        {"GCD(0,1E20)", 1e20},
        {"GCD(-12,18)", 6},
        {"EVEN(1E20)", 1e20},
        {"EVEN(-1E20)", -1e20},
        {"ODD(1E20)", 1e20},
        {"EVEN(-1.5)", -2},
        {"ODD(2)", 3},
        {"LCM(1E20,0)", 0},
        {"LCM(1E19,1)", 1e19},
    };
    expect_numbers(s, cases, 0);
    EXPECT_EQ(s.shown("LCM(1E20,3)"), "#NUM!");
    EXPECT_EQ(s.shown("LCM(2^32,2^32+1)"), "#NUM!");
    EXPECT_EQ(s.shown("GCD(1E39,5)"), "#NUM!");
}

// CEILING and MROUND land on the decimal multiple the typed multiple stands
// for, the double nearest it: three steps of 0.1 are 0.3, not the
// 0.30000000000000004 that 3 times the double 0.1 rounds to, so the result
// differs from a typed 0.3 by nothing at all.
TEST(FunctionValues, MultiplesAreTheDecimalsTheyStandFor) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"CEILING(0.21,0.1)", 0.3},
        {"CEILING(0.3,0.1)", 0.3},
        {"CEILING(0.81,0.3)", 0.9},
        {"CEILING(123.451,0.01)", 123.46},
        {"CEILING(0.000123,0.00001)", 0.00013},
        {"CEILING(-0.21,0.1)", -0.2},
        {"CEILING(7,2)", 8},
        {"MROUND(1.3,0.2)", 1.4},
        {"MROUND(0.86,0.3)", 0.9},
        {"MROUND(-1.33,-0.2)", -1.4},
        {"MROUND(10,3)", 9},
        {"CEILING(0.21,0.1)-0.3", 0},
    };
    expect_numbers(s, cases, 0);
}

// Factorials, combinations and permutations are whole numbers computed
// exactly and shown as the double nearest to them; the references are the
// exact integers rounded once. A running product in doubles missed FACT(100)
// by 4 units in the last place, enough to change its fifteenth digit.
TEST(FunctionValues, FactorialsAndCombinationsAreTheNearestDoubles) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"FACT(30)", 2.6525285981219107e+32},
        {"FACT(100)", 9.332621544394415e+157},
        {"FACT(170)", 7.257415615307999e+306},
        {"FACT(170.9)", 7.257415615307999e+306},
        {"COMBIN(57,28)", 15033633249770520},
        {"COMBIN(66,33)", 7.219428434016266e+18},
        {"COMBIN(100,50)", 1.008913445455642e+29},
        {"COMBIN(1000,500)", 2.7028824094543655e+299},
        {"COMBIN(1029,514)", 1.429820686498904e+308},
        {"COMBIN(1E18,2)", 5e+35},
        {"COMBIN(49,6)", 13983816},
        {"PERMUT(25,25)", 1.5511210043330986e+25},
        {"PERMUT(40,20)", 3.3536709678635706e+29},
        {"PERMUT(170,170)", 7.257415615307999e+306},
        {"PERMUT(10,0)", 1},
        // Counts past 2^63 are the whole numbers they spell.
        {"COMBIN(1E19,2)", 5e+37},
        {"PERMUT(1E20,2)", 1e+40},
        {"COMBIN(2^100,3)", 3.3950599605574766e+89},
        {"COMBIN(4.9,2.9)", 6},
        {"COMBIN(1E300,0)", 1},
    };
    expect_numbers(s, cases, 0);
    EXPECT_EQ(s.shown("COMBIN(1030,515)"), "#NUM!");
    EXPECT_EQ(s.shown("PERMUT(171,171)"), "#NUM!");
    EXPECT_EQ(s.shown("PERMUT(1E18,1E18)"), "#NUM!");
    EXPECT_EQ(s.shown("FACT(171)"), "#NUM!");
    EXPECT_EQ(s.shown("COMBIN(-1,0)"), "#NUM!");
    EXPECT_EQ(s.shown("COMBIN(1E39,1)"), "#NUM!");
}

// Typed decimals divide as the decimals they are: 0.7 / 0.1 is
// 6.999999999999999 in doubles, which made QUOTIENT(0.7, 0.1) 6 and left
// MOD(0.7, 0.1) at 0.09999999999999987, a remainder the size of the
// divisor. References are the decimal quotients and remainders. Each MOD
// both as a native call and, multiplied by COS(0), through the by-name
// functions.
TEST(FunctionValues, TypedMultiplesDivideWholly) {
    FunctionValuesSheet s;
    const NumberCase cases[] = {
        {"QUOTIENT(0.7,0.1)", 7},
        {"QUOTIENT(-0.7,0.1)", -7},
        {"QUOTIENT(0.3,0.1)", 3},
        {"QUOTIENT(4.35,0.05)", 87},
        {"QUOTIENT(123456.7,0.1)", 1234567},
        {"QUOTIENT(-7,2)", -3},
        {"QUOTIENT(0.75,0.1)", 7},
        {"MOD(0.7,0.1)", 0},
        {"COS(0)*MOD(0.7,0.1)", 0},
        {"MOD(4.35,0.05)", 0},
        {"MOD(-0.3,0.1)", 0},
        {"COS(0)*MOD(-0.3,0.1)", 0},
        {"MOD(123456.7,0.1)", 0},
        {"MOD(5.5,2)", 1.5},
        {"MOD(7.5,-2)", -0.5},
        {"MOD(-1,3)", 2},
        // The remainder of typed decimals is the decimal remainder, where
        // the doubles leave 1.2000000000116415 and 0.025100000000009004.
        {"MOD(271778.7,1.5)", 1.2},
        {"COS(0)*MOD(271778.7,1.5)", 1.2},
        {"MOD(-166.9749,0.05)", 0.0251},
        {"MOD(-80.0877,0.7)", 0.4123},
        {"MOD(0.75,0.1)", 0.05},
        // Quotients where doubles are half a unit apart are taken as they
        // are: 2^50 + 0.25 holds half a 0.5 over 2^51 of them.
        {"MOD(1125899906842624.25,0.5)", 0.25},
        {"QUOTIENT(1125899906842624.25,0.5)", 2251799813685248},
        {"CEILING(1125899906842624.25,0.5)", 1125899906842624.5},
    };
    expect_numbers(s, cases, 0);
}

TEST(FunctionValues, DistributionsMatchTheirLaws) {
    FunctionValuesSheet s;
    // Normal from the error function, t, chi-square and F from the regularised
    // incomplete beta and gamma functions, binomial and Poisson summed term by term.
    const NumberCase cases[] = {
        {"NORM.DIST(1,0,1,TRUE)", 0.8413447460685429},
        {"NORM.DIST(1,0,1,FALSE)", 0.24197072451914337},
        {"NORM.DIST(-1.5,2,3,TRUE)", 0.12167250457438128},
        {"NORM.S.DIST(1.96,TRUE)", 0.9750021048517796},
        {"T.DIST(1.5,10,TRUE)", 0.9177463367772799},
        {"T.DIST(-1.5,10,TRUE)", 1 - 0.9177463367772799},
        {"T.DIST(1.5,10,FALSE)", 0.12744479428709174},
        {"T.DIST(2,1,TRUE)", 0.5 + std::atan(2.0) / M_PI},
        {"CHISQ.DIST(3,4,TRUE)", 0.44217459962892536},
        {"CHISQ.DIST(3,4,FALSE)", 0.16734762011132237},
        {"F.DIST(2,3,10,TRUE)", 0.8219925926248249},
        {"F.DIST(2,3,10,FALSE)", 0.14821094155911763},
        {"BINOM.DIST(3,10,0.3,FALSE)", 0.2668279319999998},
        {"BINOM.DIST(3,10,0.3,TRUE)", 0.6496107183999996},
        {"BINOM.INV(10,0.3,0.5)", 3},
        {"POISSON.DIST(3,2.5,FALSE)", 0.21376301724973645},
        {"POISSON.DIST(3,2.5,TRUE)", 0.7575761331330659},
        {"EXPON.DIST(1,2,TRUE)", 1 - std::exp(-2.0)},
    };
    expect_numbers(s, cases, 1e-13);
    // Quantiles against the inverses found by bisection.
    const NumberCase quantiles[] = {
        {"NORM.INV(0.975,0,1)", 1.9599639845400536},
        {"NORM.INV(0.1,5,2)", 2.4368968689107984},
        {"NORM.S.INV(0.025)", -1.9599639845400538},
        {"T.INV(0.975,10)", 2.228138851986274},
        {"T.INV(0.9,1)", std::tan(M_PI * 0.4)},
        {"CHISQ.INV(0.95,4)", 9.48772903678115},
        {"F.INV(0.95,3,10)", 3.7082648190468372},
    };
    expect_numbers(s, quantiles, 1e-9);
}

// SEARCH's wildcards report the first position whose remainder the pattern
// matches a prefix of (ASCII letters compared without case, "?" one
// character, "*" any run), then fall back to the plain lower-cased search;
// texts of tens of thousands of characters with or without a match.
TEST(FunctionValues, SearchWildcardsFindTheFirstMatchingPlace) {
    FunctionValuesSheet s;
    const ShownCase cases[] = {
        {R"(SEARCH("a*b",REPT("a",30000)))", "#VALUE!"},
        {R"(SEARCH("a*a*a*b",REPT("a",30000)))", "#VALUE!"},
        {R"(SEARCH("a*b",REPT("a",30000)&"b"))", "1"},
        {R"(SEARCH("b*c",REPT("a",30000)&"bc"))", "30001"},
        {R"(SEARCH("x?z*",REPT("xy",100)&"xyz"))", "201"},
        {R"(SEARCH("a*c*e","xxabcde"))", "3"},
        {R"(SEARCH("a*c*e","xxabcd"))", "#VALUE!"},
        {R"(SEARCH("a*B","xAyb"))", "2"},
        {R"(SEARCH("*c","abcabc",4))", "4"},
        {R"(SEARCH("c*","abc",4))", "#VALUE!"},
        {R"(SEARCH("*",""))", "1"},
        {R"(SEARCH("É","café"))", "4"},
    };
    expect_shown(s, cases);
}

// A text typed after "'" that spells an error ("'#N/A") is a text to the
// text functions run by name, as it is to the machine's natives, while a
// cell holding the error value passes its error on.
TEST(FunctionValues, TextSpellingAnErrorStaysATextInTextFunctions) {
    FunctionValuesSheet s;
    s.type("A1", "'#N/A");
    s.type("A2", "=NA()");
    const ShownCase cases[] = {
        {R"(FIND("N",A1))", "2"},
        {R"(FIND("N",A1:A1))", "2"},
        {R"(SEARCH("a",A1))", "4"},
        {R"(REPT(A1,2))", "#N/A#N/A"},
        {R"(TEXTAFTER(A1,"#"))", "N/A"},
        {R"(SUBSTITUTE(A1,"N/A","x",1))", "#x"},
        {R"(TEXTJOIN("-",TRUE,A1,"b"))", "#N/A-b"},
        {R"(LEN(A1)&PROPER(""))", "4"},
        {R"(LEN(A1))", "4"},
        {R"(FIND("N",A2))", "#N/A"},
        {R"(REPT(A2,2))", "#N/A"},
        {R"(LEN(A2)&PROPER(""))", "#N/A"},
    };
    expect_shown(s, cases);
}

// The function help says what the cell shows: DOLLAR writes no thousands
// separators and REGEXTEST answers 1 or 0.
TEST(FunctionValues, TextFunctionHelpMatchesTheShownResult) {
    FunctionValuesSheet s;
    const struct {
        const char* name;
        const char* formula;
        const char* shown;
        const char* help_says;
        const char* help_never_says;
    } cases[] = {
        {"DOLLAR", "DOLLAR(1234.5)", "$1234.50", "$1234.50", "thousands separators and"},
        {"REGEXTEST", R"(REGEXTEST("abc","b"))", "1", "Returns 1 when", "Returns TRUE"},
        {"REGEXTEST", R"(REGEXTEST("abc","x"))", "0", "else 0", "else FALSE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        const functions::FunctionDoc* doc = functions::find_function_doc(c.name);
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_NE(doc->long_description.find(c.help_says), std::string_view::npos) << c.name;
        EXPECT_EQ(doc->long_description.find(c.help_never_says), std::string_view::npos) << c.name;
    }
}

// Inside a bracket class \W and \S keep their Unicode meaning, as \w, \s and
// \d do: an accented letter or a CJK character is a word character, a
// no-break space a space, so "[\W_]+" strips punctuation and leaves "é"
// alone. A POSIX item does not end its class. Both the by-name functions and
// the machine's STR. natives, with texts in and beyond ASCII.
TEST(FunctionValues, RegexClassesKeepUnicodeMeaningInsideBrackets) {
    FunctionValuesSheet s;
    const ShownCase cases[] = {
        {R"(REGEXREPLACE("Café au_lait!","[\W_]+",""))", "Caféaulait"},
        {R"(REGEXREPLACE("Cafe au_lait!","[\W_]+",""))", "Cafeaulait"},
        {R"(STR.REPLACE_REGEX("Café au_lait!","[\W_]+",""))", "Caféaulait"},
        {R"(REGEXEXTRACT("日本語!","[^\W]+"))", "日本語"},
        {R"(REGEXEXTRACT("Ärger_1!","[^\W_]+"))", "Ärger"},
        {R"(STR.EXTRACT("Ärger_1!","[^\W_]+"))", "Ärger"},
        {R"(REGEXTEST("é","[\W]"))", "0"},
        {R"(REGEXTEST("!","[\W]"))", "1"},
        {R"(REGEXTEST(CHAR(160),"[\S]"))", "0"},
        {R"(REGEXTEST(CHAR(160),"[^\S]"))", "1"},
        {R"(REGEXREPLACE("é-ü 2","[\W\d]",""))", "éü"},
        {R"(REGEXREPLACE("ö.ä","[\W\-]","+"))", "ö+ä"},
        {R"(REGEXTEST("ÉCOLE","^[\W\p{Ll}]+$",1))", "1"},
        {R"(REGEXTEST("ÉCOLE","^[\W\p{Ll}]+$"))", "0"},
        {R"(REGEXEXTRACT("x:é","[[:alpha:]\d]+"))", "x"},
        {R"(REGEXEXTRACT("ab12:","[[:alpha:]\d]+"))", "ab12"},
        {R"(REGEXTEST("a","[\W"))", "#VALUE!"},
    };
    expect_shown(s, cases);
}}  // namespace
}  // namespace datatable
