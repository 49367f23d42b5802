// The inputs of the HTTP routes beside the edit body: the document id of a
// path, the query records, and the JSON bodies of the presence, move and
// Paper text routes, each read into its record or refused with the status
// and plain text the client gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collab-server/edit_body.h"
#include "collab-server/heartbeat.h"

namespace collab::http {

using Refusal = EditBody::Refusal;

// A path segment percent-decoded and read as a document id in one of its
// four forms, either case: 400 "Invalid URL: ..." otherwise.
platform::Result<Uuid, Refusal> read_doc_id(std::string_view segment);

// The query of the operations feed: `since` (0 when absent), one leading
// "+" allowed.
platform::Result<std::uint64_t, Refusal> read_since_query(std::string_view query);
// The query of the folder and create routes: `path`, required.
platform::Result<std::string, Refusal> read_path_query(std::string_view query);

struct MoveBody {
    std::string to;
};
struct TextSyncBody {
    std::string paper;
    std::string sv;
    std::optional<std::string> update;
};

// Each checks the content type, then reads the body text (object or array
// form): 415, 400 or 422 as for the edit body.
platform::Result<Heartbeat, Refusal> read_heartbeat_body(std::string_view content_type, std::string_view body);
platform::Result<MoveBody, Refusal> read_move_body(std::string_view content_type, std::string_view body);
platform::Result<TextSyncBody, Refusal> read_text_sync_body(std::string_view content_type, std::string_view body);

}  // namespace collab::http
