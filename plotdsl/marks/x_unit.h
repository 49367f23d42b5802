// The pixel width of one x step of the marks that stand a bar on each row
// (bars, waterfall, candlestick, ohlc).
#pragma once

#include <vector>

#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

// The smallest non-zero step between consecutive x values in row order (not
// sorted), measured after the x axis's transform, in pixels along the axis
// x runs on (the vertical one on a flipped panel); without one, the whole
// domain, at least 1 wide, is one step. A domain of no width (or not finite) counts as 1 wide either way,
// so the width stays finite.
float x_unit_pixels(const std::vector<double>& xs, const PanelFrame& panel);

}  // namespace plotdsl
