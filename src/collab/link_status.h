// The link state every collaboration control shows (the title bar's dot,
// the status and sharing popovers, the status bar's sharing entry), the
// invite link the status card copies, and whether a session is the one
// this window opened on its own hosted server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "src/collab/collab_presence.h"

namespace vantorix {

enum class LinkState : uint8_t { Realtime, Polling, Unreachable };

struct LinkStatus {
    LinkState state = LinkState::Unreachable;
    std::string_view text;
    ui::Hsla color;
};

// "Server unreachable — your edits are queued" (red) whenever the last
// exchange failed, whatever the live link says; else "Realtime" (green)
// while the live link is up, "Reconnecting — syncing via polling" (amber)
// while it is down.
LinkStatus link_status(bool reachable, bool realtime);
// The same for a session, except that an exchange the server failed by
// refusing the token reads "The server rejected this token." (red): the
// sender's edits are then refused, not queued.
LinkStatus link_status(const CollabSession& session);

// Where the window reaches the server it hosts, as host:port: the address
// its listeners are bound to when that is one address (an IPv6 one in
// brackets), "127.0.0.1" when they listen on every interface (0.0.0.0,
// "::") or `bind_addr` is no address.
std::string own_server_key(std::string_view bind_addr, uint16_t port);

// Whether `server` (as joined: "https://" host:port or host:port) is
// `own_key` (`own_server_key` of the hosted server), a leading "https://"
// removed; false without a hosted server.
bool is_own_server(std::string_view server, std::optional<std::string_view> own_key);

// The invite link the status card offers: `own_link` (the configured
// server's link, maybe empty) for the window's own server, else
// "vantors://" host:port "/#" token for a TLS server and "vantor://"
// server "/#" token otherwise.
std::string status_invite_link(std::string_view server, std::string_view token,
                               std::optional<std::string_view> own_key, std::string_view own_link);

// The session's peers without every entry of the local peer id, in order.
std::vector<ServerPeer> other_peers(const std::vector<ServerPeer>& peers, std::string_view local_peer_id);

}  // namespace vantorix
