// Resolving plot themes: by id among the custom themes, the user's folder
// and the built-ins; parts by id or inline; overrides; fallbacks with their
// warnings. Each test has a private HOME and sees the log.
#include "configs/plot_theme.h"

#include <gtest/gtest.h>

#include "configs/config.h"
#include "configs/tests/json_doc.h"
#include "configs/tests/plot_fixtures.h"
#include "configs/tests/temp_home.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::doc;
using testing::frame_vantor;
using testing::palette_json;
using testing::palette_vantor;
using testing::type_vantor;
using testing::vantor_theme;

// Two-space indentation, one key (and one series colour) per line, numbers
// with a decimal point, a final line feed: what the writer's pretty form
// gives for them.
TEST(PlotThemeBuiltIns, TextsAreLaidOutOneKeyPerLine) {
    // Parsing a built-in text and writing it again must give the same bytes, so a hand edit that
    // changes spacing, key layout or number form fails here.
    for (const char* id : {"frame_vantor", "palette_vantor_light", "palette_vantor_dark", "type_vantor"}) {
        const std::string text(*builtin_plot_part_text(id));
        EXPECT_EQ(json::to_pretty_string(doc(text)) + "\n", text) << id;
    }
    for (const char* id : {"vantor_light", "vantor_dark"}) {
        const std::string text(*builtin_plot_theme_text(id));
        EXPECT_EQ(json::to_pretty_string(doc(text)) + "\n", text) << id;
        // Optional keys that a built-in theme does not set are absent from its text, not written
        // as null or as an empty object.
        EXPECT_EQ(text.find("author"), std::string::npos);
        EXPECT_EQ(text.find("overrides"), std::string::npos);
    }
    // Parts and whole themes are looked up separately: the id of one kind gives nothing in the
    // lookup of the other.
    EXPECT_EQ(builtin_plot_part_text("vantor_light"), std::nullopt);
    EXPECT_EQ(builtin_plot_theme_text("frame_vantor"), std::nullopt);
}

// Fixture that builds theme definitions from short JSON texts. Tests either resolve a definition
// directly or write it to the user's folder and look it up by id.
class PlotThemeResolution : public testing::TempHome {
protected:
    std::filesystem::path plots() const { return folder() / "themes" / "plots"; }

    static std::string composition(const std::string& name, const std::string& palette,
                                   const std::string& more = "") {
        // The palette is pasted in as raw JSON, so a caller passes either an id with its quotes or
        // a whole inline object. Text in `more` must begin with a comma, as it follows the last
        // key.
        return R"({"name": ")" + name + R"(", "appearance": "light", "frame": "frame_vantor", "palette": )" +
               palette + R"(, "typography": "type_vantor")" + more + "}";
    }
    static PlotThemeDefinition definition(const std::string& text) { return *PlotThemeDefinition::deserialize(doc(text)); }
    // "vantor_light" with overrides.
    static ResolvedPlotTheme light_with(const std::string& overrides) {
        // Resolves the definition directly, without a lookup by id, so neither user files nor
        // custom themes take part.
        return resolve_plot_theme_definition(
            definition(composition("O", R"("palette_vantor_light")", R"(, "overrides": )" + overrides)), {});
    }
};

TEST_F(PlotThemeResolution, BuiltInCompositions) {
    const ResolvedPlotTheme dark = builtin_plot_theme("vantor_dark", {});
    EXPECT_TRUE(dark == vantor_theme(Appearance::Dark, "dark"));
    EXPECT_EQ(dark.bg, *parse_theme_color("#0e0e0e"));
    EXPECT_EQ(dark.series.size(), 8u);
    EXPECT_EQ(dark.family, "Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif");
    EXPECT_EQ(dark.weight_title, "600");
    EXPECT_EQ(dark.ticks.length, 4.0f);
    // The light theme is reached by its id, through its own function and from the test fixtures,
    // and all three must agree in each compared field.
    EXPECT_TRUE(builtin_plot_theme("vantor_light", {}) == builtin_vantor_light_theme());
    EXPECT_TRUE(builtin_vantor_light_theme() == vantor_theme(Appearance::Light, "light"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(PlotThemeResolution, UnknownIdFallsBackToTheLightBuiltIn) {
    const ResolvedPlotTheme t = builtin_plot_theme("solarized", {});
    EXPECT_TRUE(t == builtin_vantor_light_theme());
    // Exactly one warning: the step to the fallback theme adds none of its own.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Plot composition 'solarized' not found, falling back to vantor_light.");
}

TEST_F(PlotThemeResolution, CustomThemesAndUserFilesWinOverTheBuiltIn) {
    // The fallback of an unknown id is looked up the same way.
    CustomThemesConfig custom;
    // A custom theme is found by its name. The dark palette under a light appearance makes the
    // result differ from the built-in, so it is visible which one was used.
    custom.plot.push_back(definition(composition("vantor_light", R"("palette_vantor_dark")")));
    EXPECT_TRUE(builtin_plot_theme("vantor_light", custom) == vantor_theme(Appearance::Light, "dark"));
    EXPECT_TRUE(builtin_plot_theme("nothing", custom) == vantor_theme(Appearance::Light, "dark"));
    // The one entry comes from "nothing". Replacing a built-in by a custom theme of the same name
    // is not reported.
    ASSERT_EQ(logs.size(), 1u);

    // The name inside the file differs from the id on purpose: a user file is found by its file
    // name.
    write_file(plots() / "vantor_light.json", composition("From file", palette_json("P", "#123456")));
    const ResolvedPlotTheme from_file = builtin_plot_theme("vantor_light", {});
    EXPECT_EQ(from_file.bg, *parse_theme_color("#123456"));
    EXPECT_EQ(from_file.appearance, Appearance::Light);
    // Read again at each call.
    write_file(plots() / "vantor_light.json", composition("From file", palette_json("P", "#654321")));
    EXPECT_EQ(builtin_plot_theme("vantor_light", {}).bg, *parse_theme_color("#654321"));
    // Still the single entry from before, so neither reading nor rereading the file logged
    // anything.
    EXPECT_EQ(logs.size(), 1u);
}

TEST_F(PlotThemeResolution, CompositionAppearanceWinsOverThePalettes) {
    const ResolvedPlotTheme t =
        resolve_plot_theme_definition(definition(composition("L", R"("palette_vantor_dark")")), {});
    EXPECT_EQ(t.appearance, Appearance::Light);
    // The light appearance changes no colour; those still come from the dark palette.
    EXPECT_EQ(t.bg, palette_vantor("dark").bg);
    EXPECT_TRUE(logs.empty());
}

TEST_F(PlotThemeResolution, UnknownPartIdsFallBackEachWithItsWarning) {
    const PlotThemeDefinition def = definition(
        R"({"name": "U", "frame": "no_frame", "palette": "no_palette", "typography": "no_type"})");
    // The definition names no appearance and resolves to Dark, although the palette it falls back
    // to is the light one. The appearance is thus not taken from the palette.
    EXPECT_TRUE(resolve_plot_theme_definition(def, {}) == vantor_theme(Appearance::Dark, "light"));
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Unknown frame id 'no_frame', falling back to frame_vantor.");
    EXPECT_EQ(logs[1],
              "WARN configs::theme: [sheets] Unknown palette id 'no_palette', falling back to palette_vantor_light.");
    EXPECT_EQ(logs[2], "WARN configs::theme: [sheets] Unknown typography id 'no_type', falling back to type_vantor.");

    // Custom parts of those names are used without a word.
    logs.clear();
    CustomThemesConfig custom;
    // The array form gives the fields by position, and those left out are false: [true] switches
    // on the x axis alone.
    custom.plot_frames.push_back(*FrameDefinition::deserialize(doc(R"({"name": "no_frame", "axes": [true]})")));
    custom.plot_palettes.push_back(*PaletteDefinition::deserialize(doc(palette_json("no_palette", "#abcdef"))));
    custom.plot_typography.push_back(*TypographyDefinition::deserialize(doc(R"(["no_type", "Mono"])")));
    const ResolvedPlotTheme t = resolve_plot_theme_definition(def, custom);
    EXPECT_TRUE(t.axes == (AxesSpec{true, false, false, false}));
    EXPECT_EQ(t.bg, *parse_theme_color("#abcdef"));
    EXPECT_EQ(t.family, "Mono");
    // A weight the custom typography leaves out stays unset; it is not filled in from type_vantor.
    EXPECT_EQ(t.weight_axis, std::nullopt);
    EXPECT_TRUE(logs.empty());

    // An empty id is an id like any other.
    resolve_plot_theme_definition(definition(R"({"name": "E", "frame": "", "palette": "p", "typography": "t"})"),
                                  custom);
    // The palette and typography ids here are unknown as well. Only the first entry is compared,
    // which works because the frame is resolved first.
    EXPECT_EQ(logs.front(), "WARN configs::theme: [sheets] Unknown frame id '', falling back to frame_vantor.");
}

TEST_F(PlotThemeResolution, InlinePartsAreUsedAsGiven) {
    // No part is named by id here, so nothing is looked up and no warning can arise from a missing
    // part.
    const ResolvedPlotTheme t = resolve_plot_theme_definition(
        definition(R"({"name": "I", "frame": {"name": "f", "panel_border": "bottom_only", "panel_border_width": 2},
                        "palette": )" + palette_json("p", "#ff0000") +
                   R"(, "typography": {"name": "t", "family": "Serif", "family_title": "Sans"}})"),
        {});
    EXPECT_EQ(t.panel_border, PanelBorder::BottomOnly);
    EXPECT_EQ(t.panel_border_width, 2.0f);
    EXPECT_EQ(t.bg, *parse_theme_color("#ff0000"));
    EXPECT_EQ(t.family_title, "Sans");
    EXPECT_TRUE(logs.empty());
}

TEST_F(PlotThemeResolution, OverridesChangeOnlyWhatTheyName) {
    const ResolvedPlotTheme base = vantor_theme(Appearance::Light, "light");

    // Each case starts from the full base theme, changes the expected fields and compares the
    // whole, so a side effect on any other compared field fails too.
    ResolvedPlotTheme expected = base;
    expected.bg = {0, 0, 0, 1};
    EXPECT_TRUE(light_with(R"({"palette": {"bg": "#000000"}})") == expected);

    expected = base;
    // A list is replaced as a whole, not merged by position: one colour given leaves one colour,
    // not one new and seven old.
    expected.series = {*parse_theme_color("#abcdef")};
    EXPECT_TRUE(light_with(R"({"palette": {"series": ["#abcdef"]}})") == expected);

    expected = base;
    // Objects are merged deeper down, so the other tick settings survive a change of the length
    // alone.
    expected.ticks.length = 6.0f;
    EXPECT_TRUE(light_with(R"({"frame": {"ticks": {"length": 6}}})") == expected);

    expected = base;
    expected.weight_axis = "bold";
    expected.family_title = std::nullopt;
    // An empty object and null both count as no override for their part.
    EXPECT_TRUE(light_with(R"({"typography": {"weight_axis": "bold"}, "frame": {}, "palette": null})") == expected);

    // What does not read back, and what is no object, change nothing.
    for (const char* overrides : {R"({"frame": {"panel_border": "diagonal"}})", R"({"typography": "bold"})",
                                  R"({"palette": {"bg": "#FFF"}})", R"({"frame": [1]})", R"({"palette": {"name": null}})"})
        EXPECT_TRUE(light_with(overrides) == base) << overrides;
    // Overrides that cannot be used are dropped silently, unlike unknown ids, which log a warning.
    EXPECT_TRUE(logs.empty());
}

TEST_F(PlotThemeResolution, IdsWithASlashAreNoFileNames) {
    // Both files really exist where the ids would lead: "../escape" seen from the plots folder is
    // this file. The lookups below thus fail because of the id and not because a file is absent.
    write_file(folder() / "themes" / "escape.json", composition("Escape", R"("palette_vantor_dark")"));
    write_file(plots() / "inner" / "x.json", composition("Inner", R"("palette_vantor_dark")"));
    for (const std::string& id : {std::string("../escape"), std::string("inner/x"),
                                 (folder() / "themes" / "escape").string()}) {
        // The third id is an absolute path without its extension. Joined to a folder, an absolute
        // path would replace that folder, so it has to be refused like the relative ones.
        EXPECT_EQ(load_user_plot_theme(id), std::nullopt) << id;
        // Cleared so that the count below covers only the lookup through builtin_plot_theme.
        logs.clear();
        EXPECT_TRUE(builtin_plot_theme(id, {}) == builtin_vantor_light_theme()) << id;
        ASSERT_EQ(logs.size(), 1u) << id;
        EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Plot composition '" + id +
                               "' not found, falling back to vantor_light.");
    }
}

TEST_F(PlotThemeResolution, UnreadableUserFilesAreReportedWithTheirPath) {
    // The number 3 is neither an id nor an inline object. It stands in column 11 of the second
    // line, and the reported position is the brace after it, column 12.
    write_file(plots() / "bad.json", "{\"name\": \"B\",\n \"frame\": 3}");
    // The single byte e9 is not valid UTF-8, so this file already fails at reading, which has a
    // message of its own, and never gets to parsing.
    write_file(plots() / "latin1.json", "{\"name\": \"\xe9\"}");
    EXPECT_EQ(load_user_plot_theme("bad"), std::nullopt);
    EXPECT_EQ(load_user_plot_theme("latin1"), std::nullopt);
    EXPECT_EQ(load_user_plot_theme("missing"), std::nullopt);
    // Two entries for three failed loads: a file that does not exist is an ordinary case and is
    // not logged.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], "WARN configs::theme: [sheets] Failed to parse user plot theme " + (plots() / "bad.json").string() +
                           ": data did not match any variant of untagged enum RefOrInline at line 2 column 12");
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the message and leaves the reason after the path open.
    EXPECT_EQ(logs[1].rfind("WARN configs::theme: [sheets] Failed to read user plot theme " +
                                (plots() / "latin1.json").string() + ": ",
                            0),
              0u)
        << logs[1];
}

TEST_F(PlotThemeResolution, PickerListSortsFolderIdsByTheirBytes) {
    for (const char* id : {"b", "a", "ab", "B"})
        write_file(plots() / (std::string(id) + ".json"), composition(std::string("Theme ") + id, R"("p")"));
    std::string ids;
    for (const PlotThemeChoice& c : load_user_plot_themes({})) ids += c.id + " ";
    // The built-ins come first in their own order. Then capital B (byte 42 hex) sorts before a (61
    // hex), and "a" before "ab" because it is its beginning.
    EXPECT_EQ(ids, "vantor_light vantor_dark B a ab b ");
}

// Two files answering to one id: the one the id finds is listed, once.
TEST_F(PlotThemeResolution, PickerListHoldsEachFolderIdOnce) {
    // Both file names give the id "sea". The different names inside the files show which of the
    // two was listed.
    write_file(plots() / "sea.JSON", composition("Capital", R"("p")"));
    write_file(plots() / "sea.json", composition("Lower", R"("p")"));
    std::string listed;
    for (const PlotThemeChoice& c : load_user_plot_themes({})) listed += c.id + ":" + c.name + " ";
    EXPECT_EQ(listed, "vantor_light:Vantorix Light vantor_dark:Vantorix Dark sea:Lower ");
}

}  // namespace
}  // namespace configs
