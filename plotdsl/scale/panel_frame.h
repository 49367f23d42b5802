// PanelFrame: the coordinate frame of one plot panel (domains, pixel
// rectangle, flip, axis transforms and, for polar panels, centre and radius),
// made by the scale engine once a panel's domains are final and read
// unchanged by the axes, the map outlines and every mark builder, together
// with the mapping of data values to pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>

#include "plotdsl/draw/primitives.h"

namespace plotdsl {

// How an axis maps data before its domain applies; the values are the
// stored codes and the names are what the debug log prints.
enum class AxisTransform : std::uint8_t {
    Linear = 0,
    Log10 = 1,
    Log2 = 2,
    Ln = 3,
    Sqrt = 4,
    Reverse = 5,  // negation
};

std::string_view axis_transform_name(AxisTransform transform);

// The transformed value: the logarithms of positive values and -infinity
// for zero, negative values and NaN; the square root, NaN below zero; the
// negated value.
double apply_transform(AxisTransform transform, double value);

// The data value of a transformed one (a domain end back in data units):
// powers for the logarithms, the square for sqrt (NaN below zero), the
// negated value for reverse.
double inverse_transform(AxisTransform transform, double value);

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

struct PanelFrame {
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
    AxisTransform x_transform = AxisTransform::Linear;
    AxisTransform y_transform = AxisTransform::Linear;

    // The pixel of a data point, pinned to the panel: values outside the
    // domain land on the panel's edge, a degenerate domain (narrower than
    // 1e-12) maps to the panel's middle, and a value the transform cannot
    // take to the bottom-left corner. A domain bound of -infinity (a log
    // axis over zero) gives NaN pixels, which builders skip.
    PlotPoint map(double x, double y) const;

    // As `map`, but a cartesian, unflipped panel with proper domains places
    // the point linearly even outside the panel.
    PlotPoint map_unclamped(double x, double y) const;

    // Where a data point lies on a cartesian panel (flipped or not), not
    // pinned: the fractions of the panel's width from its left edge and of
    // its height from its top edge, in double precision, below 0 or above 1
    // outside the panel. Absent on a polar panel, over a degenerate domain
    // or for a value the axis transform cannot take.
    std::optional<std::pair<double, double>> unpinned_fractions(double x, double y) const;

    // The horizontal pixel of an x value alone (with a y partner the y
    // transform takes), and the vertical pixel of a y value alone.
    float x_pixel(double x) const;
    float y_pixel(double y) const;

    friend bool operator==(const PanelFrame&, const PanelFrame&) = default;
};

}  // namespace plotdsl
