// The area and ribbon marks: the region under a layer's (x, y) line down to
// the panel's base (area, straight or smoothed), and bands between "ymin"
// and "ymax" per fill series (ribbon). Neither draws an outline.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct AreaParams {
    std::string fill;
    float opacity = 1.0f;
    bool smooth = false;
    float stroke_width = 0.0f;
    friend bool operator==(const AreaParams&, const AreaParams&) = default;
};

struct RibbonParams {
    std::string fill;
    float opacity = 1.0f;
    friend bool operator==(const RibbonParams&, const RibbonParams&) = default;
};

namespace mark::area {
AreaParams read_params(const LayerSpec& layer, const LayerStyle& style);
// At most one primitive: a Polygon down to the y domain's lower end, or a
// Path when smoothed over three points or more. Points are sorted by x and
// those at one x summed into one vertex.
std::vector<Primitive> build(const AreaParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::area

namespace mark::ribbon {
RibbonParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One band per fill series (first appearance order), along "ymax" in row
// order and back along "ymin"; rows are never sorted.
std::vector<Primitive> build(const RibbonParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::ribbon

// The band of one series, or none when it has no vertex or names a row
// beyond the x, ymin or ymax lists.
std::optional<prim::Polygon> ribbon_polygon(const std::vector<std::size_t>& rows, const std::string& color,
                                            const std::vector<double>& xs, const std::vector<double>& lows,
                                            const std::vector<double>& highs, float opacity,
                                            const PanelFrame& panel);
}  // namespace plotdsl
