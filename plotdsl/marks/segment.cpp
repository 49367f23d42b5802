#include "plotdsl/marks/segment.h"

namespace plotdsl::mark::segment {

SegmentParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SegmentParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.arrow = flag_param(layer.param("arrow"), false);
    return p;
}

}  // namespace plotdsl::mark::segment
