#include "plotdsl/marks/pie.h"

namespace plotdsl::mark::pie {

namespace {

bool show_values(const PlotValue* value) {
    if (!value) return true;
    if (const bool* b = value->boolean()) return *b;
    const std::string* t = value->any_text();
    return !(t && *t == "false");
}

}  // namespace

PieParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    PieParams p;
    p.fill = style.fill;
    p.stroke = style.stroke == "none" ? "white" : style.stroke;
    p.stroke_width = style.stroke_width > 1.0f ? style.stroke_width : 1.0f;
    p.opacity = style.alpha;
    p.inner_radius = number_param(layer.param("inner_radius"), layer.mark == MarkKind::Doughnut ? 0.5f : 0.0f);
    p.start_angle = number_param(layer.param("start_angle"), 0.0f);
    p.show_values = show_values(layer.param("show_values"));
    p.label_size = number_param(layer.param("label_size"), 12.0f);
    return p;
}

}  // namespace plotdsl::mark::pie
