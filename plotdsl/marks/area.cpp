/*
 * Turns data rows into filled outlines, either the region between a line and the panel's base or a
 * band between a low and a high value. The builders collect vertices in order around the shape,
 * place them on the panel and let the within-reach helpers turn them into drawable pixels. Bands
 * go through ribbon_polygon, which takes a series as row indices into number lists shared by the
 * whole layer. Missing columns or no usable points give an empty result, not an error.
 */
#include "plotdsl/marks/area.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "plotdsl/marks/line.h"

namespace plotdsl {

namespace mark::area {

AreaParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    AreaParams p;
    p.fill = style.fill;
    p.opacity = style.alpha;
    p.smooth = flag_param(layer.param("smooth"), false);
    p.stroke_width = stroke_width_param(layer, 0.0f);
    return p;
}

std::vector<Primitive> build(const AreaParams& params, const DataFrame& data, const PanelFrame& panel) {
    const auto xy = read_xy(data);
    if (!xy) return {};
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < xy->rows(); ++i) {
        // A NaN x would break the ordering the sort below relies on, and a y that is not finite
        // would spoil the sum of every row at its x.
        if (std::isfinite(xy->x[i]) && std::isfinite(xy->y[i])) points.emplace_back(xy->x[i], xy->y[i]);
    }
    if (points.empty()) return {};
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<double, double>> merged;
    for (const auto& [x, y] : points) {
        // Comparing with the last vertex alone is enough because the points are sorted. Rows (1,
        // 2), (2, 5), (1, 3) become (1, 5), (2, 5). The tolerance is absolute, so from a magnitude
        // of 2 upwards it joins only equal values.
        if (!merged.empty() && std::abs(merged.back().first - x) < 2.220446049250313e-16) {
            merged.back().second += y;
        } else {
            merged.emplace_back(x, y);
        }
    }
    std::vector<PlotPoint> pixels;
    pixels.reserve(merged.size() + 2);
    for (const auto& [x, y] : merged) pixels.push_back(panel.map(x, y));
    // The lower domain end is stored transformed: back to a data value so
    // that a reversed or logarithmic axis still has its base at the bottom.
    const double base = inverse_transform(panel.y_transform, panel.y_min);
    const PlotPoint first{pixels.front().x, panel.map(merged.front().first, base).y};
    const PlotPoint last{pixels.back().x, panel.map(merged.back().first, base).y};
    // With one or two vertices the area takes the straight branch below, even when smoothing is
    // on.
    if (params.smooth && merged.size() >= 3) {
        std::vector<PlacedVertex> curve;
        curve.reserve(merged.size());
        for (const auto& [x, y] : merged) curve.push_back(place_vertex(panel, x, y));
        std::vector<PathSeg> segments = catmull_rom_segments(curve_within_reach(curve, panel.rect));
        // The curve ends at the largest x, so the outline drops to the base there and then runs
        // back to the smallest x. Swapping the two corners would make the outline cross itself.
        segments.push_back(PathSeg::line_to(last.x, last.y));
        segments.push_back(PathSeg::line_to(first.x, first.y));
        segments.push_back(PathSeg::close());
        return {prim::Path{.segments = std::move(segments), .fill = params.fill, .opacity = params.opacity}};
    }
    // Values beyond a zoomed axis: the outline runs to their real places,
    // cut by the panel's clip, not along the panel's edge.
    std::vector<PlacedVertex> outline;
    outline.reserve(merged.size() + 2);
    for (const auto& [x, y] : merged) outline.push_back(place_vertex(panel, x, y));
    // The base corners follow the same turn as in the smoothed branch: for x from 1 to 3 and a
    // base of 0 they are (3, 0), then (1, 0).
    outline.push_back(place_vertex(panel, merged.back().first, base));
    outline.push_back(place_vertex(panel, merged.front().first, base));
    std::vector<PlotPoint> polygon = outline_within_reach(outline, panel.rect);
    if (polygon.empty()) return {};
    return {prim::Polygon{.points = std::move(polygon), .fill = params.fill, .opacity = params.opacity}};
}

}  // namespace mark::area

namespace mark::ribbon {

RibbonParams read_params(const LayerSpec&, const LayerStyle& style) { return {style.fill, style.alpha}; }

std::vector<Primitive> build(const RibbonParams& params, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* low_column = data.find("ymin");
    const DataColumn* high_column = data.find("ymax");
    if (!x_column || !low_column || !high_column) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> lows = low_column->to_numbers();
    const std::vector<double> highs = high_column->to_numbers();
    std::vector<Primitive> out;
    if (data.find("fill")) {
        // A series that yields no polygon is left out without stopping the others. With a "fill"
        // column present, the rows are not gathered into a single band even if no series can be
        // drawn.
        for (const StrokePart& series : colour_parts(data, "fill", 0, params.fill)) {
            if (auto band = ribbon_polygon(series.rows, series.colour, xs, lows, highs, params.opacity, panel)) {
                out.push_back(std::move(*band));
            }
        }
        return out;
    }
    // Lists of unequal length are cut to the shortest, because ribbon_polygon gives up the whole
    // band at the first row index out of range.
    const std::size_t n = std::min({xs.size(), lows.size(), highs.size()});
    if (n == 0) return {};
    std::vector<std::size_t> rows(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = i;
    if (auto band = ribbon_polygon(rows, params.fill, xs, lows, highs, params.opacity, panel)) {
        out.push_back(std::move(*band));
    }
    return out;
}

}  // namespace mark::ribbon

// Walks the rows forwards along the high values and backwards along the low ones, so that the
// vertices form one closed ring. Rows 0, 1, 2 give high 0, high 1, high 2, low 2, low 1, low 0.
std::optional<prim::Polygon> ribbon_polygon(const std::vector<std::size_t>& rows, const std::string& color,
                                            const std::vector<double>& xs, const std::vector<double>& lows,
                                            const std::vector<double>& highs, float opacity,
                                            const PanelFrame& panel) {
    std::vector<PlacedVertex> outline;
    outline.reserve(rows.size() * 2);
    for (const std::size_t i : rows) {
        if (i >= xs.size() || i >= highs.size()) return std::nullopt;
        if (std::isfinite(xs[i]) && std::isfinite(highs[i])) outline.push_back(place_vertex(panel, xs[i], highs[i]));
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::size_t i = *it;
        if (i >= xs.size() || i >= lows.size()) return std::nullopt;
        // The high and low values are checked separately, so a row lacking one of them still adds
        // the other vertex and the band's edge runs straight across the gap.
        if (std::isfinite(xs[i]) && std::isfinite(lows[i])) outline.push_back(place_vertex(panel, xs[i], lows[i]));
    }
    // A band beyond a zoomed axis runs to its real values, cut by the
    // panel's clip, not along the panel's edge.
    std::vector<PlotPoint> points = outline_within_reach(outline, panel.rect);
    if (points.empty()) return std::nullopt;
    return prim::Polygon{.points = std::move(points), .fill = color, .opacity = opacity};
}

}  // namespace plotdsl
