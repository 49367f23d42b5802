#include "plotdsl/marks/arrow.h"

namespace plotdsl::mark::arrow {

ArrowParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ArrowParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.arrow_size = number_param(layer.param("arrow_size"), 8.0f);
    const std::string type = text_param(layer.param("arrow_type"), "open");
    p.head = type == "closed" ? ArrowHead::Closed : type == "half" ? ArrowHead::Half : ArrowHead::Open;
    p.stroke_width = number_param(layer.param("stroke_width"), 1.0f);
    return p;
}

}  // namespace plotdsl::mark::arrow
