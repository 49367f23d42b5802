// UTF-8 checks shared by the readers of files and protocol bytes: whether a
// byte string is well-formed UTF-8, and its display form with every
// ill-formed sequence replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valid(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by one U+FFFD,
// the way text viewers show such bytes.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

}  // namespace platform
