// The smooth mark: the fitted curve of the smooth stat with its confidence
// band.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct SmoothParams {
    std::string stroke;
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    // Whether the confidence band is drawn.
    bool se = true;
    // The band's fill ("fill" of the layer); none: the curve's colour.
    std::optional<std::string> band_fill;
    friend bool operator==(const SmoothParams&, const SmoothParams&) = default;
};

namespace mark::smooth {
SmoothParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One part per distinct "stroke" text in order of first appearance (a
// missing entry is the empty text), or one part of all rows: for each, the
// band polygon (upper edge forward, lower edge back, at a fifth of the
// opacity; when `se` and both "ymin" and "ymax" are present) and then the
// line through the finite points. A part's colour is its text, the stroke
// parameter for the empty text. Empty without "y" or a non-empty "x".
std::vector<Primitive> build(const SmoothParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::smooth
}  // namespace plotdsl
