// The smooth mark: the fitted curve of the smooth stat with its confidence
// band.
#pragma once

#include <optional>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct SmoothParams {
    std::string stroke;
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    // Whether the confidence band is drawn.
    bool se = true;
    // The band's fill ("fill" of the layer); none: the curve's colour.
    std::optional<std::string> band_fill;
    friend bool operator==(const SmoothParams&, const SmoothParams&) = default;
};

namespace mark::smooth {
SmoothParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::smooth
}  // namespace plotdsl
