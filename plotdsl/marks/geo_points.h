// The geo_points mark: one marker per row at its longitude and latitude,
// projected by the map panel's projection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/geo/projection.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct GeoPointsParams {
    std::string fill;
    float size = 3.0f;  // the marker radius in pixels
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    // "stroke" read again; none: no outline.
    std::optional<std::string> stroke;
    friend bool operator==(const GeoPointsParams&, const GeoPointsParams&) = default;
};

namespace mark::geo_points {
GeoPointsParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One plain circle per row with finite "lon" and "lat", projected and placed
// without pinning to the panel; a positive finite "size" is the row's radius,
// a "fill" text its colour. Empty when either coordinate column is missing.
std::vector<Primitive> build(const GeoPointsParams& params, const DataFrame& data, const PanelFrame& panel,
                             const geo::MapProjection& projection);
}  // namespace mark::geo_points
}  // namespace plotdsl
