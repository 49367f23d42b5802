#include "plotdsl/marks/candlestick.h"

namespace plotdsl::mark::candlestick {

CandlestickParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    CandlestickParams p;
    p.opacity = style.alpha;
    p.width = number_param(layer.param("width"), 0.6f);
    p.color_up = text_param(layer.param("color_up"), "#26a69a");
    p.color_down = text_param(layer.param("color_down"), "#ef5350");
    p.ohlc = layer.mark == MarkKind::Ohlc;
    return p;
}

}  // namespace plotdsl::mark::candlestick
