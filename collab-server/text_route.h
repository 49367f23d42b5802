// The Paper text route "/files/{id}/text": the body's base64 fields read
// strictly, the synchronisation itself on the session's Paper text, and
// the JSON answer with the update and state vector in base64.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "collab-server/http_inputs.h"
#include "collab-server/session.h"

namespace collab::http {

// RFC 4648 base64, standard alphabet, always padded.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Only what `base64_encode` writes: the standard alphabet, a length that
// is a multiple of four with exactly the padding an encoder writes, zero
// leftover bits, no white space. None otherwise.
std::optional<crdt::Bytes> base64_decode(std::string_view text);

// The body with its binary fields decoded; `update` is none for an absent,
// null or empty one.
struct TextSyncInput {
    std::string paper;
    crdt::Bytes sv;
    std::optional<crdt::Bytes> update;
};
// None when `update` or `sv` is not strict base64 (400).
std::optional<TextSyncInput> decode_text_sync(TextSyncBody body);

struct TextSyncAnswer {
    unsigned status = 200;
    std::string body;  // the JSON answer, for 200 only
};
// The synchronisation, run on the blocking pool: 200 with
// {"update":…,"sv":…}; NotFound 404, TooLarge 413, every other code 422.
TextSyncAnswer sync_paper_text(ServerState& state, const Uuid& doc_id, const TextSyncInput& input);

}  // namespace collab::http
