/*
 * Checks that trimming, case mapping and case-blind comparison act on ASCII bytes alone and pass
 * UTF-8 sequences through unchanged.
 */
#include "sheetcore/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sheetcore {
namespace {

TEST(Ascii, TrimTakesTheSixBlanksAndNothingElse) {
    struct Case {
        std::string_view in;
        std::string_view trimmed;
        std::string_view start_trimmed;
    };
    const Case cases[] = {
        {" \t\n\v\f\rab c\r\f\v\n\t ", "ab c", "ab c\r\f\v\n\t "},
        {"", "", ""},
        {" \t ", "", ""},
        // No-break space (U+00A0) and the NUL byte are not ASCII blanks.
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
        {std::string_view("\0 x", 3), std::string_view("\0 x", 3), std::string_view("\0 x", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_ascii(c.in), c.trimmed);
        EXPECT_EQ(trim_ascii_start(c.in), c.start_trimmed);
    }
}

TEST(Ascii, CaseTouchesOnlyAsciiLetters) {
    // The bytes C3 A9 are a lowercase e with acute; they stay while the z after them is raised.
    EXPECT_EQ(ascii_uppercase("Sum_if9 \xC3\xA9z"), "SUM_IF9 \xC3\xA9Z");
    EXPECT_EQ(ascii_lowercase("SUM[@]\xC3\x89Z"), "sum[@]\xC3\x89z");
    // '@' and '`' come just before 'A' and 'a', and '{' just after 'z', so a range one too wide
    // fails here.
    EXPECT_EQ(ascii_lower('@'), '@');
    EXPECT_EQ(ascii_upper('`'), '`');
    EXPECT_EQ(ascii_upper('{'), '{');
}

TEST(Ascii, CaseBlindEquality) {
    EXPECT_TRUE(ascii_iequals("InFinity", "infINITY"));
    EXPECT_TRUE(ascii_iequals("", ""));
    EXPECT_FALSE(ascii_iequals("inf", "infinity"));
    // '@' and '`' sit next to the letters: folding must not pair them.
    EXPECT_FALSE(ascii_iequals("@", "`"));
    // The second bytes differ by 0x20, just as ASCII cases do, so folding without a letter check
    // would match them.
    EXPECT_FALSE(ascii_iequals("\xC3\xA9", "\xC3\x89"));
}

}  // namespace
}  // namespace sheetcore
