// The waterfall mark: bars that float from the running total before each
// row to the total after it, coloured by sign, with total bars, optional
// connectors and value labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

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

// One group per row with finite "x" and "y", in row order: a bar from the
// running total before the row to the total after it (from 0 for "total"
// and "subtotal" rows), the dashed connector from the previous bar when
// "connector" is on, and a "+1.3M" style label when "show_values" is.
std::vector<Primitive> build(const WaterfallParams& params, const DataFrame& data, const PanelFrame& panel,
                             const PlotStyle& style, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover);

// The label of a change: its sign, then the magnitude whole below 1000 and
// in K, M or B with one decimal from there ("+1.3M", "+1K", "-46").
std::string waterfall_label(double value);
}  // namespace mark::waterfall
}  // namespace plotdsl
