/*
 * Reads and writes UUID texts and builds ids from a name hash or from random bytes. Reading picks
 * the layout by text length, checks any braces or prefix, then gives one shared digit loop the
 * offset where the digits begin. Both generators fill all 16 bytes first and stamp the version and
 * variant bits last, since those overwrite part of the fill.
 */
#include "platform/core/uuid.h"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <random>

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
    // The loop reads up to `end` without a bounds check, so the caller must first match the text's
    // size to `body` and `hyphens`: 9 + 36 = 45 for the prefixed form.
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
        // Two digits share a byte, high one first: `a` then `7` gives 0x0a, then 0xa7. Both
        // layouts hold exactly 32 digits, so the index stops at 15.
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

std::string uuid_text(const UuidBytes& id) {
    std::string s(36, '\0');
    write_uuid_text(id, s.data());
    return s;
}

void write_uuid_text(const UuidBytes& id, char* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
        *out++ = kHex[id[i] >> 4];
        *out++ = kHex[id[i] & 0x0F];
    }
}

UuidBytes uuid_v5(const UuidBytes& name_space, std::string_view name) {
    std::string input(name_space.begin(), name_space.end());
    input.append(name);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    UuidBytes id{};
    // SHA-1 yields 20 bytes; the last four are dropped.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = digest[i];
    // The high half of byte 6 becomes the version, and the top two bits of byte 8 become binary
    // 10: 0x3c turns into 0x5c, 0xff into 0xbf.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x50);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    return id;
}

UuidBytes random_uuid_v4() {
    UuidBytes id{};
    std::size_t filled = 0;
    while (filled < id.size()) {
        // The call may deliver fewer bytes than asked, so each round continues at `filled`; an
        // interrupted call matches neither branch and is repeated.
        const ssize_t n = getrandom(id.data() + filled, id.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No kernel generator: the standard library's device instead of
            // an id of zeros.
            std::random_device device;
            for (std::size_t i = filled; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(device());
            filled = id.size();
        }
    }
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    return id;
}

}  // namespace platform
