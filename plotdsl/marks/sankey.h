// The sankey mark: flows between source and target nodes as bands whose
// widths are the weights, nodes laid out in columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct SankeyParams {
    std::string fill;
    float opacity = 1.0f;
    float node_width = 16.0f;
    float node_pad = 12.0f;
    // Relaxation passes of the node layout.
    std::uint64_t iterations = 32;
    float label_size = 11.0f;
    // The plot style's text colour by default.
    std::string label_color;
    // One colour for every node; none (also for an empty text): node
    // colours from the palette.
    std::optional<std::string> node_color;
    std::string label_align = "left";
    friend bool operator==(const SankeyParams&, const SankeyParams&) = default;
};

namespace mark::sankey {
SankeyParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);
}  // namespace mark::sankey
}  // namespace plotdsl
