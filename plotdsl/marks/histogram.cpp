#include "plotdsl/marks/histogram.h"

#include "plotdsl/stats/bin.h"

namespace plotdsl {
namespace mark::histogram {

HistogramParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    HistogramParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.bins = count_param(layer.param("bins"), 30);
    p.gap = number_param(layer.param("gap"), 1.0f);
    return p;
}

std::vector<Primitive> build(const HistogramParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const BarParams bars{params.stroke, params.fill, params.stroke_width, params.opacity, 1.0f, params.gap};
    return mark::bars::build(bars, stat_bin(params.bins, data), panel, layer_index, tooltip, hover);
}

}  // namespace mark::histogram
}  // namespace plotdsl
