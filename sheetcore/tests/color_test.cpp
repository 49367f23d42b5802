/*
 * Pins the exact output of small text helpers for column letters, colours, border names, escaping
 * and cell references, using literal inputs and expected values. Colours have two readers, which
 * disagree on where alpha sits and on what bad input yields, so their expectations can't be
 * swapped. The tests share no state and can run in any order.
 */
#include "sheetcore/color.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace sheetcore {
namespace {

// The letters have no zero digit, so the value is one-based inside and the index is one less. XFD
// is 24 * 676 + 6 * 26 + 4 = 16384, which gives index 16383.
TEST(ColumnLetters, BijectiveBase26BothWays) {
    struct Case {
        std::size_t index;
        const char* letters;
    } cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},    {51, "AZ"},
                 {52, "BA"},  {701, "ZZ"},  {702, "AAA"},  {16383, "XFD"}};
    for (const Case& c : cases) {
        EXPECT_EQ(column_letters(c.index), c.letters) << c.index;
        EXPECT_EQ(column_index_from_letters(c.letters), c.index) << c.letters;
    }
    // Reaches past 702, where names grow to three letters; ASSERT stops at the first mismatch.
    for (std::size_t i = 0; i < 20000; ++i) {
        ASSERT_EQ(column_index_from_letters(column_letters(i)), i);
    }
}

TEST(ColumnLetters, FromLettersRejectsNonLettersAndOverflow) {
    EXPECT_EQ(column_index_from_letters("aa"), 26u);
    EXPECT_EQ(column_index_from_letters("z"), 25u);
    EXPECT_EQ(column_index_from_letters("xFd"), 16383u);
    // The two-byte entry is a letter outside ASCII, and fifteen Zs stand for more than 64 bits can
    // hold.
    for (const char* bad : {"", "A1", "A B", " A", "A ", "\xc3\x84", "ZZZZZZZZZZZZZZZ"}) {
        EXPECT_EQ(column_index_from_letters(bad), std::nullopt) << bad;
    }
    // The largest index still fits: its letters read back.
    std::size_t big = std::numeric_limits<std::size_t>::max() - 1;
    // The letters encode index + 1, so the maximum itself would need a number that wraps to zero.
    EXPECT_EQ(column_index_from_letters(column_letters(big)), big);
}

TEST(Color, ParseReadsRgbAndRgbaWithAlphaLast) {
    auto c = Color::parse("  ##FF8000 ");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Rgba{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    // No-break and ideographic spaces count as white space too.
    EXPECT_EQ(Color::parse("\xc2\xa0#ff8000\xe3\x80\x80"), c);
    // With eight digits the last pair is alpha: 80 is 128 of 255.
    auto a = Color::parse("00000080");
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->a, 128 / 255.0f);
    EXPECT_EQ(Color::parse("aAbBcC"), (Rgba{0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1.0f}));
    // FF00 plus a two-byte character is six bytes long, so a length check alone would accept it.
    for (const char* bad : {"12345", "#fff", "", "#", "GG0000", "FF00\xc3\xa9", "1234567"}) {
        EXPECT_EQ(Color::parse(bad), std::nullopt) << bad;
    }
}

TEST(Color, HexToRgbaReadsArgbAndFallsBackToBlack) {
    const Rgba black{0, 0, 0, 1};
    // Here the first pair is alpha, the reverse of Color::parse.
    EXPECT_EQ(hex_to_rgba("80FF0000"), (Rgba{1.0f, 0.0f, 0.0f, 128 / 255.0f}));
    EXPECT_EQ(hex_to_rgba("FF0000"), (Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(hex_to_rgba("#00ff00"), (Rgba{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(hex_to_rgba(""), black);
    // Surrounding space isn't trimmed here, and bad input gives opaque black instead of an empty
    // result.
    EXPECT_EQ(hex_to_rgba(" FF0000"), black);
    EXPECT_EQ(hex_to_rgba("FF00ZZ"), black);
}

TEST(BorderLineStyle, FromOoxmlNameIsExact) {
    struct Case {
        const char* name;
        BorderLineStyle::Kind style;
    } cases[] = {
        {"thin", BorderLineStyle::Thin},         {"medium", BorderLineStyle::Medium},
        {"thick", BorderLineStyle::Thick},       {"dashed", BorderLineStyle::Dashed},
        {"mediumDashed", BorderLineStyle::Dashed}, {"slantDashDot", BorderLineStyle::Dashed},
        {"mediumDashDot", BorderLineStyle::Dashed}, {"mediumDashDotDot", BorderLineStyle::Dashed},
        {"dotted", BorderLineStyle::Dotted},     {"dashDot", BorderLineStyle::Dotted},
        {"dashDotDot", BorderLineStyle::Dotted}, {"double", BorderLineStyle::Double},
        {"hair", BorderLineStyle::Hair},         {"Thin", BorderLineStyle::None},
        {"none", BorderLineStyle::None},         {"", BorderLineStyle::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BorderLineStyle::from_ooxml_name(c.name), c.style) << c.name;
    }
    // Fixes the numeric value, so reordering the kinds fails here.
    EXPECT_EQ(static_cast<int>(BorderLineStyle::Hair), 7);
}

TEST(TextEncoders, XmlEscapeAndCsvQuote) {
    EXPECT_EQ(xml_escape("a<b>&\"c\"'d"), "a&lt;b&gt;&amp;&quot;c&quot;'d");
    EXPECT_EQ(xml_escape("plain text"), "plain text");
    // A comma, quote or line break forces quoting, and inner quotes are doubled; outer spaces
    // alone don't.
    EXPECT_EQ(csv_quote_field("a, \"b\""), "\"a, \"\"b\"\"\"");
    EXPECT_EQ(csv_quote_field(" padded "), " padded ");
    EXPECT_EQ(csv_quote_field("line\nbreak"), "\"line\nbreak\"");
    EXPECT_EQ(csv_quote_field("cr\r"), "\"cr\r\"");
    EXPECT_EQ(csv_quote_field(""), "");
}

TEST(TextEncoders, BracedCellReference) {
    EXPECT_EQ(braced_cell_reference(std::nullopt, 0, 0), "{A1}");
    EXPECT_EQ(braced_cell_reference("", 0, 0), "{A1}");
    // Arguments are zero-based, row before column: 2, 1 becomes B3.
    EXPECT_EQ(braced_cell_reference("Sheet1", 2, 1), "{Sheet1!B3}");
    EXPECT_EQ(braced_cell_reference("My Sheet", 9, 2), "{'My Sheet'!C10}");
    EXPECT_EQ(braced_cell_reference("it's", 0, 0), "{'it\\'s'!A1}");
    EXPECT_TRUE(is_braced_reference("{Sheet1!A1}"));
    EXPECT_TRUE(is_braced_reference("{}"));
    // Outer braces aren't enough, since the first group closes before the end.
    EXPECT_FALSE(is_braced_reference("{a}{b}"));
    EXPECT_FALSE(is_braced_reference(""));
    EXPECT_FALSE(is_braced_reference("{"));
    EXPECT_FALSE(is_braced_reference("}"));
    EXPECT_FALSE(is_braced_reference("A1"));
}

}  // namespace
}  // namespace sheetcore
