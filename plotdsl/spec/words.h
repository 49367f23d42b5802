// Word matching of the plot language. Words are compared exactly; the few
// that are read leniently (error kinds, date intervals, smoothing methods)
// are trimmed of Unicode white space and ASCII lower-cased first.
#pragma once

#include <string>
#include <string_view>

namespace plotdsl {

// `text` without leading and trailing Unicode White_Space characters.
std::string_view trim_white_space(std::string_view text);

// `text` with the ASCII letters A-Z lower-cased; other bytes unchanged.
std::string ascii_lowercase(std::string_view text);

}  // namespace plotdsl
