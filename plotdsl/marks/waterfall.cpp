#include "plotdsl/marks/waterfall.h"

namespace plotdsl::mark::waterfall {

WaterfallParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    WaterfallParams p;
    p.opacity = style.alpha;
    p.color_positive = text_param(layer.param("color_positive"), "#26a69a");
    p.color_negative = text_param(layer.param("color_negative"), "#ef5350");
    p.color_total = text_param(layer.param("color_total"), "#455a64");
    p.connector = flag_param(layer.param("connector"), false);
    p.show_values = flag_param(layer.param("show_values"), false);
    p.width = number_param(layer.param("width"), 0.8f);
    return p;
}

}  // namespace plotdsl::mark::waterfall
