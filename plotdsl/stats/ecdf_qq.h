// The stats that sort one sample and pair each value with a probability:
// the empirical cumulative distribution and the normal quantile-quantile
// points.
#pragma once

#include "plotdsl/data/data_column.h"

namespace plotdsl::stat {

// "x" (the finite x, ascending) and "y" = (i + 1) / n, equal values kept as
// successive steps; unchanged without "x", empty without a finite value.
DataFrame cumulative(const DataFrame& frame);

// "x" (theoretical normal quantiles at (i - 0.375) / (n + 0.25), by the
// Abramowitz and Stegun approximation 26.2.23) and "y" (the sorted
// sample) of "sample", else "x"; unchanged without either, empty with
// fewer than two finite values.
DataFrame qq_points(const DataFrame& frame);

}  // namespace plotdsl::stat
