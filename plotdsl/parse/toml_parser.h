// The entry of the plot language: plot_parse reads the text of a plot
// document into a PlotSpec with its warnings, or into one error message.
#pragma once

#include <string_view>

#include "plotdsl/model/plot_spec.h"

namespace plotdsl {

// Strict about the document's shape, lenient about its content: a TOML
// syntax error (the TOML parser's own message, with its position), a root
// that is not a table, a `layer` that is not an array, a bad layer or a
// value with no PlotValue form end reading with one message; unknown keys,
// wrong value types and unknown words leave the defaults. No state is kept
// between calls.
PlotParseResult plot_parse(std::string_view text);

}  // namespace plotdsl
