#include "plotdsl/stats/bin2d.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace plotdsl::stat {

namespace {

// The bin of v among `bins` over [lo, lo + width), the maximum in the last.
// A value on a bin's edge lands a rounding error below it as often as not
// (0.3 over 30 bins from 0 to 3 gives 2.9999999999999996): within 1e-9 of
// a bin it counts as on the edge, in the bin that begins there.
std::uint64_t bin_of(double v, double lo, double width, std::uint64_t bins) {
    if (!(width > 0.0)) return 0;
    const double at = std::floor((v - lo) / width * static_cast<double>(bins) + 1e-9);
    if (!(at > 0.0)) return 0;
    const double last = static_cast<double>(bins - 1);
    return at >= last ? bins - 1 : static_cast<std::uint64_t>(at);
}

}  // namespace

DataFrame bin_2d(const Bin2d& spec, const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    const DataColumn* y = frame.find("y");
    if (!x || !y) return {};
    const std::vector<double> xs = x->to_numbers();
    const std::vector<double> ys = y->to_numbers();
    std::vector<std::pair<double, double>> points;
    const std::size_t rows = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < rows; ++i) {
        if (std::isfinite(xs[i]) && std::isfinite(ys[i])) points.emplace_back(xs[i], ys[i]);
    }
    if (points.empty()) return {};
    double xmin = points[0].first, xmax = xmin, ymin = points[0].second, ymax = ymin;
    for (const auto& [px, py] : points) {
        xmin = std::min(xmin, px);
        xmax = std::max(xmax, px);
        ymin = std::min(ymin, py);
        ymax = std::max(ymax, py);
    }
    const double wx = xmax - xmin;
    const double wy = ymax - ymin;
    const std::uint64_t nx = std::max<std::uint64_t>(spec.bins_x, 1);
    const std::uint64_t ny = std::max<std::uint64_t>(spec.bins_y, 1);
    const double bw = wx > 0.0 ? wx / static_cast<double>(nx) : 1.0;
    const double bh = wy > 0.0 ? wy / static_cast<double>(ny) : 1.0;
    // Only occupied cells are kept, ordered by (x bin, y bin): the walk of
    // the whole grid without its empty cells.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> cells;
    for (const auto& [px, py] : points) ++cells[{bin_of(px, xmin, wx, nx), bin_of(py, ymin, wy, ny)}];
    std::vector<double> cx, cy, count;
    for (const auto& [cell, c] : cells) {
        cx.push_back(xmin + (static_cast<double>(cell.first) + 0.5) / static_cast<double>(nx) * wx);
        cy.push_back(ymin + (static_cast<double>(cell.second) + 0.5) / static_cast<double>(ny) * wy);
        count.push_back(static_cast<double>(c));
    }
    DataFrame out;
    out.row_count = cx.size();
    out.insert("x", number_column(std::move(cx)));
    out.insert("y", number_column(std::move(cy)));
    out.insert("count", number_column(std::move(count)));
    out.insert("width", number_column(std::vector<double>(cells.size(), bw)));
    out.insert("height", number_column(std::vector<double>(cells.size(), bh)));
    return out;
}

}  // namespace plotdsl::stat
