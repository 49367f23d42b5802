// The ridgeline mark: one binned distribution of x per y category, drawn as
// overlapping ridges stacked up the y axis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct RidgelineParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    std::uint64_t bins = 30;
    float gap = 0.0f;
    // How far a ridge may rise into the rows above, in rows.
    float overlap = 1.4f;
    friend bool operator==(const RidgelineParams&, const RidgelineParams&) = default;
};

namespace mark::ridgeline {
RidgelineParams read_params(const LayerSpec& layer, const LayerStyle& style);
// Rects only, ridge after ridge (y positions that agree to the millionth,
// ascending), bin after bin: each ridge is the histogram of its x values
// scaled so that its tallest bin is `overlap` y units high.
std::vector<Primitive> build(const RidgelineParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::ridgeline
}  // namespace plotdsl
