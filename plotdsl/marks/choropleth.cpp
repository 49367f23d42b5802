#include "plotdsl/marks/choropleth.h"

#include "sheetcore/text_space.h"

namespace plotdsl {

std::uint8_t parse_choropleth_agg(std::string_view text) {
    const std::string word = sheetcore::ascii_lowercase(sheetcore::trim(text));
    if (word == "sum") return 0;
    if (word == "mean" || word == "avg" || word == "average") return 1;
    if (word == "count") return 2;
    if (word == "min") return 3;
    if (word == "max") return 4;
    return 5;
}

std::uint8_t parse_choropleth_scale_mode(std::string_view text) {
    const std::string word = sheetcore::ascii_lowercase(sheetcore::trim(text));
    if (word == "linear") return 0;
    if (word == "log" || word == "ln" || word == "log10") return 1;
    if (word == "quantile") return 2;
    return 3;
}

namespace mark::geo_choropleth {

ChoroplethParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ChoroplethParams p;
    p.opacity = style.alpha;
    const std::uint8_t agg = parse_choropleth_agg(text_param(layer.param("agg"), ""));
    p.agg = agg <= 4 ? static_cast<ChoroplethAgg>(agg) : ChoroplethAgg::Sum;
    const std::uint8_t mode = parse_choropleth_scale_mode(text_param(layer.param("scale_mode"), ""));
    p.scale_mode = mode <= 2 ? static_cast<ChoroplethScale>(mode) : ChoroplethScale::Linear;
    p.stroke = text_param(layer.param("stroke"), "#ffffff");
    p.stroke_width = number_param(layer.param("stroke_width"), 0.5f);
    p.missing_fill = text_param(layer.param("missing_fill"), "#e8e8e8");
    p.low_color = text_param(layer.param("low_color"), "#0d0887");
    p.high_color = text_param(layer.param("high_color"), "#f0f921");
    return p;
}

}  // namespace mark::geo_choropleth
}  // namespace plotdsl
