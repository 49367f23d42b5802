// The area and ribbon marks: the region under a layer's (x, y) line down to
// the panel's base (area, straight or smoothed), and bands between "ymin"
// and "ymax" per fill series (ribbon). Neither draws an outline.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct AreaParams {
    std::string fill;
    float opacity = 1.0f;
    bool smooth = false;
    float stroke_width = 0.0f;
    friend bool operator==(const AreaParams&, const AreaParams&) = default;
};

struct RibbonParams {
    std::string fill;
    float opacity = 1.0f;
    friend bool operator==(const RibbonParams&, const RibbonParams&) = default;
};

namespace mark::area {
AreaParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::area

namespace mark::ribbon {
RibbonParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::ribbon
}  // namespace plotdsl
