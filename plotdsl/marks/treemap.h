// The treemap mark: the rows' values as nested rectangles whose areas are
// the values, labelled with their names and values.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct TreemapParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    float padding = 1.5f;
    float label_size = 13.0f;
    float value_size = 11.0f;
    bool show_values = true;
    friend bool operator==(const TreemapParams&, const TreemapParams&) = default;
};

namespace mark::treemap {
TreemapParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::treemap
}  // namespace plotdsl
