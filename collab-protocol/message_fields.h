// The fields of collaboration messages that are more than a plain number or
// text: the tag values that pick a message or operation variant, the
// enumerations inside messages, the lists of id and byte-list pairs and of
// positions, optional texts and the protocol number. Messages and
// operations are read in two steps: the tag straight from the input, the
// rest as buffered content (cbor::BufferedValue), from which these readers
// take one item each. All of them read through the one record reader, so
// CBOR and JSON input give the same message texts; the first failure ends
// the read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collab-protocol/message_set.h"
#include "platform/cbor/content_source.h"
#include "platform/cbor/decoder.h"
#include "platform/json/reader.h"

namespace collab {

using cbor::BufferedValue;
using cbor::DecodeError;
template <class T>
using DecodeResult = cbor::DecodeResult<T>;

// A 128-bit id: on the wire 16 bytes, or a UUID text (hyphenated, 32 hex
// digits, braced, or after "urn:uuid:").
// Converts from the 16 bytes the other components hold ids in.
struct Uuid {
    std::array<uint8_t, 16> bytes{};
    constexpr Uuid() = default;
    constexpr Uuid(const std::array<uint8_t, 16>& b) : bytes(b) {}  // NOLINT: implicit by design
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

// "UUID parsing failed: <reason>" for a malformed text.
platform::Result<Uuid> parse_uuid_text(std::string_view text);
// From buffered content: a text, or a byte string of exactly 16 bytes;
// anything else "expected a formatted UUID string". From JSON text only the
// text form can occur.
json::ParseResult<void> json_read(json::Source& in, Uuid& out);

// ---------------------------------------------------------------------------
// Tag values

// `kind` of a CBOR message, read with the decoder: tags skipped, a short
// text or byte string matched by name ("str or bytes" otherwise).
template <class Kind>
DecodeResult<Kind> read_msg_kind(cbor::Decoder& in) {
    auto i = in.read_variant_name(variant_names<Kind>());
    if (!i) return i.error();
    return static_cast<Kind>(*i);
}

// The first pass over a whole CBOR message: `kind` anywhere in a map, or
// first in an array; everything else buffered in order.
template <class Kind>
DecodeResult<std::pair<Kind, BufferedValue>> read_kind_and_content(cbor::Decoder& in);

// `kind` of a JSON ServerMsg, and `op` of an operation in the offline
// journal, at the reader's place: a string only ("variant identifier"
// otherwise, a number included).
json::ParseResult<ServerMsgKind> read_msg_kind_json(json::TextReader& in);
json::ParseResult<DocOpKind> read_op_tag_json(json::TextReader& in);

// The first pass of a JSON ServerMsg (an element of the HTTP poll reply)
// and of a journal operation: the tag anywhere in an object, or first in an
// array, the rest buffered (JSON null as unit).
json::ParseResult<std::pair<ServerMsgKind, BufferedValue>> read_server_msg_json(json::TextReader& in);
json::ParseResult<std::pair<DocOpKind, BufferedValue>> read_journal_op(json::TextReader& in);

// `op` of an operation held as buffered content: its number ("variant
// index 0 <= i < 28" beyond), its name as text or bytes.
DecodeResult<DocOpKind> read_op_tag(const BufferedValue& v);

// ---------------------------------------------------------------------------
// Values

// ErrorCode, ResyncReason and SheetKind: the name as text, or a one-entry
// map from the name or number to unit or an empty map.
template <class E>
DecodeResult<E> read_unit_enum(const BufferedValue& v) {
    return cbor::from_content<E>(v);
}

// `text_docs` of Snapshot and `text_state_vectors` of Hello: pairs of an id
// and a list of byte values (a CBOR byte string is refused there).
using IdBytesList = std::vector<std::pair<Uuid, std::vector<uint8_t>>>;
DecodeResult<IdBytesList> read_id_bytes_list_value(const BufferedValue& v);
// `perm` of SortRange.
DecodeResult<std::vector<uint32_t>> read_perm(const BufferedValue& v);
// `filter` of FilterSet and `rule` of CondFormat: none, unit, a text or
// bytes holding UTF-8.
DecodeResult<std::optional<std::string>> read_optional_text(const BufferedValue& v);
// `protocol` of Hello ("u16"), and the 64-bit numbers of messages ("u64").
DecodeResult<uint16_t> read_u16_value(const BufferedValue& v);
DecodeResult<uint64_t> read_u64_value(const BufferedValue& v);
// One id (read by `read_id`, the same texts on every path), and one list
// of byte values (a byte string refused).
DecodeResult<Uuid> read_uuid_value(const BufferedValue& v);
DecodeResult<std::vector<uint8_t>> read_byte_list_value(const BufferedValue& v);

// `peers` of Snapshot: each element read by the client codec's reader
// `read_peer` (const BufferedValue&) -> DecodeResult<Peer>.
template <class Peer, class ReadPeer>
DecodeResult<std::vector<Peer>> read_peers(const BufferedValue& v, ReadPeer&& read_peer);
// `updates` of Presence: pairs of an id and a focus read by `read_focus`.
template <class Focus, class ReadFocus>
DecodeResult<std::vector<std::pair<Uuid, Focus>>> read_presence_updates(const BufferedValue& v,
                                                                         ReadFocus&& read_focus);

// ---------------------------------------------------------------------------

namespace detail {
DecodeResult<std::pair<size_t, BufferedValue>> read_kind_and_content(cbor::Decoder& in,
                                                            std::span<const std::string_view> names,
                                                            std::string_view enum_name);
std::string_view enum_name(const ServerMsgKind*);
std::string_view enum_name(const ClientMsgKind*);

// A hook's error inside the record reader.
inline json::ParseError hook_error(const DecodeError& e) { return json::unplaced_error(e.message); }
}  // namespace detail

template <class Kind>
DecodeResult<std::pair<Kind, BufferedValue>> read_kind_and_content(cbor::Decoder& in) {
    auto head = detail::read_kind_and_content(in, variant_names<Kind>(), detail::enum_name(static_cast<const Kind*>(nullptr)));
    if (!head) return head.error();
    return std::pair<Kind, BufferedValue>(static_cast<Kind>(head->first), std::move(head->second));
}

template <class Peer, class ReadPeer>
DecodeResult<std::vector<Peer>> read_peers(const BufferedValue& v, ReadPeer&& read_peer) {
    cbor::ContentSource in(v);
    std::vector<Peer> out;
    auto r = json::read_elements(in, out, [&](json::Source&, Peer& peer) -> json::ParseResult<void> {
        auto p = read_peer(in.current());
        if (!p) return detail::hook_error(p.error());
        peer = std::move(*p);
        return {};
    });
    if (!r) return DecodeError::semantic(r.error().message);
    return out;
}

template <class Focus, class ReadFocus>
DecodeResult<std::vector<std::pair<Uuid, Focus>>> read_presence_updates(const BufferedValue& v,
                                                                         ReadFocus&& read_focus) {
    cbor::ContentSource in(v);
    std::vector<std::pair<Uuid, Focus>> out;
    auto r = json::read_elements(in, out, [&](json::Source&, std::pair<Uuid, Focus>& update) {
        return json::read_tuple(in, 2, "a tuple of size 2", [&](json::Source&, size_t i) -> json::ParseResult<void> {
            if (i == 0) return json_read(in, update.first);
            auto f = read_focus(in.current());
            if (!f) return detail::hook_error(f.error());
            update.second = std::move(*f);
            return {};
        });
    });
    if (!r) return DecodeError::semantic(r.error().message);
    return out;
}

}  // namespace collab
