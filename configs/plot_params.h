// The runtime plot theme handed to the plot library: the values from which
// `plotdsl::plot_theme::theme_params` fills the style parameters a plot
// lacks (palette colours, the frame's text sizes in points, widths and
// flags, the typography's family and weights).
#pragma once

#include "configs/plot_theme.h"
#include "plotdsl/model/layer_spec.h"
#include "plotdsl/theme/plot_theme.h"

namespace configs {

plotdsl::plot_theme::PlotThemeValues plot_theme_values(const ResolvedPlotTheme& theme);

// Adds the theme's parameters that `params` does not hold yet.
void add_theme_params(plotdsl::ParamMap& params, const ResolvedPlotTheme& theme);

}  // namespace configs
