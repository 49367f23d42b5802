// Signing in to a collaboration server and leaving it, the role the server
// reports and the listing of its files and folders.
#include <thread>
#include <unordered_set>

#include "platform/core/log.h"
#include "src/app/app_state.h"

namespace vantorix {
namespace {

constexpr const char* kLogTarget = "Vantorix::modal_connect";

constexpr std::string_view kSignedInViewOnly =
    "Connected with view-only access \u2014 your invite is view-only on this server. You can follow along, but your "
    "changes won't be saved.";
constexpr std::string_view kBecameViewOnly =
    "View-only access: your invite is view-only on this server. You can follow along, but you can't make changes.";

// Each open sheet once, in pane and tab order.
std::vector<SheetHandle> open_sheets(const Workspace& workspace) {
    // Handles are gathered before any sheet is touched, so callers update sheets only after the
    // walk over the panes has ended. A sheet open in two panes passes the first insert into `seen`
    // and fails the second.
    std::vector<SheetHandle> out;
    std::unordered_set<uint64_t> seen;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet(); sheet && seen.insert(sheet->id()).second) out.push_back(*sheet);
    return out;
}

// Starts `job` on a detached thread of its own; false when the system
// refuses one.
bool start_detached(std::function<void()> job) {
    try {
        // Nothing joins the thread, so the job has to own all it uses. The constructor throws
        // std::system_error when no thread can be started, which becomes the false below.
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void VantorApp::set_collab_server(SignIn sign_in, std::vector<ServerFile> files, ui::Context<VantorApp>& cx) {
    VX_LOG_INFO(kLogTarget, "collab: connected to {} as '{}' (can_edit: {})", sign_in.server, sign_in.display_name,
                sign_in.can_edit ? "true" : "false");
    // A listing asked for, or a session driver started, under an earlier sign-in carries the old
    // number and is dropped once that is compared with this one.
    ++collab_client.collab_generation;
    collab_client.collab_session.reset();
    CollabSession session;
    // Worked out before the moves below, which take the name and the server out of `sign_in`. The
    // bool can_edit is copied, so it can still be read afterwards.
    session.color_index = collab_color_index(sign_in.display_name, sign_in.server,
                                             static_cast<std::uint32_t>(cx.entity_id()));
    session.server = std::move(sign_in.server);
    session.token = std::move(sign_in.token);
    session.display_name = std::move(sign_in.display_name);
    session.peer_id = std::move(sign_in.peer_id);
    session.files = std::move(files);
    session.can_edit = sign_in.can_edit;
    collab_client.collab_session = std::move(session);
    collab.in_session = true;
    // The role is held twice: may_send reads this copy before a push, show_view_only_notice
    // compares against the one in the session. Both have to change together.
    collab.can_edit = sign_in.can_edit;
    if (!sign_in.can_edit) notify(NotificationKind::Info, std::string(kSignedInViewOnly), std::nullopt, cx);
    refresh_file_tree(cx);
    cx.notify();
}

void VantorApp::disconnect_collab(ui::Context<VantorApp>& cx) {
    ++collab_client.collab_generation;
    collab_client.collab_session.reset();
    collab.in_session = false;
    collab.document_id.reset();
    collab.link.reset();
    collab.can_edit = false;
    collab.paper_texts.clear();
    collab.sheet_links.clear();
    for (const SheetHandle& sheet : open_sheets(workspace)) {
        const DataTable& t = sheet.read();
        const bool linked = t.collab.change_listener || t.collab.structure_listener || t.collab.sort_listener ||
                            t.collab.collab_sheet_id;
        // Sheets with no listener, no shared id and no view-only flag are passed over and so are
        // not redrawn.
        if (!linked && !t.edit.view_only) continue;
        sheet.update(cx.app(), [](DataTable& table, ui::Context<DataTable>& tcx) {
            table.collab.change_listener = nullptr;
            table.collab.structure_listener = nullptr;
            table.collab.sort_listener = nullptr;
            table.collab.collab_sheet_id.reset();
            table.collab.peer_selections.clear();
            table.edit.view_only = false;
            tcx.notify();
        });
    }
    refresh_file_tree(cx);
    cx.notify();
}

void VantorApp::show_view_only_notice(bool can_edit, ui::Context<VantorApp>& cx) {
    if (!collab_client.collab_session) return;
    // Read before it is overwritten, since the notice depends on the change: true to false shows
    // it, while false to false, which each later listing of a view-only user brings, stays silent.
    const bool before = collab_client.collab_session->can_edit;
    collab_client.collab_session->can_edit = can_edit;
    collab.can_edit = can_edit;
    // A view-only role locks the open sheets only while a document is attached; without one,
    // read_only is false and sheets locked earlier are released.
    const bool read_only = !can_edit && (collab_client.collab_session->doc_id.has_value() || collab.document_id.has_value());
    for (const SheetHandle& sheet : open_sheets(workspace)) {
        if (sheet.read().edit.view_only == read_only) continue;
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& tcx) {
            t.edit.view_only = read_only;
            tcx.notify();
        });
    }
    if (!can_edit && before) notify(NotificationKind::Info, std::string(kBecameViewOnly), std::nullopt, cx);
}

void VantorApp::refresh_server_listing(ui::Context<VantorApp>& cx) {
    if (!collab_client.collab_session) return;
    const CollabSession& session = *collab_client.collab_session;
    // The worker runs on another thread while the session may be replaced, so it gets copies. The
    // generation travels with them and lets apply_server_listing recognise a late reply.
    ListingJob job{session.server, session.token, session.peer_id, collab_client.collab_generation};
    auto [reply, answer] = ui::oneshot<std::optional<ListingResult>>();
    // std::function wants a copyable callable, so the job shares the sender through a pointer.
    auto sender = std::make_shared<ui::OneshotSender<std::optional<ListingResult>>>(std::move(reply));
    const std::function<bool(std::function<void()>)> start =
        collab_client.signin.start_thread ? collab_client.signin.start_thread : std::function<bool(std::function<void()>)>(start_detached);
    // A thread that does not start leaves the lists as they are, like any
    // failed listing: the sender goes with the job and closes the answer.
    (void)start([job = std::move(job), sender] { sender->send(list_server_worker(job)); });
    auto receiver = std::make_shared<ui::OneshotReceiver<std::optional<ListingResult>>>(std::move(answer));
    cx.spawn([receiver](WeakApp self, ui::App& app) -> ui::Task<void> {
          // The outer optional is empty when the sender went away without sending, the inner one
          // when the worker sent no result; either way lists and role stay as they were.
          std::optional<std::optional<ListingResult>> got = co_await std::move(*receiver);
          if (!got || !*got) co_return;
          self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.apply_server_listing(**got, scx); });
      }).detach();
}

void VantorApp::apply_server_listing(const ListingResult& result, ui::Context<VantorApp>& cx) {
    // A reply asked for under another sign-in (or after leaving) is stale.
    if (!listing_is_current(result, collab_client.collab_generation)) return;
    if (collab_client.collab_session) {
        collab_client.collab_session->files = result.files;
        collab_client.collab_session->folders = result.folders;
    }
    // The listing also carries the role, so a change made on the server reaches a signed-in user
    // here, without a new sign-in.
    show_view_only_notice(result.can_edit, cx);
    refresh_file_tree(cx);
    cx.notify();
}

}  // namespace vantorix
