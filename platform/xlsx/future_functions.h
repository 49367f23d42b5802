// Functions that the workbook file format stores under a prefix because
// they came after its first version: "_xlfn." before each, and
// "_xlfn._xlws." before the worksheet functions FILTER, SORT and PY.
#pragma once

#include <string>
#include <string_view>

namespace xlsx {

// The prefix a function name takes ("_xlfn.", "_xlfn._xlws."), or the empty
// view for a name that needs none. Names match exactly (upper case).
std::string_view future_function_prefix(std::string_view name);

// The formula text (without "=") with the prefix put before every listed
// function name that stands outside double-quoted text and quoted sheet
// names, is written in upper case and is followed directly by "(". A text
// that already holds "_xlfn." is returned unchanged.
std::string prefix_future_functions(std::string_view formula);

}  // namespace xlsx
