// assign_clip_id: gives a panel's clip rectangle to the primitives a layer
// drew in it. A clip already set (kNeverClip included) is never changed, so
// the first assignment wins and builders may clip or exempt their own shapes.
#pragma once

#include <cstdint>
#include <vector>

#include "plotdsl/draw/primitives.h"

namespace plotdsl {

// Sets `clip` to `id` on every primitive without one, descending into
// groups. A Rect without fill (a frame drawn by stroke alone) stays
// unclipped; clip rectangles and the groups themselves carry no clip.
void assign_clip_id(std::vector<Primitive>& primitives, std::uint32_t id);

}  // namespace plotdsl
