// The user's app-theme files offered for choice, colour texts and the TLS
// test of the collaboration server.
#include "configs/theme_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "configs/setting_values.h"
#include "configs/tests/temp_home.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

namespace fs = std::filesystem;

// Writes theme files of differing names and content, lists them with list_user_themes and compares
// the entries by stem, name and appearance. The separate tests below cover turning colours into
// hex text and deciding whether TLS is configured.
class ThemeFiles : public testing::TempHome {
protected:
    std::string theme_text(const std::string& name, Appearance appearance) {
        // Starts from a complete built-in theme, so that the files differ in name and appearance
        // and are otherwise valid.
        ThemeDefinition t = *ThemeDefinition::deserialize(*builtin_app_theme_text("default-dark"));
        t.name = name;
        t.appearance = appearance;
        return json::to_pretty_string(t.serialize());
    }
    std::vector<UserThemeEntry> list(std::span<const ThemeDefinition> listed = {}) {
        std::vector<UserThemeEntry> got = list_user_themes(fs::directory_iterator(dir), listed);
        // The folder's own order is the system's; compare sorted.
        std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.stem < b.stem; });
        return got;
    }
    fs::path dir = folder() / "themes" / "app";
};

TEST_F(ThemeFiles, ListsUsableJsonFilesOnly) {
    write_file(dir / "a.json", theme_text("Alpha", Appearance::Light));
    write_file(dir / "b.JSON", theme_text("Beta", Appearance::Dark));
    write_file(dir / "c.txt", theme_text("Gamma", Appearance::Dark));
    write_file(dir / ".json", theme_text("Dot", Appearance::Dark));
    write_file(dir / "default-dark.json", theme_text("Mine", Appearance::Dark));
    write_file(dir / "broken.json", "{ not json");
    write_file(dir / "custom.json", theme_text("Custom", Appearance::Dark));
    // The extension matches in either case, so b.JSON is listed. Left out are the .txt file, the
    // file with nothing before .json, the unparsable one, and default-dark.json, whose stem is a
    // built-in theme's id.
    const std::vector<UserThemeEntry> want = {
        {"a", "Alpha", Appearance::Light}, {"b", "Beta", Appearance::Dark}, {"custom", "Custom", Appearance::Dark}};
    EXPECT_EQ(list(), want);
    ThemeDefinition listed;
    // The comparison uses the file's stem, custom, and not the name Custom inside it. That leaves
    // a and b.
    listed.name = "custom";
    EXPECT_EQ(list(std::span(&listed, 1)).size(), 2u) << "a stem named like a listed theme";
}

TEST(ColorText, HslaToHexDigits) {
    // Channels are rounded to the nearest byte: a lightness of 0.5 is 127.5 and becomes 80. Alpha
    // is written even when opaque, and a fully transparent colour keeps its other digits.
    const struct {
        ui::Hsla color;
        const char* want;
    } cases[] = {
        {{0, 1, 0.5f, 1}, "#ff0000ff"},     {{0, 0, 0.5f, 1}, "#808080ff"},   {{0.3f, 0, 0.5f, 0}, "#80808000"},
        {{1.0f / 3, 1, 0.5f, 1}, "#00ff00ff"}, {{2.0f / 3, 1, 0.25f, 0.5f}, "#00008080"}, {{0, 0, 1, 1}, "#ffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(color_text(c.color), c.want) << c.want;
}

TEST(TlsConfigured, BothPathsMustHoldText) {
    // Blanks count as no path, and one usable path without the other is not enough.
    const struct {
        const char *cert, *key;
        bool want;
    } cases[] = {{"c.pem", "k.pem", true}, {"", "k.pem", false}, {"c.pem", "  ", false}, {" ", " ", false}};
    for (const auto& c : cases) {
        CollabConfig collab;
        collab.server_tls_cert = c.cert;
        collab.server_tls_key = c.key;
        EXPECT_EQ(tls_configured(collab), c.want) << "'" << c.cert << "' '" << c.key << "'";
    }
}

}  // namespace
}  // namespace configs
