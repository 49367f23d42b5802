// UTF-8 checks for texts that arrive from warehouses and file systems: one
// definition of a well-formed sequence (no overlong forms, no surrogates,
// nothing beyond U+10FFFF), shared by validation and lossy conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace warehouse {

// Length (1 to 4) of the well-formed sequence at the start of non-empty `s`,
// or 0 when it is ill-formed; then `*bad` receives the length of its maximal
// ill-formed prefix (at least 1).
size_t utf8_sequence(std::string_view s, size_t* bad);

bool is_valid_utf8(std::string_view s);

// `s` with every maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

}  // namespace warehouse
