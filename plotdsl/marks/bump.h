// The bump mark: the rank of each series at each x, drawn as lines through
// points, with optional end labels.
#pragma once

#include <cstdint>

#include "plotdsl/builder/mark_frame.h"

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
}  // namespace mark::bump
}  // namespace plotdsl
