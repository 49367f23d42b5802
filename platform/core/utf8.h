// UTF-8 checks shared by the readers of files and protocol bytes: whether a
// byte string is well-formed UTF-8, its display form with every ill-formed
// sequence replaced by U+FFFD, and UTF-16 text turned into UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valid(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by one U+FFFD,
// the way text viewers show such bytes.
std::string utf8_lossy(std::string_view bytes);

// One code point of UTF-8 at the front of a non-empty `s` and its length in
// bytes; a malformed sequence reads as U+FFFD of one byte.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s);

// `text` in double quotes as messages show a text: `"` and `\` escaped,
// tab, carriage return, line feed and NUL as \t \r \n \0, every other
// control character (C0, DEL and C1) as \u{hex}, a malformed byte as U+FFFD.
std::string quoted_text(std::string_view text);

// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// Appends the UTF-16 code units of `bytes` (little-endian unless
// `big_endian`) to `out` as UTF-8, an unpaired surrogate as U+FFFD. Unless
// `last`, it stops before a unit cut short and before a high surrogate at
// the end, which may pair with the next bytes; with `last` those become
// U+FFFD. Returns the number of bytes taken, so that a file can be decoded
// piece by piece.
std::size_t append_utf16_as_utf8(std::string& out, std::string_view bytes, bool big_endian, bool last);

}  // namespace platform
