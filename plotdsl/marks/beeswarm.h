// The beeswarm mark: one marker per value along the value axis, pushed
// sideways within its category so that markers do not overlap.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct BeeswarmParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float size = 3.0f;   // the marker radius in pixels
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    // Distance between neighbouring markers, in marker diameters.
    float spacing = 1.5f;
    std::string shape = "circle";
    friend bool operator==(const BeeswarmParams&, const BeeswarmParams&) = default;
};

namespace mark::beeswarm {
BeeswarmParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::beeswarm
}  // namespace plotdsl
