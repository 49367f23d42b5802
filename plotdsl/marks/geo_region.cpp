/*
 * Reads the layer's parameters into the outline record, taking only the opacity from the style.
 */
#include "plotdsl/marks/geo_region.h"

namespace plotdsl::mark::geo_region {

GeoRegionParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    GeoRegionParams p;
    p.fill = optional_text_param(layer.param("fill"));
    // These fallbacks repeat the defaults of the record's own fields, so a change must be made in
    // both places.
    p.stroke = text_param(layer.param("stroke"), "#888888");
    p.subdivision_stroke = text_param(layer.param("subdivision_stroke"), "#bbbbbb");
    p.stroke_width = number_param(layer.param("stroke_width"), 1.0f);
    p.opacity = style.alpha;
    p.subdivision_stroke_width = number_param(layer.param("subdivision_stroke_width"), 0.5f);
    p.show_subdivisions = flag_param(layer.param("show_subdivisions"), false);
    return p;
}

}  // namespace plotdsl::mark::geo_region
