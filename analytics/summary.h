// Summary statistics of samples: the quantile of an ascending-sorted sample
// by linear interpolation between its order statistics, as the binning and
// summary tools read it.
#pragma once

#include <span>

namespace analytics {

// The q-quantile of `sorted` (ascending): NaN for an empty sample, the value
// itself for one value; q is clamped to [0, 1] and a NaN q reads the
// smallest value. Between the order statistics at floor and ceil of
// (n - 1) * q the result is interpolated linearly.
double summary_quantile(std::span<const double> sorted, double q);

}  // namespace analytics
