// The server's reading of one client frame: `decode_client_msg` turns the
// payload of one binary websocket message into a `ClientMsg`, or into one
// decode error whose text never leaves the server. The first pass finds
// "kind" (anywhere in a map, or first in an array) and buffers the rest;
// the second pass reads the variant's fields from that tree, keyed by name
// (text or bytes) or by position, or positionally in declaration order.
#pragma once

#include <cstddef>
#include <string_view>

#include "collab-protocol/messages.h"
#include "platform/cbor/decoder.h"

namespace collab {

// The `Hello` field of a key: protocol 0, doc_id 1, resume_seq 2,
// text_state_vectors 3, and 4 for any other name (the entry is skipped).
struct HelloField {
    static constexpr std::size_t kSkip = 4;
    static std::size_t from_name(std::string_view key);
    static std::size_t from_bytes(std::string_view key);
};

// The reader must be fresh (offset 0, full nesting allowance); it is used
// up by the call. Bytes after the message's one item are never looked at.
DecodeResult<ClientMsg> decode_client_msg(cbor::Decoder& in);

}  // namespace collab
