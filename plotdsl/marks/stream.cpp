/*
 * Turns the stacked series from stream_stack into closed, filled bands, one per series, traced
 * along the upper edge and back along the lower one.
 */
#include "plotdsl/marks/stream.h"

#include <string>

#include "plotdsl/marks/line.h"
#include "plotdsl/stats/stream_stack.h"

namespace plotdsl::mark::stream {

std::vector<Primitive> build(float opacity, const DataFrame& data, const PanelFrame& panel) {
    const StreamStack stack = stream_stack(data);
    if (stack.grid.empty()) return {};
    const std::vector<double>& grid = stack.grid;
    const std::vector<double>& lo = stack.lo;
    const std::vector<double>& hi = stack.hi;
    const std::size_t nx = grid.size(), ns = stack.series;
    std::vector<Primitive> out;
    out.reserve(ns);
    for (std::size_t s = 0; s < ns; ++s) {
        // The colour follows the series number and wraps round, so the ninth series repeats the
        // first colour and a band dropped below does not shift the others.
        const std::string color(kStreamPalette[s % kStreamPalette.size()]);
        prim::Polygon band{.fill = color,
                           .stroke = Stroke{color, std::nullopt, 0.5f, LineCap::Butt, LineJoin::Miter},
                           .opacity = opacity};
        // A band beyond a zoomed axis runs to its real values, cut by the
        // panel's clip, not along the panel's edge.
        std::vector<PlacedVertex> outline;
        outline.reserve(2 * nx);
        // The edges are stored series after series: with 5 grid values, entry 3 of series 2 is at
        // 2 * 5 + 3 = 13.
        for (std::size_t j = 0; j < nx; ++j) outline.push_back(place_vertex(panel, grid[j], hi[s * nx + j]));
        // The test precedes the decrement, so the unsigned index reaches 0 without wrapping.
        for (std::size_t j = nx; j-- > 0;) outline.push_back(place_vertex(panel, grid[j], lo[s * nx + j]));
        band.points = outline_within_reach(outline, panel.rect);
        if (!band.points.empty()) out.push_back(std::move(band));
    }
    return out;
}

}  // namespace plotdsl::mark::stream
