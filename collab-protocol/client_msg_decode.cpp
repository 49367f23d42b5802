// The second pass of a client frame: one routine over each variant's field
// list. Keys are judged here (the first pass kept every entry but "kind"):
// a name as text or bytes, an unsigned position, anything else refused.
#include "collab-protocol/client_msg_decode.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "collab-protocol/buffered.h"
#include "collab-protocol/message_fields.h"
#include "collab-protocol/presence_read.h"
#include "platform/json/record.h"

namespace collab {
namespace {

using K = BufferedValue::Kind;
using Fields = std::span<const std::string_view>;

DecodeError fail(std::string message) { return DecodeError::semantic(std::move(message)); }

std::string length_text(size_t n) { return n == 1 ? "1 element" : fmt::format("{} elements", n); }

constexpr std::array<std::string_view, 4> kHelloFields = {"protocol", "doc_id", "resume_seq", "text_state_vectors"};
constexpr std::array<std::string_view, 1> kOpsField = {"ops"};
constexpr std::array<std::string_view, 2> kTextEditFields = {"paper", "update"};
constexpr std::array<std::string_view, 1> kFocusField = {"focus"};
constexpr std::array<std::string_view, 1> kActiveField = {"active"};
constexpr std::array<std::string_view, 1> kUpToField = {"up_to"};
constexpr std::array<std::string_view, 1> kMessageField = {"message"};
constexpr std::array<std::string_view, 1> kIdField = {"id"};

bool is_absent(const BufferedValue& v) { return v.kind() == K::None || v.kind() == K::Unit; }

// The field position of a key among `fields`, `fields.size()` to skip it.
DecodeResult<size_t> field_of(const BufferedValue& key, Fields fields) {
    switch (key.kind()) {
        case K::Text:
        case K::Bytes:
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i] == key.as_string()) return i;
            return fields.size();
        case K::U64: return key.as_u64() < fields.size() ? static_cast<size_t>(key.as_u64()) : fields.size();
        default: return fail(json::invalid_type_found(describe(key), "field identifier"));
    }
}

// A struct variant's fields, keyed or positional. `read(i, value)` reads
// field i into the message; `optional(i)` says whether it may be absent
// (null, undefined or left out), in which case `read` is not called.
template <class Read>
DecodeResult<void> read_fields(std::string_view variant, const BufferedValue& content, Fields fields,
                               uint32_t optional_mask, Read&& read) {
    auto take = [&](size_t i, const BufferedValue& v) -> DecodeResult<void> {
        if ((optional_mask >> i) & 1u && is_absent(v)) return {};
        return read(i, v);
    };
    if (content.kind() == K::Seq) {
        const auto& items = content.items();
        if (items.size() < fields.size())
            return fail(json::invalid_length(items.size(), fmt::format("struct variant ClientMsg::{} with {}", variant,
                                                                       length_text(fields.size()))));
        if (items.size() > fields.size())
            return fail(json::invalid_length(items.size(), length_text(fields.size()) + " in sequence"));
        for (size_t i = 0; i < fields.size(); ++i)
            if (auto r = take(i, items[i]); !r) return r.error();
        return {};
    }
    uint32_t seen = 0;
    for (const auto& [key, value] : content.entries()) {
        auto at = field_of(key, fields);
        if (!at) return at.error();
        if (*at == fields.size()) continue;
        if ((seen >> *at) & 1u) return fail(json::duplicate_field(fields[*at]));
        seen |= 1u << *at;
        if (auto r = take(*at, value); !r) return r.error();
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (!((seen >> i) & 1u) && !((optional_mask >> i) & 1u)) return fail(json::missing_field(fields[i]));
    return {};
}

// `ListVersions` and `Ping`: a map's entries are dropped; an array must be
// empty.
DecodeResult<void> read_unit(std::string_view variant, const BufferedValue& content) {
    if (content.kind() == K::Map) return {};
    if (content.kind() == K::Seq && content.items().empty()) return {};
    if (content.kind() == K::Seq) return fail(json::invalid_length(content.items().size(), "0 elements in sequence"));
    return fail(json::invalid_type_found(describe(content), fmt::format("unit variant ClientMsg::{}", variant)));
}

template <class T>
DecodeResult<void> store(DecodeResult<T> r, T& out) {
    if (!r) return r.error();
    out = std::move(*r);
    return {};
}
template <class T>
DecodeResult<void> store(platform::Result<T> r, T& out) {
    if (!r) return fail(r.error().message);
    out = std::move(*r);
    return {};
}

DecodeResult<ClientMsg> read_variant(ClientMsgKind kind, const BufferedValue& content) {
    using namespace client_msg;
    auto done = [](DecodeResult<void> r, ClientMsg msg) -> DecodeResult<ClientMsg> {
        if (!r) return r.error();
        return msg;
    };
    switch (kind) {
        case ClientMsgKind::Hello: {
            Hello m;
            auto r = read_fields("Hello", content, kHelloFields, 1u << 2, [&](size_t i, const BufferedValue& v) {
                switch (i) {
                    case 0: return store(read_u16_value(v), m.protocol);
                    case 1: return store(read_uuid_value(v), m.doc_id);
                    case 2: {
                        auto seq = read_u64_value(v);
                        if (!seq) return DecodeResult<void>(seq.error());
                        m.resume_seq = *seq;
                        return DecodeResult<void>();
                    }
                    default: return store(read_id_bytes_list_value(v), m.text_state_vectors);
                }
            });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::CellEdit: {
            CellEdit m;
            auto r = read_fields("CellEdit", content, kOpsField, 0, [&](size_t, const BufferedValue& v) {
                if (v.kind() != K::Seq) return DecodeResult<void>(fail(json::invalid_type_found(describe(v), "a sequence")));
                return store(DocOp::deserialize_list_buffered(from_cbor(v)), m.ops);
            });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::TextEdit: {
            TextEdit m;
            auto r = read_fields("TextEdit", content, kTextEditFields, 0, [&](size_t i, const BufferedValue& v) {
                if (i == 0) return store(read_uuid_value(v), m.paper);
                return store(read_byte_list_value(v), m.update);
            });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::Presence: {
            Presence m;
            auto r = read_fields("Presence", content, kFocusField, 0, [&](size_t, const BufferedValue& v) {
                return store(Focus::from_buffered(from_cbor(v)), m.focus);
            });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::Active: {
            Active m;
            auto r = read_fields("Active", content, kActiveField, 0, [&](size_t, const BufferedValue& v) {
                if (v.kind() != K::Bool) return DecodeResult<void>(fail(json::invalid_type_found(describe(v), "a boolean")));
                m.active = v.as_bool();
                return DecodeResult<void>();
            });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::Ack: {
            Ack m;
            auto r = read_fields("Ack", content, kUpToField, 0,
                                 [&](size_t, const BufferedValue& v) { return store(read_u64_value(v), m.up_to); });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::Checkpoint: {
            Checkpoint m;
            auto r = read_fields("Checkpoint", content, kMessageField, 1u, [&](size_t, const BufferedValue& v) {
                return store(read_optional_text(v), m.message);
            });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::ListVersions: return done(read_unit("ListVersions", content), ListVersions{});
        case ClientMsgKind::GetVersionDiff: {
            GetVersionDiff m;
            auto r = read_fields("GetVersionDiff", content, kIdField, 0,
                                 [&](size_t, const BufferedValue& v) { return store(read_u64_value(v), m.id); });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::RestoreVersion: {
            RestoreVersion m;
            auto r = read_fields("RestoreVersion", content, kIdField, 0,
                                 [&](size_t, const BufferedValue& v) { return store(read_u64_value(v), m.id); });
            return done(std::move(r), std::move(m));
        }
        case ClientMsgKind::Ping: return done(read_unit("Ping", content), Ping{});
    }
    return fail("unknown ClientMsg kind");
}

}  // namespace

size_t HelloField::from_name(std::string_view key) {
    for (size_t i = 0; i < kHelloFields.size(); ++i)
        if (kHelloFields[i] == key) return i;
    return kSkip;
}
size_t HelloField::from_bytes(std::string_view key) { return from_name(key); }

DecodeResult<ClientMsg> decode_client_msg(cbor::Decoder& in) {
    auto head = read_kind_and_content<ClientMsgKind>(in);
    if (!head) return head.error();
    return read_variant(head->first, head->second);
}

}  // namespace collab
