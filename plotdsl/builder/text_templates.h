// Texts of a plot that quote live cells: a title written "Revenue {B1}"
// shows what cell B1 displays. Holds the cell reference reader (also used for
// layer parameters that name a cell), the template expander and the word
// wrapping of titles, which estimates widths by counting characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/data/data_source.h"

namespace plotdsl {

// The displayed text of the cell a reference names, or none when the text is
// no reference (the source is then not asked) or the source has no text.
// The reference is trimmed; an optional sheet prefix comes first: a name in
// single quotes (\' inside it is one quote) followed by ":" or "!"; a name
// before the first "!" (without "!", the first "|") when the text begins
// with an ASCII letter and the separator is not its first character; else a
// name before the first ":". Then one cell address: "$" dropped, letters in
// either case, a row of at least 1 with an optional "+".
std::optional<std::string> resolve_cell_ref(std::string_view reference, const DataSource& source);

// The content of the cell such a reference names, as `cell_value` gives it;
// none when the text is no reference.
std::optional<PlotCell> resolve_cell_value(std::string_view reference, const DataSource& source);

namespace resolver {

// Every "{name}" whose name `resolve_cell_ref` reads replaced by the cell's
// text; "{{" and "}}" stand for one brace. An unresolved placeholder stays
// as written, braces included, and a "{" not closed before the next "{" or
// the end is copied as it is.
std::string expand_template(std::string_view text, const DataSource& source);

}  // namespace resolver

// Greedy lines of at most floor(width / (0.55 * font_size)) characters
// (Unicode scalar values; at least 1), words split at Unicode white space
// and joined by one space. A word longer than a line gets a line of its own;
// a text without words gives one empty line.
std::vector<std::string> wrap_words(std::string_view text, float font_size, float width);

}  // namespace plotdsl
