// The dumbbell mark: per category row a start dot at "xmin" and an end dot
// at "xmax" joined by a connector, the categories (the layer's "y") placed
// on the vertical axis in row order after the optional "sort".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct DumbbellParams {
    float opacity = 1.0f;
    // The row order, read by the layer dispatch before the builder runs.
    std::string sort = "original";
    std::string color_start = "#4292c6";
    std::string color_end = "#e34a33";
    std::string line_color = "#cccccc";
    float line_width = 2.0f;
    // The dot diameter in pixels ("size" read by this kind itself).
    float size = 10.0f;
    friend bool operator==(const DumbbellParams&, const DumbbellParams&) = default;
};

namespace mark::dumbbell {
DumbbellParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One hoverable group per drawn row of the prepared rows ("x" the category
// position, "xmin" the start, optional "xmax" the end): the connector and
// the end dot when the end is finite, then the start dot on top.
std::vector<Primitive> build(const DumbbellParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);
}  // namespace mark::dumbbell
}  // namespace plotdsl
