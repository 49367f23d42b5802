/*
 * Checks the text helpers that work out what the cursor stands in: a valid offset, the line and
 * token in front of it, the key and value on a line, and the enclosing section. Offsets count
 * bytes of UTF-8 text. section_at builds on lines above the cursor, so its result does not depend
 * on what follows. The cases fix small differences in blanks, quotes and letter case, because
 * these decide which completions apply.
 */
#include "plotdsl/lsp/cursor_context.h"

#include <gtest/gtest.h>

#include <string>

namespace plotdsl::lsp {
namespace {

// é takes bytes 1 and 2. Offset 2 would split it and moves back to 1, while offset 3 is already a
// boundary and stays. Slicing at the unadjusted offset would leave an incomplete character.
TEST(PlotCursorContext, CursorClampsToTheTextAndCharacterStarts) {
    EXPECT_EQ(clamp_cursor("abc", 99), 3u);
    EXPECT_EQ(clamp_cursor("a\xc3\xa9z", 2), 1u);  // inside é
    EXPECT_EQ(clamp_cursor("a\xc3\xa9z", 3), 3u);
    EXPECT_EQ(clamp_cursor("", 4), 0u);
}

// Behind a line feed the current line is the new, empty one. A token carried over from the line
// above would wrongly filter what is offered there.
TEST(PlotCursorContext, LineAndTokenAtTheStartOfALineAreEmpty) {
    for (std::string text : {"[plot]\n", "type = \"bars\"\n"}) {
        EXPECT_EQ(current_line(text, text.size()), "") << text;
        EXPECT_EQ(token_before(text, text.size()), "") << text;
    }
}

TEST(PlotCursorContext, TokenRunsBackToTheLastDelimiter) {
    struct Case {
        std::string text;
        std::string token;
    } cases[] = {
        {"x = Sheet1!A", "Sheet1!A"},    // "!" is no delimiter
        {"type = \"po", "\"po"},         // nor the double quote
        {"[sc", "sc"},
        {"a,b", "b"},
        {"tooltip = \"{x}: {", ""},
        {"width", "width"},
        {"  \tfill", "fill"},
    };
    // Brackets, braces, commas and blanks end a token, so text that stops right behind a brace has
    // an empty one.
    for (const Case& c : cases) EXPECT_EQ(token_before(c.text, c.text.size()), c.token) << c.text;
    // Offset 99 is clamped to the end of the text, and the line comes back without its blanks on
    // either side.
    EXPECT_EQ(current_line("a = 1\n  title = \"x  ", 99), "title = \"x");
}

TEST(PlotCursorContext, KeyTestsReadTheLineExactly) {
    EXPECT_TRUE(line_has_key("type = \"po", "type"));
    EXPECT_TRUE(line_has_key("type=po", "type"));
    EXPECT_TRUE(line_has_key("type =", "type"));
    // With a blank before the equals sign, a value must have one behind it too; `type=po` without
    // blanks is accepted.
    EXPECT_FALSE(line_has_key("type =value", "type"));
    EXPECT_FALSE(line_has_key("Type = 1", "type"));
    EXPECT_FALSE(line_has_key("typeface = 1", "type"));
    EXPECT_EQ(key_of_line(" fill = red"), "fill");
    EXPECT_EQ(key_of_line("= red"), std::nullopt);
    // A name without an equals sign is not a key yet, since the user may still be typing it.
    EXPECT_EQ(key_of_line("fill"), std::nullopt);
    EXPECT_EQ(value_after_key("fill = Sheet1!A1 ", "fill"), "Sheet1!A1");
    // An empty value is returned as empty text, which is what lets an unfilled assignment offer
    // its full list.
    EXPECT_EQ(value_after_key("fill =", "fill"), "");
    // A header line is not split, even if a comment behind it contains an equals sign.
    EXPECT_EQ(split_key_value("[plot] # a=b"), std::nullopt);
    auto kv = split_key_value("width=800");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->first, "width");
    EXPECT_EQ(kv->second, "800");
    // Repeated quotes are stripped from the ends, not just one pair.
    EXPECT_EQ(trim_quotes("\"\"bars\""), "bars");
    EXPECT_TRUE(is_aes_key("linetype"));
    EXPECT_FALSE(is_aes_key("X"));
    EXPECT_TRUE(is_tooltip_line("tooltip = \"{"));
    EXPECT_FALSE(is_tooltip_line("tooltips"));
}

TEST(PlotCursorContext, SectionFromTheNearestHeaderAbove) {
    using K = SectionKind;
    struct Case {
        const char* name;
        std::string before;  // the cursor is at its end
        std::string after;
        // The second member holds the mark in a layer and the scale's name in a scale. For a
        // layer, nullopt means no mark line was found, while empty text means one was found with
        // empty quotes.
        PlotSection want;
    } cases[] = {
        {"no header", "width = 1\n", "", {K::TopLevel, std::nullopt}},
        {"plot", "[plot]\n", "", {K::Plot, std::nullopt}},
        {"aes", "[aes]\nx = 1\n", "", {K::Aes, std::nullopt}},
        {"layer aes", "[[layer]]\n[layer.aes]\n", "", {K::Aes, std::nullopt}},
        {"subplot only", "[[subplot]]\n", "", {K::Other, std::nullopt}},
        {"theme", "[theme]\n", "", {K::Other, std::nullopt}},
        {"type below the cursor is not read", "[[layer]]\n", "\ntype = \"bars\"", {K::Layer, std::nullopt}},
        {"nearer line wins", "[[layer]]\nmark = \"line\"\ntype = \"bars\"\n", "", {K::Layer, "bars"}},
        {"empty quoted mark", "[[layer]]\ntype = \"\"\n", "", {K::Layer, ""}},
        {"marks of the layer above are not read", "[[layer]]\ntype = \"bars\"\n[[layer]]\n", "", {K::Layer, std::nullopt}},
        {"scale.color", "[scale.color]\n", "", {K::Scale, "scale_x_continuous"}},
        {"scale.y", "[scale.y]\n", "", {K::Scale, "scale_y_continuous"}},
        {"scale.fill", "[scale.fill]\n", "", {K::Scale, "scale_fill_manual"}},
        {"scale_y_log10", "[scale_y_log10]\n", "", {K::Scale, "scale_y_log10"}},
        {"blanks inside brackets", "[ plot ]\n", "", {K::Other, std::nullopt}},
        {"carriage returns", "[plot]\r\nx = 1\r\n", "", {K::Plot, std::nullopt}},
    };
    for (const Case& c : cases) {
        std::string text = c.before + c.after;
        // The cursor stands at the seam of the two texts, so a mark placed in `after` must not
        // influence the result.
        EXPECT_EQ(section_at(text, c.before.size()), c.want) << c.name;
    }
}

}  // namespace
}  // namespace plotdsl::lsp
