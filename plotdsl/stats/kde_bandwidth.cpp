#include "plotdsl/stats/kde_bandwidth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plotdsl {

namespace {

// Linear interpolation between the order statistics around (n - 1) * p,
// found by selection: `values` is reordered, not sorted.
double quantile(std::vector<double>& values, double p) {
    const double at = static_cast<double>(values.size() - 1) * p;
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(below);
    std::nth_element(values.begin(), nth, values.end());
    const double low = *nth;
    const double high = below + 1 < values.size() ? *std::min_element(nth + 1, values.end()) : low;
    const double f = at - static_cast<double>(below);
    return low * (1.0 - f) + high * f;
}

}  // namespace

double small_scale(std::span<const double> values) {
    double largest = 0.0;
    for (double v : values) largest = std::fmax(largest, std::fabs(v));
    return largest > 0.0 ? std::fmin(largest, 1.0) : 1.0;
}

double kde_bandwidth(std::span<const double> values, std::size_t n, double adjust) {
    const double count = static_cast<double>(n);
    double mean = 0.0;
    for (double v : values) mean += v;
    mean /= count;
    double squares = 0.0;
    for (double v : values) squares += (v - mean) * (v - mean);
    const double variance = squares / (count - 1.0);
    const double sd = std::sqrt(variance);

    std::vector<double> order(values.begin(), values.end());
    const double upper = quantile(order, 0.75);
    const double q = (upper - quantile(order, 0.25)) / 1.34;

    double s;
    if (std::isnan(sd)) {
        s = q;
    } else if (variance > 0 && q > 0) {
        s = std::min(sd, q);
    } else {
        s = std::max(sd, q);
    }
    const double h = std::pow(count, -0.2) * (0.9 * s) * adjust;
    // Not greater than the floor, NaN included: the floor. Values on a
    // scale below 1 (1e-12, 2e-12 ...) have a spread of their own below
    // it, kept while it is above the floor in units of their magnitude.
    return h > 1e-10 * small_scale(values) ? h : 1e-10;
}

}  // namespace plotdsl
