// Who else is in the shared document, as the title bar and the footer show
// it: the session's presence record (the local peer and the remote ones,
// the state of the realtime link), which remote peers are shown over the
// active tab, their initials and avatar colours, and the link dot's colour.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/color.h"

namespace vantorix {

// A remote participant as the presence worker last reported it.
struct ServerPeer {
    std::string peer_id;
    std::string name;
    // The sheet the peer is on, by tab name; none when not on a sheet.
    std::optional<std::string> sheet;
    // Index into the peer colours, taken modulo their count.
    uint8_t color = 0;
};

// The window's part in a shared document.
struct CollabSession {
    std::string local_peer_id;
    std::string local_name;
    uint8_t local_color = 0;
    std::vector<ServerPeer> peers;
    // The realtime link is up; the document state is in step with the server.
    bool realtime_live = false;
    bool synced = false;

    // Applying the server's batches (remote_apply.h): the number of the
    // last batch dealt with, the id the websocket handshake gave this
    // client, the highest number seen past a gap, and whether the document
    // fell out of sync (shown once).
    uint64_t last_seq = 0;
    std::optional<std::string> client_id;
    uint64_t seen_seq = 0;
    bool out_of_sync = false;
    // What was last exchanged with the server, so that nothing received is
    // sent back (sheet_meta_sync.h): each shared sheet's metadata
    // fingerprint by sheet id, and each floating plot's (sheet id, record
    // text) by plot id.
    std::map<std::array<uint8_t, 16>, uint64_t> synced_meta;
    std::map<std::array<uint8_t, 16>, std::pair<std::array<uint8_t, 16>, std::string>> synced_plots;
};

// The theme's ordered colours without those close to `accent` (hue less
// than 0.04 apart, without wrapping round, saturation and lightness less
// than 0.2); never empty: with none left, the accent's hue turned half way
// round.
std::vector<ui::Hsla> distinct_peer_colors(const configs::ResolvedTheme& theme);

// Index `i` of the palette, modulo its length.
ui::Hsla peer_color(const std::vector<ui::Hsla>& palette, uint8_t i);

// The first character of the name in upper case (maybe several
// characters), "?" for an empty name.
std::string peer_initial(std::string_view name);

// The remote peers shown over the active tab, in list order: never the
// local peer; a peer on a sheet only while that sheet's tab is active.
std::vector<const ServerPeer*> visible_peers(const CollabSession& session, const std::optional<std::string>& active_tab);

// Green while live and in step, amber while live and behind, red while down.
ui::Hsla link_dot_color(bool realtime_live, bool synced);

// The remote peers, whatever sheet they are on.
size_t other_participants(const CollabSession& session);

}  // namespace vantorix
