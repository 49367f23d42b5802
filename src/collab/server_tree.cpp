// The window's side of the server's files and folders: the section's menu,
// the name row of a new folder or file, the deletes behind a warning
// prompt, and Save As to Server. Every request runs on a thread of its own
// (server_files.h) and reports back inside an update of the window; a
// window gone by then hears nothing.
#include "src/collab/server_tree.h"

#include <functional>
#include <memory>
#include <thread>

#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/collab/server_files.h"
#include "src/core/popup_menu.h"
#include "src/core/theme_in_force.h"

namespace vantorix {
namespace {

using ui::px;

constexpr std::string_view kSignInFirst = "Sign in to a collaboration server first (title bar \u2192 Sign in).";
constexpr std::string_view kSavedToServer =
    "Saved to server. Open it from the Server section of the file tree to collaborate.";
constexpr std::string_view kServerChanged = "The server changed; nothing was deleted.";

// Gives the job a thread that nobody joins, so the job has to own all it uses. std::thread throws
// when the system cannot start one; that becomes false here, and true says only that the job was
// started.
bool server_tree_start_detached(std::function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

ServerRequest request_of(const CollabSession& session) { return {session.server, session.token, session.peer_id}; }

// Runs `work` on a thread of its own (the sign-in's seam when a test set
// one) and hands its value, or none when it never answered, to `done`
// inside an update of the window.
template <class R>
void on_worker(VantorApp& app, std::function<R()> work,
               std::function<void(VantorApp&, std::optional<R>, ui::Context<VantorApp>&)> done,
               ui::Context<VantorApp>& cx) {
    // The two halves of a one-value channel: `reply` goes to the worker thread with the job,
    // `answer` stays with the task spawned below. That task alone goes back to the window, so
    // `work` must not touch it.
    auto [reply, answer] = ui::oneshot<R>();
    // A std::function can hold only a callable that can be copied, so the job shares the sender
    // instead of owning it by value.
    auto sender = std::make_shared<ui::OneshotSender<R>>(std::move(reply));
    const std::function<bool(std::function<void()>)> start =
        app.collab_client.signin.start_thread ? app.collab_client.signin.start_thread
                                              : std::function<bool(std::function<void()>)>(server_tree_start_detached);
    // A thread that does not start drops the sender with the job: the
    // answer closes and `done` hears none.
    (void)start([work = std::move(work), sender] { sender->send(work()); });
    auto receiver = std::make_shared<ui::OneshotReceiver<R>>(std::move(answer));
    cx.spawn([receiver, done = std::move(done)](WeakApp self, ui::App& a) -> ui::Task<void> {
          std::optional<R> got = co_await std::move(*receiver);
          // `done` gets the window as an argument of the update, so callers need not capture a
          // reference that could be gone when the answer comes.
          self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { done(s, std::move(got), scx); });
      }).detach();
}

// Success refreshes the listing; a failure is one error card.
void report(VantorApp& s, std::optional<platform::Result<void>> got, std::string_view prefix,
            std::string_view unanswered, ui::Context<VantorApp>& cx) {
    // The first test asks whether an answer came at all, the second whether it was a success. With
    // no answer the card ends in `unanswered`, for example "Couldn't create the folder: request
    // failed".
    if (got && *got) {
        s.refresh_server_listing(cx);
        return;
    }
    const std::string why = got ? got->message() : std::string(unanswered);
    s.notify(NotificationKind::Error, std::string(prefix) + why, std::nullopt, cx);
    cx.notify();
}

// The name the listing shows for a document id, else the id itself.
std::string listed_name(const CollabSession& session, const std::string& doc_id) {
    // The first file with the id decides; if its name is empty its path is shown instead.
    for (const ServerFile& f : session.files)
        if (f.doc_id == doc_id) return f.name.empty() ? f.path : f.name;
    return doc_id;
}

// After "Delete" in the prompt: the delete goes to the server the prompt
// asked about, or nowhere when the window signed in elsewhere meanwhile.
ui::Task<void> delete_when_confirmed(WeakApp self, ui::App& app, std::shared_ptr<ui::OneshotReceiver<size_t>> answer,
                                     std::string asked_server, bool folder, std::string target) {
    std::optional<size_t> chosen = co_await std::move(*answer);
    // 0 is the place of "Delete" in the buttons ask_delete sets, so the two must change together.
    // A prompt that closed without an answer gives none, which differs from 0 and ends here like
    // "Cancel".
    if (chosen != std::optional<size_t>(0)) co_return;
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // The prompt may have stood open for a while, so the session is looked up again; after a
        // sign-out nothing is sent.
        if (!s.collab_client.collab_session) return;
        if (s.collab_client.collab_session->server != asked_server) {
            s.notify(NotificationKind::Info, std::string(kServerChanged), std::nullopt, cx);
            cx.notify();
            return;
        }
        // Built from the session of this moment, so after a new sign-in to the same server the
        // request carries the current token and peer id.
        const ServerRequest at = request_of(*s.collab_client.collab_session);
        if (folder) {
            on_worker<platform::Result<void>>(
                s, [at, target] { return delete_folder_worker(at, target); },
                [](VantorApp& a, std::optional<platform::Result<void>> got, ui::Context<VantorApp>& acx) {
                    report(a, std::move(got), "Couldn't delete the folder: ", "request failed", acx);
                },
                cx);
            return;
        }
        on_worker<bool>(
            s, [at, target] { return delete_file_worker(at, target); },
            [](VantorApp& a, std::optional<bool> deleted, ui::Context<VantorApp>& acx) {
                // The worker tells only yes or no, so a refusal and a missing answer share one
                // card without a reason.
                if (deleted && *deleted) {
                    a.refresh_server_listing(acx);
                    return;
                }
                a.notify(NotificationKind::Error, "Couldn't delete the server file.", std::nullopt, acx);
                acx.notify();
            },
            cx);
    });
}

// Opens the warning prompt and leaves the rest to delete_when_confirmed. `target` is a path for a
// folder and a document id for a file; `folder` decides later which of the two requests it goes
// into.
void ask_delete(VantorApp& s, bool folder, std::string target, ui::PromptRequest ask, ui::Window& window,
                ui::Context<VantorApp>& cx) {
    if (!s.collab_client.collab_session) return;
    ask.level = ui::PromptLevel::Warning;
    ask.buttons = {"Delete", "Cancel"};
    // The index of "Cancel" in the list above.
    ask.cancel = 1;
    auto answer = std::make_shared<ui::OneshotReceiver<size_t>>(window.prompt(std::move(ask)));
    // The server's name is copied while the prompt opens; it is what the session is compared with
    // once the user has answered.
    cx.spawn([answer, server = s.collab_client.collab_session->server, folder, target = std::move(target)](WeakApp self,
                                                                                              ui::App& app) {
          return delete_when_confirmed(self, app, answer, server, folder, target);
      }).detach();
}

}  // namespace

// Builds the popup for the entry that was clicked. `collab_menu` must be set, as it is
// dereferenced without a test.
ui::AnyElement render_collab_tree_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    // A copy, because a chosen entry clears `collab_menu` before its action reads the target.
    const CollabMenu menu = *state.file_tree.collab_menu;
    const WeakApp self = cx.weak_entity();
    const configs::ResolvedTheme theme = theme_of(cx.app());
    ui::Div list = popup_menu_list(theme, "collab-tree-menu", menu.x, menu.y, 180);
    using Entry = void (*)(VantorApp&, const CollabMenu&, ui::Window&, ui::Context<VantorApp>&);
    // Adds one row. The action is a plain function pointer, so the lambdas below capture nothing
    // and get the window, the menu and the context as arguments.
    const auto entry = [&](const char* id, const char* label, Entry f) {
        ui::Div d = popup_menu_row(theme, id, label);
        d.on_mouse_down(ui::MouseButton::Left, [self, menu, f](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                // The menu is closed before the action runs, so a prompt or a name row opened by
                // it does not share the window with the menu.
                s.file_tree.collab_menu.reset();
                f(s, menu, w, scx);
                scx.notify();
            });
        });
        list.child(std::move(d));
    };
    // A file offers only its delete, a folder offers both new entries and its delete, and any
    // other target just the new entries. `value` follows the target: the parent path for a new
    // entry, the path of a folder to delete, or the document id of a file.
    if (menu.target != CollabMenu::Target::File) {
        entry("collab-tree-new-folder", "New Folder",
              [](VantorApp& s, const CollabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
                  s.begin_server_entry(m.value, true, w, scx);
              });
        entry("collab-tree-new-file", "New File",
              [](VantorApp& s, const CollabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
                  s.begin_server_entry(m.value, false, w, scx);
              });
    }
    if (menu.target == CollabMenu::Target::Folder)
        entry("collab-tree-delete-folder", "Delete Folder",
              [](VantorApp& s, const CollabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
                  s.ask_delete_server_folder(m.value, w, scx);
              });
    if (menu.target == CollabMenu::Target::File)
        entry("collab-tree-delete-file", "Delete File",
              [](VantorApp& s, const CollabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
                  s.ask_delete_server_file(m.value, w, scx);
              });
    // A press outside the list closes the menu without running an action.
    list.on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.file_tree.collab_menu.reset();
            scx.notify();
        });
    });
    return std::move(list).into_any();
}

// Puts an empty name row under `parent` and gives it the focus. The typed text comes back through
// the subscription to finish_server_entry, which takes the row away again.
void VantorApp::begin_server_entry(std::string parent, bool folder, ui::Window& window, ui::Context<VantorApp>& cx) {
    file_tree.collab_menu.reset();
    auto input =
        cx.app().new_entity<RenameInput>([](ui::Context<RenameInput>& icx) { return RenameInput::create(icx, ""); });
    window.focus(input.read().focus_handle);
    ui::Subscription events = cx.subscribe<RenameInputEvent>(
        input, [](VantorApp& a, const RenameInputEvent& e, ui::Context<VantorApp>& acx) {
            a.finish_server_entry(e.text, acx);
        });
    // The row shows inside its folder: the section and every folder on the
    // way there are opened, or the input would not be drawn and the focus
    // would go back where it was.
    std::vector<std::string> open = {"collab-server-root"};
    // Collects each folder on the way down: "Reports/2024" adds the ids for "Reports" and then
    // "Reports/2024". An empty parent skips the loop and leaves only the section itself, and an
    // empty part between two slashes adds no id of its own.
    for (std::size_t at = 0; at < parent.size();) {
        std::size_t end = parent.find('/', at);
        if (end == std::string::npos) end = parent.size();
        if (end > at) open.push_back("collab-folder:/" + parent.substr(0, end));
        at = end + 1;
    }
    // Holds the subscription along with the input, so both live as long as the row. `parent` is
    // moved away here, which is why the ids are collected first. An earlier unfinished row is
    // replaced.
    file_tree.pending_item = PendingServerItem{std::move(parent), folder, input, std::move(events)};
    // The tree is rebuilt with the pending row first; only then are the folders opened and the row
    // selected by its id.
    refresh_file_tree(cx);
    if (file_tree.state)
        file_tree.state->update(cx.app(), [&](widgets::TreeState& t, ui::Context<widgets::TreeState>& tcx) {
            for (const std::string& id : open) t.set_expanded(id, true, tcx);
            t.select(std::string(folder ? "collab-new-folder" : "collab-new-file"), tcx);
        });
    cx.notify();
}

// Takes the row away, then creates what was typed. Without a pending row it does nothing, so a
// second event for the same input cannot create the entry twice.
void VantorApp::finish_server_entry(const std::string& text, ui::Context<VantorApp>& cx) {
    if (!file_tree.pending_item) return;
    // The parent and the kind are copied out because the reset below destroys them; the input and
    // the subscription are left empty in the copy.
    const PendingServerItem pending{file_tree.pending_item->parent_path, file_tree.pending_item->folder, {}, {}};
    // The row goes whatever the name: a refused one is typed again from the menu.
    file_tree.pending_item.reset();
    refresh_file_tree(cx);
    cx.notify();
    const ServerEntryName name = server_entry_path(pending.parent_path, text,
                                                   pending.folder ? ServerEntryKind::Folder : ServerEntryKind::File);
    if (!name.refusal.empty()) {
        notify(NotificationKind::Error, name.refusal, std::nullopt, cx);
        return;
    }
    // Neither a refusal nor a path means the name was empty, which cancels the entry without a
    // message.
    if (!name.path) return;
    if (pending.folder) create_server_folder(*name.path, cx);
    else create_server_file(*name.path, cx);
}

void VantorApp::create_server_folder(std::string path, ui::Context<VantorApp>& cx) {
    if (!collab_client.collab_session) return;
    // The worker gets copies of the server, token and peer id, so a sign-out while it runs does
    // not change its request.
    const ServerRequest at = request_of(*collab_client.collab_session);
    on_worker<platform::Result<void>>(
        *this, [at, path = std::move(path)] { return create_folder_worker(at, path); },
        [](VantorApp& a, std::optional<platform::Result<void>> got, ui::Context<VantorApp>& acx) {
            report(a, std::move(got), "Couldn't create the folder: ", "request failed", acx);
        },
        cx);
}

void VantorApp::create_server_file(std::string path, ui::Context<VantorApp>& cx) {
    if (!collab_client.collab_session) return;
    const ServerRequest at = request_of(*collab_client.collab_session);
    // Captures are initialised in the order written, so the title must stand before the move that
    // empties `path`. "Reports/Q3.vantor" gives the title "Q3" while the whole path goes to the
    // server.
    on_worker<platform::Result<void>>(
        *this, [at, title = server_file_title(path), path = std::move(path)] { return create_file_worker(at, title, path); },
        [](VantorApp& a, std::optional<platform::Result<void>> got, ui::Context<VantorApp>& acx) {
            report(a, std::move(got), "Couldn't create the file: ", "request failed", acx);
        },
        cx);
}

// Only builds the texts; ask_delete tests for a session. The message has to be put together before
// `path` is moved on as the target.
void VantorApp::ask_delete_server_folder(std::string path, ui::Window& window, ui::Context<VantorApp>& cx) {
    ui::PromptRequest ask;
    ask.message = "Delete the folder \"" + path + "\" from the server?";
    ask.detail = "Everything inside it is deleted for every collaborator. This can't be undone.";
    ask_delete(*this, true, std::move(path), std::move(ask), window, cx);
}

void VantorApp::ask_delete_server_file(std::string doc_id, ui::Window& window, ui::Context<VantorApp>& cx) {
    // Tested here as well, because listed_name reads the session before ask_delete gets to its own
    // test.
    if (!collab_client.collab_session) return;
    ui::PromptRequest ask;
    ask.message = "Delete \"" + listed_name(*collab_client.collab_session, doc_id) + "\" from the server?";
    ask.detail = "Every collaborator loses access. This can't be undone.";
    // The prompt shows the listed name, but the request goes by the document id, so two files of
    // one name cannot be confused.
    ask_delete(*this, false, std::move(doc_id), std::move(ask), window, cx);
}

// Saves the project to a temporary file and hands that file to upload_worker. The project stays at
// its own path; the copy is only what is sent.
void VantorApp::upload_file_to_server(ui::Context<VantorApp>& cx) {
    if (!collab_client.collab_session) {
        notify(NotificationKind::Info, std::string(kSignInFirst), std::nullopt, cx);
        cx.notify();
        return;
    }
    // Copied before the save starts, so the upload goes to the server that was signed in to when
    // the user asked, even if the session changes while the file is written.
    const ServerRequest at = request_of(*collab_client.collab_session);
    // A cell still being typed is part of the project that goes up, as it
    // is of a save.
    (void)commit_pending_edits(cx);
    std::optional<std::filesystem::path> own;
    // A project that was never saved has no path; upload_remote_name then gives "Untitled.vantor".
    if (project.project_path) own = std::filesystem::path(*project.project_path);
    std::string name = upload_remote_name(own);
    std::filesystem::path temp = upload_temp_path();
    auto save = std::make_shared<ui::Task<bool>>(write_project_to_path(temp, false, cx, false));
    cx.spawn([save, at, temp, name = std::move(name)](WeakApp self, ui::App& app) -> ui::Task<void> {
          // A failed write shows in the worker as a file it cannot read.
          if (save->valid()) (void)co_await std::move(*save);
          // The worker starts only after the save has ended; started earlier, it could read a file
          // that is half written.
          self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx2) {
              on_worker<platform::Result<void>>(
                  s, [at, temp, name] { return upload_worker(at, temp, name); },
                  [](VantorApp& a, std::optional<platform::Result<void>> got, ui::Context<VantorApp>& acx) {
                      // Handled here and not by `report`, since a success also shows a card that
                      // tells where to find the file.
                      if (got && *got) {
                          a.notify(NotificationKind::Info, std::string(kSavedToServer), std::nullopt, acx);
                          a.refresh_server_listing(acx);
                          acx.notify();
                          return;
                      }
                      const std::string why = got ? got->message() : std::string("upload failed");
                      a.notify(NotificationKind::Error, "Save As to Server failed: " + why, std::nullopt, acx);
                      acx.notify();
                  },
                  cx2);
          });
      }).detach();
}

}  // namespace vantorix
