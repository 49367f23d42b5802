// The chord mark: nodes as arcs around a circle and the weighted links
// between them as ribbons through its middle.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct ChordParams {
    bool show_labels = true;
    std::string node_color = "#1f3a5f";
    std::string edge_color = "#c2ad8a";
    // The ribbons' opacity: "alpha" read again, not limited to 0..1.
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
ChordParams read_params(const LayerSpec& layer, const PlotStyle& plot_style);
}  // namespace mark::chord
}  // namespace plotdsl
