// Word boundaries of the in-cell editor's text. A word character is a
// letter or digit of any script, or "_"; offsets are bytes on UTF-8
// character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace datatable {

// From `offset` leftwards: over non-word characters, then word characters,
// each a whole cluster (see below); where that stops (0 at the start).
size_t word_start_before(std::string_view text, size_t offset);
// From `offset` rightwards: over non-word characters, then word
// characters; where that stops (the text's length at the end).
size_t word_end_after(std::string_view text, size_t offset);

// The start of the character before `offset` (0 stays 0), and the end of
// the character at `offset` (the length stays the length).
size_t previous_char_start(std::string_view text, size_t offset);
size_t next_char_end(std::string_view text, size_t offset);

// The same by what a reader takes for one character (a grapheme cluster:
// a letter with its accents, an emoji with its skin tone, a flag, a family
// joined by U+200D), so that the caret never stops inside one.
size_t previous_cluster_start(std::string_view text, size_t offset);
size_t next_cluster_end(std::string_view text, size_t offset);
// Where Backspace at `offset` deletes from: the cluster before it, but for
// a last mark of a letter (an accent, an Indic vowel sign), which goes
// alone, as typed.
size_t backspace_start(std::string_view text, size_t offset);
// Every cluster boundary after 0, in order, the text's length last.
std::vector<size_t> cluster_ends(std::string_view text);
// The same with 0 first.
std::vector<size_t> cluster_boundaries(std::string_view text);

// The text between a and b (either order, both clamped to the text); none
// when either end falls inside a UTF-8 sequence.
std::optional<std::string_view> text_slice(std::string_view text, uint64_t a, uint64_t b);

}  // namespace datatable
