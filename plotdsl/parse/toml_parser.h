// The entry of the plot language: plot_parse reads the text of a plot
// document into a PlotSpec with its warnings, or into one error message.
#pragma once

#include <string_view>

#include "plotdsl/model/figure_spec.h"
#include "plotdsl/model/plot_spec.h"

namespace plotdsl {

// Strict about the document's shape, lenient about its content: a TOML
// syntax error (the TOML parser's own message, with its position), a root
// that is not a table, a `layer` that is not an array, a bad layer or a
// value with no PlotValue form end reading with one message; unknown keys,
// wrong value types and unknown words leave the defaults. No state is kept
// between calls.
PlotParseResult plot_parse(std::string_view text);

// The text of the error for a subplot that is not a table.
inline constexpr std::string_view kSubplotNotTable = "each [[subplot]] must be a table";

// Whether a document is read as a figure: it holds "[[subplot]]" anywhere.
bool is_figure_text(std::string_view text);

// A figure document: `plot` gives the canvas size, `layout` the grid and
// each `[[subplot]]` table one plot, read with the plot rules of the keys a
// subplot may hold (title, subtitle, background, width, height, legend,
// x_label, y_label, aes, layer, coord, coord_cartesian, coord_flip, geo,
// coord_geo, scale). Without subplots the whole text is one plot, `base`.
FigureParseResult figure_parse(std::string_view text);

}  // namespace plotdsl
