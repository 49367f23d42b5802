/*
 * Labels degrees and places the ticks of a map's axes. map_axis_ticks picks round degree values
 * from the view box, projects each one and turns the result into a fraction of the panel's domain,
 * so ticks follow the projection's uneven spacing.
 */
#include "plotdsl/geo/map_ticks.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace plotdsl::geo {

namespace {

constexpr double kNarrow = 2.220446049250313e-16;

// The magnitude with its hemisphere letter: whole degrees from 10 up, one
// decimal below.
std::string degrees(double magnitude, char letter) {
    // Rounds halves away from zero: 32.5 gives 33.
    if (magnitude >= 10) return fmt::format("{}\u00b0{}", static_cast<long long>(std::round(magnitude)), letter);
    return fmt::format("{:.1f}\u00b0{}", magnitude, letter);
}

}  // namespace

std::string longitude_label(double value) {
    // Shifting by 540 before the fold maps 190 to 10 - 180 = -170, labelled 170°W.
    const double h = std::fmod(value + 540.0, 360.0) - 180.0;
    if (std::fabs(h) < 0.5) return "0\u00b0";
    if (std::fabs(std::fabs(h) - 180.0) < 0.5) return "180\u00b0";
    return degrees(std::fabs(h), h >= 0 ? 'E' : 'W');
}

std::string latitude_label(double value) {
    const double l = std::clamp(value, -90.0, 90.0);
    if (std::fabs(l) < 0.5) return "0\u00b0";
    return degrees(std::fabs(l), l >= 0 ? 'N' : 'S');
}

std::vector<AxisTick> map_axis_ticks(const GeoContext& context, const PanelFrame& panel, MapAxis axis) {
    const GeoBox view = panel_view_box(context);
    const bool lon = axis == MapAxis::Longitude;
    const std::vector<double> values =
        lon ? nice_tick_values(5, view.lon_min, view.lon_max) : nice_tick_values(5, view.lat_min, view.lat_max);
    const double lo = lon ? panel.x_min : panel.y_min;
    const double hi = lon ? panel.x_max : panel.y_max;
    std::vector<AxisTick> ticks;
    // Guards the division below; the negated test also rejects a NaN domain.
    if (!(std::fabs(hi - lo) >= kNarrow)) return ticks;
    const double middle = lon ? (view.lat_min + view.lat_max) / 2.0 : (view.lon_min + view.lon_max) / 2.0;
    for (double v : values) {
        const PlanePoint p = lon ? context.projection.project(v, middle) : context.projection.project(middle, v);
        const double c = lon ? p.x : p.y;
        if (!std::isfinite(c)) continue;
        const double position = (c - lo) / (hi - lo);
        // Over a domain of 0 to 100, -0.5 is kept and clamped to 0, while -2 is dropped.
        if (!(position >= -0.01 && position <= 1.01)) continue;
        ticks.push_back({lon ? longitude_label(v) : latitude_label(v), std::clamp(position, 0.0, 1.0)});
    }
    return ticks;
}

}  // namespace plotdsl::geo
