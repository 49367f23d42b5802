// The candlestick and OHLC marks: per row an open/high/low/close interval,
// as a body with wicks (candlestick) or a bar with side ticks (ohlc),
// coloured by whether the price rose or fell.
#pragma once

#include <string>

#include "plotdsl/builder/mark_frame.h"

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
}  // namespace mark::candlestick
}  // namespace plotdsl
