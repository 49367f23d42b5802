// Positions of the Language Server Protocol for the application's editors:
// editors hold UTF-8 byte offsets, language services speak in lines and
// UTF-16 code units. This is the one shared conversion between the two.
#pragma once

#include <cstdint>
#include <string_view>

namespace lsp_util {

// A zero-based line and a zero-based character counted in UTF-16 code units
// from the start of that line.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t character = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

// The position of a byte offset in a UTF-8 text. The offset is clamped to the
// text and moved back to the start of the character it falls into. Only the
// line feed ends a line; a carriage return counts as a character. Never
// fails.
Position offset_to_position(std::string_view text, std::size_t offset);

// The byte offset of a position: a line past the last is the text's end, a
// character past its line's end is the line's end (before its line feed),
// and a character inside a surrogate pair is the start of that character.
// The inverse of offset_to_position on character starts. Never fails.
std::size_t position_to_offset(std::string_view text, Position position);

}  // namespace lsp_util
