/*
 * Builds the drawing primitives of two marks that explain a plot: a text label with an optional
 * straight or curved line to a target, and a filled rectangle over a range of the panel. Each mark
 * works in two steps: read_params gathers settings from the layer and its resolved style, still in
 * data values, and build maps them through the panel frame to drawing coordinates. Missing
 * optional coordinates are kept as such until build, which fills them from the label's position or
 * the panel's edges.
 */
#include "plotdsl/marks/annotate.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace plotdsl {

namespace {

// The literal value of one of the layer's own aesthetics, or null.
const PlotValue* aes_literal(const LayerSpec& layer, AesChannel channel) {
    // Null both when the aesthetic is not mapped and when its mapping holds something other than a
    // literal.
    const AesValue* mapped = layer.aes.find(AesKey(channel));
    return mapped ? std::get_if<PlotValue>(mapped) : nullptr;
}

// A numeric parameter wins over the literal in the aesthetics. A parameter that is present but not
// a number falls through to the aesthetic, with 0.0 as the fallback.
double number_or_literal(const LayerSpec& layer, std::string_view key, AesChannel channel) {
    if (const double* n = layer.param(key) ? layer.param(key)->number() : nullptr) return *n;
    return wide_number_param(aes_literal(layer, channel), 0.0);
}

}  // namespace

namespace mark::annotate {

AnnotateParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    AnnotateParams p;
    p.text_color = style.text_color;
    p.opacity = style.alpha;
    p.x = number_or_literal(layer, "x", AesChannel::X);
    p.y = number_or_literal(layer, "y", AesChannel::Y);
    const PlotValue* label = layer.param("label");
    p.label = label && label->any_text() ? *label->any_text()
                                         : text_param(aes_literal(layer, AesChannel::Label), "");
    p.arrow = flag_param(layer.param("arrow"), false);
    // Optional rather than defaulted, so that an end given as 0 differs from one left out.
    p.arrow_x = optional_wide_number_param(layer.param("arrow_x"));
    p.arrow_y = optional_wide_number_param(layer.param("arrow_y"));
    p.curve = flag_param(layer.param("curve"), false);
    p.curvature = number_param(layer.param("curvature"), 0.3f);
    p.font_size = text_size_param(layer.param("size"));
    return p;
}

// The text is the first primitive in the result, and the line follows only if it can be drawn.
std::vector<Primitive> build(const AnnotateParams& params, const PanelFrame& panel) {
    const PlotPoint anchor = panel.map(params.x, params.y);
    std::vector<Primitive> out;
    out.push_back(prim::Text{.x = anchor.x, .y = anchor.y, .text = params.label, .font_size = params.font_size,
                             .font_family = "sans-serif", .fill = params.text_color, .anchor = TextAnchor::Middle,
                             .opacity = params.opacity});
    // One target coordinate is enough; the other is taken from the label. With only arrow_y set,
    // the target shares the label's x.
    if (!params.arrow || (!params.arrow_x && !params.arrow_y)) return out;
    const PlotPoint target = panel.map(params.arrow_x.value_or(params.x), params.arrow_y.value_or(params.y));
    // Characters, not bytes: count the bytes that do not continue a UTF-8
    // sequence.
    std::size_t chars = 0;
    for (const char c : params.label) chars += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    // Half the label's estimated width, taking a character as half the font size wide. Ten
    // characters at size 12 give 30, so the line starts 42 right of the anchor or 32 left of it.
    const float half = static_cast<float>(chars) * params.font_size * 0.5f * 0.5f;
    const float sy = anchor.y - 0.5f * params.font_size;
    // The right start only when the target is known not to lie left.
    const float sx = anchor.x <= target.x ? anchor.x + half + 12.0f : anchor.x - half - 2.0f;
    const float tx = target.x;
    const float ty = target.y;
    // A line this short is dropped. The test also keeps length below from being 0 where it
    // divides.
    if (std::abs(tx - sx) < 0.5f && std::abs(ty - sy) < 0.5f) return out;
    const Stroke stroke{params.text_color, std::nullopt, 1.0f, LineCap::Butt, LineJoin::Miter};
    if (params.curve && std::abs(params.curvature) > 1e-6f) {
        const float mx = (sx + tx) / 2.0f;
        const float my = (sy + ty) / 2.0f;
        const float dx = tx - sx;
        const float dy = ty - sy;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The control point's offset is at right angles to the line and grows with its length: for
        // dx = 100, dy = 0 and curvature 0.3 it is (0, 30).
        const float ox = params.curvature * length * (-dy / length);
        const float oy = params.curvature * length * (dx / length);
        const auto far = [&](float px, float py) {
            return (px - anchor.x) * (px - anchor.x) + (py - sy) * (py - sy);
        };
        // Of the two sides, the curve bends to the one farther from the label's middle. On a tie,
        // as for a horizontal line, the plus side is taken, and there the sign of the curvature
        // decides.
        const bool minus = far(mx - ox, my - oy) > far(mx + ox, my + oy);
        const float qx = minus ? mx - ox : mx + ox;
        const float qy = minus ? my - oy : my + oy;
        // Turns the quadratic curve with control point q into the identical cubic: each cubic
        // control point lies two thirds of the way from its end to q.
        const float c1x = sx + (qx - sx) * (2.0f / 3.0f);
        const float c1y = sy + (qy - sy) * (2.0f / 3.0f);
        const float c2x = tx + (qx - tx) * (2.0f / 3.0f);
        const float c2y = ty + (qy - ty) * (2.0f / 3.0f);
        out.push_back(prim::Path{.segments = {PathSeg::move_to(sx, sy), PathSeg::cubic_to(c1x, c1y, c2x, c2y, tx, ty)},
                                 .stroke = stroke,
                                 .opacity = params.opacity});
    } else {
        out.push_back(prim::Line{.x1 = sx, .y1 = sy, .x2 = tx, .y2 = ty, .stroke = stroke, .opacity = params.opacity});
    }
    return out;
}

}  // namespace mark::annotate

namespace mark::highlight {

// Limits that are not given stay empty here, because the panel's domain is known only in build.
HighlightParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    HighlightParams p;
    p.fill = style.fill;
    p.opacity = style.alpha;
    p.xmin = optional_wide_number_param(layer.param("xmin"));
    p.xmax = optional_wide_number_param(layer.param("xmax"));
    p.ymin = optional_wide_number_param(layer.param("ymin"));
    p.ymax = optional_wide_number_param(layer.param("ymax"));
    return p;
}

std::vector<Primitive> build(const HighlightParams& params, const PanelFrame& panel) {
    // The domain ends are stored transformed: back to data values first, so
    // that mapping them lands on the panel's edges.
    const double x1 = params.xmin.value_or(inverse_transform(panel.x_transform, panel.x_min));
    // If the transform were log10, a stored end of 2 would become 100 here and map back to 2;
    // passing 2 itself would transform it twice.
    const double x2 = params.xmax.value_or(inverse_transform(panel.x_transform, panel.x_max));
    const double y1 = params.ymin.value_or(inverse_transform(panel.y_transform, panel.y_min));
    const double y2 = params.ymax.value_or(inverse_transform(panel.y_transform, panel.y_max));
    // Opposite corners of the rectangle. The minimum and the absolute differences below make their
    // order irrelevant, so swapped limits or a reversed axis give the same kind of rectangle.
    const PlotPoint p = panel.map(x1, y2);
    const PlotPoint q = panel.map(x2, y1);
    // std::min returns its first argument when either is NaN, so only p needs the test. The corner
    // then comes from q, while the width or height is still NaN.
    const float x = std::isnan(p.x) ? q.x : std::min(p.x, q.x);
    const float y = std::isnan(p.y) ? q.y : std::min(p.y, q.y);
    return {prim::Rect{.x = x, .y = y, .width = std::abs(q.x - p.x), .height = std::abs(q.y - p.y),
                       .fill = params.fill, .opacity = params.opacity}};
}

}  // namespace mark::highlight
}  // namespace plotdsl
