// The density mark: the layer's density curve (from the density stat) as a
// filled area under an outline, optionally split at a threshold into a
// part below and a part above it with their own fills.
#pragma once

#include <optional>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct DensityParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float opacity = 1.0f;
    // The x at which the fill changes from `fill_below` to `fill_above`.
    std::optional<float> threshold_x;
    std::optional<std::string> fill_below;
    std::optional<std::string> fill_above;
    float stroke_width = 1.0f;
    friend bool operator==(const DensityParams&, const DensityParams&) = default;
};

namespace mark::density {
DensityParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::density
}  // namespace plotdsl
