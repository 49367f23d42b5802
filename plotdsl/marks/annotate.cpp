#include "plotdsl/marks/annotate.h"

#include <variant>

namespace plotdsl {

namespace {

// The literal value of one of the layer's own aesthetics, or null.
const PlotValue* aes_literal(const LayerSpec& layer, AesChannel channel) {
    const AesValue* mapped = layer.aes.find(AesKey(channel));
    return mapped ? std::get_if<PlotValue>(mapped) : nullptr;
}

double number_or_literal(const LayerSpec& layer, std::string_view key, AesChannel channel) {
    if (const double* n = layer.param(key) ? layer.param(key)->number() : nullptr) return *n;
    return wide_number_param(aes_literal(layer, channel), 0.0);
}

}  // namespace

namespace mark::annotate {

AnnotateParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    AnnotateParams p;
    p.text_color = style.text_color;
    p.opacity = style.alpha;
    p.x = number_or_literal(layer, "x", AesChannel::X);
    p.y = number_or_literal(layer, "y", AesChannel::Y);
    const PlotValue* label = layer.param("label");
    p.label = label && label->any_text() ? *label->any_text()
                                         : text_param(aes_literal(layer, AesChannel::Label), "");
    p.arrow = flag_param(layer.param("arrow"), false);
    p.arrow_x = optional_wide_number_param(layer.param("arrow_x"));
    p.arrow_y = optional_wide_number_param(layer.param("arrow_y"));
    p.curve = flag_param(layer.param("curve"), false);
    p.curvature = number_param(layer.param("curvature"), 0.3f);
    p.font_size = text_size_param(layer.param("size"));
    return p;
}

}  // namespace mark::annotate

namespace mark::highlight {

HighlightParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    HighlightParams p;
    p.fill = style.fill;
    p.opacity = style.alpha;
    p.xmin = optional_wide_number_param(layer.param("xmin"));
    p.xmax = optional_wide_number_param(layer.param("xmax"));
    p.ymin = optional_wide_number_param(layer.param("ymin"));
    p.ymax = optional_wide_number_param(layer.param("ymax"));
    return p;
}

}  // namespace mark::highlight
}  // namespace plotdsl
