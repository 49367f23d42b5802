// Readers of scale entries and scale sections: one entry of the `scale`
// table (`[scale.x]`, `[scale.fill]`, ...) becomes a ScaleSpec or nothing,
// an entry `yN` an ExtraAxisSpec; the field readers also serve the older
// top-level sections (`x_axis`, `scale_fill_brewer`, ...). Reading a scale
// never fails and never warns: a setting of the wrong form reads as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "plotdsl/model/scale_spec.h"

namespace plotdsl {

// The scale of one entry, by aesthetic name and "type"; nothing for an entry
// that is not a table, an unknown aesthetic or an unknown type.
std::optional<ScaleSpec> read_scale(std::string_view aesthetic, const toml::node& value);

// The additional y axis number `index` (2 or more); always a record.
ExtraAxisSpec read_extra_axis(std::uint32_t index, const toml::node& value);

// Field readers: a value that is not a table gives the record of defaults.
AxisOptions read_axis_options(const toml::node& value);
// A date axis's `limits` are two day numbers, each written as a number, a
// TOML date or date-time, or a text YYYY-MM-DD.
DateAxisOptions read_date_axis_options(const toml::node& value);
DiscreteAxisOptions read_discrete_axis(const toml::node& value);
BrewerOptions read_brewer(const toml::node& value);
ColourGradient read_colour_gradient(const toml::node& value);
ColourSteps read_colour_steps(const toml::node& value);

// The text list under `key` of a table (empty for anything else).
std::vector<std::string> read_text_list(const toml::node& table, std::string_view key);

// The pair under `key` of a table (absent for anything else).
std::optional<NumberPair> read_pair(const toml::node& table, std::string_view key);

// A date-break word, trimmed of white space and ASCII lower-cased: "d",
// "day", "days" give Day, and so on; anything else (also "m") gives None.
DateInterval parse_date_interval(std::string_view word);

}  // namespace plotdsl
