// The contour mark: the rows as samples z(x, y) on the grid of their
// distinct x and y values, optionally painted node by node as filled cells
// on a ramp from "low" to "high", with iso-lines at evenly spaced levels
// traced by marching squares and joined into polylines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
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

// One node of the grid that a row gave a value: its x and y indices.
struct ContourNode {
    std::size_t ix = 0;
    std::size_t iy = 0;
    double z = 0;
    friend bool operator==(const ContourNode&, const ContourNode&) = default;
};

// The node values of a rectilinear grid. Only the nodes some row gave a
// finite value are held, ordered by x index and then y index (the order in
// which the cells are visited); every other node is NaN. Scattered rows
// make nearly every one of the xs.size() * ys.size() nodes empty, so the
// grid is never held densely.
struct ContourGrid {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<ContourNode> nodes;
    // The node's value, NaN where no row gave one.
    double at(std::size_t ix, std::size_t iy) const {
        const auto it = std::lower_bound(nodes.begin(), nodes.end(), std::pair{ix, iy},
                                         [](const ContourNode& n, const std::pair<std::size_t, std::size_t>& key) {
                                             return std::pair{n.ix, n.iy} < key;
                                         });
        return it != nodes.end() && it->ix == ix && it->iy == iy ? it->z : std::numeric_limits<double>::quiet_NaN();
    }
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
