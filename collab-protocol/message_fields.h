// What every message reader starts from: the id type `Uuid`, the tag value
// of a CBOR message and the CBOR first pass, which finds "kind" and buffers
// the rest of the message (cbor::BufferedValue). The fields are then read
// from that content, taken over as a `BufValue`, by the readers of
// buffered_records.h, value_readers.h and presence_read.h, the same for
// CBOR and JSON input.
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

// The sheets and Papers of a document whose ids are not the ids of their
// names: each keeps the id it was opened with when it is renamed, so a
// client that loads it under its new name learns its id here. Each pair is
// the id of the current name, then the id the server holds it under.
// Carried as the text "<name id>=<held id>" of every pair, joined by ",",
// in the "x-sheet-ids" and "x-paper-ids" headers of the document's download.
using HeldIds = std::vector<std::pair<Uuid, Uuid>>;
inline constexpr std::string_view kHeldSheetIdsHeader = "x-sheet-ids";
inline constexpr std::string_view kHeldPaperIdsHeader = "x-paper-ids";
std::string held_ids_text(const HeldIds& ids);
// The pairs of such a text, ids in any UUID text form; a pair that does not
// read is left out, and a name id given twice keeps its first held id.
HeldIds read_held_ids(std::string_view text);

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

// ---------------------------------------------------------------------------
// Values

// `text_docs` of Snapshot and `text_state_vectors` of Hello: pairs of an id
// and a list of byte values (read in buffered_records.h).
using IdBytesList = std::vector<std::pair<Uuid, std::vector<uint8_t>>>;

// ---------------------------------------------------------------------------

namespace detail {
DecodeResult<std::pair<size_t, BufferedValue>> read_kind_and_content(cbor::Decoder& in,
                                                            std::span<const std::string_view> names,
                                                            std::string_view enum_name);
std::string_view enum_name(const ServerMsgKind*);
std::string_view enum_name(const ClientMsgKind*);
}  // namespace detail

template <class Kind>
DecodeResult<std::pair<Kind, BufferedValue>> read_kind_and_content(cbor::Decoder& in) {
    auto head = detail::read_kind_and_content(in, variant_names<Kind>(), detail::enum_name(static_cast<const Kind*>(nullptr)));
    if (!head) return head.error();
    return std::pair<Kind, BufferedValue>(static_cast<Kind>(head->first), std::move(head->second));
}

}  // namespace collab
