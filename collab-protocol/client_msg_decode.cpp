// The second pass of a client frame: the first pass's content taken over as
// a `BufValue`, then each variant's field list read by the record routine
// every reader of the protocol shares. Keys are judged there (the first
// pass kept every entry but "kind"): a name as text or bytes, an unsigned
// position, anything else refused.
#include "collab-protocol/client_msg_decode.h"

#include <array>
#include <span>
#include <string>
#include <utility>


#include "collab-protocol/buffered.h"
#include "collab-protocol/buffered_records.h"
#include "collab-protocol/message_fields.h"
#include "collab-protocol/presence_read.h"

namespace collab {
namespace {

using K = BufValue::Kind;
using platform::Err;
using namespace detail;

// The order fixes the index that the Hello switch and `HelloField::from_name` work with, so
// "resume_seq" is 2 in both. Moving a name here means renumbering the switch cases,
// `kHelloRequired` and the documented indexes together.
constexpr std::array<std::string_view, 4> kHelloFields = {"protocol", "doc_id", "resume_seq", "text_state_vectors"};
constexpr std::array<std::string_view, 1> kOpsField = {"ops"};
constexpr std::array<std::string_view, 2> kTextEditFields = {"paper", "update"};
constexpr std::array<std::string_view, 1> kFocusField = {"focus"};
constexpr std::array<std::string_view, 1> kActiveField = {"active"};
constexpr std::array<std::string_view, 1> kUpToField = {"up_to"};
constexpr std::array<std::string_view, 1> kMessageField = {"message"};
constexpr std::array<std::string_view, 1> kIdField = {"id"};

// Required fields: every one but `resume_seq` of Hello and `message` of
// Checkpoint, which may be null, undefined or left out.
constexpr std::size_t kHelloRequired[] = {0, 1, 3};
// Shared by the kinds whose single field must be present. The numbers are indexes into the name
// list passed beside them, not counts.
constexpr std::size_t kFirst[] = {0};
constexpr std::size_t kFirstTwo[] = {0, 1};

// Joins a field reader to its destination: a failure is passed on and leaves `out` untouched, a
// success is moved in. `T` and `U` are separate so that a reader's result may convert on
// assignment, such as a plain value into an optional field.
template <class T, class U>
ReadResult<void> store(ReadResult<T> r, U& out) {
    if (!r) return r.error();
    out = std::move(*r);
    return {};
}

// A kind's fields, keyed by name (text or bytes) or position, or
// positional.
template <class M, class Read>
ReadResult<ClientMsg> read_kind(ClientMsgKind kind, BufValue& content, std::span<const std::string_view> names,
                                std::span<const std::size_t> required, Read read) {
    // Starts from the member defaults, so an optional field that never reaches `read` keeps its
    // default in the finished message.
    M m;
    const std::string what = "struct variant ClientMsg::" + std::string(wire_name(kind));
    // The callback gets the field's index in `names` and owns the value it is handed. An error it
    // returns through `store` is meant to end up in `r`, and the half-filled `m` is then dropped.
    auto r = read_record(content, names, what, required, [&](std::size_t i, BufValue v) { return read(m, i, std::move(v)); });
    if (!r) return r.error();
    return ClientMsg(std::move(m));
}

// Takes the content by value because the readers below get it as a mutable reference and may use
// it up. Each case pairs a field list with a lambda that understands that list's indexes; the two
// must change together.
ReadResult<ClientMsg> read_variant(ClientMsgKind kind, BufValue content) {
    using namespace client_msg;
    switch (kind) {
        case ClientMsgKind::Hello:
            return read_kind<Hello>(kind, content, kHelloFields, kHelloRequired,
                                    [](Hello& m, std::size_t i, BufValue v) -> ReadResult<void> {
                                        switch (i) {
                                            case 0: return store(read_u16(std::move(v)), m.protocol);
                                            case 1: return store(read_id(std::move(v)), m.doc_id);
                                            case 2:
                                                return store(read_optional<std::uint64_t>(std::move(v), read_u64),
                                                             m.resume_seq);
                                            // Index 3, the last entry of `kHelloFields`, lands
                                            // here. A fifth Hello field would need its own case,
                                            // or it would be read as state vectors.
                                            default:
                                                return store(read_id_bytes_list(std::move(v)), m.text_state_vectors);
                                        }
                                    });
        case ClientMsgKind::CellEdit:
            // The index is left unnamed in the one-field kinds: `kOpsField` holds a single name,
            // so there is nothing to tell apart.
            return read_kind<CellEdit>(kind, content, kOpsField, kFirst, [](CellEdit& m, std::size_t, BufValue v) {
                return store(DocOp::deserialize_list_buffered(std::move(v)), m.ops);
            });
        case ClientMsgKind::TextEdit:
            return read_kind<TextEdit>(kind, content, kTextEditFields, kFirstTwo,
                                       [](TextEdit& m, std::size_t i, BufValue v) {
                                           if (i == 0) return store(read_id(std::move(v)), m.paper);
                                           return store(read_byte_seq(std::move(v)), m.update);
                                       });
        case ClientMsgKind::Presence:
            return read_kind<Presence>(kind, content, kFocusField, kFirst, [](Presence& m, std::size_t, BufValue v) {
                return store(Focus::from_buffered(std::move(v)), m.focus);
            });
        case ClientMsgKind::Active:
            return read_kind<Active>(kind, content, kActiveField, kFirst, [](Active& m, std::size_t, BufValue v) {
                return store(read_bool(std::move(v)), m.active);
            });
        case ClientMsgKind::Ack:
            return read_kind<Ack>(kind, content, kUpToField, kFirst,
                                  [](Ack& m, std::size_t, BufValue v) { return store(read_u64(std::move(v)), m.up_to); });
        case ClientMsgKind::Checkpoint:
            // The empty required list lets a Checkpoint arrive with no `message` entry; the lambda
            // then does not run for it and the member keeps its default.
            return read_kind<Checkpoint>(kind, content, kMessageField, {},
                                         [](Checkpoint& m, std::size_t, BufValue v) {
                                             return store(read_optional_text(std::move(v)), m.message);
                                         });
        // A kind without fields still has its content checked, so a frame with an unsuitable
        // payload is refused instead of being taken as a bare ListVersions.
        case ClientMsgKind::ListVersions:
            if (auto r = read_unit_variant(content); !r) return r.error();
            return ClientMsg(ListVersions{});
        case ClientMsgKind::GetVersionDiff:
            return read_kind<GetVersionDiff>(kind, content, kIdField, kFirst, [](GetVersionDiff& m, std::size_t, BufValue v) {
                return store(read_u64(std::move(v)), m.id);
            });
        case ClientMsgKind::RestoreVersion:
            return read_kind<RestoreVersion>(kind, content, kIdField, kFirst, [](RestoreVersion& m, std::size_t, BufValue v) {
                return store(read_u64(std::move(v)), m.id);
            });
        case ClientMsgKind::Ping:
            if (auto r = read_unit_variant(content); !r) return r.error();
            return ClientMsg(Ping{});
    }
    // Every case above returns, so this is reached only by a `kind` that matches none of them, for
    // instance an enumerator added without a case here.
    return Err(std::string("unknown ClientMsg kind"));
}

}  // namespace

// Compares whole names byte for byte: "doc_id" gives 1, while "Doc_id" or an empty key gives
// `kSkip`. That value, 4, equals the size of the list, so it can't collide with a real index; a
// longer list must raise it.
size_t HelloField::from_name(std::string_view key) {
    for (size_t i = 0; i < kHelloFields.size(); ++i)
        if (kHelloFields[i] == key) return i;
    return kSkip;
}
// A key sent as bytes needs no decoding first, since the name lookup already compares raw bytes.
size_t HelloField::from_bytes(std::string_view key) { return from_name(key); }

// Runs the two passes in order: the kind must be known before the content can be matched to a
// field list. Only the second pass depends on the variant.
DecodeResult<ClientMsg> decode_client_msg(cbor::Decoder& in) {
    auto head = read_kind_and_content<ClientMsgKind>(in);
    if (!head) return head.error();
    // The content stays alive until the message owns its copies.
    auto msg = read_variant(head->first, detail::view_cbor(head->second));
    // A first-pass error leaves as it is, but the variant readers report just a message, so it is
    // wrapped here as a semantic error.
    if (!msg) return DecodeError::semantic(msg.error().message);
    return std::move(*msg);
}

}  // namespace collab
