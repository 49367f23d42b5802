#include "plotdsl/marks/geo_points.h"

namespace plotdsl::mark::geo_points {

GeoPointsParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    GeoPointsParams p;
    p.fill = style.fill;
    p.size = style.size;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.stroke = optional_text_param(layer.param("stroke"));
    return p;
}

}  // namespace plotdsl::mark::geo_points
