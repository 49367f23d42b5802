// The numerics of the range statistics on vectors of doubles: the shared
// ascending sort of the order statistics (stable below 50,000 values,
// parallel on the oneTBB pool from there, NaN last), median and
// interpolated quantile of sorted values, dispersion and shape measures,
// paired covariance and fit measures, standard scores, ranks among
// near-equal values and winsorising. A result of none is the function's
// documented failure; the caller picks its error text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace functions::stat {

// Where the ascending sort turns parallel.
inline constexpr std::size_t kParallelSortFrom = 50000;

// Ascending, NaN after all numbers; stable below kParallelSortFrom values.
void sort_ascending(std::vector<double>& values);
std::vector<double> sorted_copy(std::span<const double> values);

// The middle of a non-empty sorted vector, or the mean of its two middle
// values as (a + b) * 0.5, halved before adding where a + b overflows.
double median_of_sorted(std::span<const double> sorted);

// d * x[hi] + (1 - d) * x[lo] at h = p * (n - 1), lo = floor(h), hi =
// ceil(h), d = h - lo; none for no values, the value itself for one. An h
// within two spacings of doubles of a whole number is taken as that
// number. A p outside [0, 1] reads the nearer end; a NaN p gives NaN.
std::optional<double> interpolated_quantile(std::span<const double> sorted, double p);

// |v - x| < max(|v|, |x|, 1) * machine epsilon.
bool approximately_equal(double v, double x);

// Sum / n, summed left to right; identical values give that value, and a
// sum past the largest double the sum of the values each divided by n.
double mean(std::span<const double> values);

// The sum of the squared deviations from the mean over `divisor` (n - 1
// or n), and its square root; each deviation from the rounded mean is
// corrected by the mean of those differences, so that the rounding of the
// mean does not enter, and counted in a power of two near the largest
// where its square would leave the range of doubles. 0 for identical
// values.
double variance_of(std::span<const double> values, std::size_t divisor);
double standard_deviation_of(std::span<const double> values, std::size_t divisor);

// Sample standard deviation / mean * 100; none below 2 values or for mean 0.
std::optional<double> coefficient_of_variation(std::span<const double> values);
// Median absolute deviation from the median, unscaled; none when empty.
std::optional<double> median_absolute_deviation(std::span<const double> values);
// Quantile 0.75 minus quantile 0.25; none when empty.
std::optional<double> interquartile_range(std::span<const double> values);

// Over the first min(|x|, |y|) values paired by position. Sample
// covariance: none below 2 pairs; population covariance: none for no pair.
std::optional<double> covariance(std::span<const double> x, std::span<const double> y);
std::optional<double> covariance_population(std::span<const double> x, std::span<const double> y);
// Pearson's r; none below 2 pairs or when either side has no spread.
std::optional<double> pearson(std::span<const double> x, std::span<const double> y);
// Standard error of the regression of y on x; none up to 2 pairs, NaN for
// a constant x.
std::optional<double> standard_error_of_estimate(std::span<const double> y, std::span<const double> x);

// (x - mean) / sample standard deviation; none below 2 values or without
// spread.
std::optional<double> standard_score(double x, std::span<const double> values);
// Population skewness and excess kurtosis; 0 for one value or no spread,
// none when empty.
std::optional<double> skewness_population(std::span<const double> values);
std::optional<double> kurtosis_population(std::span<const double> values);

// The ranks of x among the values (sorted here in place), 1 for the
// smallest, near-equal values tied: the first, last and mean position, and
// the first 0-based position over n - 1. None without values or a match.
enum class RankKind { First, Last, Average, Percent };
std::optional<double> rank_of(double x, std::vector<double>& values, RankKind kind);

// x clamped to the quantiles at p / 100 and 1 - p / 100; a NaN bound is
// ignored. None when empty.
std::optional<double> winsorise(double x, std::span<const double> values, double p);

}  // namespace functions::stat
