// Conversions of doubles to integers that stop at the integer's limits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace sheetcore {

// Truncation towards zero, saturating at the 64-bit limits (NaN gives 0).
inline std::int64_t saturating_trunc(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

}  // namespace sheetcore
