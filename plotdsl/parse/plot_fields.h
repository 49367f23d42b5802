// Builder fields of the plot editor's form: every field is addressed by a
// `layer_idx` (the plot, the layout and secondary axes, a subplot, a layer
// of a subplot, or a top-level layer) and a dotted key ("appearance.title",
// "layout.gap", "axis.2.label", "aes.x", "params.bins"). One grammar serves
// both directions: builder_field_value reads a field's text,
// set_builder_field writes a new one into the state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "plotdsl/parse/plot_state.h"

namespace plotdsl {

// The plot as a whole (all 64 bits set).
inline constexpr std::uint64_t PLOT_TARGET = ~std::uint64_t{0};
// The layout and the secondary y axes: 0xFFFFFFF0, the upper half zero.
inline constexpr std::uint64_t LAYOUT_TARGET = 4294967280u;
// Subplot s: SUBPLOT_TARGET_BASE + s, s below 10,000.
inline constexpr std::uint64_t SUBPLOT_TARGET_BASE = 268435456u;
// Layer l of subplot s: SUBPLOT_LAYER_TARGET_BASE + s * 1000 + l, below
// SUBPLOT_LAYER_TARGET_BASE + 10,000,000.
inline constexpr std::uint64_t SUBPLOT_LAYER_TARGET_BASE = 536870912u;

inline constexpr std::uint64_t subplot_target(std::uint64_t s) { return SUBPLOT_TARGET_BASE + s; }
inline constexpr std::uint64_t subplot_layer_target(std::uint64_t s, std::uint64_t l) {
    return SUBPLOT_LAYER_TARGET_BASE + s * 1000 + l;
}

// A layer's "palette" text split at its first comma into (category column,
// colour column), both trimmed; without a comma the whole is the category.
std::pair<std::string, std::string> split_palette(std::string_view text);

// The current text of a field; "" for a field without a value or an
// address that names nothing. Never changes the state.
std::string builder_field_value(const PlotState& state, std::uint64_t layer_idx, std::string_view key);

// How a field edit reaches the plot.
enum class FieldCommit {
    // At once.
    Immediate,
    // After the typing pauses: the four plot titles.
    Delayed,
};

// Writes `value` into the field. An address or key that names nothing
// leaves the state as it is; the result still says how to commit, since a
// write-back always regenerates the plot text.
FieldCommit set_builder_field(PlotState& state, std::uint64_t layer_idx, std::string_view key, std::string value);

}  // namespace plotdsl
