#include "plotdsl/marks/line.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plotdsl {

namespace {

Stroke series_stroke(const std::string& color, const std::optional<std::vector<float>>& dash, float width) {
    return Stroke{color, dash, width, LineCap::Butt, LineJoin::Miter};
}

bool usable(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t i) {
    return i < xs.size() && i < ys.size() && std::isfinite(xs[i]) && std::isfinite(ys[i]);
}

// A pixel that can be written; a log axis whose domain reaches -infinity
// gives none.
bool finite(PlotPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::vector<PathSeg> catmull_rom_segments(const std::vector<PlotPoint>& points) {
    std::vector<PathSeg> out;
    out.reserve(points.size());
    out.push_back(PathSeg::move_to(points[0].x, points[0].y));
    const std::size_t n = points.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const PlotPoint& p0 = points[i == 0 ? 0 : i - 1];
        const PlotPoint& p1 = points[i];
        const PlotPoint& p2 = points[i + 1];
        const PlotPoint& p3 = points[std::min(i + 2, n - 1)];
        out.push_back(PathSeg::cubic_to(p1.x + (p2.x - p0.x) / 6.0f, p1.y + (p2.y - p0.y) / 6.0f,
                                        p2.x - (p3.x - p1.x) / 6.0f, p2.y - (p3.y - p1.y) / 6.0f,
                                        p2.x, p2.y));
    }
    return out;
}

Primitive spline_primitive(std::vector<PlotPoint> points, const std::string& color,
                           const std::optional<std::vector<float>>& dash, float stroke_width,
                           float opacity) {
    if (points.size() == 2) {
        return prim::Polyline{.points = std::move(points),
                              .stroke = series_stroke(color, dash, stroke_width),
                              .opacity = opacity};
    }
    return prim::Path{.segments = catmull_rom_segments(points),
                      .stroke = series_stroke(color, dash, stroke_width),
                      .opacity = opacity};
}

namespace mark::line {

LineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    LineParams p;
    p.stroke = style.stroke;
    p.dash = linetype_param(layer.param("linetype"));
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    const PlotValue* smooth = layer.param("smooth");
    p.smooth = smooth && smooth->as_flag().value_or(false);
    return p;
}

std::vector<Primitive> build(const LineParams& params, const DataFrame& data, const PanelFrame& panel) {
    if (params.smooth) {
        return mark::spline::build({params.stroke, params.dash, params.opacity, params.stroke_width},
                                   data, panel);
    }
    const std::optional<XYNumbers> xy = read_xy(data);
    if (!xy) return {};
    const std::vector<double>& xs = xy->x;
    const std::vector<double>& ys = xy->y;

    std::vector<Primitive> out;
    for (const StrokePart& s : stroke_parts(data, std::min(xs.size(), ys.size()), params.stroke)) {
        std::vector<PlotPoint> points;
        points.reserve(s.rows.size());
        for (std::size_t i : s.rows) {
            if (!usable(xs, ys, i)) continue;
            const PlotPoint p = panel.map(xs[i], ys[i]);
            if (finite(p)) points.push_back(p);
        }
        if (points.empty()) continue;
        out.push_back(prim::Polyline{
            .points = std::move(points),
            .stroke = series_stroke(s.colour, params.dash, params.stroke_width),
            .opacity = params.opacity});
    }
    return out;
}

}  // namespace mark::line

namespace mark::spline {

SplineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SplineParams p;
    p.stroke = style.stroke;
    p.dash = linetype_param(layer.param("linetype"));
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 2.0f);
    return p;
}

namespace {

struct DataPoint {
    double x;
    double y;
};

void append_series(std::vector<DataPoint> points, const std::string& color, const SplineParams& params,
                   const PanelFrame& panel, std::vector<Primitive>& out) {
    std::stable_sort(points.begin(), points.end(),
                     [](const DataPoint& a, const DataPoint& b) { return a.x < b.x; });
    std::vector<PlotPoint> pixels;
    pixels.reserve(points.size());
    for (const DataPoint& p : points) {
        const PlotPoint px = panel.map(p.x, p.y);
        if (finite(px)) pixels.push_back(px);
    }
    if (pixels.size() < 2) return;
    out.push_back(spline_primitive(std::move(pixels), color, params.dash, params.stroke_width, params.opacity));
}

}  // namespace

std::vector<Primitive> build(const SplineParams& params, const DataFrame& data, const PanelFrame& panel) {
    const std::optional<XYNumbers> xy = read_xy(data);
    if (!xy) return {};
    const std::vector<double>& xs = xy->x;
    const std::vector<double>& ys = xy->y;
    const std::size_t n = xy->rows();

    std::vector<Primitive> out;
    for (const StrokePart& s : stroke_parts(data, n, params.stroke)) {
        std::vector<DataPoint> points;
        for (std::size_t i : s.rows) {
            if (i < n && usable(xs, ys, i)) points.push_back({xs[i], ys[i]});
        }
        if (points.size() < 2) continue;
        append_series(std::move(points), s.colour, params, panel, out);
    }
    return out;
}

}  // namespace mark::spline
}  // namespace plotdsl
