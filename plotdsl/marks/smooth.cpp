#include "plotdsl/marks/smooth.h"

namespace plotdsl::mark::smooth {

SmoothParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SmoothParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.se = flag_param(layer.param("se"), true);
    p.band_fill = optional_text_param(layer.param("fill"));
    return p;
}

}  // namespace plotdsl::mark::smooth
