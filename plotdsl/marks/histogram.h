// The histogram mark: the layer's "x" binned by stat_bin and drawn by the
// bar builder, each bar one bin wide less a gap, rising from the panel's
// lower y to its count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/marks/bars.h"

namespace plotdsl {

struct HistogramParams {
    std::string fill;
    std::string stroke;
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    std::uint64_t bins = 30;
    // Pixels between neighbouring bars.
    float gap = 1.0f;
    friend bool operator==(const HistogramParams&, const HistogramParams&) = default;
};

namespace mark::histogram {

HistogramParams read_params(const LayerSpec& layer, const LayerStyle& style);

std::vector<Primitive> build(const HistogramParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover);

}  // namespace mark::histogram
}  // namespace plotdsl
