/*
 * Turns degrees into plane coordinates and rings into panel paths. Three factories work out a
 * projection's constants in advance, so project only evaluates a formula per point. A point that
 * cannot be placed comes back as NaN, which the functions that use the result test for.
 * append_feature_outline and extend_projected_extent drop rings by the same view test, so the
 * extent is measured only from rings that are drawn.
 */
#include "plotdsl/geo/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace plotdsl::geo {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kMercatorLimit = 85.0511;

}  // namespace

MapProjection MapProjection::equirectangular(double middle_latitude) {
    MapProjection p;
    p.kind = Kind::Equirectangular;
    // Shrinks x to the true width of a degree at the middle latitude: at 60 degrees k is 0.5, so
    // 10 degrees of longitude span 5 units.
    p.k = std::cos(middle_latitude * kDeg);
    return p;
}

MapProjection MapProjection::mercator() {
    MapProjection p;
    p.kind = Kind::Mercator;
    return p;
}

MapProjection MapProjection::albers(double lon0, double lat0, double phi1, double phi2) {
    MapProjection p;
    p.kind = Kind::Albers;
    p.lon0 = lon0;
    p.lat0 = lat0;
    p.phi1 = phi1;
    p.phi2 = phi2;
    const double s1 = std::sin(phi1 * kDeg);
    const double s2 = std::sin(phi2 * kDeg);
    p.n = std::fabs(phi1 * kDeg + phi2 * kDeg) < 1e-9 ? s1 : (s1 + s2) / 2.0;
    const double c1 = std::cos(phi1 * kDeg);
    p.c = c1 * c1 + 2.0 * p.n * s1;
    // rho0 is the radius at lat0, so (lon0, lat0) lands on the origin. With both parallels and
    // lat0 at 30, n is 0.5, c is 0.75 + 0.5 = 1.25 and rho0 is sqrt(0.75) / 0.5, about 1.73. The
    // max keeps the root real, and a near-zero n is left for project to reject.
    p.rho0 = std::fabs(p.n) < 1e-12 ? 0.0 : std::sqrt(std::max(p.c - 2.0 * p.n * std::sin(lat0 * kDeg), 0.0)) / p.n;
    return p;
}

PlanePoint MapProjection::project(double lon, double lat) const {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    switch (kind) {
        case Kind::Equirectangular: return {lon * k, lat};
        case Kind::Mercator: {
            // The logarithm runs to infinity at the poles; at this limit y is about pi, which
            // makes the world map square.
            const double phi = std::clamp(lat, -kMercatorLimit, kMercatorLimit) * kDeg;
            return {lon * kDeg, std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0))};
        }
        case Kind::Albers: {
            if (std::fabs(n) < 1e-12) return {nan, nan};
            const double s = c - 2.0 * n * std::sin(lat * kDeg);
            if (s < 0) return {nan, nan};
            const double rho = std::sqrt(s) / n;
            const double theta = n * (lon * kDeg - lon0 * kDeg);
            return {rho * std::sin(theta), rho0 - rho * std::cos(theta)};
        }
    }
    return {nan, nan};
}

// Edge middles are sampled as well as corners because Albers bends parallels: for a positive n,
// the south edge is lowest at lon0, not at a corner. The result holds plane x and y in the lon and
// lat fields. If no sample is finite, the input box comes back in degrees.
GeoBox MapProjection::bounds(const GeoBox& box) const {
    const double mid_lon = (box.lon_min + box.lon_max) / 2.0;
    const double mid_lat = (box.lat_min + box.lat_max) / 2.0;
    const LonLat points[8] = {{box.lon_min, box.lat_min}, {box.lon_max, box.lat_min}, {box.lon_min, box.lat_max},
                              {box.lon_max, box.lat_max}, {mid_lon, box.lat_min},     {mid_lon, box.lat_max},
                              {box.lon_min, mid_lat},     {box.lon_max, mid_lat}};
    GeoBox out = empty_geo_box();
    bool any = false;
    for (const LonLat& ll : points) {
        const PlanePoint p = project(ll.lon, ll.lat);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        any = true;
        out.lon_min = std::min(out.lon_min, p.x);
        out.lon_max = std::max(out.lon_max, p.x);
        out.lat_min = std::min(out.lat_min, p.y);
        out.lat_max = std::max(out.lat_max, p.y);
    }
    return any ? out : box;
}

PlotPoint map_to_panel(const PanelFrame& panel, PlanePoint p) { return panel.map_unclamped(p.x, p.y); }

// `down` tells whether a subpath is open, and so whether the next point draws a line or starts a
// new piece.
void ring_to_path(const MapProjection& projection, const PanelFrame& panel, std::span<const LonLat> ring,
                  std::vector<PathSeg>& out) {
    if (ring.empty()) return;
    const auto place = [&](const LonLat& ll) { return map_to_panel(panel, projection.project(ll.lon, ll.lat)); };
    const auto finite = [](PlotPoint q) { return std::isfinite(q.x) && std::isfinite(q.y); };
    PlotPoint q = place(ring[0]);
    bool down = finite(q);
    if (down) out.push_back(PathSeg::move_to(q.x, q.y));
    for (std::size_t i = 1; i < ring.size(); ++i) {
        q = place(ring[i]);
        // A step such as 179.5 to -179.5 crosses the date line. The piece is closed and a new one
        // begun, or a line would run across the whole map.
        if (std::fabs(ring[i].lon - ring[i - 1].lon) > 180.0) {
            out.push_back(PathSeg::close());
            down = finite(q);
            if (down) out.push_back(PathSeg::move_to(q.x, q.y));
            continue;
        }
        // A point that cannot be placed is skipped without ending the piece, so the next finite
        // point joins straight to the last one.
        if (!finite(q)) continue;
        out.push_back(down ? PathSeg::line_to(q.x, q.y) : PathSeg::move_to(q.x, q.y));
        down = true;
    }
    if (down) out.push_back(PathSeg::close());
}

// Works in degrees, before projection, so culling a ring costs no projecting. fmin and fmax pass
// over NaN coordinates.
GeoBox ring_box(std::span<const LonLat> ring) {
    GeoBox box = empty_geo_box();
    for (const LonLat& p : ring) {
        box.lon_min = std::fmin(box.lon_min, p.lon);
        box.lon_max = std::fmax(box.lon_max, p.lon);
        box.lat_min = std::fmin(box.lat_min, p.lat);
        box.lat_max = std::fmax(box.lat_max, p.lat);
    }
    return box;
}

void append_feature_outline(const std::optional<GeoBox>& view, const MapProjection& projection,
                            const PanelFrame& panel, const FeatureRef& feature, std::vector<PathSeg>& out) {
    for_each_ring(feature, [&](std::span<const LonLat> ring) {
        // Rings are kept or dropped whole, never clipped; without a view all are drawn.
        if (view && (ring.empty() || !boxes_overlap(ring_box(ring), *view))) return;
        ring_to_path(projection, panel, ring, out);
    });
}

void extend_projected_extent(const std::optional<GeoBox>& view, const MapProjection& projection,
                             const FeatureRef& feature, PlaneBox& extent) {
    for_each_ring(feature, [&](std::span<const LonLat> ring) {
        if (view && (ring.empty() || !boxes_overlap(ring_box(ring), *view))) return;
        for (const LonLat& ll : ring) {
            // Only points inside the view count, so a large country that merely reaches into the
            // view does not stretch the extent to its far side.
            if (view && (ll.lon < view->lon_min || ll.lon > view->lon_max || ll.lat < view->lat_min ||
                         ll.lat > view->lat_max))
                continue;
            const PlanePoint p = projection.project(ll.lon, ll.lat);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            // Widens the caller's extent without resetting it, so calls for several features add
            // up.
            extent.x_min = std::min(extent.x_min, p.x);
            extent.x_max = std::max(extent.x_max, p.x);
            extent.y_min = std::min(extent.y_min, p.y);
            extent.y_max = std::max(extent.y_max, p.y);
        }
    });
}

}  // namespace plotdsl::geo
