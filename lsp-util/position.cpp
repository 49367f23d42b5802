// Byte offset to line and UTF-16 column. Lines are counted over the raw
// bytes; only the part of the last line before the offset is decoded.
#include "lsp-util/position.h"

#include <algorithm>
#include <cstring>

namespace lsp_util {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

Position offset_to_position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    for (int back = 0; back < 3 && offset > 0 && offset < text.size() &&
                       is_continuation(static_cast<unsigned char>(text[offset]));
         ++back) {
        --offset;
    }
    Position pos;
    std::size_t line_start = 0;
    const char* data = text.data();
    for (std::size_t i = 0; i < offset;) {
        const void* hit = std::memchr(data + i, '\n', offset - i);
        if (!hit) break;
        std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        ++pos.line;
        line_start = nl + 1;
        i = nl + 1;
    }
    // A character of four UTF-8 bytes (at or above U+10000) is two UTF-16
    // units, every other one unit. A malformed byte counts as one character,
    // as a lossy decoder would show it.
    std::uint32_t units = 0;
    for (std::size_t i = line_start; i < offset;) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        bool valid = len > 0 && i + len <= offset;
        for (std::size_t k = 1; valid && k < len; ++k) {
            valid = is_continuation(static_cast<unsigned char>(text[i + k]));
        }
        if (!valid) {
            ++units;
            ++i;
            continue;
        }
        units += len == 4 ? 2 : 1;
        i += len;
    }
    pos.character = units;
    return pos;
}

std::size_t position_to_offset(std::string_view text, Position position) {
    std::size_t start = 0;
    for (std::uint32_t line = 0; line < position.line; ++line) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return text.size();
        start = nl + 1;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::uint32_t units = 0;
    std::size_t i = start;
    while (i < end && units < position.character) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        bool valid = i + len <= end;
        for (std::size_t k = 1; valid && k < len; ++k) valid = is_continuation(static_cast<unsigned char>(text[i + k]));
        if (!valid) len = 1;
        std::uint32_t width = len == 4 ? 2 : 1;
        if (units + width > position.character) break;
        units += width;
        i += len;
    }
    return i;
}

}  // namespace lsp_util
