#include "plotdsl/marks/hex.h"

#include "plotdsl/marks/tile.h"

namespace plotdsl::mark::hex {

HexParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    const RampEnds ramp = palette_ramp(plot_style);
    HexParams p;
    p.opacity = style.alpha;
    p.bins = count_param(layer.param("bins"), 15);
    p.low = text_param(layer.param("low"), ramp.low);
    p.high = text_param(layer.param("high"), ramp.high);
    p.stroke = text_param(layer.param("stroke"), "#000000");
    p.stroke_width = number_param(layer.param("stroke_width"), 0.0f);
    p.padding = number_param(layer.param("padding"), 0.0f);
    p.background = flag_param(layer.param("background"), true);
    return p;
}

}  // namespace plotdsl::mark::hex
