#include "plotdsl/marks/histogram.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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

namespace {

// Whether bins of equal width in data units take unequal widths on the
// x axis: a logarithm or a square root.
bool stretches_bins(AxisTransform transform) {
    return transform == AxisTransform::Log10 || transform == AxisTransform::Log2 || transform == AxisTransform::Ln ||
           transform == AxisTransform::Sqrt;
}

// Each bin from its lower to its upper edge, where the axis places them,
// less the gap; bins the axis cannot take (edges at or below zero on a log
// axis) are cut at the panel's edge.
std::vector<Primitive> edge_bars(const HistogramParams& params, const DataFrame& bins, const PanelFrame& panel,
                                 std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                                 const std::optional<HoverStyle>& hover) {
    const DataColumn* x_column = bins.find("x");
    const DataColumn* count_column = bins.find("count");
    const DataColumn* width_column = bins.find("width");
    if (!x_column || !count_column || !width_column) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> counts = count_column->to_numbers();
    const std::vector<double> widths = width_column->to_numbers();
    const PanelRect& r = panel.rect;
    const std::size_t n = std::min({xs.size(), counts.size(), widths.size()});
    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(counts[i]) || !std::isfinite(widths[i])) continue;
        const auto edge = [&](double x) {
            const std::optional<std::pair<double, double>> at = panel.unpinned_fractions(x, counts[i]);
            return at ? r.left + at->first * r.width : static_cast<double>(r.left);
        };
        const double lo = edge(xs[i] - widths[i] / 2), hi = edge(xs[i] + widths[i] / 2);
        const float gap = std::min(params.gap, static_cast<float>(hi - lo) - 1.0f) * 0.5f;
        float left = static_cast<float>(std::max(lo, static_cast<double>(r.left))) + std::max(gap, 0.0f);
        float right = static_cast<float>(std::min(hi, static_cast<double>(r.left + r.width))) - std::max(gap, 0.0f);
        const float top = std::max(panel.map(xs[i], counts[i]).y, r.top);
        const float bottom = std::min(panel.map(xs[i], 0.0).y, r.top + r.height);
        if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) continue;
        if (left >= right || bottom <= top) continue;
        prim::Rect rect{.x = left, .y = top, .width = right - left, .height = bottom - top, .radius = 0.0f,
                        .fill = params.fill,
                        .stroke = outline_stroke(params.stroke, params.stroke_width),
                        .opacity = params.opacity};
        std::optional<std::string> text;
        if (tooltip) text = expand_tooltip(*tooltip, xs[i], counts[i], counts[i]);
        out.push_back(hoverable_row(std::move(rect), std::move(text), hover, layer_index, i));
    }
    return out;
}

}  // namespace

std::vector<Primitive> build(const HistogramParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    DataFrame bins = stat_bin(params.bins, data);
    // On a log or square-root x axis the bins of one data width cover
    // unequal stretches of the axis: each is drawn between its own edges.
    if (!panel.flip && stretches_bins(panel.x_transform)) {
        return edge_bars(params, bins, panel, layer_index, tooltip, hover);
    }
    const BarParams bars{params.stroke, params.fill, params.stroke_width, params.opacity, 1.0f, params.gap};
    return mark::bars::build(bars, bins, panel, layer_index, tooltip, hover);
}

}  // namespace mark::histogram
}  // namespace plotdsl
