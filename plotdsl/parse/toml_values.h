// Reading values out of the strict TOML tree (toml++): numbers, saturating
// counts, pairs, text lists and the conversion to PlotValue. Every section
// reader of the plot language takes its values through these, so a wrong
// value type reads as absent the same way everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "platform/core/result.h"
#include "plotdsl/model/plot_value.h"
#include "plotdsl/model/saturating.h"
#include "plotdsl/model/scale_spec.h"

namespace plotdsl {

// The message of a value that has no PlotValue form (a date, a time, a
// date-time or a table, also inside an array).
inline constexpr std::string_view kUnsupportedValue = "unsupported TOML value type";

// The node under `key` of a table node; null when `node` is null or not a
// table, or the key is missing.
const toml::node* toml_child(const toml::node* node, std::string_view key);

// The text of a string node; null for anything else.
const std::string* toml_text(const toml::node* node);

// A boolean node's value.
std::optional<bool> toml_bool(const toml::node* node);

// An integer (converted to a 64-bit float) or a float.
std::optional<double> toml_number(const toml::node* node);

// A number read as a saturating count.
std::optional<std::uint64_t> toml_count(const toml::node* node);

// A number as a 32-bit float.
std::optional<float> toml_float32(const toml::node* node);

// An angle in degrees as a 32-bit float; none for NaN or a value beyond
// the float range, which no label can be turned by.
std::optional<float> toml_angle(const toml::node* node);

// An array of exactly two numbers.
std::optional<NumberPair> toml_pair(const toml::node* node);

// A text gives a list of that text; an array its text elements in order
// (others skipped); anything else, also null, the empty list.
std::vector<std::string> toml_text_list(const toml::node* node);

// Text to Text, integer and float to Number, boolean to Bool, array to List
// of its converted elements; a date, time, date-time or table fails with
// kUnsupportedValue.
platform::Result<PlotValue> to_plot_value(const toml::node& node);

}  // namespace plotdsl
