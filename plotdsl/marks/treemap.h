// The treemap mark: the rows' values as nested rectangles whose areas are
// the values, labelled with their names and values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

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

// The rectangles of the squarified layout of `values` (all positive, largest
// first) over the rectangle: rows along the shorter free side, grown while
// their worst aspect ratio does not get worse.
std::vector<PanelRect> squarify(const std::vector<double>& values, PanelRect area);

// One group per positive "value" row, largest first: the inset tile in the
// row's "fill" or the layer fill, and where it fits the row's "label" with
// the value below it.
std::vector<Primitive> build(const TreemapParams& params, const DataFrame& data, const PanelFrame& panel,
                             const std::string& font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover);
}  // namespace mark::treemap
}  // namespace plotdsl
