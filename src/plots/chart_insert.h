// Chart insertion's plot text: the aesthetic lines a layer of a mark gets
// for a list of column ranges. The format bar's chart menu builds its texts
// with these too.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorix {

class VantorApp;

// `key = "value"` and a line feed, the value's backslashes doubled first,
// then its double quotes escaped with a backslash.
std::string mapping_line(std::string_view key, std::string_view value);

// The aesthetic lines of one layer of `mark_name` ("points", "geom_pie")
// over `refs`, the n-th reference to the mark's n-th key; "" for fewer than
// two references, an unknown mark, or a mark that maps no columns.
std::string default_layer_mappings(std::string_view mark_name, const std::vector<std::string>& refs);

// The same, knowing which references hold texts: a line, spline or smooth
// draws one curve per distinct stroke, so a column of numbers or dates
// there (a value of its own on every row) would leave a point per curve;
// it is mapped to the stroke only when it holds texts (categories).
std::string default_layer_mappings(std::string_view mark_name, const std::vector<std::string>& refs,
                                   const std::function<bool(std::string_view ref)>& reads_as_text);

// The aesthetic lines of a new layer of `mark_name` over the active
// sheet's selected columns.
std::string selected_layer_mappings(const VantorApp& app, std::string_view mark_name);

}  // namespace vantorix
