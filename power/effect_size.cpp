// Cohen's d and w from data.
#include "power/effect_size.h"

#include <cmath>
#include <vector>

namespace power {
namespace {

struct Moments {
    double n = 0;
    double mean = 0;
    double variance = 0;  // divisor n - 1
};

// The finite values' count, mean and sample variance; none below 2 values.
std::optional<Moments> moments(std::span<const double> values) {
    std::vector<double> finite;
    finite.reserve(values.size());
    for (double v : values) {
        if (std::isfinite(v)) finite.push_back(v);
    }
    if (finite.size() < 2) return std::nullopt;
    double sum = 0;
    bool identical = true;
    for (double v : finite) {
        sum += v;
        identical = identical && v == finite.front();
    }
    const double n = static_cast<double>(finite.size());
    // Identical values are their own mean: the rounded sum of three 0.1
    // divides back to 0.10000000000000002, and that leaves a spread where
    // there is none.
    const double mean = identical ? finite.front() : sum / n;
    double ss = 0;
    for (double v : finite) ss += (v - mean) * (v - mean);
    return Moments{n, mean, ss / (n - 1)};
}

}  // namespace

std::optional<double> cohen_d_one_sample(std::span<const double> values) {
    const auto m = moments(values);
    if (!m || m->variance == 0) return std::nullopt;
    return m->mean / std::sqrt(m->variance);
}

std::optional<double> cohen_d_pooled(std::span<const double> first, std::span<const double> second) {
    const auto a = moments(first);
    const auto b = moments(second);
    if (!a || !b) return std::nullopt;
    const double pooled = ((a->n - 1) * a->variance + (b->n - 1) * b->variance) / (a->n + b->n - 2);
    if (pooled == 0) return std::nullopt;
    return (a->mean - b->mean) / std::sqrt(pooled);
}

std::optional<double> cohen_w(std::span<const double> observed, std::span<const double> expected) {
    if (observed.empty() || observed.size() != expected.size()) return std::nullopt;
    double total_o = 0;
    double total_e = 0;
    for (double o : observed) total_o += o;
    for (double e : expected) total_e += e;
    if (!(total_o > 0 && total_e > 0)) return std::nullopt;
    double sum = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double pe = expected[i] / total_e;
        if (!(pe > 0)) return std::nullopt;
        const double diff = observed[i] / total_o - pe;
        sum += diff * diff / pe;
    }
    return std::sqrt(sum);
}

}  // namespace power
