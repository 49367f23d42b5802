/*
 * Turns open, high, low and close columns into one hoverable group per row. read_params settles
 * from the layer's mark kind which of two shapes is wanted, and build follows that flag, drawing
 * either a wick with a filled body or a line with two side ticks. Both shapes share the row
 * filter, the rise or fall colour, the bar width and the hover data.
 */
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

#include <algorithm>
#include <cmath>

#include "plotdsl/marks/x_unit.h"

namespace plotdsl::mark::candlestick {

std::vector<Primitive> build(const CandlestickParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const DataColumn* x_column = data.find("x");
    if (!x_column) return {};
    std::vector<double> xs;
    // Text x values are placed by row number, 0, 1, 2 and so on, so a text that occurs twice gets
    // two positions.
    if (const auto* texts = x_column->texts()) {
        xs.resize(texts->size());
        for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<double>(i);
    } else {
        xs = x_column->to_numbers();
    }
    std::vector<double> prices[4];
    const char* names[4] = {"open", "high", "low", "close"};
    for (int k = 0; k < 4; ++k) {
        const DataColumn* column = data.find(names[k]);
        if (!column) return {};
        prices[k] = column->to_numbers();
    }
    // The bindings follow the order of `names`; changing one without the other would silently swap
    // prices.
    const auto& [open, high, low, close] = prices;
    const std::size_t n = std::min({xs.size(), open.size(), high.size(), low.size(), close.size()});
    if (n == 0) return {};
    const float bar_width = x_unit_pixels(xs, panel) * params.width;
    const float hw = 0.5f * bar_width;

    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xs[i];
        if (!std::isfinite(x) || !std::isfinite(open[i]) || !std::isfinite(high[i]) || !std::isfinite(low[i]) ||
            !std::isfinite(close[i])) {
            continue;
        }
        const std::string& color = close[i] >= open[i] ? params.color_up : params.color_down;
        const float px = panel.x_pixel(x);
        const float y_high = panel.map(x, high[i]).y, y_low = panel.map(x, low[i]).y;
        const float y_open = panel.map(x, open[i]).y, y_close = panel.map(x, close[i]).y;
        prim::Group group;
        // Appends straight to the current group, so the order of the calls is the order of the
        // children. The wick has to be added before the body.
        const auto line = [&](float x1, float y1, float x2, float y2, Stroke stroke) {
            group.children.push_back(prim::Line{
                .x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2, .stroke = std::move(stroke), .opacity = params.opacity});
        };
        if (params.ohlc) {
            const Stroke stroke{color, std::nullopt, 1.5f};
            line(px, y_high, px, y_low, stroke);
            line(px - hw, y_open, px, y_open, stroke);
            line(px, y_close, px + hw, y_close, stroke);
        } else {
            line(px, y_high, px, y_low, Stroke{"#888888", std::nullopt, 1.0f});
            // The body starts at the smaller pixel y, whichever price that is. Its height is at
            // least 1 px, so a row whose open equals its close still shows: pixel ys of 100.2 and
            // 100.5 give a height of 1, not 0.3.
            group.children.push_back(prim::Rect{.x = px - hw,
                                                .y = std::min(y_open, y_close),
                                                .width = bar_width,
                                                .height = std::max(std::fabs(y_open - y_close), 1.0f),
                                                .fill = color,
                                                .opacity = params.opacity});
        }
        std::optional<std::string> tip;
        // The tooltip's y value is the close.
        if (tooltip) tip = expand_tooltip(*tooltip, x, close[i], std::nullopt);
        group.role = DataRowRole{std::move(tip), hover};
        group.layer_index = layer_index;
        // The data row, which runs ahead of the position in `out` once rows have been skipped.
        group.row_index = i;
        group.hover_serial = next_element_id();
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace plotdsl::mark::candlestick
