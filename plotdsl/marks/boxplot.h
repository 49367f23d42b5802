// The boxplot mark: per category the box from the lower to the upper
// quartile with the median line, whiskers and outlier points (from the
// boxplot stat).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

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

// One hoverable group per row with finite "x", "lower", "middle" and
// "upper" (box, median, lower and upper whisker, lower and upper cap, in
// this order; ymin and ymax are not tested), then one circle per finite
// outlier of "outlier_x"/"outlier_y" when `outliers` is on, filled by its
// own "outlier_fill" entry (a category entry in the colour its category
// got among the boxes), else the layer fill. The box is
// `width` x units wide, at least one unit of the panel's x domain counted;
// the caps are half as long. Empty without any of the six box columns.
std::vector<Primitive> build(const BoxplotParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);
}  // namespace mark::boxplot
}  // namespace plotdsl
