// The pixel width of one x step of the marks that stand a bar on each row
// (bars, waterfall, candlestick, ohlc), and the slots of the rows of one x
// that bars and points dodged by group take in its band.
#pragma once

#include <cstddef>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

// The smallest non-zero step between consecutive x values in row order (not
// sorted), measured after the x axis's transform, in pixels along the axis
// x runs on (the vertical one on a flipped panel); without one, the whole
// domain, at least 1 wide, is one step. A domain of no width (or not finite) counts as 1 wide either way,
// so the width stays finite.
float x_unit_pixels(const std::vector<double>& xs, const PanelFrame& panel);

// Each row's slot in the band of its x and the number of slots that band
// is cut into. The groups of the "fill" column (else "group") are numbered
// in order of first appearance (a row without a group text is in the group
// of the empty text) and keep their slot at every x, so a group missing at
// one x leaves its slot empty there. Without a group column the rows
// standing at one x are its groups: the n-th of them takes the n-th slot,
// and a row alone at its x keeps the whole band.
struct DodgeSlots {
    std::vector<std::size_t> slot;
    std::vector<std::size_t> shares;

    // The pixel offset of row i's slot centre from its x, in a band `band`
    // pixels wide.
    float offset(std::size_t i, float band) const {
        const float cut = static_cast<float>(shares[i]);
        return (static_cast<float>(slot[i]) + 0.5f) * (band / cut) - band * 0.5f;
    }
};

// The slots of rows 0 .. rows - 1 (xs holds at least that many).
DodgeSlots dodge_slots(const DataFrame& data, const std::vector<double>& xs, std::size_t rows);

}  // namespace plotdsl
