// The colour ramp and the grid ranking that the grid marks share (tile,
// heatmap, hex, contour), and the label rules of the marks that write
// values on their own fills (pie, doughnut, heatmap, treemap).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotdsl {

// The largest grid count a layer may ask for (heatmap and hex "bins",
// contour "levels"): larger values are read as this one, so that a typed
// 1e9 neither exhausts memory nor runs for ever.
inline constexpr std::uint64_t kGridCountCap = 1000;

// A colour text as three channels in 0..255, read with the choropleth's
// reader; anything but six hexadecimal digits (after blanks and leading
// '#'s) reads as mid grey.
std::array<float, 3> ramp_rgb(std::string_view text);

// The colour at `t` between `low` and `high`: each channel interpolated in
// single precision, rounded half away from zero and clamped to 0..255 (a
// NaN channel gives 0), as "#rrggbb" in lower case.
std::string gradient_color(std::string_view low, std::string_view high, float t);

// The finite values, sorted ascending, keeping a value only when it lies at
// least `tolerance` above the last kept one.
std::vector<double> distinct_values(const std::vector<double>& values, double tolerance);

// The first position k of a `distinct_values` list with
// |list[k] - value| < tolerance, found by binary search; none without one.
std::optional<std::size_t> distinct_index(const std::vector<double>& list, double value, double tolerance);

// The colour of text drawn on `fill`: white on a dark six-digit hex colour
// (luma below 0.5), else `dark`. Leading '#'s are dropped; named colours
// and short forms get `dark`.
std::string contrast_text_color(std::string_view fill, std::string_view dark);

// A short display text of a number: three significant digits, whole
// numbers from 1000 up rounded to them (98765 gives 98800), smaller ones
// with trailing zeros dropped (12.345 gives 12.3, 999.7 gives 1000); "0"
// for either zero and the empty text for NaN and infinities.
std::string format_value_sig3(double value);

}  // namespace plotdsl
