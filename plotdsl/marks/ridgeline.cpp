/*
 * Groups the rows' x values by y position, bins each group on its own and emits one rectangle for
 * each bin with a visible height, standing on that group's baseline. Every ridge is scaled by its
 * own largest count, so heights can be compared within a ridge but not between ridges. The ordered
 * map fixes the order in which ridges are emitted.
 */
#include "plotdsl/marks/ridgeline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "plotdsl/stats/bin.h"

namespace plotdsl::mark::ridgeline {

RidgelineParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    RidgelineParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.bins = count_param(layer.param("bins"), 30);
    p.gap = number_param(layer.param("gap"), 0.0f);
    p.overlap = number_param(layer.param("overlap"), 1.4f);
    return p;
}

std::vector<Primitive> build(const RidgelineParams& params, const DataFrame& data, const PanelFrame& panel) {
    const std::map<std::int64_t, PositionGroup> ridges = group_by_position(data, "y", "x");
    if (ridges.empty()) return {};

    // Pixels per y unit, measured between y = 0 and y = 1 and held to at least one pixel. At 40
    // pixels per unit, an overlap of 1.4 makes the tallest bin 56 pixels high.
    const float unit = std::max(std::abs(panel.map(0, 0).y - panel.map(0, 1).y), 1.0f);
    const float ridge_height = std::max(params.overlap, 0.0f) * unit;

    std::vector<Primitive> out;
    for (const auto& [key, g] : ridges) {
        DataFrame values;
        values.insert("x", number_column(g.values));
        const DataFrame binned = stat_bin(params.bins, values);
        const DataColumn* centre_column = binned.find("x");
        const DataColumn* count_column = binned.find("count");
        const DataColumn* width_column = binned.find("width");
        const std::vector<double> centres = centre_column ? centre_column->to_numbers() : std::vector<double>{};
        const std::vector<double> counts = count_column ? count_column->to_numbers() : std::vector<double>{};
        const std::vector<double> widths = width_column ? width_column->to_numbers() : std::vector<double>{};
        if (centres.empty() || counts.empty()) continue;
        // The first bin's width stands for all bins of the ridge; without widths a bin is taken to
        // be one data unit wide.
        const double half = widths.empty() ? 0.5 : 0.5 * widths.front();
        double largest = 0.0;
        for (const double c : counts) {
            if (c > largest) largest = c;
        }
        // Without a positive count there is nothing to scale by, and the division by `largest`
        // below would fail.
        if (!(largest > 0.0)) continue;
        // Only the y of this mapping is used; the first centre merely supplies an x.
        const float baseline = panel.map(centres.front(), g.position).y;
        const std::string fill = g.fill.value_or(params.fill);
        const std::string stroke = g.stroke.value_or(params.stroke);
        const std::optional<Stroke> outline =
            stroke == "none" ? std::nullopt
                             : std::optional(Stroke{stroke, std::nullopt, params.stroke_width, LineCap::Butt,
                                                    LineJoin::Miter});
        const std::size_t bins = std::min(counts.size(), centres.size());
        for (std::size_t i = 0; i < bins; ++i) {
            if (!(counts[i] > 0.0)) continue;
            // A bin with 5 of a largest count of 10 gets half the ridge height, such as 28 of 56
            // pixels.
            const float h = std::max(static_cast<float>(counts[i] / largest) * ridge_height, 0.0f);
            if (!(h > 0.0f)) continue;
            const float xl = panel.map(centres[i] - half, g.position).x;
            const float xr = panel.map(centres[i] + half, g.position).x;
            const float full = std::abs(xr - xl);
            const float w = std::max(full - params.gap, 0.5f);
            // Half of the removed width goes to each side, so the bar stays centred on its bin: 10
            // pixels with a gap of 2 give a bar of 8, moved in by 1. The smaller edge is taken
            // because a reversed axis swaps xl and xr.
            const float left = (std::isnan(xl) ? xr : std::min(xl, xr)) + (full - w) * 0.5f;
            out.push_back(prim::Rect{.x = left, .y = baseline - h, .width = w, .height = h, .fill = fill,
                                     .stroke = outline, .opacity = params.opacity});
        }
    }
    return out;
}

}  // namespace plotdsl::mark::ridgeline
