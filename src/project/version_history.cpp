/*
 * Shows the project's saved versions in a side panel and restores one on request, from the server
 * in a live session and from the local history store otherwise. Both sources feed the same panel
 * state, which the render functions read and the click handlers change before asking for a redraw.
 * A restore runs as a detached coroutine that waits for the user's answer and then re-enters the
 * window through its weak handle. The window may have moved on during each wait, so these
 * coroutines compare the document id, or the path and open generation, with what they started from
 * before they act.
 */
#include "src/project/version_history.h"

#include "platform/core/log.h"
#include "projectdef/credentials.h"
#include "projectdef/history/snapshot.h"
#include "projectdef/history/version_store.h"
#include "projectdef/metadata/text_forms.h"
#include <fmt/format.h>

#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/project/project_actions.h"

namespace vantorix {
namespace {

constexpr const char* kVersionHistoryLog = "Vantorix::version_history";
// The cell changes listed under a version (the server sends a dozen at most).
constexpr size_t kShownCellChanges = 12;

// The realtime link of the window's shared document while it is up.
CollabLink* live_link(VantorApp& app) {
    // Null covers both a window without a shared document and a link that is down. The pointer is
    // borrowed from the window's state, so callers fetch it again inside each update and do not
    // keep it across a co_await.
    if (!app.collab.has_document() || !app.collab.link->live()) return nullptr;
    return app.collab.link.get();
}

// `asked_doc` is the document id from the moment the question was put. Version ids belong to one
// document, so the same number sent to another would name a different version.
ui::Task<void> restore_when_confirmed(WeakApp self, ui::App& app, std::shared_ptr<ui::OneshotReceiver<size_t>> answer,
                                      std::optional<std::string> asked_doc, std::uint64_t id) {
    std::optional<size_t> chosen = co_await std::move(*answer);
    // Cancel (1) and a question that ended without an answer (an empty optional) both fail this
    // test and stop here.
    if (chosen != std::optional<size_t>(0)) co_return;
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        CollabLink* link = live_link(s);
        // The prompt can stay open for a long time: the session may have ended, changed document
        // or lost its link since. All of these give the same message, and nothing has been sent
        // yet.
        if (s.collab.document_id != asked_doc || !link) {
            s.notify(NotificationKind::Error, "Restore version: the server cannot be reached; nothing was restored.",
                     std::nullopt, cx);
            cx.notify();
            return;
        }
        // The server answers one client's requests in order: the document
        // as it stands becomes a version before the restore replaces it.
        const bool kept = link->send_msg(collab::client_msg::Checkpoint{});
        // The order of the tests matters: when the checkpoint could not be sent, the restore
        // request is not tried, so the document is not replaced without that request having gone
        // out first.
        if (!kept || !link->send_msg(collab::client_msg::RestoreVersion{id})) {
            s.notify(NotificationKind::Error, "Restore version: the server cannot be reached; nothing was restored.",
                     std::nullopt, cx);
            cx.notify();
            return;
        }
        VX_LOG_INFO(kVersionHistoryLog, "version history: restoring version v{} of the shared document", id);
        // Set after both messages went out. While it holds an id, version_changes offers no
        // restore button on any server version and shows "Restoring…" under this one.
        s.project.version_history.restoring = id;
        cx.notify();
    });
}

constexpr const char* kNothingRestored = "Restore version: the project could not be saved first; nothing was restored.";

// On the reading worker: the version of the project's local history read
// back as the project at `path`, its key derived from the password the
// versions were stored under. A version holds no credential key (a
// password's file does, its versions never): the connections it lists are
// opened with the key the window holds for the same project, which the
// next save then keeps, as it would have kept it without the restore.
ReadOutcome read_local_version(const std::filesystem::path& store, std::uint64_t id, std::filesystem::path path,
                               std::optional<SecretText> password, const projectdef::ProjectId& project_id,
                               std::optional<projectdef::CredentialKey> held_key, uint64_t generation,
                               const BackendOpening& opening) {
    // Path and generation are filled in first, so an outcome that carries an error still says
    // which open it belongs to. Failures travel in `outcome.project`.
    ReadOutcome outcome;
    outcome.path = std::move(path);
    outcome.generation = generation;
    std::optional<projectdef::CredentialKey> key;
    // Without a password the key stays empty, and load_version is called with no key.
    if (password) {
        auto derived = projectdef::history_key(password->view(), project_id);
        if (!derived) {
            outcome.project = platform::Err(derived.message());
            return outcome;
        }
        key = *derived;
        // `key` now has its own copy, so the derived one is cleared at once; `key` itself is
        // cleared right after the load has used it.
        projectdef::wipe_key(*derived);
    }
    // Moved only now, because the derivation above still reads the password through a view.
    outcome.password = std::move(password);
    outcome.project = projectdef::load_version(store, id, key);
    if (key) projectdef::wipe_key(*key);
    // The held key is lent only when the load succeeded, the version brought no key of its own and
    // the ids match. With another project's id the key would not fit the connections listed.
    if (outcome.project && !outcome.project->embedded_credential_key && held_key &&
        outcome.project->project_id == project_id)
        outcome.project->embedded_credential_key = held_key;
    if (held_key) projectdef::wipe_key(*held_key);
    // This runs for a failed load too, so it has to cope with an outcome whose project is an
    // error.
    finish_project_read(outcome, opening);
    return outcome;
}

// The version is read back first, before anything is saved: the save that
// keeps the project as it stands records a version, and when the history
// is full that trims its oldest, which may be the very version asked for.
// Then the project as it stands is saved (and so kept as a version: the
// restore loses nothing, not even what only auto-save wrote), and the
// version replaces it in the window and is saved over its file, which
// records it as the newest version.
ui::Task<void> restore_local_when_confirmed(WeakApp self, ui::App& app,
                                            std::shared_ptr<ui::OneshotReceiver<size_t>> answer, std::string asked_path,
                                            std::uint64_t id) {
    std::optional<size_t> chosen = co_await std::move(*answer);
    if (chosen != std::optional<size_t>(0)) co_return;
    // A default-made task is not valid. The update below fills it only when its checks pass, so
    // the `valid()` test afterwards tells a refused start from a started read. The two saves
    // further down use the same pattern.
    ui::Task<ReadOutcome> read;
    uint64_t generation = 0;
    if (!self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // While the question was open the user may have opened another project or joined a
            // session; the answer then no longer applies and is dropped without a message.
            if (s.project.project_path != asked_path || s.collab.has_document()) return;
            // Raising the counter marks this restore as the latest open. If it goes from 4 to 5
            // here and something else raises it to 6 during the read or the save, the later
            // comparisons of 5 with 6 end the restore.
            generation = ++s.project.open_generation;
            const std::filesystem::path store = projectdef::history_root() / projectdef::uuid_text(s.project.project_id);
            // The closure takes copies of all it needs, since it runs on a background worker where
            // the window's state must not be touched.
            read = cx.background().spawn([store, id, path = std::filesystem::path(asked_path),
                                          password = s.project.password, project_id = s.project.project_id,
                                          held_key = s.project.credential_key, generation,
                                          opening = backend_opening(cx.app())]() mutable {
                ReadOutcome read = read_local_version(store, id, std::move(path), std::move(password), project_id,
                                                      held_key, generation, opening);
                // The call above was given its own copy of the key; this clears the one the
                // closure holds, which is why the lambda is mutable.
                if (held_key) projectdef::wipe_key(*held_key);
                return read;
            });
        }))
        co_return;
    if (!read.valid()) co_return;
    ReadOutcome outcome = co_await std::move(read);

    ui::Task<bool> save;
    if (!self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // Checked before the save as well: otherwise a project opened during the read would be
            // saved on behalf of a restore that was not meant for it.
            if (generation != s.project.open_generation || s.project.project_path != asked_path) return;
            // A version that cannot be read ends the restore before the first save, so neither the
            // file nor the history has changed at this point.
            if (!outcome.project) {
                VX_LOG_WARN(kVersionHistoryLog, "version history: version v{} did not read back: {}", id,
                            outcome.project.message());
                s.notify(NotificationKind::Error, "Restore version: " + outcome.project.message(), std::nullopt, cx);
                cx.notify();
                return;
            }
            // The task is handed out and awaited after the update returns, because the lambda is a
            // plain function and cannot co_await.
            save = s.do_save_task(cx);
        }))
        co_return;
    if (!save.valid()) co_return;
    const bool saved = co_await std::move(save);

    ui::Task<bool> restored_save;
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // Tested before the generation, so the user hears of a failed save even when the window
        // has since moved to another project.
        if (!saved) {
            s.notify(NotificationKind::Error, kNothingRestored, std::nullopt, cx);
            cx.notify();
            return;
        }
        // Another open came after, or the project moved: the version is not
        // this window's to apply any more.
        if (generation != s.project.open_generation || s.project.project_path != asked_path) return;
        // This uses up `outcome`. From here the window shows the old version while the file still
        // holds the project as just saved, until the second save has finished.
        s.apply_loaded_project(std::move(outcome), cx);
        restored_save = s.do_save_task(cx);
    });
    if (!restored_save.valid()) co_return;
    if (!co_await std::move(restored_save)) co_return;  // the save's own card says why
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        VX_LOG_INFO(kVersionHistoryLog, "version history: version v{} restored", id);
        s.notify(NotificationKind::Info, fmt::format("Version {} restored.", id), std::nullopt, cx);
        cx.notify();
    });
}

// The restore's question, Restore or Cancel (answer 0 restores).
std::shared_ptr<ui::OneshotReceiver<size_t>> ask_restore(ui::Window& window, std::string message, std::string detail) {
    ui::PromptRequest ask;
    ask.level = ui::PromptLevel::Warning;
    ask.message = std::move(message);
    ask.detail = std::move(detail);
    // The order is a contract: the answer is the button's index, both coroutines restore on 0, and
    // `cancel` below points at 1. Swapping the labels would make Cancel restore.
    ask.buttons = {"Restore", "Cancel"};
    ask.cancel = 1;
    // Shared ownership lets the spawned closure and the coroutine's own parameter both hold the
    // receiver, so it outlives the closure. It is awaited by moving from it, so one answer serves
    // one restore.
    return std::make_shared<ui::OneshotReceiver<size_t>>(window.prompt(std::move(ask)));
}

}  // namespace

void reload_history_panel(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (app.collab.has_document()) {
        VersionHistoryPanel& panel = app.project.version_history;
        // A missing link and a refused send are treated alike. The present rows are left alone in
        // both cases, so an older list can stay visible below the error.
        if (CollabLink* link = live_link(app); link && link->send_msg(collab::client_msg::ListVersions{})) {
            panel.list_loading = true;
            panel.error.clear();
        } else {
            VX_LOG_DEBUG(kVersionHistoryLog, "version history: no realtime link, the server's list is not asked for");
            // The renderer tests for loading before it tests for an error, so a flag left set
            // would hide the message while there are no rows.
            panel.list_loading = false;
            panel.error = kVersionServerUnreachable;
        }
        cx.notify();
        return;
    }
    // Filled aside and then moved in whole, which also drops the selection, any shown changes and
    // the scroll position of the old panel.
    VersionHistoryPanel panel;
    // Reading makes nothing: a project without versions has no store yet.
    const auto store = projectdef::history_root() / projectdef::uuid_text(app.project.project_id);
    if (auto index = projectdef::read_index(store); !index) {
        panel.error = index.message();
    } else {
        // Walked backwards to put the newest on top: an index of v1, v2, v3 gives the rows v3, v2,
        // v1.
        for (auto it = index->rbegin(); it != index->rend(); ++it)
            panel.rows.push_back(VersionHistoryRow{it->id, it->message, it->created_at});
    }
    app.project.version_history = std::move(panel);
    cx.notify();
}

void select_version(VantorApp& app, std::uint64_t id, ui::Context<VantorApp>& cx) {
    VersionHistoryPanel& panel = app.project.version_history;
    if (!app.collab.has_document()) {
        // A local version has its summary in its row: selecting it offers
        // its restore.
        if (panel.selected_version == id) panel.selected_version.reset();
        else panel.selected_version = id;
        cx.notify();
        return;
    }
    // Cleared before anything else, so the previous version's changes or error cannot appear under
    // the newly selected row.
    panel.version_diff.reset();
    panel.diff_error.clear();
    panel.diff_loading = false;
    // A second click on the same row closes it. Clicking 7, 9 and 9 again leaves the selection at
    // 7, then 9, then none.
    if (panel.selected_version == id) {
        panel.selected_version.reset();
        cx.notify();
        return;
    }
    panel.selected_version = id;
    CollabLink* link = live_link(app);
    // Either the wait or the error is set, so the row shows one of the two. The answer itself is
    // not handled here; it has to arrive in `version_diff`.
    if (link && link->send_msg(collab::client_msg::GetVersionDiff{id})) panel.diff_loading = true;
    else panel.diff_error = kVersionServerUnreachable;
    cx.notify();
}

void restore_server_version(VantorApp& app, std::uint64_t id, ui::Window& window, ui::Context<VantorApp>& cx) {
    if (!app.collab.has_document() || !app.collab.can_edit) return;
    auto answer = ask_restore(window, "Restore this version for everyone?",
                              "The shared document goes back to this version in every window. The document as "
                              "it is now is kept as a version first.");
    // The document id is copied now, while the question is being asked, for the coroutine to
    // compare later. Detaching lets the task run on after this function returns.
    cx.spawn([answer, doc = app.collab.document_id, id](WeakApp self, ui::App& a) {
          return restore_when_confirmed(self, a, answer, doc, id);
      }).detach();
}

void restore_local_version(VantorApp& app, std::uint64_t id, ui::Window& window, ui::Context<VantorApp>& cx) {
    // A project without a path has no file to save the version over, so the request ends before
    // any question is asked.
    if (app.collab.has_document() || !app.project.project_path) return;
    auto answer = ask_restore(window, "Restore this version?",
                              "The project goes back to this version and is saved. The project as it is now is "
                              "saved and kept as a version first.");
    // The path is copied by value: the coroutine compares it with the window's path after each
    // wait, and the window's own may change meanwhile.
    cx.spawn([answer, path = *app.project.project_path, id](WeakApp self, ui::App& a) {
          return restore_local_when_confirmed(self, a, answer, path, id);
      }).detach();
}

void set_version_history_open(VantorApp& app, bool open, ui::Context<VantorApp>& cx) {
    app.side_panels.history.open = open;
    // The progress jumps straight to its end value, so the panel opens and closes without a slide.
    // Closing leaves the rows and the selection in place.
    app.side_panels.history.progress = open ? 1.0f : 0.0f;
    if (open) reload_history_panel(app, cx);
    cx.notify();
}

namespace {

// Makes a filled or cleared cell readable in the change list: an empty cell set to 5 shows as
// "(empty) → 5".
std::string shown_cell_text(const std::string& text) { return text.empty() ? "(empty)" : text; }

// Under the selected row: a server version's changes, and the restore
// button.
ui::AnyElement version_changes(const VantorApp& app, const VersionHistoryRow& row, const Palette& p,
                               ui::Context<VantorApp>& cx) {
    const std::uint64_t id = row.id;
    using ui::px;
    const VersionHistoryPanel& state = app.project.version_history;
    ui::Div box = ui::div();
    box.id("version-changes").flex_col().gap(px(2)).pt(px(4));
    const auto line = [&](std::string text, bool muted) {
        return ui::div().whitespace_normal().text_size(px(11)).text_color(muted ? p.theme.text_muted : p.theme.text_primary).child(
            ui::text(std::move(text)));
    };
    // Loading wins over an error, and an error over the changes. Selecting a local version sets
    // none of the three.
    if (state.diff_loading) {
        box.child(line("Loading changes\u2026", true));
    } else if (!state.diff_error.empty()) {
        box.child(line("Cannot show the changes: " + state.diff_error, true));
    } else if (state.version_diff) {
        const collab::VersionDiffDto& diff = *state.version_diff;
        // The row's message is the server's summary already, as a rule.
        const std::string summary = diff.summary.empty() ? "no changes" : diff.summary;
        if (summary != row.message) box.child(line(summary, false));
        // Bounds the loop by both the list's length and the display limit, so a short list is not
        // read past its end.
        const size_t shown = std::min(diff.cell_changes.size(), kShownCellChanges);
        for (size_t i = 0; i < shown; ++i) {
            const collab::CellChangeDto& c = diff.cell_changes[i];
            box.child(line(fmt::format("{}!{}: {} \u2192 {}", c.sheet, c.a1, shown_cell_text(c.before),
                                       shown_cell_text(c.after)),
                           true));
        }
        // `cells` is the full count, while the list may be cut short: with 40 cells and 12 shown
        // the line reads "and 28 more". Comparing first keeps the subtraction from going below
        // zero. When no single change is listed the line is left out.
        if (diff.cells > shown && shown > 0) box.child(line(fmt::format("and {} more", diff.cells - shown), true));
    }
    const bool shared = app.collab.has_document();
    // Local versions get the button at all times. Shared ones need edit rights and no restore
    // under way, whichever version that restore is for.
    if (!shared || (app.collab.can_edit && !state.restoring)) {
        // The click comes long after this frame, so the handler holds a weak handle and plain
        // values instead of references to the row or the window.
        const WeakApp self = cx.weak_entity();
        box.child(ui::div()
                      .id(ui::ElementId("version-restore-", static_cast<std::size_t>(id)))
                      .mt(px(4))
                      .self_start()
                      .padding_x(px(8))
                      .padding_y(px(3))
                      .rounded(4)
                      .border(1)
                      .border_color(p.theme.border_subtle)
                      .cursor_pointer()
                      .text_size(px(11))
                      .text_color(p.theme.accent)
                      .child(ui::text("Restore This Version"))
                      .on_mouse_down(ui::MouseButton::Left,
                                     [self, id, shared](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                                         // The button lies inside the row, whose own handler
                                         // toggles the selection. Without this the same click
                                         // would also deselect the version.
                                         w.stop_propagation();
                                         // `shared` is from the time of drawing. If a session
                                         // began or ended since, the chosen restore function finds
                                         // the wrong mode and returns without doing anything.
                                         self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                                             if (shared) restore_server_version(s, id, w, scx);
                                             else restore_local_version(s, id, w, scx);
                                         });
                                     }));
    } else if (state.restoring == id) {
        box.child(line("Restoring\u2026", true));
    }
    return std::move(box).into_any();
}

}  // namespace

ui::AnyElement render_version_history_panel(const VantorApp& app, float width, const Palette& p,
                                            ui::Context<VantorApp>& cx) {
    using ui::px;
    ui::Div panel = ui::div();
    panel.id("version-history-panel").w(px(width)).h_full().flex_shrink_0().overflow_hidden().flex_col().bg(
        p.theme.bg_panel).border_color(p.theme.border_subtle).border_l(1);
    panel.child(ui::div()
                    .flex_row()
                    .items_center()
                    .h(px(32))
                    .flex_shrink_0()
                    .padding_x(px(12))
                    .border_b(1)
                    .border_color(p.theme.border_subtle)
                    .child(ui::div().text_size(px(12)).font_weight(600).text_color(p.theme.text_primary).child(
                        ui::text("Version History"))));
    // The list takes the height the title leaves. Its minimum height of zero lets it shrink below
    // its content, which is what makes it scroll rather than grow past the panel.
    ui::Div list = ui::div();
    const VersionHistoryPanel& state = app.project.version_history;
    // A long history scrolls: its older versions are reachable too.
    list.id("version-history-list").flex_1().min_h(px(0)).flex_col().overflow_y_scroll().track_scroll(state.list_scroll).padding_y(px(4));
    const bool shared = app.collab.has_document();
    // The loading line appears only while there are no rows, so a reload keeps the old list on
    // screen. An error is shown above whatever rows remain.
    if (shared && state.list_loading && state.rows.empty()) {
        list.child(ui::div().padding_x(px(12)).text_size(px(11)).text_color(p.theme.text_muted).child(
            ui::text("Loading versions\u2026")));
    } else if (!state.error.empty()) {
        list.child(ui::div().padding_x(px(12)).text_size(px(11)).text_color(p.theme.text_muted).child(
            ui::text("Cannot read the history: " + state.error)));
    } else if (state.rows.empty()) {
        list.child(ui::div().padding_x(px(12)).text_size(px(11)).text_color(p.theme.text_muted).child(
            ui::text("No versions yet")));
    }
    const WeakApp self = cx.weak_entity();
    for (const VersionHistoryRow& row : state.rows) {
        ui::Div item = ui::div();
        item.id(ui::ElementId("version-row-", static_cast<std::size_t>(row.id)))
            .flex_col()
            .padding_x(px(12))
            .padding_y(px(6))
            .border_b(1)
            .border_color(p.theme.border_subtle)
            .child(ui::div().text_size(px(12)).text_color(p.theme.text_primary).child(ui::text(row.message)))
            .child(ui::div().text_size(px(10)).text_color(p.theme.text_muted).child(ui::text(row.created_at)));
        // Copied out because a reload may replace the rows before the click arrives, which would
        // leave a reference to this one dangling.
        const std::uint64_t id = row.id;
        item.cursor_pointer().on_mouse_down(ui::MouseButton::Left,
                                            [self, id](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                                                w.stop_propagation();
                                                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                                                    select_version(s, id, scx);
                                                });
                                            });
        // The changes are a child of the row itself, so they scroll with it and share its
        // highlight. A selected id that is not among the rows draws nothing.
        if (state.selected_version == id) item.bg(p.theme.bg_tab).child(version_changes(app, row, p, cx));
        list.child(std::move(item));
    }
    panel.child(std::move(list));
    return std::move(panel).into_any();
}

}  // namespace vantorix
