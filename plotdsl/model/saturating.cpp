#include "plotdsl/model/saturating.h"

#include <cmath>
#include <limits>

namespace plotdsl {

std::uint64_t saturating_count(double value) {
    // 2^64 is exactly representable; every double below it converts safely.
    constexpr double limit = 18446744073709551616.0;
    if (!(value > 0.0)) return 0;  // negative, zero and NaN
    if (value >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::int64_t saturating_i64(double value) {
    // -2^63 and 2^63 are exactly representable.
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int8_t saturating_direction(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -128.0) return -128;
    if (value >= 127.0) return 127;
    return static_cast<std::int8_t>(value);
}

std::uint32_t saturating_u32(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

float to_float32(double value) {
    constexpr double max = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float: from there on
    // round-to-nearest gives infinity.
    constexpr double overflow = max + 0x1p103;
    if (std::isfinite(value) && std::fabs(value) > max) {
        const float big = std::fabs(value) < overflow ? std::numeric_limits<float>::max()
                                                      : std::numeric_limits<float>::infinity();
        return value < 0 ? -big : big;
    }
    return static_cast<float>(value);
}

}  // namespace plotdsl
