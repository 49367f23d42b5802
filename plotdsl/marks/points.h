// The points mark: one marker per data row at (x, y) with a per-row or
// constant fill, outline, shape and size, and the marker geometry of the
// twelve point shapes that the points, beeswarm and pointrange marks share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

// The marker shapes, by their names in a layer (exact, case-sensitive);
// "cross" draws the plus sign and every unknown name a circle.
enum class PointShape : std::uint8_t {
    Circle,
    Square,
    Triangle,
    TriangleDown,
    Diamond,
    Plus,
    Times,
    Star,
    Pentagon,
    Hexagon,
    Doughnut,
};

PointShape point_shape_from_name(std::string_view name);

// One marker centred at the pixel (x, y) with radius r, always filled with
// `fill`, without clip: a Circle, a Rect (square), a Polygon or a Path
// (plus, cross, doughnut).
Primitive draw_point_shape(std::string_view fill, const std::optional<Stroke>& stroke,
                           std::string_view shape, float x, float y, float radius, float opacity);

struct PointsParams {
    std::string fill;
    std::string stroke;  // "none" by default
    std::string shape = "circle";
    float size = 3.0f;  // the marker radius in pixels
    float alpha = 1.0f;
    float stroke_width = 1.0f;
    // Set by the layer's "dodge" position: the share of one x step over
    // which the groups at one x are put side by side (as bars are).
    std::optional<float> dodge_width;
    // Set by the layer's "jitter" position: how far, as a share of one x
    // step, a point may move to either side of its x.
    std::optional<float> jitter_width;
    friend bool operator==(const PointsParams&, const PointsParams&) = default;
};

namespace mark::points {

PointsParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One hoverable group per drawn row, in row order. Rows without finite x
// and y (after the axis transforms) are skipped, and so are rows more than
// the marker size plus 4 pixels outside a cartesian panel; rows nearer than
// that are drawn on the panel's edge. A "size" column maps positive values
// to radii 2 to 16 by the square root of their place between the column's
// smallest and largest positive value. A layer of 2048 rows or more whose
// markers are all circles gives its drawn rows as one prim::MarkerRows
// instead, which stands for exactly those groups.
std::vector<Primitive> build(const PointsParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);

}  // namespace mark::points
}  // namespace plotdsl
