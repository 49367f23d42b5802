// Column names in an assistant's plot text: every value that stands where a
// data reference belongs (the aes tables, the plot table, each layer with
// its tooltip and hover tables, and the subplots at every depth) and equals
// a sheet's header text exactly becomes that column's whole range (B:B).
// The text is read into the TOML library's tree (tables in key order) and
// written back; text that does not parse or cannot be written comes back
// unchanged, so the plot language's own reader reports its faults.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "src/assistant/tool_records.h"

namespace vantorix {

// Header text -> whole-column range.
using PlotReferenceMap = std::map<std::string, std::string, std::less<>>;

namespace mcp_plot_resolve {

// The reference places of one document table (the root first), rewritten in
// place; only texts whose whole value is a key of `refs` change.
void resolve(toml::table& table, const PlotReferenceMap& refs);
// The twenty reference keys of one table ("x", "y", "fill", ...).
void resolve_reference_keys(toml::table& table, const PlotReferenceMap& refs);
// Every entry of an aes table.
void resolve_aes_table(toml::table& table, const PlotReferenceMap& refs);

}  // namespace mcp_plot_resolve

// The header map of a sheet: each first-row text, trimmed, that one column
// alone bears, to that column's range. A typed text counts, else the header
// of a sheet loaded from data.
PlotReferenceMap plot_header_map(const DataTable& sheet);

// The plot text with its column names rewritten; an exact copy when the
// sheet has no usable header, or the text does not parse or write.
std::string resolve_plot_header_names(const DataTable& sheet, std::string_view toml_text);

}  // namespace vantorix
