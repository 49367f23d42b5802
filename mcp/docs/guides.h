// The fixed help texts answered by plot_help (and the plot-language
// resource) and by paper_help.
#pragma once

#include <string_view>

namespace mcp {

// Markdown, beginning with a line feed: the plot language's quick reference.
extern const std::string_view PLOT_DSL_REFERENCE;

// Markdown, beginning with a line feed: writing Typst Papers that embed
// live workbook data.
extern const std::string_view PAPER_GUIDE;

}  // namespace mcp
