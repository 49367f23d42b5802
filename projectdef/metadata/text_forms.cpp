/*
 * Converts values to and from their text forms: UTC date-times as RFC 3339, byte strings as padded
 * base64, and UUIDs parsed from text to 16 bytes. The functions share no state and can be called
 * in any order. The date-time pair agrees on one convention, a nanosecond count of 1'000'000'000
 * or more marking a leap second. Parsing fails through a returned message, except for UUIDs, where
 * failure is an empty optional.
 */
#include "projectdef/metadata/text_forms.h"


#include <fmt/format.h>

#include "platform/core/uuid.h"

namespace projectdef {

// The time part comes from t.seconds, the second of the day, so it must stay below 86400 for the
// hour to print as 00 to 23.
std::string rfc3339_utc(const UtcDateTime& t) {
    std::string out = sheetcore::format_date(sheetcore::days_since_epoch(t.date));
    std::uint32_t seconds = t.seconds;
    std::uint32_t nanos = t.nanos;
    std::uint32_t sec = seconds % 60;
    // A leap second is stored as second 59 with an extra billion nanoseconds. Seconds 86399 with
    // nanos 1'500'000'000 prints as T23:59:60.500Z.
    if (nanos >= 1'000'000'000u) {
        nanos -= 1'000'000'000u;
        sec = 60;
    }
    fmt::format_to(std::back_inserter(out), "T{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, sec);
    if (nanos != 0) {
        // Uses the shortest of 3, 6 or 9 digits that loses nothing: 250'000'000 gives .250, while
        // 1'500 needs .000001500.
        if (nanos % 1'000'000 == 0) {
            fmt::format_to(std::back_inserter(out), ".{:03}", nanos / 1'000'000);
        } else if (nanos % 1'000 == 0) {
            fmt::format_to(std::back_inserter(out), ".{:06}", nanos / 1'000);
        } else {
            fmt::format_to(std::back_inserter(out), ".{:09}", nanos);
        }
    }
    out += 'Z';
    return out;
}

namespace {

// A cursor over the text with the parser's failures.
struct Rfc3339Cursor {
    std::string_view text;
    // Index of the next unread character; a failed read leaves it on the character that was
    // refused.
    std::size_t at = 0;

    // Reads exactly n digits, with no sign or spaces allowed. Callers ask for at most 4, so the
    // value cannot overflow.
    bool digits(std::size_t n, std::int64_t& out) {
        out = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (at >= text.size()) return fail("premature end of input");
            char c = text[at];
            if (c < '0' || c > '9') return fail("input contains invalid characters");
            out = out * 10 + (c - '0');
            ++at;
        }
        return true;
    }
    // Consumes one character if it is among those in any_of.
    bool expect(std::string_view any_of) {
        if (at >= text.size()) return fail("premature end of input");
        if (any_of.find(text[at]) == std::string_view::npos) return fail("input contains invalid characters");
        ++at;
        return true;
    }
    // Returns false so that callers can record the reason and stop in a single statement.
    bool fail(const char* why) {
        error = why;
        return false;
    }
    const char* error = nullptr;
};

}  // namespace

platform::Result<UtcDateTime> parse_rfc3339(std::string_view text) {
    Rfc3339Cursor c{text};
    std::int64_t year, month, day, hour, minute, second;
    // Reads c.error when called, so it is only meaningful after digits or expect has returned
    // false.
    auto failed = [&]() { return platform::Err(c.error); };
    // Short-circuiting keeps the first error and ensures that all six fields are set before they
    // are used below.
    if (!c.digits(4, year) || !c.expect("-") || !c.digits(2, month) || !c.expect("-") || !c.digits(2, day) ||
        !c.expect("Tt ") || !c.digits(2, hour) || !c.expect(":") || !c.digits(2, minute) || !c.expect(":") ||
        !c.digits(2, second))
        return failed();
    std::uint32_t nanos = 0;
    if (c.at < text.size() && text[c.at] == '.') {
        ++c.at;
        std::size_t n = 0;
        while (c.at < text.size() && text[c.at] >= '0' && text[c.at] <= '9') {
            // Digits past the ninth are read and dropped.
            if (n < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[c.at] - '0');
            ++n;
            ++c.at;
        }
        if (n == 0) return c.at >= text.size() ? platform::Err("premature end of input")
                                               : platform::Err("input contains invalid characters");
        // Scales a short fraction up to nanoseconds: ".25" leaves nanos at 25 with n = 2, and
        // seven multiplications make it 250'000'000.
        for (std::size_t i = n; i < 9; ++i) nanos *= 10;
    }
    std::int64_t offset = 0;
    if (c.at >= text.size()) return platform::Err("premature end of input");
    const char z = text[c.at];
    if (z == 'Z' || z == 'z') {
        ++c.at;
    } else if (z == '+' || z == '-') {
        ++c.at;
        std::int64_t oh, om;
        if (!c.digits(2, oh) || !c.expect(":") || !c.digits(2, om)) return failed();
        if (oh > 23 || om > 59) return platform::Err("input is out of range");
        offset = (oh * 60 + om) * 60 * (z == '-' ? -1 : 1);
    } else {
        return platform::Err("input contains invalid characters");
    }
    if (c.at != text.size()) return platform::Err("trailing input");
    // Second 60 is a leap second, kept in the nanoseconds.
    if (hour > 23 || minute > 59 || second > 60) return platform::Err("input is out of range");
    auto date = sheetcore::make_date(year, month, day);
    if (!date) return platform::Err("input is out of range");
    const bool leap = second == 60;
    // The offset is subtracted because local time runs ahead of UTC by that amount. A leap second
    // counts as 59 here; offsets are whole minutes, so it is still second 59 of its minute after
    // the shift.
    std::int64_t total = static_cast<std::int64_t>(sheetcore::days_since_epoch(*date)) * 86400 + hour * 3600 +
                         minute * 60 + (leap ? 59 : second) - offset;
    // Rounds down rather than towards zero, so that times before the epoch keep a non-negative
    // second of day: total -1 gives days -1 and secs 86399.
    std::int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    std::int64_t secs = total - days * 86400;
    // The offset may have moved the time to a neighbouring day, so the date is rebuilt and can
    // fail even though the written date was valid.
    auto utc = sheetcore::date_from_days(days);
    if (!utc) return platform::Err("input is out of range");
    return UtcDateTime{*utc, static_cast<std::uint32_t>(secs), nanos + (leap ? 1'000'000'000u : 0u)};
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every started group of three bytes: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Going through unsigned char stops a byte such as 0xFF from sign-extending and flooding the
    // higher bits of v.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One or two leftover bytes are padded with zero bits and then '='. The single byte "M" (0x4D)
    // yields indices 19 and 16, giving "TQ==".
    if (rest > 0) {
        std::uint32_t v = byte(i) << 16;
        if (rest == 2) v |= byte(i + 1) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Accepts only canonical padded text; empty input gives an empty string. "TQ==" decodes to "M",
// but "TR==" leaves v = 0x4D1000 with nonzero low bits and is refused, naming symbol 82 at offset
// 1.
platform::Result<std::string> base64_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return platform::Err(fmt::format("Invalid input length {}.", text.size()));
    std::size_t pad = 0;
    // Only the last two characters can count as padding. An '=' anywhere else reaches value(),
    // gets -1 and is reported as an invalid symbol.
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - pad : 4;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (k >= digits) {
                // Shifting in zeros for padding keeps the bytes at the same positions in v as in a
                // full group.
                v <<= 6;
                continue;
            }
            int d = value(c);
            if (d < 0)
                return platform::Err(
                    fmt::format("Invalid symbol {}, offset {}.", static_cast<int>(static_cast<unsigned char>(c)), i + k));
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // Bits below the last byte a padded group carries must be zero.
        if (last && ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)))
            return platform::Err(fmt::format("Invalid last symbol {}, offset {}.",
                                             static_cast<int>(static_cast<unsigned char>(text[i + 3 - pad])),
                                             i + 3 - pad));
        out += static_cast<char>((v >> 16) & 0xFF);
        // Each padding character drops one byte from the end of the last group.
        if (!(last && pad == 2)) out += static_cast<char>((v >> 8) & 0xFF);
        if (!(last && pad >= 1)) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

std::optional<std::array<std::uint8_t, 16>> parse_uuid(std::string_view text) {
    auto bytes = platform::parse_uuid_text(text);
    if (!bytes) return std::nullopt;
    return *bytes;
}

}  // namespace projectdef
