// The stream mark: the series of the "fill" column stacked along a common
// grid of x values and centred about zero, each a filled band in the next
// colour of a fixed list of eight.
#pragma once

#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"
#include "plotdsl/stats/stream_stack.h"

namespace plotdsl {

namespace mark::stream {
// One polygon per series in order of first appearance (a missing "fill"
// entry is the series "series"): its upper edge left to right, then its
// lower edge back. A series without a value at some x is 0 there, and of
// two rows of one series at one x the later counts.
std::vector<Primitive> build(float opacity, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::stream
}  // namespace plotdsl
