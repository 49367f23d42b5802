/*
 * Each row's window is gathered afresh into one reused buffer, so the cost grows with rows times
 * window size and no rounding error carries from row to row. The name of the aggregate is resolved
 * once before the loop, and the results are then paired with an x column cut to the same length.
 */
#include "plotdsl/stats/rolling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>
#include <vector>

#include "plotdsl/stats/moments.h"

namespace plotdsl::stat {

namespace {

enum class RollingFun : std::uint8_t { Mean, Sum, Min, Max, Sd };

// The match is exact and case-sensitive: "Sum" falls through to the mean.
RollingFun rolling_fun(const std::string& text) {
    if (text == "sum") return RollingFun::Sum;
    if (text == "min") return RollingFun::Min;
    if (text == "max") return RollingFun::Max;
    if (text == "sd") return RollingFun::Sd;
    return RollingFun::Mean;
}

double aggregate(RollingFun fun, const std::vector<double>& values) {
    const double c = static_cast<double>(values.size());
    // The plain sum starts at -0, so an empty window sums to -0.
    double sum = -0.0;
    for (double v : values) sum += v;
    switch (fun) {
        case RollingFun::Sum: return sum;
        case RollingFun::Mean: return finite_mean(values);  // NaN for an empty window
        case RollingFun::Min: {
            // Starting from infinity means an empty window gives +infinity here and -infinity for
            // Max.
            double m = std::numeric_limits<double>::infinity();
            for (double v : values) m = std::min(m, v);
            return m;
        }
        case RollingFun::Max: {
            double m = -std::numeric_limits<double>::infinity();
            for (double v : values) m = std::max(m, v);
            return m;
        }
        case RollingFun::Sd: return sample_sd(values, finite_mean(values));
    }
    return sum / c;
}

}  // namespace

DataFrame rolling_window(const Rolling& spec, const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    const DataColumn* y = frame.find("y");
    if (!x || !y) return frame;
    const std::size_t x_rows = x->size();
    if (x_rows == 0) return {};
    const std::vector<double> ys = y->to_numbers();
    const std::size_t n = std::min(x_rows, ys.size());
    const RollingFun fun = rolling_fun(spec.fun);
    // k is the number of rows before the current one, and a window of 0 counts as 1. With window
    // 3, k is 2: row 5 covers rows 3 to 5, row 1 covers rows 0 and 1.
    const std::uint64_t k = std::max<std::uint64_t>(spec.window, 1) - 1;
    std::vector<double> out(n);
    std::vector<double> window;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i > k ? i - static_cast<std::size_t>(k) : 0;
        window.clear();
        for (std::size_t j = first; j <= i; ++j) {
            // A skipped value still uses up its row: window 3 over 1, NaN, 5 gives the mean 3 of
            // two values, and does not reach further back for a third.
            if (std::isfinite(ys[j])) window.push_back(ys[j]);
        }
        // Only with `min_periods` 0 can an empty window reach aggregate.
        out[i] = window.size() < spec.min_periods ? std::numeric_limits<double>::quiet_NaN() : aggregate(fun, window);
    }
    // The x values pass through as they are, of their own kind: months
    // typed as words stay the categories the line runs through (read as
    // numbers they were all missing, and the line drew nothing).
    DataColumn kept_x = std::visit(
        [&](const auto& entries) {
            return DataColumn{std::decay_t<decltype(entries)>(entries.begin(),
                                                              entries.begin() + static_cast<std::ptrdiff_t>(n))};
        },
        x->values);
    DataFrame result;
    result.row_count = n;
    result.insert("x", std::move(kept_x));
    result.insert("y", number_column(std::move(out)));
    return result;
}

}  // namespace plotdsl::stat
