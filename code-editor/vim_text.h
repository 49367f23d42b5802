// Position arithmetic and text routines of the code editor's vim layer, on a
// plain copy of the editor text: lines, columns, character classes, the
// Normal-mode cursor rule, the motion targets, bracket matching, case
// mapping and line shifting. Offsets are UTF-8 byte offsets on character
// boundaries; lines are separated by "\n" only; a column counts characters.
//
// Every count-driven loop here stops at the text's ends, so a count of
// 4294967295 costs no more than the text is long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace code_editor {

enum class CharClass : uint8_t { Whitespace = 0, Word = 1, Other = 2 };
enum class CaseMapping : uint8_t { Toggle = 0, Lower = 1, Upper = 2 };

// The code point at `p` (U+FFFD for a malformed byte) and the offsets of the
// next and the previous character, a character being what a reader takes for
// one (a letter with its accents, an emoji with its skin tone, a flag), never
// running over a "\n".
char32_t vim_char_at(std::string_view text, size_t p);
size_t vim_next_char(std::string_view text, size_t p);
size_t vim_prev_char(std::string_view text, size_t p);
// `p` moved `count` characters forward, not past `limit`; backward, not
// before `limit`.
size_t vim_forward_chars(std::string_view text, size_t p, uint64_t count, size_t limit);
size_t vim_back_chars(std::string_view text, size_t p, uint64_t count, size_t limit);

// White space by the Unicode White_Space property; word: alphabetic, a
// numeric category or "_"; other: the rest.
CharClass vim_char_class(char32_t c);
bool vim_is_word_char(char32_t c);

size_t vim_line_start(std::string_view text, size_t p);
size_t vim_line_end(std::string_view text, size_t p);
bool vim_line_empty(std::string_view text, size_t p);
// Characters between the line start and `p` (clamped to the text).
size_t vim_column_of(std::string_view text, size_t p);
// The offset of column `column` of the line starting at `line_start`, not
// past its end.
size_t vim_offset_of_column(std::string_view text, size_t line_start, uint64_t column);
// Line index of `p` (the number of "\n" before it).
size_t vim_line_index(std::string_view text, size_t p);

// On a character of its line; on the line end only for an empty line.
size_t vim_clamp_normal(std::string_view text, size_t p);
size_t vim_first_non_blank(std::string_view text, size_t p);
size_t vim_last_line_first_non_blank(std::string_view text);
// First non-blank of line n (1-based; 0 and 1 are the first line; past the
// last line, the last line).
size_t vim_line_first_non_blank(std::string_view text, uint64_t n);

size_t vim_motion_left(std::string_view text, size_t cursor, uint64_t count);
size_t vim_motion_right(std::string_view text, size_t cursor, uint64_t count);
// Down for a positive delta, up for a negative one, keeping `column` (in
// characters): the target line's offset of that column, clamped.
size_t vim_motion_vertical_to(std::string_view text, size_t cursor, int64_t delta, uint64_t column);
// "w" before the Normal-mode rule: the start of the count-th following word,
// or the text length.
size_t vim_word_forward_target(std::string_view text, size_t cursor, uint64_t count);
size_t vim_motion_word_forward(std::string_view text, size_t cursor, uint64_t count);
size_t vim_motion_word_backward(std::string_view text, size_t cursor, uint64_t count);
size_t vim_motion_word_end(std::string_view text, size_t cursor, uint64_t count);
size_t vim_paragraph_forward(std::string_view text, size_t cursor, uint64_t count);
size_t vim_paragraph_backward(std::string_view text, size_t cursor, uint64_t count);
std::optional<size_t> vim_match_bracket(std::string_view text, size_t cursor);
std::optional<std::string> vim_word_under_cursor(std::string_view text, size_t cursor);

// From the opening character at `start`: the offset of its partner, nested
// pairs skipped; none when unbalanced.
std::optional<size_t> vim_find_matching_close(std::string_view text, size_t start, char32_t open, char32_t close);
// Full Unicode case mappings; one character may become several.
std::string vim_map_case(std::string_view text, CaseMapping mapping);
// The lines of `region` indented by `width` spaces (0 counts as 1; empty
// lines stay empty) or outdented by up to `width` leading blanks.
std::string vim_shifted_lines(std::string_view region, size_t width, bool outdent);

}  // namespace code_editor
