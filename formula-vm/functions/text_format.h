// Number-to-text formatting of the text family: TEXT shows a date or time
// through a code with date or time parts, and a number through its code's
// first section (decimals, grouping, leading zeros, percent, the literal
// text around the digits); FIXED and DOLLAR take a decimal count. Numbers
// are written in plain decimal notation rounded on their exact binary
// value, ties to the even digit.
#pragma once

#include "formula-vm/functions/eval.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace functions::text {

// The largest decimal count the three functions write; a larger one fails
// with "#VALUE!".
inline constexpr std::uint64_t kMaxDecimals = 65535;

// x with exactly `decimals` digits after the point ("." as the point, no
// point for 0 decimals, "-" for negative values, "-0.00" for a negative
// value that rounds to zero); "NaN", "inf" and "-inf" for the values that
// are not finite.
std::string fixed_decimals(double x, std::uint64_t decimals);

// Thousands separators in the integer part of a written number.
std::string group_thousands(std::string_view written);

// TEXT, FIXED or DOLLAR; none for any other name.
std::optional<EvalResult> number_text(std::string_view name, const std::vector<CallArg>& args,
                                      const EvalContext& ctx, const LazyArgs& lazy);

}  // namespace functions::text
