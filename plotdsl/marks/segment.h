// The segment and spoke marks: one line per data row from (x, y) to
// (xend, yend), optionally with an arrow head at the end.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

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
}  // namespace mark::segment
}  // namespace plotdsl
