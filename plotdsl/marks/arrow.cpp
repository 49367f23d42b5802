/*
 * Draws each usable data row as a straight shaft with an optional head, both held in one group so
 * that they respond to hovering together. The row's two ends are placed on the panel and reduced
 * to the segment within reach, and the head is then computed in pixels from that segment's
 * direction. A row may therefore yield nothing, a bare shaft, or a shaft with its head.
 */
#include "plotdsl/marks/arrow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plotdsl/marks/line.h"

namespace plotdsl::mark::arrow {

ArrowParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ArrowParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.arrow_size = number_param(layer.param("arrow_size"), 8.0f);
    const std::string type = text_param(layer.param("arrow_type"), "open");
    p.head = type == "closed" ? ArrowHead::Closed : type == "half" ? ArrowHead::Half : ArrowHead::Open;
    p.stroke_width = number_param(layer.param("stroke_width"), 1.0f);
    return p;
}

std::vector<Primitive> build(const ArrowParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    std::array<std::vector<double>, 4> cols;
    const std::array<const char*, 4> names{"x", "y", "xend", "yend"};
    // Starts at the largest size so that the first column sets it; the shortest of the four
    // columns then decides how many rows are read.
    std::size_t n = static_cast<std::size_t>(-1);
    for (std::size_t k = 0; k < 4; ++k) {
        const DataColumn* c = data.find(names[k]);
        if (!c) return {};
        cols[k] = c->to_numbers();
        n = std::min(n, cols[k].size());
    }
    const auto& [xs, ys, xend, yend] = cols;
    const Stroke stroke{params.stroke, std::nullopt, params.stroke_width, LineCap::Butt, LineJoin::Miter};
    const float size = params.arrow_size;
    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]) || !std::isfinite(xend[i]) || !std::isfinite(yend[i]))
            continue;
        // An end beyond a zoomed axis stays where its values put it, off the
        // panel, whose clip hides the rest: pinned to the panel's edge, the
        // arrow would point elsewhere, its head at a place it never ends.
        const std::optional<VisibleSegment> seen = segment_within_reach(
            place_vertex(panel, xs[i], ys[i]), place_vertex(panel, xend[i], yend[i]), panel.rect);
        if (!seen) continue;
        const PlotPoint s = seen->from;
        const PlotPoint e = seen->to;
        std::optional<std::string> text;
        if (tooltip) text = expand_tooltip(*tooltip, xs[i], ys[i], std::nullopt);
        // The group carries the data row index i, not its position in the output, which falls
        // behind once a row is skipped.
        Primitive group = hoverable_row(
            prim::Line{.x1 = s.x, .y1 = s.y, .x2 = e.x, .y2 = e.y, .stroke = stroke, .opacity = params.opacity},
            std::move(text), hover, layer_index, i);
        const float dx = e.x - s.x;
        const float dy = e.y - s.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // A head belongs only at the real end, so a shaft cut short before it stays bare. The
        // length check also keeps coinciding ends from dividing by zero.
        if (seen->reaches_to && length > 0.001f) {
            const float ux = dx / length;
            const float uy = dy / length;
            // For a shaft from (0, 0) to (100, 0) and a size of 8, the base centre is (92, 0),
            // left is (92, 4) and right is (92, -4). Pixel y grows downwards, so left lies below
            // the shaft. The size is not reduced for short shafts: at a length of 5 the base lies
            // 3 pixels behind the start.
            const PlotPoint base{e.x - size * ux, e.y - size * uy};
            const float qx = -uy * (size / 2.0f);
            const float qy = ux * (size / 2.0f);
            const PlotPoint left{base.x + qx, base.y + qy};
            const PlotPoint right{base.x - qx, base.y - qy};
            // This relies on hoverable_row returning a Group, since std::get throws on another
            // alternative. The head is appended after the shaft.
            auto& children = std::get<prim::Group>(group).children;
            switch (params.head) {
                case ArrowHead::Open:
                    // One path through the tip, not two lines, lets the barbs meet in a mitred
                    // join.
                    children.push_back(prim::Path{.segments = {PathSeg::move_to(left.x, left.y),
                                                               PathSeg::line_to(e.x, e.y),
                                                               PathSeg::line_to(right.x, right.y)},
                                                  .stroke = stroke,
                                                  .opacity = params.opacity});
                    break;
                case ArrowHead::Closed:
                    children.push_back(
                        prim::Polygon{.points = {e, left, right}, .fill = params.stroke, .opacity = params.opacity});
                    break;
                case ArrowHead::Half:
                    children.push_back(prim::Line{.x1 = left.x, .y1 = left.y, .x2 = e.x, .y2 = e.y,
                                                  .stroke = stroke, .opacity = params.opacity});
                    break;
            }
        }
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace plotdsl::mark::arrow
