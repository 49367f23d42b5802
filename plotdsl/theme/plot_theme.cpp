// Filling a plot's missing style parameters from the plot theme.
#include "plotdsl/theme/plot_theme.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace plotdsl::plot_theme {

namespace {

// Turns a resolved theme into named style parameters and puts them only where the plot has none of
// its own. All keys are written by one routine, fill_params, through add, which leaves a key alone
// once it is present. theme_params lets it write straight into the caller's map, while
// fill_theme_params collects into an empty map first and then merges that into a plot's overrides.
// Whether the plot sets one of the two axis text colours must therefore be read from the
// destination and passed in, since the map being filled may be empty.
unsigned channel(float v) {
    // Clamps before the cast, as a negative float has no defined unsigned value. Halves round up:
    // 0.5 gives 127.5 and then 128, "80" in hex.
    return static_cast<unsigned>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::string_view direction_text(TickDirection d) {
    switch (d) {
    case TickDirection::Out: return "out";
    case TickDirection::In: return "in";
    case TickDirection::Cross: return "cross";
    }
    // Reached only by a value outside the enumeration, such as one cast from a stored number.
    return "out";
}

void add(ParamMap& params, std::string_view name, PlotValue value) {
    if (!params.contains(name)) params.insert(std::string(name), std::move(value));
}

}  // namespace

std::string color_text(const ThemeColor& color) {
    // The standard HSL conversion, in the 32-bit floats the theme holds.
    const float h6 = color.h * 6.0f;
    // Example: h = 1/12, s = 0.5, l = 0.25 gives h6 = 0.5, c = 0.25, x = 0.125 and m = 0.125, so
    // r, g, b become 0.375, 0.25, 0.125 and the text "#604020".
    const float c = (1.0f - std::fabs(2.0f * color.l - 1.0f)) * color.s;
    const float x = c * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
    const float m = color.l - c / 2.0f;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(std::floor(h6))) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    // Takes the sixth sector and also a hue of exactly 1, where h6 is 6 and x is 0: the same red
    // as hue 0.
    default: r = c, b = x; break;
    }
    return fmt::format("#{:02x}{:02x}{:02x}", channel(r + m), channel(g + m), channel(b + m));
}

namespace {

// `own_text_part`: the plot gives "axis_text_color" or "axis_title_color"
// itself.
void fill_params(ParamMap& params, const PlotThemeValues& theme, bool own_text_part) {
    const ThemePalette& p = theme.palette;
    const ThemeFrame& f = theme.frame;
    const ThemeTypography& t = theme.typography;
    add(params, "background", color_text(p.bg));
    add(params, "panel_background", color_text(p.panel_bg));
    add(params, "grid_color", color_text(p.grid_major));
    add(params, "grid_major_color", color_text(p.grid_major));
    add(params, "grid_minor_color", color_text(p.grid_minor));
    add(params, "axis_color", color_text(p.axis));
    // "text_color" colours the tick labels and the axis titles together and,
    // applied after the two keys of its parts, would cover them. The theme
    // fills the parts instead where its palette has its own title colour or
    // the plot gives one part itself.
    if (!p.text_title && !own_text_part) {
        add(params, "text_color", color_text(p.text));
    } else {
        // When the plot gives just one part, add skips that one and the theme supplies the other.
        add(params, "axis_text_color", color_text(p.text));
        add(params, "axis_title_color", color_text(p.text_title.value_or(p.text)));
    }
    // A theme without series colours leaves the key out instead of passing an empty list.
    if (!p.series.empty()) {
        PlotValue::List colors;
        for (const ThemeColor& c : p.series) colors.emplace_back(color_text(c));
        add(params, "palette", PlotValue(std::move(colors)));
    }
    add(params, "font_family", t.family);
    if (t.weight_axis) add(params, "weight_axis", *t.weight_axis);
    if (t.weight_title) add(params, "weight_title", *t.weight_title);
    // Text sizes become pixels; widths and lengths pass as they are.
    add(params, "axis_text_size", static_cast<double>(f.axis_text_size * 96.0f / 72.0f));
    // The default 10 points become 13.33 pixels, and the default 9 of the tick labels become 12.
    add(params, "axis_title_size", static_cast<double>(f.axis_title_size * 96.0f / 72.0f));
    add(params, "axis_line_width", static_cast<double>(f.axis_line_width));
    add(params, "tick_length", static_cast<double>(f.tick_length));
    add(params, "tick_width", static_cast<double>(f.tick_width));
    add(params, "grid_major_width", static_cast<double>(f.grid_major_width));
    add(params, "grid_minor_width", static_cast<double>(f.grid_minor_width));
    add(params, "panel_border_width", static_cast<double>(f.panel_border_width));
    add(params, "axis_line_x", f.axis_line_x);
    add(params, "axis_line_y", f.axis_line_y);
    add(params, "axis_line_x_top", f.axis_line_x_top);
    add(params, "axis_line_y_right", f.axis_line_y_right);
    add(params, "ticks_x", f.ticks_x);
    add(params, "ticks_y", f.ticks_y);
    add(params, "ticks_x_top", f.ticks_x_top);
    add(params, "ticks_y_right", f.ticks_y_right);
    add(params, "grid_x_major", f.grid_x_major);
    add(params, "grid_y_major", f.grid_y_major);
    add(params, "grid_x_minor", f.grid_x_minor);
    add(params, "grid_y_minor", f.grid_y_minor);
    add(params, "tick_direction", std::string(direction_text(f.tick_direction)));
}

}  // namespace

void theme_params(ParamMap& params, const PlotThemeValues& theme) {
    // The test for the plot's own keys runs before the filling, which may add those very keys.
    fill_params(params, theme, params.contains("axis_text_color") || params.contains("axis_title_color"));
}

void fill_theme_params(PlotSpec& spec, const PlotThemeValues& theme) {
    ParamMap gaps;
    fill_params(gaps, theme,
                spec.theme_overrides.contains("axis_text_color") || spec.theme_overrides.contains("axis_title_color"));
    // try_emplace keeps an existing entry untouched, so the plot's own setting wins here as it
    // does in add.
    for (const auto& [key, value] : gaps) spec.theme_overrides.try_emplace(key, value);
}

void fill_theme_params(FigureSpec& figure, const PlotThemeValues& theme) {
    fill_theme_params(figure.base, theme);
    // Each subplot is judged by its own overrides, so one may get "text_color" and its neighbour
    // the two separate parts.
    for (PlotSpec& subplot : figure.subplots) fill_theme_params(subplot, theme);
}

}  // namespace plotdsl::plot_theme
