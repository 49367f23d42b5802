// collect_hit_regions: the rectangles in which the pointer hovers over one
// data row, taken from the finished primitive tree of a plot.
#pragma once

#include <vector>

#include "plotdsl/draw/primitives.h"

namespace plotdsl {

// Walks `primitives` depth-first in painting order. Every data-row group
// with a hover serial and at least one child appends one region, before its
// children are visited, from its first child: a Rect as it is, a Circle's
// bounding square grown by 2, a Line's bounding box grown by
// max(3, stroke width / 2); any other first child gives no region.
void collect_hit_regions(const std::vector<Primitive>& primitives, std::vector<HitRegion>& out);

}  // namespace plotdsl
