// The contour mark: iso-lines (or filled bands) of the density of the
// layer's (x, y) points, coloured along a ramp from "low" to "high".
#pragma once

#include <cstdint>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct ContourParams {
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    bool filled = true;
    std::uint64_t levels = 8;
    std::string stroke = "#000000";
    // Without "low": the style's first palette colour, "#f7fbff" without
    // one. Without "high": its last colour when it has two or more, else
    // "#08306b".
    std::string low;
    std::string high;
    friend bool operator==(const ContourParams&, const ContourParams&) = default;
};

namespace mark::contour {
ContourParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);
}  // namespace mark::contour
}  // namespace plotdsl
