// Unicode white space and ASCII case folding.
#include "sheetcore/text_space.h"

namespace sheetcore {

bool is_white_space(char32_t c) {
    // U+200B, the zero width space, lies just past the 0x2000 range and is not white space here.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty()) {
        auto [cp, len] = decode_utf8(s);
        if (!is_white_space(cp)) break;
        s.remove_prefix(len);
    }
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_start(s);
    // Scans forward, and end stays just past the last code point that is not white space: "a b "
    // gives 3, while a blank text leaves 0.
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto [cp, len] = decode_utf8(s.substr(i));
        i += len;
        if (!is_white_space(cp)) end = i;
    }
    return s.substr(0, end);
}

}  // namespace sheetcore
