// Finding an application theme by id (custom themes, the user's folder,
// the built-ins, a file path), overrides, the fallback to Default Dark, and
// the runtime theme's 48 members.
#include "configs/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "configs/config.h"
#include "configs/config_file.h"
#include "configs/tests/temp_home.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

// Loads themes by id and checks which source wins: a custom theme by name, then the user's file,
// then the built-in, with a file path also accepted as an id. load_app_theme returns a theme in
// every case, logging a warning when it has to fall back, while resolve_theme_definition hands the
// error to the caller. The later tests turn definitions into a ResolvedTheme and check its
// colours, including those computed from the accent. Expected log texts rely on the shortened form
// that TempHome records.
constexpr const char* kFallbackWarning = "[sheets] Theme not found: solarized. Falling back to default-dark.";

// The result is dereferenced unchecked, so id has to name an existing built-in.
ThemeDefinition theme_resolution_test_builtin(std::string_view id) { return *builtin_app_theme(id); }

// Meant for texts that do parse, as there is no check before the dereference. Bad texts are tested
// through from_definition instead.
ui::Hsla theme_resolution_test_color(std::string_view text) { return *parse_theme_color(text); }

// Compares with a tolerance of a few rounding steps, because derived colours come from float
// multiplications. The label tells which colour failed.
void expect_hsla(const ui::Hsla& got, ui::Hsla want, const char* what) {
    EXPECT_FLOAT_EQ(got.h, want.h) << what;
    EXPECT_FLOAT_EQ(got.s, want.s) << what;
    EXPECT_FLOAT_EQ(got.l, want.l) << what;
    EXPECT_FLOAT_EQ(got.a, want.a) << what;
}

class ThemeResolution : public testing::TempHome {
protected:
    std::filesystem::path apps() const { return folder() / "themes" / "app"; }

    // The defaults describe the ordinary case: nothing overridden, user files allowed and no
    // custom themes.
    ThemeDefinition load(std::string_view id, const json::Value& overrides = json::Object{}, bool allow = true,
                         std::span<const ThemeDefinition> custom = {}) {
        return load_app_theme(id, overrides, allow, custom);
    }

    // A user theme file: Default Dark with another name and background.
    void write_user_theme(const std::filesystem::path& path, const std::string& bg_app) {
        ThemeDefinition t = theme_resolution_test_builtin("default-dark");
        t.name = "Mine";
        t.colors.bg_app = bg_app;
        write_file(path, json::to_pretty_string(t.serialize()));
    }
};

TEST_F(ThemeResolution, UserFileReplacesABuiltInOnlyWhileAllowed) {
    write_user_theme(apps() / "default-dark.json", "#102030");
    EXPECT_EQ(load("default-dark").colors.bg_app, "#102030");
    // The same id with user files disallowed gives the built-in background, although the file is
    // still there.
    EXPECT_EQ(load("default-dark", json::Object{}, false).colors.bg_app, "#0d0d0d");
    EXPECT_TRUE(logs.empty());

    // A file that cannot even be read shows whether it is opened at all.
    std::filesystem::remove(apps() / "default-dark.json");
    // A folder bearing the file's name makes reading fail and so leaves a warning. The silent call
    // with user files disallowed therefore shows that the path was not read.
    std::filesystem::create_directories(apps() / "default-dark.json");
    EXPECT_TRUE(load("default-dark", json::Object{}, false) == theme_resolution_test_builtin("default-dark"));
    EXPECT_TRUE(logs.empty());
    EXPECT_TRUE(load("default-dark") == theme_resolution_test_builtin("default-dark"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Failed to read user theme " +
                           (apps() / "default-dark.json").string() + ": Is a directory (os error 21)");
}

// The ids the picker lists for the folder's files find those files: a
// capital extension, and a name that is no UTF-8 by its U+FFFD form.
TEST_F(ThemeResolution, FolderIdsAsListedFindTheirFiles) {
    write_user_theme(apps() / "Nord.JSON", "#102030");
    // The byte E9 on its own is not valid UTF-8. The id carries U+FFFD in its place, so the file
    // can't be found by simply joining the id to the folder path and has to be matched by its
    // converted name.
    write_user_theme(apps() / "caf\xe9.json", "#203040");
    EXPECT_EQ(load("Nord").colors.bg_app, "#102030");
    EXPECT_EQ(load("caf\uFFFD").colors.bg_app, "#203040");
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeResolution, BrokenUserFileIsLoggedAndTheBuiltInUsedWithoutFallbackWarning) {
    write_file(apps() / "default-light.json", "{\"name\": \"x\",\n  \"colors\": }");
    const ThemeDefinition t = load("default-light");
    EXPECT_TRUE(t == theme_resolution_test_builtin("default-light"));
    // Exactly one record: the parse failure is reported, but since the built-in of the same id
    // exists, this does not count as a theme not found.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Failed to parse user theme " +
                           (apps() / "default-light.json").string() + ": expected value at line 2 column 13");
}

TEST_F(ThemeResolution, CustomThemeWinsByExactName) {
    write_user_theme(apps() / "default-light.json", "#102030");
    ThemeDefinition custom = theme_resolution_test_builtin("default-dark");
    custom.name = "default-light";
    custom.colors.bg_app = "#abcdef";
    ThemeDefinition other_case = custom;
    other_case.name = "Default-Light";
    other_case.colors.bg_app = "#000001";
    // The variant differing in case stands first, so a search ignoring case would return #000001
    // and fail.
    const std::vector<ThemeDefinition> list = {other_case, custom};
    EXPECT_EQ(load("default-light", json::Object{}, true, list).colors.bg_app, "#abcdef");
    // Disallowing user files has no effect on custom themes, which are passed in by the caller.
    EXPECT_EQ(load("default-light", json::Object{}, false, list).colors.bg_app, "#abcdef");
    // Without it the user file comes next, and the case-different one never.
    EXPECT_EQ(load("default-light", json::Object{}, true, std::span(list).first(1)).colors.bg_app, "#102030");
    EXPECT_TRUE(load("default-light", json::Object{}, false, std::span(list).first(1)) == theme_resolution_test_builtin("default-light"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeResolution, UnknownIdFallsBackToThePlainDefaultDark) {
    // A user file and a custom theme both claim the id default-dark, and an accent override is
    // given as well. If the fallback went through the normal lookup, one of them would show in the
    // result.
    write_user_theme(apps() / "default-dark.json", "#102030");
    ThemeDefinition custom = theme_resolution_test_builtin("default-light");
    custom.name = "default-dark";
    const std::vector<ThemeDefinition> list = {custom};
    const json::Value overrides = *json::parse(R"({"colors": {"accent": "#ff0000"}})");
    const ThemeDefinition t = load("solarized", overrides, true, list);
    // No user file, custom theme or override takes part in the fallback.
    EXPECT_TRUE(t == theme_resolution_test_builtin("default-dark"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], std::string("WARN configs::theme: ") + kFallbackWarning);

    // The same id without the fallback: the caller receives the error, with one text for people
    // and a debug form that quotes the id.
    auto error = resolve_theme_definition("solarized", json::Object{}, true, {});
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, ThemeError::Kind::NotFound);
    EXPECT_EQ(error.error().message(), "Theme not found: solarized");
    EXPECT_EQ(error.error().debug(), "NotFound(\"solarized\")");
}

TEST_F(ThemeResolution, AnIdMayBeAThemeFilesPath) {
    const std::filesystem::path file = home / "my theme.json";
    write_user_theme(file, "#123456");
    // Overrides are applied to a theme loaded by path too. The background comes from the file and
    // the accent from the override.
    const ThemeDefinition t = load(file.string(), *json::parse(R"({"colors": {"accent": "#00ff00"}})"));
    EXPECT_EQ(t.name, "Mine");
    EXPECT_EQ(t.colors.bg_app, "#123456");
    EXPECT_EQ(t.colors.accent, "#00ff00");
    EXPECT_TRUE(logs.empty());

    // The array opens at column 1 and the text ends there, which gives the position in the
    // message. The path is named as well, since the caller supplied it.
    write_file(home / "broken.json", "[");
    auto broken = resolve_theme_definition((home / "broken.json").string(), json::Object{}, true, {});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(),
              "Theme parse error: parsing '" + (home / "broken.json").string() + "': EOF while parsing a list at line 1 column 1");
    // An existing path that is a folder is reported as a read failure, not as an unknown theme.
    auto folder_id = resolve_theme_definition(home.string(), json::Object{}, true, {});
    ASSERT_FALSE(folder_id);
    EXPECT_EQ(folder_id.error().message(),
              "Theme parse error: reading '" + home.string() + "': Is a directory (os error 21)");
    EXPECT_EQ(folder_id.error().debug(), "ParseError(\"reading '" + home.string() + "': Is a directory (os error 21)\")");
}

TEST_F(ThemeResolution, WithoutHomeTheUserFolderIsSkipped) {
    // The file exists and would change the background, so getting the plain built-in shows that
    // without HOME it is not looked up. That is no error and logs nothing.
    write_user_theme(apps() / "default-dark.json", "#102030");
    ::unsetenv("HOME");
    EXPECT_TRUE(load("default-dark") == theme_resolution_test_builtin("default-dark"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ThemeResolution, Overrides) {
    const ResolvedTheme plain = ResolvedTheme::from_definition(theme_resolution_test_builtin("default-dark"));

    // An accent changes the accent and the two colours made from it.
    ResolvedTheme accent = ResolvedTheme::from_definition(
        load("default-dark", *json::parse(R"({"colors": {"accent": "#ff0000"}})")));
    EXPECT_EQ(accent.accent, theme_resolution_test_color("#ff0000"));
    // Pure red has hue 0, saturation 1 and lightness 0.5. The tint takes 0.4 of the saturation and
    // half the lightness, giving 0.4 and 0.25. The soft colour takes 0.6 of the saturation and
    // keeps the lightness.
    expect_hsla(accent.accent_tint, {0, 0.4f, 0.25f, 0.06f}, "accent_tint");
    expect_hsla(accent.accent_soft, {0, 0.6f, 0.5f, 0.4f}, "accent_soft");
    // Putting the three expected differences back and comparing whole themes shows that no other
    // member moved.
    accent.accent = plain.accent;
    accent.accent_tint = plain.accent_tint;
    accent.accent_soft = plain.accent_soft;
    EXPECT_TRUE(accent == plain);

    // Keys the document does not know are added, merged, then skipped.
    EXPECT_TRUE(load("default-dark", *json::parse(R"({"note": [1], "colors": {"mine": {}}})")) == theme_resolution_test_builtin("default-dark"));

    // Overrides that are not an object, or are an empty one, change nothing and cause no warning.
    for (const char* nothing : {"null", "{}", "5", "\"x\"", "[1]"}) {
        EXPECT_TRUE(load("default-dark", *json::parse(nothing)) == theme_resolution_test_builtin("default-dark")) << nothing;
        EXPECT_TRUE(load("default-light", *json::parse(nothing)) == theme_resolution_test_builtin("default-light")) << nothing;
    }
    EXPECT_TRUE(logs.empty());

    // An override that breaks the document: the plain built-in, warned.
    const ThemeDefinition broken = load("default-light", *json::parse(R"({"colors": {"accent": null}})"));
    EXPECT_TRUE(broken == theme_resolution_test_builtin("default-dark"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0],
              "WARN configs::theme: [sheets] Theme parse error: applying overrides: invalid type: null, expected a "
              "string. Falling back to default-dark.");
}

TEST(ResolvedThemeMembers, DefaultDarkAndDefaultLight) {
    const ResolvedTheme dark = ResolvedTheme::from_definition(theme_resolution_test_builtin("default-dark"));
    EXPECT_EQ(dark.bg_app, theme_resolution_test_color("#0d0d0d"));
    EXPECT_EQ(dark.surface, dark.bg_tab);
    EXPECT_EQ(dark.bg_tab, theme_resolution_test_color("#171717"));
    EXPECT_EQ(dark.shadow, (ui::Hsla{0, 0, 0, 0.8f}));
    EXPECT_EQ(dark.overlay_subtle, (ui::Hsla{0, 0, 1, 0.07f}));
    EXPECT_EQ(dark.overlay_strong, (ui::Hsla{0, 0, 1, 0.12f}));
    EXPECT_EQ(dark.mono_font_family, "Source Code Pro");
    // The size is asserted first because elements 0 and 5 are read below.
    ASSERT_EQ(dark.formula_refs.size(), 6u);
    EXPECT_EQ(dark.formula_refs[0], theme_resolution_test_color("#22d3ee"));
    EXPECT_EQ(dark.formula_refs[5], theme_resolution_test_color("#34d399"));
    // Roles that share a key.
    EXPECT_EQ(dark.header_text_2, theme_resolution_test_color("#a0a0a0"));
    EXPECT_EQ(dark.header_text_3, dark.header_text);
    EXPECT_EQ(dark.header_border_2, theme_resolution_test_color("#333333"));
    EXPECT_EQ(dark.grid_line_2, theme_resolution_test_color("#2a2a2a"));
    EXPECT_EQ(dark.border_subtle_2, theme_resolution_test_color("#2e2e2e"));
    // The last two digits are the alpha, so this colour is translucent.
    EXPECT_EQ(dark.cursor_bg, theme_resolution_test_color("#4d9ef74d"));
    EXPECT_EQ(dark.console_error, theme_resolution_test_color("#f87171"));
    // Fixed colours.
    EXPECT_EQ(dark.highlight, (ui::Hsla{0.167f, 1, 0.5f, 0.3f}));
    EXPECT_EQ(dark.highlight_strong, (ui::Hsla{0.083f, 1, 0.5f, 0.5f}));
    EXPECT_EQ(dark.positive, (ui::Hsla{0.36f, 0.55f, 0.5f, 1}));
    EXPECT_EQ(dark.negative, (ui::Hsla{0, 0.65f, 0.55f, 1}));
    const ui::Hsla accent = theme_resolution_test_color("#4d9ef7");
    // The factors are applied to the parsed accent's own components, so the expected values are
    // computed the same way and can be compared exactly.
    EXPECT_EQ(dark.accent_tint, (ui::Hsla{accent.h, accent.s * 0.4f, accent.l * 0.5f, 0.06f}));
    EXPECT_EQ(dark.accent_soft, (ui::Hsla{accent.h, accent.s * 0.6f, accent.l, 0.4f}));

    const ResolvedTheme light = ResolvedTheme::from_definition(theme_resolution_test_builtin("default-light"));
    // In the light theme the surface is plain white, unlike the dark one, where it equals bg_tab.
    // The overlays switch from white to black.
    EXPECT_EQ(light.surface, (ui::Hsla{0, 0, 1, 1}));
    EXPECT_EQ(light.shadow, (ui::Hsla{0, 0, 0, 0.18f}));
    EXPECT_EQ(light.overlay_subtle, (ui::Hsla{0, 0, 0, 0.06f}));
    EXPECT_EQ(light.overlay_strong, (ui::Hsla{0, 0, 0, 0.10f}));
    EXPECT_EQ(light.bg_app, theme_resolution_test_color("#fafafa"));
    EXPECT_EQ(light.highlight, dark.highlight);
}

TEST(ResolvedThemeMembers, TextsThatAreNoColoursGiveMagentaOneByOne) {
    const ResolvedTheme plain = ResolvedTheme::from_definition(theme_resolution_test_builtin("default-dark"));

    ThemeDefinition cell = theme_resolution_test_builtin("default-dark");
    // Four hex digits are not accepted as a colour, so this member gets the fallback colour.
    cell.colors.cell_bg = "#ff00";
    ResolvedTheme t = ResolvedTheme::from_definition(cell);
    EXPECT_EQ(t.cell_bg, kFallbackColor);
    // With the one bad member put back, equality shows that a bad text does not affect its
    // neighbours.
    t.cell_bg = plain.cell_bg;
    EXPECT_TRUE(t == plain);

    ThemeDefinition accent = theme_resolution_test_builtin("default-dark");
    accent.colors.accent = "blue";
    t = ResolvedTheme::from_definition(accent);
    EXPECT_EQ(t.accent, kFallbackColor);
    // The derived colours start from the fallback accent, hence its hue 0.83 with the usual
    // factors: saturation 1 gives 0.4 and lightness 0.5 gives 0.25.
    expect_hsla(t.accent_tint, {0.83f, 0.4f, 0.25f, 0.06f}, "accent_tint");
    expect_hsla(t.accent_soft, {0.83f, 0.6f, 0.5f, 0.4f}, "accent_soft");

    ThemeDefinition refs = theme_resolution_test_builtin("default-light");
    // The unusable middle entry is replaced and not dropped, so the entries after it keep their
    // index.
    refs.colors.formula_refs = {"#1f6db5", "", "#c00000"};
    t = ResolvedTheme::from_definition(refs);
    ASSERT_EQ(t.formula_refs.size(), 3u);
    EXPECT_EQ(t.formula_refs[0], theme_resolution_test_color("#1f6db5"));
    EXPECT_EQ(t.formula_refs[1], kFallbackColor);
    EXPECT_EQ(t.formula_refs[2], theme_resolution_test_color("#c00000"));
    // An empty list stays empty and is not filled with default colours.
    refs.colors.formula_refs.clear();
    EXPECT_TRUE(ResolvedTheme::from_definition(refs).formula_refs.empty());

    ThemeDefinition mono = theme_resolution_test_builtin("default-dark");
    // The font name is passed through unchecked, an empty one included, with no default put in its
    // place.
    mono.typography.mono_font_family = "";
    EXPECT_EQ(ResolvedTheme::from_definition(mono).mono_font_family, "");
    mono.typography.mono_font_family = "Iosevka";
    EXPECT_EQ(ResolvedTheme::from_definition(mono).mono_font_family, "Iosevka");
}

class SystemTheme : public testing::TempHome {};

TEST_F(SystemTheme, DarkFlagPicksTheDarkOrTheLightTheme) {
    Config c = Config::defaults();
    c.apply_system_theme(true);
    EXPECT_EQ(c.theme.surface, c.theme.bg_tab);
    EXPECT_EQ(c.theme.bg_app, theme_resolution_test_color("#0d0d0d"));
    // The same Config is switched a second time, so nothing from the dark theme may linger.
    c.apply_system_theme(false);
    EXPECT_EQ(c.theme.surface, (ui::Hsla{0, 0, 1, 1}));
    EXPECT_EQ(c.theme.bg_app, theme_resolution_test_color("#fafafa"));
    EXPECT_TRUE(logs.empty());
}

// What a new user sees, read as at start-up (the settings loaded, then the
// system theme applied); checked without a window.
TEST_F(SystemTheme, StartUpPaintsDefaultDarkUntilTheUserFileChangesIt) {
    // The temporary HOME holds no settings yet, so this loads what a first start would see.
    Config fresh = load_config();
    fresh.apply_system_theme(true);
    EXPECT_TRUE(fresh.theme == default_resolved_theme());
    EXPECT_EQ(fresh.theme.bg_app, theme_resolution_test_color("#0d0d0d"));

    ThemeDefinition mine = theme_resolution_test_builtin("default-dark");
    mine.colors.bg_app = "#202040";
    write_file(folder() / "themes" / "app" / "default-dark.json", json::to_pretty_string(mine.serialize()) + "\n");
    // Loads from scratch, as a restart would, so the changed background can come from nowhere but
    // the file.
    Config restarted = load_config();
    restarted.apply_system_theme(true);
    EXPECT_EQ(restarted.theme.bg_app, theme_resolution_test_color("#202040"));
    // The file was made from the built-in with one colour changed, so a colour it left alone must
    // match the first start.
    EXPECT_EQ(restarted.theme.bg_panel, fresh.theme.bg_panel);
    EXPECT_TRUE(logs.empty());
}

}  // namespace
}  // namespace configs
