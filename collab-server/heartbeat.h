// The presence of the HTTP clients of each document: who posted a
// heartbeat in the last 5 seconds, with a colour slot each. Kept in memory
// only, apart from the websocket peers of the sessions.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collab-protocol/doc_state.h"
#include "collab-protocol/message_fields.h"

namespace collab {

using HeartbeatClock = std::chrono::steady_clock;

struct HeartbeatPeer {
    std::string name;
    std::optional<std::string> sheet;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> cursor;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> anchor;
    HeartbeatClock::time_point last_seen;
    std::uint8_t color = 0;  // 0 to 11, fixed when the peer is first heard
};

// What one heartbeat says of its peer.
struct Heartbeat {
    Uuid peer_id;
    std::string name;
    std::optional<std::string> sheet;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> cursor;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> anchor;
};

class HeartbeatPeers {
public:
    static constexpr auto kExpiry = std::chrono::seconds(5);
    static constexpr std::uint8_t kSlots = 12;

    // Under the one lock: drops the document's peers heard 5 s or more
    // before `now` (one stamped after `now` by a racing heartbeat stays),
    // refreshes or adds the sender (a new one takes the lowest free slot,
    // slot 0 when all 12 are taken), and gives every peer of the document.
    std::vector<std::pair<Uuid, HeartbeatPeer>> record(const Uuid& doc_id, Heartbeat beat,
                                                       HeartbeatClock::time_point now);

private:
    std::mutex mutex_;
    std::unordered_map<Uuid, std::unordered_map<Uuid, HeartbeatPeer, UuidHash>, UuidHash> docs_;
};

}  // namespace collab
