// The pie and doughnut marks: the rows' values as slices of a circle (a
// ring with a hole for the doughnut), outlined and labelled.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct PieParams {
    std::string fill;
    // "white" unless the layer names another outline ("none" included).
    std::string stroke = "white";
    // At least 1.
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    // The hole as a share of the radius: 0 for pie, 0.5 for doughnut.
    float inner_radius = 0.0f;
    float start_angle = 0.0f;  // degrees
    bool show_values = true;
    float label_size = 12.0f;
    friend bool operator==(const PieParams&, const PieParams&) = default;
};

namespace mark::pie {
// The outline "none" becomes "white" and a stroke width of at most 1 (NaN
// too) becomes 1. "show_values" is false only for false or the text
// "false".
PieParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::pie
}  // namespace plotdsl
