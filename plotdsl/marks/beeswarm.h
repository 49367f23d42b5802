// The beeswarm mark: one marker per value along the value axis, pushed
// sideways within its category so that markers do not overlap.
#pragma once

#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct BeeswarmParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float size = 3.0f;   // the marker radius in pixels
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    // Distance between neighbouring markers, in marker diameters.
    float spacing = 1.5f;
    std::string shape = "circle";
    friend bool operator==(const BeeswarmParams&, const BeeswarmParams&) = default;
};

namespace mark::beeswarm {
BeeswarmParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One marker per row with a category and a finite y, category by category
// (first appearance of "x"; "NA", "N/A", "NaN", "NULL", "None" and the
// empty text in any case are left out) and by ascending y within one.
std::vector<Primitive> build(const BeeswarmParams& params, const DataFrame& data, const PanelFrame& panel);

// The sideways offsets of one category's pixel ys, given in ascending data
// order: each takes the first of 0, +step, -step, +2 step, ... +20 step
// (forty candidates) that keeps `distance` from every earlier point, else
// +20 step. A NaN y collides with everything.
std::vector<float> place(const std::vector<float>& pixel_ys, float step, float distance);
}  // namespace mark::beeswarm
}  // namespace plotdsl
