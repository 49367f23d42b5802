// The stats that draw a generated curve instead of transforming rows: a
// named function sampled over the x range, and the normal-theory
// confidence ellipse of the (x, y) points.
#pragma once

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// "x" (n >= 2 equally spaced points over `range`, else over the finite x)
// and "y" = the curve: "sqrt", "sin", "cos", "exp", "log"/"ln",
// "linear:a:b" (a + b x), "power:c:e" (c x^e), anything else x². Empty
// without a usable range.
DataFrame function_curve(const Function& spec, const DataFrame& frame);

// "x" and "y" of the ellipse at `level` (segments + 1 points, the last
// closing the outline); empty without "x" or "y" or with fewer than three
// finite points.
DataFrame confidence_ellipse(const Ellipse& spec, const DataFrame& frame);

}  // namespace plotdsl::stat
