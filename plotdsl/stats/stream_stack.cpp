/*
 * Turns rows of x, y and fill into bands stacked about zero. Both public functions number their
 * series through series_of_rows, so a name's place in the list from stream_series is the index
 * that stream_stack gives its band. stream_stack builds the sorted x grid first, then writes the y
 * values into a dense series-by-x table, and last runs one cumulative sum per grid position.
 */
#include "plotdsl/stats/stream_stack.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace plotdsl {

namespace {

// The series number of each of the `rows` fill rows, counting the series in
// `series` and naming them in `names` when given.
std::vector<std::size_t> series_of_rows(const DataFrame& data, const DataColumn& fill_column, std::size_t rows,
                                        std::vector<std::string>* names, std::size_t& series) {
    const DataColumn* category_column = data.find("fill_category");
    const DataColumn::Texts texts = category_column ? category_column->to_strings() : fill_column.to_strings();
    std::map<std::string, std::size_t, std::less<>> series_index;
    std::vector<std::size_t> row_series(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        // The category column can be shorter than the fill column; rows past its end count as
        // missing and join any series literally named "series".
        const std::optional<std::string>& text = i < texts.size() ? texts[i] : std::nullopt;
        const std::string name = text ? *text : std::string("series");
        // emplace keeps an existing entry, so texts b, a, b get the numbers 0, 1, 0. The count has
        // to start at 0 for names to line up with the numbers.
        const auto [it, added] = series_index.emplace(name, series);
        if (added) {
            ++series;
            if (names) names->push_back(name);
        }
        row_series[i] = it->second;
    }
    return row_series;
}

}  // namespace

std::vector<std::string> stream_series(const DataFrame& data) {
    std::vector<std::string> names;
    const DataColumn* fill_column = data.find("fill");
    if (!fill_column) return names;
    std::size_t series = 0;
    series_of_rows(data, *fill_column, fill_column->size(), &names, series);
    return names;
}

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
    // Counts the series over the whole fill column, so one without a usable row still owns a
    // zero-height band.
    const std::vector<std::size_t> row_series = series_of_rows(data, *fill_column, fills.size(), nullptr, out.series);
    for (double x : xs) {
        // NaN has no place in an ordering, so it has to go before the sort. The y value is not
        // looked at here.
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
        // Each finite x was put in the grid, so this search lands on an equal entry and j stays
        // below nx.
        const auto j = static_cast<std::size_t>(std::lower_bound(out.grid.begin(), out.grid.end(), xs[i]) -
                                                out.grid.begin());
        v[row_series[i] * nx + j] = ys[i];
    }
    out.lo.resize(ns * nx);
    out.hi.resize(ns * nx);
    for (std::size_t j = 0; j < nx; ++j) {
        double total = -0.0;
        for (std::size_t s = 0; s < ns; ++s) total += v[s * nx + j];
        // Values 2 and 4 total 6, so r starts at -3 and the bands are -3 to -1 and -1 to 3.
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
