// The client's reading of server messages: `server_msg::deserialize_json`
// for one element of the operations-poll reply (JSON text), and
// `decode_server_msg` for one binary websocket payload (CBOR). Both find
// "kind" first (anywhere in an object or map, or first in an array) and
// buffer the rest; one second pass then reads the variant's fields from
// that value, so both transports accept the same forms with the same
// texts. A failure is returned, never logged: the transport drops the
// message, the poll drops the whole reply.
#pragma once

#include <string_view>
#include <vector>

#include "collab-protocol/buffered.h"
#include "collab-protocol/messages.h"
#include "collab-protocol/value_readers.h"
#include "platform/cbor/decoder.h"
#include "platform/json/reader.h"

namespace collab {

namespace server_msg {

// The kind at the reader's place: a JSON string naming one of the twelve
// kinds exactly; any other value (a number included) is "expected variant
// identifier".
json::ParseResult<ServerMsgKind> variant_from_json(json::TextReader& in);

// One message at the reader's place, in its keyed or positional form.
// Texts without escapes are read in place; the message owns copies.
json::ParseResult<ServerMsg> deserialize_json(json::TextReader& in);

// A kind's fields from its buffered content (a map keyed by name or
// position, or a sequence in declaration order).
ReadResult<ServerMsg> from_content(ServerMsgKind kind, BufValue content);

}  // namespace server_msg

// The operations-poll reply: one JSON array of server messages and nothing
// after it but white space, nested at most 127 levels (the array counting).
// The first bad element fails the whole reply.
json::ParseResult<std::vector<ServerMsg>> read_ops_poll_reply(std::string_view body);

// `ErrorCode` from buffered content: its name, or a one-entry map from the
// name, bytes or index to unit or an empty map.
ReadResult<ErrorCode> deserialize_error_code(BufValue v);

// One CBOR item from a fresh reader (offset 0, full nesting allowance);
// bytes after it are not looked at.
cbor::DecodeResult<ServerMsg> decode_server_msg(cbor::Decoder& in);

}  // namespace collab
