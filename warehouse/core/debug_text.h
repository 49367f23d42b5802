// Texts in debug notation for log lines: a name in double quotes with
// quotes, backslashes and control characters escaped ("a\"b"), and lists of
// such names in square brackets separated by ", ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace warehouse {

std::string debug_quote(std::string_view text);
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace warehouse
