// The plot builder's free-text fields: one colour-or-range input per field
// address, made the first time the field is shown and reused afterwards (it
// keeps its focus, cursor and selection), its swatches following the plot
// theme, its typing written back into the builder and its range button
// opening the range picker. Installed into the plot editor at start-up.
#pragma once

#include <string>
#include <vector>

#include "configs/plot_theme.h"
#include "src/app/app_state.h"

namespace vantorix {

// Makes `app`'s plot editor use render_plot_builder_input for its fields.
void install_plot_builder_inputs(VantorApp& app);

// The field's input ("bldr-cr-<layer_idx>-<key, "." as "-">"), made on
// first use with the request's text, placeholder and modes.
ui::AnyElement render_plot_builder_input(VantorApp& app, const BuilderInputRequest& request, ui::Window& window,
                                         ui::Context<VantorApp>& cx);

// The six theme swatches (mark, text, axis, grid_major, panel_bg, bg) and
// the series palette as "#rrggbbaa" texts.
std::vector<std::string> plot_theme_core_colors(const configs::ResolvedPlotTheme& theme);
std::vector<std::string> plot_theme_series_colors(const configs::ResolvedPlotTheme& theme);

}  // namespace vantorix
