// The runtime plot theme as the plot library's style parameters.
#include "configs/plot_params.h"

#include <gtest/gtest.h>

#include "configs/tests/temp_home.h"

namespace configs {
namespace {

class PlotParams : public testing::TempHome {};

TEST_F(PlotParams, BuiltInThemeGivesTheFrameValuesInPixels) {
    plotdsl::ParamMap params;
    params.insert("tick_length", plotdsl::PlotValue(7.0));
    add_theme_params(params, builtin_plot_theme("vantor_light", {}));
    // Points to pixels in single precision, the multiplication first.
    EXPECT_EQ(*params.find("axis_text_size"), plotdsl::PlotValue(static_cast<double>(9.0f * 96.0f / 72.0f)));
    EXPECT_EQ(*params.find("axis_title_size"), plotdsl::PlotValue(static_cast<double>(10.0f * 96.0f / 72.0f)));
    EXPECT_EQ(*params.find("axis_line_width"), plotdsl::PlotValue(1.0));
    EXPECT_EQ(*params.find("panel_border_width"), plotdsl::PlotValue(0.0));
    EXPECT_EQ(*params.find("axis_line_x"), plotdsl::PlotValue(true));
    EXPECT_EQ(*params.find("axis_line_y"), plotdsl::PlotValue(true));
    EXPECT_EQ(*params.find("axis_line_x_top"), plotdsl::PlotValue(false));
    EXPECT_EQ(*params.find("axis_line_y_right"), plotdsl::PlotValue(false));
    EXPECT_EQ(*params.find("grid_minor_width"), plotdsl::PlotValue(0.25));
    EXPECT_EQ(*params.find("tick_direction"), plotdsl::PlotValue("out"));
    EXPECT_EQ(*params.find("tick_length"), plotdsl::PlotValue(7.0));  // given: kept
    EXPECT_EQ(*params.find("background"), plotdsl::PlotValue("#ffffff"));
    EXPECT_EQ(*params.find("font_family"),
              plotdsl::PlotValue("Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif"));
    EXPECT_FALSE(params.contains("axis_title_color"));  // the built-in palette has no title colour
    EXPECT_FALSE(params.contains("panel_border"));
    EXPECT_TRUE(logs.empty());
}

}  // namespace
}  // namespace configs
