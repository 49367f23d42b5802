// A Paper of a shared document kept in step with the other writers: each
// Paper's replica of its shared text in the session (`paper_texts`), the
// live road (a peer's `ApplyText` applied, the editor's change sent as
// `TextEdit`), the HTTP road of the sync tick ("/files/{id}/text": the
// request, the blocking exchange, its reply applied) and the root view's
// merge of the replica into the Paper's editor. Offsets into the editor's
// text are UTF-8 bytes; the replica counts UTF-16 units and converts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/ui/app.h"
#include "src/collab/collab_link.h"
#include "src/collab/collab_presence.h"

namespace vantorix {

class VantorApp;

namespace collab_tls {
class HttpClient;
}

// An update of this length or less changes nothing (the empty update is 2
// bytes); such updates are neither sent nor applied.
inline constexpr size_t kEmptyTextUpdate = 2;

// The most the server merges in one update of a Paper's text (1 MiB);
// a longer one is refused whole, live or over HTTP.
inline constexpr size_t kMaxSharedTextUpdate = 1'048'576;

// The card of a Paper whose unsent changes have outgrown one update.
std::string paper_text_too_large_text(const std::string& title);

// A new entry of `paper_texts`: a replica of its own, nothing synchronised.
PaperTextSync new_paper_text_sync();

// A peer's text edit from the live link. Dropped without a session, when
// it is this connection's own (`client_id` equal to the origin), when no
// Paper tab carries the Paper's id (the first in pane order is used), when
// its entry is missing or not yet through its first synchronisation, and
// when it is 2 bytes or less; an update the replica refuses changes
// nothing. Otherwise the Paper's title is listed once in
// `VantorApp::remote_paper_updates`. Always asks for a new frame.
void apply_remote_text(VantorApp& app, const server_msg::ApplyText& msg, ui::Context<VantorApp>& cx);

// What one tick sends for the active Paper: its title, the replica's state
// vector in base64 and, when the server's last state vector does not cover
// everything the replica holds, those changes as a base64 update.
struct TextSyncRequest {
    std::string paper;
    std::string sv;
    std::optional<std::string> update;
    friend bool operator==(const TextSyncRequest&, const TextSyncRequest&) = default;
};

// The server's answer for one Paper: the update and the state vector in
// base64, each empty when the reply had no string there.
struct TextSyncReply {
    std::string paper;
    std::string update;
    std::string sv;
    friend bool operator==(const TextSyncReply&, const TextSyncReply&) = default;
};

// The tick's Paper step, on the UI thread. None unless a shared document
// is open and the active tab is a Paper. The Paper gets its entry on first
// sight, with the text it holds then; once it is through its first synchronisation and the session may
// edit, the editor's change since the last synchronised text becomes one
// replacement in the replica, sent live as `TextEdit` while the realtime
// link is up. The first request for a Paper carries its state vector only,
// and a view-only session never writes into the replica. Changes still to
// go out that the server would refuse as too large are not sent (neither
// live nor in the request, which then only fetches the others' changes),
// and the user is told once with `paper_text_too_large_text`.
std::optional<TextSyncRequest> paper_text_request(VantorApp& app, ui::Context<VantorApp>& cx);

// The tick worker's text exchange, blocking: POST `text_url` with the
// bearer token and {"paper","sv","update"}. Fails with the transport's
// text, "text sync HTTP " and the status with its reason outside 200 to
// 299, or the JSON parser's text.
platform::Result<TextSyncReply> exchange_paper_text(collab_tls::HttpClient& client, std::string_view text_url,
                                                    std::string_view token, const TextSyncRequest& request);

// The reply applied on the UI thread: the server's update (longer than 2
// bytes; a refused one ignored) into the Paper's replica, its state vector
// kept for the next request, the first reply marking the Paper
// synchronised (the text it held when first seen stays the baseline, so
// that what was typed since goes into the server's text; an empty shared
// text takes all the Paper holds), and the title listed once for the root
// view. A Paper the session does not know, or
// base64 that does not decode, changes nothing of that part.
void apply_text_reply(VantorApp& app, const TextSyncReply& reply, ui::Context<VantorApp>& cx);

// The root view's step at the start of each frame: takes
// `remote_paper_updates` and, for each listed Paper with an open tab and a
// synchronised entry, first writes the editor's change since the last
// synchronised text into the replica (an editing session only; sent live
// as `TextEdit` while the realtime link is up), then
// changes the editor to the replica's text by one replacement; the caret
// and selection keep their place where the text around them is unchanged.
void merge_remote_paper_texts(VantorApp& app, ui::Context<VantorApp>& cx);

}  // namespace vantorix
