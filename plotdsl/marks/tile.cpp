#include "plotdsl/marks/tile.h"

namespace plotdsl {

RampEnds palette_ramp(const PlotStyle& style) {
    const auto& palette = style.palette;
    return {palette.empty() ? "#0072b2" : palette[0], palette.size() < 2 ? "#d55e00" : palette[1]};
}

namespace mark::rect {
RectParams read_params(const LayerSpec&, const LayerStyle& style) { return {style.fill, style.alpha}; }
}  // namespace mark::rect

namespace mark::tile {

HeatmapParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    const RampEnds ramp = palette_ramp(plot_style);
    HeatmapParams p;
    p.opacity = style.alpha;
    p.bins = count_param(layer.param("bins"), 20);
    p.low = text_param(layer.param("low"), ramp.low);
    p.high = text_param(layer.param("high"), ramp.high);
    p.stroke = text_param(layer.param("stroke"), "#000000");
    p.stroke_width = number_param(layer.param("stroke_width"), 0.0f);
    p.padding = number_param(layer.param("padding"), 2.0f);
    p.corner_radius = number_param(layer.param("corner_radius"), 0.0f);
    p.show_values = flag_param(layer.param("show_values"), true);
    p.value_color = text_param(layer.param("value_color"), "#000000");
    p.value_size = number_param(layer.param("value_size"), 11.0f);
    return p;
}

}  // namespace mark::tile
}  // namespace plotdsl
