#include "plotdsl/marks/violin.h"

#include <algorithm>

#include "plotdsl/stats/bin.h"

namespace plotdsl::mark::violin {

namespace {

ViolinScale scale_of(const std::string& word) {
    if (word == "width") return ViolinScale::Width;
    if (word == "count") return ViolinScale::Count;
    return ViolinScale::Area;
}

ViolinSide side_of(const std::string& word) {
    if (word == "left") return ViolinSide::Left;
    if (word == "right") return ViolinSide::Right;
    return ViolinSide::Both;
}

ViolinKernel kernel_of(const std::string& word) {
    if (word == "epanechnikov") return ViolinKernel::Epanechnikov;
    if (word == "triangular") return ViolinKernel::Triangular;
    return ViolinKernel::Gaussian;
}

}  // namespace

ViolinParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ViolinParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.width = number_param(layer.param("width"), 0.7f);
    p.bw_adjust = number_param(layer.param_or(layer.param("bw_adjust"), "bandwidth"), 1.0f);
    p.scale = scale_of(text_param(layer.param("scale"), ""));
    p.side = side_of(text_param(layer.param("side"), ""));
    p.show_box = flag_param(layer.param_or(layer.param("show_box"), "box"), false);
    p.show_points = flag_param(layer.param_or(layer.param("show_points"), "points"), false);
    p.jitter = number_param(layer.param("jitter"), 0.0f);
    p.min_n = count32_param(layer.param("min_n"), 3);
    // NaN counts as 0 and so becomes 8 too; a huge grid is held to the
    // binning's cap instead of failing to allocate.
    p.n_eval = std::clamp<std::uint64_t>(count32_param(layer.param_or(layer.param("n_eval"), "resolution"), 80), 8,
                                         kMaxBins);
    p.kernel = kernel_of(text_param(layer.param("kernel"), ""));
    p.show_quantiles = flag_param(layer.param("show_quantiles"), false);
    return p;
}

}  // namespace plotdsl::mark::violin
