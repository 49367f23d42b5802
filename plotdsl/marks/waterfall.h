// The waterfall mark: bars that float from the running total before each
// row to the total after it, coloured by sign, with total bars, optional
// connectors and value labels.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct WaterfallParams {
    float opacity = 1.0f;
    std::string color_positive = "#26a69a";
    std::string color_negative = "#ef5350";
    std::string color_total = "#455a64";
    bool connector = false;
    bool show_values = false;
    float width = 0.8f;
    friend bool operator==(const WaterfallParams&, const WaterfallParams&) = default;
};

namespace mark::waterfall {
WaterfallParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::waterfall
}  // namespace plotdsl
