// Word boundaries of the in-cell editor's text. A word character is a
// letter or digit of any script, or "_"; offsets are bytes on UTF-8
// character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace datatable {

// From `offset` leftwards: over non-word characters, then word characters;
// where that stops (0 at the start).
size_t word_start_before(std::string_view text, size_t offset);
// From `offset` rightwards: over non-word characters, then word
// characters; where that stops (the text's length at the end).
size_t word_end_after(std::string_view text, size_t offset);

// The start of the character before `offset` (0 stays 0), and the end of
// the character at `offset` (the length stays the length).
size_t previous_char_start(std::string_view text, size_t offset);
size_t next_char_end(std::string_view text, size_t offset);

// The text between a and b (either order, both clamped to the text); none
// when either end falls inside a UTF-8 sequence.
std::optional<std::string_view> text_slice(std::string_view text, uint64_t a, uint64_t b);

}  // namespace datatable
