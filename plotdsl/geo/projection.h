// Map projections and the conversion of boundary rings into panel paths.
// A geo panel maps longitude and latitude in two stages: the projection
// gives plane coordinates, and the panel's PanelFrame maps those onto the
// panel like any other data.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "plotdsl/draw/primitives.h"
#include "plotdsl/geo/boundary_table.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl::geo {

struct PlanePoint {
    double x = 0.0;
    double y = 0.0;
};

struct MapProjection {
    enum class Kind : std::uint8_t { Equirectangular = 1, Mercator = 2, Albers = 3 };
    Kind kind = Kind::Equirectangular;
    double k = 1.0;  // Equirectangular: cosine of the middle latitude
    // Albers, degrees, then the derived constants.
    double lon0 = 0.0, lat0 = 0.0, phi1 = 0.0, phi2 = 0.0;
    double n = 0.0, c = 0.0, rho0 = 0.0;

    static MapProjection equirectangular(double middle_latitude);
    static MapProjection mercator();
    // n = (sin φ1 + sin φ2) / 2 (sin φ1 when |φ1 + φ2| < 1e-9), C = cos² φ1 +
    // 2 n sin φ1, ρ0 = √max(C − 2 n sin φ0, 0) / n (0 when |n| < 1e-12).
    static MapProjection albers(double lon0, double lat0, double phi1, double phi2);

    // Equirectangular (lon k, lat); Mercator (lon π/180, ln tan(π/4 + φ/2))
    // with the latitude clamped to ±85.0511, so that both axes are in
    // radians; Albers NaN beyond the cone.
    PlanePoint project(double lon, double lat) const;
    // The projected box of the box's corners and edge midpoints (non-finite
    // points ignored; the box itself when none is finite), as
    // (x_min, y_min, x_max, y_max) in a GeoBox's fields.
    GeoBox bounds(const GeoBox& box) const;
};

// The pixel of a projected point: linear (and not pinned) on a cartesian,
// unflipped panel with proper domains, the general mapping otherwise, the
// lower-left corner for a coordinate the axis transform cannot take.
PlotPoint map_to_panel(const PanelFrame& panel, PlanePoint p);

// Appends one ring's segments: a longitude step of more than 180° closes
// the current sub-path and starts a new one; non-finite pixels are skipped.
void ring_to_path(const MapProjection& projection, const PanelFrame& panel, std::span<const LonLat> ring,
                  std::vector<PathSeg>& out);

// The box of a ring's points; empty for an empty ring.
GeoBox ring_box(std::span<const LonLat> ring);

// Every ring of the feature whose own box overlaps the view box (every ring
// without one) through ring_to_path.
void append_feature_outline(const std::optional<GeoBox>& view, const MapProjection& projection,
                            const PanelFrame& panel, const FeatureRef& feature, std::vector<PathSeg>& out);

// Widens the extent by the projected points of the feature: with a view box
// only rings overlapping it and points inside it (bounds included).
void extend_projected_extent(const std::optional<GeoBox>& view, const MapProjection& projection,
                             const FeatureRef& feature, PlaneBox& extent);

}  // namespace plotdsl::geo
