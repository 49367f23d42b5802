// The mean and the sample standard deviation of a stat's finite values,
// finite and correct for numbers near the ends of the double range: a sum
// of values near 1e308 overflows, and squares of deviations beyond 1e154
// overflow or below 1e-154 vanish, where the values themselves are fine.
#pragma once

#include <span>

namespace plotdsl::stat {

// The sum of the values over their count, or, when that sum overflows, the
// sum of each value over the count. NaN for no values.
double finite_mean(std::span<const double> values);

// sqrt(sum (v - mean)^2 / (n - 1)) for n >= 2 values; the deviations are
// scaled by the largest of them when their squares would overflow or
// underflow. NaN for fewer than two values.
double sample_sd(std::span<const double> values, double mean);

// A power of two by which the finite values may all be multiplied so that
// their sum (of magnitudes) is finite: 1 when it already is, else one that
// brings the largest below 1. Shares of the sum keep their digits, as the
// products are exact.
double finite_sum_scale(std::span<const double> values);

}  // namespace plotdsl::stat
