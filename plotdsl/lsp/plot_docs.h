// The plot language's built-in documentation: Markdown texts for table
// names, values (marks, stats, positions, projections) and keys, shown by
// the source editor's hover and attached to completion items, and the hover
// lookup itself. Names are compared exactly and case-sensitively.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plotdsl/lsp/lsp_types.h"

namespace plotdsl::lsp {

// The text of a table name ("plot", "scale_x_continuous") or of one of the
// map settings written as keys ("region", "lon", ...).
std::optional<std::string_view> section_doc(std::string_view name);

// The text of a mark, stat, position or projection name. The stat texts of
// density and smooth are under "density_stat" and "smooth_stat", the jitter
// position under "jitter_pos": the plain words give the mark texts.
std::optional<std::string_view> value_doc(std::string_view name);

// The text of a key in a section ("", "plot", "aes" or "layer"): fill means
// a mapping in [aes] and a constant in a layer, width the canvas in [plot]
// and the bar width in a layer.
std::optional<std::string_view> key_doc(std::string_view key, std::string_view section);

// The documentation of the word under `cursor`: a header's table, a value,
// a key of the cursor's section, or a table name, first found wins.
std::optional<Hover> plot_hover(std::string_view text, std::size_t cursor);

}  // namespace plotdsl::lsp
