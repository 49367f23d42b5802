// The centred stacks of a stream layer: its "fill" series aligned on the
// grid of its distinct x values and stacked about zero. The stream mark
// draws these bands and the scale engine sizes the y axis to them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/data/data_column.h"

namespace plotdsl {

// The series colours of a stream, by series index modulo 8: the bands are
// painted in them and the legend shows them.
inline constexpr std::array<std::string_view, 8> kStreamPalette = {
    "#e41a1c", "#377eb8", "#4daf4a", "#984ea3", "#ff7f00", "#a65628", "#f781bf", "#999999"};

struct StreamStack {
    // The distinct finite x values, ascending.
    std::vector<double> grid;
    // The series count; series are numbered in order of first appearance.
    std::size_t series = 0;
    // The band of series s at grid position j, at [s * grid.size() + j].
    std::vector<double> lo;
    std::vector<double> hi;
};

// The series are the "fill" texts, a missing entry being the series
// "series"; when category colours replaced those texts (a "fill_category"
// column holds them) the categories are the series, since a palette shorter
// than the categories repeats its colours. A series without a value at some
// x is 0 there, and of two rows of one series at one x the later counts.
// At each x the stack starts at minus half the total, the first series at
// the bottom. No grid when "x", "y" or "fill" is missing or no x is finite.
StreamStack stream_stack(const DataFrame& data);

// The names of the series `stream_stack` numbers, in their order (empty
// without a "fill" column).
std::vector<std::string> stream_series(const DataFrame& data);

}  // namespace plotdsl
