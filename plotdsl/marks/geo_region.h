// The geo_region mark's record: how the outlines of a map panel's region
// (and, when asked, its subdivisions) are drawn. The outlines themselves are
// drawn by the map code from the panel's resolved region.
#pragma once

#include <optional>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct GeoRegionParams {
    // None: outlines unfilled (the layer's default colour is not used).
    std::optional<std::string> fill;
    std::string stroke = "#888888";
    std::string subdivision_stroke = "#bbbbbb";
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    float subdivision_stroke_width = 0.5f;
    bool show_subdivisions = false;
    friend bool operator==(const GeoRegionParams&, const GeoRegionParams&) = default;
};

namespace mark::geo_region {
GeoRegionParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::geo_region
}  // namespace plotdsl
