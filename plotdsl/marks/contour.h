// The contour mark: the rows as samples z(x, y) on the grid of their
// distinct x and y values, optionally painted node by node as filled cells
// on a ramp from "low" to "high", with iso-lines at evenly spaced levels
// traced by marching squares and joined into polylines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct ContourParams {
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    bool filled = true;
    // At most kGridCountCap.
    std::uint64_t levels = 8;
    std::string stroke = "#000000";
    // Without "low": the style's first palette colour, "#f7fbff" without
    // one. Without "high": its last colour when it has two or more, else
    // "#08306b".
    std::string low;
    std::string high;
    friend bool operator==(const ContourParams&, const ContourParams&) = default;
};

// A piece of an iso-line in data coordinates.
struct ContourSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const ContourSegment&, const ContourSegment&) = default;
};

// The node values of a rectilinear grid, x index first; NaN where no row
// gave a value.
struct ContourGrid {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> z;  // z[ix * ys.size() + iy]
    double at(std::size_t ix, std::size_t iy) const { return z[ix * ys.size() + iy]; }
};

namespace mark::contour {
ContourParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style);

// The grid of the "x", "y" and "z" rows (a later row of the same node wins).
ContourGrid grid_of(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z);

// The marching-squares pieces of one level, cell by cell; the saddles cut
// off their corners above the level.
std::vector<ContourSegment> level_segments(const ContourGrid& grid, double level);

// The pieces joined end to end into chains; a closed line ends at its
// first point.
std::vector<std::vector<std::pair<double, double>>> join_segments(const std::vector<ContourSegment>& segments);

// Filled cells (when filled) and then the polylines, level by level.
std::vector<Primitive> build(const ContourParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::contour
}  // namespace plotdsl
