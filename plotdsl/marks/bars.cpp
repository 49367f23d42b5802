#include "plotdsl/marks/bars.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "plotdsl/marks/x_unit.h"

namespace plotdsl {
namespace mark::bars {

BarParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BarParams p;
    p.stroke = style.stroke;
    p.fill = style.fill;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.width_factor = number_param(layer.param("width"), 0.9f);
    if (layer.position.kind == PositionKind::Dodge) p.dodge_width = static_cast<float>(layer.position.width);
    return p;
}

namespace {

// The vertical pixel of an x value on a flipped panel, linear beyond the
// panel's edges; none for a degenerate domain or a value the transform
// cannot take.
std::optional<float> bars_unpinned_row(const PanelFrame& panel, double x) {
    const double tx = apply_transform(panel.x_transform, x);
    const double span = panel.y_max - panel.y_min;
    if (!std::isfinite(tx) || !(std::fabs(span) >= 1e-12)) return std::nullopt;
    const float t = static_cast<float>((tx - panel.y_min) / span);
    return (1.0f - t) * panel.rect.height + panel.rect.top;
}

}  // namespace

std::vector<Primitive> build(const BarParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const DataColumn* x_column = data.find("x");
    if (!x_column) return {};
    const DataColumn* y_column = data.find("y");
    if (!y_column) y_column = data.find("count");
    if (!y_column) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> ys = y_column->to_numbers();
    std::vector<double> bottoms;
    if (const DataColumn* c = data.find("y_bottom")) {
        bottoms = c->to_numbers();
    } else {
        // Bars stand on zero, so a negative value hangs below it instead of
        // rising from the panel's lower edge like a small positive one. A
        // domain that stops short of zero pins the base to its nearer edge,
        // and an axis that cannot take zero (log) bases the bars on its
        // bottom edge.
        bottoms.assign(xs.size(), 0.0);
    }
    std::optional<DataColumn::Texts> fills, strokes;
    if (const DataColumn* c = data.find("fill")) fills = c->to_strings();
    if (const DataColumn* c = data.find("stroke")) strokes = c->to_strings();
    const bool has_count = data.find("count") != nullptr;

    const PanelRect& r = panel.rect;
    const std::size_t n = std::min({xs.size(), ys.size(), bottoms.size()});
    const float unit = x_unit_pixels(xs, panel);
    const std::optional<DodgeSlots> dodge =
        params.dodge_width ? std::optional<DodgeSlots>(dodge_slots(data, xs, n)) : std::nullopt;
    // Dodged, the band of one x is shared by its groups: each bar keeps its
    // share of the width and moves to its own slot.
    const auto shares = [&](std::size_t i) { return dodge ? static_cast<float>(dodge->shares[i]) : 1.0f; };
    const auto half_width = [&](std::size_t i) {
        const float width = unit * params.width_factor / shares(i) - params.gap;
        return std::max(width, 1.0f) * 0.5f;
    };
    const auto shift = [&](std::size_t i) { return dodge ? dodge->offset(i, unit * *params.dodge_width) : 0.0f; };

    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        float left, right, top, bottom;
        const float half = half_width(i);
        if (panel.flip) {
            // A horizontal bar: x places it up the side, y and the base
            // along the bottom. The centre is not pinned to the panel either.
            const PlotPoint at = panel.map(xs[i], ys[i]);
            const float base = panel.map(xs[i], bottoms[i]).x;
            // Larger x runs up the side, so the first slot is the lowest.
            const float py = bars_unpinned_row(panel, xs[i]).value_or(at.y) - shift(i);
            left = std::min(base, at.x);
            right = std::max(base, at.x);
            top = py - half;
            bottom = py + half;
        } else {
            // The centre is placed without pinning it to the panel, so that a
            // bar beyond the x domain is cut or dropped, not drawn on the edge.
            const float px = panel.map_unclamped(xs[i], ys[i]).x + shift(i);
            const float py = panel.map(xs[i], ys[i]).y;
            const float base = panel.map(xs[i], bottoms[i]).y;
            top = std::min(base, py);
            bottom = std::max(base, py);
            left = px - half;
            right = px + half;
        }
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::min(right, r.left + r.width);
        bottom = std::min(bottom, r.top + r.height);
        // A log axis whose domain reaches -infinity leaves no pixel.
        if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
            continue;
        }
        if (left >= right || bottom <= top) continue;

        const std::string* fill = row_text(fills, i);
        const std::string* stroke = row_text(strokes, i);
        prim::Rect rect{.x = left, .y = top, .width = right - left, .height = bottom - top, .radius = 0.0f,
                        .fill = fill ? *fill : params.fill,
                        .stroke = outline_stroke(stroke ? std::string_view(*stroke) : params.stroke,
                                                 params.stroke_width),
                        .opacity = params.opacity};
        std::optional<std::string> text;
        if (tooltip) {
            text = expand_tooltip(*tooltip, xs[i], ys[i], has_count ? std::optional<double>(ys[i]) : std::nullopt);
        }
        out.push_back(hoverable_row(std::move(rect), std::move(text), hover, layer_index, i));
    }
    return out;
}

}  // namespace mark::bars
}  // namespace plotdsl
