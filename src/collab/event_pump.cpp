/*
 * Carries what the websocket transport reports into the window's state, on the UI thread. A
 * detached coroutine takes one event at a time from the channel, checks inside a window update
 * that the attach it serves is still current, and hands the event to handle_link_event. A link
 * coming up or going down changes the session's live flag and senders; a server message goes to
 * the document, a Paper or the version-history panel. The panel's waiting flags are shared by
 * these paths, so whatever ends a wait, be it an answer, an error or a lost link, has to clear its
 * flag.
 */
#include "src/collab/event_pump.h"

#include <chrono>
#include <memory>
#include <utility>

#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/collab/paper_text_sync.h"
#include "src/collab/remote_apply.h"

namespace vantorix {

namespace {

constexpr const char* kEventPumpLog = "Vantorix::modal_connect";
// How long the pump sleeps when nothing is queued; queued events are taken
// one after another without a pause.
constexpr std::chrono::milliseconds kIdlePoll{5};
// The server's Error texts for a version list and a restore it could not
// make.
constexpr std::string_view kListFailed = "version list failed";
constexpr std::string_view kRestoreFailed = "restore failed";

// Joins several lambdas into one callable for std::visit. The using line puts every operator()
// into a single overload set; without it a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Copies the session's applied number to the counter it shares, if it has one. Called after a
// batch, so that the counter shows the number as that batch left it.
void keep_applied_number(const CollabSession& session) {
    if (session.shared_applied_seq) session.shared_applied_seq->store(session.applied_seq);
}

bool on_connected(VantorApp& app, const link_event::Connected& up, const platform::Sender<ClientMsg>& outgoing,
                  ui::Context<VantorApp>& cx) {
    VX_LOG_INFO(kEventPumpLog, "collab ws: connected as {} (can_edit: {})", up.client_id, up.can_edit ? "true" : "false");
    if (app.collab_client.collab_session) {
        CollabSession& session = *app.collab_client.collab_session;
        session.client_id = up.client_id;
        session.realtime_sender = outgoing;
        // Paper text goes out live only when both this flag and the sender above are set.
        session.realtime = true;
        if (session.link) session.link->set_live_sender(outgoing);
    }
    app.show_view_only_notice(up.can_edit, cx);
    // An open history panel that could not ask while the link was down
    // (a document opened with it open, a reconnection) asks now.
    if (app.side_panels.history.open && app.collab.has_document()) reload_history_panel(app, cx);
    cx.notify();
    return true;
}

bool on_disconnected(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (app.collab_client.collab_session) {
        CollabSession& session = *app.collab_client.collab_session;
        // The flag alone closes the live road: link_status stops answering Realtime, and no Paper
        // text is sent live although realtime_sender is still set.
        session.realtime = false;
        // The session's sender and client id stay for the next connection.
        if (session.link) session.link->set_live_sender(std::nullopt);
    }
    // What the version-history panel waits for will not come over this link.
    VersionHistoryPanel& panel = app.project.version_history;
    // An attempt that never connected reports a disconnection too, so this can run repeatedly
    // during one outage. Each wait is ended only if it is pending, which keeps a second pass from
    // showing its message again.
    if (panel.list_loading) {
        panel.list_loading = false;
        panel.error = kVersionServerUnreachable;
    }
    if (panel.diff_loading) {
        panel.diff_loading = false;
        panel.diff_error = kVersionServerUnreachable;
    }
    // The server may have carried out the request before the link fell, so the message claims
    // neither success nor failure.
    if (panel.restoring) {
        panel.restoring.reset();
        app.notify(NotificationKind::Error,
                   "Restore version: the link to the server was lost. Reopen the document to see whether the version "
                   "was restored.",
                   std::nullopt, cx);
    }
    cx.notify();
    return true;
}

bool on_message(VantorApp& app, ServerMsg msg, ui::Context<VantorApp>& cx) {
    namespace sm = collab::server_msg;
    VersionHistoryPanel& panel = app.project.version_history;
    // Passes one message on as a batch of one, then publishes the applied number. The session is
    // looked up after the call instead of being held across it.
    auto apply = [&](ServerMsg m) {
        std::vector<ServerMsg> one;
        one.push_back(std::move(m));
        apply_remote_ops(app, std::move(one), cx, RemoteSource::Live);
        if (app.collab_client.collab_session) keep_applied_number(*app.collab_client.collab_session);
        return true;
    };
    // The message is visited as an lvalue, so a handler can move its contents out. A handler that
    // names its type wins over the auto& one at the end, which silently takes every type without a
    // handler of its own.
    return std::visit(
        Overloaded{
            [&](sm::ApplyCells& m) { return apply(std::move(m)); },
            // The server cannot replay from the applied number: the document
            // is out of sync, once it is open.
            [&](sm::Snapshot& m) {
                if (!app.collab_client.collab_session || !app.collab_client.collab_session->doc_id) return false;
                return apply(std::move(m));
            },
            [&](sm::Resync& m) {
                if (!app.collab_client.collab_session || !app.collab_client.collab_session->doc_id) return false;
                // The restore this window asked for: the server reloaded the
                // document from the version, so the window opens it again.
                if (panel.restoring && m.reason == collab::ResyncReason::ServerReloaded) {
                    // Cleared before the document is opened again, so that a further Resync takes
                    // the ordinary road through apply.
                    panel.restoring.reset();
                    // A copy, so that the id stays valid even if the session is replaced below.
                    const std::string doc = *app.collab_client.collab_session->doc_id;
                    app.notify(NotificationKind::Info, "Version restored. The shared document is opened again.",
                               std::nullopt, cx);
                    app.run_project_action(project_action::OpenServerFile{doc}, nullptr, cx);
                    cx.notify();
                    return true;
                }
                return apply(std::move(m));
            },
            [&](sm::VersionList& m) {
                // The answer replaces the whole list and any earlier error, also when no wait was
                // pending, as after a HistoryChanged.
                panel.rows.clear();
                panel.error.clear();
                panel.list_loading = false;
                for (const collab::VersionEntry& v : m.versions)
                    panel.rows.push_back(VersionHistoryRow{v.id, v.message, v.created_at});
                cx.notify();
                return true;
            },
            [&](sm::VersionDiff& m) {
                // A late answer for another version is dropped and the wait goes on: with 9
                // selected after 7, the diff of 7 changes nothing and diff_loading stays set for
                // 9.
                if (panel.selected_version != m.id) return false;
                panel.version_diff = std::move(m.diff);
                panel.diff_loading = false;
                cx.notify();
                return true;
            },
            [&](sm::Error& m) {
                // Tested before the panel's own failures: with a list awaited and no diff pending,
                // the list test below would take this error too.
                if (m.code == collab::ErrorCode::NotFound && m.message == sm::kDocumentDeleted &&
                    app.collab_client.collab_session && app.collab_client.collab_session->doc_id) {
                    VX_LOG_WARN(kEventPumpLog, "collab ws: the document was deleted on the server");
                    panel.diff_loading = false;
                    put_deleted_on_server(app, cx);
                    return true;
                }
                // A refused request of the panel must not leave it waiting;
                // the server words each kind's failure on its own.
                if (panel.restoring && m.message == kRestoreFailed) {
                    VX_LOG_WARN(kEventPumpLog, "collab ws: restore of version v{} refused", *panel.restoring);
                    panel.restoring.reset();
                    app.notify(NotificationKind::Error, "Restore version: the server could not restore the version.",
                               std::nullopt, cx);
                    cx.notify();
                    return true;
                }
                // An error does not name its request, so the pending waits decide. With only the
                // list awaited, any text ends that wait; with a diff awaited as well, only
                // kListFailed does, and other texts fall through to the diff.
                if (panel.list_loading && (m.message == kListFailed || !panel.diff_loading)) {
                    panel.list_loading = false;
                    panel.error = "the server did not send the list";
                    cx.notify();
                    return true;
                }
                // An error that nothing here waits for changes no state and asks for no redraw.
                if (!panel.diff_loading) return false;
                VX_LOG_DEBUG(kEventPumpLog, "collab ws: version diff refused: {}", m.message);
                panel.diff_loading = false;
                panel.diff_error = "the server did not send them";
                cx.notify();
                return true;
            },
            [&](sm::HistoryChanged&) {
                if (!app.side_panels.history.open) return false;
                // The rows shown stay until the VersionList answer replaces them; list_loading is
                // not touched.
                if (app.collab_client.collab_session && app.collab_client.collab_session->doc_id && app.collab_client.collab_session->link)
                    (void)app.collab_client.collab_session->link->send_msg(collab::client_msg::ListVersions{});
                cx.notify();
                return true;
            },
            // A peer's edit of a shared Paper's text (it asks for its frame).
            [&](sm::ApplyText& m) {
                apply_remote_text(app, m, cx);
                return true;
            },
            // Presence comes from the sync's peer list.
            [&](auto&) { return false; },
        },
        msg);
}

ui::Task<void> collab_event_pump(WeakApp self, ui::App& app, std::shared_ptr<EventPumpJob> job) {
    for (;;) {
        platform::Received<LinkEvent> got = job->events.try_recv();
        if (got.status == platform::RecvStatus::Disconnected) co_return;
        // The channel is empty but still open. Awaiting the timer gives the UI thread back between
        // polls.
        if (!got.ok()) {
            co_await app.foreground().timer(kIdlePoll);
            continue;
        }
        // Stays false when the update does not run, so the test after it ends the pump in that
        // case as well.
        bool current = false;
        const bool alive = self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // Compared inside the update, just before the event is used: a pump started at
            // generation 4 applies nothing once the window is at 5.
            current = s.collab_client.collab_generation == job->generation;
            if (current) (void)handle_link_event(s, std::move(*got.value), job->outgoing, cx);
        });
        if (!alive || !current) co_return;
    }
}

}  // namespace

bool handle_link_event(VantorApp& app, LinkEvent event, const platform::Sender<ClientMsg>& outgoing,
                       ui::Context<VantorApp>& cx) {
    // There is no catch-all here, so a new kind of LinkEvent does not compile until it gets a
    // handler.
    return std::visit(Overloaded{
                          [&](link_event::Connected& up) { return on_connected(app, up, outgoing, cx); },
                          [&](link_event::Disconnected&) { return on_disconnected(app, cx); },
                          [&](link_event::Message& m) { return on_message(app, std::move(m.msg), cx); },
                      },
                      event);
}

void spawn_collab_event_pump(ui::Context<VantorApp>& cx, EventPumpJob job) {
    // The coroutine takes this pointer by value, so its frame keeps the receiver and the sender
    // alive across each co_await.
    auto shared = std::make_shared<EventPumpJob>(std::move(job));
    cx.spawn([shared](WeakApp self, ui::App& app) mutable -> ui::Task<void> {
          co_await collab_event_pump(std::move(self), app, std::move(shared));
      }).detach();
}

}  // namespace vantorix
