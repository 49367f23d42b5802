// The bars mark: one vertical bar per data row from its bottom ("y_bottom",
// else the panel's lower y) to its top ("y", else "count"), as wide as the
// closest spacing of neighbouring x values times a width factor, cut to the
// panel, or side by side by group when dodged. The stacked-bar and histogram
// marks draw through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct BarParams {
    std::string stroke;  // "none" by default
    std::string fill;
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    // A bar's width as a share of one x unit.
    float width_factor = 0.9f;
    // Pixels taken off every bar's width.
    float gap = 0.0f;
    // Set by the layer's "dodge" position: the share of one x unit over
    // which the groups standing at one x are put side by side.
    std::optional<float> dodge_width;
    friend bool operator==(const BarParams&, const BarParams&) = default;
};

namespace mark::bars {

BarParams read_params(const LayerSpec& layer, const LayerStyle& style);

// One hoverable group holding one Rect per drawn row, in row order. Rows
// without finite x and y are skipped, and so are bars of no height or
// lying wholly outside the panel. Dodged, the groups of the "fill" column
// (else "group") each take a slot of the band at every x, in their order of
// first appearance, so the bars of one x stand side by side instead of on
// top of each other; without a group column the rows of one x share its
// band in row order.
std::vector<Primitive> build(const BarParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);

}  // namespace mark::bars
}  // namespace plotdsl
