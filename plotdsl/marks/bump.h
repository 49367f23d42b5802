// The bump mark: the rank of each series at each x, drawn as lines through
// points, with optional end labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

enum class RankDirection : std::uint8_t { Descending = 0, Ascending = 1 };

struct BumpParams {
    float opacity = 1.0f;
    float line_width = 2.0f;
    float point_size = 4.0f;
    bool show_labels = false;
    // Whether the values are turned into ranks first.
    bool rank = true;
    RankDirection rank_direction = RankDirection::Descending;
    friend bool operator==(const BumpParams&, const BumpParams&) = default;
};

namespace mark::bump {
// "show_labels": a Bool as it is, "true" and "false", "none" false, any
// other text true; any other kind false. "rank_direction": "asc" alone is
// ascending.
BumpParams read_params(const LayerSpec& layer, const LayerStyle& style);
// Per series (the "stroke_category" texts, else the "stroke" texts, in order
// of first appearance): the S-curved path through its points when it has
// two or more, one hoverable dot per point in x order, then the end label
// when shown. Rows are ranked per exact x across all series unless "rank"
// is off; several rows of a series at one x share their mean rank.
std::vector<Primitive> build(const BumpParams& params, const DataFrame& data, const PanelFrame& panel,
                             const PlotStyle& style, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover);
}  // namespace mark::bump
}  // namespace plotdsl
