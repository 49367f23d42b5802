// Sort, quantiles and the range statistics on vectors.
#include "formula-vm/functions/range_stats.h"

#include "analytics/nan_order.h"
#include "formula-vm/rounding.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace functions::stat {
namespace {

constexpr double kRangeStatsNaN = std::numeric_limits<double>::quiet_NaN();

// The exact mean as m + c: m the rounded mean and c the mean of the
// values' differences from it. A double m can miss the mean by half a unit
// in its last place, and every deviation v - m carries that miss: for
// values near 1000 with a spread of 0.2 it moved SKEW.P by 5e-11 of itself
// and a ZSCORE close to the mean by 8e-11. Deviations (v - m) - c are off
// by a rounding of themselves only. Identical values have m their value
// and c exactly 0.
//
// Deviations are counted in `unit`, a power of two: 1 for ordinary data,
// and near the largest deviation where their squares would pass the
// largest double or fall below the smallest (past 2^400 or under 2^-400).
// Deviations of 1e200 squared to infinity, so STDEV of 1E200, 3E200, 4E200
// showed #NUM! and SKEW.P 0; deviations of 1e-170 squared to 0, so STDEV of
// 1E-170, 3E-170, 4E-170 was 0 and a ZSCORE #DIV/0!. Sums of squares and
// products are in units squared; the spreads below are given back in the
// values' own scale.
struct Centre {
    double m = 0;
    double c = 0;
    double unit = 1;
    double deviation(double v) const { return ((v - m) - c) / unit; }
};

Centre centre_of(std::span<const double> values) {
    const double m = mean(values);
    double s = 0;
    for (double v : values) s += v - m;
    Centre centre{m, values.empty() ? 0.0 : s / static_cast<double>(values.size())};
    double largest = 0;
    for (double v : values) largest = std::fmax(largest, std::fabs(centre.deviation(v)));
    if (std::isfinite(largest) && (largest > 0x1p400 || (largest > 0 && largest < 0x1p-400))) {
        int exponent = 0;
        std::frexp(largest, &exponent);  // largest = f 2^exponent, f in [0.5, 1)
        centre.unit = std::ldexp(1.0, exponent - 1);
    }
    return centre;
}

double sum_of_squares(std::span<const double> values, const Centre& m) {
    double ss = 0;
    for (double v : values) ss += m.deviation(v) * m.deviation(v);
    return ss;
}

// sqrt(sum of squares / divisor), in units.
double spread_in_units(std::span<const double> values, const Centre& m, std::size_t divisor) {
    return std::sqrt(sum_of_squares(values, m) / static_cast<double>(divisor));
}

double population_sd(std::span<const double> values, const Centre& m) {
    return spread_in_units(values, m, values.size()) * m.unit;
}

double sample_sd(std::span<const double> values, const Centre& m) {
    return spread_in_units(values, m, values.size() - 1) * m.unit;
}

// The mean of the standardised values raised to the power (3 or 4), less
// the offset; 0 for one value or no spread, none when empty.
std::optional<double> standardised_moment(std::span<const double> values, int power, double offset) {
    if (values.empty()) return std::nullopt;
    const Centre m = centre_of(values);
    const double sd = spread_in_units(values, m, values.size());
    if (values.size() == 1 || sd == 0) return 0.0;
    double sum = 0;
    for (double v : values) {
        const double z = m.deviation(v) / sd;
        const double z2 = z * z;
        sum += power == 3 ? z2 * z : z2 * z2;
    }
    return sum / static_cast<double>(values.size()) - offset;
}

struct Paired {
    std::span<const double> x, y;
    std::size_t n = 0;
};

Paired paired(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    return {x.first(n), y.first(n), n};
}

double co_moment(const Paired& p, const Centre& mx, const Centre& my) {
    double s = 0;
    for (std::size_t i = 0; i < p.n; ++i) s += mx.deviation(p.x[i]) * my.deviation(p.y[i]);
    return s;
}

}  // namespace

void sort_ascending(std::vector<double>& values) {
    if (values.size() < kParallelSortFrom) {
        std::stable_sort(values.begin(), values.end(), analytics::nan_last_less);
    } else {
        tbb::parallel_sort(values.begin(), values.end(), analytics::nan_last_less);
    }
}

std::vector<double> sorted_copy(std::span<const double> values) {
    std::vector<double> out(values.begin(), values.end());
    sort_ascending(out);
    return out;
}

double median_of_sorted(std::span<const double> sorted) {
    const std::size_t n = sorted.size();
    if (n % 2 == 1) return sorted[n / 2];
    const double a = sorted[n / 2 - 1], b = sorted[n / 2];
    // Halved before adding where the sum alone would pass the largest double.
    const double sum = a + b;
    return std::isinf(sum) && std::isfinite(a) && std::isfinite(b) ? a * 0.5 + b * 0.5 : sum * 0.5;
}

std::optional<double> interpolated_quantile(std::span<const double> sorted, double p) {
    const std::size_t n = sorted.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return sorted[0];
    if (std::isnan(p)) return kRangeStatsNaN;
    p = std::clamp(p, 0.0, 1.0);
    // A typed fraction is the double nearest it, so its position can miss
    // the order statistic it names by an ulp: 0.57 of 101 values is at
    // 56.99999999999999, which read 173.99999999999997 for the 58th of 3,
    // 6, ..., 303. A position within two spacings of doubles of a whole
    // number is that number.
    const double h = vm::snap_scaled(p * static_cast<double>(n - 1), 1.0);
    const double lo = std::floor(h);
    const double hi = std::ceil(h);
    const auto l = static_cast<std::size_t>(lo);
    const auto u = static_cast<std::size_t>(hi);
    if (l == u) return sorted[l];
    const double d = h - lo;
    return d * sorted[u] + (1 - d) * sorted[l];
}

bool approximately_equal(double v, double x) {
    return std::fabs(v - x) < std::max({std::fabs(v), std::fabs(x), 1.0}) * 2.220446049250313e-16;
}

double mean(std::span<const double> values) {
    double sum = 0;
    bool identical = true;
    for (double v : values) {
        sum += v;
        identical = identical && v == values.front();
    }
    // The rounded sum of n copies of a value need not divide back to it
    // (three 0.1 give 0.10000000000000002): identical values are their own
    // mean, so their deviations, and every spread built on them, are
    // exactly 0.
    if (identical && !values.empty()) return values.front();
    const double n = static_cast<double>(values.size());
    // A sum past the largest double need not be a mean past it.
    if (std::isinf(sum)) {
        double scaled = 0;
        for (double v : values) scaled += v / n;
        if (std::isfinite(scaled)) return scaled;
    }
    return sum / n;
}

double variance_of(std::span<const double> values, std::size_t divisor) {
    const Centre m = centre_of(values);
    return sum_of_squares(values, m) / static_cast<double>(divisor) * m.unit * m.unit;
}

double standard_deviation_of(std::span<const double> values, std::size_t divisor) {
    const Centre m = centre_of(values);
    return spread_in_units(values, m, divisor) * m.unit;
}

std::optional<double> coefficient_of_variation(std::span<const double> values) {
    if (values.size() < 2) return std::nullopt;
    const Centre m = centre_of(values);
    if (m.m == 0) return std::nullopt;
    return sample_sd(values, m) / m.m * 100;
}

std::optional<double> median_absolute_deviation(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    const double median = median_of_sorted(sorted_copy(values));
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double v : values) deviations.push_back(std::fabs(v - median));
    sort_ascending(deviations);
    return median_of_sorted(deviations);
}

std::optional<double> interquartile_range(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    const std::vector<double> s = sorted_copy(values);
    return *interpolated_quantile(s, 0.75) - *interpolated_quantile(s, 0.25);
}

std::optional<double> covariance(std::span<const double> x, std::span<const double> y) {
    const Paired p = paired(x, y);
    if (p.n < 2) return std::nullopt;
    const Centre mx = centre_of(p.x);
    const Centre my = centre_of(p.y);
    return co_moment(p, mx, my) / static_cast<double>(p.n - 1) * mx.unit * my.unit;
}

std::optional<double> covariance_population(std::span<const double> x, std::span<const double> y) {
    const Paired p = paired(x, y);
    if (p.n == 0) return std::nullopt;
    const Centre mx = centre_of(p.x);
    const Centre my = centre_of(p.y);
    return co_moment(p, mx, my) / static_cast<double>(p.n) * mx.unit * my.unit;
}

std::optional<double> pearson(std::span<const double> x, std::span<const double> y) {
    const Paired p = paired(x, y);
    if (p.n < 2) return std::nullopt;
    const Centre mx = centre_of(p.x);
    const Centre my = centre_of(p.y);
    const double sxx = sum_of_squares(p.x, mx);
    const double syy = sum_of_squares(p.y, my);
    if (sxx == 0 || syy == 0) return std::nullopt;
    return co_moment(p, mx, my) / (std::sqrt(sxx) * std::sqrt(syy));
}

std::optional<double> standard_error_of_estimate(std::span<const double> y, std::span<const double> x) {
    const Paired p = paired(y, x);  // p.x holds y, p.y holds x
    if (p.n <= 2) return std::nullopt;
    const double n = static_cast<double>(p.n);
    const Centre my = centre_of(p.x);
    const Centre mx = centre_of(p.y);
    const double syy = sum_of_squares(p.x, my);
    const double sxx = sum_of_squares(p.y, mx);
    const double sxy = co_moment(p, my, mx);
    const double r = (sxx == 0 || syy == 0) ? 0.0 : sxy / (std::sqrt(sxx) * std::sqrt(syy));
    // Sxy / Sxx written through r: a constant x gives 0 * infinity, NaN.
    const double slope = (std::sqrt(syy / n) / std::sqrt(sxx / n)) * r;
    // y - (my + slope (x - mx)) taken as the difference of the deviations,
    // so the residual is not rounded at the scale of the values. The slope
    // is in units of y per unit of x, so the residuals are in units of y.
    double sse = 0;
    for (std::size_t i = 0; i < p.n; ++i) {
        const double e = my.deviation(p.x[i]) - slope * mx.deviation(p.y[i]);
        sse += e * e;
    }
    return std::sqrt(sse / (n - 2)) * my.unit;
}

std::optional<double> standard_score(double x, std::span<const double> values) {
    if (values.size() < 2) return std::nullopt;
    const Centre m = centre_of(values);
    const double sd = spread_in_units(values, m, values.size() - 1);
    if (sd == 0) return std::nullopt;
    return m.deviation(x) / sd;
}

std::optional<double> skewness_population(std::span<const double> values) {
    return standardised_moment(values, 3, 0);
}

std::optional<double> kurtosis_population(std::span<const double> values) {
    return standardised_moment(values, 4, 3);
}

std::optional<double> rank_of(double x, std::vector<double>& values, RankKind kind) {
    if (values.empty()) return std::nullopt;
    sort_ascending(values);
    std::size_t first = values.size();
    std::size_t last = 0;
    double positions = 0;
    std::size_t matches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!approximately_equal(values[i], x)) continue;
        if (first == values.size()) first = i;
        last = i;
        positions += static_cast<double>(i + 1);
        ++matches;
    }
    if (matches == 0) return std::nullopt;
    switch (kind) {
    case RankKind::First: return static_cast<double>(first + 1);
    case RankKind::Last: return static_cast<double>(last + 1);
    case RankKind::Average: return positions / static_cast<double>(matches);
    case RankKind::Percent: return static_cast<double>(first) / static_cast<double>(values.size() - 1);
    }
    return std::nullopt;
}

std::optional<double> winsorise(double x, std::span<const double> values, double p) {
    if (values.empty()) return std::nullopt;
    const std::vector<double> s = sorted_copy(values);
    const double q = p / 100;
    const double lo = *interpolated_quantile(s, q);
    const double hi = *interpolated_quantile(s, 1 - q);
    return std::fmin(std::fmax(x, lo), hi);
}

}  // namespace functions::stat
