/*
 * Works out what the collaboration controls show from a session's flags and from server addresses
 * as plain text. The functions keep no state and contact no server, so their answers are as fresh
 * as the values passed in. The hosted server's key from own_server_key is what is_own_server and
 * status_invite_link compare against.
 */
#include "src/collab/link_status.h"

#include "configs/setting_values.h"

namespace vantorix {

namespace {
constexpr std::string_view kHttps = "https://";
}

LinkStatus link_status(bool reachable, bool realtime) {
    if (!reachable)
        return {LinkState::Unreachable, "Server unreachable \u2014 your edits are queued", ui::hsla(0.0f, 0.75f, 0.55f, 1.0f)};
    if (realtime) return {LinkState::Realtime, "Realtime", ui::hsla(0.36f, 0.65f, 0.45f, 1.0f)};
    return {LinkState::Polling, "Reconnecting \u2014 syncing via polling", ui::hsla(0.11f, 0.85f, 0.55f, 1.0f)};
}

LinkStatus link_status(const CollabSession& session) {
    // The refusal counts only while the last exchange failed; once the server is reachable, a
    // token_refused still set has no effect.
    if (!session.reachable && session.token_refused)
        return {LinkState::Unreachable, "The server rejected this token.", ui::hsla(0.0f, 0.75f, 0.55f, 1.0f)};
    return link_status(session.reachable, session.realtime);
}

std::string own_server_key(std::string_view bind_addr, uint16_t port) {
    // No LAN address: a server on every interface is reached on loopback.
    return configs::collab_display_host(bind_addr, configs::LanAddressFn{}) + ":" + std::to_string(port);
}

bool is_own_server(std::string_view server, std::optional<std::string_view> own_key) {
    if (!own_key) return false;
    if (server.starts_with(kHttps)) server.remove_prefix(kHttps.size());
    return server == *own_key;
}

std::string status_invite_link(std::string_view server, std::string_view token,
                               std::optional<std::string_view> own_key, std::string_view own_link) {
    if (is_own_server(server, own_key)) return std::string(own_link);
    if (server.starts_with(kHttps))
        return "vantors://" + std::string(server.substr(kHttps.size())) + "/#" + std::string(token);
    return "vantor://" + std::string(server) + "/#" + std::string(token);
}

std::vector<ServerPeer> other_peers(const std::vector<ServerPeer>& peers, std::string_view local_peer_id) {
    std::vector<ServerPeer> out;
    for (const ServerPeer& p : peers)
        if (p.peer_id != local_peer_id) out.push_back(p);
    return out;
}

}  // namespace vantorix
