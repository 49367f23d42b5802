#include "plotdsl/stats/stream_stack.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace plotdsl {

StreamStack stream_stack(const DataFrame& data) {
    StreamStack out;
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    const DataColumn* fill_column = data.find("fill");
    if (!x_column || !y_column || !fill_column) return out;
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> ys = y_column->to_numbers();
    const DataColumn::Texts fills = fill_column->to_strings();
    if (xs.empty()) return out;
    const DataColumn* category_column = data.find("fill_category");
    const DataColumn::Texts categories = category_column ? category_column->to_strings() : DataColumn::Texts{};

    std::map<std::string, std::size_t, std::less<>> series_index;
    std::vector<std::size_t> row_series(fills.size());
    for (std::size_t i = 0; i < fills.size(); ++i) {
        const std::optional<std::string>& text =
            category_column ? (i < categories.size() ? categories[i] : std::nullopt) : fills[i];
        const std::string name = text ? *text : std::string("series");
        const auto [it, added] = series_index.emplace(name, out.series);
        if (added) ++out.series;
        row_series[i] = it->second;
    }
    for (double x : xs) {
        if (std::isfinite(x)) out.grid.push_back(x);
    }
    std::sort(out.grid.begin(), out.grid.end());
    out.grid.erase(std::unique(out.grid.begin(), out.grid.end()), out.grid.end());
    if (out.grid.empty() || out.series == 0) {
        out.grid.clear();
        return out;
    }

    const std::size_t nx = out.grid.size(), ns = out.series;
    std::vector<double> v(ns * nx, 0.0);
    const std::size_t rows = std::min({xs.size(), ys.size(), fills.size()});
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        const auto j = static_cast<std::size_t>(std::lower_bound(out.grid.begin(), out.grid.end(), xs[i]) -
                                                out.grid.begin());
        v[row_series[i] * nx + j] = ys[i];
    }
    out.lo.resize(ns * nx);
    out.hi.resize(ns * nx);
    for (std::size_t j = 0; j < nx; ++j) {
        double total = -0.0;
        for (std::size_t s = 0; s < ns; ++s) total += v[s * nx + j];
        double r = -0.5 * total;
        for (std::size_t s = 0; s < ns; ++s) {
            out.lo[s * nx + j] = r;
            r += v[s * nx + j];
            out.hi[s * nx + j] = r;
        }
    }
    return out;
}

}  // namespace plotdsl
