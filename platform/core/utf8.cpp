// UTF-8 well-formedness and lossy display.
#include "platform/core/utf8.h"
#include "platform/core/utf8_error.h"

#include <fmt/format.h>

#include <iterator>

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

// Length of the well-formed sequence starting at `at`, or the negated length
// of its maximal ill-formed prefix (at least one byte).
long sequence_length(std::string_view s, size_t at) {
    // The unsigned conversion matters where plain `char` is signed: bytes from 0x80 up would
    // otherwise be negative and pass the ASCII test below.
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80) return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; like stray
    // continuation bytes and 0xF5 to 0xFF, they count as one bad byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (size_t i = 1; i < need; ++i) {
        if (at + i >= s.size()) return -static_cast<long>(i);
        const auto b = static_cast<unsigned char>(s[at + i]);
        // Only the second byte has a narrowed range: E0 80 fails at once as overlong, while third
        // and fourth bytes take the full 0x80 to 0xBF.
        const unsigned char l = i == 1 ? lo : 0x80;
        const unsigned char h = i == 1 ? hi : 0xBF;
        // The offending byte is not counted, so the caller looks at it again as a possible lead:
        // in E2 41 only E2 is bad and the `A` survives.
        if (b < l || b > h) return -static_cast<long>(i);
    }
    return static_cast<long>(need);
}

}  // namespace

bool utf8_valid(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        long n = sequence_length(bytes, i);
        if (n < 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string utf8_error_text(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const long n = sequence_length(bytes, i);
        if (n > 0) {
            i += static_cast<size_t>(n);
            continue;
        }
        // With "ab" then E2 82 at the end, `i` is 2 and `bad` is 2, which reaches the size 4 and
        // reads as incomplete; with an `x` after them the same two bytes are invalid.
        const auto bad = static_cast<size_t>(-n);
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // A valid lead byte whose continuation runs into the end of the text.
        if (lead >= 0xC2 && lead <= 0xF4 && i + bad == bytes.size())
            return fmt::format("incomplete utf-8 byte sequence from index {}", i);
        return fmt::format("invalid utf-8 sequence of {} bytes from index {}", bad, i);
    }
    return {};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // A first estimate only: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        long n = sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<size_t>(n)));
            i += static_cast<size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<size_t>(-n);
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Each branch is the shortest form for its range, so the output has no overlong forms: U+20AC
    // becomes E2 82 AC. Surrogates are not filtered here; callers must keep them out, or the
    // result fails `utf8_valid`.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::pair<char32_t, std::size_t> decode_utf8(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len;
    char32_t cp;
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
    // Failures step over one byte, not the whole bad prefix, so a cut-off E2 82 reads as two
    // U+FFFD here but becomes a single one in `utf8_lossy`.
    if (s.size() < len) return {0xFFFD, 1};
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // The loop checks only that continuation bytes have the right form, so the range is tested on
    // the finished value. Two-byte forms need no overlong test, as their leads start at 0xC2.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, len};
}

std::size_t append_utf16_as_utf8(std::string& out, std::string_view bytes, bool big_endian, bool last) {
    constexpr char32_t kReplacement = 0xFFFD;
    // Reads two bytes unchecked; the loop conditions ensure that both `at` and `at + 1` are inside
    // `bytes`.
    const auto unit = [&](std::size_t at) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return big_endian ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t u = unit(i);
        if (u < 0xD800 || u > 0xDFFF) {
            append_utf8(out, u);
            i += 2;
        } else if (u >= 0xDC00) {
            append_utf8(out, kReplacement);  // a low surrogate with no high one before it
            i += 2;
        } else if (i + 3 < bytes.size()) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 4;
            } else {
                append_utf8(out, kReplacement);
                // Only the high surrogate is consumed; the unit after it may be an ordinary
                // character or start a pair of its own.
                i += 2;
            }
        } else if (last) {
            append_utf8(out, kReplacement);
            i += 2;
        } else {
            // The unread tail, two or three bytes, must be passed again in front of the next
            // piece.
            return i;  // the low surrogate may come with the next bytes
        }
    }
    // At most one odd byte is left here. Without `last` it stays out of the returned count, so the
    // caller can complete it later.
    if (i < bytes.size() && last) {
        append_utf8(out, kReplacement);
        ++i;
    }
    return i;
}

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        auto [cp, len] = decode_utf8(text);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}",
                                   static_cast<std::uint32_t>(cp));
                } else if (cp == 0xFFFD && len == 1) {
                    // Length 1 tells a malformed byte from a genuine U+FFFD in the text, which
                    // decodes with length 3 and is copied below.
                    out += "\xEF\xBF\xBD";  // a malformed byte shows as U+FFFD
                } else {
                    out.append(text.substr(0, len));
                }
        }
        // `len` is at least 1 even for malformed input, so the loop ends.
        text.remove_prefix(len);
    }
    out += '"';
    return out;
}

}  // namespace platform
