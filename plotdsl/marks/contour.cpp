#include "plotdsl/marks/contour.h"

namespace plotdsl::mark::contour {

ContourParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    const auto& palette = plot_style.palette;
    ContourParams p;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.filled = flag_param(layer.param("filled"), true);
    p.levels = count_param(layer.param_or(layer.param("levels"), "bins"), 8);
    p.stroke = text_param(layer.param("stroke"), "#000000");
    p.low = text_param(layer.param("low"), palette.empty() ? "#f7fbff" : palette.front());
    p.high = text_param(layer.param("high"), palette.size() >= 2 ? palette.back() : "#08306b");
    return p;
}

}  // namespace plotdsl::mark::contour
