#include "plotdsl/marks/text.h"

namespace plotdsl {

namespace mark::text {

TextParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    TextParams p;
    p.text_color = style.text_color;
    p.opacity = style.alpha;
    p.nudge_y = number_param(layer.param("nudge_y"), 0.0f);
    p.font_size = text_size_param(layer.param("size"));
    return p;
}

}  // namespace mark::text

namespace mark::label {

LabelParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    LabelParams p;
    p.text_color = style.text_color;
    p.opacity = style.alpha;
    p.background = optional_text_param(layer.param("background"));
    p.padding = number_param(layer.param("padding"), 3.0f);
    p.font_size = text_size_param(layer.param("size"));
    return p;
}

}  // namespace mark::label
}  // namespace plotdsl
