#include "plotdsl/marks/sankey.h"

namespace plotdsl::mark::sankey {

SankeyParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    SankeyParams p;
    p.fill = style.fill;
    p.opacity = style.alpha;
    p.node_width = number_param(layer.param("node_width"), 16.0f);
    p.node_pad = number_param(layer.param("node_pad"), 12.0f);
    p.iterations = count32_param(layer.param("iterations"), 32);
    p.label_size = number_param(layer.param("label_size"), 11.0f);
    p.label_color = text_param(layer.param("label_color"), plot_style.text_color);
    p.node_color = optional_nonempty_text_param(layer.param("node_color"));
    p.label_align = text_param(layer.param("label_align"), "left");
    return p;
}

}  // namespace plotdsl::mark::sankey
