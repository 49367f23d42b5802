/*
 * Keeps one map of peers per document and, on each heartbeat, expires the old ones, updates the
 * sender and returns a copy of the rest, all under one mutex.
 */
#include "collab-server/heartbeat.h"

#include <array>

namespace collab {

std::vector<std::pair<Uuid, HeartbeatPeer>> HeartbeatPeers::record(const Uuid& doc_id, Heartbeat beat,
                                                                   HeartbeatClock::time_point now) {
    std::lock_guard lock(mutex_);
    auto& peers = docs_[doc_id];
    // Expiry runs before the slot search so that freed colours can be reused. A sender silent for
    // 5 seconds is dropped here too and gets its slot chosen anew.
    std::erase_if(peers, [&](const auto& entry) {
        const auto& seen = entry.second.last_seen;
        return seen <= now && now - seen >= kExpiry;
    });
    auto it = peers.find(beat.peer_id);
    if (it == peers.end()) {
        std::array<bool, kSlots> taken{};
        for (const auto& [id, peer] : peers)
            if (peer.color < kSlots) taken[peer.color] = true;
        // With slots 0, 1 and 3 taken, this stops at 2.
        std::uint8_t color = 0;
        while (color < kSlots && taken[color]) ++color;
        if (color == kSlots) color = 0;
        it = peers.emplace(beat.peer_id, HeartbeatPeer{}).first;
        it->second.color = color;
    }
    HeartbeatPeer& peer = it->second;
    peer.name = std::move(beat.name);
    peer.sheet = std::move(beat.sheet);
    peer.cursor = beat.cursor;
    peer.anchor = beat.anchor;
    peer.last_seen = now;
    return {peers.begin(), peers.end()};
}

}  // namespace collab
