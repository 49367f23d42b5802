// The smoothing fit of the smooth stat: a least-squares line or a local
// linear regression with tricube weights (loess, one pass), evaluated at
// the data's own x with a pointwise band of z standard errors; and the
// stat itself, which fits each stroke group apart.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// One row per input pair, x ascending (equal x in input order).
struct SmoothFit {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> ymin;
    std::vector<double> ymax;
};

namespace smooth {

enum class Method : std::uint8_t { Linear = 0, Loess = 1 };

// `points` are finite; loess needs at least two of them and takes each
// point's neighbourhood as the ceil(span n) nearest points (span limited
// to [0.05, 1], at least 2), ties at equal distance going to the earlier
// point in x order, then input order. The neighbourhoods are windows of
// the x-sorted points, so a fit costs O(n q) for q neighbours.
SmoothFit compute(std::vector<std::pair<double, double>> points, Method method, double span, double z);

}  // namespace smooth

// The smooth stat: "x", "y", "ymin", "ymax" of the fit over the finite
// pairs, z from `level` (band_critical_value); with a "stroke" column one
// fit per stroke text in order of first appearance (a missing stroke is the
// empty text) and "stroke" (Text) after them. A text x that gives fewer
// than two pairs as numbers (month names) is fitted along its categories'
// positions instead, 0, 1, 2 ... by first appearance as the axis places
// them, each row's category text kept in kXCategoryColumn. Unchanged
// without "x" or "y", or without a stroke column and with fewer than two
// pairs.
DataFrame smooth_fit(const Smooth& spec, const DataFrame& frame);

}  // namespace plotdsl::stat
