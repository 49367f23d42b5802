/*
 * Checks the step that turns a theme's typed values into the named plot parameters. color_text
 * writes a hue, saturation, lightness and alpha colour as hex, and theme_params uses such texts,
 * plain numbers and flags to fill a parameter map. Values already in the map win over the theme,
 * and optional parts that the theme lacks add no key.
 */
#include "plotdsl/theme/plot_theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plotdsl::plot_theme {
namespace {

// Leaves the title colour and the axis weight unset, so that the tests can see their keys missing.
// All colour components, hue included, run from 0 to 1.
PlotThemeValues sample_theme() {
    PlotThemeValues t;
    t.palette.bg = {0, 0, 1, 1};
    t.palette.panel_bg = {0, 0, 0.95f, 1};
    t.palette.axis = {0, 0, 0.2f, 1};
    t.palette.grid_major = {0, 0, 0.9f, 1};
    t.palette.grid_minor = {0, 0, 0.95f, 0.5f};
    t.palette.text = {0, 0, 0, 1};
    t.palette.series = {{0, 1, 0.5f, 1}, {2.0f / 3.0f, 1, 0.5f, 1}};
    t.typography.family = "Inter";
    t.typography.weight_title = "600";
    t.frame.axis_text_size = 9;
    t.frame.axis_title_size = 10.5f;
    t.frame.tick_length = 4;
    t.frame.tick_direction = TickDirection::Cross;
    return t;
}

// For {0.5, 1, 0.25} the strongest channels reach 0.5, and 127.5 rounds up to 128, hence 80 in
// hex. Hue 1 wraps round to the red of hue 0.
TEST(PlotTheme, ColourTexts) {
    struct Case {
        ThemeColor color;
        const char* text;
    } cases[] = {
        {{0, 1, 0.5f, 1}, "#ff0000"},
        {{0, 1, 0.5f, 0.5f}, "#ff0000"},  // alpha dropped
        {{0.25f, 0.3f, 1, 1}, "#ffffff"},  // lightness 1 whatever the hue
        {{1.0f / 3.0f, 1, 0.5f, 1}, "#00ff00"},
        {{2.0f / 3.0f, 1, 0.5f, 1}, "#0000ff"},
        {{0.5f, 1, 0.25f, 1}, "#008080"},
        {{0, 0, 0.5f, 1}, "#808080"},
        {{1, 1, 0.5f, 1}, "#ff0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(color_text(c.color), c.text) << c.text;
}

TEST(PlotTheme, FillsOnlyTheMissingParametersInOrder) {
    ParamMap params;
    params.insert("background", PlotValue("#000000"));
    theme_params(params, sample_theme());

    // Iteration gives the keys in insertion order, so the preset background comes first and the
    // theme's keys follow in a fixed order.
    std::vector<std::string> names;
    for (const auto& [name, value] : params) names.push_back(name);
    const std::vector<std::string> want = {
        "background", "panel_background", "grid_color", "grid_major_color", "grid_minor_color", "axis_color",
        "text_color", "palette", "font_family", "weight_title", "axis_text_size", "axis_title_size",
        "axis_line_width", "tick_length", "tick_width", "grid_major_width", "grid_minor_width",
        "panel_border_width", "axis_line_x", "axis_line_y", "axis_line_x_top", "axis_line_y_right", "ticks_x",
        "ticks_y", "ticks_x_top", "ticks_y_right", "grid_x_major", "grid_y_major", "grid_x_minor", "grid_y_minor",
        "tick_direction"};
    EXPECT_EQ(names, want);  // no axis_title_color or weight_axis: the theme has none

    EXPECT_EQ(*params.find("background"), PlotValue("#000000"));
    // Lightness 0.95 without saturation is 242.25 of 255, which rounds to f2.
    EXPECT_EQ(*params.find("panel_background"), PlotValue("#f2f2f2"));
    EXPECT_EQ(*params.find("palette"), PlotValue(PlotValue::List{PlotValue("#ff0000"), PlotValue("#0000ff")}));
    // Text sizes are scaled by 4/3, so 9 becomes 12 and 10.5 becomes 14; the tick length of 4
    // passes through unscaled.
    EXPECT_EQ(*params.find("axis_text_size"), PlotValue(12.0));
    EXPECT_EQ(*params.find("axis_title_size"), PlotValue(14.0));
    EXPECT_EQ(*params.find("tick_length"), PlotValue(4.0));
    EXPECT_EQ(*params.find("grid_minor_width"), PlotValue(0.5));
    EXPECT_EQ(*params.find("axis_line_x_top"), PlotValue(false));
    EXPECT_EQ(*params.find("tick_direction"), PlotValue("cross"));
    EXPECT_EQ(*params.find("weight_title"), PlotValue("600"));

    PlotThemeValues bare = sample_theme();
    // An empty series list must add no palette key at all, rather than an empty list.
    bare.palette.series.clear();
    bare.palette.text_title = ThemeColor{0, 1, 0.25f, 1};
    ParamMap again;
    theme_params(again, bare);
    EXPECT_FALSE(again.contains("palette"));
    EXPECT_EQ(*again.find("axis_title_color"), PlotValue("#800000"));
}

}  // namespace
}  // namespace plotdsl::plot_theme
