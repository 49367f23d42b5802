// The hex mark: the layer's points, placed in pixels, counted into a
// honeycomb of pointy-top hexagons across the panel and coloured along a
// ramp from "low" to "high" by their counts; the empty hexagons form a
// background in the low colour unless "background" is false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct HexParams {
    float opacity = 1.0f;
    // Hexagons across the panel width, at most kGridCountCap.
    std::uint64_t bins = 15;
    std::string low;
    std::string high;
    std::string stroke = "#000000";
    float stroke_width = 0.0f;
    float padding = 0.0f;
    // Whether empty cells of the grid are drawn too.
    bool background = true;
    friend bool operator==(const HexParams&, const HexParams&) = default;
};

// The honeycomb of a panel width: circumradius, centre spacings and the
// drawn radius (half a pixel larger than the lattice without padding, so
// that no hairlines show between neighbours).
struct HexGeometry {
    float radius = 0.0f;
    float column_step = 0.0f;
    float row_step = 0.0f;
    float drawn_radius = 0.0f;
};
HexGeometry hex_geometry(float panel_width, std::uint64_t bins, float padding);

namespace mark::hex {
HexParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);

// One polygon per drawn hexagon, rows top to bottom, columns left to right.
std::vector<Primitive> build(const HexParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::hex
}  // namespace plotdsl
