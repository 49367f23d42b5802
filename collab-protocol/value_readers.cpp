/*
 * Turns one buffered value into a typed field or a failure message. A reader looks at the kind
 * first: a kind it cannot take gives an "invalid type" message, and a fitting kind with unfit
 * content gives "invalid value" or a more specific text. Readers of lists, options and ranges hand
 * their parts to the simpler readers and return the first error unchanged, so a message names the
 * inner fault but not where it sat. Values are passed by value and their contents moved out, so a
 * caller must not use a value after giving it to a reader. No state is kept between calls.
 */
#include "collab-protocol/value_readers.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "collab-protocol/identifiers.h"
#include "platform/core/ascii.h"
#include "platform/core/utf8.h"

namespace collab {

using K = BufValue::Kind;
using platform::Err;

// `found` is described from its content, so the message has to be built before anything is moved
// out of the value.
std::string invalid_type(const BufValue& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}
// For values of a usable kind that do not fit: 4294967296 read as a u32 gives "invalid value:
// integer `4294967296`, expected u32".
std::string invalid_value(const BufValue& found, std::string_view expected) {
    return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}
std::string invalid_length(size_t count, std::string_view expected) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

namespace {

bool hex_digit(char c) { return platform::ascii_hex_value(c) >= 0; }

// Requires 32 characters already checked as hex digits; nothing is checked here. Each pair makes
// one byte: "c3" gives 12 * 16 + 3 = 195.
Uuid uuid_from_digits(std::string_view digits) {
    Uuid id;
    for (size_t i = 0; i < 16; ++i)
        id.bytes[i] = static_cast<uint8_t>(platform::ascii_hex_value(digits[2 * i]) * 16 +
                                           platform::ascii_hex_value(digits[2 * i + 1]));
    return id;
}

// True for an empty text as well, so the caller tests the length first.
bool all_hex(std::string_view s) { return std::all_of(s.begin(), s.end(), hex_digit); }

// The 36-character form: 32 digits in groups of 8-4-4-4-12.
std::optional<Uuid> hyphenated(std::string_view s) {
    // The length test comes first so that the indexing after it stays in range. With the four
    // hyphens skipped, 36 characters leave exactly the 32 that `digits` holds.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
    char digits[32];
    size_t n = 0;
    for (size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        if (!hex_digit(s[i])) return std::nullopt;
        digits[n++] = s[i];
    }
    return uuid_from_digits(std::string_view(digits, 32));
}

std::string uuid_failed(std::string detail) { return "UUID parsing failed: " + detail; }

}  // namespace

// Tries the accepted forms first: 32 digits, 36 hyphenated, 38 with braces (36 + 2), 45 with the
// prefix (9 + 36). Text that gets past these is already known to be bad, and the rest only works
// out which message to give.
ReadResult<Uuid> parse_uuid_form(std::string_view text) {
    if (text.size() == 32 && all_hex(text)) return uuid_from_digits(text);
    if (auto id = hyphenated(text)) return *id;
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        if (auto id = hyphenated(text.substr(1, 36))) return *id;
    if (text.size() == 45 && text.starts_with("urn:uuid:"))
        if (auto id = hyphenated(text.substr(9))) return *id;

    // The first fault, found in the inner part within the frame.
    std::string_view inner = text;
    // `offset` is the number of bytes cut from the front, so that positions in messages count from
    // the start of the whole text.
    size_t offset = 0;
    bool framed = false;
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        inner = text.substr(1, text.size() - 2);
        offset = 1;
        framed = true;
    } else if (text.size() > 8 && text.starts_with("urn:uuid:")) {
        inner = text.substr(9);
        offset = 9;
        framed = true;
    }
    if (framed && inner.empty()) return Err(uuid_failed("invalid group count: expected 5, found 1"));
    size_t hyphens = 0;
    size_t positions[4] = {};
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '-') {
            // Only the first four positions are stored, but counting goes on, so a text with more
            // hyphens is reported by its group count without writing past the array.
            if (hyphens < 4) positions[hyphens] = i;
            ++hyphens;
            continue;
        }
        if (!hex_digit(c)) {
            // Decodes from the faulty byte, so the message shows a whole character even when it
            // takes several bytes.
            auto [cp, len] = platform::decode_utf8(inner.substr(i));
            std::string shown;
            platform::append_utf8(shown, cp);
            (void)len;
            // The position is in bytes and starts at 1: for "{z}" the offset is 1 and i is 0,
            // which gives 2.
            return Err(uuid_failed(
                "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `" +
                shown + "` at " + std::to_string(offset + i + 1)));
        }
    }
    // All characters are hex digits by now, so only the length can be wrong; an empty text reports
    // "found 0". Framed digits without hyphens go on to the group count message instead.
    if (hyphens == 0 && !framed)
        return Err(uuid_failed("invalid length: expected length 32 for simple format, found " +
                               std::to_string(text.size())));
    if (hyphens != 4)
        return Err(uuid_failed("invalid group count: expected 5, found " + std::to_string(hyphens + 1)));
    // Where the four hyphens belong, where the group before each one starts, and how long that
    // group is. The groups are checked in order, so those before the failing one are in place and
    // the subtraction cannot go below zero. A first hyphen at 7 reports group 0 with 7 found.
    static constexpr size_t kAt[4] = {8, 13, 18, 23};
    static constexpr size_t kStart[4] = {0, 9, 14, 19};
    static constexpr size_t kLength[4] = {8, 4, 4, 4};
    for (size_t g = 0; g < 4; ++g) {
        if (positions[g] != kAt[g])
            return Err(uuid_failed("invalid group length in group " + std::to_string(g) + ": expected " +
                                   std::to_string(kLength[g]) + ", found " +
                                   std::to_string(positions[g] - kStart[g])));
    }
    // The last hyphen is at 23, so `inner` has at least 24 characters, and what follows them is
    // the last group, possibly empty.
    return Err(uuid_failed("invalid group length in group 4: expected 12, found " + std::to_string(inner.size() - 24)));
}

ReadResult<Uuid> read_id(BufValue v) {
    switch (v.kind()) {
        case K::Text: return parse_uuid_form(v.as_text());
        case K::Bytes: {
            const std::string_view b = v.as_text();
            // The copy below writes as many bytes as the value has, so the length has to be
            // exactly the 16 of the id.
            if (b.size() != 16)
                return Err(uuid_failed("invalid length: expected 16 bytes, found " + std::to_string(b.size())));
            Uuid id;
            std::copy(b.begin(), b.end(), id.bytes.begin());
            return id;
        }
        default: return Err(invalid_type(v, "a formatted UUID string"));
    }
}

// Both integer representations are accepted if the number lies in 0 to 4294967295. Other kinds are
// a type error; text holding digits is not converted.
ReadResult<std::uint32_t> read_u32(BufValue v) {
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (v.is_unsigned()) {
        if (v.as_u64() <= kMax) return static_cast<uint32_t>(v.as_u64());
        return Err(invalid_value(v, "u32"));
    }
    if (v.is_signed()) {
        if (v.as_i64() >= 0 && static_cast<uint64_t>(v.as_i64()) <= kMax) return static_cast<uint32_t>(v.as_i64());
        return Err(invalid_value(v, "u32"));
    }
    return Err(invalid_type(v, "u32"));
}

// Integers are accepted too and may lose precision: 16777217 has no exact float and becomes
// 16777216 under the usual rounding.
ReadResult<float> read_f32(BufValue v) {
    if (v.is_unsigned()) return static_cast<float>(v.as_u64());
    if (v.is_signed()) return static_cast<float>(v.as_i64());
    if (v.kind() == K::F32) return v.as_f32();
    if (v.kind() == K::F64) {
        const double d = v.as_f64();
        if (std::isnan(d)) {
            // Narrowed bit by bit, the inverse of the reader's widening: the
            // sign and the top of the payload kept, still a NaN when only
            // low payload bits were set.
            const auto bits = std::bit_cast<uint64_t>(d);
            // A double has 52 fraction bits and a float 23, so a shift by 29 keeps the top 23. The
            // common NaN 0x7FF8000000000000 gives payload 0x400000 and the float 0x7FC00000.
            uint32_t payload = static_cast<uint32_t>(bits >> 29) & 0x7FFFFFu;
            // An all-ones exponent with a zero payload would be infinity, not a NaN.
            if (payload == 0) payload = 0x400000u;
            return std::bit_cast<float>(static_cast<uint32_t>(bits >> 32 & 0x80000000u) | 0x7F800000u | payload);
        }
        // Halfway between FLT_MAX and the next power of two rounds away.
        if (std::fabs(d) >= 0x1.ffffffp127) return std::copysign(std::numeric_limits<float>::infinity(), d);
        // Short of that halfway point the nearest float is FLT_MAX. Settling this here leaves the
        // cast below only magnitudes within the range of a float.
        if (std::fabs(d) > FLT_MAX) return std::copysign(FLT_MAX, d);
        return static_cast<float>(d);
    }
    return Err(invalid_type(v, "f32"));
}

ReadResult<bool> read_bool(BufValue v) {
    if (v.kind() == K::Bool) return v.as_bool();
    return Err(invalid_type(v, "a boolean"));
}

// Byte strings are accepted as text when they are valid UTF-8. The check has to come before
// take_string, which gives the content away.
ReadResult<std::string> read_text(BufValue v) {
    if (v.kind() == K::Text) return v.take_string();
    if (v.kind() == K::Bytes) {
        if (platform::utf8_valid(v.as_text())) return v.take_string();
        return Err("invalid value: byte array, expected a string");
    }
    return Err(invalid_type(v, "a string"));
}

// Peels one Newtype layer; a second one inside it is refused by read_text as a wrong type.
ReadResult<std::string> read_text_wrapper(BufValue v) {
    if (v.kind() == K::Newtype) return read_text(std::move(v.inner()));
    return read_text(std::move(v));
}

namespace {
bool empty_option(const BufValue& v) { return v.kind() == K::Unit || v.kind() == K::None; }

// Unit and None give an empty option, Some is opened by one layer, and any other value is read as
// if it were present. What is inside Some goes straight to `read`, so a Unit in there is an error
// for read_text, not an empty option.
template <class T, class Read>
ReadResult<std::optional<T>> optional_of(BufValue v, Read read) {
    if (empty_option(v)) return std::optional<T>();
    auto r = v.kind() == K::Some ? read(std::move(v.inner())) : read(std::move(v));
    if (!r) return r.error();
    return std::optional<T>(std::move(*r));
}
}  // namespace

ReadResult<std::optional<std::string>> read_optional_text(BufValue v) {
    return optional_of<std::string>(std::move(v), read_text);
}
ReadResult<std::optional<std::string>> read_optional_text_wrapper(BufValue v) {
    return optional_of<std::string>(std::move(v), read_text_wrapper);
}
ReadResult<std::optional<Uuid>> read_optional_id(BufValue v) { return optional_of<Uuid>(std::move(v), read_id); }
ReadResult<std::optional<std::uint32_t>> read_optional_u32(BufValue v) {
    return optional_of<std::uint32_t>(std::move(v), read_u32);
}

ReadResult<std::vector<std::uint32_t>> read_u32_list(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a sequence"));
    std::vector<std::uint32_t> out;
    // Caps the memory set aside on the strength of the count alone at 262144 elements, 1 MiB.
    // Longer lists are still read; the vector grows as they arrive.
    out.reserve(std::min<size_t>(v.size(), 262144));
    for (auto& item : v.items()) {
        auto r = read_u32(std::move(item));
        if (!r) return r.error();
        out.push_back(*r);
    }
    return out;
}

// Text and byte strings are taken as they are, without a UTF-8 check; a sequence has to hold
// integers from 0 to 255. An empty sequence gives an empty string.
ReadResult<std::string> read_byte_array(BufValue v) {
    if (v.kind() == K::Text || v.kind() == K::Bytes) return v.take_string();
    if (v.kind() != K::Seq) return Err(invalid_type(v, "byte array"));
    std::string out;
    out.reserve(std::min<size_t>(v.size(), 4096));
    for (const auto& item : v.items()) {
        if (!item.is_integer()) return Err(invalid_type(item, "u8"));
        const bool fits = item.is_unsigned() ? item.as_u64() <= 255 : item.as_i64() >= 0 && item.as_i64() <= 255;
        if (!fits) return Err(invalid_value(item, "u8"));
        // The result carries raw bytes in `char`, which may be signed: 200 is stored as the byte
        // 0xC8 and has to be cast to uint8_t to read as 200 again.
        out.push_back(static_cast<char>(item.is_unsigned() ? item.as_u64() : static_cast<uint64_t>(item.as_i64())));
    }
    return out;
}

// Accepts the name alone, or a map whose single key is the name and whose value is empty. An
// unknown name is reported before an unfit payload.
ReadResult<SheetKind> read_sheet_kind(BufValue v) {
    const BufValue* name = &v;
    const BufValue* payload = nullptr;
    if (v.kind() == K::Map) {
        if (v.size() != 1) return Err("invalid value: map, expected map with a single key");
        name = &v.key(0);
        payload = &v.value(0);
    } else if (v.kind() != K::Text) {
        return Err(invalid_type(v, "string or map"));
    }
    auto index = ident::variant_index(ident::kSheetKindNames, *name);
    if (!index) return index.error();
    if (payload) {
        const bool unit = payload->kind() == K::Unit || (payload->kind() == K::Map && payload->size() == 0);
        if (!unit) return Err(invalid_type(*payload, "unit"));
    }
    // The position in kSheetKindNames becomes the enumerator, so the names and SheetKind have to
    // keep the same order.
    return static_cast<SheetKind>(*index);
}

ReadResult<CellRange> CellRange::deserialize(BufValue v) {
    static constexpr std::string_view kFields[] = {"row0", "col0", "row1", "col1"};
    uint32_t values[4] = {};
    if (v.kind() == K::Seq) {
        auto items = v.items();
        for (size_t i = 0; i < 4; ++i) {
            // The length is checked as the items are read, so a bad item in a short sequence is
            // reported before the length. [1, 2, 3] reads three values and then gives "invalid
            // length 3".
            if (i >= items.size()) return Err(invalid_length(items.size(), "struct CellRange with 4 elements"));
            auto r = read_u32(std::move(items[i]));
            if (!r) return r.error();
            values[i] = *r;
        }
        if (items.size() > 4) return Err(invalid_length(items.size(), "4 elements in sequence"));
        return CellRange{values[0], values[1], values[2], values[3]};
    }
    if (v.kind() != K::Map) return Err(invalid_type(v, "struct CellRange"));
    bool seen[4] = {};
    for (size_t i = 0; i < v.size(); ++i) {
        auto at = ident::field_position(kFields, v.key(i));
        if (!at) return at.error();
        // 4, the number of fields, is the position given for an unknown key. Its value is passed
        // over, even when the key repeats.
        if (*at == 4) continue;
        if (seen[*at]) return Err(duplicate_field(kFields[*at]));
        auto r = read_u32(std::move(v.value(i)));
        if (!r) return r.error();
        values[*at] = *r;
        seen[*at] = true;
    }
    // `seen` tells an absent field from one sent as 0. The first gap in declaration order is
    // reported. The corners are not compared, so row0 may be greater than row1.
    for (size_t i = 0; i < 4; ++i)
        if (!seen[i]) return Err(missing_field(kFields[i]));
    return CellRange{values[0], values[1], values[2], values[3]};
}

}  // namespace collab
