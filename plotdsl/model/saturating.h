// Narrowing float conversions that cannot overflow: to integers, values are
// cut toward zero, clamped to the target range, and NaN gives 0; to 32-bit
// floats, values beyond the range become infinities.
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

// The nearest 32-bit float, rounding to nearest; beyond its range, the
// infinity of that sign (a plain cast would be undefined there).
float to_float32(double value);

}  // namespace plotdsl
