#include "plotdsl/marks/reference_lines.h"

namespace plotdsl {

namespace {

ReferenceLineParams reference_line(const LayerSpec& layer, const LayerStyle& style, std::string_view key) {
    ReferenceLineParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.position = wide_number_param(layer.param(key), 0.0);
    p.dash = linetype_param(layer.param("linetype"));
    p.stroke_width = stroke_width_param(layer, 1.0f);
    return p;
}

}  // namespace

namespace mark::abline {

AblineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    AblineParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.intercept = wide_number_param(layer.param("intercept"), 0.0);
    p.slope = wide_number_param(layer.param("slope"), 1.0);
    p.dash = linetype_param(layer.param("linetype"));
    p.line_width = number_param(layer.param("linewidth"), 1.0f);
    return p;
}

}  // namespace mark::abline

namespace mark::hline {
ReferenceLineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    return reference_line(layer, style, "yintercept");
}
}  // namespace mark::hline

namespace mark::vline {
ReferenceLineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    return reference_line(layer, style, "xintercept");
}
}  // namespace mark::vline
}  // namespace plotdsl
