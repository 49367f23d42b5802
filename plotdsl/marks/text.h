// The text and label marks: one text per data row at (x, y), the label mark
// on a padded background box. Sizes are given in points and held in pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct TextParams {
    std::string text_color;
    float opacity = 1.0f;
    // Pixels the text is lifted above its point.
    float nudge_y = 0.0f;
    float font_size = 960.0f / 72.0f;  // pixels (10 points)
    friend bool operator==(const TextParams&, const TextParams&) = default;
};

struct LabelParams {
    std::string text_color;
    float opacity = 1.0f;
    // The box colour; none: no box.
    std::optional<std::string> background;
    float padding = 3.0f;
    float font_size = 960.0f / 72.0f;
    friend bool operator==(const LabelParams&, const LabelParams&) = default;
};

namespace mark::text {
TextParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One hoverable group per drawn row: the "label" text (the row number
// without that column) centred on the point, lifted by the nudge.
std::vector<Primitive> build(const TextParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::string_view font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover);
}  // namespace mark::text

namespace mark::label {
LabelParams read_params(const LayerSpec& layer, const LayerStyle& style);
// As the text mark, unnudged, on a rounded box when a background is set
// (0.6 font sizes per UTF-8 byte wide, padded).
std::vector<Primitive> build(const LabelParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::string_view font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover);
}  // namespace mark::label
}  // namespace plotdsl
