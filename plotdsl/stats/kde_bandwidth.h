// The kernel bandwidth of one group of values (Silverman's rule of thumb),
// shared by the violin mark and the scale domains that make room for its
// density tails.
#pragma once

#include <cstddef>
#include <span>

namespace plotdsl {

// The largest magnitude of the values when it is below 1, else 1 (also for
// values that are all 0): the unit in which a bandwidth floor is taken.
double small_scale(std::span<const double> values);

// h = n^-0.2 * (0.9 * s) * adjust, or 1e-10 when that is not greater than
// 1e-10 times small_scale(values) (NaN included), with s the smaller of the
// sample standard deviation and the interquartile range / 1.34 when both
// are positive, the larger otherwise (the range alone when the deviation is
// NaN). `values` are finite, at least one; `n` is their count.
double kde_bandwidth(std::span<const double> values, std::size_t n, double adjust);

}  // namespace plotdsl
