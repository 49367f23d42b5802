/*
 * Turns buffered values into integers, byte lists, id and byte pairs, and enumeration indices,
 * handing the first error straight back to the caller. A kind that cannot be used gives
 * invalid_type, while a usable kind whose number or map size does not fit gives invalid_value.
 * Values are consumed as they are read: the list readers move each element out, and read_enum
 * moves the content out of its argument before read_unit_enum checks it.
 */
#include "collab-protocol/buffered_records.h"

#include <limits>

namespace collab::detail {

using K = BufValue::Kind;
using platform::Err;

// Only the number matters, not the signedness of its kind: an I64 of 200 reads as 200, while -1
// and a U16 of 300 are out of range.
ReadResult<std::uint8_t> read_u8(BufValue v) {
    if (v.is_unsigned()) {
        if (v.as_u64() <= 255) return static_cast<std::uint8_t>(v.as_u64());
        return Err(invalid_value(v, "u8"));
    }
    if (v.is_signed()) {
        if (v.as_i64() >= 0 && v.as_i64() <= 255) return static_cast<std::uint8_t>(v.as_i64());
        return Err(invalid_value(v, "u8"));
    }
    return Err(invalid_type(v, "u8"));
}

ReadResult<std::vector<std::uint8_t>> read_byte_seq(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a sequence"));
    std::vector<std::uint8_t> out;
    // The size comes from the input, so the reservation is capped; a longer list grows through
    // push_back.
    reserve_for(out, v.size());
    for (BufValue& e : v.items()) {
        auto b = read_u8(std::move(e));
        if (!b) return b.error();
        out.push_back(*b);
    }
    return out;
}

ReadResult<std::uint64_t> read_u64(BufValue v) {
    if (v.is_unsigned()) return v.as_u64();
    if (v.is_signed()) {
        if (v.as_i64() >= 0) return static_cast<std::uint64_t>(v.as_i64());
        return Err(invalid_value(v, "u64"));
    }
    return Err(invalid_type(v, "u64"));
}

ReadResult<std::int64_t> read_i64(BufValue v) {
    if (v.is_signed()) return v.as_i64();
    if (v.is_unsigned()) {
        // The limit is cast so that both sides are unsigned: 9223372036854775807 passes, and
        // 9223372036854775808 fails instead of turning negative.
        if (v.as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v.as_u64());
        return Err(invalid_value(v, "i64"));
    }
    return Err(invalid_type(v, "i64"));
}

ReadResult<std::uint16_t> read_u16(BufValue v) {
    if (v.is_unsigned()) {
        if (v.as_u64() <= 0xFFFF) return static_cast<std::uint16_t>(v.as_u64());
        return Err(invalid_value(v, "u16"));
    }
    if (v.is_signed()) {
        if (v.as_i64() >= 0 && v.as_i64() <= 0xFFFF) return static_cast<std::uint16_t>(v.as_i64());
        return Err(invalid_value(v, "u16"));
    }
    return Err(invalid_type(v, "u16"));
}

ReadResult<IdBytesList> read_id_bytes_list(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a sequence"));
    IdBytesList out;
    reserve_for(out, v.size());
    for (BufValue& e : v.items()) {
        // read_exact_seq uses size() and items() without looking at the kind, so a text element
        // must be stopped here, before its string pointer is taken for nodes.
        if (e.kind() != K::Seq) return Err(invalid_type(e, "a tuple of size 2"));
        std::pair<Uuid, std::vector<std::uint8_t>> pair;
        // A third element is refused only after the first two were read, so a bad id is reported
        // ahead of a wrong length.
        auto r = read_exact_seq(e, 2, "a tuple of size 2", [&](std::size_t i, BufValue x) -> ReadResult<void> {
            if (i == 0) {
                auto id = read_id(std::move(x));
                if (!id) return id.error();
                pair.first = *id;
                return {};
            }
            auto bytes = read_byte_seq(std::move(x));
            if (!bytes) return bytes.error();
            pair.second = std::move(*bytes);
            return {};
        });
        if (!r) return r.error();
        out.push_back(std::move(pair));
    }
    return out;
}

ReadResult<void> read_unit_variant(const BufValue& content) {
    if (content.kind() == K::Seq && content.size() > 0)
        return Err(invalid_length(content.size(), "0 elements in sequence"));
    return {};
}

ReadResult<void> read_unit_content(const std::optional<BufValue>& content) {
    if (!content) return {};
    const BufValue& c = *content;
    // None is refused here, although is_absent treats it like Unit.
    if (c.kind() == K::Unit || (c.kind() == K::Map && c.size() == 0)) return {};
    return Err(invalid_type(c, "unit"));
}

ReadResult<std::pair<std::size_t, std::optional<BufValue>>> read_enum(BufValue& v,
                                                                     std::span<const std::string_view> names) {
    if (v.kind() == K::Text) {
        auto i = ident::variant_index(names, v.as_text());
        if (!i) return i.error();
        return std::pair<std::size_t, std::optional<BufValue>>(*i, std::nullopt);
    }
    if (v.kind() == K::Map) {
        // Checked before key(0), which has no node in an empty map.
        if (v.size() != 1) return Err(invalid_value(v, "map with a single key"));
        auto i = ident::variant_index(names, v.key(0));
        if (!i) return i.error();
        // The move leaves Unit in v, so a second read of the same map would see Unit as its
        // content.
        return std::pair<std::size_t, std::optional<BufValue>>(*i, std::move(v.value(0)));
    }
    return Err(invalid_type(v, "string or map"));
}

// With the names a and b, the text b and the JSON map {"b": null} both give 1, while {"b": 5}
// fails on its content.
ReadResult<std::size_t> read_unit_enum(BufValue v, std::span<const std::string_view> names) {
    auto e = read_enum(v, names);
    if (!e) return e.error();
    if (auto u = read_unit_content(e->second); !u) return u.error();
    return e->first;
}

}  // namespace collab::detail
