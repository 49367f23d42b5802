// The order the statistics sort samples in: ascending by value with every
// NaN after all numbers. Plain less-than is no strict weak order once a NaN
// is present, and the standard sorts may then read past the end of the
// range; this comparator is one, so any sort stays inside its range and
// NaN cells end up last.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace analytics {

// a before b: a < b, or a is a number and b a NaN. NaNs are equivalent to
// each other, and -0 to +0.
inline bool nan_last_less(double a, double b) {
    if (std::isnan(b)) return !std::isnan(a);
    return a < b;
}

// a before b in descending order, NaN still last.
inline bool nan_last_greater(double a, double b) {
    if (std::isnan(b)) return !std::isnan(a);
    return a > b;
}

// Stable ascending sort, NaN last: equal values keep their input order.
inline void sort_nan_last(std::span<double> values) {
    std::stable_sort(values.begin(), values.end(), nan_last_less);
}

// Stable descending sort, NaN still last.
inline void sort_descending_nan_last(std::span<double> values) {
    std::stable_sort(values.begin(), values.end(), nan_last_greater);
}

}  // namespace analytics
