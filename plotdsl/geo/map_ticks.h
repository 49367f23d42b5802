// Degree ticks of a map panel: longitudes along x and latitudes along y,
// placed where those meridians and parallels fall in the projected panel.
#pragma once

#include <string>
#include <vector>

#include "plotdsl/axis/ticks.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl::geo {

enum class MapAxis : std::uint8_t { Longitude = 0, Latitude = 1 };

// Five nice values over the panel's view box, projected at the box's middle
// latitude (longitudes) or middle longitude (latitudes); kept within -0.01
// .. 1.01 of the domain and clamped into 0 .. 1. A domain narrower than
// 2.22e-16 gives none.
std::vector<AxisTick> map_axis_ticks(const GeoContext& context, const PanelFrame& panel, MapAxis axis);

// "0°", "180°", "32°E", "7.5°W": the longitude folded into -180 .. 180.
std::string longitude_label(double value);
// "0°", "45°N", "2.5°S": the latitude clamped to -90 .. 90.
std::string latitude_label(double value);

}  // namespace plotdsl::geo
