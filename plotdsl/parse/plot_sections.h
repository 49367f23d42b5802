// The section readers of a plot document's top level: canvas, aesthetics,
// layers, coordinates, facets, scales, theme, and the checks run after
// reading. plot_parse applies them to a whole document; the figure reader
// and the editor-tolerant reader apply them to their own sections.
#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "platform/core/result.h"
#include "plotdsl/model/plot_spec.h"

namespace plotdsl {

// The text of the error for a `layer` that is not an array.
inline constexpr std::string_view kLayerNotArray = "'layer' must be an array (use [[layer]])";

// One top-level key of a plot document, by the rules of the top-level key
// table. Unknown keys change nothing; the misspellings "layers", "scales",
// "themes" and "subplots" add a warning. Fails for the errors that end
// reading (a bad layer, a `layer` that is not an array, an aesthetic or
// theme setting with no value form).
platform::Result<void> apply_top_level_key(PlotSpec& spec, std::string_view key, const toml::node& value);

// The whole top level: the root's keys in ascending byte order, from the
// default PlotSpec. A root that is not a table fails with "document must be
// a TOML table". The post-read checks are not run.
PlotParseResult read_plot_tree(const toml::node& root);

// One key of the `canvas` or `plot` table (not `x` or `y`); a value of the
// wrong type or an unknown word leaves the field as it was.
void apply_canvas_key(PlotSpec& spec, std::string_view key, const toml::node& value);

// A whole `canvas` or `plot` value: its canvas keys, then its `x` and `y`
// texts that read as sheet ranges, mapped globally as X and Y.
void read_canvas(PlotSpec& spec, const toml::node& value);

// Only the `x` and `y` texts of a `canvas` or `plot` table that read as
// sheet ranges, mapped globally as X and Y.
void read_canvas_refs(PlotSpec& spec, const toml::node& value);

// Whether apply_top_level_key gives the key a meaning (the misspellings
// it only warns about are not among them).
bool is_top_level_key(std::string_view key);

// An axis title: a text, a table of text, font size, rotation and alpha, or
// anything else (an empty title).
AxisLabel read_axis_label(const toml::node& value);

// The global `aes` table, merged into spec.aes in key order; a value that is
// not a table adds nothing.
platform::Result<void> read_global_aes(PlotSpec& spec, const toml::node& value);

// The `layer` array, every element through read_layer; the first failing
// layer ends the read with its message.
platform::Result<std::vector<LayerSpec>> read_layers(const toml::node& value);

// Coordinates from `coord`/`cartesian`, `flip` and `geo` sections; a value
// that is not a table gives the variant's defaults.
CoordCartesian read_cartesian(const toml::node& value);
CoordFlip read_flip(const toml::node& value);
CoordGeo read_geo(const toml::node& value);

// `facet` / `facet_wrap`: `ncol`, `nrow` and the variable `facets` (or
// `vars`), a text or an array of texts; a value that is not a table gives
// a wrap without a variable.
FacetWrap read_facet_wrap(const toml::node& value);

// `facet_grid`: the row and column variables `rows` (or `row`) and `cols`
// (or `col`); any other value gives a grid without variables.
FacetGrid read_facet_grid(const toml::node& value);

// `facet` / `facet_wrap` as written: a wrap over its variable, or, when it
// names none but rows or columns, the grid of those.
Facet read_facet(const toml::node& value);

// The `scale` table: axis hiding, extra y axes and scale entries.
void read_scale_table(PlotSpec& spec, const toml::node& value);

// The `theme` value: a name, or a table of a base name and overrides.
platform::Result<void> read_theme(PlotSpec& spec, const toml::node& value);

// Warnings about the removed `color`/`colour` aesthetic and parameter.
void check_removed_colour(PlotSpec& spec);

// Warnings about layers with nothing on either axis; run after
// check_removed_colour so these come last.
void check_empty_layers(PlotSpec& spec);

}  // namespace plotdsl
