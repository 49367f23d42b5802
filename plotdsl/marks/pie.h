// The pie and doughnut marks: the rows' values as slices of a circle (a
// ring with a hole for the doughnut), outlined and labelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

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

// One group per positive "value" row, in row order: a wedge clockwise from
// 12 o'clock (turned by the start angle) in the row's "fill" or the layer
// fill, and on wedges of at least 14 degrees the row's "label" with the
// value below it, in a colour that contrasts with the fill.
std::vector<Primitive> build(const PieParams& params, const DataFrame& data, const PanelFrame& panel,
                             const std::string& font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover);
}  // namespace mark::pie
}  // namespace plotdsl
