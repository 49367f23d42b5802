#include "plotdsl/marks/survival.h"

namespace plotdsl::mark::survival {

SurvivalParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SurvivalParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.5f);
    p.se = flag_param(layer.param("se"), false);
    p.ribbon_fill = optional_nonempty_text_param(layer.param_or(layer.param("ribbon_fill"), "fill"));
    p.censor_size = number_param(layer.param("censor_size"), 4.0f);
    return p;
}

}  // namespace plotdsl::mark::survival
