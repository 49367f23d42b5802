// The candlestick and OHLC marks: per row an open/high/low/close interval,
// as a body with wicks (candlestick) or a bar with side ticks (ohlc),
// coloured by whether the price rose or fell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct CandlestickParams {
    float opacity = 1.0f;
    // The body's width as a share of the x spacing.
    float width = 0.6f;
    std::string color_up = "#26a69a";
    std::string color_down = "#ef5350";
    // Set for ohlc layers, clear for candlesticks.
    bool ohlc = false;
    friend bool operator==(const CandlestickParams&, const CandlestickParams&) = default;
};

namespace mark::candlestick {
CandlestickParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One group per row with finite x and prices, in row order: a grey wick
// behind the body from open to close (candlestick), or the high-low line
// with the open tick to the left and the close tick to the right (ohlc), in
// the up colour when the close is not below the open.
std::vector<Primitive> build(const CandlestickParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);
}  // namespace mark::candlestick
}  // namespace plotdsl
