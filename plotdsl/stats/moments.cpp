#include "plotdsl/stats/moments.h"

#include <cmath>
#include <limits>

namespace plotdsl::stat {

double finite_mean(std::span<const double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    const double n = static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values) sum += v;
    if (std::isfinite(sum)) return sum / n;
    // Finite values whose sum overflows: each is divided first.
    double mean = 0.0;
    for (double v : values) mean += v / n;
    return mean;
}

double sample_sd(std::span<const double> values, double mean) {
    if (values.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    const double divisor = static_cast<double>(values.size()) - 1.0;
    double ss = 0.0;
    double largest = 0.0;
    for (double v : values) {
        ss += (v - mean) * (v - mean);
        largest = std::fmax(largest, std::fabs(v - mean));
    }
    // Squares in the normal range keep their digits; beyond it the
    // deviations are measured in units of the largest.
    if (largest == 0.0 || (std::isfinite(ss) && ss >= 1e-280)) return std::sqrt(ss / divisor);
    if (!std::isfinite(largest)) return largest;
    double scaled = 0.0;
    for (double v : values) {
        const double d = (v - mean) / largest;
        scaled += d * d;
    }
    return largest * std::sqrt(scaled / divisor);
}

double finite_sum_scale(std::span<const double> values) {
    double sum = 0.0;
    double largest = 0.0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        sum += std::fabs(v);
        largest = std::fmax(largest, std::fabs(v));
    }
    if (std::isfinite(sum) || largest == 0.0) return 1.0;
    // Each value is then below 1, and a sum of fewer than 2^1000 of them
    // is finite.
    return std::ldexp(1.0, -(std::ilogb(largest) + 1));
}

}  // namespace plotdsl::stat
