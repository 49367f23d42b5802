/*
 * Draws a surface sampled by x, y, z rows as tinted cells and contour lines. build lets grid_of
 * place the rows on a sparse grid, then for each level passes the output of level_segments to
 * join_segments, which chains loose cell segments into polylines. The node list must stay sorted
 * by ix, then iy, with one entry per node, since level_segments finds neighbours by their place in
 * it. Lines are traced in data units and mapped to the panel at the end.
 */
#include "plotdsl/marks/contour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <unordered_map>

#include "plotdsl/marks/color_ramp.h"

namespace plotdsl::mark::contour {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMachineEpsilon = 2.220446049250313e-16;

// The fraction of the way from one corner value to the other at which `c` is reached: level 5
// between 2 and 10 gives 3 / 8 = 0.375. Nearly equal ends give the middle instead of a huge
// quotient.
double crossing(double c, double from, double to) {
    const double d = to - from;
    const double s = std::fabs(d) < kMachineEpsilon ? 0.5 : (c - from) / d;
    return std::clamp(s, 0.0, 1.0);
}

using Point = std::pair<double, double>;

// Compares squared distances, so 1e-18 means a distance of 1e-9. Raising it beyond the side of a
// square in SegmentEnds would let the nine-square lookup miss matches.
bool same_point(const Point& a, const Point& b) {
    const double dx = a.first - b.first, dy = a.second - b.second;
    return dx * dx + dy * dy < 1e-18;
}

// The ends of a level's segments by the square of side 2e-9 they fall in.
// Ends that match (closer than 1e-9 on each axis) lie in the same square or
// in neighbouring ones, so a lookup reads nine squares instead of the whole
// list; each square lists its ends in segment order.
class SegmentEnds {
public:
    // Keeps a reference to the list, which must outlive this object and stay unchanged. Filling in
    // ascending segment order is what lets first_match stop early in a square.
    explicit SegmentEnds(const std::vector<ContourSegment>& segments) : segments_(segments) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            for (const bool second : {false, true}) {
                const Point p = end(i, second);
                squares_[key(square(p.first), square(p.second))].push_back({i, second});
            }
        }
    }

    Point end(std::size_t i, bool second) const {
        const ContourSegment& s = segments_[i];
        return second ? Point{s.x2, s.y2} : Point{s.x1, s.y1};
    }

    // The first segment in list order that is not used and has an end
    // matching `p`; the number of segments when there is none.
    std::size_t first_match(const Point& p, const std::vector<bool>& used) const {
        std::size_t best = segments_.size();
        const double sx = square(p.first), sy = square(p.second);
        for (const double dx : {-1.0, 0.0, 1.0}) {
            for (const double dy : {-1.0, 0.0, 1.0}) {
                const auto it = squares_.find(key(sx + dx, sy + dy));
                if (it == squares_.end()) continue;
                for (const End& e : it->second) {
                    // Entries ascend, so nothing further in this square can beat the best segment
                    // found so far.
                    if (e.segment >= best) break;
                    if (used[e.segment] || !same_point(end(e.segment, e.second), p)) continue;
                    best = e.segment;
                    break;
                }
            }
        }
        return best;
    }

private:
    struct End {
        std::size_t segment;
        bool second;
    };
    struct KeyHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& k) const {
            // Multiplying one half before the xor keeps points with equal x and y squares from all
            // hashing alike.
            return std::hash<std::uint64_t>{}(k.first * 0x9e3779b97f4a7c15ull ^ k.second);
        }
    };
    // Adding +0.0 makes -0.0 the same square as 0.0.
    static double square(double v) { return std::floor(v / 2e-9) + 0.0; }
    static std::pair<std::uint64_t, std::uint64_t> key(double sx, double sy) {
        return {std::bit_cast<std::uint64_t>(sx + 0.0), std::bit_cast<std::uint64_t>(sy + 0.0)};
    }

    const std::vector<ContourSegment>& segments_;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::vector<End>, KeyHash> squares_;
};

}  // namespace

ContourParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    const auto& palette = plot_style.palette;
    ContourParams p;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.filled = flag_param(layer.param("filled"), true);
    // "bins" stands in when "levels" is absent. Only the upper cap is applied here; build raises
    // the number to at least 2.
    p.levels = std::min(count_param(layer.param_or(layer.param("levels"), "bins"), 8), kGridCountCap);
    p.stroke = text_param(layer.param("stroke"), "#000000");
    p.low = text_param(layer.param("low"), palette.empty() ? "#f7fbff" : palette.front());
    // A palette with one colour supplies just the low end; using it for both ends would make the
    // ramp flat.
    p.high = text_param(layer.param("high"), palette.size() >= 2 ? palette.back() : "#08306b");
    return p;
}

namespace {

bool node_before(const ContourNode& a, std::size_t ix, std::size_t iy) {
    return a.ix != ix ? a.ix < ix : a.iy < iy;
}

// The bounds test comes first, so callers may pass an index past the end, as the k + 1 lookups do
// at the last node.
bool is_node(const std::vector<ContourNode>& nodes, std::size_t k, std::size_t ix, std::size_t iy) {
    return k < nodes.size() && nodes[k].ix == ix && nodes[k].iy == iy;
}

}  // namespace

// The axes come from all finite coordinates, including those of rows whose z is unusable, so a
// grid position can exist without a node. Cells touching such a gap get no contour.
ContourGrid grid_of(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z) {
    ContourGrid grid;
    grid.xs = distinct_values(x, 1e-9);
    grid.ys = distinct_values(y, 1e-9);
    const std::size_t n = std::min({x.size(), y.size(), z.size()});
    std::vector<ContourNode> rows;
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isfinite(x[j]) || !std::isfinite(y[j]) || !std::isfinite(z[j])) continue;
        const auto ix = distinct_index(grid.xs, x[j], 1e-9);
        const auto iy = distinct_index(grid.ys, y[j], 1e-9);
        if (ix && iy) rows.push_back({*ix, *iy, z[j]});
    }
    // Rows of one node stay in row order, and the last of them wins.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ContourNode& a, const ContourNode& b) { return node_before(a, b.ix, b.iy); });
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // A row is kept only when the next one belongs to another node, so of (0, 0, 1) and (0, 0,
        // 5) the second stays.
        if (!is_node(rows, k + 1, rows[k].ix, rows[k].iy)) grid.nodes.push_back(rows[k]);
    }
    return grid;
}

// Handles each grid cell on its own and emits at most two straight pieces for it, in no joined
// order. Cells lacking a corner node are skipped, so lines break off at holes in the data.
std::vector<ContourSegment> level_segments(const ContourGrid& grid, double c) {
    std::vector<ContourSegment> out;
    const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
    if (nx < 2 || ny < 2) return out;
    const std::vector<ContourNode>& nodes = grid.nodes;
    // A cell is visited from its corner (ix, iy); its corner (ix, iy + 1)
    // follows that node directly, and its corners (ix + 1, iy) and
    // (ix + 1, iy + 1) lie at a cursor that only moves forward, because the
    // corners sought grow in node order as the cells do.
    std::size_t right = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const std::size_t ix = nodes[k].ix, iy = nodes[k].iy;
        if (ix + 1 >= nx || iy + 1 >= ny || !is_node(nodes, k + 1, ix, iy + 1)) continue;
        right = std::max(right, k + 1);
        while (right < nodes.size() && node_before(nodes[right], ix + 1, iy)) ++right;
        if (!is_node(nodes, right, ix + 1, iy) || !is_node(nodes, right + 1, ix + 1, iy + 1)) continue;
        const double a = nodes[k].z, b = nodes[right].z;
        const double d = nodes[right + 1].z, e = nodes[k + 1].z;
        // One bit per corner above the level, going round from the (ix, iy) corner; a corner equal
        // to the level counts as not above. With a = 10, the others 2 and c = 5, kind is 1 and the
        // line cuts off corner a, crossing both its edges at 0.625.
        const int kind = (a > c ? 1 : 0) | (b > c ? 2 : 0) | (d > c ? 4 : 0) | (e > c ? 8 : 0);
        if (kind == 0 || kind == 15) continue;
        const double x0 = grid.xs[ix], x1 = grid.xs[ix + 1], y0 = grid.ys[iy], y1 = grid.ys[iy + 1];
        // Each edge is interpolated in the direction of growing x or y. The neighbouring cell
        // computes the shared edge from the same nodes in the same direction, so both get the same
        // point and join_segments can match them.
        const auto bottom = [&] { return Point{x0 + crossing(c, a, b) * (x1 - x0), y0}; };
        const auto left = [&] { return Point{x0, y0 + crossing(c, a, e) * (y1 - y0)}; };
        const auto right_edge = [&] { return Point{x1, y0 + crossing(c, b, d) * (y1 - y0)}; };
        const auto top = [&] { return Point{x0 + crossing(c, e, d) * (x1 - x0), y1}; };
        const auto add = [&](Point p, Point q) { out.push_back({p.first, p.second, q.first, q.second}); };
        switch (kind) {
            case 1: case 14: add(bottom(), left()); break;
            case 2: case 13: add(bottom(), right_edge()); break;
            case 3: case 12: add(left(), right_edge()); break;
            case 4: case 11: add(right_edge(), top()); break;
            // Here two opposite corners are above the level. Both this case and case 10 cut off
            // each high corner separately, leaving the low corners connected through the middle of
            // the cell.
            case 5: add(bottom(), left()); add(right_edge(), top()); break;
            case 6: case 9: add(bottom(), top()); break;
            case 7: case 8: add(left(), top()); break;
            case 10: add(bottom(), right_edge()); add(left(), top()); break;
            default: break;
        }
    }
    return out;
}

// Uses each segment exactly once, so a chain has one point more than it has segments. A closed
// contour ends on its starting point: four segments around a peak give five points, the last
// matching the first.
std::vector<std::vector<Point>> join_segments(const std::vector<ContourSegment>& segments) {
    std::vector<std::vector<Point>> chains;
    std::vector<bool> used(segments.size(), false);
    const SegmentEnds ends(segments);
    for (std::size_t l = 0; l < segments.size(); ++l) {
        if (used[l]) continue;
        used[l] = true;
        std::deque<Point> chain = {ends.end(l, false), ends.end(l, true)};
        // The tail grows by the first free segment that touches it, on its
        // first end if that one touches, else on its second.
        for (std::size_t i; (i = ends.first_match(chain.back(), used)) < segments.size();) {
            used[i] = true;
            // Picks the far end of the matched segment: if its first end touches the tail, the
            // flag is true and selects the second end.
            chain.push_back(ends.end(i, same_point(ends.end(i, false), chain.back())));
        }
        // The head likewise, testing the second end first.
        for (std::size_t i; (i = ends.first_match(chain.front(), used)) < segments.size();) {
            used[i] = true;
            chain.push_front(ends.end(i, !same_point(ends.end(i, true), chain.front())));
        }
        chains.emplace_back(chain.begin(), chain.end());
    }
    return chains;
}

std::vector<Primitive> build(const ContourParams& params, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* xc = data.find("x");
    const DataColumn* yc = data.find("y");
    const DataColumn* zc = data.find("z");
    if (!xc || !yc || !zc) return {};
    const ContourGrid grid = grid_of(xc->to_numbers(), yc->to_numbers(), zc->to_numbers());
    const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
    if (nx < 2 || ny < 2) return {};
    double zmin = std::numeric_limits<double>::infinity(), zmax = -zmin;
    for (const ContourNode& node : grid.nodes) {
        zmin = std::min(zmin, node.z);
        zmax = std::max(zmax, node.z);
    }
    // Without nodes the bounds are still infinite, and on a flat surface the division by the range
    // would break down; in both cases not even the cells are drawn.
    if (!std::isfinite(zmin) || !std::isfinite(zmax) || std::fabs(zmax - zmin) < 1e-12) return {};
    const double range = zmax - zmin;

    std::vector<Primitive> out;
    if (params.filled) {
        // The edge cells reach the domain ends, given back in data units so
        // that mapping them transforms them once.
        const double x_lo = inverse_transform(panel.x_transform, panel.x_min);
        const double x_hi = inverse_transform(panel.x_transform, panel.x_max);
        const double y_lo = inverse_transform(panel.y_transform, panel.y_min);
        const double y_hi = inverse_transform(panel.y_transform, panel.y_max);
        const PanelRect& r = panel.rect;
        // Clipping can leave a cell outside the panel with a negative extent; that becomes 0.
        const auto size = [](float v) { return v > 0.0f ? v : 0.0f; };
        out.reserve(grid.nodes.size());
        for (const ContourNode& node : grid.nodes) {
            const std::size_t ix = node.ix, iy = node.iy;
            const float t = static_cast<float>(std::clamp((node.z - zmin) / range, 0.0, 1.0));
            // Cells meet halfway between neighbouring grid lines: with xs of 0, 1 and 4, the
            // middle cell spans 0.5 to 2.5.
            const double left = ix == 0 ? x_lo : (grid.xs[ix - 1] + grid.xs[ix]) * 0.5;
            const double right = ix == nx - 1 ? x_hi : (grid.xs[ix] + grid.xs[ix + 1]) * 0.5;
            const double bottom = iy == 0 ? y_lo : (grid.ys[iy - 1] + grid.ys[iy]) * 0.5;
            const double top = iy == ny - 1 ? y_hi : (grid.ys[iy] + grid.ys[iy + 1]) * 0.5;
            const PlotPoint p = panel.map(left, bottom);
            const PlotPoint q = panel.map(right, top);
            // The minimum and maximum are taken after mapping because an axis may run the other
            // way on the panel.
            const float x0 = std::max(std::min(p.x, q.x), r.left);
            const float y0 = std::max(std::min(p.y, q.y), r.top);
            const float x1 = std::min(std::max(p.x, q.x), r.right());
            const float y1 = std::min(std::max(p.y, q.y), r.bottom());
            out.push_back(prim::Rect{.x = x0,
                                     .y = y0,
                                     .width = size(x1 - x0),
                                     .height = size(y1 - y0),
                                     .fill = gradient_color(params.low, params.high, t),
                                     .opacity = params.opacity});
        }
    }
    const Stroke stroke{params.stroke, std::nullopt, params.stroke_width};
    const std::uint64_t levels = std::max<std::uint64_t>(std::min(params.levels, kGridCountCap), 2);
    for (std::uint64_t k = 0; k < levels; ++k) {
        // Levels divide the range evenly and leave out both ends, where there would be little or
        // nothing to trace: three levels on 0 to 8 lie at 2, 4 and 6.
        const double c = zmin + double(k + 1) / double(levels + 1) * range;
        for (const auto& chain : join_segments(level_segments(grid, c))) {
            prim::Polyline line{.stroke = stroke, .opacity = params.opacity};
            line.points.reserve(chain.size());
            // Mapping follows the joining because the matching tolerance is in data units; panel
            // points are no substitute for them.
            for (const auto& [x, y] : chain) line.points.push_back(panel.map(x, y));
            out.push_back(std::move(line));
        }
    }
    return out;
}

}  // namespace plotdsl::mark::contour
