// The tile marks: one rectangle per data row (tile, raster and rect, drawn
// alike) and the heatmap, whose x and y are binned into a grid of cells
// coloured along a ramp from "low" to "high", with optional value texts.
#pragma once

#include <cstdint>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

// tile, raster and rect.
struct RectParams {
    std::string fill;
    float opacity = 1.0f;
    friend bool operator==(const RectParams&, const RectParams&) = default;
};

struct HeatmapParams {
    float opacity = 1.0f;
    // Bins in both directions.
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
}  // namespace mark::rect

namespace mark::tile {
HeatmapParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);
}  // namespace mark::tile
}  // namespace plotdsl
