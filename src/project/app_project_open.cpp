// Replacing the open project: the unsaved-changes gate, the project
// actions, a new project, opening a file by path (the encryption probe, the
// encrypted-file prompt, the background read) and applying what was read.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "configs/config_global.h"
#include "platform/core/log.h"
#include "projectdef/sheet/sheet_record.h"
#include "src/dialogs/sheet_dialog_actions.h"
#include "src/app/app_state.h"
#include "src/collab/collab_attach.h"
#include "src/collab/server_open.h"
#include "src/core/open_cell_edit.h"
#include "src/project/new_project.h"
#include "src/plots/plot_render.h"
#include "src/app/app_windows.h"
#include "src/query/warehouse_runtime.h"

namespace vantorix {

namespace {

constexpr const char* kAppProjectOpenLog = "Vantorix::app_project";

ui::PromptRequest replace_project_prompt() {
    ui::PromptRequest r;
    r.level = ui::PromptLevel::Warning;
    r.message = "Do you want to save your changes?";
    r.detail = "Your changes will be lost if you continue without saving.";
    r.buttons = {"Save", "Don't Save", "Cancel"};
    r.cancel = 2;
    return r;
}

// The tab's name: the stored one, else a sheet's default.
std::string loaded_tab_name(const projectdef::TabMeta& meta) {
    return meta.name.empty() ? "Sheet " + std::to_string(meta.sheet_index + 1) : meta.name;
}

// The host of a sheet restored on a worker: what the sheet asks of its host
// meanwhile (work to spawn, requests, delayed steps) waits, and goes to its
// entity's own host once the sheet is installed there.
class DeferredHost final : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override {
        calls_.push_back([work = std::move(work)](SheetHost& host) mutable { host.spawn_background(std::move(work)); });
    }
    void request(datatable::SheetRequest request) override {
        calls_.push_back([request = std::move(request)](SheetHost& host) mutable { host.request(std::move(request)); });
    }
    void structure_edited(const formula::AxisEdit& edit, bool reported) override {
        calls_.push_back([edit, reported](SheetHost& host) { host.structure_edited(edit, reported); });
    }
    void post_after(ui::Duration delay, UiStep step) override {
        calls_.push_back([delay, step = std::move(step)](SheetHost& host) mutable { host.post_after(delay, std::move(step)); });
    }
    void hand_over(SheetHost& host) {
        for (auto& call : calls_) call(host);
        calls_.clear();
    }

private:
    std::vector<std::function<void(SheetHost&)>> calls_;
};

// Installs a sheet restored on a worker into its entity's sheet: the entity
// keeps its host and its grid frame (focus, weak self), and hears what the
// restore asked of its host.
void install_restored_sheet(DataTable& entity_sheet, DataTable restored) {
    std::unique_ptr<datatable::SheetHost> own = entity_sheet.release_host();
    std::unique_ptr<datatable::SheetHost> deferred = restored.release_host();
    restored.frame = std::move(entity_sheet.frame);
    entity_sheet = std::move(restored);
    entity_sheet.set_host(std::move(own));
    static_cast<DeferredHost&>(*deferred).hand_over(entity_sheet.host());
}

}  // namespace

void restore_read_sheets(ReadOutcome& outcome) {
    if (!outcome.project) return;
    const projectdef::Project& loaded = *outcome.project;
    const bool foreign = is_foreign_workbook(outcome.path);
    outcome.restored_sheets.assign(loaded.sheets.size(), nullptr);
    for (const projectdef::TabMeta& meta : loaded.tabs) {
        if (meta.kind != projectdef::TabMetaKind::SheetTab || meta.sheet_index >= loaded.sheets.size()) continue;
        if (outcome.restored_sheets[meta.sheet_index]) continue;
        auto sheet = std::make_shared<DataTable>(std::make_unique<DeferredHost>());
        projectdef::restore_sheet(*sheet, loaded.sheets[meta.sheet_index],
                                  projectdef::RestoreOptions{loaded_tab_name(meta), foreign});
        // The text extents, which the registries and the first frame would
        // otherwise walk every text for on the UI thread.
        datatable::CellContent& content = sheet->content;
        if (!content.text_rows_extent || !content.text_cols_extent) {
            uint64_t rows = 0, cols = 0;
            for (const auto& [cell, text] : *content.cell_texts) {
                rows = std::max(rows, cell.row + 1);
                cols = std::max(cols, cell.col + 1);
            }
            content.text_rows_extent = rows;
            content.text_cols_extent = cols;
        }
        outcome.restored_sheets[meta.sheet_index] = std::move(sheet);
    }
}

BackendOpening backend_opening(ui::App& app) {
    BackendOpening opening{credential_secret_store(app), {}};
    if (app.has_global<configs::Config>()) opening.passphrase = configs::current_config(app).credential_fallback_passphrase;
    return opening;
}

void finish_project_read(ReadOutcome& outcome, const BackendOpening& opening) {
    restore_read_sheets(outcome);
    if (outcome.project)
        outcome.backends = open_connection_backends(outcome.project->connections, outcome.project->project_id,
                                                    outcome.project->embedded_credential_key, *opening.store,
                                                    opening.passphrase);
}

// ---- the gate

void VantorApp::confirm_unsaved_changes(ProjectAction action, ui::Window* window, ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    // A cell still being typed is asked about and saved like the rest.
    const bool still_typing = commit_pending_edits(cx);
    if (!has_unsaved_changes(app) && !still_typing) {
        run_project_action(std::move(action), window, cx);
        return;
    }
    std::shared_ptr<AppWindow> entry = AppWindows::of(app).find(cx.weak_entity());
    if (!window && entry) window = entry->window;
    if (!window) return;
    auto answer = window->prompt(replace_project_prompt());
    if (entry) entry->prompt_showing = true;
    cx.spawn([answer = std::move(answer), action = std::move(action), entry](WeakApp self, ui::App& a) mutable
             -> ui::Task<void> {
        std::optional<size_t> choice = co_await std::move(answer);
        if (entry) entry->prompt_showing = false;
        // The window only while it is still open.
        auto live_window = [&]() -> ui::Window* {
            return entry && AppWindows::of(a).find(entry->window) == entry ? entry->window : nullptr;
        };
        if (!choice || *choice > 1) co_return;
        if (*choice == 1) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                s.run_project_action(std::move(action), live_window(), scx);
            });
            co_return;
        }
        // "Save": the action runs once the file is written; a failed save
        // drops it. A save that opened the panel hands the action on: it
        // runs after the file chosen there is written (save_project_as).
        ui::Task<bool> save;
        bool asked = false;
        if (!self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                save = s.do_save_task(scx);
                if (!save.valid()) {
                    s.project.action_after_save = std::move(action);
                    asked = true;
                }
            }))
            co_return;
        if (asked || !save.valid()) co_return;
        const bool saved = co_await std::move(save);
        if (!saved) co_return;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.run_project_action(std::move(action), live_window(), scx);
        });
    }).detach();
}

void VantorApp::run_project_action(ProjectAction action, ui::Window* window, ui::Context<VantorApp>& cx) {
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, project_action::NewProject>) {
                new_project(cx);
            } else if constexpr (std::is_same_v<A, project_action::NewProjectThenSave>) {
                new_project(cx);
                open_save_panel(false, cx);
            } else if constexpr (std::is_same_v<A, project_action::OpenDialog>) {
                show_open_dialog(window, cx);
            } else if constexpr (std::is_same_v<A, project_action::OpenPath>) {
                open_file_at_path(std::move(a.path), cx);
            } else if (collab_client.collab_session) {
                collab_open::open_server_file(
                    *this,
                    collab_open::ServerAccess{collab_client.collab_session->server, collab_client.collab_session->token,
                                              collab_client.collab_session->files},
                    std::move(a.file_id), cx);
            } else {
                // A server file needs the sign-in it was listed under.
                VX_LOG_DEBUG(kAppProjectOpenLog, "open server file {}: not signed in", a.file_id);
            }
        },
        action);
}

// ---- a new project

Workspace first_sheet_workspace(SheetHandle sheet) {
    Workspace ws;
    ws.sheet_counter = 1;
    ws.tab_names.insert("Sheet 1", 1);
    ws.next_tab_id = 2;
    Tab first;
    first.kind = tab_kind::Sheet{std::move(sheet)};
    first.name = "Sheet 1";
    first.id = 1;
    ws.panes = {Pane{{std::move(first)}, 0}};
    ws.active_pane = 0;
    return ws;
}

void VantorApp::reset_project_state(ui::Context<VantorApp>& cx) {
    side_panels.plot_editor.open = false;
    side_panels.plot_editor.progress = 0;
    side_panels.plot_editor_animation = ui::Task<void>();
    // The plot editor's range picker and Export Chart dialog name a plot of
    // the old project by its number; a plot of the new one may carry it.
    plot_editor.pick_target.reset();
    plot_editor.range_picker_state = 0;
    plot_editor.pick_last_selection.reset();
    plot_editor.range_picker_grab.reset();
    plot_editor.chart_export_plot.reset();
    plot_editor.chart_export_drag.reset();
    folders.tab_folders.clear();
    folders.folders.clear();
    folders.rename.reset();
    sql.temp_data_view_files.clear();
    panes.reference_sheet_names.clear();
    panes.tab_context_menu.reset();
    // The pivot dialog and its picks end with the old project; the card
    // keeps its place.
    close_pivot_modal(cx);
    pivot_dialog.range_picking = false;
    panes.new_tab_menu.reset();
    panes.rename_input.reset();
    panes.tab_drag.reset();
    panes.drop_target.reset();
    panes.tab_scroll_offset = 0;
    dialogs.decrypt_prompt.reset();
    side_panels.pivot_editor.open = false;
    side_panels.pivot_editor.progress = 0;
    pivot_editor.pivot_filter_search = PivotFilterSearch{};
    side_panels.pivot_editor_animation = ui::Task<void>();
    find_bar = FindBarState{};
    query.csv_import.reset();
    dialogs.save_password_dialog.reset();
    path_prompt.open_path_input.reset();
    path_prompt.open_path_events = ui::Subscription();
    path_prompt.open_path_saves.reset();
    chrome.project_dropdown_open = false;
    requests = SheetRequestState{};
    inspector = InspectorState{};
    side_panels.inspector_animation = ui::Task<void>();
    side_panels.inspector.open = false;
    side_panels.inspector.progress = 0;
    papers.presentation.reset();
    chrome.status_message.reset();
    // The confirmations and dialogs that name the old project's panes,
    // tabs, cells or plots.
    dialogs.merge_confirmation.reset();
    plot_editor.plot_context_menu.reset();
    dialogs.pending_rerun.reset();
    dialogs.power_modal.reset();
    close_data_dialogs(*this);
    size_dialogs.col_width_input.reset();
    size_dialogs.row_height_input.reset();
    size_dialogs.col_width_events = ui::Subscription();
    size_dialogs.row_height_events = ui::Subscription();
    path_prompt.open_path_chart.reset();
    // The version-history panel's rows, selection and restore belong to the
    // old project's history; the caller reloads them for the new one.
    project.version_history = VersionHistoryPanel{};
}

void VantorApp::reset_collab_and_query_state(ui::Context<VantorApp>&) {
    // The shared document goes with the project; the sign-in stays, so that
    // the next server file opened attaches to it.
    collab.in_session = collab_client.collab_session.has_value();
    collab.document_id.reset();
    collab.link.reset();
    collab.can_edit = collab_client.collab_session && collab_client.collab_session->can_edit;
    collab.applying_remote = false;
    collab.paper_ids.clear();
    collab.paper_texts.clear();
    collab.sheet_links.clear();
    if (collab_client.collab_session) {
        collab_client.collab_session->doc_id.reset();
        collab_client.collab_session->link.reset();
        collab_client.collab_session->realtime_sender.reset();
        collab_client.collab_session->realtime = false;
        collab_client.collab_session->client_id.reset();
        collab_client.collab_session->peers.clear();
        collab_client.collab_session->paper_texts.clear();
    }
    collab_client.collab_status_open = false;
    sql.bar_open = false;
    sql.bar_height = 0;
    sql.bar_progress = 0;
    side_panels.sql_bar_animation = ui::Task<void>();
    sql.query_tabs.clear();
    project.saved_queries.clear();
    sql.active_query_tab = 0;
    sql.warehouse_picker_open = false;
}

void VantorApp::new_project(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    SheetHandle sheet = new_sheet(app);

    // The old sheets' subscriptions and bookkeeping go with them.
    sheet_watches_.clear();
    project.saved_change_counters.clear();
    registries = RegistryState{};
    watch_sheet(sheet, cx);
    attach_js_formula_host(sheet, cx);

    workspace = first_sheet_workspace(sheet);
    project.project_path.reset();
    project.file_stamp.reset();
    project.replaced_file.reset();
    project.save_folder.reset();
    project.project_name = "Untitled";
    project.project_id = uuid_v4();
    project.password.reset();
    project.dirty = false;
    project.dirty_since.reset();
    focus_active_sheet = true;

    reset_project_state(cx);
    reset_collab_and_query_state(cx);

    // The old project's back ends go with its connections.
    for (const WarehouseConnection& c : sql.connections) warehouse_backends()->uninstall(c.id);
    sql.connections.clear();
    sql.routing_memo.reset();
    sql.modal = WarehouseModalState{};
    project.credential_key.reset();
    sql.warehouse_query_counter = 0;
    project.kept = KeptProjectContent{};
    set_macro_source(std::string(), cx);
    // A new project starts without cards; an opened one keeps the cards of
    // its opening (the features it cannot keep, a failed step before).
    notices.notifications.clear();
    notices.expanded_notifications.clear();
    notices.copied_notifications.clear();
    notices.dismiss_timers.clear();
    notices.copy_reset_timers.clear();
    notices.next_notification_id = 1;

    bars.fx_bars.resize(1);
    sync_fx_bars(cx);
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
    if (side_panels.history.open) reload_history_panel(*this, cx);
    cx.notify();
}

// ---- opening by path

void VantorApp::open_project_at_path(std::filesystem::path path, std::optional<SecretText> password,
                                     ui::Context<VantorApp>& cx, std::optional<bool> clean_when_asked) {
    record_recent_project(path, cx);
    // The window goes on drawing while the file is read and its sheets are
    // restored; the status row says so until the project is applied.
    chrome.status_message = StatusMessage{"Opening " + path.filename().string() + "\u2026", false};
    chrome.status_message_kept = true;
    cx.notify();
    const uint64_t generation = ++project.open_generation;
    // The read's budget follows the settings, each unset one this machine's.
    xlsx::ReadLimits limits;
    if (cx.app().has_global<configs::Config>()) {
        const configs::Config& config = configs::current_config(cx.app());
        if (config.open_budget_bytes || config.open_budget_cells)
            limits.budget = std::make_shared<xlsx::ReadBudget>(
                xlsx::ReadBudget::from_settings(config.open_budget_bytes, config.open_budget_cells));
    }
    // The connections' blobs are opened where the file is read: the
    // fallback key's derivation (Argon2id) must not hold the UI thread.
    auto read = cx.background().spawn([path, password = std::move(password), generation, limits,
                                       opening = backend_opening(cx.app())]() mutable {
        ReadOutcome outcome = read_project_file(path, std::move(password), generation, std::move(limits));
        finish_project_read(outcome, opening);
        return outcome;
    });
    // The window stays usable while the file is read: work done meanwhile
    // on a project that had none unsaved when the open was asked for (so
    // nobody was asked) is asked about before the read replaces it.
    const bool clean_at_request = clean_when_asked.value_or(!has_unsaved_changes(cx.app()));
    cx.spawn([read = std::move(read), clean_at_request](WeakApp self, ui::App& app) mutable -> ui::Task<void> {
        ReadOutcome outcome = co_await std::move(read);
        // A window closed meanwhile drops the outcome without a word.
        std::shared_ptr<AppWindow> entry;
        std::optional<ui::OneshotReceiver<size_t>> answer;
        const bool alive = self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (clean_at_request && outcome.project && outcome.generation == s.project.open_generation) {
                const bool typing = s.commit_pending_edits(scx);
                entry = AppWindows::of(app).find(scx.weak_entity());
                if ((typing || s.has_unsaved_changes(app)) && entry && entry->window) {
                    answer = entry->window->prompt(replace_project_prompt());
                    entry->prompt_showing = true;
                    return;
                }
            }
            s.apply_loaded_project(std::move(outcome), scx);
        });
        if (!alive || !answer) co_return;
        const std::optional<size_t> choice = co_await std::move(*answer);
        entry->prompt_showing = false;
        bool go_on = choice == size_t{1};
        if (choice == size_t{0}) {
            ui::Task<bool> save;
            if (!self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) { save = s.do_save_task(scx); })) co_return;
            // A save that asked for a path first (or failed) keeps the work
            // and its project: the user opens the file again after it.
            go_on = save.valid() && co_await std::move(save);
        }
        self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (go_on) {
                s.apply_loaded_project(std::move(outcome), scx);
                return;
            }
            if (outcome.generation == s.project.open_generation && s.chrome.status_message_kept) {
                s.chrome.status_message.reset();
                s.chrome.status_message_kept = false;
            }
            VX_LOG_DEBUG(kAppProjectOpenLog, "the open of {} was dropped to keep the work done while it was read",
                         outcome.path.string());
            scx.notify();
        });
    }).detach();
}

void VantorApp::submit_decrypt_prompt(ui::Context<VantorApp>& cx) {
    if (!dialogs.decrypt_prompt) return;
    std::optional<SecretText> password;
    if (dialogs.decrypt_prompt->password) password = SecretText(dialogs.decrypt_prompt->password->read().text());
    else password = SecretText(std::string_view());
    // The prompt stays while the file is read; a successful read closes it.
    open_project_at_path(dialogs.decrypt_prompt->path, std::move(password), cx);
}

void VantorApp::close_decrypt_prompt(ui::Context<VantorApp>& cx) {
    if (!dialogs.decrypt_prompt) return;
    if (dialogs.decrypt_prompt->password)
        dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
            t.set_text("", tcx);
        });
    dialogs.decrypt_prompt.reset();
    cx.notify();
}

// ---- dropped files

void VantorApp::open_dropped_files(const std::vector<std::string>& paths, ui::Context<VantorApp>& cx) {
    for (const std::string& p : paths) {
        std::filesystem::path path(p);
        switch (dropped_file_kind(path)) {
            case DroppedFileKind::Project: confirm_unsaved_changes(project_action::OpenPath{path}, nullptr, cx); break;
            case DroppedFileKind::CsvImport: prepare_csv_import(path, cx); break;
            case DroppedFileKind::DataTab: open_data_tab(path, cx); break;
            case DroppedFileKind::Resource: add_resource_from_path(path, cx); break;
        }
    }
}

// ---- applying a read project

void VantorApp::apply_loaded_project(ReadOutcome outcome, ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const bool newest = outcome.generation == project.open_generation;
    // A pending server document belongs to the newest open: an older load
    // leaves it for that one, and a newest load of another file (which
    // overtook the copy's) ends it without attaching.
    std::optional<PendingServerDoc> server_doc;
    if (newest) {
        server_doc = std::move(project.pending_server_doc);
        project.pending_server_doc.reset();
        if (server_doc && server_doc->path != outcome.path) {
            VX_LOG_DEBUG(kAppProjectOpenLog, "collab: the load of {} does not attach server doc {}", outcome.path.string(),
                         server_doc->doc_id);
            server_doc.reset();
        }
    }

    if (newest && chrome.status_message_kept) {
        chrome.status_message.reset();
        chrome.status_message_kept = false;
    }
    if (!outcome.project) {
        VX_LOG_ERROR(kAppProjectOpenLog, "Failed to open project: {}", outcome.project.message());
        if (newest) notify(NotificationKind::Error, "Failed to open file: " + outcome.project.message(), std::nullopt, cx);
        return;
    }
    if (!newest) {
        VX_LOG_DEBUG(kAppProjectOpenLog, "dropped the outcome of an older open of {}", outcome.path.string());
        return;
    }
    projectdef::Project loaded = std::move(*outcome.project);
    const std::vector<std::string> damage = loaded.read_warnings;

    if (outcome.unkept.any())
        notify(NotificationKind::Info, "This workbook has features Vantorix can't keep yet",
               "Saving from Vantorix will drop: " + unkept_features_list(outcome.unkept) +
                   ".\nKeep a copy of the original file if you need them.",
               cx);

    project.password = std::move(outcome.password);

    project.project_name = loaded.name;
    project.project_id = loaded.project_id;
    KeptProjectContent kept;
    sql.warehouse_query_counter = loaded.warehouse_query_counter;
    project.credential_key = loaded.embedded_credential_key;
    kept.resources = loaded.resources;
    kept.defined_names = loaded.defined_names;

    // The connections and the back ends the read opened for them; one
    // whose blob did not open stays in the list without one.
    for (const WarehouseConnection& c : sql.connections) warehouse_backends()->uninstall(c.id);
    sql.connections = loaded.connections;
    for (auto& [id, backend] : outcome.backends.backends) warehouse_backends()->install_backend(id, std::move(backend));
    // The key that opened the blobs protects them at the next save.
    if (!project.credential_key && outcome.backends.opening_key) project.credential_key = outcome.backends.opening_key;
    // A connection left closed is said so now: a query sent to it later
    // would only hear that it has no back end.
    if (!outcome.backends.unopened.empty()) {
        const size_t n = outcome.backends.unopened.size();
        std::string detail = fmt::format("{}", fmt::join(outcome.backends.unopened, "\n"));
        if (outcome.backends.store_error)
            detail += "\nThe secret store did not answer (" + *outcome.backends.store_error + ").";
        detail += n == 1 ? "\nEdit the connection to enter its credentials again."
                         : "\nEdit a connection to enter its credentials again.";
        notify(NotificationKind::Warning,
               fmt::format("Open: {} warehouse connection{} could not be opened", n, n == 1 ? "" : "s"),
               std::move(detail), cx);
    }
    sql.routing_memo.reset();
    sql.modal = WarehouseModalState{};

    // A format we cannot write keeps no save path: Save asks for a new
    // one and auto-save waits for it.
    project.save_folder.reset();
    if (is_read_only_workbook(outcome.path)) {
        project.project_path.reset();
        if (outcome.path.has_parent_path()) project.save_folder = outcome.path.parent_path().string();
    } else {
        project.project_path = outcome.path.string();
    }
    // The file as read: a save that finds another one there was overtaken.
    // A save of this window still running says nothing of this file.
    project.file_stamp = project.project_path ? outcome.stamp : std::nullopt;
    project.stamped_save = project.saves_dispatched;
    project.replaced_file.reset();
    const bool foreign = is_foreign_workbook(outcome.path);

    reset_project_state(cx);
    reset_collab_and_query_state(cx);

    // The old workspace goes whole.
    sheet_watches_.clear();
    project.saved_change_counters.clear();
    registries = RegistryState{};
    Workspace ws;
    ws.sheet_counter = 0;
    ws.next_tab_id = 1;
    ws.paper_counter = paper_counter_from_names([&] {
        std::vector<std::string> names;
        for (const projectdef::PaperRecord& p : loaded.papers) names.push_back(p.name);
        return names;
    }());
    for (const projectdef::FolderRecord& f : loaded.folders) folders.folders.push_back(FolderRecord{f.path, f.paper});
    const std::shared_ptr<const PlotThemeSetting> plots_theme = plot_theme_setting(app);
    for (const projectdef::TabMeta& meta : loaded.tabs) {
        ++ws.sheet_counter;
        if (meta.kind != projectdef::TabMetaKind::SheetTab || meta.sheet_index >= loaded.sheets.size()) continue;
        const projectdef::ProjectSheet& record = loaded.sheets[meta.sheet_index];
        const std::string name = loaded_tab_name(meta);
        std::shared_ptr<DataTable> restored;
        if (meta.sheet_index < outcome.restored_sheets.size()) restored = std::move(outcome.restored_sheets[meta.sheet_index]);
        SheetHandle sheet = new_sheet(app);
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            if (restored) install_restored_sheet(t, std::move(*restored));
            else projectdef::restore_sheet(t, record, projectdef::RestoreOptions{name, foreign});
            // The loaded plots are drawn now and after every recalculation.
            t.recalc.refresh_plots = embedded_plot_refresh(plots_theme);
            t.recalc.refresh_plots(t);
        });
        watch_sheet(sheet, cx);
        attach_js_formula_host(sheet, cx);
        Tab tab;
        tab.kind = tab_kind::Sheet{sheet};
        tab.name = name;
        tab.source_query = record.query_sql;
        if (record.query_origin) {
            QueryOrigin origin;
            origin.sql = record.query_origin->sql;
            origin.connection_id = record.query_origin->connection_id;
            tab.origin = origin;
        }
        tab.id = ws.take_tab_id();
        if (record.query_origin) kept.query_origins[tab.id] = *record.query_origin;
        if (record.query_source_sheet) kept.query_source_sheets[tab.id] = *record.query_source_sheet;
        if (record.excel.tab_color || record.excel.autofilter || !record.excel.row_heights.empty() ||
            !record.excel.hidden_cols.empty() || !record.excel.hyperlinks.empty() || !record.excel.validations.empty())
            kept.excel_extras[tab.id] = record.excel;
        if (!record.embedded_pivots.empty()) kept.pivots[tab.id] = record.embedded_pivots;
        ws.tab_names.insert(name, tab.id);
        if (!meta.folder.empty()) folders.tab_folders[tab.id] = meta.folder;
        if (meta.hidden) ws.closed_tabs.push_back(std::move(tab));
        else ws.panes[0].tabs.push_back(std::move(tab));
    }
    Pane& pane = ws.panes[0];
    pane.active = pane.tabs.empty() ? 0 : std::min<size_t>(loaded.active_sheet, pane.tabs.size() - 1);
    workspace = std::move(ws);

    // The Papers become tabs at once (after the sheets, hidden ones among
    // the closed tabs), so that a save or an attach right after the open
    // finds them where the user does.
    papers.queued_papers.clear();
    for (const projectdef::PaperRecord& paper : loaded.papers)
        papers.queued_papers.push_back(QueuedPaper{paper.name, paper.source, paper.folder, paper.split_ratio, paper.hidden});
    open_queued_papers(cx);
    uint64_t max_query_id = 0;
    for (const projectdef::QueryTabRecord& q : loaded.query_tabs) max_query_id = std::max(max_query_id, q.id);
    if (!loaded.query_tabs.empty()) sql.next_query_tab_id = std::max(sql.next_query_tab_id, max_query_id + 1);
    kept.query_tabs = loaded.query_tabs;
    kept.macros = loaded.macros;
    kept.has_macro_source = loaded.macros_js.has_value();
    project.kept = std::move(kept);
    set_macro_source(loaded.macros_js.value_or(std::string()), cx);
    // The script came whole from the file, unseen: the formula worker's
    // refusal of it is told with a card, which also lands in the error log.
    report_formula_load_error(cx);

    if (loaded.plot_theme_id && app.has_global<configs::Config>()) {
        configs::Config config = configs::current_config(app);
        config.set_plot_theme(*loaded.plot_theme_id);
        configs::install_config(app, std::move(config));
        apply_plot_theme(cx);
    }

    bars.fx_bars.resize(1);
    sync_fx_bars(cx);
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
    // A saved pivot keeps only its definition: its output is computed again
    // from its source sheet, on a closed tab as on an open one (both are in
    // the project, and a closed tab opened again shows its pivots).
    std::vector<SheetHandle> holders;
    for (const Pane& p : workspace.panes)
        for (const Tab& t : p.tabs)
            if (const SheetHandle* sheet = t.sheet()) holders.push_back(*sheet);
    for (const Tab& t : workspace.closed_tabs)
        if (const SheetHandle* sheet = t.sheet()) holders.push_back(*sheet);
    for (const SheetHandle& held : holders) {
        std::vector<std::pair<std::string, std::string>> pivots;
        for (const datatable::EmbeddedPivot& pivot : held.read().view.embedded_pivots)
            if (!pivot.id.empty() && !pivot.source_sheet.empty()) pivots.emplace_back(pivot.id, pivot.source_sheet);
        for (const auto& [id, source] : pivots) refresh_pivot(held, id, source, cx);
    }

    focus_active_sheet = true;
    project.dirty = false;
    project.dirty_since.reset();
    // Restoring wrote the sheets: what they hold now is what the file holds.
    auto settle = [&](const Tab& t) {
        if (const SheetHandle* s = t.sheet()) project.saved_change_counters[s->id()] = s->read().save_mark();
    };
    for (const Pane& p : workspace.panes)
        for (const Tab& t : p.tabs) settle(t);
    for (const Tab& t : workspace.closed_tabs) settle(t);

    if (server_doc)
        attach_collab_session(*this, std::move(server_doc->doc_id), server_doc->base_seq, cx,
                              HeldNameIds{server_doc->held_sheet_ids, server_doc->held_paper_ids});
    note_damaged_file(damage, cx);
    if (side_panels.history.open) reload_history_panel(*this, cx);
    // The read's records are freed on a worker: a large project's texts
    // take milliseconds to let go, and nothing here reads them any more.
    (void)cx.background().spawn("Releasing the read project",
                                [read = std::make_shared<projectdef::Project>(std::move(loaded))]() mutable { read.reset(); });
    cx.notify();
}

}  // namespace vantorix
