// The chord mark: nodes as arcs around a circle and the weighted links
// between them as ribbons through its middle.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct ChordParams {
    bool show_labels = true;
    std::string node_color = "#1f3a5f";
    std::string edge_color = "#c2ad8a";
    // The layer stroke: the dots' outline, none for "none" or empty.
    std::string stroke = "none";
    // The edges' opacity: "alpha" read again; the builder limits it to 0..1.
    float alpha = 0.55f;
    float node_scale = 1.0f;
    // How far ribbons are pulled towards the centre.
    float bundle = 0.5f;
    // Degrees between neighbouring arcs.
    float pad = 2.0f;
    float label_size = 11.0f;
    // The plot style's text colour by default.
    std::string label_color;
    friend bool operator==(const ChordParams&, const ChordParams&) = default;
};

namespace mark::chord {
// "show_labels": a Bool as it is, "true" true, "false" and "none" false,
// anything else (other texts, numbers) true. Empty colour texts count as
// absent.
ChordParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);

// The index of the node called `name`, appended when the name is new.
std::size_t chord_node_index(std::string_view name, std::vector<std::string>& nodes,
                             std::unordered_map<std::string, std::size_t>& index_of);

// One curved edge per row between two different named nodes ("source",
// "target"; "value" the weight, 1 when not positive), bent towards the
// centre by "bundle", then one dot per node around the circle, then the
// node labels outside it when shown. Empty without either name column or
// without a usable row.
std::vector<Primitive> build(const ChordParams& params, const DataFrame& data, const PanelRect& panel);
}  // namespace mark::chord
}  // namespace plotdsl
