/*
 * Draws a density curve over one filled area or over up to three, split at the bounds of a central
 * interval. Finite points are sorted by x, the interval is found in data coordinates from
 * cumulated y values, and the points are then mapped to pixels in the same order, so that both
 * lists share their indices. The areas come out before the curve, which is therefore painted over
 * them.
 */
#include "plotdsl/marks/dist.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
    // A comparison with NaN is false, so a NaN bound also turns the interval off.
    p.has_interval = high > low;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.linetype = text_param(layer.param("linetype"), "solid");
    p.fill_under = flag_param(layer.param("fill_under"), true);
    p.fill_in_ci = flag_param(layer.param("fill_in_ci"), true);
    p.tail_alpha = number_param(layer.param("tail_alpha"), 1.0f);
    p.tail_fill = optional_nonempty_text_param(layer.param("tail_fill"));
    return p;
}

std::vector<Primitive> build(const DistParams& params, const DataFrame& data, const PanelFrame& panel) {
    const auto xy = read_xy(data);
    if (!xy) return {};
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < xy->rows(); ++i) {
        if (std::isfinite(xy->x[i]) && std::isfinite(xy->y[i])) points.emplace_back(xy->x[i], xy->y[i]);
    }
    if (points.size() < 2) return {};
    // The running sum and the split into left, middle and right both rely on ascending x; points
    // of equal x keep their row order.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t n = points.size();

    // The interval: the first points at which the running positive weight
    // reaches each probability's share of the total.
    std::optional<std::pair<double, double>> interval;
    if (params.has_interval) {
        double total = 0.0;
        for (const auto& [x, y] : points) total += y > 0 ? y : 0.0;
        if (total > 0) {
            // With y values 1, 2, 4, 2, 1 at x 0 to 4 the total is 10. Probability 0.2 has target
            // 2, first reached at x = 1 (running 3), and 0.8 has target 8, first reached at x = 3
            // (running 9). Probabilities outside 0 to 1 are clamped to the end points.
            const auto bound = [&](double probability) {
                const double p = std::clamp(probability, 0.0, 1.0);
                if (p <= 0) return points.front().first;
                if (p >= 1) return points.back().first;
                const double target = p * total;
                double running = 0.0;
                for (const auto& [x, y] : points) {
                    running += y > 0 ? y : 0.0;
                    if (running >= target) return x;
                }
                // Reached when rounding leaves the running sum just short of the target.
                return points.back().first;
            };
            const double low = bound(params.ci_low);
            const double high = bound(params.ci_high);
            // Two bounds on the same point leave no interval, and the curve is then filled as a
            // whole if fill_under is set.
            if (high > low) interval = std::pair{low, high};
        }
    }

    std::vector<PlotPoint> pixels;
    pixels.reserve(n);
    for (const auto& [x, y] : points) pixels.push_back(panel.map(x, y));
    const float baseline = panel.map(0, 0).y;

    std::vector<Primitive> out;
    if (params.fill_under && !interval) {
        out.push_back(area_polygon(pixels, params.fill, baseline, params.opacity));
    } else if (interval && (params.fill_under || params.fill_in_ci)) {
        const auto [low, high] = *interval;
        // Points exactly on a bound go to the middle. As both bounds are x values of points, the
        // middle holds at least two.
        std::vector<PlotPoint> left, middle, right;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = points[i].first;
            (x < low ? left : x > high ? right : middle).push_back(pixels[i]);
        }
        // Each tail borrows the nearest middle point so that no gap opens between the areas. In
        // the example above left becomes x 0, 1, middle 1, 2, 3 and right 3, 4.
        if (!middle.empty()) {
            if (!left.empty()) left.push_back(middle.front());
            if (!right.empty()) right.insert(right.begin(), middle.back());
        }
        const std::string& tail = params.tail_fill ? *params.tail_fill : params.fill;
        if (params.fill_under && left.size() >= 2) {
            out.push_back(area_polygon(std::move(left), tail, baseline, params.tail_alpha));
        }
        if (middle.size() >= 2) out.push_back(area_polygon(std::move(middle), params.fill, baseline, params.opacity));
        if (params.fill_under && right.size() >= 2) {
            out.push_back(area_polygon(std::move(right), tail, baseline, params.tail_alpha));
        }
    }
    // The curve is added last because it takes over pixels, which the areas above still read.
    out.push_back(prim::Polyline{
        .points = std::move(pixels),
        .stroke = Stroke{params.stroke, parse_linetype(params.linetype), params.stroke_width, LineCap::Butt,
                         LineJoin::Miter}});
    return out;
}

}  // namespace plotdsl::mark::dist

namespace plotdsl {

// The end points are copied before the first push_back, which may reallocate the vector. The
// polygon gets no stroke of its own.
prim::Polygon area_polygon(std::vector<PlotPoint> points, const std::string& fill, float baseline,
                           float opacity) {
    const PlotPoint first = points.front();
    const PlotPoint last = points.back();
    points.push_back({last.x, baseline});
    points.push_back({first.x, baseline});
    return prim::Polygon{.points = std::move(points), .fill = fill, .opacity = opacity};
}

}  // namespace plotdsl
