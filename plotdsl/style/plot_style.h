// PlotStyle: the resolved frame style of one plot (background, panel, axes,
// ticks, grid, text), from the light or dark default set and the plot's
// theme parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plotdsl/model/plot_value.h"

namespace plotdsl {

// Written "out", "in", "cross".
enum class TickDirection : std::uint8_t { Out = 0, In = 1, Cross = 2 };

// Member defaults are the light set.
struct PlotStyle {
    std::string background = "#ffffff";
    std::string panel_background = "#ffffff";
    std::vector<std::string> palette = {"#0072b2", "#d55e00", "#009e73", "#cc79a7",
                                        "#e69f00", "#56b4e9", "#f0e442", "#000000"};
    // Tick marks, tick labels, titles and legend labels.
    std::string text_color = "#1a1a1a";
    std::string axis_title_color = "#1a1a1a";
    // The axis lines.
    std::string axis_color = "#1a1a1a";
    std::string grid_major_color = "#e8e8e8";
    std::string grid_minor_color = "#f3f3f3";
    std::string font_family = "Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif";
    // Absent: no panel border.
    std::optional<std::string> panel_border_color;
    std::string weight_axis = "400";
    std::string weight_title = "600";
    // Widths, lengths and sizes in pixels.
    float panel_border_width = 0.0f;
    float axis_line_width = 1.0f;
    float tick_length = 4.0f;
    float tick_width = 1.0f;
    float grid_major_width = 0.5f;
    float grid_minor_width = 0.25f;
    float axis_text_size = 12.0f;
    float axis_title_size = 40.0f / 3.0f;  // 10 points
    bool axis_line_x = true;
    bool axis_line_y = true;
    bool axis_line_x_top = false;
    bool axis_line_y_right = false;
    bool ticks_x = true;
    bool ticks_y = true;
    bool ticks_x_top = false;
    bool ticks_y_right = false;
    bool grid_x_major = true;
    bool grid_y_major = true;
    bool grid_x_minor = false;
    bool grid_y_minor = false;
    TickDirection tick_direction = TickDirection::Out;

    // The light set.
    static PlotStyle light() { return PlotStyle{}; }
    // The light set with the eight colours of the dark theme.
    static PlotStyle dark();

    friend bool operator==(const PlotStyle&, const PlotStyle&) = default;
};

// The font weight a text of weight `weight` (a theme's "weight_axis" or
// "weight_title") is written with: empty, the normal weight, for "", "400"
// and "normal"; any other text as it is.
inline std::string text_weight(const std::string& weight) {
    return weight.empty() || weight == "400" || weight == "normal" ? std::string() : weight;
}

// The id of the built-in theme that starts from the dark set.
inline constexpr std::string_view kDarkThemeId = "vantor_dark";

// The dark set when `theme` is exactly "vantor_dark", else the light one,
// then every theme parameter whose key names a style field and whose value
// has an accepted kind, applied in ascending key order (so of "text_color"
// and "axis_text_color", "text_color" decides the tick-label colour). Other
// entries are ignored; nothing fails.
PlotStyle resolve_style(const std::optional<std::string>& theme,
                        const std::unordered_map<std::string, PlotValue>& params);

}  // namespace plotdsl
