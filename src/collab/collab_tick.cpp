/*
 * Keeps an attached document in step with its server by polling, with application state handled on
 * the UI thread and the blocking HTTP on a thread started for each tick. The driver copies what
 * the requests need into a job, awaits the worker's answer over a oneshot channel, applies it and
 * pauses, so two ticks of one driver never overlap. The generation number ties these steps
 * together: it is compared before a job is built and again before a result is applied, because the
 * user may leave or sign in elsewhere while a request runs.
 */
#include "src/collab/collab_tick.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "collab-protocol/server_msg_read.h"
#include "datatable/data_table.h"
#include "platform/core/log.h"
#include "platform/http/client.h"
#include "src/app/app_state.h"
#include "src/collab/collab_attach.h"
#include "src/collab/collab_tls.h"
#include "src/collab/remote_apply.h"
#include "src/core/palette.h"

namespace vantorix {

namespace {

constexpr const char* kCollabTickLog = "Vantorix::modal_connect";
// Counted from the end of a tick, not its start: when the requests take three seconds, the next
// tick starts about four seconds after this one did.
constexpr std::chrono::seconds kPause{1};

std::optional<CellPos> cell_pos(const std::optional<datatable::Cell>& cell) {
    // Positions travel as 32-bit numbers. A row of 4294967296 would be cast to 0 and point at the
    // wrong cell, so it gives no position at all.
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (!cell || cell->row > kMax || cell->col > kMax) return std::nullopt;
    return CellPos{static_cast<uint32_t>(cell->row), static_cast<uint32_t>(cell->col)};
}

nlohmann::ordered_json pos_json(const std::optional<CellPos>& p) {
    if (!p) return nullptr;
    return nlohmann::ordered_json::array({p->first, p->second});
}

// The result has three outcomes: an error for a malformed value, success holding nothing for an
// absent or null key, and success holding a position. `index` serves only the error text.
platform::Result<std::optional<CellPos>> read_pos(const nlohmann::json& entry, const char* key, size_t index) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return std::optional<CellPos>{};
    auto u32 = [](const nlohmann::json& v) {
        return v.is_number_unsigned() && v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
    };
    // The size is tested before the elements are indexed. Integers from 0 to 4294967295 pass; -1
    // and 2.0 are not unsigned integers to the parser and fail.
    if (!it->is_array() || it->size() != 2 || !u32((*it)[0]) || !u32((*it)[1]))
        return platform::Err("peer list: entry " + std::to_string(index) + " has a \"" + key +
                             "\" that is not [row, column]");
    return std::optional<CellPos>{CellPos{(*it)[0].get<uint32_t>(), (*it)[1].get<uint32_t>()}};
}

bool same_peers(const std::vector<ServerPeer>& a, const std::vector<ServerPeer>& b) {
    // Order counts, so the same peers listed in another order are a change. A peer with `paper`
    // set on either side also makes the lists differ, whatever it holds.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const ServerPeer& x = a[i];
        const ServerPeer& y = b[i];
        if (x.peer_id != y.peer_id || x.name != y.name || x.color != y.color || x.sheet != y.sheet ||
            x.cursor != y.cursor || x.anchor != y.anchor || x.active != y.active || x.paper.has_value() ||
            y.paper.has_value())
            return false;
    }
    return true;
}

// Colour components compared by their bits, so that a NaN equals itself
// and a sheet is not redrawn for nothing.
bool same_selections(const std::vector<datatable::PeerSelection>& a, const std::vector<datatable::PeerSelection>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].cursor != b[i].cursor || a[i].anchor != b[i].anchor) return false;
        for (size_t c = 0; c < 3; ++c)
            if (std::bit_cast<uint32_t>(a[i].color[c]) != std::bit_cast<uint32_t>(b[i].color[c])) return false;
    }
    return true;
}

// Needs a session, which apply_collab_tick has checked. Peers are matched to sheets by tab name,
// so two tabs of one name both show them; the user's own entry and peers without a sheet or a
// cursor are left out.
void give_sheets_their_cursors(VantorApp& app, ui::Context<VantorApp>& cx) {
    const CollabSession& session = *app.collab_client.collab_session;
    const std::vector<ui::Hsla> palette = distinct_peer_colors(palette_of(cx.app()).theme);
    std::map<std::string, std::vector<datatable::PeerSelection>> by_sheet;
    for (const ServerPeer& peer : session.peers) {
        if (peer.peer_id == session.peer_id || !peer.sheet || !peer.cursor) continue;
        const CellPos anchor = peer.anchor.value_or(*peer.cursor);
        const ui::Hsla colour = peer_color(palette, peer.color);
        by_sheet[*peer.sheet].push_back(datatable::PeerSelection{
            peer.name, datatable::Cell{peer.cursor->first, peer.cursor->second},
            datatable::Cell{anchor.first, anchor.second}, {colour.h, colour.s, colour.l}});
    }
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet) continue;
            auto found = by_sheet.find(tab.name);
            // A tab no peer is on is compared with an empty list, which clears the selections of
            // peers who have left it.
            const std::vector<datatable::PeerSelection> none;
            const std::vector<datatable::PeerSelection>& wanted = found == by_sheet.end() ? none : found->second;
            if (same_selections(sheet->read().collab.peer_selections, wanted)) continue;
            sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
                t.collab.peer_selections = wanted;
                scx.notify();
            });
        }
}

// On failure the job is destroyed with this call, and with it what it captured; run_collab_session
// counts on that to have its answer closed.
bool start_thread(std::function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error& e) {
        VX_LOG_WARN(kCollabTickLog, "collab tick failed: cannot start a thread: {}", e.what());
        return false;
    }
}

// Ends when the window is gone or `job` stays empty because the generation moved on or the session
// or its document is gone. A failed tick does not end it; the next one tries again after the
// pause.
ui::Task<void> run_collab_session(WeakApp self, ui::App& app, uint64_t generation) {
    for (;;) {
        std::optional<CollabTickJob> job;
        const bool alive = self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            const CollabClientState& c = s.collab_client;
            if (c.collab_generation != generation || !c.collab_session || !c.collab_session->doc_id) return;
            s.collab_sync_tick(cx);
            job = collab_tick_job(s);
            // The active Paper's step writes the editor's change into its
            // shared text, so it runs here on the UI thread.
            if (job) {
                const CollabSession& session = *s.collab_client.collab_session;
                job->text_url = collab_base_url(session.server) + "/files/" + *session.doc_id + "/text";
                job->text = paper_text_request(s, cx);
            }
        });
        if (!alive || !job) co_return;
        auto channel = ui::oneshot<CollabTickResult>();
        auto sender = std::make_shared<ui::OneshotSender<CollabTickResult>>(std::move(channel.first));
        // A thread that does not start closes the answer: nothing is applied.
        (void)start_thread([job = std::move(*job), sender] { sender->send(collab_presence_worker(job)); });
        // The driver's own share has to go before the wait. Were it kept, a job destroyed unsent
        // would leave the sender alive and the wait below would not end.
        sender.reset();
        std::optional<CollabTickResult> got = co_await std::move(channel.second);
        if (got) self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            apply_collab_tick(s, generation, std::move(*got), cx);
        });
        co_await app.foreground().timer(kPause);
    }
}

}  // namespace

std::optional<CollabTickJob> collab_tick_job(const VantorApp& app) {
    if (!app.collab_client.collab_session || !app.collab_client.collab_session->doc_id) return std::nullopt;
    const CollabSession& s = *app.collab_client.collab_session;
    const std::string base = collab_base_url(s.server) + "/files/" + *s.doc_id;
    CollabTickJob job;
    job.server = s.server;
    job.presence_url = base + "/presence";
    job.token = s.token;
    job.peer_id = s.peer_id;
    job.name = s.display_name;
    // A failed tick applies nothing, so unless batches arrive another way, the next request names
    // the same number: since=41 stays since=41.
    job.ops_url = base + "/ops?since=" + std::to_string(s.applied_seq);
    // A sheet or a Paper is named; a tab of another kind is no place a peer
    // can be shown at.
    if (const Tab* tab = app.workspace.active_tab(); tab && (tab->sheet() || tab->paper())) {
        job.sheet = tab->name;
        if (const SheetHandle* sheet = tab->sheet()) {
            const datatable::SheetView& view = sheet->read().view;
            job.cursor = cell_pos(view.cursor);
            // Without a selection the anchor is the cursor itself. An anchor too large for 32 bits
            // is sent as none, and one without a cursor is dropped, since a peer is shown only
            // where it has a cursor.
            job.anchor = view.selection_anchor ? cell_pos(view.selection_anchor) : job.cursor;
            if (!job.cursor) job.anchor.reset();
        }
    }
    return job;
}

std::string presence_body(const CollabTickJob& job) {
    nlohmann::ordered_json body;
    body["peer_id"] = job.peer_id;
    body["name"] = job.name;
    body["sheet"] = job.sheet ? nlohmann::ordered_json(*job.sheet) : nlohmann::ordered_json(nullptr);
    body["cursor"] = pos_json(job.cursor);
    body["anchor"] = pos_json(job.anchor);
    // Invalid UTF-8 in a name or a tab title is written as the replacement character. The strict
    // default would throw, and an exception leaving the worker thread ends the program.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One bad entry rejects the whole list, so the peers already known stay in place. An empty array
// is a valid list of nobody.
platform::Result<std::vector<ServerPeer>> parse_server_peers(std::string_view body) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return platform::Err(std::string("peer list: ") + e.what());
    }
    if (!doc.is_array()) return platform::Err("peer list: the reply is not a JSON array");
    std::vector<ServerPeer> peers;
    for (size_t i = 0; i < doc.size(); ++i) {
        const nlohmann::json& entry = doc[i];
        const std::string at = "peer list: entry " + std::to_string(i);
        if (!entry.is_object()) return platform::Err(at + " is not an object");
        ServerPeer peer;
        for (auto [key, field] : {std::pair{"peer_id", &peer.peer_id}, {"name", &peer.name}}) {
            auto it = entry.find(key);
            if (it == entry.end() || !it->is_string())
                return platform::Err(at + " has no \"" + key + "\" string");
            *field = it->get<std::string>();
        }
        auto colour = entry.find("color");
        // Checked before the cast to eight bits, which would turn 256 into 0.
        if (colour == entry.end() || !colour->is_number_unsigned() || colour->get<uint64_t>() > 255)
            return platform::Err(at + " has no \"color\" from 0 to 255");
        peer.color = static_cast<uint8_t>(colour->get<uint64_t>());
        auto sheet = entry.find("sheet");
        if (sheet != entry.end() && !sheet->is_null()) {
            if (!sheet->is_string()) return platform::Err(at + " has a \"sheet\" that is not a string");
            peer.sheet = sheet->get<std::string>();
        }
        auto cursor = read_pos(entry, "cursor", i);
        // Tests the result, not the optional inside it: a peer without a cursor passes.
        if (!cursor) return cursor.error();
        auto anchor = read_pos(entry, "anchor", i);
        if (!anchor) return anchor.error();
        peer.cursor = *cursor;
        peer.anchor = *anchor;
        peers.push_back(std::move(peer));
    }
    return peers;
}

// Works from the job alone and touches no window state, which is what lets it run off the UI
// thread. The client is built anew each tick, so a certificate pin saved in the meantime counts
// from the next tick on.
CollabTickResult collab_presence_worker(const CollabTickJob& job) {
    auto fail = [](std::string text) { return CollabTickResult{std::move(text)}; };
    auto built = collab_tls::http_client(job.server);
    if (!built) return fail(built.message());
    collab_tls::HttpClient& client = *built->client;
    const std::string auth = "Authorization: Bearer " + job.token;

    auto presence = client.request("POST", job.presence_url, {auth, "Content-Type: application/json"},
                                   presence_body(job));
    if (!presence) return fail(presence.message());
    if (presence->status < 200 || presence->status > 299) {
        CollabTickResult failed = fail("HTTP " + platform::http::status_text(static_cast<int>(presence->status)));
        failed.token_refused = presence->status == 401 || presence->status == 403;
        return failed;
    }
    auto peers = parse_server_peers(presence->body);
    if (!peers) return fail(peers.message());

    // Whatever the status, the body must be the list of batches.
    auto ops = client.get(job.ops_url, {auth});
    if (!ops) return fail(ops.message());
    auto msgs = collab::read_ops_poll_reply(ops->body);
    if (!msgs) return fail(msgs.error().message);
    CollabTickSuccess success{std::move(*peers), std::move(*msgs), std::nullopt};
    if (job.text) {
        auto text = exchange_paper_text(client, job.text_url, job.token, *job.text);
        if (!text) return fail(text.message());
        success.text = std::move(*text);
    }
    return CollabTickResult{std::move(success)};
}

void apply_collab_tick(VantorApp& app, uint64_t generation, CollabTickResult result, ui::Context<VantorApp>& cx) {
    if (app.collab_client.collab_generation != generation || !app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    if (auto* failure = std::get_if<std::string>(&result.outcome)) {
        VX_LOG_DEBUG(kCollabTickLog, "collab tick failed: {}", *failure);
        // Repeated failures of one kind redraw once: the second 401 finds `reachable` false and
        // the flag already set. The peers and their cursors stay as they were.
        if (session.reachable || session.token_refused != result.token_refused) {
            session.reachable = false;
            session.token_refused = result.token_refused;
            cx.notify();
        }
        return;
    }
    CollabTickSuccess& got = std::get<CollabTickSuccess>(result.outcome);
    bool changed = !session.reachable || !same_peers(session.peers, got.peers);
    session.peers = std::move(got.peers);
    session.reachable = true;
    session.token_refused = false;
    // An empty poll still counts while a later batch is known: the missing
    // ones are gone.
    if (!got.msgs.empty() || session.seen_seq > session.applied_seq) {
        apply_remote_ops(app, std::move(got.msgs), cx, RemoteSource::Poll);
        // Applying batches may end the session and leave `session` dangling, so the code from here
        // on goes through `app` again.
        if (!app.collab_client.collab_session) return;
        changed = false;  // applying redrew the window
    }
    // Published after the batches were applied, so the number does not run ahead of them.
    if (app.collab_client.collab_session->shared_applied_seq)
        app.collab_client.collab_session->shared_applied_seq->store(app.collab_client.collab_session->applied_seq);
    if (got.text) {
        apply_text_reply(app, *got.text, cx);
        if (!app.collab_client.collab_session) return;
    }
    // Runs even when the peers are the same, since a tab opened or renamed since the last tick may
    // now match a peer's sheet name.
    give_sheets_their_cursors(app, cx);
    if (changed) cx.notify();
}

void spawn_collab_session(ui::Context<VantorApp>& cx, uint64_t generation) {
    cx.spawn([generation](WeakApp self, ui::App& app) -> ui::Task<void> {
          co_await run_collab_session(std::move(self), app, generation);
      }).detach();
}

}  // namespace vantorix
