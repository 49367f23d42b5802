/*
 * Turns density rows into filled polygons in panel pixels. Rows with a non-finite value are
 * dropped first, and the rest are kept as two parallel lists, data values for finding the
 * threshold and pixels for drawing. Without a threshold the whole curve becomes one polygon;
 * otherwise it is cut at one shared point, and the parts go through the same closing helper and
 * share outline and opacity.
 */
#include "plotdsl/marks/density.h"

#include <algorithm>
#include <cmath>

#include "sheetcore/ascii.h"

namespace plotdsl::mark::density {

DensityParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    DensityParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.threshold_x = optional_number_param(layer.param("threshold_x"));
    // Left unset when absent, so that build falls back on the plain fill for that part.
    p.fill_below = optional_text_param(layer.param("fill_below"));
    p.fill_above = optional_text_param(layer.param("fill_above"));
    p.stroke_width = stroke_width_param(layer, 1.0f);
    return p;
}

// The last x comes first so that the outline runs back along the baseline instead of crossing
// itself. A curve from x 10 to x 90 over baseline 200 gains (90, 200) and then (10, 200).
std::vector<PlotPoint> close_to_baseline(std::vector<PlotPoint> points, float baseline, float first_x, float last_x) {
    points.push_back({last_x, baseline});
    points.push_back({first_x, baseline});
    return points;
}

std::vector<Primitive> build(const DensityParams& params, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* x_column = data.find("x");
    if (!x_column) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const DataColumn* d_column = data.find("density");
    if (!d_column) return {};
    const std::vector<double> ds = d_column->to_numbers();
    if (xs.empty()) return {};

    // Both lists grow together: index i means the same row in each, so a split index found in
    // data_x also applies to pixels.
    std::vector<double> data_x;
    std::vector<PlotPoint> pixels;
    const std::size_t rows = std::min(xs.size(), ds.size());
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ds[i])) continue;
        data_x.push_back(xs[i]);
        pixels.push_back(panel.map(xs[i], ds[i]));
    }
    if (pixels.empty()) return {};
    const float baseline = panel.map(0.0, 0.0).y;
    std::optional<Stroke> outline;
    if (!params.stroke.empty() && sheetcore::ascii_lowercase(params.stroke) != "none" && params.stroke_width > 0.0f) {
        outline = Stroke{params.stroke, std::nullopt, params.stroke_width, LineCap::Butt, LineJoin::Miter};
    }
    const auto polygon = [&](std::vector<PlotPoint> points, const std::string& fill) {
        return prim::Polygon{.points = std::move(points), .fill = fill, .stroke = outline, .opacity = params.opacity};
    };

    if (!params.threshold_x) {
        // Both ends are read before the move below empties pixels.
        const float first_x = pixels.front().x;
        const float last_x = pixels.back().x;
        return {polygon(close_to_baseline(std::move(pixels), baseline, first_x, last_x), params.fill)};
    }
    const double t = static_cast<double>(*params.threshold_x);
    // The density stat's grid ascends, so the points below t lead.
    const std::size_t k = static_cast<std::size_t>(
        std::partition_point(data_x.begin(), data_x.end(), [t](double v) { return v < t; }) - data_x.begin());
    // The curve's point at t. With x values 0, 1, 2, 3 and t = 1.5, k is 2, s is 0.5 and u lies
    // halfway between pixels 1 and 2. A point exactly at t counts as above. Outside the data u is
    // the nearest end point, and one of the two parts is then skipped.
    PlotPoint u;
    if (k == 0) {
        u = pixels.front();
    } else if (k == pixels.size()) {
        u = pixels.back();
    } else {
        const double ax = data_x[k - 1], bx = data_x[k];
        // Neighbours closer than 1e-9 would make the division unstable, so u then takes the left
        // one.
        const float s = std::fabs(bx - ax) < 1e-9 ? 0.0f : static_cast<float>((t - ax) / (bx - ax));
        const PlotPoint a = pixels[k - 1], b = pixels[k];
        u = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
    }
    std::vector<Primitive> out;
    // Copies its points, since the part above still reads pixels.
    if (k > 0) {
        std::vector<PlotPoint> below(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(k));
        below.push_back(u);
        out.push_back(polygon(close_to_baseline(std::move(below), baseline, pixels.front().x, u.x),
                              params.fill_below.value_or(params.fill)));
    }
    if (k < pixels.size()) {
        std::vector<PlotPoint> above{u};
        above.insert(above.end(), pixels.begin() + static_cast<std::ptrdiff_t>(k), pixels.end());
        out.push_back(polygon(close_to_baseline(std::move(above), baseline, u.x, pixels.back().x),
                              params.fill_above.value_or(params.fill)));
    }
    return out;
}

}  // namespace plotdsl::mark::density
