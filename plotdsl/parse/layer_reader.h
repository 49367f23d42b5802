// Readers of layers and aesthetic tables: one element of a document's
// `layer` array becomes a LayerSpec or the message that ends reading, and an
// `aes` table becomes aesthetic mappings (a text that reads as a sheet range
// maps that range, any other value is a constant).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "platform/core/result.h"
#include "plotdsl/model/aes.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl {

// The mappings of an `aes` table in key order; an entry with no PlotValue
// form fails the read with "unsupported TOML value type".
platform::Result<std::vector<std::pair<AesKey, AesValue>>> read_aes_entries(const toml::table& table);

// A value as a mapping: a text that reads as a sheet range is a Range,
// anything else a Literal (failing as to_plot_value does).
platform::Result<AesValue> to_aes_value(const toml::node& value);

// One element of the `layer` array. Failures, which end the document read:
// "each layer must be a table", "missing required field: mark", "'mark' must
// be a string", "unknown layer type: <mark>", "unsupported TOML value type".
platform::Result<LayerSpec> read_layer(const toml::node& element);

// One entry of a layer table applied to `layer`, for a reader that visits
// the entries in an order of its own (read_layer takes key order, the
// editor-tolerant reader document order); the mark is the caller's.
// `table` is empty for an entry of the layer table itself, or "aes" or
// "params" for an entry of that sub-table. An entry replaces what an earlier
// one set, except that a constant of an `aes` table never displaces a mapped
// range. A value with no PlotValue form fails with kUnsupportedValue and
// leaves `layer` as it was.
platform::Result<void> apply_layer_entry(LayerSpec& layer, std::string_view table, std::string_view key,
                                         const toml::node& value);

// Completes a layer once all its entries are applied: the stat takes its
// options from the finished parameters.
void finish_layer(LayerSpec& layer);

}  // namespace plotdsl
