// The density mark: the layer's density curve (from the density stat) as a
// filled area under an outline, optionally split at a threshold into a
// part below and a part above it with their own fills.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct DensityParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float opacity = 1.0f;
    // The x at which the fill changes from `fill_below` to `fill_above`.
    std::optional<float> threshold_x;
    std::optional<std::string> fill_below;
    std::optional<std::string> fill_above;
    float stroke_width = 1.0f;
    friend bool operator==(const DensityParams&, const DensityParams&) = default;
};

namespace mark::density {
DensityParams read_params(const LayerSpec& layer, const LayerStyle& style);

// The given points, then (last_x, baseline) and (first_x, baseline): an
// outline closed along the baseline.
std::vector<PlotPoint> close_to_baseline(std::vector<PlotPoint> points, float baseline, float first_x, float last_x);

// The rows of "x" and "density" with both finite, in row order, as one
// polygon closed along density 0; with `threshold_x` a part below it and a
// part above it (either may be missing), the threshold's point
// interpolated between its neighbours. No outline when the stroke is empty
// or "none" in any case, or its width is not positive. Empty without "x",
// "density" or a finite row.
std::vector<Primitive> build(const DensityParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::density
}  // namespace plotdsl
