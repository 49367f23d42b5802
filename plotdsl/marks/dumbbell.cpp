#include "plotdsl/marks/dumbbell.h"

namespace plotdsl::mark::dumbbell {

DumbbellParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    DumbbellParams p;
    p.opacity = style.alpha;
    p.sort = text_param(layer.param("sort"), "original");
    p.color_start = text_param(layer.param("color_start"), "#4292c6");
    p.color_end = text_param(layer.param("color_end"), "#e34a33");
    p.line_color = text_param(layer.param("line_color"), "#cccccc");
    p.line_width = number_param(layer.param("line_width"), 2.0f);
    p.size = number_param(layer.param("size"), 10.0f);
    return p;
}

}  // namespace plotdsl::mark::dumbbell
