// The pieces every reader of collaboration records over buffered values
// shares: byte values and byte sequences, optional values, exact-length
// sequences, records keyed by name or position or given positionally, and
// enumerations tagged from outside. Internal to collab-protocol.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collab-protocol/buffered.h"
#include "collab-protocol/identifiers.h"
#include "collab-protocol/value_readers.h"

namespace collab::detail {

// A decoded CBOR item as a value whose texts and byte strings refer into
// `v`, which must outlive it (the message decoders keep the first pass's
// content until their result owns its copies).
BufValue view_cbor(const cbor::BufferedValue& v);

// A list read from a buffered sequence reserves at most 1 MiB up front.
inline constexpr std::size_t kReserveBytes = 1 << 20;

template <class T>
void reserve_for(std::vector<T>& out, std::size_t n) {
    out.reserve(std::min(n, kReserveBytes / sizeof(T)));
}

inline std::string with_elements(std::string_view what, std::size_t n) {
    return std::string(what) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

inline std::string in_sequence(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

inline bool is_absent(const BufValue& v) { return v.kind() == BufValue::Kind::Unit || v.kind() == BufValue::Kind::None; }

ReadResult<std::uint8_t> read_u8(BufValue v);
// A sequence of byte values ("a sequence"; a byte string is refused).
ReadResult<std::vector<std::uint8_t>> read_byte_seq(BufValue v);
// "u64" and "i64", any integer width.
ReadResult<std::uint64_t> read_u64(BufValue v);
ReadResult<std::int64_t> read_i64(BufValue v);
ReadResult<std::uint16_t> read_u16(BufValue v);
// Pairs of an id and a sequence of byte values (`text_docs` of Snapshot,
// `text_state_vectors` of Hello).
ReadResult<IdBytesList> read_id_bytes_list(BufValue v);
// The content of a message kind without fields: a map's entries are
// ignored, a sequence must be empty.
ReadResult<void> read_unit_variant(const BufValue& content);

// An optional value: absent for either null; a marked value unwrapped.
template <class T, class Read>
ReadResult<std::optional<T>> read_optional(BufValue v, Read read) {
    if (is_absent(v)) return std::optional<T>();
    auto r = v.kind() == BufValue::Kind::Some ? read(std::move(v.inner())) : read(std::move(v));
    if (!r) return r.error();
    return std::optional<T>(std::move(*r));
}

// A sequence of exactly `n` elements read by `read(i, element)`: a shorter
// one fails with `short_text`, a longer one after its first n elements.
template <class Read>
ReadResult<void> read_exact_seq(BufValue& v, std::size_t n, std::string_view short_text, Read read) {
    const std::size_t count = v.size();
    if (count < n) return platform::Err(invalid_length(count, short_text));
    for (std::size_t i = 0; i < n; ++i) {
        auto r = read(i, std::move(v.items()[i]));
        if (!r) return r.error();
    }
    if (count > n) return platform::Err(invalid_length(count, in_sequence(n)));
    return {};
}

// A record read from a map by names (text or bytes) or positions, unknown
// keys skipped and a repeated field refused before its value is read, or
// from a sequence holding every field in order. `read(i, value)` reads
// field i; after a map, the first field in `required` order that was not
// seen is missing.
template <class Read>
ReadResult<void> read_record(BufValue& v, std::span<const std::string_view> names, std::string_view what,
                             std::span<const std::size_t> required, Read read) {
    if (v.kind() == BufValue::Kind::Map) {
        std::uint32_t seen = 0;
        for (std::size_t e = 0; e < v.size(); ++e) {
            auto pos = ident::field_position(names, v.key(e));
            if (!pos) return pos.error();
            if (*pos >= names.size()) continue;
            if ((seen >> *pos) & 1u) return platform::Err(duplicate_field(names[*pos]));
            seen |= 1u << *pos;
            auto r = read(*pos, std::move(v.value(e)));
            if (!r) return r.error();
        }
        for (std::size_t i : required)
            if (!((seen >> i) & 1u)) return platform::Err(missing_field(names[i]));
        return {};
    }
    if (v.kind() == BufValue::Kind::Seq) return read_exact_seq(v, names.size(), with_elements(what, names.size()), read);
    return platform::Err(invalid_type(v, what));
}

// The content of a variant without fields: nothing, a unit value (JSON
// null) or an empty map.
ReadResult<void> read_unit_content(const std::optional<BufValue>& content);

// An enumeration held from outside: a text naming the variant, or a map of
// one entry from the variant to its content. Gives the index and the
// content (none for the bare text).
ReadResult<std::pair<std::size_t, std::optional<BufValue>>> read_enum(BufValue& v,
                                                                     std::span<const std::string_view> names);

// A unit enumeration (ErrorCode, ResyncReason) by `read_enum`, its content
// unit.
ReadResult<std::size_t> read_unit_enum(BufValue v, std::span<const std::string_view> names);

}  // namespace collab::detail
