/*
 * Sums one Gaussian bump per sample value over an even grid, once for all of x and once per
 * category for y. Both entry points drop non-finite values, take a width from reference_bandwidth,
 * replace it when it is too small and pass it to estimate, which relies on a non-empty sample, a
 * positive h and at least two grid points. The replacement differs: density_curve falls back to
 * 1.0, violin_curves to 1e-10.
 */
#include "plotdsl/stats/density.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plotdsl/stats/counting.h"
#include "plotdsl/stats/kde_bandwidth.h"
#include "plotdsl/stats/moments.h"

namespace plotdsl::stat {

namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;

struct Estimate {
    std::vector<double> grid;
    std::vector<double> density;
};

// The normal-reference bandwidth of the sample (n >= 2, all finite).
double reference_bandwidth(const std::vector<double>& v) {
    const double n = static_cast<double>(v.size());
    // For 32 values n^-0.2 is 0.5, so the bandwidth is 0.53 standard deviations.
    return 1.06 * sample_sd(v, finite_mean(v)) * std::pow(n, -0.2);
}

// The density of `v` at `points` grid points from min - 3h to max + 3h.
Estimate estimate(const std::vector<double>& v, double h, std::size_t points) {
    const auto [lo_it, hi_it] = std::minmax_element(v.begin(), v.end());
    // Three bandwidths past the outermost value its bump has dropped to e^-4.5, about 1% of its
    // height, so the curve ends close to 0.
    const double start = *lo_it - 3.0 * h;
    const double step = ((*hi_it + 3.0 * h) - start) / static_cast<double>(points - 1);
    // Each bump has area h before this division, so dividing by n h brings the area under the
    // whole curve to about 1.
    const double norm = static_cast<double>(v.size()) * h;
    Estimate e;
    e.grid.resize(points);
    e.density.resize(points);
    for (std::size_t i = 0; i < points; ++i) {
        const double g = start + static_cast<double>(i) * step;
        double sum = 0.0;
        for (double x : v) {
            const double u = (g - x) / h;
            sum += std::exp(-u * u / 2.0) / kSqrtTwoPi;
        }
        e.grid[i] = g;
        e.density[i] = sum / norm;
    }
    return e;
}

}  // namespace

DataFrame density_curve(const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    if (!x) return frame;
    std::vector<double> values = x->to_numbers();
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.size() < 2) return {};
    double h = reference_bandwidth(values);
    // The negated test also catches NaN, which `h <= 0.0` would let through.
    if (!(h > 0.0)) h = 1.0;
    Estimate e = estimate(values, h, 512);
    DataFrame out;
    out.insert("x", number_column(std::move(e.grid)));
    out.insert("density", number_column(std::move(e.density)));
    out.row_count = 512;
    return out;
}

DataFrame violin_curves(const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    const DataColumn* y = frame.find("y");
    if (!x || !y) return frame;
    const DataColumn::Texts xs = category_keys(*x);
    const std::vector<double> ys = y->to_numbers();
    const std::size_t rows = std::min(xs.size(), ys.size());
    // std::string's ordering is the byte order the categories come out in.
    std::map<std::string, std::vector<double>> groups;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isfinite(ys[i])) continue;
        groups[xs[i] ? *xs[i] : std::string()].push_back(ys[i]);
    }
    DataColumn::Texts keys;
    std::vector<double> grid, density, scaled;
    for (const auto& [key, values] : groups) {
        if (values.size() < 2) continue;
        double h = reference_bandwidth(values);
        // The threshold shrinks with the data: values no larger than 2e-12 are compared with
        // 2e-22, so their own narrow bandwidth survives, while equal values, with a spread of 0,
        // get the floor.
        if (!(h > 1e-10 * small_scale(values))) h = 1e-10;
        const Estimate e = estimate(values, h, 128);
        double peak = 0.0;
        for (double d : e.density) peak = std::max(peak, d);
        // Keeps the division below from becoming 0 / 0 when the density is 0 at every grid point;
        // `scaled` is then 0.
        if (!(peak > 0.0)) peak = 1e-12;
        for (std::size_t i = 0; i < e.grid.size(); ++i) {
            keys.emplace_back(key);
            grid.push_back(e.grid[i]);
            density.push_back(e.density[i]);
            scaled.push_back(e.density[i] / peak);
        }
    }
    DataFrame out;
    out.row_count = keys.size();
    out.insert("x", text_column(std::move(keys)));
    out.insert("y", number_column(std::move(grid)));
    out.insert("density", number_column(std::move(density)));
    out.insert("scaled", number_column(std::move(scaled)));
    return out;
}

}  // namespace plotdsl::stat
