#include "plotdsl/marks/chord.h"

namespace plotdsl::mark::chord {

namespace {

bool show_labels(const PlotValue* value) {
    if (!value) return true;
    if (const bool* b = value->boolean()) return *b;
    if (const std::string* t = value->any_text()) return *t != "false" && *t != "none";
    return true;
}

}  // namespace

ChordParams read_params(const LayerSpec& layer, const PlotStyle& plot_style) {
    ChordParams p;
    p.show_labels = show_labels(layer.param("show_labels"));
    p.node_color = nonempty_text_param(layer.param("node_color"), "#1f3a5f");
    p.edge_color = nonempty_text_param(layer.param("edge_color"), "#c2ad8a");
    p.alpha = number_param(layer.param("alpha"), 0.55f);
    p.node_scale = number_param(layer.param("node_scale"), 1.0f);
    p.bundle = number_param(layer.param("bundle"), 0.5f);
    p.pad = number_param(layer.param("pad"), 2.0f);
    p.label_size = number_param(layer.param("label_size"), 11.0f);
    p.label_color = nonempty_text_param(layer.param("label_color"), plot_style.text_color);
    return p;
}

}  // namespace plotdsl::mark::chord
