// The ridgeline mark: one binned distribution of x per y category, drawn as
// overlapping ridges stacked up the y axis.
#pragma once

#include <cstdint>
#include <string>

#include "plotdsl/builder/mark_frame.h"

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
}  // namespace mark::ridgeline
}  // namespace plotdsl
