// The collaboration client's small helpers: the one replacement between two
// texts, peer colours apart from the accent, the hosted server's folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/collab/collab_presence.h"
#include "src/collab/text_change_span.h"

namespace vantorix {
namespace {

// Checks three helpers with tables of input and expected result, or with single calls. The span
// test goes further and applies each span it gets to the old text, so start, old_end and inserted
// have to fit together and not just match the table. The colour test changes one theme between
// calls, setting the accent and the formula_refs that the helper reads. The folder test changes
// the process's HOME and puts it back at its end, since later tests in the same process see the
// same environment.
TEST(TextChangeSpan, GivesOneReplacementOnCharacterBoundaries) {
    const std::string long_text(1000, 'a');
    const struct {
        std::string old_text, new_text;
        std::optional<TextSpan> want;
    } cases[] = {
        {"same", "same", std::nullopt},
        {"", "new", TextSpan{0, 0, "new"}},
        {"old", "", TextSpan{0, 3, ""}},
        // é (c3 a9) to ã (c3 a3): the whole character, not its second byte.
        {"\xC3\xA9", "\xC3\xA3", TextSpan{0, 2, "\xC3\xA3"}},
        {long_text, long_text.substr(0, 500) + "\xE2\x82\xAC" + long_text.substr(500),
         TextSpan{500, 500, "\xE2\x82\xAC"}},
        {"abcdef", "abXYef", TextSpan{2, 4, "XY"}},
        {"hello world", "hello", TextSpan{5, 11, ""}},
        {"aaa", "aaaa", TextSpan{3, 3, "a"}},
        {"x\xC3\xA9y", "x\xC3\xA8y", TextSpan{1, 3, "\xC3\xA8"}},
    };
    for (const auto& c : cases) {
        const auto got = text_change_span(c.old_text, c.new_text);
        EXPECT_EQ(got, c.want) << c.old_text.substr(0, 20) << " -> " << c.new_text.substr(0, 20);
        if (got) {
            std::string applied = c.old_text;
            // Offsets are bytes into the old text with old_end exclusive: for "abcdef" to "abXYef"
            // the span 2 to 4 is "cd". An equal start and old_end is a pure insertion.
            applied.replace(got->start, got->old_end - got->start, got->inserted);
            EXPECT_EQ(applied, c.new_text);
        }
    }
}

TEST(PeerColours, DropOnlyColoursStrictlyCloseToTheAccent) {
    configs::ResolvedTheme theme;
    theme.accent = ui::hsla(0.5f, 0.5f, 0.5f, 1);
    const struct {
        const char* label;
        std::vector<ui::Hsla> palette;
        size_t kept;
    } cases[] = {
        {"the accent itself", {ui::hsla(0.5f, 0.5f, 0.5f, 0.7f)}, 0},
        {"a hue 0.03 away", {ui::hsla(0.53f, 0.5f, 0.5f, 1)}, 0},
        {"a hue exactly 0.04 away", {ui::hsla(0.54f, 0.5f, 0.5f, 1)}, 1},
        {"saturation 0.2 away", {ui::hsla(0.5f, 0.75f, 0.5f, 1)}, 1},
        {"lightness 0.2 away", {ui::hsla(0.5f, 0.5f, 0.75f, 1)}, 1},
        {"an empty palette", {}, 0},
    };
    for (const auto& c : cases) {
        theme.formula_refs = c.palette;
        const auto got = distinct_peer_colors(theme);
        ASSERT_FALSE(got.empty()) << c.label;
        if (c.kept) {
            EXPECT_EQ(got, c.palette) << c.label;
        } else {
            // With nothing kept, one colour is made from the accent by turning its hue half a
            // circle: 0.5 + 0.5 wraps to 0.
            ASSERT_EQ(got.size(), 1u) << c.label;
            EXPECT_NEAR(got[0].h, 0.0f, 1e-6) << c.label;
            EXPECT_EQ(got[0].s, 0.5f);
            EXPECT_EQ(got[0].a, 1.0f) << "the accent's alpha";
        }
    }
    // Hues are not compared round the circle.
    theme.accent = ui::hsla(0.01f, 0.5f, 0.5f, 1);
    // The hues are 0.02 apart round the circle but 0.98 apart as numbers, so this colour is kept.
    theme.formula_refs = {ui::hsla(0.99f, 0.5f, 0.5f, 1)};
    EXPECT_EQ(distinct_peer_colors(theme).size(), 1u);
    EXPECT_EQ(distinct_peer_colors(theme)[0].h, 0.99f);
    // Turned half way round, wrapped.
    theme.accent = ui::hsla(0.7f, 0.5f, 0.5f, 1);
    theme.formula_refs = {theme.accent};
    EXPECT_NEAR(distinct_peer_colors(theme)[0].h, 0.2f, 1e-6);
}

TEST(ServerHome, IsTheConfiguredFolderTrimmedElseTheDefault) {
    const char* home = std::getenv("HOME");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = home ? home : "";
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(effective_server_home("  /srv/share \t"), std::filesystem::path("/srv/share"));
    EXPECT_EQ(effective_server_home("\xE2\x80\x83~/share\xC2\xA0"), std::filesystem::path("~/share"))
        << "Unicode white space trimmed, the tilde kept";
    EXPECT_EQ(effective_server_home("rel/dir"), std::filesystem::path("rel/dir"));
    // White space alone trims to nothing and so selects the default; the three bytes are U+3000.
    EXPECT_EQ(effective_server_home(" \xE3\x80\x80 "), std::filesystem::path("/home/ann/VantorixServer"));
    ::setenv("HOME", "", 1);
    EXPECT_EQ(effective_server_home(""), std::filesystem::path("VantorixServer")) << "set but empty counts as set";
    if (home) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace
}  // namespace vantorix
