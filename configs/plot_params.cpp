// From the runtime plot theme to the plot library's theme values.
#include "configs/plot_params.h"

namespace configs {
namespace {

namespace pt = plotdsl::plot_theme;

// Converts a resolved plot theme into the plot library's own theme values. `plot_theme_values`
// copies palette, frame and typography settings one by one, using `color` and `direction` where
// the two sides have different types. `add_theme_params` passes the result to the library, which
// fills in the parameters the plot does not hold yet.
pt::ThemeColor color(const ui::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// The enumerators are matched by name, so the two enums may be numbered differently. A value
// outside the three cases falls through to `Out`.
pt::TickDirection direction(TickDirection d) {
    switch (d) {
        case TickDirection::Out: return pt::TickDirection::Out;
        case TickDirection::In: return pt::TickDirection::In;
        case TickDirection::Cross: return pt::TickDirection::Cross;
    }
    return pt::TickDirection::Out;
}

}  // namespace

pt::PlotThemeValues plot_theme_values(const ResolvedPlotTheme& theme) {
    pt::PlotThemeValues v;
    pt::ThemePalette& p = v.palette;
    p.bg = color(theme.bg);
    p.panel_bg = color(theme.panel_bg);
    p.axis = color(theme.axis);
    p.grid_major = color(theme.grid_major);
    p.grid_minor = color(theme.grid_minor);
    p.text = color(theme.text);
    // Without a title colour the library's field is left as its constructor set it, so the library
    // can tell that none was given.
    if (theme.text_title) p.text_title = color(*theme.text_title);
    p.series.reserve(theme.series.size());
    // Series order is kept, since the position of a colour in the list is part of the theme.
    for (const ui::Hsla& c : theme.series) p.series.push_back(color(c));

    // The names differ between the two sides: `typography_sizes.title` becomes `axis_title_size`,
    // and `axes.x_top` becomes `axis_line_x_top`. A setting added to the frame needs its own line
    // here to reach the plot.
    pt::ThemeFrame& f = v.frame;
    f.axis_text_size = theme.typography_sizes.axis;
    f.axis_title_size = theme.typography_sizes.title;
    f.axis_line_width = theme.axis_line_width;
    f.tick_length = theme.ticks.length;
    f.tick_width = theme.ticks.width;
    f.grid_major_width = theme.grid.major_width;
    f.grid_minor_width = theme.grid.minor_width;
    f.panel_border_width = theme.panel_border_width;
    f.axis_line_x = theme.axes.x;
    f.axis_line_y = theme.axes.y;
    f.axis_line_x_top = theme.axes.x_top;
    f.axis_line_y_right = theme.axes.y_right;
    f.ticks_x = theme.ticks.x;
    f.ticks_y = theme.ticks.y;
    f.ticks_x_top = theme.ticks.x_top;
    f.ticks_y_right = theme.ticks.y_right;
    f.grid_x_major = theme.grid.x_major;
    f.grid_y_major = theme.grid.y_major;
    f.grid_x_minor = theme.grid.x_minor;
    f.grid_y_minor = theme.grid.y_minor;
    f.tick_direction = direction(theme.ticks.direction);

    v.typography.family = theme.family;
    v.typography.weight_axis = theme.weight_axis;
    v.typography.weight_title = theme.weight_title;
    return v;
}

void add_theme_params(plotdsl::ParamMap& params, const ResolvedPlotTheme& theme) {
    pt::theme_params(params, plot_theme_values(theme));
}

}  // namespace configs
