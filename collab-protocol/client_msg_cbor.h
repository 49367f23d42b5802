// The client's messages as CBOR, the bytes the collaboration client sends
// on the websocket: one definite-length map whose first entry is "kind"
// with the kind's name, then every field in declaration order under its
// name (null for an absent value); shortest heads, ids as 16-byte strings,
// byte sequences as arrays of byte values, operations by
// DocOp::serialize_cbor and the focus by Focus::serialize_cbor. Written in
// one pass, counts taken from the message's own lists.
#pragma once

#include <cstdint>
#include <vector>

#include "collab-protocol/messages.h"

namespace collab::client_msg {

// A new vector holding exactly the one encoded message. Appending to
// memory cannot fail, so there is no error to return.
std::vector<std::uint8_t> serialize_cbor(const ClientMsg& msg);

}  // namespace collab::client_msg
