/*
 * Turns data rows into straight lines, with an optional arrow head. The columns are read as
 * numbers once, and end points absent from the data are computed from angle and radius before the
 * row loop, so the loop handles a single form of input. A row then passes a finiteness test, is
 * placed on the panel and cut to what lies within reach, and becomes one group that the head joins
 * as a further child. Tooltips and hover data use the row's own values and index, not the cut
 * geometry.
 */
#include "plotdsl/marks/segment.h"

#include <algorithm>
#include <cmath>

#include "plotdsl/marks/line.h"

namespace plotdsl::mark::segment {

namespace {

// The numbers of a column, or none when it is missing.
std::optional<std::vector<double>> numbers(const DataFrame& data, std::string_view name) {
    const DataColumn* c = data.find(name);
    if (!c) return std::nullopt;
    return c->to_numbers();
}

}  // namespace

SegmentParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SegmentParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.arrow = flag_param(layer.param("arrow"), false);
    return p;
}

std::vector<Primitive> build(const SegmentParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const auto xs = numbers(data, "x");
    const auto ys = numbers(data, "y");
    if (!xs || !ys) return {};
    auto xend = numbers(data, "xend");
    auto yend = numbers(data, "yend");
    // One missing end column is enough to recompute both ends, so a lone "xend" is ignored. With x
    // = 1, y = 2, angle 0 and radius 3 the end is (4, 2).
    if (!xend || !yend) {
        const auto angle = numbers(data, "angle");
        const auto radius = numbers(data, "radius");
        if (!angle || !radius) return {};
        const std::size_t m = std::min({xs->size(), ys->size(), angle->size(), radius->size()});
        xend.emplace(m);
        yend.emplace(m);
        for (std::size_t i = 0; i < m; ++i) {
            (*xend)[i] = (*xs)[i] + (*radius)[i] * std::cos((*angle)[i]);
            (*yend)[i] = (*ys)[i] + (*radius)[i] * std::sin((*angle)[i]);
        }
    }
    // Columns may differ in length; only rows that all four share are drawn, which keeps the
    // unchecked indexing below in range.
    const std::size_t n = std::min({xs->size(), ys->size(), xend->size(), yend->size()});
    const Stroke stroke{params.stroke, std::nullopt, params.stroke_width, LineCap::Butt, LineJoin::Miter};
    // NaN when the width is: the head then takes 0.4 of the length alone.
    const float head_cap = 2.0f * params.stroke_width + 6.0f;
    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = (*xs)[i], y = (*ys)[i], x2 = (*xend)[i], y2 = (*yend)[i];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x2) || !std::isfinite(y2)) continue;
        // An end beyond a zoomed axis stays where its values put it, off the
        // panel, whose clip hides the rest: pinned to the panel's edge, the
        // segment would run along the edge at values it never has.
        const std::optional<VisibleSegment> seen =
            segment_within_reach(place_vertex(panel, x, y), place_vertex(panel, x2, y2), panel.rect);
        if (!seen) continue;
        const PlotPoint s = seen->from;
        const PlotPoint e = seen->to;
        std::optional<std::string> text;
        if (tooltip) text = expand_tooltip(*tooltip, x, y, std::nullopt);
        // The index passed on is the data row, so rows skipped above do not shift the numbering of
        // later ones.
        Primitive group = hoverable_row(
            prim::Line{.x1 = s.x, .y1 = s.y, .x2 = e.x, .y2 = e.y, .stroke = stroke, .opacity = params.opacity},
            std::move(text), hover, layer_index, i);
        // The head goes on only when the cut segment still has its real end; otherwise it would
        // point at the place of the cut.
        if (params.arrow && seen->reaches_to) {
            const float dx = e.x - s.x;
            const float dy = e.y - s.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Keeps the divisions by length away from zero: a segment of one pixel or less gets no
            // head.
            if (length > 1.0f) {
                // The head takes 0.4 of the length up to the cap. At stroke width 1 the cap is 8,
                // so a length of 10 gives a head of 4 and a length of 100 one of 8.
                const float h = std::isnan(head_cap) ? 0.4f * length : std::min(0.4f * length, head_cap);
                const float ux = dx / length;
                const float uy = dy / length;
                const float bx = e.x - h * ux;
                const float by = e.y - h * uy;
                const float w = 0.4f * h;
                // The tip is the segment's end and the two base corners lie w to either side,
                // along the perpendicular (-uy, ux). From (0, 0) to (100, 0) at width 1, the
                // corners are (92, 3.2) and (92, -3.2). The std::get requires that hoverable_row
                // returned a group.
                std::get<prim::Group>(group).children.push_back(prim::Polygon{
                    .points = {e, {bx - w * uy, by + w * ux}, {bx + w * uy, by - w * ux}},
                    .fill = params.stroke,
                    .opacity = params.opacity});
            }
        }
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace plotdsl::mark::segment
