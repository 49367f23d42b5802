// The sankey mark: flows between source and target nodes as bands whose
// widths are the weights, nodes laid out in columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct SankeyParams {
    std::string fill;
    float opacity = 1.0f;
    float node_width = 16.0f;
    float node_pad = 12.0f;
    // Relaxation passes of the node layout, at most kMaxSankeyIterations.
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

// Each relaxation pass visits every link, so a typed huge count would stall
// the plot; more passes than this change nothing visible.
inline constexpr std::uint64_t kMaxSankeyIterations = 1000;

// One node of the layout; positions are pixels below the top of the drawing
// area.
struct SankeyNode {
    std::string name;
    std::size_t column = 0;
    float y = 0.0f;
    float height = 0.0f;
    float out_offset = 0.0f;
    float in_offset = 0.0f;
};

// The nodes in order of first appearance with their name index.
struct SankeyNodes {
    std::vector<SankeyNode> list;
    std::unordered_map<std::string, std::size_t> index_of;
};

namespace mark::sankey {
SankeyParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);

// The index of the node called `name`, appended (column 0, all positions 0)
// when the name is new.
std::size_t sankey_node_index(SankeyNodes& nodes, std::string_view name);

// Moves the nodes of one column apart: down from the top in order of y,
// then, when the column fits into `height` but ends below it, back up from
// the bottom.
void sankey_resolve_collisions(std::vector<SankeyNode>& nodes, std::span<const std::size_t> column, float node_pad,
                               float height);

// One band group per drawn link ("source" to "target", as thick as
// "value"), then one rectangle per node, then one label per node. Nodes sit
// in columns by the longest chain of links into them (for flows with cycles,
// as far as one sweep per node gets them), stacked and relaxed towards their
// neighbours. Empty unless "source" and "target" are text columns and
// "value" exists.
std::vector<Primitive> build(const SankeyParams& params, const DataFrame& data, const PanelRect& panel,
                             std::span<const std::string> palette, std::uint64_t layer_index);
}  // namespace mark::sankey
}  // namespace plotdsl
