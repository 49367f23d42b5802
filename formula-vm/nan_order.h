// Orderings of doubles that stay strict weak orderings when a value is NaN
// (a cell holding "nan" reads as one): every NaN sorts after every number and
// NaNs are equivalent among themselves. Plain < is no ordering once a NaN is
// present, and handing it to a library sort is undefined behaviour.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace vm {

// Ascending, NaN last.
struct NanLastLess {
    bool operator()(double a, double b) const {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    }
};

// Descending, NaN still last.
struct NanLastGreater {
    bool operator()(double a, double b) const {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a > b;
    }
};

// Stable sorts with the orderings above; equal numbers (0 and -0 among them)
// keep their order.
inline void sort_ascending(std::span<double> values) { std::stable_sort(values.begin(), values.end(), NanLastLess{}); }
inline void sort_descending(std::span<double> values) {
    std::stable_sort(values.begin(), values.end(), NanLastGreater{});
}

}  // namespace vm
