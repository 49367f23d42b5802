// PanelScales: the position scales and pixel rectangle of one plot panel,
// made by the scale engine once a panel's domains are final and read
// unchanged by the axes and the mark builders.
#pragma once

#include <cstdint>

namespace plotdsl {

// How an axis maps data before its domain applies; the values are the
// stored codes.
enum class ScaleTransform : std::uint8_t {
    Identity = 0,
    Log10 = 1,
    Log2 = 2,
    Ln = 3,
    Sqrt = 4,
    Reverse = 5,  // negation
};

enum class CoordKind : std::uint8_t { Cartesian = 0, Polar = 1 };

struct PanelRect {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

struct PanelScales {
    CoordKind coord = CoordKind::Cartesian;
    // Polar panels: the centre and outer radius in pixels.
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    float radius = 0.0f;
    // coord_flip: y values run horizontally, x values vertically.
    bool flip = false;
    // Domains after transforms and limits: decades for log10, negated values
    // for reverse, day numbers for dates, category indices for discrete
    // axes, projected units for maps.
    double x_min = 0.0;
    double x_max = 1.0;
    double y_min = 0.0;
    double y_max = 1.0;
    PanelRect rect;
    ScaleTransform x_transform = ScaleTransform::Identity;
    ScaleTransform y_transform = ScaleTransform::Identity;
    friend bool operator==(const PanelScales&, const PanelScales&) = default;
};

}  // namespace plotdsl
