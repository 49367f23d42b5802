// The server's messages as CBOR, the form every collaboration server sends
// on the websocket: one definite-length map whose first entry is "kind"
// with the kind's name, then every field in declaration order under its
// name (null for an absent value); shortest heads, ids as 16-byte strings,
// byte sequences as arrays of byte values, operations by
// DocOp::serialize_cbor, peers and focuses by their own writers. Written in
// one pass straight into the output, with no tree in between.
#pragma once

#include <cstdint>
#include <vector>

#include "collab-protocol/messages.h"

namespace collab {

// Appends one message. Returns false only when a nested writer failed,
// which appending to memory cannot do.
[[nodiscard]] bool serialize_cbor(const ServerMsg& msg, std::vector<std::uint8_t>& out);

// A new vector holding exactly the one encoded message. A writer failure is
// a broken invariant: the program stops with "cbor encode".
std::vector<std::uint8_t> cbor_encode(const ServerMsg& msg);
// The hosted server's name for the same encoder.
inline std::vector<std::uint8_t> ws_encode_cbor(const ServerMsg& msg) { return cbor_encode(msg); }

namespace detail {
// Where cbor_encode goes when a writer reports a failure: "cbor encode" on
// standard error, then abort.
[[noreturn]] void cbor_encode_failed();
}  // namespace detail

void serialize_cbor(const VersionEntry& v, std::vector<std::uint8_t>& out);
void serialize_cbor(const VersionDiffDto& d, std::vector<std::uint8_t>& out);
void serialize_cbor(const CellChangeDto& c, std::vector<std::uint8_t>& out);

}  // namespace collab
