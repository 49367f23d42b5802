// The arrow mark: per data row a shaft from (x, y) to (xend, yend) with a
// head at the end, open, closed or half.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

enum class ArrowHead : std::uint8_t { Open = 0, Closed = 1, Half = 2 };

struct ArrowParams {
    std::string stroke;
    float opacity = 1.0f;
    // The head's length along the shaft and the width of its base, pixels.
    float arrow_size = 8.0f;
    // "arrow_type": exactly "closed" or "half", else open.
    ArrowHead head = ArrowHead::Open;
    // "stroke_width" alone; "linewidth" is not read.
    float stroke_width = 1.0f;
    friend bool operator==(const ArrowParams&, const ArrowParams&) = default;
};

namespace mark::arrow {
ArrowParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One hoverable group per drawn row: the shaft, then the head (a stroked V,
// a filled triangle, or one barb: below the shaft of an arrow pointing right).
std::vector<Primitive> build(const ArrowParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);
}  // namespace mark::arrow
}  // namespace plotdsl
