/*
 * Turns a finished primitive tree into a flat list of hover rectangles, each carrying its layer,
 * row and serial. Groups give their region through region_of, which fills in the geometry only,
 * while marker rows yield one region per marker directly. Results are appended to the caller's
 * list, which is not cleared first.
 */
#include "plotdsl/draw/hit_regions.h"

#include <algorithm>
#include <cmath>

namespace plotdsl {

namespace {

// std::fmin and std::fmax take the other operand when one is NaN.
std::optional<HitRegion> region_of(const Primitive& first) {
    if (const auto* r = std::get_if<prim::Rect>(&first)) {
        return HitRegion{r->x, r->y, r->width, r->height};
    }
    if (const auto* c = std::get_if<prim::Circle>(&first)) {
        // A circle at (10, 10) with r 3 gives side 10 and a square from 5 to 15 on both axes.
        const float side = 2 * c->r + 4;
        return HitRegion{c->cx - c->r - 2, c->cy - c->r - 2, side, side};
    }
    if (const auto* l = std::get_if<prim::Line>(&first)) {
        // Keeps thin or axis-parallel lines reachable: a horizontal line of width 2 gets a region
        // 6 high, one of width 10 a region 10 high.
        const float pad = std::max(3.0f, l->stroke.width / 2);
        return HitRegion{std::fmin(l->x1, l->x2) - pad, std::fmin(l->y1, l->y2) - pad,
                         std::fabs(l->x2 - l->x1) + 2 * pad, std::fabs(l->y2 - l->y1) + 2 * pad};
    }
    return std::nullopt;
}

}  // namespace

void collect_hit_regions(const std::vector<Primitive>& primitives, std::vector<HitRegion>& out) {
    for (const Primitive& p : primitives) {
        if (const auto* rows = std::get_if<prim::MarkerRows>(&p)) {
            // As region_of reads each row's circle.
            out.reserve(out.size() + rows->size());
            for (std::size_t k = 0; k < rows->size(); ++k) {
                const prim::MarkerRows::Marker& m = rows->markers[k];
                const float side = 2 * m.r + 4;
                // Marker k takes row_index[k], so that list must be at least as long as the
                // markers.
                out.push_back(HitRegion{m.cx - m.r - 2, m.cy - m.r - 2, side, side, rows->layer_index,
                                        rows->row_index[k], rows->first_serial + static_cast<std::uint32_t>(k)});
            }
            continue;
        }
        const auto* group = std::get_if<prim::Group>(&p);
        if (!group) continue;
        const bool data_row = group->role && std::holds_alternative<DataRowRole>(*group->role);
        if (group->hover_serial && data_row && !group->children.empty()) {
            if (auto region = region_of(group->children.front())) {
                region->layer_index = group->layer_index;
                region->row_index = group->row_index;
                region->hover_serial = *group->hover_serial;
                out.push_back(*region);
            }
        }
        // Runs for every group, even one that gave no region itself, so data rows nested inside
        // plain groups are found.
        collect_hit_regions(group->children, out);
    }
}

}  // namespace plotdsl
