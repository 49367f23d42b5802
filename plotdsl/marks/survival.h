// The survival mark: Kaplan-Meier step curves per group with censoring
// ticks and an optional confidence ribbon.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct SurvivalParams {
    std::string stroke;
    float opacity = 1.0f;
    float stroke_width = 1.5f;
    // Whether the confidence ribbon is drawn.
    bool se = false;
    // "ribbon_fill", else "fill"; an empty text counts as none.
    std::optional<std::string> ribbon_fill;
    float censor_size = 4.0f;
    friend bool operator==(const SurvivalParams&, const SurvivalParams&) = default;
};

namespace mark::survival {
SurvivalParams read_params(const LayerSpec& layer, const LayerStyle& style);

// The pixel points of a step line through `values` at the x of the ordered
// rows: level from each kept row to the next one's x, then vertical. Rows
// whose x or value is not finite (or lies beyond a column) are passed over.
std::vector<PlotPoint> survival_steps(const PanelFrame& panel, const std::vector<double>& xs,
                                      const std::vector<double>& values, std::span<const std::size_t> rows);

// Per "stroke" group in order of first appearance (one group of all rows
// without the column; the empty text drawn in the stroke parameter): the
// band (with `se`, "ymin" and "ymax", at 0.18 of the opacity), the step
// curve through the rows whose "is_censor" is below 0.5, sorted by x, and
// a vertical tick of twice `censor_size` at every censor row. Empty
// without "y" or a non-empty "x".
std::vector<Primitive> build(const SurvivalParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::survival
}  // namespace plotdsl
