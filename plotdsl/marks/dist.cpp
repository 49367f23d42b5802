#include "plotdsl/marks/dist.h"

namespace plotdsl::mark::dist {

DistParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    DistParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    const float low = number_param(layer.param("ci_low"), 0.025f);
    const float high = number_param(layer.param("ci_high"), 0.975f);
    p.ci_low = low;
    p.ci_high = high;
    p.has_interval = high > low;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.linetype = text_param(layer.param("linetype"), "solid");
    p.fill_under = flag_param(layer.param("fill_under"), true);
    p.fill_in_ci = flag_param(layer.param("fill_in_ci"), true);
    p.tail_alpha = number_param(layer.param("tail_alpha"), 1.0f);
    p.tail_fill = optional_nonempty_text_param(layer.param("tail_fill"));
    return p;
}

}  // namespace plotdsl::mark::dist
