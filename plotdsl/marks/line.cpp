/*
 * Draws a layer's rows as straight polylines or as smooth Catmull-Rom curves, one series per part
 * given by stroke_parts. Both builders pass their usable rows through place_vertex, which keeps
 * the panel's pinned pixel beside the true position, off the panel if need be. Helpers then limit
 * how far the geometry runs outside the panel: straight lines and outlines are cut at a common
 * reach, while a curve is kept whole and falls back to pinned pixels. A smooth line layer is
 * handed over to the spline builder.
 */
#include "plotdsl/marks/line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <utility>

namespace plotdsl {

namespace {

Stroke series_stroke(const std::string& color, const std::optional<std::vector<float>>& dash, float width) {
    return Stroke{color, dash, width, LineCap::Butt, LineJoin::Miter};
}

// The index is tested first, so a row number beyond either column is refused rather than read.
bool usable(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t i) {
    return i < xs.size() && i < ys.size() && std::isfinite(xs[i]) && std::isfinite(ys[i]);
}

// A pixel that can be written; a log axis whose domain reaches -infinity
// gives none.
bool finite(PlotPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// How far beyond the panel a line is followed, in panels: far enough that
// every segment crossing the panel is drawn exactly, near enough that the
// pixels stay well inside single precision.
constexpr double kLineReach = 8.0;

// The part of the segment a-b inside the box, as the fractions t0 <= t1 of
// its length (Liang-Barsky); absent when it misses the box.
std::optional<std::pair<double, double>> clip_segment(double ax, double ay, double bx, double by, double left,
                                                      double top, double right, double bottom) {
    // The whole segment is kept at first; each side can only raise t0 or lower t1. Callers may
    // therefore compare with 0 and 1 exactly to learn whether an end was left uncut.
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    // Here p is the segment's run towards a side and q the distance from a to that side. A
    // negative p enters the box at q / p, a positive one leaves it there, and a zero p runs
    // parallel, so only q decides. From x = -10 to 30 in a box from 0 to 20, the left side gives
    // -10 / -40, so t0 = 0.25, and the right side gives 30 / 40, so t1 = 0.75.
    const auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, ax - left) || !edge(dx, right - ax) || !edge(-dy, ay - top) || !edge(dy, bottom - ay)) {
        return std::nullopt;
    }
    return std::pair{t0, t1};
}

// The pieces of a line through `vertices` that a viewer of the panel sees.
// A value outside the axis domain does not pin its vertex to the panel's
// edge (which would draw the line along the edge, at a value it never has):
// the line runs on towards it, out of the panel, where the panel's clip
// hides it, followed for kLineReach panels around; a stretch that leaves
// that reach and comes back is a new piece. Vertices on the panel keep the
// pixels the panel places them at.
std::vector<std::vector<PlotPoint>> line_pieces(const std::vector<PlacedVertex>& vertices, const PanelRect& rect) {
    std::vector<std::vector<PlotPoint>> pieces;
    if (vertices.empty()) return pieces;
    const bool all_inside =
        std::all_of(vertices.begin(), vertices.end(), [](const PlacedVertex& v) { return v.inside; });
    // With every vertex on the panel there is nothing to cut. A lone vertex has no segment to
    // clip, so it comes back as a piece of one point at its pinned pixel, even when it lies
    // outside.
    if (all_inside || vertices.size() == 1) {
        std::vector<PlotPoint> points;
        points.reserve(vertices.size());
        for (const PlacedVertex& v : vertices) points.push_back(v.pinned);
        pieces.push_back(std::move(points));
        return pieces;
    }
    // The longer side sets the reach in both directions: a panel of 600 by 400 pixels is followed
    // for 4800 pixels on each side. The floor of 1 keeps the box from collapsing on a panel
    // without size.
    const double reach = kLineReach * std::max({static_cast<double>(rect.width), static_cast<double>(rect.height), 1.0});
    const double left = rect.left - reach, right = rect.left + rect.width + reach;
    const double top = rect.top - reach, bottom = rect.top + rect.height + reach;
    const auto point_of = [](const PlacedVertex& v) {
        return v.inside ? v.pinned : PlotPoint{static_cast<float>(v.x), static_cast<float>(v.y)};
    };
    std::vector<PlotPoint> piece;
    bool joined = false;  // the piece ends at the previous vertex itself
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const PlacedVertex& a = vertices[i];
        const PlacedVertex& b = vertices[i + 1];
        const auto part = clip_segment(a.x, a.y, b.x, b.y, left, top, right, bottom);
        if (!part) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from vector has no guaranteed contents, so it is cleared before it is filled
            // again.
            piece.clear();
            joined = false;
            continue;
        }
        const auto [t0, t1] = *part;
        const auto along = [&](double t) {
            return PlotPoint{static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y))};
        };
        // The piece goes on only if the last segment ended at a itself and this one starts there.
        // For A on the panel, B beyond the reach and C on the panel, A-B ends at a cut and B-C
        // starts at another, which gives two pieces; joining them would draw a false line between
        // the cuts.
        if (!(joined && t0 == 0)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
            piece.push_back(t0 == 0 ? point_of(a) : along(t0));
        }
        piece.push_back(t1 == 1 ? point_of(b) : along(t1));
        joined = t1 == 1;
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

// The true position starts out equal to the pinned pixel and is replaced only when a fraction
// falls outside 0 to 1. If unpinned_fractions gives nothing, the pinned pixel stands for both.
PlacedVertex place_vertex(const PanelFrame& panel, double x, double y) {
    PlacedVertex v{panel.map(x, y)};
    v.x = v.pinned.x;
    v.y = v.pinned.y;
    const std::optional<std::pair<double, double>> at = panel.unpinned_fractions(x, y);
    if (at && (at->first < 0 || at->first > 1 || at->second < 0 || at->second > 1)) {
        double u = at->first, w = at->second;
        // A point further out than this many panels from the centre is
        // drawn towards it at that distance: the pixels stay finite, and
        // the direction from anything near the panel changes by less than
        // a billionth of a radian.
        constexpr double kFarthest = 1e9;
        const double far = std::max(std::fabs(u - 0.5), std::fabs(w - 0.5));
        // Both offsets from the centre shrink by one factor, which keeps their ratio. Offsets of
        // 2e9 and 1e9 become 1e9 and 5e8.
        if (far > kFarthest) {
            u = 0.5 + (u - 0.5) * (kFarthest / far);
            w = 0.5 + (w - 0.5) * (kFarthest / far);
        }
        // Fractions count from the left and from the top, so w = 1.5 on a panel 400 pixels high
        // lies 200 pixels below its bottom edge.
        v.x = panel.rect.left + u * panel.rect.width;
        v.y = panel.rect.top + w * panel.rect.height;
        v.inside = false;
    }
    return v;
}

// This is all or nothing: a single vertex beyond the reach sends every vertex back to its pinned
// pixel. Nothing is cut, so the result has one point per vertex in the same order.
std::vector<PlotPoint> curve_within_reach(const std::vector<PlacedVertex>& vertices, const PanelRect& rect) {
    const double reach = kLineReach * std::max({static_cast<double>(rect.width), static_cast<double>(rect.height), 1.0});
    const bool within = std::all_of(vertices.begin(), vertices.end(), [&](const PlacedVertex& v) {
        return v.x >= rect.left - reach && v.x <= rect.left + rect.width + reach && v.y >= rect.top - reach &&
               v.y <= rect.top + rect.height + reach;
    });
    std::vector<PlotPoint> out;
    out.reserve(vertices.size());
    for (const PlacedVertex& v : vertices) {
        out.push_back(v.inside || !within ? v.pinned : PlotPoint{static_cast<float>(v.x), static_cast<float>(v.y)});
    }
    return out;
}

// Clips one segment by the same rules as line_pieces, and gives nothing when it misses the reach.
// The flag in the result tells whether the end is `to` itself rather than a cut, so a caller can
// know if the next segment joins on.
std::optional<VisibleSegment> segment_within_reach(const PlacedVertex& from, const PlacedVertex& to,
                                                 const PanelRect& rect) {
    if (from.inside && to.inside) return VisibleSegment{from.pinned, to.pinned, true};
    const double reach = kLineReach * std::max({static_cast<double>(rect.width), static_cast<double>(rect.height), 1.0});
    const auto part = clip_segment(from.x, from.y, to.x, to.y, rect.left - reach, rect.top - reach,
                                   rect.left + rect.width + reach, rect.top + rect.height + reach);
    if (!part) return std::nullopt;
    const auto [t0, t1] = *part;
    const auto along = [&](double t) {
        return PlotPoint{static_cast<float>(from.x + t * (to.x - from.x)),
                         static_cast<float>(from.y + t * (to.y - from.y))};
    };
    const auto own = [](const PlacedVertex& v) {
        return v.inside ? v.pinned : PlotPoint{static_cast<float>(v.x), static_cast<float>(v.y)};
    };
    const PlotPoint start = t0 == 0 ? own(from) : along(t0);
    const PlotPoint end = t1 == 1 ? own(to) : along(t1);
    return VisibleSegment{start, end, t1 == 1};
}

// Clips a closed outline, whose last vertex joins the first, into a single ring. Where the outline
// leaves the reach, the ring runs along the reach's edge, outside the panel. The result is empty
// when there are no vertices or the clipping leaves none.
std::vector<PlotPoint> outline_within_reach(const std::vector<PlacedVertex>& vertices, const PanelRect& rect) {
    std::vector<PlotPoint> out;
    if (std::all_of(vertices.begin(), vertices.end(), [](const PlacedVertex& v) { return v.inside; })) {
        out.reserve(vertices.size());
        for (const PlacedVertex& v : vertices) out.push_back(v.pinned);
        return out;
    }
    const double reach = kLineReach * std::max({static_cast<double>(rect.width), static_cast<double>(rect.height), 1.0});
    // Sutherland-Hodgman against the four sides of the reach, in pixels of
    // double precision; a vertex on the panel is carried by its index so
    // that it keeps its pinned pixel.
    struct Corner {
        double x, y;
        std::size_t vertex;  // its index in `vertices`, or npos for a cut
    };
    constexpr std::size_t kCut = static_cast<std::size_t>(-1);
    std::vector<Corner> ring;
    ring.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) ring.push_back({vertices[i].x, vertices[i].y, i});
    const double bounds[4] = {rect.left - reach, rect.left + rect.width + reach, rect.top - reach,
                              rect.top + rect.height + reach};
    // Each pass clips what the previous side left, so the corners a pass adds are themselves
    // clipped by the later sides.
    for (int side = 0; side < 4 && !ring.empty(); ++side) {
        const auto inside = [&](const Corner& c) {
            switch (side) {
                case 0: return c.x >= bounds[0];
                case 1: return c.x <= bounds[1];
                case 2: return c.y >= bounds[2];
                default: return c.y <= bounds[3];
            }
        };
        // Called only for corners on opposite sides of the edge, so the divisor is not zero. The
        // crossed coordinate is set to the edge itself, free of rounding: with the edge at x =
        // 100, (80, 10) to (120, 30) gives t = 0.5 and the corner (100, 20).
        const auto cut = [&](const Corner& a, const Corner& b) {
            const bool vertical = side < 2;
            const double edge = bounds[side];
            const double t = vertical ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
            return Corner{vertical ? edge : a.x + t * (b.x - a.x), vertical ? a.y + t * (b.y - a.y) : edge, kCut};
        };
        std::vector<Corner> kept;
        kept.reserve(ring.size() + 4);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            // The first corner is paired with the last, which covers the closing side of the ring.
            const Corner& a = ring[(i + ring.size() - 1) % ring.size()];
            const Corner& b = ring[i];
            if (inside(b)) {
                // On the way in, the cut must come before b to keep the ring's order; on the way
                // out only the cut is kept.
                if (!inside(a)) kept.push_back(cut(a, b));
                kept.push_back(b);
            } else if (inside(a)) {
                kept.push_back(cut(a, b));
            }
        }
        ring = std::move(kept);
    }
    out.reserve(ring.size());
    for (const Corner& c : ring) {
        // The test for kCut must come first, since that value is no index into `vertices`.
        if (c.vertex != kCut && vertices[c.vertex].inside) {
            out.push_back(vertices[c.vertex].pinned);
        } else {
            out.push_back({static_cast<float>(c.x), static_cast<float>(c.y)});
        }
    }
    return out;
}

// Needs at least one point, as points[0] is read unchecked; a single point gives only the move.
// The curve passes through each point, and the first and last points stand in for their missing
// neighbours.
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
        // Each control point lies a sixth of the span between its point's two neighbours away. For
        // x of 0, 6 and 12 the first segment has controls at 0 + 6 / 6 = 1 and 6 - 12 / 6 = 4.
        out.push_back(PathSeg::cubic_to(p1.x + (p2.x - p0.x) / 6.0f, p1.y + (p2.y - p0.y) / 6.0f,
                                        p2.x - (p3.x - p1.x) / 6.0f, p2.y - (p3.y - p1.y) / 6.0f,
                                        p2.x, p2.y));
    }
    return out;
}

Primitive spline_primitive(std::vector<PlotPoint> points, const std::string& color,
                           const std::optional<std::vector<float>>& dash, float stroke_width,
                           float opacity) {
    // Through two points the curve is the straight line between them, so a polyline does. An empty
    // list must not be passed, since catmull_rom_segments would read its first point.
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
    // A missing "smooth", or a value that does not read as a flag, leaves the line straight.
    p.smooth = smooth && smooth->as_flag().value_or(false);
    return p;
}

std::vector<Primitive> build(const LineParams& params, const DataFrame& data, const PanelFrame& panel) {
    if (params.smooth) {
        // The line's own record is passed on field by field, so a smooth line keeps the width read
        // with 1.0 here, not the 2.0 used by the spline's read_params.
        return mark::spline::build({params.stroke, params.dash, params.opacity, params.stroke_width},
                                   data, panel);
    }
    const std::optional<XYNumbers> xy = read_xy(data);
    if (!xy) return {};
    const std::vector<double>& xs = xy->x;
    const std::vector<double>& ys = xy->y;

    std::vector<Primitive> out;
    for (const StrokePart& s : stroke_parts(data, std::min(xs.size(), ys.size()), params.stroke)) {
        std::vector<PlacedVertex> vertices;
        vertices.reserve(s.rows.size());
        for (std::size_t i : s.rows) {
            // A skipped row leaves no gap: with y of 1, NaN and 3, the first and third rows are
            // joined directly. Rows are joined in the order of the part, without the sorting by x
            // that the spline does.
            if (!usable(xs, ys, i)) continue;
            const PlacedVertex v = place_vertex(panel, xs[i], ys[i]);
            if (finite(v.pinned)) vertices.push_back(v);
        }
        for (std::vector<PlotPoint>& points : line_pieces(vertices, panel.rect)) {
            out.push_back(prim::Polyline{
                .points = std::move(points),
                .stroke = series_stroke(s.colour, params.dash, params.stroke_width),
                .opacity = params.opacity});
        }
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

// Takes the points by value because it sorts them. Their x must not be NaN, which would break the
// ordering the sort relies on; build ensures this through usable.
void append_series(std::vector<DataPoint> points, const std::string& color, const SplineParams& params,
                   const PanelFrame& panel, std::vector<Primitive>& out) {
    // The sort is stable, so rows of equal x stay in their given order and the curve is the same
    // on every run.
    std::stable_sort(points.begin(), points.end(),
                     [](const DataPoint& a, const DataPoint& b) { return a.x < b.x; });
    std::vector<PlacedVertex> vertices;
    vertices.reserve(points.size());
    for (const DataPoint& p : points) {
        const PlacedVertex v = place_vertex(panel, p.x, p.y);
        if (finite(v.pinned)) vertices.push_back(v);
    }
    std::vector<PlotPoint> pixels = curve_within_reach(vertices, panel.rect);
    // Vertices without a finite pixel were dropped above, so the count is checked again although
    // build has already required two points.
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
