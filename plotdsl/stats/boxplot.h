// The box-plot statistic: per x group the quartiles (linear interpolation
// between order statistics), the whisker ends within 1.5 interquartile
// ranges of the box, and the values beyond them as outliers that keep the
// colours of their own rows.
#pragma once

#include "plotdsl/data/data_column.h"

namespace plotdsl::stat::boxplot {

// One row per box: "x" (the category index of a Text x, else the numeric
// x), "ymin", "lower", "middle", "upper", "ymax", and "fill"/"stroke" when
// a box has one; then "outlier_x", "outlier_y" (when there is an outlier)
// and "outlier_fill"/"outlier_stroke" (when an outlier's row has one),
// which have their own length; for a Text x, kXCategoryColumn with each
// box's category text. Unchanged without "x" or "y".
DataFrame compute(const DataFrame& frame);

}  // namespace plotdsl::stat::boxplot
