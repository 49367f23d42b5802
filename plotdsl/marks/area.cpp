#include "plotdsl/marks/area.h"

namespace plotdsl {

namespace mark::area {

AreaParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    AreaParams p;
    p.fill = style.fill;
    p.opacity = style.alpha;
    p.smooth = flag_param(layer.param("smooth"), false);
    p.stroke_width = stroke_width_param(layer, 0.0f);
    return p;
}

}  // namespace mark::area

namespace mark::ribbon {

RibbonParams read_params(const LayerSpec&, const LayerStyle& style) { return {style.fill, style.alpha}; }

}  // namespace mark::ribbon
}  // namespace plotdsl
