// Who else is in the shared document, as the title bar and the footer show
// it: the session's presence record (the local peer and the remote ones,
// the state of the realtime link), which remote peers are shown over the
// active tab, their initials and avatar colours, and the link dot's colour.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/color.h"
#include "src/collab/collab_link.h"
#include "src/collab/server_listing.h"

namespace crdt {
class TextDoc;
}

namespace vantorix {

// A remote participant as the presence worker last reported it.
struct ServerPeer {
    std::string peer_id;
    std::string name;
    // The sheet the peer is on, by tab name; none when not on a sheet.
    std::optional<std::string> sheet;
    // Index into the peer colours, taken modulo their count.
    uint8_t color = 0;
    // The Paper the peer is editing, by tab name, with its caret and
    // selection anchor as byte offsets of that Paper's text; none when not
    // on a Paper.
    struct PaperCaret {
        std::string paper;
        size_t caret = 0;
        std::optional<size_t> anchor;
    };
    std::optional<PaperCaret> paper;
    // Present in the document; an idle peer shows no caret.
    bool active = true;
    // On a sheet: the peer's active cell and the other corner of its
    // selection, (row, column) from zero; none when not reported.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> cursor;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> anchor;
};

// One Paper's shared text as the session keeps it: its replica of the text
// (collab/paper_text_sync.h makes it; a copied entry shares it), the text as
// last synchronised between the editor and the replica, the server's state
// vector from the last exchange, and whether its first synchronisation has
// completed (remote updates apply only after it).
struct PaperTextSync {
    std::shared_ptr<crdt::TextDoc> doc;
    std::string text;
    std::vector<std::uint8_t> server_state_vector;
    bool first_sync_done = false;
    // The user was told that the changes still to go out are more than the
    // server takes in one update; told again only after they fitted once.
    bool too_large_told = false;
};

// The window's sign-in to a collaboration server (`VantorApp::
// collab_session`): made by `VantorApp::set_collab_server`, removed by
// `VantorApp::disconnect_collab` or replaced by the next sign-in.
struct CollabSession {
    // The transport's sender while the realtime link is up.
    std::optional<platform::Sender<ClientMsg>> realtime_sender;
    // "https://host:port" for a TLS server, "host:port" otherwise.
    std::string server;
    std::string token;
    std::string display_name;
    // This window's peer id, a lower-case hyphenated UUID.
    std::string peer_id;
    std::vector<ServerPeer> peers;
    // The server's files in its order, and its folder paths.
    std::vector<ServerFile> files;
    std::vector<std::string> folders;
    // The open shared document and the realtime link's client id.
    std::optional<std::string> doc_id;
    std::optional<std::string> client_id;
    std::map<std::string, PaperTextSync> paper_texts;
    // Plot id -> (sheet id, the plot record text last sent or applied).
    std::map<Uuid, std::pair<Uuid, std::string>> synced_plots;
    // Sheet id -> the sheet's metadata fingerprint last sent or applied.
    std::map<Uuid, std::uint64_t> synced_meta;
    std::uint64_t applied_seq = 0;
    std::shared_ptr<CollabLink> link;
    // The realtime link is up; the server answers.
    bool realtime = false;
    bool reachable = true;
    // The last exchange failed because the server refused the token
    // (presence answered 401 or 403): edits are refused too, not queued.
    bool token_refused = false;
    bool can_edit = true;
    // The user's own colour, 0 to 11.
    std::uint8_t color_index = 0;
    // The document state is in step with the server.
    bool synced = false;

    // Applying the server's batches (remote_apply.h) moves `applied_seq`
    // on; past a gap, the highest number seen, and whether the document
    // fell out of sync (shown once). `synced_meta` and `synced_plots` keep
    // what was last exchanged, so that nothing received is sent back
    // (sheet_meta_sync.h).
    uint64_t seen_seq = 0;
    bool out_of_sync = false;
    // The server said the document was deleted (shown once); the document
    // counts as out of sync from then on.
    bool deleted_on_server = false;
    // `applied_seq` as the attached document's websocket transport reads
    // it for each greeting; the session stores it after every application
    // of the server's batches.
    std::shared_ptr<std::atomic<std::uint64_t>> shared_applied_seq;
};

// What a sign-in hands to `VantorApp::set_collab_server`.
struct SignIn {
    std::string display_name;
    std::string server;
    std::string token;
    std::string peer_id;
    bool can_edit = true;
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


// The remote peers, whatever sheet they are on.
size_t other_participants(const CollabSession& session);

}  // namespace vantorix
