#include "plotdsl/marks/stream.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace plotdsl::mark::stream {

std::vector<Primitive> build(float opacity, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    const DataColumn* fill_column = data.find("fill");
    if (!x_column || !y_column || !fill_column) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> ys = y_column->to_numbers();
    const DataColumn::Texts fills = fill_column->to_strings();
    if (xs.empty()) return {};

    std::vector<std::string> series;
    std::map<std::string, std::size_t, std::less<>> series_index;
    std::vector<std::size_t> row_series(fills.size());
    for (std::size_t i = 0; i < fills.size(); ++i) {
        const std::string name = fills[i] ? *fills[i] : std::string("series");
        const auto [it, added] = series_index.emplace(name, series.size());
        if (added) series.push_back(name);
        row_series[i] = it->second;
    }
    std::vector<double> grid;
    for (double x : xs) {
        if (std::isfinite(x)) grid.push_back(x);
    }
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    if (grid.empty() || series.empty()) return {};

    const std::size_t nx = grid.size(), ns = series.size();
    std::vector<double> v(ns * nx, 0.0);
    const std::size_t rows = std::min({xs.size(), ys.size(), fills.size()});
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        const std::size_t j = static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), xs[i]) - grid.begin());
        v[row_series[i] * nx + j] = ys[i];
    }
    std::vector<double> lo(ns * nx), hi(ns * nx);
    for (std::size_t j = 0; j < nx; ++j) {
        double total = -0.0;
        for (std::size_t s = 0; s < ns; ++s) total += v[s * nx + j];
        double r = -0.5 * total;
        for (std::size_t s = 0; s < ns; ++s) {
            lo[s * nx + j] = r;
            r += v[s * nx + j];
            hi[s * nx + j] = r;
        }
    }
    std::vector<Primitive> out;
    out.reserve(ns);
    for (std::size_t s = 0; s < ns; ++s) {
        const std::string color(kStreamPalette[s % kStreamPalette.size()]);
        prim::Polygon band{.fill = color,
                           .stroke = Stroke{color, std::nullopt, 0.5f, LineCap::Butt, LineJoin::Miter},
                           .opacity = opacity};
        band.points.reserve(2 * nx);
        for (std::size_t j = 0; j < nx; ++j) band.points.push_back(panel.map(grid[j], hi[s * nx + j]));
        for (std::size_t j = nx; j-- > 0;) band.points.push_back(panel.map(grid[j], lo[s * nx + j]));
        out.push_back(std::move(band));
    }
    return out;
}

}  // namespace plotdsl::mark::stream
