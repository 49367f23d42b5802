/*
 * Supplies the UTF-8 primitives of the vm: trimming, case mapping, decoding, encoding, and
 * counting by code point. Malformed bytes never raise an error; the decoder reports them as
 * U+FFFD, one byte long, so that scans keep moving. Case mapping tries plain ASCII first, then a
 * per-thread ICU map, and falls back to ASCII rules if ICU fails. Number parsing and ASCII folding
 * are handed to sheetcore.
 */
#include "formula-vm/text.h"

#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <unicode/ucasemap.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <cmath>
#include <memory>

namespace vm {
namespace {

// Requires i < text.size(). len is always set to at least 1, so a caller that adds it makes
// progress even on bad bytes. For E3 80 80 the lead byte leaves 3, and two shifts by six bits give
// 0x3000.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        need = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3;
        cp = b0 & 0x07;
    } else {
        len = 1;
        return 0xFFFD;
    }
    // i + need is the index of the sequence's last byte, so this catches a sequence cut off by the
    // end of the text before the loop reads past it.
    if (i + need >= text.size()) {
        len = 1;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh on
        // the next call.
        if ((b & 0xC0) != 0x80) {
            len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    len = need + 1;
    return cp;
}

bool white_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // The range stops at the hair space; U+200B, the zero-width space, is kept as text.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Start of the code point that ends just before `end`.
std::size_t start_of_last(std::string_view text, std::size_t end) {
    // Requires end > 0, or the subtraction wraps around.
    std::size_t i = end - 1;
    std::size_t steps = 0;
    // A UTF-8 sequence has at most three continuation bytes, so the walk back stops there even in
    // a long run of stray ones.
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Opened once per thread on first use and closed when the thread ends. A failed open is remembered
// as null and not retried, so callers must check for null.
UCaseMap* thread_case_map() {
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* m = ucasemap_open("", 0, &status);
        return std::unique_ptr<UCaseMap, CaseMapCloser>(U_SUCCESS(status) ? m : nullptr);
    }();
    return map.get();
}

}  // namespace

// The result is a view into the caller's bytes and lives only as long as they do.
std::string_view trim_unicode(std::string_view text) {
    // Most texts start and end with a printable ASCII byte: nothing to trim.
    const auto plain = [](unsigned char b) { return b < 0x80 && b != 0x20 && (b < 0x09 || b > 0x0D); };
    // A byte of 0x80 or above is not plain, since it may belong to a wide space such as U+3000;
    // such texts take the decoding loops below.
    if (!text.empty() && plain(static_cast<unsigned char>(text.front())) &&
        plain(static_cast<unsigned char>(text.back())))
        return text;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = 1;
        const char32_t c = decode_at(text, begin, len);
        if (!white_space(c)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = start_of_last(text, end);
        std::size_t len = 1;
        const char32_t c = decode_at(text, start, len);
        // The decoded code point must end exactly at end. In a space followed by a stray 0x80, the
        // step back lands on the space with length 1, and without this check the stray byte would
        // be trimmed along with it.
        if (start + len != end || !white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<double> parse_decimal(std::string_view text) { return sheetcore::parse_decimal(text); }

std::string ascii_lower(std::string_view text) { return sheetcore::ascii_lowercase(text); }

bool ascii_iequal(std::string_view a, std::string_view b) { return sheetcore::ascii_iequals(a, b); }

std::string unicode_lower(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return ascii_lower(text);
    UCaseMap* map = thread_case_map();
    if (map == nullptr) return ascii_lower(text);
    // Lower case can be longer in bytes: U+0130 takes two and its lower case three. The spare 16
    // bytes usually avoid a second pass.
    std::string out(text.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t written = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()),
                                                     text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length needed, so one retry is enough. Seventeen
            // U+0130 take 34 bytes, get a buffer of 50 and need 51. An exact fit leaves no room
            // for a terminator, which ICU reports as a warning, not a failure.
            out.assign(static_cast<std::size_t>(written), '\0');
            continue;
        }
        if (U_FAILURE(status)) return ascii_lower(text);
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return ascii_lower(text);
}

// Follows the same steps as unicode_lower, down to the fallback that maps only ASCII letters.
std::string unicode_upper(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return sheetcore::ascii_uppercase(text);
    UCaseMap* map = thread_case_map();
    std::string out(text.size() + 16, '\0');
    // A null map skips the loop and goes straight to the ASCII fallback.
    for (int attempt = 0; map != nullptr && attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t written = ucasemap_utf8ToUpper(map, out.data(), static_cast<int32_t>(out.size()),
                                                     text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // Upper case can grow far more: ten U+0390 take 20 bytes, get a buffer of 36 and need
            // 60.
            out.assign(static_cast<std::size_t>(written), '\0');
            continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return sheetcore::ascii_uppercase(text);
}

char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& len) { return decode_at(text, i, len); }

// The caller must pass a valid code point, as nothing is checked here. U+00E9 takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_white_space(char32_t c) { return white_space(c); }

// Counts the bytes that are not continuation bytes, so nothing is decoded and stray continuation
// bytes add nothing.
std::uint64_t char_count(std::string_view text) {
    std::uint64_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// n counts from zero, and an n at or past the end gives text.size(), which works as an end offset.
// In "éa", n = 1 gives byte 2.
std::size_t byte_offset_of_char(std::string_view text, std::uint64_t n) {
    std::size_t i = 0;
    std::uint64_t seen = 0;
    while (i < text.size()) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == n) return i;
            ++seen;
        }
        ++i;
    }
    return text.size();
}

int compare_bytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // An empty view may hold a null pointer, which must not reach memcmp even with length 0.
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        // Only the sign means anything. For valid UTF-8 this unsigned byte order is also code
        // point order.
        if (c != 0) return c;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace vm
