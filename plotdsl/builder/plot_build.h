// The plot build pipeline: one plot description and the sheet it draws from
// become a BuiltPlot. A working copy of the description gets its text
// templates, cell-valued parameters and area smoothing; the style is
// resolved; each visible layer's data is read and its categories coloured
// once; the legend and bump labels widen the right margin; then come the
// background, the title block, one panel or the facet panels, the legend
// column and the hit regions.
#pragma once

#include <string>
#include <vector>

#include "platform/core/result.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/scale/category_colors.h"
#include "plotdsl/style/plot_style.h"

namespace plotdsl {

// What callers put before a build error when they show it.
inline constexpr std::string_view kPlotBuildErrorPrefix = "plot build error: ";

// A layer's data before category colours: its mappings merged over the
// plot's, read into a frame (`layer_frame`) and passed through its
// statistic (`layer_stat`). An interval mark mapped to its own "ymin" and
// "ymax" keeps them: its summary statistic is not run, and a text x is
// placed at 0, 1, 2 ... as the summary would place it. A histogram naming
// the bin stat keeps its rows too: the mark bins them itself.
DataFrame layer_data(const PlotSpec& spec, const LayerSpec& layer, const DataSource& source);
DataFrame layer_frame(const PlotSpec& spec, const LayerSpec& layer, const DataSource& source);
DataFrame layer_stat(const LayerSpec& layer, DataFrame frame);

// The categories a layer's coloured data holds, fill and stroke, in their
// colour order.
struct LayerCategories {
    std::vector<std::string> fill;
    std::vector<std::string> stroke;
};
LayerCategories layer_categories(const DataFrame& coloured);

// The category colours of one layer's data, fill (unless the kind is tile,
// raster, rect or heatmap) then stroke, with the layer's palette; returns the
// pairs in that order. A facet panel's part of a layer passes the whole
// layer's categories as `known`, so that each keeps its colour.
std::vector<CategoryColor> color_layer_categories(const PlotSpec& spec, const LayerSpec& layer,
                                                  const std::vector<std::string>& palette,
                                                  DataFrame& data, const LayerCategories* known = nullptr);

// The palette of one layer: its `palette` parameter (colour literals, or a
// category range and a colour range, or a colour range beside the rows),
// else the style's.
std::vector<std::string> layer_palette(const LayerSpec& layer, const DataFrame& data,
                                       const PlotStyle& style, const DataSource& source);

// The working copy a build draws: text templates expanded, text parameters
// that name one cell holding a number turned into that number, and areas
// smoothed when a smoothed line or a spline is among the layers.
PlotSpec prepare_working_spec(const PlotSpec& spec, const DataSource& source);

// Fails only on a size it cannot draw: the canvas width, height or font
// size, a theme setting's text size, line width or tick length ("theme
// <key>", in pixels), or a visible layer's size, width, stroke width, gap,
// padding (or a violin's bandwidth) beyond 1e30 in magnitude, with the
// message "plot_build: <what> = <value> is too large to draw (at most
// 1e+30)"; a theme text size below zero ("... is not a size (a number of 0
// or more)"); and a facet of more panels than a plot draws
// (kMaxFacetPanels, facet_panels.h). The caller's description is not
// changed.
platform::Result<BuiltPlot> plot_build(const PlotSpec& spec, const DataSource& source);

}  // namespace plotdsl
