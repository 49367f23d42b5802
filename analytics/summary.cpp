// Interpolated quantiles of sorted samples.
#include "analytics/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analytics {

double summary_quantile(std::span<const double> sorted, double q) {
    const std::size_t n = sorted.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    // A NaN q must leave here: clamp passes it through, and casting a NaN to an index is
    // undefined.
    if (n == 1 || std::isnan(q)) return sorted[0];
    q = std::clamp(q, 0.0, 1.0);
    const double h = static_cast<double>(n - 1) * q;
    const double lo = std::floor(h);
    const double hi = std::ceil(h);
    const auto l = static_cast<std::size_t>(lo);
    const auto u = static_cast<std::size_t>(hi);
    // At a whole h, interpolating would compute inf - inf, a NaN, when that order statistic is
    // infinite.
    if (l == u) return sorted[l];
    return sorted[l] + (h - lo) * (sorted[u] - sorted[l]);
}

}  // namespace analytics
