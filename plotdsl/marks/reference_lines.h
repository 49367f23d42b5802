// The reference line marks: a straight line across the panel at
// y = intercept + slope * x (abline), at one y (hline) or at one x (vline).
// They read no data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct AblineParams {
    std::string stroke;
    float opacity = 1.0f;
    double intercept = 0.0;
    double slope = 1.0;
    std::optional<std::vector<float>> dash;
    // "linewidth" alone; "stroke_width" is not read by this kind.
    float line_width = 1.0f;
    friend bool operator==(const AblineParams&, const AblineParams&) = default;
};

// hline and vline.
struct ReferenceLineParams {
    std::string stroke;
    float opacity = 1.0f;
    // "yintercept" (hline) or "xintercept" (vline).
    double position = 0.0;
    std::optional<std::vector<float>> dash;
    float stroke_width = 1.0f;
    friend bool operator==(const ReferenceLineParams&, const ReferenceLineParams&) = default;
};

namespace mark::abline {
AblineParams read_params(const LayerSpec& layer, const LayerStyle& style);
// The line cut to the panel's domains (taken back to data units), or
// nothing when it misses them. A flat line (|slope| < 1e-15) outside the y
// domain runs along its nearer edge; a NaN domain end draws nothing.
std::vector<Primitive> build(const AblineParams& params, const PanelFrame& panel);
}  // namespace mark::abline

namespace mark::hline {
ReferenceLineParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One line across the panel, none when the value's pixel lies outside it.
std::vector<Primitive> build(const ReferenceLineParams& params, const PanelFrame& panel);
}  // namespace mark::hline

namespace mark::vline {
ReferenceLineParams read_params(const LayerSpec& layer, const LayerStyle& style);
std::vector<Primitive> build(const ReferenceLineParams& params, const PanelFrame& panel);
}  // namespace mark::vline
}  // namespace plotdsl
