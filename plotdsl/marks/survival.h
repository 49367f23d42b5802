// The survival mark: Kaplan-Meier step curves per group with censoring
// ticks and an optional confidence ribbon.
#pragma once

#include <optional>
#include <string>

#include "plotdsl/builder/mark_frame.h"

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
}  // namespace mark::survival
}  // namespace plotdsl
