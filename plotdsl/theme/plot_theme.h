// The style parameters a plot gets from the user's plot theme: before a
// plot is built, theme_params adds every parameter the plot's map does not
// already hold from the resolved theme's palette, frame and typography.
// Parameters already present win; the theme only fills the gaps.
#pragma once

#include "plotdsl/model/figure_spec.h"
#include "plotdsl/model/layer_spec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plotdsl::plot_theme {

// Hue, saturation, lightness and alpha, each 0 to 1.
struct ThemeColor {
    float h = 0, s = 0, l = 0, a = 1;
};

enum class TickDirection : std::uint8_t { Out = 0, In = 1, Cross = 2 };

struct ThemePalette {
    ThemeColor bg, panel_bg, axis, grid_major, grid_minor, text;
    std::optional<ThemeColor> text_title;
    std::vector<ThemeColor> series;
};

// Text sizes in points; widths and lengths in pixels.
struct ThemeFrame {
    float axis_text_size = 9, axis_title_size = 10;
    float axis_line_width = 1, tick_length = 4, tick_width = 1;
    float grid_major_width = 1, grid_minor_width = 0.5f, panel_border_width = 0;
    bool axis_line_x = true, axis_line_y = true, axis_line_x_top = false, axis_line_y_right = false;
    bool ticks_x = true, ticks_y = true, ticks_x_top = false, ticks_y_right = false;
    bool grid_x_major = true, grid_y_major = true, grid_x_minor = false, grid_y_minor = false;
    TickDirection tick_direction = TickDirection::Out;
};

struct ThemeTypography {
    std::string family;
    std::optional<std::string> weight_axis, weight_title;
};

// What theme_params reads of a resolved plot theme; the configuration's
// resolved theme supplies these values.
struct PlotThemeValues {
    ThemePalette palette;
    ThemeFrame frame;
    ThemeTypography typography;
};

// Adds the theme's parameters that `params` lacks, in a fixed order:
// colours as "#rrggbb" texts (the text colour as "text_color", or as
// "axis_text_color" and "axis_title_color" when the palette has a title
// colour or `params` holds one of those two), the series palette as a list of them (when
// there is one), the typography's family and weights, the frame's text
// sizes in pixels (points x 96 / 72), its widths as they are, its twelve
// axis, tick and grid flags and the tick direction ("out", "in", "cross").
void theme_params(ParamMap& params, const PlotThemeValues& theme);

// What a caller does before a build: the plot's own theme settings stay and
// the theme fills every gap (theme_params). A figure fills its base plot and
// every subplot.
void fill_theme_params(PlotSpec& spec, const PlotThemeValues& theme);
void fill_theme_params(FigureSpec& figure, const PlotThemeValues& theme);

// The colour as "#rrggbb" in lower-case hex (alpha dropped).
std::string color_text(const ThemeColor& color);

}  // namespace plotdsl::plot_theme
