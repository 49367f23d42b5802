/*
 * Draws three kinds of vertical interval marks: error bars with caps, boxes with a middle line,
 * and points on a range line. All three builders share one path: the required columns are read
 * together, rows with a non-finite number are skipped, the rest are mapped to pixels and checked
 * again, and the primitives are emitted in paint order. Cap and box widths are given in x units
 * and converted to pixels through one shared factor.
 */
#include "plotdsl/marks/errorbar.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plotdsl/marks/points.h"

namespace plotdsl {

namespace {

// The numbers of the named columns, all required; the rows that count are
// those below the shortest length.
template <std::size_t N>
struct Columns {
    // In the order of the requested names, which the builders rely on when they unpack the array
    // by position. The lengths may differ.
    std::array<std::vector<double>, N> values;
    std::size_t rows = 0;

    // Requires i < rows, since the columns are indexed without a bounds check.
    bool finite_row(std::size_t i) const {
        return std::all_of(values.begin(), values.end(), [i](const auto& v) { return std::isfinite(v[i]); });
    }
};

// A missing column and a column without rows give the same empty result, so callers need a single
// test.
template <std::size_t N>
std::optional<Columns<N>> read_columns(const DataFrame& data, const std::array<const char*, N>& names) {
    Columns<N> out;
    // Starts at the largest std::size_t so that the first column's length replaces it.
    out.rows = static_cast<std::size_t>(-1);
    for (std::size_t k = 0; k < N; ++k) {
        const DataColumn* c = data.find(names[k]);
        if (!c) return std::nullopt;
        out.values[k] = c->to_numbers();
        out.rows = std::min(out.rows, out.values[k].size());
    }
    if (out.rows == 0) return std::nullopt;
    return out;
}

// One x unit in pixels for the caps and boxes: the panel width over the x
// domain, at least 1 unit wide.
float per_unit(const PanelFrame& panel) {
    // A panel 400 pixels wide over x from 0.5 to 4.5 gives 100 pixels per unit. A domain narrower
    // than 1, including a single x value, counts as 1 and gives 400, which also avoids a division
    // by zero.
    return panel.rect.width / static_cast<float>(std::max(panel.x_max - panel.x_min, 1.0));
}

// Used on mapped pixels: finite data alone does not guarantee a finite float coordinate.
bool finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }


}  // namespace

namespace mark::errorbar {

ErrorbarParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ErrorbarParams p;
    p.stroke = style.stroke;
    p.dash = linetype_param(layer.param("linetype"));
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.5f);
    // Line ranges share this reader and ignore "cap_width"; with 0 the cap lines built below have
    // no length.
    p.cap_width = layer.mark == MarkKind::Linerange ? 0.0f : number_param(layer.param("cap_width"), 0.3f);
    return p;
}

std::vector<Primitive> build(const ErrorbarParams& params, const DataFrame& data, const PanelFrame& panel) {
    const auto columns = read_columns<3>(data, {"x", "ymin", "ymax"});
    if (!columns) return {};
    const auto& [xs, lows, highs] = columns->values;
    // At 100 pixels per unit and the default cap width 0.3 the cap reaches 15 pixels to either
    // side.
    const float half_cap = 0.5f * per_unit(panel) * params.cap_width;
    const Stroke stroke{params.stroke, params.dash, params.stroke_width, LineCap::Butt, LineJoin::Miter};
    const auto line = [&](float x1, float y1, float x2, float y2) {
        return prim::Line{.x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2, .stroke = stroke, .opacity = params.opacity};
    };
    std::vector<Primitive> out;
    // Three lines per row: the range, then the caps at its low and high ends.
    out.reserve(columns->rows * 3);
    for (std::size_t i = 0; i < columns->rows; ++i) {
        if (!columns->finite_row(i)) continue;
        const float px = panel.x_pixel(xs[i]);
        const float low = panel.map(xs[i], lows[i]).y;
        const float high = panel.map(xs[i], highs[i]).y;
        if (!finite(px, low, high)) continue;
        out.push_back(line(px, low, px, high));
        out.push_back(line(px - half_cap, low, px + half_cap, low));
        out.push_back(line(px - half_cap, high, px + half_cap, high));
    }
    return out;
}

}  // namespace mark::errorbar

namespace mark::crossbar {

CrossbarParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    CrossbarParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.width = number_param(layer.param("width"), 0.8f);
    return p;
}

std::vector<Primitive> build(const CrossbarParams& params, const DataFrame& data, const PanelFrame& panel) {
    const auto columns = read_columns<4>(data, {"x", "y", "ymin", "ymax"});
    if (!columns) return {};
    const auto& [xs, ys, lows, highs] = columns->values;
    // The width is a share of one x unit: the default 0.8 at 100 pixels per unit makes a box 80
    // pixels wide, centred on x.
    const float width = per_unit(panel) * params.width;
    const float half = 0.5f * width;
    // May be empty, in which case the box has no border. The middle line is drawn regardless, at
    // 1.5 times the stroke width but at least 1.5 pixels: width 2 gives 3, and width 0.5 gives
    // 1.5.
    const std::optional<Stroke> outline = outline_stroke(params.stroke, params.stroke_width);
    // Without an outline the middle line is drawn in dark grey.
    const Stroke middle{outline ? params.stroke : std::string("#333333"), std::nullopt,
                        std::max(params.stroke_width, 1.0f) * 1.5f};
    std::vector<Primitive> out;
    out.reserve(columns->rows * 2);
    for (std::size_t i = 0; i < columns->rows; ++i) {
        if (!columns->finite_row(i)) continue;
        const float px = panel.x_pixel(xs[i]);
        const float a = panel.map(xs[i], lows[i]).y;
        const float b = panel.map(xs[i], highs[i]).y;
        const float mid = panel.map(xs[i], ys[i]).y;
        if (!finite(px, a, b) || !std::isfinite(mid)) continue;
        // The rectangle needs its smaller pixel y and a height that is not negative, whichever of
        // the two bounds maps higher. Pixels 200 and 120 give top 120 and height 80.
        const float top = std::min(a, b);
        out.push_back(prim::Rect{.x = px - half, .y = top, .width = width,
                                 .height = std::max(std::max(a, b) - top, 0.0f), .radius = 0.0f,
                                 .fill = params.fill, .stroke = outline, .opacity = params.opacity});
        // Follows the box so that the fill does not cover it.
        out.push_back(prim::Line{.x1 = px - half, .y1 = mid, .x2 = px + half, .y2 = mid, .stroke = middle,
                                 .opacity = params.opacity});
    }
    return out;
}

}  // namespace mark::crossbar

namespace mark::pointrange {

PointrangeParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    PointrangeParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.shape = text_param(layer.param("shape"), "circle");
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.5f);
    // Taken from the resolved style, unlike the shape, which is read from the layer here.
    p.size = style.size;
    return p;
}

std::vector<Primitive> build(const PointrangeParams& params, const DataFrame& data, const PanelFrame& panel) {
    const auto columns = read_columns<4>(data, {"x", "y", "ymin", "ymax"});
    if (!columns) return {};
    const auto& [xs, ys, lows, highs] = columns->values;
    // Applies to the point's shape; the range line has its own stroke below.
    const std::optional<Stroke> outline = outline_stroke(params.stroke, params.stroke_width);
    const Stroke interval{params.stroke, std::nullopt, params.stroke_width};
    std::vector<Primitive> out;
    out.reserve(columns->rows * 2);
    for (std::size_t i = 0; i < columns->rows; ++i) {
        if (!columns->finite_row(i)) continue;
        const float px = panel.x_pixel(xs[i]);
        const float low = panel.map(xs[i], lows[i]).y;
        const float high = panel.map(xs[i], highs[i]).y;
        const float at = panel.map(xs[i], ys[i]).y;
        if (!finite(px, low, high) || !std::isfinite(at)) continue;
        // The line goes first so that the point is painted over it.
        out.push_back(prim::Line{.x1 = px, .y1 = low, .x2 = px, .y2 = high, .stroke = interval,
                                 .opacity = params.opacity});
        out.push_back(draw_point_shape(params.fill, outline, params.shape, px, at, params.size, params.opacity));
    }
    return out;
}

}  // namespace mark::pointrange
}  // namespace plotdsl
