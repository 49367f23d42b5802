// Float-to-integer conversions that saturate instead of overflowing: values
// are cut toward zero, clamped to the target range, and NaN gives 0.
#pragma once

#include <cstdint>

namespace plotdsl {

// Negative and NaN give 0, 2^64 and above the largest value.
std::uint64_t saturating_count(double value);

std::int64_t saturating_i64(double value);

// Clamped to -128..127.
std::int8_t saturating_direction(double value);

// Clamped to 0..4294967295.
std::uint32_t saturating_u32(double value);

}  // namespace plotdsl
