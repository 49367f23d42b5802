// The once-a-second sync of an attached document over HTTP: the session
// driver `run_collab_session` (the sheets' metadata pushed, then one
// collaboration tick on a thread of its own, its result applied, then a
// second's pause) and the tick itself, `collab_presence_worker`: the user's
// presence with the peers' list back, then the batches after the applied
// number. The tick keeps the window in step while the live link is down and
// is the only source of the peers and their cursors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/result.h"
#include "src/collab/collab_link.h"
#include "src/collab/collab_presence.h"
#include "src/collab/paper_text_sync.h"

namespace ui {
template <class T>
class Context;
class App;
}

namespace vantorix {

class VantorApp;

using CellPos = std::pair<std::uint32_t, std::uint32_t>;

// What one tick sends, filled on the UI thread and moved to the worker.
struct CollabTickJob {
    // "https://host:port" for a TLS server, "host:port" otherwise.
    std::string server;
    std::string presence_url;
    std::string token;
    std::string peer_id;
    std::string name;
    std::string ops_url;
    // The active tab's title; with a sheet's active cell and the other
    // corner of its selection.
    std::optional<std::string> sheet;
    std::optional<CellPos> cursor;
    std::optional<CellPos> anchor;
    // The active Paper's text exchange, after the batches: "/files/{id}/text".
    std::string text_url;
    std::optional<TextSyncRequest> text;
};

struct CollabTickSuccess {
    std::vector<ServerPeer> peers;
    std::vector<ServerMsg> msgs;
    std::optional<TextSyncReply> text;
};
// A tick delivers everything it received or only a failure text.
struct CollabTickResult {
    std::variant<CollabTickSuccess, std::string> outcome;
    // A failure because the presence request's token was refused (401 or
    // 403).
    bool token_refused = false;
    bool ok() const { return outcome.index() == 0; }
};

// The job for the window's current state: its session's document and
// applied number, and the focus (the active tab of the active pane: a
// sheet's cursor and anchor, the anchor the cursor itself without one; a
// tab of another kind by title alone). None without a session or document.
std::optional<CollabTickJob> collab_tick_job(const VantorApp& app);

// The presence request's body: "peer_id", "name", "sheet", "cursor" and
// "anchor" in this order, absent values as null.
std::string presence_body(const CollabTickJob& job);

// The presence reply: a JSON array of peers, each with "peer_id", "name"
// and "color" (0 to 255) required, "sheet", "cursor" and "anchor" absent or
// null for none; other keys ignored. Errors name what is wrong.
platform::Result<std::vector<ServerPeer>> parse_server_peers(std::string_view body);

// One tick, blocking: the presence request (a status outside 200 to 299 is
// "HTTP " + status and reason), then the operations request (any status;
// its body must be the JSON array of messages). The first failure ends the
// tick and discards what came before it.
CollabTickResult collab_presence_worker(const CollabTickJob& job);

// Applies a tick's result for the session of `generation` (another
// generation: nothing): a failure clears `reachable` (redrawing only when it
// changes); a success replaces the peers, sets `reachable`, hands the
// batches to `apply_remote_ops` from the poll and gives each shared sheet
// the other peers' selections on it, redrawing a sheet only when they
// changed.
void apply_collab_tick(VantorApp& app, std::uint64_t generation, CollabTickResult result, ui::Context<VantorApp>& cx);

// Starts the session driver for `generation` on the window's foreground
// executor and detaches it: until the generation moves on, the session goes
// or its document is closed, each pass runs the metadata push, one tick on
// a new thread, and applies its result, then waits a second.
void spawn_collab_session(ui::Context<VantorApp>& cx, std::uint64_t generation);

}  // namespace vantorix
