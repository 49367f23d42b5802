// Chart insertion's plot text: the aesthetic lines a layer of a mark gets
// for a list of column ranges. The format bar's chart menu builds its texts
// with these too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorix {

// `key = "value"` and a line feed, the value's backslashes doubled first,
// then its double quotes escaped with a backslash.
std::string mapping_line(std::string_view key, std::string_view value);

// The aesthetic lines of one layer of `mark_name` ("points", "geom_pie")
// over `refs`, the n-th reference to the mark's n-th key; "" for fewer than
// two references, an unknown mark, or a mark that maps no columns.
std::string default_layer_mappings(std::string_view mark_name, const std::vector<std::string>& refs);

}  // namespace vantorix
