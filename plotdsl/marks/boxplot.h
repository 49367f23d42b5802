// The boxplot mark: per category the box from the lower to the upper
// quartile with the median line, whiskers and outlier points (from the
// boxplot stat).
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

namespace plotdsl {

struct BoxplotParams {
    std::string fill;
    std::string stroke;  // "#333333" by default
    float opacity = 1.0f;
    // The box's width as a share of the category spacing.
    float width = 0.7f;
    // "stroke_width" alone; "linewidth" is not read.
    float stroke_width = 2.0f;
    bool outliers = true;
    float outlier_size = 2.0f;
    friend bool operator==(const BoxplotParams&, const BoxplotParams&) = default;
};

namespace mark::boxplot {
BoxplotParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::boxplot
}  // namespace plotdsl
