// The server's messages as the JSON text of the HTTP API (the operations
// feed): compact, "kind" first and then every field of the kind in
// declaration order, absent values as null, ids as lower-case hyphenated
// texts, byte strings as lists of byte values, the operations of ApplyCells
// through `DocOp::serialize_json`. The client's reader takes this text back.
#pragma once

#include <span>
#include <string>

#include "collab-protocol/messages.h"

namespace collab {

// Appends `messages` to `out` as one JSON array ("[]" for none), in one pass.
void serialize_json(std::span<const ServerMsg> messages, std::string& out);
// Appends one message as a JSON object.
void serialize_json(const ServerMsg& message, std::string& out);

}  // namespace collab
