#include "plotdsl/marks/boxplot.h"

namespace plotdsl::mark::boxplot {

BoxplotParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BoxplotParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.width = number_param(layer.param("width"), 0.7f);
    p.stroke_width = number_param(layer.param("stroke_width"), 2.0f);
    p.outliers = flag_param(layer.param("outliers"), true);
    p.outlier_size = number_param(layer.param("outlier_size"), 2.0f);
    return p;
}

}  // namespace plotdsl::mark::boxplot
