/*
 * Sorts the finite values of one column and pairs each with a probability taken from its rank
 * alone. cumulative puts that share on y, while qq_points turns it into a normal quantile on x.
 * The output follows the sorted order, so its rows no longer line up with those of the input
 * frame.
 */
#include "plotdsl/stats/ecdf_qq.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plotdsl::stat {

namespace {

std::vector<double> sorted_finite(const DataColumn& column) {
    std::vector<double> values = column.to_numbers();
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    std::sort(values.begin(), values.end());
    return values;
}

// Abramowitz and Stegun 26.2.23 (absolute error below 4.5e-4); the plot's
// quantile axis is defined by it, so it is not replaced by the exact
// normal quantile.
double approximate_normal_quantile(double p) {
    // The formula serves the lower half, so an upper p is mirrored and the sign restored at the
    // end. For p = 0.975, q is 0.025, t about 2.716 and z about 1.96.
    const double q = p < 0.5 ? p : 1.0 - p;
    const double t = std::sqrt(-2.0 * std::log(q));
    const double z =
        t - (2.515517 + 0.802853 * t + 0.010328 * t * t) / (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
    return p < 0.5 ? -z : z;
}

}  // namespace

DataFrame cumulative(const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    if (!x) return frame;
    std::vector<double> values = sorted_finite(*x);
    if (values.empty()) return {};
    const double n = static_cast<double>(values.size());
    std::vector<double> y(values.size());
    // Counting from 1 makes the last share exactly 1: four values give 0.25, 0.5, 0.75 and 1.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i + 1) / n;
    DataFrame out;
    out.row_count = values.size();
    out.insert("x", number_column(std::move(values)));
    out.insert("y", number_column(std::move(y)));
    return out;
}

DataFrame qq_points(const DataFrame& frame) {
    const DataColumn* sample = frame.find("sample");
    if (!sample) sample = frame.find("x");
    if (!sample) return frame;
    std::vector<double> values = sorted_finite(*sample);
    if (values.size() < 2) return {};
    const double n = static_cast<double>(values.size());
    std::vector<double> theoretical(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Two values get 0.625 / 2.25 = 0.278 and 1.625 / 2.25 = 0.722, symmetric about 0.5. The
        // offsets keep p strictly between 0 and 1, where the logarithm is finite; the clamp bites
        // only for enormous samples.
        const double p = (static_cast<double>(i + 1) - 0.375) / (n + 0.25);
        theoretical[i] = approximate_normal_quantile(std::clamp(p, 1e-12, 0.999999999999));
    }
    DataFrame out;
    out.row_count = values.size();
    out.insert("x", number_column(std::move(theoretical)));
    out.insert("y", number_column(std::move(values)));
    return out;
}

}  // namespace plotdsl::stat
