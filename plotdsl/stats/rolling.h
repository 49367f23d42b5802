// The rolling stat: each y replaced by an aggregate (mean, sum, min, max or
// standard deviation) of the finite values of a trailing window of rows.
#pragma once

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// "x" (the x values as they are) and "y" (the aggregate over rows
// i - window + 1 .. i, NaN with fewer than `min_periods` finite values),
// rows in their order and cut to the shorter column. "sum", "min", "max"
// and "sd" choose their aggregate, any other `fun` the mean. Unchanged
// without "x" or "y"; empty when "x" has no rows.
DataFrame rolling_window(const Rolling& spec, const DataFrame& frame);

}  // namespace plotdsl::stat
