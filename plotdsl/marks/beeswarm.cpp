#include "plotdsl/marks/beeswarm.h"

namespace plotdsl::mark::beeswarm {

BeeswarmParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BeeswarmParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.size = style.size;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.spacing = number_param(layer.param("spacing"), 1.5f);
    p.shape = text_param(layer.param("shape"), "circle");
    return p;
}

}  // namespace plotdsl::mark::beeswarm
