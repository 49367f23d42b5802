/*
 * Evaluates formula text through a Sheet, which holds the cells, and compares what show returns
 * with a typed string, or inspects the Value from eval where the result is random or inexact. The
 * tables cover numeric and information functions, with the order in which bad arguments are
 * noticed. One check skips the formula text and calls natives by index, because a formula with the
 * same name and two arguments takes a different route. The last test sweeps the whole native table
 * with zero to four arguments.
 */
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using vmtest::Sheet;

// Shared by the numeric and the information table. The prefix in expected matters: ISNUMBER
// answers B:FALSE, while a comparison would answer N:0.
struct MathCase {
    const char* formula;
    const char* expected;
};

TEST(MathNatives, UnaryAndBinaryTemplates) {
    Sheet s;
    s.set("A1", "1").set("A2", "2").set("B1", "nan").set("C1", "2024-01-01");
    // A bad argument count is #VALUE! here. Where two arguments are bad, the rows fix which one
    // wins: MOD(NA(),1/0) reports the first error, MOD(A1:A2,0) the range before the zero divisor,
    // but ROUND(NA(),"x") the unreadable digits before the #N/A. NaN from a cell passes through
    // SQRT as a number, shown as N:#NUM!, unlike the error E:#NUM! of SQRT(-1).
    // RANDBETWEEN(1.2,1.8) fails because no whole number lies between its bounds.
    const MathCase cases[] = {
        {"ABS(\"-3\")", "N:3"},
        {"ABS(\"x\")", "E:#VALUE!"},
        {"ABS(A1:A2)", "E:#VALUE!"},
        {"ABS(NA())", "E:#N/A"},
        {"ABS()", "E:#VALUE!"},
        {"ABS(1,2)", "E:#VALUE!"},
        {"INT(-2.5)", "N:-3"},
        {"FLOOR(-2.5)", "N:-3"},
        {"TRUNC(-2.5)", "N:-2"},
        {"CEILING(-2.5)", "N:-2"},
        // The two-argument forms run by name (the natives refuse them, below).
        {"CEILING(2.1,1)", "N:3"},
        {"TRUNC(2.5,1)", "N:2.5"},
        {"LN(0)", "E:#NUM!"},
        {"LOG10(-1)", "E:#NUM!"},
        {"LOG10(1000)", "N:3"},
        {"SQRT(-1)", "E:#NUM!"},
        {"SQRT(0)", "N:0"},
        {"SQRT(B1)", "N:#NUM!"},
        {"LN(B1)", "N:#NUM!"},
        {"EXP(1000)", "E:#NUM!"},
        {"EXP(0)", "N:1"},
        {"SIGN(-4)", "N:-1"},
        {"SIGN(B1)", "N:0"},
        {"SIGN(C1)", "N:1"},
        {"MOD(-1,3)", "N:2"},
        {"MOD(1,-3)", "N:-2"},
        {"MOD(5,0)", "E:#DIV/0!"},
        {"MOD(NA(),1/0)", "E:#N/A"},
        {"MOD(A1:A2,0)", "E:#VALUE!"},
        {"MOD(1)", "E:#VALUE!"},
        {"POWER(0,-1)", "E:#DIV/0!"},
        {"POWER(-8,1/3)", "E:#NUM!"},
        {"POWER(0,0)", "N:1"},
        {"POWER(2,10)", "N:1024"},
        {"ROUND(2.345,2)", "N:2.35"},
        {"ROUND(1234,-2)", "N:1200"},
        {"ROUND(2.5)", "N:3"},
        {"ROUND(-2.5)", "N:-3"},
        {"ROUND(NA(),\"x\")", "E:#VALUE!"},
        {"ROUND(NA(),1)", "E:#N/A"},
        {"ROUND(1,2,3)", "E:#VALUE!"},
        {"RANDBETWEEN(1.2,1.8)", "E:#NUM!"},
        {"RANDBETWEEN(3,3)", "N:3"},
        {"RANDBETWEEN(\"x\",1)", "E:#VALUE!"},
        {"RANDBETWEEN(1)", "E:#VALUE!"},
        {"LOGSUMEXP()", "E:#DIV/0!"},
        {"LOGSUMEXP(1,NA())", "E:#N/A"},
        {"LOGSUMEXP(A1:A2)", "N:2.31326168751822"},
    };
    for (const MathCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
    // CEILING, FLOOR and TRUNC themselves take no second argument.
    for (const char* name : {"CEILING", "FLOOR", "TRUNC"}) {
        vm::Program p;
        // call_native takes the argument count first and the table index second; the count of 2
        // matches the two pushes before it.
        p.code = {vm::Instr::push_number(2.1), vm::Instr::push_number(1), vm::Instr::call_native(2, *vm::find_native(name))};
        EXPECT_EQ(vmtest::describe(vm::run(p, s.snapshot)), "E:#VALUE!") << name;
    }
}

TEST(MathNatives, LogSumExpAvoidsOverflow) {
    Sheet s;
    const vm::Value v = s.eval("LOGSUMEXP(1000,1000)");
    ASSERT_TRUE(v.is_number());
    // e^1000 is beyond the range of a double, so adding the exponentials directly would give
    // infinity. The true value is ln(2 * e^1000) = 1000 + ln 2, about 1000.693.
    EXPECT_NEAR(v.as_number(), 1000 + std::log(2.0), 1e-9);
    EXPECT_EQ(s.show("LOGSUMEXP(1,\"inf\")"), "N:#INF");
}

TEST(MathNatives, RandomNumbersAreInTheirRanges) {
    Sheet s;
    std::set<double> seen;
    for (int i = 0; i < 200; ++i) {
        // The surplus arguments are ignored: the draw stays in [0, 1) instead of moving to 1 to 2.
        const vm::Value r = s.eval("RAND(1,2)");
        ASSERT_TRUE(r.is_number());
        EXPECT_GE(r.as_number(), 0.0);
        EXPECT_LT(r.as_number(), 1.0);
        const double scaled = r.as_number() * 9007199254740992.0;  // 2^53
        // Multiplying by a power of two is exact, so a whole product proves that the draw is a
        // multiple of 2^-53.
        EXPECT_EQ(scaled, std::floor(scaled));
        const vm::Value k = s.eval("RANDBETWEEN(-2,2.5)");
        ASSERT_TRUE(k.is_number());
        EXPECT_GE(k.as_number(), -2);
        EXPECT_LE(k.as_number(), 2);
        seen.insert(k.as_number());
    }
    // The upper bound 2.5 comes down to 2, which leaves the five values from -2 to 2, and 200
    // draws should meet each.
    EXPECT_EQ(seen.size(), 5u);
}

TEST(InformationNatives, TestsAndFallbacks) {
    Sheet s;
    s.set("A1", "2024-01-01").set("A2", "5").set("B1", "x");
    s.value("C1", vm::Value::text(vm::intern("")));
    // A range counts as an error for IFERROR and ISERROR, but not as blank. The fallback is looked
    // at just when it is needed: IFERROR(3,A2:A3) is 3, while IFERROR(NA(),A2:A3) is #VALUE!.
    // ISLOGICAL(1<2) is false because comparisons yield numbers, whereas AND yields a boolean.
    const MathCase cases[] = {
        {"IFERROR(1/0,7)", "N:7"},
        {"IFERROR(A2:A3,0)", "N:0"},
        {"IFERROR(3,A2:A3)", "N:3"},
        {"IFERROR(NA(),A2:A3)", "E:#VALUE!"},
        {"IFERROR(1)", "E:#VALUE!"},
        {"ISNUMBER(A1)", "B:FALSE"},
        {"ISNUMBER(A2)", "B:TRUE"},
        {"ISNUMBER(\"5\")", "B:FALSE"},
        {"ISERROR(A1:A2)", "B:TRUE"},
        {"ISERROR(NA())", "B:TRUE"},
        {"ISERROR(1)", "B:FALSE"},
        {"ISBLANK(C1)", "B:FALSE"},
        {"ISBLANK(Z9)", "B:TRUE"},
        {"ISBLANK(A1:A2)", "B:FALSE"},
        {"ISTEXT(B1)", "B:TRUE"},
        {"ISLOGICAL(1<2)", "B:FALSE"},
        {"ISLOGICAL(AND(1))", "B:TRUE"},
        {"ISTEXT()", "E:#VALUE!"},
        {"NOT(\"FALSE\")", "B:TRUE"},
        {"NOT(\"0\")", "B:TRUE"},
        {"NOT(\"no\")", "B:FALSE"},
        {"NOT(NA())", "E:#N/A"},
        {"NOT(Z9)", "B:TRUE"},
        {"NOT(A1)", "B:FALSE"},
        {"NOT(A1:A2)", "E:#VALUE!"},
        {"NA(5)", "E:#N/A"},
        {"NA()", "E:#N/A"},
    };
    for (const MathCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

// No native of the table fails its call: with any argument count each
// pushes a value (an error value at worst), never the engine's "#ERROR!".
TEST(NativeTable, EveryNativeAnswers) {
    Sheet s;
    s.set("A1", "2024-01-02").set("A2", "3");
    for (const vm::NativeFn& fn : vm::native_table()) {
        std::string args;
        for (int n = 0; n <= 4; ++n) {
            // Built before args grows, so round n passes exactly n arguments: none, then A1, then
            // A1,A2 and so on.
            const std::string formula = std::string(fn.name) + "(" + args + ")";
            EXPECT_NE(s.show(formula), "E:#ERROR!") << formula;
            args += n == 0 ? "A1" : ",A2";
        }
    }
    EXPECT_EQ(s.show("LEN(\"abc\")"), "N:3");
    // YEAR reads the plain number 1 as a day counted from 1970-01-01, which gives 1970 + 1.
    EXPECT_EQ(s.show("1+YEAR(1)"), "N:1971");
}

}  // namespace
