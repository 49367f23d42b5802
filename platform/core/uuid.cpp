#include "platform/core/uuid.h"

#include <fmt/format.h>

#include "platform/core/ascii.h"

namespace platform {
namespace {

Error uuid_failed(const std::string& reason) { return Err("UUID parsing failed: " + reason); }

// 32 hex digits, or the hyphenated form, starting at `body` (an offset into
// `text`, so that positions in messages count from the text's start).
Result<UuidBytes> parse_hex(std::string_view text, std::size_t body, bool hyphens) {
    UuidBytes id{};
    std::size_t digit = 0;
    const std::size_t end = body + (hyphens ? 36 : 32);
    for (std::size_t i = body; i < end; ++i) {
        const std::size_t at = i - body;
        const bool hyphen_place = hyphens && (at == 8 || at == 13 || at == 18 || at == 23);
        const char c = text[i];
        if (hyphen_place) {
            if (c != '-') return uuid_failed(fmt::format("invalid group separator: expected `-`, found `{}` at {}", c, i + 1));
            continue;
        }
        const int h = ascii_hex_value(c);
        if (h < 0)
            return uuid_failed(fmt::format("invalid character: expected a hexadecimal digit, found `{}` at {}", c, i + 1));
        id[digit / 2] = static_cast<std::uint8_t>(id[digit / 2] << 4 | h);
        ++digit;
    }
    return id;
}

}  // namespace

Result<UuidBytes> parse_uuid_text(std::string_view text) {
    switch (text.size()) {
        case 32: return parse_hex(text, 0, false);
        case 36: return parse_hex(text, 0, true);
        case 38:
            if (text.front() != '{' || text.back() != '}')
                return uuid_failed("invalid format: a braced UUID starts with `{` and ends with `}`");
            return parse_hex(text, 1, true);
        case 45:
            if (text.substr(0, 9) != "urn:uuid:") return uuid_failed("invalid format: expected the prefix `urn:uuid:`");
            return parse_hex(text, 9, true);
        default:
            return uuid_failed(fmt::format("invalid length: expected 32, 36, 38 or 45 characters, found {}", text.size()));
    }
}

}  // namespace platform
