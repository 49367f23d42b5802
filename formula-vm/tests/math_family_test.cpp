// The mathematical family on the general path: argument rules (missing,
// unreadable, optional defaults), rounding with digits and its bounds,
// integer and combinatorial functions that end at once on huge counts, and
// the draws of the random functions.
#include "family_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

// A missing argument is #ARG! and unreadable text #VALUE!, whereas a value outside the function's
// domain is #NUM!. Text inside a range is skipped: GCD(A1:A3) passes over "x" and finds 6 from 12
// and 18, but GCD("a") is left with no number and gives #ARG!.
TEST(MathFamily, ElementaryFunctionsAndArgumentRules) {
    Book book;
    book.set("A1", "12").set("A2", "x").set("A3", "18");
    // MOD takes the sign of the divisor, so MOD(-3, 2) is 1, while QUOTIENT cuts -3.5 toward zero
    // to -3. EVEN and ODD move away from zero: -1.5 goes to -2 and -2 to -3. ATAN2 takes x first,
    // which is why (0, 1) gives a quarter turn. FACT drops the fraction, so 3.7 gives 3! = 6.
    const Case cases[] = {
        {"ABS(-2)", "Ok:2"},
        {"INT(-2.5)", "Ok:-3"},
        {"SIGN(-3)", "Ok:-1"},
        {"SIGN(\"nan\")", "Ok:0"},
        {"SQRT(16)", "Ok:4"},
        {"SQRT(-1)", "Err:#NUM!"},
        {"SQRT()", "Err:#ARG!"},
        {"SQRT(\"abc\")", "Err:#VALUE!"},
        {"SQRT(\" TRUE \")", "Ok:1"},
        {"EXP(1000)", "Err:#NUM!"},
        {"LN(0)", "Err:#NUM!"},
        {"LOG10(1000)", "Ok:3"},
        {"LOG10(0)", "Err:#NUM!"},
        {"LOG(100, \"x\")", "Ok:2"},  // a base that is no number is 10
        {"LOG(8, 2)", "Ok:3"},
        {"LOG(8, 1)", "Err:#NUM!"},
        {"LOG(0)", "Err:#NUM!"},
        {"ACOS(2)", "Err:#NUM!"},
        {"ATAN2(1, 0)", "Ok:0"},
        {"ATAN2(0, 1)", "Ok:1.5707963267948966"},
        {"ATAN2(1)", "Err:#ARG!"},
        {"RADIANS(180)", "Ok:3.141592653589793"},
        {"PI()", "Ok:3.141592653589793"},
        {"POWER(2, 10)", "Ok:1024"},
        {"POW(-8, 1/3)", "Err:#NUM!"},
        {"MOD(-3, 2)", "Ok:1"},
        {"MOD(5, 0)", "Err:#DIV/0!"},
        {"MOD(5)", "Err:#ARG!"},
        {"QUOTIENT(-7, 2)", "Ok:-3"},
        {"QUOTIENT(5, 0)", "Err:#DIV/0!"},
        {"FACT(0)", "Ok:1"},
        {"FACT(3.7)", "Ok:6"},
        {"FACT(171)", "Err:#NUM!"},
        {"FACT(-1)", "Err:#NUM!"},
        {"COMBIN(5, 2)", "Ok:10"},
        {"COMBIN(2, 5)", "Err:#NUM!"},
        {"COMBIN(60, 30)", "Ok:118264581564861420"},  // beyond 10^15: the shortest digits
        {"PERMUT(5, 0)", "Ok:1"},
        {"PERMUT(5, 2)", "Ok:20"},
        {"GCD(A1:A3)", "Ok:6"},
        {"GCD(\"a\")", "Err:#ARG!"},
        {"GCD(0, 5)", "Ok:5"},
        {"LCM(A1, A3)", "Ok:36"},
        {"LCM(0, 5)", "Ok:0"},
        {"LCM(0, 0)", "Ok:0"},
        {"LCM(18446744073709551615, 2)", "Err:#NUM!"},
        {"EVEN(-1.5)", "Ok:-2"},
        {"EVEN(0)", "Ok:0"},
        {"EVEN(1e20)", "Ok:100000000000000000000"},  // past 2^53 every double is even and whole
        {"ODD(2)", "Ok:3"},
        {"ODD(0)", "Ok:1"},
        {"ODD(-2)", "Ok:-3"},
    };
    expect_all(cases, book.context());
    // 170! is the largest factorial a double can hold. The ten characters are "Ok:" and seven
    // digits; no decimal point among them means that the number is written out in full, without an
    // exponent.
    EXPECT_EQ(run("FACT(170)", book.context()).substr(0, 10), "Ok:7257415");
}

TEST(MathFamily, RoundingWithDigits) {
    // Halves go away from zero, and on the decimal digits as written: the double for 1.005 lies
    // just below it, yet the answer is 1.01. Scaling by 10^400 would overflow, so such digit
    // counts have to return the number unchanged. The second argument differs by function:
    // FLOOR(7, 2) counts digits and keeps 7, while CEILING(7, 3) goes to the next multiple, 9.
    // MROUND ignores the sign of its multiple.
    const Case cases[] = {
        {"ROUND(2.5)", "Ok:3"},
        {"ROUND(-2.5)", "Ok:-3"},
        {"ROUND(-0.4)", "Ok:0"},
        {"ROUND(1234, -2)", "Ok:1200"},
        {"ROUND(1.005, 2)", "Ok:1.01"},
        {"ROUND(0.285, 2)", "Ok:0.29"},
        {"ROUND(1.5, 400)", "Ok:1.5"},  // no digits left to round
        {"ROUND(1e300, 10) = 1e300", "Ok:1"},
        {"ROUND(4503599627370497)", "Ok:4503599627370497"},  // 2^52 + 1 stays odd
        {"ROUND(2.5, \"x\")", "Ok:3"},
        {"ROUNDUP(1.21, 1)", "Ok:1.3"},
        {"ROUNDUP(-1.21, 1)", "Ok:-1.3"},
        {"ROUNDUP(1.5, 400)", "Ok:1.5"},
        {"ROUNDDOWN(-1.29, 1)", "Ok:-1.2"},
        {"TRUNC(-2.7)", "Ok:-2"},
        {"TRUNC(1e300, 5) = 1e300", "Ok:1"},
        {"FLOOR(-2.5)", "Ok:-3"},
        {"FLOOR(-2.55, 1)", "Ok:-2.5"},
        {"FLOOR(7, 2)", "Ok:7"},
        {"FLOOR(7, \"x\")", "Ok:7"},
        {"CEILING(7, 0)", "Ok:0"},
        {"CEILING(7.2)", "Ok:8"},
        {"CEILING(7, 3)", "Ok:9"},
        {"MROUND(7, 0)", "Ok:0"},
        {"MROUND(7, -2)", "Ok:8"},
        {"MROUND(7, 2)", "Ok:8"},
        {"MROUND(7)", "Err:#ARG!"},
    };
    // The temporary Book lives until the end of this statement, so its context can be used during
    // the call but should not be kept beyond it.
    expect_all(cases, Book().context());
}

TEST(MathFamily, HugeCountsEndAtOnce) {
    // A steady clock is used because a change of the system time must not affect the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("COMBIN(1e15, 5e14)", Book().context()), "Err:#NUM!");
    EXPECT_EQ(run("PERMUT(1e15, 1e15)", Book().context()), "Err:#NUM!");
    // The digit counts are the two ends of the 32-bit range; negating the lower one as a 32-bit
    // int would overflow.
    EXPECT_EQ(run("ROUND(1, 2147483647) + ROUND(1, -2147483648)", Book().context()), "Err:#NUM!");
    // Bounded work, not a timing: a loop of 5·10^14 steps would never end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(MathFamily, RandomDraws) {
    const Book book;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        // Both bounds lose their fraction, which leaves 1 to 3, so 1 is a valid draw although it
        // is below 1.9.
        const std::string r = run("RANDBETWEEN(1.9, 3.9)", book.context());
        EXPECT_TRUE(r == "Ok:1" || r == "Ok:2" || r == "Ok:3") << r;
        seen.insert(r);
        const std::string u = run("RAND() >= 0", book.context()) + run("RAND() < 1", book.context());
        EXPECT_EQ(u, "Ok:1Ok:1");
        EXPECT_EQ(run("ISNUMBER(RANDNORM(5, 2))", book.context()), "Ok:1");
    }
    // With even draws, the chance that 200 of them miss one of three values is about 2 in 10^35,
    // so a failure here points to the range and not to bad luck.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(run("RANDBETWEEN(5, 1)", book.context()), "Err:#NUM!");
    EXPECT_EQ(run("RANDBETWEEN(5)", book.context()), "Err:#ARG!");
    EXPECT_EQ(run("RANDNORM(0, -1)", book.context()), "Err:#VALUE!");
    // With no spread the draw is the mean itself, so an exact result can be expected.
    EXPECT_EQ(run("RANDNORM(7, 0)", book.context()), "Ok:7");
}

}  // namespace
