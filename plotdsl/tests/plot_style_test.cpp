/*
 * Checks how resolve_style turns an optional theme name and a map of loosely typed parameters into
 * a PlotStyle. The name picks the base set of colours, and the parameters are then laid over it,
 * so an override survives whatever theme is chosen. The cases cover the bare defaults, the dark
 * set, single overrides with their type conversions, and several keys that write the same field.
 * The last test takes the name and the overrides from a parsed plot text instead of building them
 * by hand.
 */
#include "plotdsl/style/plot_style.h"

#include <gtest/gtest.h>

#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

using Params = std::unordered_map<std::string, PlotValue>;

// No name and no parameters must equal a default-constructed PlotStyle, so the literal values
// below pin the member defaults as well as the resolver.
TEST(PlotStyle, DefaultsAreTheLightSet) {
    const PlotStyle s = resolve_style(std::nullopt, {});
    EXPECT_EQ(s, PlotStyle{});
    EXPECT_EQ(s.background, "#ffffff");
    EXPECT_EQ(s.palette.size(), 8u);
    EXPECT_EQ(s.palette[1], "#d55e00");
    EXPECT_EQ(s.font_family, "Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif");
    EXPECT_FALSE(s.panel_border_color);
    EXPECT_EQ(s.axis_title_size, 13.333333f);
    EXPECT_EQ(s.grid_major_width, 0.5f);
    EXPECT_TRUE(s.axis_line_x && s.axis_line_y && !s.axis_line_x_top && !s.axis_line_y_right);
    EXPECT_TRUE(s.ticks_x && s.ticks_y && !s.ticks_x_top && !s.ticks_y_right);
    EXPECT_TRUE(s.grid_x_major && s.grid_y_major && !s.grid_x_minor && !s.grid_y_minor);
    EXPECT_EQ(s.tick_direction, TickDirection::Out);
    // Theme names match by exact case: "Vantor_Dark" is not the dark theme and falls back to the
    // light set without an error.
    EXPECT_EQ(resolve_style(std::string("vantor_light"), {}), PlotStyle{});
    EXPECT_EQ(resolve_style(std::string("Vantor_Dark"), {}), PlotStyle{});
}

TEST(PlotStyle, DarkThemeReplacesTheColours) {
    // grid_color reaches the major grid alone; the minor grid keeps the dark theme's own colour,
    // as the checks below show.
    const PlotStyle s = resolve_style(std::string("vantor_dark"), {{"grid_color", "#333333"}});
    EXPECT_EQ(s.background, "#0e0e0e");
    EXPECT_EQ(s.palette.front(), "#56b4e9");
    EXPECT_EQ(s.palette.back(), "#ffffff");
    EXPECT_EQ(s.axis_color, "#d8d8d8");
    EXPECT_EQ(s.grid_major_color, "#333333");
    EXPECT_EQ(s.grid_minor_color, "#1a1a1a");
    // The dark theme changes colours but not the font, which stays at the default family.
    EXPECT_EQ(s.font_family, PlotStyle{}.font_family);
}

TEST(PlotStyle, Overrides) {
    struct Case {
        Params params;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*check)(const PlotStyle&);
    };
    // Values convert by type. A flag takes a boolean, a text or a Word, while the number 0.0
    // leaves it at its default of true. A palette list keeps its texts and drops its numbers, so
    // {2.0, "#111", #222} gives two colours, and a list without texts leaves the default eight.
    const Case cases[] = {
        {{{"text_color", "#222222"}},
         [](const PlotStyle& s) {
             // text_color writes two fields, the tick texts and the axis titles, whereas
             // axis_text_color in the next case writes the first alone.
             EXPECT_EQ(s.text_color, "#222222");
             EXPECT_EQ(s.axis_title_color, "#222222");
         }},
        {{{"axis_text_color", "#333333"}},
         [](const PlotStyle& s) {
             EXPECT_EQ(s.text_color, "#333333");
             EXPECT_EQ(s.axis_title_color, "#1a1a1a");
         }},
        {{{"ticks_x", 0.0}}, [](const PlotStyle& s) { EXPECT_TRUE(s.ticks_x); }},
        {{{"ticks_x", "false"}}, [](const PlotStyle& s) { EXPECT_FALSE(s.ticks_x); }},
        {{{"ticks_y", "True"}, {"grid_x_minor", true}},
         [](const PlotStyle& s) {
             EXPECT_TRUE(s.ticks_y);
             EXPECT_TRUE(s.grid_x_minor);
         }},
        {{{"axis_line_y_right", Word{"true"}}}, [](const PlotStyle& s) { EXPECT_TRUE(s.axis_line_y_right); }},
        {{{"palette", PlotValue::List{2.0, "#111", Word{"#222"}}}},
         [](const PlotStyle& s) { EXPECT_EQ(s.palette, (std::vector<std::string>{"#111", "#222"})); }},
        {{{"palette", PlotValue::List{1.0}}}, [](const PlotStyle& s) { EXPECT_EQ(s.palette.size(), 8u); }},
        {{{"palette", "#abc"}}, [](const PlotStyle& s) { EXPECT_EQ(s.palette.size(), 8u); }},
        {{{"panel_border_width", 2.0}},
         [](const PlotStyle& s) {
             EXPECT_EQ(s.panel_border_width, 2.0f);
             // A width does not switch the border on; it stays absent until a colour is given, and
             // an empty text counts as given.
             EXPECT_FALSE(s.panel_border_color);
         }},
        {{{"panel_border_color", ""}}, [](const PlotStyle& s) { EXPECT_EQ(s.panel_border_color, ""); }},
        {{{"axis_title_size", 0.1}}, [](const PlotStyle& s) { EXPECT_EQ(s.axis_title_size, 0.1f); }},
        {{{"tick_length", "4"}}, [](const PlotStyle& s) { EXPECT_EQ(s.tick_length, 4.0f); }},
        {{{"tick_direction", "cross"}}, [](const PlotStyle& s) { EXPECT_EQ(s.tick_direction, TickDirection::Cross); }},
        {{{"tick_direction", "In"}}, [](const PlotStyle& s) { EXPECT_EQ(s.tick_direction, TickDirection::Out); }},
        {{{"plot_background", "#000"}, {"unknown_key", "#fff"}},
         [](const PlotStyle& s) { EXPECT_EQ(s.background, "#000"); }},
        {{{"weight_title", Word{"700"}}, {"font_family", "Mono"}},
         [](const PlotStyle& s) {
             EXPECT_EQ(s.weight_title, "700");
             EXPECT_EQ(s.font_family, "Mono");
         }},
    };
    // Each case starts again from the light defaults, so no override carries over into the next
    // one.
    for (const Case& c : cases) c.check(resolve_style(std::nullopt, c.params));
}

TEST(PlotStyle, KeysOfOneFieldApplyInAscendingKeyOrder) {
    // For every order of insertion the later key name wins.
    for (int flip = 0; flip < 2; ++flip) {
        // The map is unordered and its iteration order may follow insertion, so the same entries
        // go in forwards and then backwards.
        Params params;
        const std::pair<std::string, PlotValue> entries[] = {
            {"background", "#b"},        {"plot_background", "#p"}, {"grid_color", "#g"},
            {"grid_major_color", "#m"},  {"axis_text_color", "#a"}, {"text_color", "#t"},
            {"axis_title_color", "#x"},
        };
        for (int i = 0; i < 7; ++i) params.insert(entries[flip ? 6 - i : i]);
        const PlotStyle s = resolve_style(std::nullopt, params);
        EXPECT_EQ(s.background, "#p");
        EXPECT_EQ(s.grid_major_color, "#m");
        EXPECT_EQ(s.text_color, "#t");
        // axis_title_color sorts before text_color, which also writes the title colour, so "#t"
        // replaces "#x".
        EXPECT_EQ(s.axis_title_color, "#t");
    }
}

TEST(PlotStyle, ThemeTableOfAPlotDocument) {
    auto spec = plot_parse(
        "[theme]\nbase = \"vantor_dark\"\naxis_color = \"#ff0000\"\ntick_length = 6\n"
        "ticks_x = false\npalette = [\"#010101\", \"#020202\"]\n");
    // Stops the test here on a parse failure, since spec is dereferenced below.
    ASSERT_TRUE(spec) << spec.message();
    const PlotStyle s = resolve_style(spec->theme, spec->theme_overrides);
    EXPECT_EQ(s.background, "#0e0e0e");
    EXPECT_EQ(s.axis_color, "#ff0000");
    // The TOML integer 6 arrives as a float length.
    EXPECT_EQ(s.tick_length, 6.0f);
    EXPECT_FALSE(s.ticks_x);
    EXPECT_EQ(s.palette, (std::vector<std::string>{"#010101", "#020202"}));
}

}  // namespace
}  // namespace plotdsl
