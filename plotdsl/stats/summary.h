// The summary stat: per x group the mean of y with an error bar of one
// standard deviation, one standard error or a Student t confidence
// interval.
#pragma once

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// "x", "y" (the mean), "ymin" and "ymax" (mean -/+ the error), one row per
// group that received a finite y. Text x: groups by first appearance at
// positions 0, 1, 2 ... over the whole column (an empty group keeps its
// position free), each row's category text kept in kXCategoryColumn;
// other x: groups by numeric value, ascending. Unchanged without "x" or "y".
DataFrame summarize(const Summary& spec, const DataFrame& frame);

}  // namespace plotdsl::stat
