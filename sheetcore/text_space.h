// Unicode white space in texts read from users: trimming by the Unicode
// White_Space property over UTF-8, one code point at a time. ASCII case
// folding comes with it from sheetcore/ascii.h.
#pragma once

#include "platform/core/utf8.h"
#include "sheetcore/ascii.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sheetcore {

// One code point of UTF-8 at the front of a non-empty text (platform/core).
using platform::decode_utf8;

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `s` without leading Unicode white space.
std::string_view trim_start(std::string_view s);

// `s` without leading and trailing Unicode white space.
std::string_view trim(std::string_view s);

}  // namespace sheetcore
