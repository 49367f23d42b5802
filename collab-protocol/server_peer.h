// The peer record of the collaboration server's HTTP presence reply, read
// from JSON text: an object (unknown keys skipped; `peer_id`, `name` and
// `color` required, the others absent when their key is) or an array of
// the six values in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/record.h"

namespace collab {

struct ServerPeer {
    std::string peer_id;
    std::string name;
    uint8_t color = 0;  // palette index
    std::optional<std::string> sheet;
    // Row and column of the cursor and of the selection's anchor.
    std::optional<std::pair<uint32_t, uint32_t>> cursor;
    std::optional<std::pair<uint32_t, uint32_t>> anchor;

    friend bool operator==(const ServerPeer&, const ServerPeer&) = default;
};

const json::RecordDesc& json_record(const ServerPeer*);

// The reply: a JSON list of peers; one bad element fails the whole reply.
json::ParseResult<std::vector<ServerPeer>> read_server_peers(std::string_view text);

}  // namespace collab
