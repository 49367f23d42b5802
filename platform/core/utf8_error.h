// Where a byte string first fails to be UTF-8, as the readers of text files
// report it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "invalid utf-8 sequence of 1 bytes from index 3" (the length of the
// maximal ill-formed prefix), or "incomplete utf-8 byte sequence from
// index 3" when the text ends inside a sequence; empty for well-formed text.
std::string utf8_error_text(std::string_view bytes);

}  // namespace platform
