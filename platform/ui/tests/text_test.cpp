// Shaping, byte offsets, wrapping, elision, fonts and the line cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Checks the text system from byte offsets up to wrapped, elided and cached lines, against real
// fonts. The Utf16Offsets tests need only a string, while the fixture tests bring the platform up
// once for the suite and shape through a TextSystem. Widths are compared with one another or
// within a tolerance, because exact advances depend on the installed fonts. Several tests expect a
// family named "Inter" to be available.
class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_platform(); }
    // GoogleTest builds a new fixture object for each test, so the cache counts below start from
    // an empty system and no test sees lines shaped by another.
    TextSystem ts;
};

TEST(Utf16Offsets, MapsBytesToCodeUnitsBothWays) {
    // "a" (1 byte), "é" (2), "€" (3), U+1F600 (4 bytes, a surrogate pair), "b".
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b";
    Utf16Offsets o(s);
    EXPECT_EQ(o.utf16_len(), 6u);
    const size_t bytes[] = {0, 1, 3, 6, 10, 11};
    const size_t units[] = {0, 1, 2, 3, 5, 6};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o.to_utf16(bytes[i]), units[i]);
        EXPECT_EQ(o.to_utf8(units[i]), bytes[i]);
    }
    EXPECT_EQ(o.to_utf8(4), 6u);  // inside the surrogate pair: the character's start
    EXPECT_EQ(o.to_utf16(2), 1u);  // inside "é": its start
    EXPECT_EQ(o.to_utf16(99), 6u);
}

TEST(Utf16Offsets, MalformedBytesCountOneUnitEach) {
    // The lead byte C3 wants a continuation byte but is followed by "b", and FF ends the string.
    // Both count as one unit, so four bytes give four units and offsets match one to one.
    const std::string s = "a\xC3" "b\xFF";
    Utf16Offsets o(s);
    EXPECT_EQ(o.utf16_len(), 4u);
    EXPECT_EQ(o.to_utf8(2), 2u);
}

TEST_F(TextTest, ShapedLineOffsetsAreUtf8) {
    const std::string s = "x\xC3\xA9y";  // "xéy"
    ShapedLine l = ts.shape_line(s, 16, TextRun{});
    ASSERT_GT(l.width(), 0);
    float x0 = l.x_for_index(0), x1 = l.x_for_index(1), x3 = l.x_for_index(3), x4 = l.x_for_index(4);
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_LT(x1, x3);
    EXPECT_LT(x3, x4);
    EXPECT_NEAR(x4, l.width(), 0.5);
    EXPECT_EQ(l.index_for_x(-5), 0u);
    EXPECT_EQ(l.index_for_x(l.width() + 5), 4u);
    // The x lies 80% of the way across "é": its middle plus 0.6 of half its width. The nearest
    // caret position is therefore the right edge, byte 3, not byte 1 where the character starts.
    EXPECT_EQ(l.index_for_x((x1 + x3) / 2 + 0.6f * (x3 - x1) / 2), 3u);
    // index_at_x names the character under the point, so the middle of "é" gives its start, byte
    // 1, with no rounding to the nearer edge.
    EXPECT_EQ(l.index_at_x((x1 + x3) / 2), std::optional<size_t>(1));
    EXPECT_FALSE(l.index_at_x(l.width() + 1).has_value());
    EXPECT_EQ(l.glyphs().size(), 3u);
}

TEST_F(TextTest, WidthScalesWithSizeAndWeight) {
    float w12 = ts.shape_line("Hello grid", 12, TextRun{}).width();
    float w24 = ts.shape_line("Hello grid", 24, TextRun{}).width();
    // The ratio is near 2 only if glyph advances are not snapped to whole pixels at the smaller
    // size.
    EXPECT_NEAR(w24 / w12, 2.0, 0.05);
    TextRun bold;
    bold.font.weight = 700;
    EXPECT_GT(ts.shape_line("Hello grid", 12, bold).width(), w12);
}

TEST_F(TextTest, WrapBreaksAtWordsAndNewlines) {
    const std::string s = "alpha beta gamma delta\nepsilon";
    // The limit is the wider of the two expected lines, plus one pixel. Either pair of words fits
    // whichever font is in use, but a third word does not.
    float one = std::max(ts.shape_line("alpha beta", 14, TextRun{}).width(),
                         ts.shape_line("gamma delta", 14, TextRun{}).width());
    WrappedText w = ts.wrap(s, 14, {}, one + 1);
    ASSERT_EQ(w.lines.size(), 3u);
    EXPECT_EQ(w.lines[0].text(), "alpha beta");
    EXPECT_EQ(w.lines[1].text(), "gamma delta");
    EXPECT_EQ(w.lines[2].text(), "epsilon");
    // Line starts count the blank and the newline that the lines leave out: "alpha beta " is 11
    // bytes, and "gamma delta" with its newline takes 12 more, giving 23.
    EXPECT_EQ(w.line_starts[1], 11u);
    EXPECT_EQ(w.line_starts[2], 23u);
    EXPECT_LE(w.width, one + 1);

    WrappedText clamped = ts.wrap(s, 14, {}, one + 1, 2);
    EXPECT_EQ(clamped.lines.size(), 2u);
    // A single word wider than the width breaks inside the word.
    WrappedText narrow = ts.wrap("abcdefghijkl", 14, {}, 20);
    EXPECT_GT(narrow.lines.size(), 1u);
}

TEST_F(TextTest, ElideEndsWithEllipsisAndFits) {
    const std::string s = "The quick brown fox jumps over the lazy dog";
    ShapedLine full = ts.shape_line(s, 13, TextRun{});
    ShapedLine cut = ts.elide(s, 13, {}, full.width() / 2);
    EXPECT_LE(cut.width(), full.width() / 2 + 0.01f);
    // The ellipsis takes three bytes in UTF-8, and substr would throw if the length minus 3
    // wrapped below zero.
    ASSERT_GE(cut.len(), 3u);
    EXPECT_EQ(cut.text().substr(cut.len() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(ts.elide(s, 13, {}, full.width() + 1).text(), s);
}

TEST_F(TextTest, RunsKeepColoursAcrossTheLine) {
    TextRun red, blue;
    red.len = 3;
    red.color = hsla(0, 1, 0.5f, 1);
    blue.len = 3;
    blue.color = hsla(0.66f, 1, 0.5f, 1);
    TextRun runs[] = {red, blue};
    ShapedLine l = ts.shape_line("abcdefgh", 12, runs);
    ASSERT_EQ(l.runs().size(), 2u);
    EXPECT_EQ(l.runs()[1].len, 5u);  // the last run covers the rest of the text
    EXPECT_EQ(l.runs()[1].color, blue.color);
}

TEST_F(TextTest, CacheKeepsLinesUsedInTheLastFrame) {
    ts.shape_line("kept", 12, TextRun{});
    ts.shape_line("dropped", 12, TextRun{});
    ts.end_frame();
    // Both lines were used in the frame that just ended, so both stay. Only a full frame without
    // use drops "dropped" at the next end_frame.
    EXPECT_EQ(ts.cached_lines(), 2u);
    ts.shape_line("kept", 12, TextRun{});
    ts.end_frame();
    EXPECT_EQ(ts.cached_lines(), 1u);
    // A recoloured line reuses the shaping.
    TextRun green;
    green.color = hsla(0.33f, 1, 0.5f, 1);
    ShapedLine a = ts.shape_line("kept", 12, TextRun{});
    ShapedLine b = ts.shape_line("kept", 12, green);
    // Equal data pointers show that both lines share one shaping result, and that the colour lives
    // in the runs outside it.
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(ts.cached_lines(), 1u);
}

TEST_F(TextTest, FamilyResolution) {
    EXPECT_EQ(ts.resolve_family("inter"), "Inter");
    const std::string mono = ts.resolve_family("Source Code Pro");
    EXPECT_FALSE(mono.empty());
    EXPECT_EQ(ts.resolve_family("monospace"), mono);
    // The name holds neither "mono" nor "code", so it takes the proportional fallback.
    EXPECT_EQ(ts.resolve_family("No Such Family 123"), "Inter");
    // Monospace: every glyph advances by the same width.
    TextRun run;
    run.font.family = mono;
    EXPECT_NEAR(ts.shape_line("iiii", 12, run).width(), ts.shape_line("MMMM", 12, run).width(), 0.01);
}

TEST_F(TextTest, MetricsOfInter) {
    FontMetrics m = ts.metrics(Font{}, 16);
    // Inter's ascender and descender are about 0.97 and 0.24 em.
    EXPECT_NEAR(m.ascent + m.descent, 16 * 1.21, 1.5);
    EXPECT_GT(m.x_height, 0);
}

TEST_F(TextTest, RegistrationErrorsNameTheOperation) {
    auto r = ts.add_font_file("/nonexistent/font.ttf");
    ASSERT_FALSE(r.ok());
    // Finding the prefix with rfind at position 0 is a starts-with test that does not search the
    // rest of the message.
    EXPECT_EQ(r.message().rfind("add_font_file: ", 0), 0u);
    auto d = ts.add_font_data("not a font");
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.message().rfind("add_font_data: ", 0), 0u);
}

TEST_F(TextTest, FontFamiliesAreSortedOnceEachAndListTheInstalledOnes) {
    const std::vector<std::string> families = ts.font_families();
    ASSERT_FALSE(families.empty());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const std::string& f : families) EXPECT_TRUE(ts.has_family(f)) << f;
}

}  // namespace
}  // namespace ui
