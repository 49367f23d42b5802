// Text primitives shared by the formula machine and its natives: trimming of
// Unicode white space, the decimal number reader every coercion uses, and the
// two case foldings (ASCII for equality, full Unicode lower-casing for the
// ordering of criteria and lookup keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Reads the whole text as a decimal floating-point number: optional sign,
// digits with an optional fraction (either side of the point may be empty but
// not both), optional exponent, or the words inf, infinity and nan in any
// letter case (with an optional sign). Nothing else, no white space.
// Magnitudes beyond the double range read as infinity or zero.
std::optional<double> parse_decimal(std::string_view text);

// Bytes A-Z become a-z; everything else is kept.
std::string ascii_lower(std::string_view text);

// Same length and the same bytes once A-Z are folded to a-z.
bool ascii_iequal(std::string_view a, std::string_view b);

// Full Unicode lower-casing of UTF-8 text (ASCII texts take a fast path).
std::string unicode_lower(std::string_view text);

// Full Unicode upper-casing of UTF-8 text: one character may become
// several ("\u00DF" becomes "SS").
std::string unicode_upper(std::string_view text);

// The code point starting at byte i and its byte length; a byte that does not
// start a valid sequence is one character of its own (U+FFFD, length 1).
char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& len);

// Appends the UTF-8 bytes of a code point.
void append_utf8(std::string& out, char32_t cp);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Characters of UTF-8 text: the bytes that are not continuation bytes.
std::uint64_t char_count(std::string_view text);

// Byte offset just after the first n characters (the text's size when it has
// fewer).
std::size_t byte_offset_of_char(std::string_view text, std::uint64_t n);

// Byte-order comparison of two UTF-8 texts (a proper prefix sorts first):
// negative, zero or positive.
int compare_bytes(std::string_view a, std::string_view b);

}  // namespace vm
