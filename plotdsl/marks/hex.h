// The hex mark: x and y binned into hexagonal cells coloured along a ramp
// by their counts.
#pragma once

#include <cstdint>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct HexParams {
    float opacity = 1.0f;
    // Bins in both directions.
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

namespace mark::hex {
HexParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);
}  // namespace mark::hex
}  // namespace plotdsl
