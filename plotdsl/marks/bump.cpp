#include "plotdsl/marks/bump.h"

namespace plotdsl::mark::bump {

namespace {

bool show_labels(const PlotValue* value) {
    if (!value) return false;
    if (const bool* b = value->boolean()) return *b;
    if (const std::string* t = value->any_text()) return *t != "false" && *t != "none";
    return false;
}

}  // namespace

BumpParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BumpParams p;
    p.opacity = style.alpha;
    p.line_width = number_param(layer.param("line_width"), 2.0f);
    p.point_size = number_param(layer.param("point_size"), 4.0f);
    p.show_labels = show_labels(layer.param("show_labels"));
    p.rank = flag_param(layer.param("rank"), true);
    p.rank_direction = text_param(layer.param("rank_direction"), "") == "asc" ? RankDirection::Ascending
                                                                           : RankDirection::Descending;
    return p;
}

}  // namespace plotdsl::mark::bump
