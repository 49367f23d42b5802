#include "plotdsl/marks/ridgeline.h"

namespace plotdsl::mark::ridgeline {

RidgelineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    RidgelineParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.bins = count_param(layer.param("bins"), 30);
    p.gap = number_param(layer.param("gap"), 0.0f);
    p.overlap = number_param(layer.param("overlap"), 1.4f);
    return p;
}

}  // namespace plotdsl::mark::ridgeline
