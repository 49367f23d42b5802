// Turning the record's theme ids into resolved themes, and the plot theme
// choice list.
#include <gtest/gtest.h>

#include "configs/config.h"
#include "configs/config_file.h"
#include "configs/tests/plot_fixtures.h"
#include "configs/tests/temp_home.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::palette_vantor;
using testing::vantor_theme;

// Tests that follow a theme id from the settings to the colours used for drawing. Each fixture
// test runs in a temporary home, where it may put theme files or a settings file, then builds or
// loads a Config and has it resolve its themes. The result is compared with an expected theme, and
// often the captured log lines are compared as well. Those lines are matched in full, so rewording
// a warning in the theme code breaks tests here. A test that checks logs in two stages clears them
// in between.
class ThemeSelection : public testing::TempHome {
protected:
    // The file's stem is the id it is looked up by: "Ocean.json" here serves the id "Ocean".
    std::filesystem::path plots() const { return folder() / "themes" / "plots"; }
    std::filesystem::path apps() const { return folder() / "themes" / "app"; }
    // Name and appearance are pasted in unescaped, so they must be plain text without quotes or
    // backslashes. The palette is the dark one whatever the appearance, so with the default
    // arguments the theme resolves to vantor_theme(Appearance::Dark, "dark").
    static std::string plot_theme(const std::string& name, const std::string& appearance = "dark") {
        return R"({"name": ")" + name + R"(", "appearance": ")" + appearance +
               R"(", "frame": "frame_vantor", "palette": "palette_vantor_dark", "typography": "type_vantor"})";
    }
    // No appearance is written, and the tests below expect such a theme to resolve as dark even
    // with a light palette. Both results are dereferenced unchecked, so the arguments must leave
    // the JSON readable.
    static PlotThemeDefinition custom_plot(const std::string& name, const std::string& palette) {
        auto def = PlotThemeDefinition::deserialize(*json::parse(
            R"({"name": ")" + name + R"(", "frame": "frame_vantor", "palette": ")" + palette +
            R"(", "typography": "type_vantor"})"));
        return *def;
    }
};

TEST_F(ThemeSelection, PartOverrideReplacesOnePartOfTheChosenTheme) {
    Config c = Config::defaults();
    c.plot_theme_id = "vantor_dark";
    c.plot_palette_id = "palette_vantor_light";
    const ResolvedPlotTheme t = c.resolve_plot_theme();
    // Appearance belongs to the chosen theme, so a light palette put into a dark theme leaves it
    // dark.
    EXPECT_EQ(t.appearance, Appearance::Dark);
    EXPECT_TRUE(t == vantor_theme(Appearance::Dark, "light"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeSelection, ChoosingAThemeDropsThePartOverrides) {
    Config c = Config::defaults();
    // These ids name no real parts. They only need to be set, so that the test can see them
    // emptied.
    c.plot_frame_id = "a";
    c.plot_palette_id = "b";
    c.plot_typography_id = "c";
    c.set_plot_theme("vantor_dark");
    EXPECT_EQ(c.plot_theme_id, "vantor_dark");
    // The three optionals are joined with ||, so a single one left set fails the check.
    EXPECT_FALSE(c.plot_frame_id || c.plot_palette_id || c.plot_typography_id);
    // set_plot_theme also refreshes the resolved theme in the record; no separate resolve call is
    // needed before reading it.
    EXPECT_TRUE(c.plot_theme == vantor_theme(Appearance::Dark, "dark"));
    EXPECT_EQ(c.plot_theme.appearance, Appearance::Dark);
}

TEST_F(ThemeSelection, CustomThemeComesBeforeTheUserFolder) {
    // The file has the dark palette and the custom theme the light one, so the palette in the
    // result tells which of the two was used. The inner name "From file" differs from the stem and
    // plays no part in the lookup.
    write_file(plots() / "Mine.json", plot_theme("From file"));
    CustomThemesConfig custom;
    custom.plot.push_back(custom_plot("Mine", "palette_vantor_light"));
    EXPECT_TRUE(builtin_plot_theme("Mine", custom) == vantor_theme(Appearance::Dark, "light"));
    // With no custom themes passed, the same id reaches the file.
    EXPECT_TRUE(builtin_plot_theme("Mine", {}) == vantor_theme(Appearance::Dark, "dark"));
    // The configured theme is looked up the same way: the custom one first,
    // then the file.
    Config c = Config::defaults();
    c.custom_themes = custom;
    c.plot_theme_id = "Mine";
    EXPECT_TRUE(c.resolve_plot_theme() == vantor_theme(Appearance::Dark, "light"));
    // Nothing from the earlier resolve may linger: once the custom theme is gone, the next call
    // has to find the file.
    c.custom_themes.plot.clear();
    EXPECT_TRUE(c.resolve_plot_theme() == vantor_theme(Appearance::Dark, "dark"));
    EXPECT_TRUE(logs.empty());
}

// A theme file chosen in the picker is the theme the charts are drawn with,
// at once and after the settings are read again at the next start.
TEST_F(ThemeSelection, AChosenThemeFileStaysTheChartsThemeAcrossARestart) {
    write_file(plots() / "Ocean.json", plot_theme("Ocean"));
    Config c = load_config();
    c.set_plot_theme("Ocean");
    EXPECT_TRUE(c.plot_theme == vantor_theme(Appearance::Dark, "dark"));
    // The light built-in is what an unknown id resolves to, so this rules out a silent fallback.
    EXPECT_FALSE(c.plot_theme == builtin_vantor_light_theme());
    save_config(c);
    Config again = load_config();
    // A start reads the settings and applies the system's scheme. The scheme picks the app theme
    // and must leave the chosen plot theme alone.
    again.apply_system_theme(true);
    EXPECT_EQ(again.plot_theme_id, "Ocean");
    EXPECT_TRUE(again.plot_theme == vantor_theme(Appearance::Dark, "dark"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeSelection, UnknownPlotThemeResolvesToTheLightBuiltInSilently) {
    write_config(R"({"plot_theme_id": "no-such-theme"})");
    Config c = load_config();
    c.apply_system_theme(true);
    // The dark scheme was just applied, yet the fallback is the light plot theme: it does not
    // follow the system.
    EXPECT_TRUE(c.plot_theme == builtin_vantor_light_theme());
    EXPECT_TRUE(logs.empty());
    c.auto_format_sql = false;
    save_config(c);
    // The id that could not be resolved is written back as it was, so the fallback never replaces
    // the user's choice. The whole text is compared, including key order and the missing final
    // newline.
    EXPECT_EQ(read_config(), "{\n  \"plot_theme_id\": \"no-such-theme\",\n  \"auto_format_sql\": false\n}");
}

TEST_F(ThemeSelection, CustomThemeNamedLikeABuiltInIsUsedButNotListed) {
    Config c = Config::defaults();
    // The custom theme takes a built-in's id but has the light palette, so using it can be told
    // from using the built-in.
    c.custom_themes.plot.push_back(custom_plot("vantor_dark", "palette_vantor_light"));
    c.set_plot_theme("vantor_dark");
    EXPECT_TRUE(c.plot_theme == vantor_theme(Appearance::Dark, "light"));
    const auto choices = load_user_plot_themes(c.custom_themes.plot);
    // The custom entry is neither added as a third choice nor allowed to rename the built-in:
    // "vantor_dark" keeps its built-in display name.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_TRUE((choices[0] == PlotThemeChoice{"vantor_light", "Vantorix Light", Appearance::Light}));
    EXPECT_TRUE((choices[1] == PlotThemeChoice{"vantor_dark", "Vantorix Dark", Appearance::Dark}));
}

TEST_F(ThemeSelection, ChoiceListOrdersFolderEntriesByIdBytes) {
    write_file(plots() / "b.json", plot_theme("Bee"));
    // The extension matches in any case, while the stem keeps its own, so "A" and "a" are separate
    // ids. This needs a file system that tells the two names apart.
    write_file(plots() / "A.JSON", plot_theme("Upper A", "light"));
    write_file(plots() / "a.json", plot_theme("Lower a"));
    // From here on come the files that must not be listed: a wrong extension, an empty stem,
    // unreadable JSON, a built-in's id and a custom theme's id.
    write_file(plots() / "c.txt", plot_theme("Text"));
    write_file(plots() / ".json", plot_theme("Hidden"));
    write_file(plots() / "broken.json", "{ nope");
    write_file(plots() / "vantor_light.json", plot_theme("Shadow"));
    write_file(plots() / "Mine.json", plot_theme("Shadowed by custom"));
    // The palette "p" is defined nowhere. Listing a theme does not resolve its parts, so this
    // gives no warning.
    std::vector<PlotThemeDefinition> custom = {custom_plot("Mine", "p")};
    const auto choices = load_user_plot_themes(custom);
    std::string listed;
    for (const auto& ch : choices) listed += ch.id + ":" + ch.name + " ";
    // Built-ins come first, then custom themes, then the folder sorted by bytes: "A" (65) before
    // "a" (97) before "b" (98). "Mine" would fall between "A" and "a" if all were sorted together.
    EXPECT_EQ(listed, "vantor_light:Vantorix Light vantor_dark:Vantorix Dark Mine:Mine A:Upper A a:Lower a b:Bee ");
    // Index 3 is "A", after two built-ins and "Mine"; its file is the one written as light.
    EXPECT_EQ(choices[3].appearance, Appearance::Light);
    // The list skips broken.json without a word, whereas looking up a broken file by its id does
    // warn.
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeSelection, BrokenUserFileWarnsAndFallsThrough) {
    write_file(plots() / "vantor_dark.json", "{ nope");
    EXPECT_TRUE(builtin_plot_theme("vantor_dark", {}) == vantor_theme(Appearance::Dark, "dark"));
    ASSERT_EQ(logs.size(), 1u);
    // The position points at the "n" of "{ nope": the brace is column 1, the blank column 2.
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Failed to parse user plot theme " +
                           (plots() / "vantor_dark.json").string() + ": key must be a string at line 1 column 3");
    // The configured theme passes over the broken file the same way.
    logs.clear();
    Config c = Config::defaults();
    c.set_plot_theme("vantor_dark");
    EXPECT_TRUE(c.plot_theme == vantor_theme(Appearance::Dark, "dark"));
    // One warning for one choice: the broken file is reported once per set_plot_theme call.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Failed to parse user plot theme " +
                           (plots() / "vantor_dark.json").string() + ": key must be a string at line 1 column 3");
}

TEST_F(ThemeSelection, UnknownPartIdFallsBackWithAWarning) {
    Config c = Config::defaults();
    c.plot_frame_id = "frame_nowhere";
    const ResolvedPlotTheme t = c.resolve_plot_theme();
    // Only the frame was unknown, and the light built-in already uses frame_vantor, so replacing
    // that part gives the built-in back unchanged.
    EXPECT_TRUE(t == builtin_vantor_light_theme());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Unknown frame id 'frame_nowhere', falling back to frame_vantor.");
    // A custom frame of that name is used without a word.
    logs.clear();
    c.custom_themes.plot_frames.push_back(
        *FrameDefinition::deserialize(*json::parse(R"({"name": "frame_nowhere", "panel_border": "box"})")));
    const ResolvedPlotTheme custom = c.resolve_plot_theme();
    EXPECT_EQ(custom.panel_border, PanelBorder::Box);
    // A key missing from a custom frame takes the type's default; it is not filled in from
    // frame_vantor.
    EXPECT_EQ(custom.axes, AxesSpec{});
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeSelection, OverridesMergeIntoTheResolvedPart) {
    Config c = Config::defaults();
    c.custom_themes.plot.push_back(*PlotThemeDefinition::deserialize(*json::parse(
        R"({"name": "O", "frame": "frame_vantor", "palette": "palette_vantor_light", "typography": "type_vantor",
            "overrides": {"palette": {"bg": "#000000"}, "frame": {"name": 5}, "typography": "bold"}})")));
    c.set_plot_theme("O");
    // An override that no longer reads, and one that is no object, change nothing.
    ResolvedPlotTheme expected = vantor_theme(Appearance::Dark, "light");
    // Of the three overrides only the palette's bg takes effect. A frame name of 5 is no string
    // and "bold" is no object, so both parts stay as they were, without a warning.
    expected.bg = *parse_theme_color("#000000");
    EXPECT_TRUE(c.plot_theme == expected);
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeSelection, SystemSchemePicksTheLightOrDarkAppTheme) {
    Config c = Config::defaults();
    c.apply_system_theme(false);
    EXPECT_EQ(c.theme.appearance, Appearance::Light);
    EXPECT_EQ(c.theme.bg_app, *parse_theme_color("#fafafa"));
    EXPECT_EQ(c.theme.mono_font_family, "Source Code Pro");
    // Pairs a member pointer with its expected text, so that one loop can check many colours and
    // name the failing one.
    struct GridColor {
        ui::Hsla ResolvedTheme::*member;
        const char* light;
    };
    // Eight digits carry alpha last: "#1f6db540" is the cursor border's colour at 0x40, 64/255 or
    // about a quarter opaque.
    const GridColor grid[] = {
        {&ResolvedTheme::header_text, "#595959"}, {&ResolvedTheme::header_bg, "#ededed"},
        {&ResolvedTheme::cell_alt_bg, "#f3f3f3"}, {&ResolvedTheme::grid_line, "#d0d0d0"},
        {&ResolvedTheme::header_border, "#c8c8c8"}, {&ResolvedTheme::cell_text, "#000000"},
        {&ResolvedTheme::cursor_bg, "#1f6db540"}, {&ResolvedTheme::selection_bg, "#9ec9ff66"},
        {&ResolvedTheme::cell_bg, "#ffffff"}, {&ResolvedTheme::cursor_border, "#1f6db5"},
        {&ResolvedTheme::console_error, "#c00000"}, {&ResolvedTheme::bg_panel, "#f1f1f1"},
    };
    for (const GridColor& g : grid) EXPECT_EQ(c.theme.*g.member, *parse_theme_color(g.light)) << g.light;
    c.apply_system_theme(true);
    EXPECT_TRUE(c.theme == default_resolved_theme());
    EXPECT_EQ(c.theme.bg_app, *parse_theme_color("#0d0d0d"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeSelection, UnknownAppThemeFallsBackToDefaultDark) {
    Config c = Config::defaults();
    // The id matches no custom theme, user file, built-in or path, so the lookup runs through all
    // its steps and ends as not found.
    c.system_light_theme = "solarized";
    c.apply_system_theme(false);
    // The fallback is dark even though the light scheme was asked for.
    EXPECT_TRUE(c.theme == default_resolved_theme());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Theme not found: solarized. Falling back to default-dark.");
}

TEST_F(ThemeSelection, UserAppThemeFileReplacesABuiltInOnlyWhenAllowed) {
    json::Value doc = builtin_app_theme("default-dark")->serialize();
    doc.as_object()["colors"].as_object()["bg_app"] = "#102030";
    // Must be written before Config::defaults(), which already resolves the app theme; the first
    // check below reads it without applying a scheme.
    write_file(apps() / "default-dark.json", json::to_pretty_string(doc));
    Config c = Config::defaults();
    EXPECT_EQ(c.theme.bg_app, *parse_theme_color("#102030"));
    // With the flag off the user's folder is not consulted, so the built-in colour returns
    // although the file is still there.
    c.allow_builtin_override = false;
    c.apply_system_theme(true);
    EXPECT_EQ(c.theme.bg_app, *parse_theme_color("#0d0d0d"));

    // Read as it streams: the positional form's name is 1.
    write_file(apps() / "default-dark.json", "[1,");
    c.allow_builtin_override = true;
    c.apply_system_theme(true);
    EXPECT_EQ(c.theme.bg_app, *parse_theme_color("#0d0d0d"));
    // The unreadable file costs one warning and the lookup goes on to the built-in, so no "Falling
    // back" line follows.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Failed to parse user theme " +
                           (apps() / "default-dark.json").string() +
                           ": invalid type: integer `1`, expected a string at line 1 column 2");
}

TEST_F(ThemeSelection, AppThemeOverridesAndCustomThemes) {
    Config c = Config::defaults();
    c.theme_overrides = *json::parse(R"({"colors": {"accent": "#ff0000"}, "typography": {"mono_font_family": "Mono X"}})");
    c.apply_system_theme(true);
    EXPECT_EQ(c.theme.accent, *parse_theme_color("#ff0000"));
    EXPECT_EQ(c.theme.bg_app, *parse_theme_color("#0d0d0d"));
    EXPECT_EQ(c.theme.mono_font_family, "Mono X");

    // The null is merged in as a value and does not remove the key, so the merged document has a
    // name that is no string and cannot be read.
    c.theme_overrides = *json::parse(R"({"name": null})");
    c.apply_system_theme(true);
    // The fallback is loaded without the overrides, otherwise the same null would fail again.
    EXPECT_TRUE(c.theme == default_resolved_theme());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0],
              "WARN configs::theme: [sheets] Theme parse error: applying overrides: invalid type: null, expected a "
              "string. Falling back to default-dark.");

    c.theme_overrides = json::Object{};
    ThemeDefinition custom = *builtin_app_theme("default-light");
    custom.name = "default-light";
    // The definition holds colours as text, so this is accepted here and only turns into
    // kFallbackColor when the theme is resolved. The other colours are unaffected.
    custom.colors.bg_app = "not a colour";
    custom.colors.accent = "#00ff00";
    c.custom_themes.app.push_back(custom);
    c.apply_system_theme(false);
    EXPECT_EQ(c.theme.appearance, Appearance::Light);
    EXPECT_EQ(c.theme.bg_app, kFallbackColor);
    EXPECT_EQ(c.theme.accent, *parse_theme_color("#00ff00"));
}

TEST(ThemeColor, ColourTexts) {
    EXPECT_EQ(parse_theme_color("#FFF"), std::nullopt);
    // Surrounding blanks and repeated "#" signs are dropped; the next check shows that the sign
    // may also be missing.
    EXPECT_EQ(parse_theme_color(" ##FF0000 "), parse_theme_color("#ff0000"));
    EXPECT_EQ(parse_theme_color("ff0000"), parse_theme_color("#ff0000"));
    // Two empty results would compare equal above, so the channels are checked too. Pure red has
    // hue 0, full saturation and lightness (1 + 0) / 2 = 0.5.
    const ui::Hsla red = *parse_theme_color("#ff0000");
    EXPECT_FLOAT_EQ(red.h, 0);
    EXPECT_FLOAT_EQ(red.s, 1);
    EXPECT_FLOAT_EQ(red.l, 0.5f);
    EXPECT_FLOAT_EQ(red.a, 1);
    // 0x80 is 128, so alpha is 128/255, slightly more than half.
    EXPECT_FLOAT_EQ(parse_theme_color("#00000080")->a, 128.0f / 255.0f);
    EXPECT_EQ(parse_theme_color("#gg0000"), std::nullopt);
}

}  // namespace
}  // namespace configs
