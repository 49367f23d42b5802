/*
 * Sorts characters into classes: letters and numbers by Qt's tables, white space by a fixed list,
 * and blank text by decoding UTF-8 until a character is not white space.
 */
#include "javascript/engine/char_class.h"

#include "platform/core/utf8.h"

#include <QChar>

namespace javascript {

bool is_letter_or_number(char32_t cp) { return QChar::isLetterOrNumber(cp); }

bool is_white_space(char32_t cp) {
    switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // U+2000 to U+200A are the typographic spaces; the zero-width space U+200B is not
        // included.
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool is_blank_text(std::string_view text) {
    while (!text.empty()) {
        const auto [cp, len] = platform::decode_utf8(text);
        if (!is_white_space(cp)) return false;
        text.remove_prefix(len);
    }
    return true;
}

}  // namespace javascript
