// Saving the project: the unsaved-changes check, Save, Save As with and
// without a password (the save panel and the password dialog), the
// collection of the window's state and the background write, the auto-save
// loop's step, the recent projects, and the reaction to configuration
// changes.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "configs/config_global.h"
#include "platform/core/atomic_write.h"
#include "platform/core/file_bytes.h"
#include "platform/core/log.h"
#include "projectdef/keyring/secret_service.h"
#include "projectdef/recent.h"
#include "src/chrome/app_menus.h"
#include "src/chrome/quit.h"
#include "src/app/app_state.h"
#include "src/app/app_windows.h"
#include "src/core/open_cell_edit.h"
#include "src/query/file_dialog.h"

namespace vantorix {

namespace {

constexpr const char* kAppProjectLog = "Vantorix::app_project";

projectdef::SecretStore& secret_store(ui::App& app) { return *credential_secret_store(app); }

projectdef::WindowTabKind window_tab_kind(const Tab& tab) {
    switch (tab.kind.index()) {
        case 0: return projectdef::WindowTabKind::Sheet;
        case 2: return projectdef::WindowTabKind::Macros;
        case 3: return projectdef::WindowTabKind::Errors;
        case 4: return projectdef::WindowTabKind::Licenses;
        case 5: return projectdef::WindowTabKind::Paper;
        default: return projectdef::WindowTabKind::Other;
    }
}

std::string debug_path(const std::optional<std::string>& path) {
    return path ? "Some(\"" + *path + "\")" : std::string("None");
}

}  // namespace

bool VantorApp::commit_pending_edits(ui::Context<VantorApp>& cx) {
    commit_waiting_builder_edit(cx);
    return commit_open_cell_edits(workspace, cx.app());
}

bool VantorApp::has_unsaved_changes(ui::App&) const {
    if (project.dirty) return true;
    if (sql.typed_queries() != project.saved_queries) return true;
    auto edited = [&](const Tab& tab) {
        if (!tab.sheet()) return false;
        auto saved = project.saved_change_counters.find(tab.sheet()->id());
        return saved == project.saved_change_counters.end() ||
               saved->second != tab.sheet()->read().save_mark();
    };
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (edited(tab)) return true;
    // Closed tabs are saved too, so their edits count.
    for (const Tab& tab : workspace.closed_tabs)
        if (edited(tab)) return true;
    return false;
}

void VantorApp::mark_project_saved(ui::Context<VantorApp>&) {
    project.dirty = false;
    project.saved_queries = sql.typed_queries();
    auto settle = [&](const Tab& tab) {
        if (const SheetHandle* s = tab.sheet()) project.saved_change_counters[s->id()] = s->read().save_mark();
    };
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) settle(tab);
    for (const Tab& tab : workspace.closed_tabs) settle(tab);
}

void VantorApp::record_recent_project(const std::filesystem::path& path, ui::Context<VantorApp>& cx) {
    projectdef::record_recent_project(project.recent_projects, path.string());
    // The desktop's menus are built again with the new list.
    ui::App& app = cx.app();
    if (app.has_global<PlatformMenus>()) {
        MenuInputs in = menu_inputs_from_config(app, project.recent_projects);
        set_platform_menus(app, build_menus(std::move(in.currency_sample), std::move(in.whole_currency_sample), in.global,
                                            in.table, in.recent_projects));
    }
    // Every window's lists follow the file.
    for (const auto& w : AppWindows::of(cx.app()).all()) {
        if (!w->state.valid() || w->state.id() == cx.entity_id()) continue;
        w->state.update(cx.app(), [&](VantorApp& other, ui::Context<VantorApp>& ocx) {
            other.project.recent_projects = project.recent_projects;
            ocx.notify();
        });
    }
}

projectdef::ProjectWindowState VantorApp::project_window_state(ui::App& app) const {
    projectdef::ProjectWindowState out;
    out.name = project.project_name;
    const KeptProjectContent& kept = project.kept;
    auto window_tab = [&](const Tab& tab) {
        projectdef::WindowTab w;
        w.kind = window_tab_kind(tab);
        w.id = tab.id;
        w.name = tab.name;
        w.preview = tab.temporary;
        if (auto f = folders.tab_folders.find(tab.id); f != folders.tab_folders.end()) w.folder = f->second;
        if (const SheetHandle* s = tab.sheet()) {
            w.sheet = &s->read();
            if (auto e = kept.excel_extras.find(tab.id); e != kept.excel_extras.end()) w.extras = &e->second;
            if (auto p = kept.pivots.find(tab.id); p != kept.pivots.end()) w.pivots = &p->second;
            w.query_sql = tab.source_query;
            if (auto q = kept.query_source_sheets.find(tab.id); q != kept.query_source_sheets.end())
                w.query_source_sheet = q->second;
            if (auto o = kept.query_origins.find(tab.id); o != kept.query_origins.end()) {
                w.query_origin = o->second;
            } else if (tab.origin) {
                projectdef::QueryOrigin origin;
                origin.sql = tab.origin->sql;
                origin.connection_id = tab.origin->connection_id;
                w.query_origin = origin;
            }
        }
        if (const ui::Entity<TypstTab>* paper = tab.paper()) {
            w.paper = &paper->read();
            w.paper_source = paper->read().text;
            w.paper_split_ratio = paper->read().split_ratio;
        }
        return w;
    };
    // The file keeps one pane, which the open shows: the tabs of every pane
    // in order, each sheet and Paper under its first tab only (a second tab
    // of one sheet would open as a second sheet of its own, which parts
    // ways with the first at its first edit), previews left out (they are
    // not saved). The active tab, or the first tab of what it shows, or
    // else the last tab kept before it, is that pane's active one.
    auto content_id = [](const Tab& tab) -> std::optional<uint64_t> {
        if (const SheetHandle* s = tab.sheet()) return s->id();
        if (const ui::Entity<TypstTab>* paper = tab.paper()) return paper->id();
        return std::nullopt;
    };
    std::unordered_map<uint64_t, size_t> first_tab;  // a sheet's or Paper's entity -> its tab in the pane
    projectdef::WindowPane one;
    std::optional<size_t> active;
    for (size_t p = 0; p < workspace.panes.size(); ++p) {
        const Pane& pane = workspace.panes[p];
        for (size_t i = 0; i < pane.tabs.size(); ++i) {
            const Tab& tab = pane.tabs[i];
            const std::optional<uint64_t> content = content_id(tab);
            const auto first = content ? first_tab.find(*content) : first_tab.end();
            const bool again = first != first_tab.end();
            if (!tab.temporary && !again) {
                if (content) first_tab.emplace(*content, one.tabs.size());
                one.tabs.push_back(window_tab(tab));
            }
            if (p != workspace.active_pane || i > pane.active) continue;
            if (again) active = first->second;
            else if (!tab.temporary) active = one.tabs.size() - 1;
            else if (i == 0 && !one.tabs.empty()) active = one.tabs.size() - 1;  // the last tab kept before
        }
    }
    one.active = active.value_or(0);
    out.panes.push_back(std::move(one));
    out.active_pane = 0;
    std::unordered_set<uint64_t> closed;
    for (const Tab& tab : workspace.closed_tabs) {
        const std::optional<uint64_t> content = content_id(tab);
        if (content && (first_tab.count(*content) || !closed.insert(*content).second)) continue;
        out.closed_tabs.push_back(window_tab(tab));
    }

    // The SQL bar's own tabs, then those kept from the file.
    for (const QueryTab& q : sql.query_tabs) {
        bool kept_id = false;
        for (const projectdef::QueryTabRecord& k : kept.query_tabs) kept_id = kept_id || k.id == q.id;
        if (kept_id) continue;
        projectdef::WindowQueryTab w;
        w.id = q.id;
        w.name = q.name;
        w.sql = q.editor.read().text();
        if (q.pinned_target) {
            w.pinned_local = q.pinned_target->is_local();
            if (!w.pinned_local) w.connection_id = q.pinned_target->connection_id;
        }
        w.result_tab_id = q.result_tab;
        out.query_tabs.push_back(std::move(w));
    }
    out.kept_query_tabs = kept.query_tabs;
    // Papers still waiting for their tab are written as they came.
    for (const QueuedPaper& q : papers.queued_papers)
        out.kept_papers.push_back(projectdef::PaperRecord{q.name, q.source, q.split_ratio, q.open_as_closed, q.folder});
    if (app.has_global<configs::Config>()) out.plot_theme_id = configs::current_config(app).plot_theme_id;
    out.resources = kept.resources;
    out.defined_names = kept.defined_names;
    out.macros = kept.macros;
    if (!macros.source.empty() || kept.has_macro_source) out.macros_js = macros.source;
    out.connections = sql.connections;
    for (const FolderRecord& f : folders.folders) out.folders.push_back(projectdef::FolderRecord{f.name, f.for_papers});
    out.project_id = project.project_id;
    out.warehouse_query_counter = sql.warehouse_query_counter;
    return out;
}

ui::Task<bool> VantorApp::write_project_to_path(std::filesystem::path path, bool take_snapshot,
                                                ui::Context<VantorApp>& cx, bool with_password) {
    projectdef::SaveRequest request;
    request.target = path;
    if (project.password && with_password) request.password = std::string(project.password->view());
    request.held_key = project.credential_key;
    if (cx.app().has_global<configs::Config>())
        request.fallback_passphrase = configs::current_config(cx.app()).credential_fallback_passphrase;
    auto outcome = std::make_shared<std::optional<platform::Result<void>>>();
    auto left_out = std::make_shared<std::vector<std::string>>();
    auto job = std::make_shared<ui::Task<void>>();
    // The file as this save left it, taken right after the write.
    auto written_stamp = std::make_shared<std::optional<FileStamp>>();
    projectdef::SaveDispatch dispatch;
    dispatch.spawn = [&cx, job](std::function<void()> work) { *job = cx.background().spawn(std::move(work)); };
    dispatch.report = [outcome, written_stamp, path](platform::Result<void> result) {
        if (result) *written_stamp = file_stamp(path);
        *outcome = std::move(result);
    };
    dispatch.left_out = [left_out](std::vector<std::string> texts) { *left_out = std::move(texts); };
    // A live collaboration document is versioned by its server, not here.
    request.take_snapshot = take_snapshot && !collab.has_document();
    // The version snapshot runs beside the write; when it ends, an open
    // history panel shows the new version.
    dispatch.snapshot = [&cx](std::function<void()> work) {
        auto snapshot = std::make_shared<ui::Task<void>>(cx.background().spawn(std::move(work)));
        cx.spawn([snapshot](WeakApp self, ui::App& app) -> ui::Task<void> {
              co_await std::move(*snapshot);
              self.update(app, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                  if (s.side_panels.history.open) reload_history_panel(s, scx);
              });
          }).detach();
    };
    // Without the key in the store or in the file, the saved connections
    // open only while this window holds it: the user hears it at the save,
    // not when the project is next opened.
    dispatch.key_not_kept = [this, &cx](std::string why) {
        if (project.told_key_not_kept == project.project_id) return;
        project.told_key_not_kept = project.project_id;
        notify(NotificationKind::Warning, "Save: the secret store did not keep the key of the warehouse credentials",
               why + "\nThe saved connections will not open once this project is closed. Save with a password to "
                     "keep the key inside the file, or save again once the secret store answers.",
               cx);
    };
    ++project.saves_in_flight;
    const uint64_t serial = ++project.saves_dispatched;
    (void)projectdef::write_project_to_path(project_window_state(cx.app()), std::move(request),
                                            secret_store(cx.app()), dispatch);
    const std::string target = path.string();
    return cx.spawn([outcome, left_out, job, target, written_stamp, serial](WeakApp self, ui::App& app) -> ui::Task<bool> {
        if (job->valid()) co_await std::move(*job);
        platform::Result<void> result =
            outcome->has_value() ? std::move(**outcome) : platform::Result<void>(platform::Err(std::string("the save did not finish")));
        // The file now is the one this save wrote, unless a newer save of
        // this window already told its own.
        self.update(app, [&](VantorApp& s, ui::Context<VantorApp>&) {
            --s.project.saves_in_flight;
            if (!result || serial <= s.project.stamped_save || s.project.project_path != target) return;
            s.project.stamped_save = serial;
            s.project.file_stamp = *written_stamp;
        });
        VX_LOG_DEBUG(kAppProjectLog, "save_project: {} \u2192 {}", target, result ? "OK" : "ERR");
        // A workbook for other programs holds less than the project: the
        // user hears which cells it could not take.
        if (result && !left_out->empty())
            self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                s.notify(NotificationKind::Warning,
                         fmt::format("Some cells were left out of {}",
                                     std::filesystem::path(target).filename().string()),
                         fmt::format("{}\nThe workbook format cannot hold them; save as .vantor to keep every cell.",
                                     fmt::join(*left_out, "\n")),
                         scx);
            });
        // A quit waiting for this write goes on, outside any update.
        if (result) {
            app.defer([&app] { save_ended_for_quit(app, true); });
            co_return true;
        }
        VX_LOG_ERROR(kAppProjectLog, "Save failed: {}", result.message());
        self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.notify(NotificationKind::Error, "Save failed: " + result.message(), std::nullopt, scx);
            // The file does not hold the work: the project is unsaved again,
            // so the guard, the quit prompt and auto-save still see it.
            s.project.dirty = true;
            s.project.dirty_since = app.dispatcher().now();
            scx.notify();
        });
        app.defer([&app] { save_ended_for_quit(app, false); });
        co_return false;
    });
}

ui::Task<bool> VantorApp::do_save_task(ui::Context<VantorApp>& cx) {
    VX_LOG_DEBUG(kAppProjectLog, "do_save_task: project.path={}", debug_path(project.project_path));
    if (!project.project_path) {
        VX_LOG_DEBUG(kAppProjectLog, "  \u2192 no path set, opening native save panel");
        open_save_panel(false, cx);
        return ui::Task<bool>();
    }
    const std::filesystem::path path = *project.project_path;
    if (project.replaced_file != path.string() && file_replaced_elsewhere(path)) note_replaced_file(false, cx);
    if (!keep_damaged_file(path, cx)) return ui::Task<bool>();
    // A cell still being typed, or a plot title, is part of what the user
    // saves.
    (void)commit_pending_edits(cx);
    // Saving a shared document also records a version of it on the server,
    // without a message; a viewer may not, and without the realtime link
    // the save stays local.
    if (collab.has_document() && collab.can_edit && !collab.link->send_msg(collab::client_msg::Checkpoint{}))
        VX_LOG_INFO(kAppProjectLog, "collab: not connected, the save records no version on the server");
    record_recent_project(path, cx);
    ui::Task<bool> save = write_project_to_path(path, true, cx);
    mark_project_saved(cx);
    cx.notify();
    return save;
}

void VantorApp::open_save_panel(bool with_password, ui::Context<VantorApp>& cx) {
    std::string folder;
    if (project.project_path && std::filesystem::path(*project.project_path).has_parent_path())
        folder = std::filesystem::path(*project.project_path).parent_path().string();
    else if (project.save_folder) folder = *project.save_folder;
    else if (const char* home = std::getenv("HOME")) folder = home;
    else folder = ".";
    const std::string name = project.project_name + ".vantor";

    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    ui::FileDialogOptions options;
    options.title = "Save Project";
    options.current_name = name;
    options.current_folder = folder;
    const bool shown = show_desktop_file_dialog(*app, true, options, [self, app, with_password](std::optional<std::filesystem::path> chosen) {
        if (!chosen) {
            // Cancelled: a command waiting for this save stops here.
            app->defer([self, app] {
                self.update(*app, [](VantorApp& a, ui::Context<VantorApp>&) { a.project.action_after_save.reset(); });
            });
            return;
        }
        app->defer([self, app, chosen = *chosen, with_password] {
            self.update(*app, [&](VantorApp& a, ui::Context<VantorApp>& acx) { a.save_panel_chosen(chosen, with_password, acx); });
        });
    });
    if (shown) return;
    // No panel: the window's path prompt asks instead, holding the
    // suggestion.
    std::shared_ptr<AppWindow> entry = AppWindows::of(cx.app()).find(cx.weak_entity());
    show_open_path_prompt(entry ? entry->window : nullptr, cx);
    path_prompt.open_path_saves = with_password;
    // The suggestion stands selected, as a save dialog's name does: Enter
    // takes it, and a path typed replaces it instead of being appended to it.
    path_prompt.open_path_input->update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
        t.set_text((std::filesystem::path(folder) / name).string(), tcx);
        t.select_all(tcx);
    });
    cx.notify();
}

namespace {

// Whether saving to `target` would write over a file nobody agreed to
// replace: a file other than the project's own that is there already, when
// the save panel asked about another name (the chosen "budget.xlsx" is
// written as "budget.vantor") or no panel asked at all (the path prompt).
bool replaces_unasked(const std::filesystem::path& chosen, const std::filesystem::path& target, bool panel_asked,
                      const std::optional<std::string>& own_file) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return false;
    if (own_file && std::filesystem::equivalent(*own_file, target, ec)) return false;
    return !panel_asked || chosen != target;
}

ui::PromptRequest replace_file_prompt(const std::filesystem::path& target) {
    ui::PromptRequest r;
    r.level = ui::PromptLevel::Warning;
    r.message = fmt::format("\u201c{}\u201d already exists. Do you want to replace it?", target.filename().string());
    r.detail = fmt::format("Saving will write over the file of that name in {}.",
                           target.has_parent_path() ? target.parent_path().string() : std::string("."));
    r.buttons = {"Replace", "Cancel"};
    r.cancel = 1;
    return r;
}

}  // namespace

void VantorApp::save_panel_chosen(const std::filesystem::path& chosen, bool with_password, ui::Context<VantorApp>& cx,
                                  bool panel_asked) {
    std::filesystem::path target = save_as_target(chosen);
    if (replaces_unasked(chosen, target, panel_asked, project.project_path)) {
        std::shared_ptr<AppWindow> entry = AppWindows::of(cx.app()).find(cx.weak_entity());
        if (!entry || !entry->window) {
            // Nobody to ask: nothing is written over.
            project.action_after_save.reset();
            return;
        }
        auto answer = entry->window->prompt(replace_file_prompt(target));
        entry->prompt_showing = true;
        cx.spawn([answer = std::move(answer), entry, target, with_password](WeakApp self, ui::App& a) mutable
                 -> ui::Task<void> {
            const std::optional<size_t> choice = co_await std::move(answer);
            entry->prompt_showing = false;
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                if (choice != size_t{0}) {
                    // As a cancelled panel: a command waiting for the save stops.
                    s.project.action_after_save.reset();
                    return;
                }
                s.save_to_chosen_target(std::move(target), with_password, scx);
            });
        }).detach();
        return;
    }
    save_to_chosen_target(std::move(target), with_password, cx);
}

void VantorApp::save_to_chosen_target(std::filesystem::path target, bool with_password, ui::Context<VantorApp>& cx) {
    if (with_password) {
        dialogs.save_password_dialog = SavePasswordDialog{std::move(target), std::nullopt, std::nullopt, {}};
        cx.notify();
        return;
    }
    save_project_as(std::move(target), std::nullopt, cx);
}

void VantorApp::save_project_as(std::filesystem::path path, std::optional<SecretText> password, ui::Context<VantorApp>& cx) {
    if (!keep_damaged_file(path, cx)) return;
    if (auto name = save_as_project_name(path)) project.project_name = *name;
    project.password = std::move(password);
    // The chosen file is this window's once this save has written it.
    if (project.project_path != path.string()) project.file_stamp.reset();
    project.project_path = path.string();
    record_recent_project(path, cx);
    cx.notify();
    (void)commit_pending_edits(cx);
    ui::Task<bool> write = write_project_to_path(path, true, cx);
    mark_project_saved(cx);
    std::optional<ProjectAction> after = std::move(project.action_after_save);
    project.action_after_save.reset();
    if (!after || !write.valid()) {
        write.detach();
        return;
    }
    // The command the save interrupted goes on once the file is written.
    cx.spawn([write = std::move(write), after = std::move(*after)](WeakApp self, ui::App& a) mutable -> ui::Task<void> {
        const bool written = co_await std::move(write);
        if (!written) co_return;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            std::shared_ptr<AppWindow> entry = AppWindows::of(a).find(scx.weak_entity());
            s.run_project_action(std::move(after), entry ? entry->window : nullptr, scx);
        });
    }).detach();
}

void VantorApp::confirm_encrypted_save(ui::Context<VantorApp>& cx) {
    if (!dialogs.save_password_dialog) return;
    SavePasswordDialog dialog = std::move(*dialogs.save_password_dialog);
    dialogs.save_password_dialog.reset();
    std::string password = dialog.password ? dialog.password->read().text() : std::string();
    std::string confirmation = dialog.confirmation ? dialog.confirmation->read().text() : std::string();
    const bool valid = !password.empty() && password == confirmation;
    SecretText secret(valid ? std::string_view(password) : std::string_view());
    // The copies of the password go before anything else happens.
    SecretText::wipe(password);
    SecretText::wipe(confirmation);
    if (!valid) {
        dialogs.save_password_dialog = std::move(dialog);
        return;
    }
    auto clear = [&](std::optional<ui::Entity<widgets::TextInput>>& input) {
        if (input)
            input->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) { t.set_text("", tcx); });
    };
    clear(dialog.password);
    clear(dialog.confirmation);
    save_project_as(dialog.path, std::move(secret), cx);
    cx.notify();
}

void VantorApp::close_save_password_dialog(ui::Context<VantorApp>& cx) {
    if (!dialogs.save_password_dialog) return;
    for (auto* input : {&dialogs.save_password_dialog->password, &dialogs.save_password_dialog->confirmation})
        if (*input)
            (*input)->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) { t.set_text("", tcx); });
    dialogs.save_password_dialog.reset();
    project.action_after_save.reset();
    cx.notify();
}

void VantorApp::auto_save_tick(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const bool enabled = !app.has_global<configs::Config>() || configs::current_config(app).auto_save_enabled;
    // A file opened damaged is written over only by a save the user asks for.
    if (!enabled || !project.project_path || !has_unsaved_changes(app) || project.damaged_file == project.project_path ||
        project.replaced_file == project.project_path) {
        project.dirty_since.reset();
        return;
    }
    // A file someone else wrote since is not written over unasked.
    if (file_replaced_elsewhere(*project.project_path)) {
        note_replaced_file(true, cx);
        project.dirty_since.reset();
        return;
    }
    const ui::Duration now = app.dispatcher().now();
    if (!project.dirty_since) {
        project.dirty_since = now;
        return;
    }
    if (now - *project.dirty_since < std::chrono::seconds(30)) return;
    bool idle = false;
    if (!project.save_in_progress->compare_exchange_strong(idle, true)) return;
    project.dirty_since.reset();
    std::shared_ptr<std::atomic<bool>> flag = project.save_in_progress;
    ui::Task<bool> save = write_project_to_path(*project.project_path, false, cx);
    mark_project_saved(cx);
    cx.spawn([flag, save = std::move(save)](WeakApp, ui::App&) mutable -> ui::Task<void> {
        if (save.valid()) co_await std::move(save);
        flag->store(false, std::memory_order_release);
    }).detach();
}

void VantorApp::note_damaged_file(const std::vector<std::string>& damage, ui::Context<VantorApp>& cx) {
    project.damaged_file.reset();
    if (damage.empty() || !project.project_path) return;
    project.damaged_file = project.project_path;
    const std::string name = std::filesystem::path(*project.project_path).filename().string();
    std::string detail;
    for (const std::string& d : damage) detail += (detail.empty() ? "" : "\n") + d;
    detail += fmt::format("\nAuto-save is off for this file; saving it yourself keeps the old file as {}.bak.", name);
    VX_LOG_WARN(kAppProjectLog, "opened damaged project {}: {}", *project.project_path, fmt::join(damage, "; "));
    notify(NotificationKind::Warning, fmt::format("Parts of {} could not be read", name), std::move(detail), cx);
}

bool VantorApp::file_replaced_elsewhere(const std::filesystem::path& path) const {
    // While a save of this window runs, the file changes under its hands.
    if (project.saves_in_flight > 0 || !project.file_stamp) return false;
    // Every window of a shared document holds the server's document: another
    // of them writing its file writes the same work, not a rival version.
    if (collab.has_document()) return false;
    const std::optional<FileStamp> now = file_stamp(path);
    return now && *now != *project.file_stamp;
}

void VantorApp::note_replaced_file(bool auto_save, ui::Context<VantorApp>& cx) {
    if (!project.project_path) return;
    project.replaced_file = project.project_path;
    const std::string name = std::filesystem::path(*project.project_path).filename().string();
    VX_LOG_WARN(kAppProjectLog, "project file {} was replaced since this window read or wrote it", *project.project_path);
    // Auto-save stopping stays on screen until dismissed: the window's
    // work is not being written any more.
    if (auto_save)
        notify(NotificationKind::Error, fmt::format("Auto-save stopped: {} was changed outside this window", name),
               fmt::format("Another window, program or process wrote the file since this window opened or saved "
                           "it, and auto-save does not write over it.\nSaving it yourself keeps that version as "
                           "{}.bak and writes this window's.",
                           name),
               cx);
    else
        notify(NotificationKind::Warning, fmt::format("Save: {} was changed outside this window", name),
               fmt::format("Another window, program or process wrote the file since this window opened or saved "
                           "it. That version is kept as {}.bak.",
                           name),
               cx);
}

bool VantorApp::keep_damaged_file(const std::filesystem::path& path, ui::Context<VantorApp>& cx) {
    const bool damaged = project.damaged_file == path.string();
    const bool replaced = project.replaced_file == path.string();
    if (!damaged && !replaced) return true;
    std::filesystem::path backup = path;
    backup += ".bak";
    // Copied whole or not at all: a full disk leaves an earlier copy as it
    // was.
    std::string why;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (auto bytes = platform::read_file_bytes(path)) {
            if (auto kept = platform::write_file_atomic(backup, *bytes, 0600); !kept) why = kept.message();
        } else {
            why = "cannot read " + path.string() + ": " + bytes.error().message;
        }
    }
    if (!why.empty()) {
        notify(NotificationKind::Error,
               fmt::format("Save failed: cannot keep the {} as {}", damaged ? "damaged file" : "other version",
                           backup.filename().string()),
               why, cx);
        return false;
    }
    project.damaged_file.reset();
    project.replaced_file.reset();
    return true;
}

void VantorApp::notify_not_available(std::string_view what, ui::Context<VantorApp>& cx) {
    notify(NotificationKind::Info, std::string(what) + " is not available yet", std::nullopt, cx);
}

void VantorApp::on_config_changed(ui::Context<VantorApp>& cx) {
    apply_plot_theme(cx);
    settle_mcp_server(cx);
    apply_collab_server_settings(cx);
}

}  // namespace vantorix
