// The segment and spoke marks: one line per data row from (x, y) to
// (xend, yend), optionally with an arrow head at the end. Without "xend" or
// "yend" the end is taken from "angle" (radians) and "radius", in data
// units from (x, y), as spoke layers are mapped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct SegmentParams {
    std::string stroke;
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    bool arrow = false;
    friend bool operator==(const SegmentParams&, const SegmentParams&) = default;
};

namespace mark::segment {
// Spoke layers read the same record.
SegmentParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One hoverable group per drawn row: the line, then the filled head.
std::vector<Primitive> build(const SegmentParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);
}  // namespace mark::segment
}  // namespace plotdsl
