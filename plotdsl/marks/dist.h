// The dist mark: a distribution's density curve with its central interval
// between two probabilities shaded and the tails drawn apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct DistParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float opacity = 1.0f;
    // The interval's probabilities, read as 32-bit floats and widened.
    double ci_low = 0.025f;
    double ci_high = 0.975f;
    // Set when ci_high > ci_low: only then is an interval drawn.
    bool has_interval = true;
    float stroke_width = 1.0f;
    std::string linetype = "solid";
    bool fill_under = true;
    bool fill_in_ci = true;
    float tail_alpha = 1.0f;
    std::optional<std::string> tail_fill;  // an empty text counts as none
    friend bool operator==(const DistParams&, const DistParams&) = default;
};

namespace mark::dist {
DistParams read_params(const LayerSpec& layer, const LayerStyle& style);
// Up to three areas (left tail, interval, right tail; or one whole area)
// down to the pixel of y = 0, then the curve as a Polyline, points sorted
// by x.
std::vector<Primitive> build(const DistParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::dist

// The region between pixel points (at least one) and the baseline: the
// points, then the last and the first dropped onto the baseline.
prim::Polygon area_polygon(std::vector<PlotPoint> points, const std::string& fill, float baseline,
                           float opacity);
}  // namespace plotdsl
