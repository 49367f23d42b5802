/*
 * Decodes CBOR from a byte span into buffered values, one item head at a time. read_head turns the
 * leading bytes into a Head with type, argument and offset; buffer_from then builds the item,
 * calling back into buffer_cbor_item for the contents of arrays and maps. read_tagged handles the
 * outer level itself so that it can pick the tag out of the entries, and hands the rest to the
 * same functions. All of them share the read position, a nesting allowance and a budget for memory
 * reserved ahead. Errors are returned as values, and each caller passes them on at once.
 */
#include "platform/cbor/decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/core/utf8.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"

namespace cbor {
namespace {

using Major = Head::Major;

// Declared lengths are trusted for reservations up to about 1 MiB.
constexpr uint64_t kReserveItems = 32768;
// A pair holds two items, so half the count takes the same room as kReserveItems.
constexpr uint64_t kReservePairs = 16384;

// A NaN widened bit by bit: sign and payload kept, a signalling NaN left
// signalling (a conversion by the FPU would quiet it), so that a NaN a
// writer put in its shortest form reads back as the same 32-bit pattern.
double nan_widened(uint64_t sign, uint64_t payload, int payload_bits) {
    // The payload is aligned to the top of the 52-bit fraction: a half's 10 bits move up by 42, a
    // single's 23 by 29. The half 0x7E00 has payload 0x200 and becomes 0x7FF8000000000000.
    return std::bit_cast<double>((sign << 63) | (uint64_t{0x7FF} << 52) | (payload << (52 - payload_bits)));
}

double half_to_double(uint16_t h) {
    const int exp = (h >> 10) & 0x1f;
    const int mant = h & 0x3ff;
    if (exp == 31 && mant != 0) return nan_widened(h >> 15, static_cast<uint64_t>(mant), 10);
    double v;
    // Exponent 0 means no implicit leading bit: 0x0001 is 2^-24. Otherwise 1024 supplies that bit,
    // so 0x3C00, with exponent 15 and fraction 0, is 1024 * 2^-10 = 1.
    if (exp == 0) v = std::ldexp(mant, -24);
    else if (exp != 31) v = std::ldexp(mant + 1024, exp - 25);
    else v = INFINITY;
    // Negating at the end also gives 0x8000 its proper value of -0.0.
    return (h & 0x8000) ? -v : v;
}

double single_to_double(uint32_t bits) {
    // NaNs are picked out by their bits before any conversion; for the other patterns, float to
    // double is exact.
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0)
        return nan_widened(bits >> 31, bits & 0x7FFFFFu, 23);
    return std::bit_cast<float>(bits);
}

DecodeError semantic(std::string message) { return DecodeError::semantic(std::move(message)); }

std::string negative_text(uint64_t arg) {
    // -1 - arg, which may lie below the 64-bit range.
    unsigned __int128 magnitude = static_cast<unsigned __int128>(arg) + 1;
    std::string digits;
    // The magnitude is at least 1, so there is always a digit. The largest argument, 2^64 - 1,
    // gives -18446744073709551616.
    while (magnitude > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    return "-" + digits;
}

constexpr std::string_view kTagRefused = "untagged and internally tagged enums do not support enum input";

}  // namespace

// The reservation budget starts at the input's size, as an item takes at least one byte and so no
// more items than bytes can follow.
Decoder::Decoder(std::span<const uint8_t> input) : input_(input), reservable_(input.size()) {}
Decoder::Decoder(std::string_view input)
    : input_(reinterpret_cast<const uint8_t*>(input.data()), input.size()), reservable_(input.size()) {}

DecodeError Decoder::syntax(std::string what, size_t offset) const {
    return {DecodeError::Kind::Syntax, fmt::format("{} at offset {}", what, offset), offset};
}

DecodeResult<uint64_t> Decoder::read_be(size_t n) {
    // Compares with what is left instead of adding to at_, so a large n cannot wrap around. On
    // failure the position does not move.
    if (input_.size() - at_ < n) return eof();
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | input_[at_ + i];
    at_ += n;
    return v;
}

// The first byte holds the major type in its top three bits and the additional information in the
// lower five. For 19 01 F4 (hex) that is major 0 and 25, so two more bytes are read: the argument
// is 500 and the head's size 3.
DecodeResult<Head> Decoder::read_head() {
    if (at_ >= input_.size()) return eof();
    Head h;
    h.offset = at_;
    const uint8_t b = input_[at_++];
    const unsigned major = b >> 5;
    const unsigned ai = b & 31;
    if (ai < 24) {
        h.arg = ai;
    } else if (ai <= 27) {
        // The values 24, 25, 26 and 27 stand for 1, 2, 4 and 8 argument bytes.
        const size_t n = size_t{1} << (ai - 24);
        auto v = read_be(n);
        if (!v) return v.error();
        h.arg = *v;
    } else if (ai == 31) {
        // Integers and tags have no indefinite form. Strings, arrays and maps do, and for major
        // type 7 the value 31 is the break that ends them.
        if (major == 0 || major == 1 || major == 6) return syntax("invalid additional information 31", h.offset);
        h.indefinite = true;
    } else {
        return syntax(fmt::format("reserved additional information {}", ai), h.offset);
    }
    // Counts the first byte and the argument only, not a string's body or a container's items.
    h.size = at_ - h.offset;
    switch (major) {
        case 0: h.major = Major::Unsigned; break;
        case 1: h.major = Major::Negative; break;
        case 2: h.major = Major::Bytes; break;
        case 3: h.major = Major::Text; break;
        case 4: h.major = Major::Array; break;
        case 5: h.major = Major::Map; break;
        case 6: h.major = Major::Tag; break;
        default:
            // Major type 7 is told apart by the additional information, not by the argument: 25 to
            // 27 are floats of 2, 4 and 8 bytes, and what remains is a simple value whose number
            // is in arg.
            if (ai == 31) {
                h.major = Major::Break;
            } else if (ai == 25) {
                h.major = Major::Float;
                h.f = half_to_double(static_cast<uint16_t>(h.arg));
            } else if (ai == 26) {
                h.major = Major::Float;
                h.f = single_to_double(static_cast<uint32_t>(h.arg));
            } else if (ai == 27) {
                h.major = Major::Float;
                std::memcpy(&h.f, &h.arg, sizeof h.f);
            } else {
                h.major = Major::Simple;
            }
    }
    return h;
}

DecodeResult<std::string_view> Decoder::take(uint64_t n) {
    // The check is made on the full 64-bit length, so the narrowing casts below cannot cut off a
    // huge one. The result is a view into the input.
    if (input_.size() - at_ < n) return eof();
    std::string_view out(reinterpret_cast<const char*>(input_.data() + at_), static_cast<size_t>(n));
    at_ += static_cast<size_t>(n);
    return out;
}

// Reads the contents of a string whose head was already taken. A text is checked as UTF-8, a byte
// string is not.
DecodeResult<std::string> Decoder::read_string_body(const Head& h) {
    if (!h.indefinite) {
        auto bytes = take(h.arg);
        if (!bytes) return bytes.error();
        if (h.major == Major::Text && !platform::utf8_valid(*bytes)) return syntax("invalid UTF-8", h.offset);
        return std::string(*bytes);
    }
    std::string out;
    while (true) {
        auto chunk = read_head();
        if (!chunk) return chunk.error();
        if (chunk->major == Major::Break) return out;
        // Each chunk must be a definite string of the same type; indefinite strings do not nest.
        if (chunk->major != h.major || chunk->indefinite)
            return syntax("a chunk of another type in an indefinite string", chunk->offset);
        auto bytes = take(chunk->arg);
        if (!bytes) return bytes.error();
        // Checked chunk by chunk, so a character split over two chunks is refused even if the
        // joined text would be valid.
        if (h.major == Major::Text && !platform::utf8_valid(*bytes)) return syntax("invalid UTF-8", chunk->offset);
        out.append(*bytes);
    }
}

// Bounds how much memory a declared length can claim before its items are seen. A 10-byte input
// declaring 1000 items gets room for 10, and containers inside it then get none. A smaller result
// costs only regrowth, as the vectors are filled by push_back.
size_t Decoder::reservation(uint64_t declared, uint64_t cap, uint64_t per) {
    const uint64_t n = std::min({declared, cap, reservable_ / per});
    reservable_ -= n * per;
    return static_cast<size_t>(n);
}

DecodeResult<void> Decoder::enter(size_t offset) {
    // Nesting uses up the call stack, because buffer_from and buffer_cbor_item call each other;
    // the allowance bounds that depth. Containers call leave() once they are complete.
    if (allowance_ == 0) return DecodeError{DecodeError::Kind::RecursionLimit, "recursion limit exceeded", offset};
    --allowance_;
    return {};
}

DecodeResult<bool> Decoder::more_items(const Head& container, uint64_t taken) {
    // A definite container is done when the declared count is taken. An indefinite one has to look
    // at the next head: a break is consumed, and anything else is put back for the caller to read
    // as an item.
    if (!container.indefinite) return taken < container.arg;
    auto next = read_head();
    if (!next) return next.error();
    if (next->major == Major::Break) return false;
    put_back(*next);
    return true;
}

DecodeResult<BufferedValue> Decoder::buffer_cbor_item() {
    auto h = read_head();
    if (!h) return h.error();
    return buffer_from(*h);
}

// Completes the item whose head was already read, so a caller can inspect a head first and still
// buffer the item.
DecodeResult<BufferedValue> Decoder::buffer_from(const Head& h) {
    switch (h.major) {
        case Major::Unsigned: return BufferedValue::u64(h.arg);
        case Major::Negative:
            // The value is -1 - arg. An argument of 2^63 - 1 still gives the lowest int64_t; with
            // the top bit set the value lies below it.
            if (h.arg >> 63) return semantic(json::invalid_type_found("integer `" + negative_text(h.arg) + "`", "i64"));
            return BufferedValue::i64(-1 - static_cast<int64_t>(h.arg));
        case Major::Float: return BufferedValue::f64(h.f);
        case Major::Simple:
            switch (h.arg) {
                case 20: return BufferedValue::boolean(false);
                case 21: return BufferedValue::boolean(true);
                case 22:
                case 23: return BufferedValue::none();
                default: return semantic(json::invalid_type_found("simple", "known simple value"));
            }
        // more_items takes the break that properly ends a container, so one arriving here stands
        // where an item was due, such as after a map key.
        case Major::Break: return semantic(json::invalid_type_found("break", "non-break"));
        case Major::Bytes:
        case Major::Text: {
            auto s = read_string_body(h);
            if (!s) return s.error();
            return h.major == Major::Text ? BufferedValue::text(std::move(*s)) : BufferedValue::bytes(std::move(*s));
        }
        case Major::Array: {
            if (auto r = enter(h.offset); !r) return r.error();
            std::vector<BufferedValue> items;
            // Only a definite head declares a count; an indefinite one has nothing to reserve by.
            if (!h.indefinite) items.reserve(reservation(h.arg, kReserveItems, 1));
            for (uint64_t i = 0;; ++i) {
                auto more = more_items(h, i);
                if (!more) return more.error();
                if (!*more) break;
                auto item = buffer_cbor_item();
                if (!item) return item;
                items.push_back(std::move(*item));
            }
            leave();
            return BufferedValue::seq(std::move(items));
        }
        case Major::Map: {
            if (auto r = enter(h.offset); !r) return r.error();
            std::vector<BufferedValue::Entry> entries;
            if (!h.indefinite) entries.reserve(reservation(h.arg, kReservePairs, 2));
            // Counts pairs, as a map's argument does. The end is looked for only before a key, so
            // a break in place of a value is refused by buffer_from.
            for (uint64_t i = 0;; ++i) {
                auto more = more_items(h, i);
                if (!more) return more.error();
                if (!*more) break;
                auto key = buffer_cbor_item();
                if (!key) return key;
                auto value = buffer_cbor_item();
                if (!value) return value;
                entries.emplace_back(std::move(*key), std::move(*value));
            }
            leave();
            return BufferedValue::map(std::move(entries));
        }
        case Major::Tag: {
            // Tags 2 and 3 mark big integers. With a definite byte string of up to 16 bytes behind
            // them they get a message of their own; otherwise the head is put back and the tag is
            // refused like the rest.
            if (h.arg == 2 || h.arg == 3) {
                auto next = read_head();
                if (!next) return next.error();
                if (next->major == Major::Bytes && !next->indefinite && next->arg <= 16)
                    return semantic(json::invalid_type_found("integer of 128 bits", "a 64-bit integer"));
                put_back(*next);
            }
            // A tag counts as a level too, so at the limit the recursion error is reported in
            // place of the refusal.
            if (auto r = enter(h.offset); !r) return r.error();
            return semantic(std::string(kTagRefused));
        }
    }
    return semantic("unreachable");
}

// An empty optional is no error: the head is not a definite string that fits the scratch area,
// nothing was consumed, and the caller may still read the item another way. A returned view lies
// in scratch_ and lasts only until the next call overwrites it.
DecodeResult<std::optional<std::string_view>> Decoder::read_short_string(const Head& h) {
    if ((h.major != Major::Text && h.major != Major::Bytes) || h.indefinite || h.arg > kScratchSize)
        return std::optional<std::string_view>();
    if (input_.size() - at_ < h.arg) return eof();
    const size_t n = static_cast<size_t>(h.arg);
    std::memcpy(scratch_.data(), input_.data() + at_, n);
    at_ += n;
    std::string_view s(reinterpret_cast<const char*>(scratch_.data()), n);
    if (h.major == Major::Text && !platform::utf8_valid(s)) return syntax("invalid UTF-8", h.offset);
    return std::optional<std::string_view>(s);
}

// Works from the head alone, without reading the item's contents. Its wording differs from
// describe(): null and undefined are named as such and not as "Option value".
std::string Decoder::describe_tag_value(const Head& h) {
    switch (h.major) {
        case Major::Unsigned: return fmt::format("integer `{}`", h.arg);
        case Major::Negative: return "integer `" + negative_text(h.arg) + "`";
        case Major::Float: return "floating point `" + json::plain_decimal(h.f) + "`";
        case Major::Simple:
            switch (h.arg) {
                case 20: return "boolean `false`";
                case 21: return "boolean `true`";
                case 22: return "null";
                case 23: return "undefined";
                default: return "simple";
            }
        case Major::Break: return "break";
        case Major::Bytes: return "bytes";
        case Major::Text: return "string";
        case Major::Array: return "sequence";
        case Major::Map: return "map";
        case Major::Tag: return "tag";
    }
    return "map";
}

DecodeResult<size_t> Decoder::read_variant_name(std::span<const std::string_view> names) {
    // Tags in front of the name are passed over, however many there are. The loop also stops on a
    // failed read, which is returned next.
    auto h = read_head();
    while (h && h->major == Major::Tag) h = read_head();
    if (!h) return h.error();
    auto name = read_short_string(*h);
    if (!name) return name.error();
    // Also reached by strings that are indefinite or longer than the scratch area, so the message
    // can say "string" where a string was expected.
    if (!*name) return semantic(json::invalid_type_found(describe_tag_value(*h), "str or bytes"));
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == **name) return i;
    // A text was already checked as UTF-8, while a byte string may need replacement characters to
    // be shown.
    const std::string shown = h->major == Major::Text ? std::string(**name) : platform::utf8_lossy(**name);
    return semantic(json::unknown_variant(shown, names));
}

// Reads a map with the tag at any position, or an array with the tag first, and returns the
// variant's index with the remaining contents. Other items are described and refused.
DecodeResult<std::pair<size_t, BufferedValue>> Decoder::read_tagged(std::string_view tag_key,
                                                                     std::span<const std::string_view> names,
                                                                     std::string_view enum_name) {
    const std::string expected = fmt::format("internally tagged enum {}", enum_name);
    auto h = read_head();
    if (!h) return h.error();
    if (h->major == Major::Map) {
        if (auto r = enter(h->offset); !r) return r.error();
        std::vector<BufferedValue::Entry> entries;
        if (!h->indefinite) entries.reserve(reservation(h->arg, kReservePairs, 2));
        std::optional<size_t> kind;
        for (uint64_t i = 0;; ++i) {
            auto more = more_items(*h, i);
            if (!more) return more.error();
            if (!*more) break;
            auto key_head = read_head();
            if (!key_head) return key_head.error();
            // The key's text: read in the scratch area when short, else whole.
            std::optional<BufferedValue> key;
            bool is_tag = false;
            // Most of the work of finding the tag is a comparison in the scratch area, so a string
            // is allocated only for keys that are kept.
            auto short_key = read_short_string(*key_head);
            if (!short_key) return short_key.error();
            if (*short_key) {
                is_tag = **short_key == tag_key;
                if (!is_tag)
                    key = key_head->major == Major::Text ? BufferedValue::text(std::string(**short_key))
                                                         : BufferedValue::bytes(std::string(**short_key));
            } else if ((key_head->major == Major::Text || key_head->major == Major::Bytes) && key_head->indefinite) {
                // An indefinite key has to be joined before it can be compared, since the tag's
                // name may be spread over chunks.
                auto body = read_string_body(*key_head);
                if (!body) return body.error();
                is_tag = *body == tag_key;
                if (!is_tag)
                    key = key_head->major == Major::Text ? BufferedValue::text(std::move(*body))
                                                         : BufferedValue::bytes(std::move(*body));
            } else {
                // Keys of other types come here, and so do definite strings longer than the
                // scratch area. These are not compared with tag_key, so the tag's name has to fit
                // that area to be found in definite form.
                auto k = buffer_from(*key_head);
                if (!k) return k.error();
                key = std::move(*k);
            }
            if (is_tag) {
                // Refused before the second tag's value is read.
                if (kind) return semantic(json::duplicate_field(tag_key));
                auto v = read_variant_name(names);
                if (!v) return v.error();
                kind = *v;
                continue;
            }
            auto value = buffer_cbor_item();
            if (!value) return value.error();
            // The key is set whenever this line is reached: it stays empty only for the tag, and
            // that branch continues above.
            entries.emplace_back(std::move(*key), std::move(*value));
        }
        leave();
        if (!kind) return semantic(json::missing_field(tag_key));
        return std::pair<size_t, BufferedValue>(*kind, BufferedValue::map(std::move(entries)));
    }
    if (h->major == Major::Array) {
        if (auto r = enter(h->offset); !r) return r.error();
        if (!h->indefinite && h->arg == 0) return semantic(json::missing_field(tag_key));
        // An indefinite array shows that it is empty only by an immediate break, so one head is
        // read ahead and put back if it is the tag.
        if (h->indefinite) {
            auto first = read_head();
            if (!first) return first.error();
            if (first->major == Major::Break) return semantic(json::missing_field(tag_key));
            put_back(*first);
        }
        auto kind = read_variant_name(names);
        if (!kind) return kind.error();
        std::vector<BufferedValue> items;
        // The subtraction cannot wrap, because a definite array of length 0 has already returned.
        if (!h->indefinite) items.reserve(reservation(h->arg - 1, kReserveItems, 1));
        // Starts at 1 because the tag was element 0. With a declared length of 3, the loop takes
        // items at 1 and 2 and stops at 3.
        for (uint64_t i = 1;; ++i) {
            auto more = more_items(*h, i);
            if (!more) return more.error();
            if (!*more) break;
            auto item = buffer_cbor_item();
            if (!item) return item.error();
            items.push_back(std::move(*item));
        }
        leave();
        return std::pair<size_t, BufferedValue>(*kind, BufferedValue::seq(std::move(items)));
    }
    // These heads are refused here because buffer_from would turn them into an error without the
    // enum's name, or because they are no value at all.
    switch (h->major) {
        case Major::Simple:
            if (h->arg < 20 || h->arg > 23) return semantic(json::invalid_type_found("simple", "known simple value"));
            break;
        case Major::Break: return semantic(json::invalid_type_found("break", "non-break"));
        case Major::Tag: {
            if (h->arg == 2 || h->arg == 3) {
                auto next = read_head();
                if (!next) return next.error();
                if (next->major == Major::Bytes && !next->indefinite && next->arg <= 16)
                    return semantic(json::invalid_type_found("integer of 128 bits", expected));
                put_back(*next);
            }
            if (auto r = enter(h->offset); !r) return r.error();
            return semantic(json::invalid_type_found("enum", expected));
        }
        default: break;
    }
    // What is left is a scalar or a string. It is read in full first, so a truncated or invalid
    // body gives its own error; a complete 5 is refused as "integer `5`".
    auto scalar = buffer_from(*h);
    if (!scalar) return scalar.error();
    return semantic(json::invalid_type_found(describe(*scalar), expected));
}

}  // namespace cbor
