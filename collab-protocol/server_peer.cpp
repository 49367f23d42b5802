/*
 * Maps the members of `ServerPeer` to their JSON keys in one constant table, which `json_record`
 * exposes, and parses a whole presence reply into a vector of peers.
 */
#include "collab-protocol/server_peer.h"

namespace collab {
namespace {

using json::Presence;

// The array form follows declaration order, so keep these entries in the struct's order.
constexpr json::FieldDesc kServerPeerPeerFields[] = {
    json::field<&ServerPeer::peer_id>("peer_id", Presence::Required),
    json::field<&ServerPeer::name>("name", Presence::Required),
    json::field<&ServerPeer::color>("color", Presence::Required),
    json::field<&ServerPeer::sheet>("sheet", Presence::Optional),
    json::field<&ServerPeer::cursor>("cursor", Presence::Optional),
    json::field<&ServerPeer::anchor>("anchor", Presence::Optional),
};
constexpr json::RecordDesc kPeerRecord{"ServerPeer", kServerPeerPeerFields};

}  // namespace

// The pointer is never read; its type alone selects the overload.
const json::RecordDesc& json_record(const ServerPeer*) { return kPeerRecord; }

json::ParseResult<std::vector<ServerPeer>> read_server_peers(std::string_view text) {
    return json::from_text<std::vector<ServerPeer>>(text);
}

}  // namespace collab
