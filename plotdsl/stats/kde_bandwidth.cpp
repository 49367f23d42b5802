#include "plotdsl/stats/kde_bandwidth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plotdsl {

namespace {

// Linear interpolation between the order statistics around (n - 1) * p.
double quantile(const std::vector<double>& sorted, double p) {
    const double at = static_cast<double>(sorted.size() - 1) * p;
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double t = at - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * t;
}

}  // namespace

double kde_bandwidth(std::span<const double> values, std::size_t n, double adjust) {
    const double count = static_cast<double>(n);
    double mean = 0.0;
    for (double v : values) mean += v;
    mean /= count;
    double squares = 0.0;
    for (double v : values) squares += (v - mean) * (v - mean);
    const double variance = squares / (count - 1.0);
    const double sd = std::sqrt(variance);

    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const double q = (quantile(sorted, 0.75) - quantile(sorted, 0.25)) / 1.34;

    double s;
    if (std::isnan(sd)) {
        s = q;
    } else if (variance > 0 && q > 0) {
        s = std::min(sd, q);
    } else {
        s = std::max(sd, q);
    }
    return std::max(0.9 * s * std::pow(count, -0.2) * adjust, 1e-10);
}

}  // namespace plotdsl
