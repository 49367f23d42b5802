/*
 * Writes values into XML by appending to a caller's string: element text, attribute values,
 * numbers and cell names. Text and attributes share utf8_sequence() and is_xml_nonchar(), which
 * decide for bytes from 0x80 up whether they are copied or replaced, so malformed input still
 * gives well-formed UTF-8. The two differ for control characters: text can carry them as _xHHHH_
 * escapes, while attributes get U+FFFD instead. needs_space_preserve() and utf8_length() only
 * inspect a string and write nothing.
 */
#include "platform/xlsx/xml_text.h"

#include <charconv>
#include <cmath>

namespace xlsx {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 sequence at the front of `s` (s[0] >= 0x80),
// or 0 when it is ill-formed.
std::size_t utf8_sequence(std::string_view s) {
    // The cast matters because char may be signed, and the range tests below need values from 0 to
    // 255.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // The second byte has a narrower range after some lead bytes. E0 and F0 need a higher
        // minimum to exclude overlong forms, ED a lower maximum to exclude surrogates, and F4 one
        // to stay within U+10FFFF. So ED A0 80, which would be U+D800, fails because A0 is above
        // 9F.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    }
    return n;
}

// U+FFFE and U+FFFF are well-formed UTF-8 but no XML character: a part that
// holds one raw does not parse in other programs' readers.
bool is_xml_nonchar(std::string_view seq) {
    return seq.size() == 3 && seq[0] == '\xEF' && seq[1] == '\xBF' && (seq[2] == '\xBE' || seq[2] == '\xBF');
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes exactly four digits, so code must fit in 16 bits: 0x1F becomes "_x001F_".
void append_escape_code(std::string& out, unsigned code) {
    out += "_x";
    out += kHex[(code >> 12) & 15];
    out += kHex[(code >> 8) & 15];
    out += kHex[(code >> 4) & 15];
    out += kHex[code & 15];
    out += '_';
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Copy the run of bytes that need nothing.
        std::size_t run = i;
        while (run < n) {
            unsigned char c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '_') break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= n) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&': out += "&amp;"; ++i; continue;
            case '<': out += "&lt;"; ++i; continue;
            case '>': out += "&gt;"; ++i; continue;
            case '_':
                // Text that already looks like an escape gets its first '_' escaped, so that it is
                // not read back as a character: "_x0041_" is written as "_x005F_x0041_". The bound
                // i + 6 < n keeps the last look-ahead inside the text.
                if (i + 6 < n && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
                    is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
                    out += "_x005F";
                }
                out += '_';
                ++i;
                continue;
            default: break;
        }
        if (c < 0x20) {
            // An XML parser turns a raw carriage return into a line feed, so it is written as a
            // reference. Tab and line feed survive in element text and stay as they are.
            if (c == '\r') {
                out += "&#13;";
            } else if (c == '\t' || c == '\n') {
                out += static_cast<char>(c);
            } else {
                append_escape_code(out, c);
            }
            ++i;
            continue;
        }
        std::size_t len = utf8_sequence(text.substr(i));
        if (len == 0) {
            // One ill-formed byte becomes one U+FFFD, and scanning resumes at the next byte, so a
            // valid character right after it is kept.
            out += "\xEF\xBF\xBD";
            ++i;
        } else if (is_xml_nonchar(text.substr(i, len))) {
            append_escape_code(out, text[i + 2] == '\xBE' ? 0xFFFE : 0xFFFF);
            i += len;
        } else {
            out.append(text.data() + i, len);
            i += len;
        }
    }
}

void append_xml_attr(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            std::size_t len = utf8_sequence(text.substr(i));
            if (len == 0 || is_xml_nonchar(text.substr(i, len))) {
                out += "\xEF\xBF\xBD";
                i += len == 0 ? 1 : len;
            } else {
                out.append(text.data() + i, len);
                i += len;
            }
            continue;
        }
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Parsers turn raw tabs and line breaks in an attribute value into spaces; as
            // references they keep their value.
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                if (c < 0x20) {
                    out += "\xEF\xBF\xBD";
                } else {
                    out += ch;
                }
                break;
        }
        ++i;
    }
}

bool needs_space_preserve(std::string_view text) {
    if (text.empty()) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (blank(text.front()) || blank(text.back())) return true;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // Inside the text, a single space between other characters is harmless, but a run of
        // blanks or a lone tab or line break is not: "a b" gives false, "a  b" and "a\tb" give
        // true.
        if (blank(text[i]) && (blank(text[i - 1]) || text[i] != ' ')) return true;
    }
    return false;
}

void append_xml_number(std::string& out, double value) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal point is '.', and writes the shortest form that
    // reads back as the same double. That takes at most 24 characters, which fit the buffer.
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, res.ptr);
}

void append_cell_name(std::string& out, std::uint32_t row, std::uint32_t col) {
    char letters[8];
    int k = 0;
    // Row and column count from zero. Widening before adding 1 keeps the largest 32-bit value from
    // wrapping to 0.
    std::uint64_t c = static_cast<std::uint64_t>(col) + 1;
    while (c > 0) {
        // Letters have no zero digit, hence the c - 1 in both steps. Column 27 starts as c = 28:
        // remainder 1 gives 'B' and c becomes 1, which gives 'A'. The letters come out last first
        // and are reversed below to "AB".
        std::uint64_t rem = (c - 1) % 26;
        letters[k++] = static_cast<char>('A' + rem);
        c = (c - 1) / 26;
    }
    while (k > 0) out += letters[--k];
    char digits[16];
    auto res = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(row) + 1);
    out.append(digits, res.ptr);
}

// Counts code points, not bytes, and an ill-formed byte counts as one, matching the single U+FFFD
// the writers put in its place. The bytes 61 C3 A9 FF give 3.
std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
        } else {
            std::size_t len = utf8_sequence(text.substr(i));
            i += len == 0 ? 1 : len;
        }
        ++count;
    }
    return count;
}

}  // namespace xlsx
