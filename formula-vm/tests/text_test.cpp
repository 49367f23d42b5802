/*
 * Pins down the edges of the vm text helpers: which code points count as white space, which
 * spellings the decimal reader takes, and how case folding and byte order treat non-ASCII text.
 */
#include "formula-vm/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(vm::trim_unicode("  a b \t\n"), "a b");
    EXPECT_EQ(vm::trim_unicode("\xC2\xA0x\xE3\x80\x80"), "x");  // NBSP and ideographic space
    EXPECT_EQ(vm::trim_unicode("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white space
    EXPECT_EQ(vm::trim_unicode("   "), "");
    // The last byte here is a UTF-8 continuation byte, so the trim has to step back and decode the
    // whole letter before judging it.
    EXPECT_EQ(vm::trim_unicode("\xC3\xA9"), "\xC3\xA9");
    // One end printable ASCII, the other white space of each kind.
    EXPECT_EQ(vm::trim_unicode("a\x0B"), "a");
    EXPECT_EQ(vm::trim_unicode("\ra"), "a");
    EXPECT_EQ(vm::trim_unicode("a\xC2\x85"), "a");  // NEL
    EXPECT_EQ(vm::trim_unicode("\xE2\x80\x8A" "a"), "a");  // hair space
    // 0x08 lies just below the white space run 0x09 to 0x0D, so this checks the lower bound.
    EXPECT_EQ(vm::trim_unicode("a\x08"), "a\x08");  // backspace is not white space
    EXPECT_EQ(vm::trim_unicode("a"), "a");
    EXPECT_EQ(vm::trim_unicode(""), "");
}

// Out-of-range magnitudes are still accepted: 1e400 reads as infinity and 1e-400 as zero.
// Surrounding spaces are refused, so callers must trim first.
TEST(Text, DecimalReaderAcceptsExactlyTheNumberGrammar) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},       {"-1.5e3", true, -1500}, {"+4", true, 4},     {".5", true, 0.5},
        {"5.", true, 5},        {"1E2", true, 100},      {"1e+2", true, 100}, {"1e-2", true, 0.01},
        {"inf", true, HUGE_VAL}, {"-Infinity", true, -HUGE_VAL}, {"1e400", true, HUGE_VAL},
        {"1e-400", true, 0.0},  {"", false, 0},          {" 12", false, 0},   {"12 ", false, 0},
        {".", false, 0},        {"e5", false, 0},        {"1e", false, 0},    {"0x10", false, 0},
        {"4 2", false, 0},      {"--1", false, 0},       {"nan(1)", false, 0}, {"infinit", false, 0},
        {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        const auto x = vm::parse_decimal(c.text);
        // The assertion ends the test on a mismatch, so the dereference below never touches an
        // empty optional.
        ASSERT_EQ(x.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*x, c.value) << c.text;
        }
    }
    // NaN is unequal to itself and cannot go through the table's equality check.
    const auto nan = vm::parse_decimal("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(Text, CaseFoldings) {
    EXPECT_TRUE(vm::ascii_iequal("Apple", "aPPLE"));
    EXPECT_FALSE(vm::ascii_iequal("\xC3\x89", "\xC3\xA9"));  // É vs é: ASCII folding only
    EXPECT_EQ(vm::unicode_lower("\xC3\x81pple"), "\xC3\xA1pple");  // Ápple -> ápple
    EXPECT_EQ(vm::unicode_lower("ABC"), "abc");
    EXPECT_LT(vm::compare_bytes("a", "ab"), 0);
    // Bytes compare as unsigned: 0xC3 is above 0x62, while a signed char would put it below.
    EXPECT_GT(vm::compare_bytes("\xC3\xA1", "b"), 0);
}

}  // namespace
