#include "projectdef/sheet/project_collect.h"

#include <openssl/crypto.h>

#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "projectdef/history/snapshot.h"
#include "projectdef/sheet/sheet_record.h"

namespace projectdef {
namespace {

constexpr std::string_view kLogTarget = "Vantorix::app_project";

bool is_tool_tab(WindowTabKind kind) {
    return kind == WindowTabKind::Macros || kind == WindowTabKind::Errors || kind == WindowTabKind::Licenses ||
           kind == WindowTabKind::Other;
}

// A password's bytes overwritten before its storage goes.
void wipe_text(std::optional<std::string>& text) {
    if (!text) return;
    if (!text->empty()) OPENSSL_cleanse(text->data(), text->size());
    text.reset();
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

platform::Result<ProjectSnapshot> take_project_snapshot(const ProjectWindowState& window,
                                                       std::chrono::system_clock::time_point now) {
    ProjectSnapshot snapshot;
    Project& project = snapshot.project;
    project.name = window.name;
    project.created_at = utc_timestamp(now);
    project.updated_at = project.created_at;
    project.plot_theme_id = window.plot_theme_id;

    // Tabs: pane by pane in tab order, then the closed tabs (hidden).
    std::unordered_map<const datatable::DataTable*, std::uint64_t> collected;
    std::unordered_set<const void*> papers;
    auto visit = [&](const WindowTab& tab, bool hidden) -> platform::Result<void> {
        if (tab.preview || is_tool_tab(tab.kind)) return platform::Ok();
        if (tab.kind == WindowTabKind::Paper) {
            if (!papers.insert(tab.paper).second) return platform::Ok();
            project.papers.push_back(PaperRecord{tab.name, tab.paper_source, tab.paper_split_ratio, hidden, tab.folder});
            return platform::Ok();
        }
        if (!tab.sheet) return platform::Ok();
        // A sheet shown by two tabs is written once; both tabs name it.
        auto [at, fresh] = collected.try_emplace(tab.sheet, snapshot.sheets.size());
        if (fresh) {
            auto sheet = take_sheet_snapshot(*tab.sheet, CollectOptions{tab.name, tab.extras, tab.pivots});
            if (!sheet) return platform::Err(sheet.message());
            snapshot.sheets.push_back(std::move(*sheet));
            snapshot.queries.push_back(SheetQuery{tab.query_sql, tab.query_source_sheet, tab.query_origin});
        }
        project.tabs.push_back(TabMeta{tab.name, TabMetaKind::SheetTab, at->second, hidden, tab.folder});
        return platform::Ok();
    };
    for (const WindowPane& pane : window.panes) {
        for (const WindowTab& tab : pane.tabs)
            if (auto done = visit(tab, false); !done) return platform::Err(done.message());
    }
    for (const WindowTab& tab : window.closed_tabs)
        if (auto done = visit(tab, true); !done) return platform::Err(done.message());

    // The active sheet: the sheet tabs of the active pane up to its active
    // tab, previews counted, less one.
    if (window.active_pane < window.panes.size()) {
        const WindowPane& pane = window.panes[window.active_pane];
        std::uint64_t sheets = 0;
        for (std::size_t i = 0; i < pane.tabs.size() && i <= pane.active; ++i)
            if (pane.tabs[i].kind == WindowTabKind::Sheet) ++sheets;
        project.active_sheet = sheets == 0 ? 0 : sheets - 1;
    }

    // Query tabs, with the name of the tab showing their result when it is
    // still there and not a preview.
    auto result_tab_name = [&](std::uint64_t id) -> std::optional<std::string> {
        for (const WindowPane& pane : window.panes)
            for (const WindowTab& tab : pane.tabs)
                if (tab.id == id && !tab.preview) return tab.name;
        for (const WindowTab& tab : window.closed_tabs)
            if (tab.id == id && !tab.preview) return tab.name;
        return std::nullopt;
    };
    for (const WindowQueryTab& q : window.query_tabs) {
        QueryTabRecord record{q.id, q.name, q.sql, q.connection_id, q.pinned_local, std::nullopt};
        if (q.pinned_local) record.connection_id.reset();
        if (q.result_tab_id) record.result_sheet_name = result_tab_name(*q.result_tab_id);
        project.query_tabs.push_back(std::move(record));
    }

    project.query_tabs.insert(project.query_tabs.end(), window.kept_query_tabs.begin(), window.kept_query_tabs.end());
    project.papers.insert(project.papers.end(), window.kept_papers.begin(), window.kept_papers.end());

    project.resources = window.resources;
    project.defined_names = window.defined_names;
    project.macros = window.macros;
    project.macros_js = window.macros_js;
    project.connections = window.connections;
    project.folders = window.folders;
    project.project_id = window.project_id;
    project.warehouse_query_counter = window.warehouse_query_counter;
    return snapshot;
}

Project project_from_snapshot(const ProjectSnapshot& snapshot) {
    Project project = snapshot.project;
    project.sheets.reserve(snapshot.sheets.size());
    for (std::size_t i = 0; i < snapshot.sheets.size(); ++i) {
        project.sheets.push_back(sheet_record_from_snapshot(snapshot.sheets[i]));
        const SheetQuery& query = snapshot.queries[i];
        project.sheets.back().query_sql = query.sql;
        project.sheets.back().query_source_sheet = query.source_sheet;
        project.sheets.back().query_origin = query.origin;
    }
    return project;
}

platform::Result<Project> collect_project(const ProjectWindowState& window, std::chrono::system_clock::time_point now) {
    auto snapshot = take_project_snapshot(window, now);
    if (!snapshot) return platform::Err(snapshot.message());
    return project_from_snapshot(*snapshot);
}

platform::Result<SaveTicket> write_project_to_path(const ProjectWindowState& window, SaveRequest request,
                                                  SecretStore& store, const SaveDispatch& dispatch) {
    // The UI thread takes the snapshot; the records are built in the job.
    auto collected = take_project_snapshot(window, std::chrono::system_clock::now());
    if (!collected) {
        if (!request.fallback_passphrase.empty())
            OPENSSL_cleanse(request.fallback_passphrase.data(), request.fallback_passphrase.size());
        wipe_text(request.password);
        if (request.held_key) wipe_key(*request.held_key);
        if (dispatch.report) dispatch.report(platform::Err(collected.message()));
        return platform::Err(collected.message());
    }
    auto snapshot = std::make_shared<const ProjectSnapshot>(std::move(*collected));

    CredentialContext context;
    context.has_connections = !snapshot->project.connections.empty();
    context.held = request.held_key;
    context.project_id = snapshot->project.project_id;
    context.fallback_passphrase = request.fallback_passphrase;
    // A protected workbook holds the connections but not their key: its
    // save files the key in the secret store as a plain save does, or the
    // credentials could not be opened again.
    std::string not_kept;
    std::optional<CredentialKey> key = resolve_credential_key(
        store, save_embeds_credential_key(request.target, request.password.has_value()), context, &not_kept);
    if (!not_kept.empty() && dispatch.key_not_kept) dispatch.key_not_kept(std::move(not_kept));
    if (!request.fallback_passphrase.empty())
        OPENSSL_cleanse(request.fallback_passphrase.data(), request.fallback_passphrase.size());
    if (context.held) wipe_key(*context.held);
    if (request.held_key) wipe_key(*request.held_key);

    std::size_t plots = 0;
    for (const SheetSnapshot& sheet : snapshot->sheets) plots += sheet.plots.size();
    VX_LOG_DEBUG(kLogTarget, "write_project_to_path: dispatching save to {} ({} sheets, {} total plots)",
                 request.target.string(), snapshot->sheets.size(), plots);

    // The snapshot's turn is taken before the save's ticket, here on the UI
    // thread, so the versions follow the saves' order.
    const bool snapshot_wanted = request.take_snapshot && static_cast<bool>(dispatch.snapshot);
    std::optional<SnapshotTicket> turn;
    if (snapshot_wanted) turn = take_snapshot_ticket(snapshot->project.project_id);
    // The write hands its package to the snapshot, which then need not build
    // it again; it gives up when it has none to give (or never runs).
    auto saved = snapshot_wanted ? std::make_shared<SavedPackage>() : nullptr;

    SaveTicket ticket = take_save_ticket(request.target);
    struct Job {
        std::shared_ptr<const ProjectSnapshot> snapshot;
        std::filesystem::path target;
        std::optional<std::string> password;
        std::optional<CredentialKey> key;
        std::shared_ptr<SavedPackage> saved;
        SaveTicket ticket;
        bool ran = false;
        ~Job() {
            wipe_text(password);
            if (key) wipe_key(*key);
            if (saved) saved->give_up();
            // A job dropped unrun (at shutdown, or with its executor) must
            // not hold up the later saves of the same file.
            if (!ran) abandon_save_ticket(ticket);
        }
    };
    // Built in place: a temporary's end would give up the package and the
    // turn.
    auto job = std::make_shared<Job>();
    job->snapshot = snapshot;
    job->target = request.target;
    job->password = request.password;
    job->key = key;
    job->saved = saved;
    job->ticket = ticket;
    if (key) wipe_key(*key);
    auto report = dispatch.report;
    auto left_out = dispatch.left_out;
    // The write is dispatched first: the snapshot may wait for its package,
    // and an executor that runs its jobs one at a time in order must have
    // run it by then.
    dispatch.spawn([job, report, left_out] {
        const Project project = project_from_snapshot(*job->snapshot);
        job->snapshot.reset();  // the sheet's maps are its own again
        std::vector<std::string> cells_left_out;
        std::string package;
        // From here the save serves its turn itself, however it ends.
        job->ran = true;
        auto saved = project_save_in_turn(job->ticket, project, job->target, job->password, job->key,
                                          &cells_left_out, job->saved ? &package : nullptr);
        if (job->saved) {
            // Only a plain project file's package is the version's; a
            // password's holds the credential key.
            if (!package.empty() && !job->password) job->saved->give(std::move(package));
            else job->saved->give_up();
        }
        if (saved && left_out && !cells_left_out.empty()) left_out(std::move(cells_left_out));
        if (report) report(std::move(saved));
    });

    if (snapshot_wanted) {
        struct SnapshotJob {
            std::shared_ptr<const ProjectSnapshot> snapshot;
            std::optional<std::string> password;
            std::filesystem::path root;
            SnapshotTicket turn;
            std::shared_ptr<SavedPackage> saved;
            bool ran = false;
            ~SnapshotJob() {
                wipe_text(password);
                // A job dropped unrun must not hold up the project's later ones.
                if (!ran) abandon_snapshot_ticket(turn);
            }
        };
        auto snap = std::make_shared<SnapshotJob>();  // built in place: a temporary's end would abandon the turn
        snap->snapshot = snapshot;
        snap->password = request.password;
        snap->root = request.history_root.empty() ? history_root() : request.history_root;
        snap->turn = *turn;
        snap->saved = saved;
        dispatch.snapshot([snap] {
            Project project = project_from_snapshot(*snap->snapshot);
            snap->snapshot.reset();
            snap->ran = true;
            commit_version_snapshot(snap->turn, std::move(project), std::move(snap->password), snap->root,
                                    std::move(snap->saved));
            snap->password.reset();
        });
    }
    wipe_text(request.password);
    return ticket;
}

}  // namespace projectdef
