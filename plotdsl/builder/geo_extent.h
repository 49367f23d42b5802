// What the scale domains need of a plot's resolved map region: its fixed
// longitude/latitude box, the projected extent of its selected boundary
// features, the box of that selection, and the projection of a box.
#pragma once

#include <optional>

namespace plotdsl {

// Degrees.
struct LonLatBox {
    double lon_min = 0.0;
    double lat_min = 0.0;
    double lon_max = 0.0;
    double lat_max = 0.0;
    friend bool operator==(const LonLatBox&, const LonLatBox&) = default;
};

// Projected plane units; an empty box holds +infinity as its minima and
// -infinity as its maxima.
struct PlaneBox {
    double x_min = 0.0;
    double y_min = 0.0;
    double x_max = 0.0;
    double y_max = 0.0;
    friend bool operator==(const PlaneBox&, const PlaneBox&) = default;
};

class GeoExtentSource {
public:
    virtual ~GeoExtentSource() = default;

    // The region's fixed extent, when it has one.
    virtual std::optional<LonLatBox> fixed_extent() const = 0;

    // Widens `box` by every projected point of the selected features that
    // counts (rings wholly outside the fixed extent and points outside it
    // skipped, non-finite projections ignored).
    virtual void widen_projected_extent(PlaneBox& box) const = 0;

    // The box of the selected features' stored boxes; (+inf, +inf, -inf,
    // -inf) when nothing is selected.
    virtual LonLatBox selection_extent() const = 0;

    // The plane box covering the projections of the box's corners and edge
    // midpoints.
    virtual PlaneBox project_box(const LonLatBox& box) const = 0;
};

}  // namespace plotdsl
