// Gaussian kernel density estimates: the density stat (one curve over all
// finite x, 512 grid points) and the violin stat (one curve of y per x
// category, 128 points, scaled to its peak). The violin mark estimates its
// own curves with another bandwidth rule and grid (kde_bandwidth.h); the
// two are kept apart on purpose.
#pragma once

#include "plotdsl/data/data_column.h"

namespace plotdsl::stat {

// "x" (512 points from min - 3h to max + 3h) and "density", with
// h = 1.06 sd n^-0.2 (1.0 when all values are equal); unchanged without
// "x", empty with fewer than two finite values.
DataFrame density_curve(const DataFrame& frame);

// "x" (Text: the category), "y" (128 points per category), "density" and
// "scaled" (density over the category's peak), categories in byte order of
// their texts (a missing x, a blank among numbers included, is the empty
// text); categories with fewer than two finite y are left out. Unchanged
// without "x" or "y".
DataFrame violin_curves(const DataFrame& frame);

}  // namespace plotdsl::stat
