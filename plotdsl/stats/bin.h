// Equal-width binning of a layer's "x" values, shared by the histogram
// mark, the scale domains and the bin stat so that all three agree on the
// bins: centres, counts and the common width.
#pragma once

#include <cstdint>

#include "plotdsl/data/data_column.h"

namespace plotdsl {

// At most this many bins are made, whatever the layer asks for: a bin
// count such as 1e18 would otherwise exhaust memory.
inline constexpr std::uint64_t kMaxBins = 100000;

// A new frame of three Number columns "x" (bin centres), "count" and
// "width", one row per bin, empty bins included; `bins` 0 counts as 1. Bin
// b holds the values from lo + b width up to the next edge, a value within
// 1e-9 of a bin width below an edge counting as on it; the last bin also
// holds the largest value. Without an "x" column, a copy of
// the data; without a finite x value, a frame without columns; when all
// values are equal, one bin of width 1 at that value.
DataFrame stat_bin(std::uint64_t bins, const DataFrame& data);

}  // namespace plotdsl
