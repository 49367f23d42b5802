// The tile marks: one rectangle per data row (tile, raster and rect, drawn
// alike) ranked into a grid of the distinct x and y values, and the
// heatmap, a grid of cells coloured along a ramp from "low" to "high" by a
// value column, or by counts of binned points without one, with optional
// value texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

// tile, raster and rect.
struct RectParams {
    std::string fill;
    float opacity = 1.0f;
    friend bool operator==(const RectParams&, const RectParams&) = default;
};

struct HeatmapParams {
    float opacity = 1.0f;
    // Bins in both directions, at most kGridCountCap.
    std::uint64_t bins = 20;
    std::string low;
    std::string high;
    std::string stroke = "#000000";
    float stroke_width = 0.0f;
    float padding = 2.0f;
    float corner_radius = 0.0f;
    bool show_values = true;
    std::string value_color = "#000000";
    float value_size = 11.0f;
    friend bool operator==(const HeatmapParams&, const HeatmapParams&) = default;
};

// The ramp ends the heatmap and hex marks take without "low" and "high":
// the style's first palette colour ("#0072b2" without one) and its second
// ("#d55e00" with fewer than two).
struct RampEnds {
    std::string low;
    std::string high;
};
RampEnds palette_ramp(const PlotStyle& style);

namespace mark::rect {
RectParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One group per row: the distinct x values are the grid's columns and the
// distinct y values its rows (the smallest y at the bottom), each tile
// coloured on the blue ramp by "z" (else "fill") or in the layer fill.
// Without "x" or "y", rows with finite "xmin", "xmax", "ymin" and "ymax"
// are drawn as rectangles between those edges.
std::vector<Primitive> build(const RectParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);

// The bins of the bin2d stat ("x", "y", "width", "height", "count"), one
// group per bin: a tile spanning the bin on the axes, coloured on the blue
// ramp by its count over the largest count.
std::vector<Primitive> build_bins(const RectParams& params, const DataFrame& data, const PanelFrame& panel,
                                  std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                                  const std::optional<HoverStyle>& hover);
}  // namespace mark::rect

namespace mark::tile {
HeatmapParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);

// With a value column ("fill", else "z"): the ranked grid with padding,
// rounded corners and value labels. Without one: the points counted into
// bins x bins cells over their range, empty cells left out.
std::vector<Primitive> build(const HeatmapParams& params, const DataFrame& data, const PanelFrame& panel);

// The bins of the bin2d stat, each cell spanning its bin on the axes within
// the padding, coloured from "low" to "high" by its count over the largest
// count, with the count as its label.
std::vector<Primitive> build_bins(const HeatmapParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::tile
}  // namespace plotdsl
