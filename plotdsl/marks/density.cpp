#include "plotdsl/marks/density.h"

namespace plotdsl::mark::density {

DensityParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    DensityParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.threshold_x = optional_number_param(layer.param("threshold_x"));
    p.fill_below = optional_text_param(layer.param("fill_below"));
    p.fill_above = optional_text_param(layer.param("fill_above"));
    p.stroke_width = stroke_width_param(layer, 1.0f);
    return p;
}

}  // namespace plotdsl::mark::density
