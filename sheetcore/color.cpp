// Column letters, colour notations, border style names and text encoders.
#include "sheetcore/color.h"

#include "sheetcore/ascii.h"

#include <algorithm>
#include <limits>

#include "sheetcore/text_space.h"

namespace sheetcore {

// Letters come out last first and are reversed at the end. There is no zero letter, so each carry
// subtracts one: zero-based 27 gives B, then 27 / 26 - 1 = 0 gives A, hence "AB", and 702 gives
// "AAA".
std::string column_letters(std::size_t col) {
    std::string out;
    for (;;) {
        out.push_back(static_cast<char>('A' + col % 26));
        if (col < 26) break;
        col = col / 26 - 1;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Inverse of column_letters, in either case: "AB" runs 1, then 1 * 26 + 2 = 28, and returns 27.
// Empty input or a character other than an ASCII letter gives no index.
std::optional<std::size_t> column_index_from_letters(std::string_view letters) {
    if (letters.empty()) return std::nullopt;
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    std::size_t value = 0;
    for (char c : letters) {
        std::size_t digit;
        if (c >= 'A' && c <= 'Z') {
            digit = static_cast<std::size_t>(c - 'A') + 1;
        } else if (c >= 'a' && c <= 'z') {
            digit = static_cast<std::size_t>(c - 'a') + 1;
        } else {
            return std::nullopt;
        }
        // Tested before the multiplication, because an unsigned overflow would wrap to a wrong but
        // plausible column.
        if (value > (max - digit) / 26) return std::nullopt;
        value = value * 26 + digit;
    }
    // At least one letter was read, so value is 1 or more and the subtraction cannot wrap.
    return value - 1;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

float channel(unsigned byte) { return static_cast<float>(byte) / 255.0f; }

}  // namespace

// Reads RRGGBB or RRGGBBAA with alpha last, so "#FF000080" is red at alpha 128/255. Failure is an
// empty optional, which callers can tell apart from a real black.
std::optional<Rgba> Color::parse(std::string_view text) {
    text = trim(text);  // Unicode white space, as users paste it
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    // Six digits fill only the first three entries, leaving alpha at its opaque default.
    unsigned bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        int hi = hex_digit(text[2 * i]);
        int lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<unsigned>(hi * 16 + lo);
    }
    return Rgba{channel(bytes[0]), channel(bytes[1]), channel(bytes[2]), channel(bytes[3])};
}

// Unlike Color::parse, eight digits here put alpha first (AARRGGBB), white space is not trimmed,
// and bad input yields opaque black. The two are not interchangeable: "80FF0000" is
// half-transparent red here.
Rgba hex_to_rgba(std::string_view text) {
    const Rgba black{0.0f, 0.0f, 0.0f, 1.0f};
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return black;
    // Eight hex digits fill exactly 32 bits, so the length check above also rules out overflow.
    std::uint32_t v = 0;
    for (char c : text) {
        int d = hex_digit(c);
        if (d < 0) return black;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    unsigned a = text.size() == 8 ? (v >> 24) & 0xFF : 255;
    return Rgba{channel((v >> 16) & 0xFF), channel((v >> 8) & 0xFF), channel(v & 0xFF),
                channel(a)};
}

// Matching is exact and case-sensitive, and an unlisted name gives None. Several names share one
// kind, so the original name cannot be recovered from the result.
BorderLineStyle BorderLineStyle::from_ooxml_name(std::string_view name) {
    struct Entry {
        std::string_view name;
        Kind kind;
    };
    static constexpr Entry table[] = {
        {"thin", Thin},
        {"medium", Medium},
        {"thick", Thick},
        {"dashed", Dashed},
        {"mediumDashed", Dashed},
        {"slantDashDot", Dashed},
        {"mediumDashDot", Dashed},
        {"mediumDashDotDot", Dashed},
        {"dotted", Dotted},
        {"dashDot", Dotted},
        {"dashDotDot", Dotted},
        {"double", Double},
        {"hair", Hair},
    };
    for (const Entry& e : table) {
        if (e.name == name) return e.kind;
    }
    return None;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Apostrophes
// pass unchanged, so an attribute holding the result needs double quotes.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string csv_quote_field(std::string_view text) {
    // Only a comma, a quote or a line break forces quoting; other text, including the empty field
    // and outer spaces, is returned as it is.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Row and column are zero-based: row 4, column 27 without a sheet gives {AB5}.
std::string braced_cell_reference(std::optional<std::string_view> sheet, std::size_t row,
                                  std::size_t col) {
    std::string cell = column_letters(col) + std::to_string(row + 1);
    if (!sheet || sheet->empty()) return "{" + cell + "}";
    if (sheet->find_first_of(" '") == std::string_view::npos) {
        return "{" + std::string(*sheet) + "!" + cell + "}";
    }
    // A space or apostrophe in the name needs quotes, with inner apostrophes backslashed: It's
    // becomes {'It\'s'!AB5}. quoted_sheet_prefix undoes this only when backslash_quotes is set.
    std::string out = "{'";
    for (char c : *sheet) {
        if (c == '\'') out.push_back('\\');
        out.push_back(c);
    }
    out += "'!" + cell + "}";
    return out;
}

bool is_braced_reference(std::string_view text) {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
    // A second opening brace means more than one reference, so {A1}+{B2} is refused although its
    // outer characters match. The content itself is not checked: {} passes.
    return text.substr(1, text.size() - 2).find('{') == std::string_view::npos;
}

// Splits 'It''s'!A1 into the unescaped name It's and the rest, A1. The rest is a view into text,
// so it lives no longer than the caller's buffer.
std::optional<std::pair<std::string, std::string_view>> quoted_sheet_prefix(std::string_view text,
                                                                            bool backslash_quotes) {
    if (text.empty() || text.front() != '\'') return std::nullopt;
    std::string name;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const bool quote_follows = i + 1 < text.size() && text[i + 1] == '\'';
        // Must precede the plain-character branch, which would keep the backslash and leave the
        // apostrophe to be taken as the closing quote.
        if (backslash_quotes && text[i] == '\\' && quote_follows) {
            name.push_back('\'');
            ++i;
            continue;
        }
        if (text[i] != '\'') {
            name.push_back(text[i]);
            continue;
        }
        // A doubled quote stands for one apostrophe; skipping its second half keeps that from
        // ending the name.
        if (quote_follows) {
            name.push_back('\'');
            ++i;
            continue;
        }
        // The closing quote: a sheet name only when "!" follows.
        if (i + 1 < text.size() && text[i + 1] == '!') return std::pair{std::move(name), text.substr(i + 2)};
        return std::nullopt;
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

}  // namespace sheetcore
