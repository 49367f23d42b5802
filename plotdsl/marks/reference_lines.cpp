/*
 * Turns layer parameters into at most one straight line primitive per call, using only the
 * parameters and the panel frame. A sloped line is cut against the panel's domains in data units
 * and mapped to pixels afterwards. Horizontal and vertical lines go the other way: their one value
 * becomes a pixel first and is then checked against the panel rectangle. An empty result means
 * there is nothing to draw, so callers need no separate flag.
 */
#include "plotdsl/marks/reference_lines.h"

#include <algorithm>
#include <cmath>

namespace plotdsl {

namespace {

prim::Line reference_segment(PlotPoint a, PlotPoint b, const std::string& color,
                             const std::optional<std::vector<float>>& dash, float width, float opacity) {
    return prim::Line{.x1 = a.x, .y1 = a.y, .x2 = b.x, .y2 = b.y,
                      .stroke = Stroke{color, dash, width, LineCap::Butt, LineJoin::Miter}, .opacity = opacity};
}

// Shared reader for the horizontal and vertical kinds, which differ only in `key`, the layer
// parameter that holds the position.
ReferenceLineParams reference_line(const LayerSpec& layer, const LayerStyle& style, std::string_view key) {
    ReferenceLineParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.position = wide_number_param(layer.param(key), 0.0);
    p.dash = linetype_param(layer.param("linetype"));
    p.stroke_width = stroke_width_param(layer, 1.0f);
    return p;
}

}  // namespace

namespace mark::abline {

AblineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    AblineParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.intercept = wide_number_param(layer.param("intercept"), 0.0);
    p.slope = wide_number_param(layer.param("slope"), 1.0);
    p.dash = linetype_param(layer.param("linetype"));
    p.line_width = number_param(layer.param("linewidth"), 1.0f);
    return p;
}

std::vector<Primitive> build(const AblineParams& params, const PanelFrame& panel) {
    const double a = params.intercept;
    const double b = params.slope;
    if (!std::isfinite(a) || !std::isfinite(b)) return {};
    // The domain ends are stored transformed; the line is cut in data units.
    const double xa = inverse_transform(panel.x_transform, panel.x_min);
    const double xb = inverse_transform(panel.x_transform, panel.x_max);
    const double ya = inverse_transform(panel.y_transform, panel.y_min);
    const double yb = inverse_transform(panel.y_transform, panel.y_max);
    // NaN has to be caught before the min and max below: comparisons with NaN are false, so it
    // could pass the miss tests and reach the pixels.
    if (std::isnan(xa) || std::isnan(xb) || std::isnan(ya) || std::isnan(yb)) return {};
    // A reversed axis gives its ends back in descending order.
    const double x0 = std::min(xa, xb);
    const double x1 = std::max(xa, xb);
    const double y0 = std::min(ya, yb);
    const double y1 = std::max(ya, yb);
    const double y_start = a + b * x0;
    const double y_end = a + b * x1;
    PlotPoint p;
    PlotPoint q;
    // A slope this close to zero must not reach the division by b in `cut`, so the flat case
    // clamps y and keeps the full x range.
    if (std::abs(b) < 1e-15) {
        p = panel.map(x0, std::min(std::max(y_start, y0), y1));
        q = panel.map(x1, std::min(std::max(y_end, y0), y1));
    } else {
        // Both ends below or both above the y domain means the line misses it. Otherwise `cut`
        // slides an outside end along the line to the domain edge by solving y = a + b * x for x.
        // With a = 0, b = 1, x from 0 to 10 and y from 2 to 5, the ends (0, 0) and (10, 10) become
        // (2, 2) and (5, 5).
        if ((y0 > y_start && y0 > y_end) || (y1 < y_start && y1 < y_end)) return {};
        const auto cut = [&](double x_edge, double y) -> std::pair<double, double> {
            if (y0 > y) return {(y0 - a) / b, y0};
            if (y > y1) return {(y1 - a) / b, y1};
            return {x_edge, y};
        };
        const auto [sx, sy] = cut(x0, y_start);
        const auto [ex, ey] = cut(x1, y_end);
        if ((sx < x0 && ex < x0) || (sx > x1 && ex > x1)) return {};
        p = panel.map(sx, sy);
        q = panel.map(ex, ey);
    }
    return {reference_segment(p, q, params.stroke, params.dash, params.line_width, params.opacity)};
}

}  // namespace mark::abline

namespace mark::hline {
ReferenceLineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    return reference_line(layer, style, "yintercept");
}

std::vector<Primitive> build(const ReferenceLineParams& params, const PanelFrame& panel) {
    if (!std::isfinite(params.position)) return {};
    const float py = panel.y_pixel(params.position);
    // Both edges count as inside. The negated form also rejects a NaN pixel, which a plain
    // "outside" test would let through.
    if (!(py >= panel.rect.top && py <= panel.rect.top + panel.rect.height)) return {};
    return {reference_segment({panel.rect.left, py}, {panel.rect.left + panel.rect.width, py}, params.stroke,
                              params.dash, params.stroke_width, params.opacity)};
}
}  // namespace mark::hline

namespace mark::vline {
ReferenceLineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    return reference_line(layer, style, "xintercept");
}

std::vector<Primitive> build(const ReferenceLineParams& params, const PanelFrame& panel) {
    if (!std::isfinite(params.position)) return {};
    const float px = panel.x_pixel(params.position);
    // Same inclusive test as for horizontal lines, here on the panel's left and right edges.
    if (!(px >= panel.rect.left && px <= panel.rect.left + panel.rect.width)) return {};
    return {reference_segment({px, panel.rect.top}, {px, panel.rect.top + panel.rect.height}, params.stroke,
                              params.dash, params.stroke_width, params.opacity)};
}
}  // namespace mark::vline
}  // namespace plotdsl
