// The two-dimensional binning stat: the finite (x, y) points counted in a
// grid of equal rectangles spanning them, one row per occupied rectangle.
#pragma once

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// "x", "y" (the rectangle's centre), "count", "width" and "height", rows by
// x bin, then y bin; the maximum falls into the last bin, and an axis
// without spread gets one bin of size 1 at its value. Empty without "x",
// "y" or a finite point.
DataFrame bin_2d(const Bin2d& spec, const DataFrame& frame);

}  // namespace plotdsl::stat
