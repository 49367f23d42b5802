// The stacked-bars mark: the y values summed per x position and group
// ("fill", else "group"), the groups stacked on each other in order of
// first appearance, drawn by the bar builder with the group text as fill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/marks/bars.h"

namespace plotdsl {

struct StackedBarParams {
    std::string fill;
    std::string stroke;
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    float width_factor = 0.9f;
    // Set by the "fill" position: every stack scaled to a height of 1.
    bool proportions = false;
    friend bool operator==(const StackedBarParams&, const StackedBarParams&) = default;
};

namespace mark::stacked_bar {

StackedBarParams read_params(const LayerSpec& layer, const LayerStyle& style);

// The stacked rows handed to the bar builder: for each x position (first
// appearance, by exact bit pattern) and each group, "x", "y" (the stack's
// top), "y_bottom" and "fill" (the group text). Without a group column, the
// data with a numeric "x". Absent without "x" and "y" or without rows. As
// proportions, every value is divided by the sum of the magnitudes at its
// x, so each stack is 1 high (its negative part below zero); an x whose
// values are all 0 keeps them.
std::optional<DataFrame> stack_rows(const DataFrame& data, bool proportions = false);

std::vector<Primitive> build(const StackedBarParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);

}  // namespace mark::stacked_bar
}  // namespace plotdsl
