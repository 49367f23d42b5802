// The filter popup of a pivot's field (the chip of its Filters slot): the
// distinct values the popup lists, read from the pivot's source range once
// when it opens, and which of them a search leaves visible. VantorApp's four
// press handlers (toggle, "(Select all)", a value row, "Clear filter") edit
// the pivot's filter through these and apply it (pivot_filter.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datatable/model/pivots.h"

namespace vantorix {

// The distinct texts of the filter's field column below the header row
// (`source_row_start`) to the range's last row, sorted by bytes; empty
// texts stay. The field column is the first one of the range whose name
// is `field`: its header text, or its letters when that is empty or
// missing. Nothing when no column is named so or the range holds no rows.
std::vector<std::string> pivot_filter_values(const std::vector<std::vector<std::string>>& rows,
                                             const datatable::PivotConfig& config, std::string_view field);

// The listed values that hold the search text, both fully lower-cased
// (Unicode); all of them for an empty search.
std::vector<std::string> visible_filter_values(const std::vector<std::string>& values, std::string_view search);

}  // namespace vantorix
