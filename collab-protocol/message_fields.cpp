#include "collab-protocol/message_fields.h"

#include <fmt/format.h>

#include "collab-protocol/buffered.h"
#include "collab-protocol/value_readers.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using K = BufferedValue::Kind;

}  // namespace

platform::Result<Uuid> parse_uuid_text(std::string_view text) {
    auto bytes = platform::parse_uuid_text(text);
    if (!bytes) return bytes.error();
    return Uuid{*bytes};
}

json::ParseResult<void> json_read(json::Source& in, Uuid& out) {
    if (auto* content = dynamic_cast<cbor::ContentSource*>(&in)) {
        const BufferedValue& v = content->current();
        if (v.kind() == K::Bytes) {
            if (v.as_string().size() != 16)
                return json::unplaced_error(
                    fmt::format("UUID parsing failed: invalid length: expected 16 bytes, found {}", v.as_string().size()));
            std::copy(v.as_string().begin(), v.as_string().end(), out.bytes.begin());
            return {};
        }
        if (v.kind() != K::Text)
            return json::unplaced_error(json::invalid_type_found(describe(v), "a formatted UUID string"));
    }
    auto text = in.read_string("a formatted UUID string");
    if (!text) return text.error();
    auto id = parse_uuid_text(*text);
    if (!id) return in.error_here(id.message());
    out = *id;
    return {};
}

namespace {

template <class Kind>
json::ParseResult<Kind> read_name_json(json::TextReader& in) {
    auto i = cbor::read_variant_name_json(in, variant_names<Kind>());
    if (!i) return i.error();
    return static_cast<Kind>(*i);
}

}  // namespace

json::ParseResult<ServerMsgKind> read_msg_kind_json(json::TextReader& in) { return read_name_json<ServerMsgKind>(in); }
json::ParseResult<DocOpKind> read_op_tag_json(json::TextReader& in) { return read_name_json<DocOpKind>(in); }

json::ParseResult<std::pair<ServerMsgKind, BufferedValue>> read_server_msg_json(json::TextReader& in) {
    auto head = cbor::read_tagged_json(in, "kind", variant_names<ServerMsgKind>(), "ServerMsg");
    if (!head) return head.error();
    return std::pair<ServerMsgKind, BufferedValue>(static_cast<ServerMsgKind>(head->first), std::move(head->second));
}

json::ParseResult<std::pair<DocOpKind, BufferedValue>> read_journal_op(json::TextReader& in) {
    auto head = cbor::read_tagged_json(in, "op", variant_names<DocOpKind>(), "DocOp");
    if (!head) return head.error();
    return std::pair<DocOpKind, BufferedValue>(static_cast<DocOpKind>(head->first), std::move(head->second));
}

DecodeResult<DocOpKind> read_op_tag(const BufferedValue& v) {
    auto i = cbor::read_variant_identifier(v, variant_names<DocOpKind>());
    if (!i) return DecodeError::semantic(i.error().message);
    return static_cast<DocOpKind>(*i);
}

DecodeResult<IdBytesList> read_id_bytes_list_value(const BufferedValue& v) { return cbor::from_content<IdBytesList>(v); }
DecodeResult<std::vector<uint32_t>> read_perm(const BufferedValue& v) {
    return cbor::from_content<std::vector<uint32_t>>(v);
}
DecodeResult<std::optional<std::string>> read_optional_text(const BufferedValue& v) {
    return cbor::from_content<std::optional<std::string>>(v);
}
DecodeResult<uint16_t> read_u16_value(const BufferedValue& v) { return cbor::from_content<uint16_t>(v); }
DecodeResult<uint64_t> read_u64_value(const BufferedValue& v) { return cbor::from_content<uint64_t>(v); }
// The one id reader, so that every path gives the same ids and texts.
DecodeResult<Uuid> read_uuid_value(const BufferedValue& v) {
    auto id = read_id(from_cbor(v));
    if (!id) return DecodeError::semantic(id.error().message);
    return *id;
}
DecodeResult<std::vector<uint8_t>> read_byte_list_value(const BufferedValue& v) {
    return cbor::from_content<std::vector<uint8_t>>(v);
}

namespace detail {

DecodeResult<std::pair<size_t, BufferedValue>> read_kind_and_content(cbor::Decoder& in,
                                                            std::span<const std::string_view> names,
                                                            std::string_view enum_name) {
    return in.read_tagged("kind", names, enum_name);
}

std::string_view enum_name(const ServerMsgKind*) { return "ServerMsg"; }
std::string_view enum_name(const ClientMsgKind*) { return "ClientMsg"; }

}  // namespace detail
}  // namespace collab
