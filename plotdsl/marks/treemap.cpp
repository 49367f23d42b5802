#include "plotdsl/marks/treemap.h"

namespace plotdsl::mark::treemap {

TreemapParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    TreemapParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.padding = number_param(layer.param("padding"), 1.5f);
    p.label_size = number_param(layer.param("label_size"), 13.0f);
    p.value_size = number_param(layer.param("value_size"), 11.0f);
    p.show_values = flag_param(layer.param("show_values"), true);
    return p;
}

}  // namespace plotdsl::mark::treemap
