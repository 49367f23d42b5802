#include "src/collab/collab_attach.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "collab-protocol/message_fields.h"
#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/collab/edit_journal.h"
#include "src/collab/edit_sender.h"
#include "src/collab/collab_tick.h"
#include "src/collab/event_pump.h"
#include "src/collab/ws_transport.h"
#include "src/core/workspace_runtime.h"

namespace vantorix {

namespace {

constexpr const char* kTarget = "Vantorix::modal_connect";
constexpr std::chrono::milliseconds kRefusalPoll{250};

// The tab name of a shared sheet, or its id's text when no tab shows it.
std::string shared_sheet_name(const VantorApp& app, const Uuid& id) {
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.sheet() && tab.sheet()->read().collab.collab_sheet_id == id) return tab.name;
    return uuid_text(id);
}

// What the window does with one report of its edit sender: a refused chunk
// is one error card and no cell waits for its echo any more. Operations
// held back are one error card too (it stays until dismissed and enters
// the error log, as the change is on no server), and a cell write among
// them is settled as its echo would have been, since it never comes back.
void show_refusal(VantorApp& s, const collab_edit::Refusal& refusal, ui::Context<VantorApp>& cx) {
    if (!refusal.failure.empty()) {
        s.notify(NotificationKind::Error, collab_edit::no_client_card_text(refusal.failure), std::nullopt, cx);
        return;
    }
    if (!refusal.refused.empty()) {
        // Only these few went nowhere; the rest of their chunk is on the
        // server and comes back as usual.
        for (const collab_edit::HeldOp& refused : refusal.refused)
            if (!refused.replayed && s.collab.link) s.collab.link->own_op_refused(refused.op);
        const std::string detail = collab_edit::refused_detail_text(
            refusal.refused, [&](const collab::Uuid& id) { return shared_sheet_name(s, id.bytes); });
        s.notify(NotificationKind::Error, collab_edit::refusal_card_text(refusal.status), detail, cx);
        return;
    }
    if (refusal.held.empty()) {
        if (s.collab.link) s.collab.link->forget_own_cells();
        s.notify(NotificationKind::Error, collab_edit::refusal_card_text(refusal.status), std::nullopt, cx);
        return;
    }
    for (const collab_edit::HeldOp& held : refusal.held) {
        const auto* set = std::get_if<doc_op::CellSet>(&held.op);
        if (set && !held.replayed && s.collab.link)
            s.collab.link->own_cell_echoed(set->sheet.bytes, set->row, set->col);
    }
    std::string sheet;
    if (const auto* set = std::get_if<doc_op::CellSet>(&refusal.held.front().op))
        sheet = shared_sheet_name(s, set->sheet.bytes);
    s.notify(NotificationKind::Error, collab_edit::held_card_text(refusal.held, sheet), std::nullopt, cx);
}

// The sender journals what is queued and ends; waits at most 2 s.
void stop_edit_sender(collab_edit::Control& sender) {
    if (sender.ended()) return;
    if (!sender.stop_and_wait(std::chrono::seconds(2)))
        VX_LOG_WARN(kTarget, "collab: the edit sender did not journal its queue within 2 s");
}

// Until the attach's generation ends or its edit sender does: each report
// of the sender as a card. The sender reports a refused chunk once, and
// held-back operations once per arrival.
ui::Task<void> refusal_watch(WeakApp self, ui::App& app, uint64_t generation,
                             std::shared_ptr<platform::Receiver<collab_edit::Refusal>> refusals) {
    for (;;) {
        co_await app.foreground().timer(kRefusalPoll);
        bool current = false;
        platform::Received<collab_edit::Refusal> got;
        self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            current = s.collab_client.collab_generation == generation;
            if (!current) return;
            while ((got = refusals->try_recv()).ok()) show_refusal(s, *got.value, cx);
        });
        if (!current || got.status == platform::RecvStatus::Disconnected) co_return;
    }
}

// The server keeps a sheet's or Paper's id when it is renamed: the id of a
// title that the server holds under another id gives way to that one.
Uuid held_id(const std::vector<std::pair<Uuid, Uuid>>& held, const Uuid& named) {
    for (const auto& [name_id, kept] : held)
        if (name_id == named) return kept;
    return named;
}

}  // namespace

std::string collab_base_url(const std::string& server) {
    return server.rfind("https://", 0) == 0 ? server : "http://" + server;
}

void connect_sheet(datatable::DataTable& table, std::shared_ptr<CollabLink> link, const Uuid& sheet, bool view_only) {
    using Bytes = std::array<uint8_t, 16>;
    table.collab.collab_sheet_id = sheet;
    table.edit.view_only = view_only;
    // The sheet came with the shared document (or was made just now, empty
    // of plots): its plots are the document's.
    for (const datatable::EmbeddedPlot& plot : table.plots.list)
        link->note_known_plot(collab::floating_plot_id(sheet, plot.id).bytes);
    table.collab.change_listener = [link](const Bytes& id, uint64_t row, uint64_t col,
                                          const std::optional<std::string>& text) {
        constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
        if (row > kMax || col > kMax) return;  // the sheet refuses such an edit already
        link->note_own_cell(id, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
        link->send_op(doc_op::CellSet{id, static_cast<uint32_t>(row), static_cast<uint32_t>(col), text});
    };
    table.collab.structure_listener = [link](const Bytes& id, const datatable::StructureOp& op) {
        using K = datatable::StructureOpKind;
        switch (op.kind) {
            case K::RowInsert: link->send_op(doc_op::RowInsert{id, op.at, op.count}); break;
            case K::RowDelete: link->send_op(doc_op::RowDelete{id, op.at, op.count}); break;
            case K::ColInsert: link->send_op(doc_op::ColInsert{id, op.at, op.count}); break;
            case K::ColDelete: link->send_op(doc_op::ColDelete{id, op.at, op.count}); break;
        }
    };
    table.collab.sort_listener = [link](const Bytes& id, const datatable::SortRangeOp& op) {
        link->send_op(doc_op::SortRange{id, collab::CellRange{op.row0, op.col0, op.row1, op.col1}, op.perm});
    };
}

void attach_collab_session(VantorApp& app, std::string doc_id, uint64_t base_seq, ui::Context<VantorApp>& cx,
                           const HeldNameIds& held) {
    const uint64_t generation = ++app.collab_client.collab_generation;
    if (!app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    const std::string server = session.server;
    const std::string token = session.token;
    const std::string peer_id = session.peer_id;
    const bool can_edit = session.can_edit;

    session.doc_id = doc_id;
    session.applied_seq = base_seq;
    // A number of its own for this document's transport; an earlier one
    // stays with the transport that reads it.
    session.shared_applied_seq = std::make_shared<std::atomic<uint64_t>>(base_seq);
    // What an earlier document's batches showed says nothing of this one.
    session.seen_seq = base_seq;
    session.out_of_sync = false;
    session.peers.clear();
    session.paper_texts.clear();
    session.client_id.reset();
    session.realtime_sender.reset();
    session.realtime = false;

    CollabState& collab = app.collab;
    collab.in_session = true;
    collab.document_id = doc_id;
    collab.can_edit = can_edit;
    collab.applying_remote = false;
    collab.paper_texts.clear();
    collab.paper_ids.clear();
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.paper()) collab.paper_ids[tab.name] = held_id(held.papers, paper_id_for_name(tab.name));

    // The once-a-second sync first runs after this attach has returned.
    spawn_collab_session(cx, generation);

    // The last session's undelivered edits go first, before any sheet can
    // report a change of this one.
    auto [queue, queued] = platform::channel<DocOp>();
    const std::optional<std::filesystem::path> journal = collab_journal::journal_path(server, doc_id);
    // The last open's sender of this document in this window journals what
    // it holds and ends, so that those edits replay under this open's
    // origin and show. The sender of another document (or of one without a
    // journal, whose edits would go nowhere) goes on delivering its edits;
    // it ends once they are through, its queue being closed.
    std::vector<std::shared_ptr<collab_edit::Control>> earlier;
    if (collab.edit_sender) {
        std::vector<std::shared_ptr<collab_edit::Control>> started = collab.edit_sender->earlier;
        started.push_back(collab.edit_sender);
        for (std::shared_ptr<collab_edit::Control>& sender : started) {
            if (sender->ended()) continue;
            if (journal && sender->journal == journal) stop_edit_sender(*sender);
            else earlier.push_back(std::move(sender));
        }
    }
    // Another window's sender (or one that did not end in time) may still
    // write this journal and deliver its own list: only what ended senders
    // left is replayed then.
    collab_journal::Claim claim;
    if (journal) claim = collab_journal::claim_journal(*journal);
    collab_journal::Replay& replay = claim.replay;
    if (replay.set_aside)
        app.notify(NotificationKind::Warning, collab_journal::set_aside_card_text(*replay.set_aside, replay.cut),
                   std::nullopt, cx);
    if (!replay.ops.empty())
        app.notify(NotificationKind::Info, collab_journal::merged_card_text(replay.ops.size()), std::nullopt, cx);

    auto [refusals_tx, refusals_rx] = platform::channel<collab_edit::Refusal>();
    collab_edit::EditSenderJob job;
    job.queue = std::move(queued);
    job.server = server;
    job.journal = journal;
    job.journal_owner = claim.owner;
    job.peer_id = peer_id;
    job.edit_url = collab_base_url(server) + "/files/" + doc_id + "/edit";
    job.token = token;
    job.replayed = std::move(replay.ops);
    // Replayed edits return under this origin, which the echo rule does not
    // drop, so this window shows them like a peer's, in the server's order.
    job.replay_origin = uuid_text(uuid_v4());
    job.refusals = std::move(refusals_tx);
    collab.edit_sender = collab_edit::start_edit_sender(std::move(job));
    collab.edit_sender->earlier = std::move(earlier);
    cx.spawn([generation, rx = std::make_shared<platform::Receiver<collab_edit::Refusal>>(std::move(refusals_rx))](
                 WeakApp self, ui::App& ui_app) mutable -> ui::Task<void> {
        co_await refusal_watch(std::move(self), ui_app, generation, std::move(rx));
    }).detach();

    auto link = std::make_shared<CollabLink>(std::move(queue));
    collab.link = link;
    session.link = link;
    collab.sheet_links.clear();
    // The copy's sheet tabs stand in the server's order.
    std::vector<Uuid> server_order;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet()) {
                const Uuid id = held_id(held.sheets, sheet_id_for_name(tab.name));
                if (std::find(server_order.begin(), server_order.end(), id) == server_order.end())
                    server_order.push_back(id);
                const bool view_only = !can_edit;
                sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
                    connect_sheet(t, link, id, view_only);
                    scx.notify();
                });
                collab.sheet_links[sheet->id()] = link;
            }
    link->set_server_sheet_order(std::move(server_order));

    // Only a document named by a UUID has a live link; the others run on the
    // edit sender and the poll alone.
    const platform::Result<collab::Uuid> live_id = collab::parse_uuid_text(doc_id);
    if (!live_id) {
        VX_LOG_DEBUG(kTarget, "collab: doc {} is not a UUID; no live link", doc_id);
        return;
    }
    const SharedRuntime runtime = ensure_workspace_runtime(cx.app());
    auto [outgoing_tx, outgoing_rx] = platform::channel<ClientMsg>();
    auto [events_tx, events_rx] = platform::channel<LinkEvent>();
    TransportJob transport;
    transport.server = server;
    transport.token = token;
    transport.peer_id = peer_id;
    transport.outgoing = std::move(outgoing_rx);
    transport.events = std::move(events_tx);
    transport.doc_id = live_id->bytes;
    transport.applied_seq = session.shared_applied_seq;
    spawn_collab_ws_transport(runtime, std::move(transport));
    spawn_collab_event_pump(cx, EventPumpJob{std::move(events_rx), generation, std::move(outgoing_tx)});
    cx.notify();
}

void tell_edits_left_at_close(const VantorApp& closing, const std::vector<AppHandle>& others, ui::App& app) {
    if (!closing.collab.edit_sender || !closing.collab.edit_sender->journal) return;
    const std::filesystem::path journal = *closing.collab.edit_sender->journal;
    const std::size_t left = collab_journal::left_count(journal);
    if (left == 0) return;
    // Each open window on the same journal: its sender does not deliver
    // these, and the user would not know they wait.
    for (AppHandle other : others) {
        const collab_edit::Control* sender = other.read().collab.edit_sender.get();
        if (!sender || sender->ended() || sender->journal != journal) continue;
        other.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.notify(NotificationKind::Warning, collab_journal::left_card_text(left), std::nullopt, cx);
        });
    }
}

void stop_collab_edit_sender(const VantorApp& app) {
    if (!app.collab.edit_sender) return;
    for (const auto& sender : app.collab.edit_sender->earlier) sender->stopping = true;
    for (const auto& sender : app.collab.edit_sender->earlier) stop_edit_sender(*sender);
    stop_edit_sender(*app.collab.edit_sender);
}

}  // namespace vantorix
