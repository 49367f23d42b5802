// Trimming and case folding of plot language words.
#include "plotdsl/spec/words.h"

#include <cstddef>

namespace plotdsl {

namespace {

// The code point starting at s[i] and its byte length; an invalid sequence
// counts as one byte that is not white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall to the last branch with stray
    // continuation bytes and 0xF5 upward.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    // i is below s.size(), so the subtraction cannot wrap; a sequence cut off by the end of the
    // text advances one byte.
    if (s.size() - i < len) return {0xFFFD, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        // Each continuation byte adds six bits: C2 A0 gives 0x02, then (0x02 << 6) | 0x20 = 0xA0,
        // the no-break space.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

// One forward pass moves the end past every character that is not white space, so inner white
// space stays. The result views the caller's bytes and must not outlive them.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, len] = decode_at(text, i);
        if (!is_white_space(cp)) {
            if (!seen) begin = i;
            seen = true;
            end = i + len;
        }
        i += len;
    }
    return seen ? text.substr(begin, end - begin) : std::string_view();
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace plotdsl
