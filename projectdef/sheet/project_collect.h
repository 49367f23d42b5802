// A window's state as a `Project`, and the save that writes it: the tabs of
// every pane and the closed tabs become sheets, tab entries and Papers, the
// SQL bar's query tabs their records, and the project-level lists are
// copied. The collection runs on the UI thread at one instant; the write
// runs in a background job, in the order the saves to one target were
// dispatched.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "platform/core/result.h"
#include "projectdef/credentials.h"
#include "projectdef/model/project.h"
#include "projectdef/save.h"
#include "projectdef/sheet/sheet_record.h"

namespace projectdef {

enum class WindowTabKind : std::uint8_t { Sheet, Paper, Macros, Errors, Licenses, Other };

// One tab as the window holds it.
struct WindowTab {
    WindowTabKind kind = WindowTabKind::Sheet;
    std::uint64_t id = 0;
    std::string name;
    bool preview = false;
    std::string folder;  // empty: the top level
    // A sheet tab: its sheet, what the window keeps beside it since its file
    // was opened, and the query its data came from.
    const datatable::DataTable* sheet = nullptr;
    const ExcelSheetExtras* extras = nullptr;
    const std::vector<EmbeddedPivotRecord>* pivots = nullptr;
    std::optional<std::string> query_sql;
    std::optional<std::string> query_source_sheet;
    std::optional<QueryOrigin> query_origin;
    // A Paper tab: the Paper's identity (one Paper may show in two panes)
    // and its state.
    const void* paper = nullptr;
    std::string paper_source;
    float paper_split_ratio = 0.5f;
};

struct WindowPane {
    std::vector<WindowTab> tabs;
    std::size_t active = 0;
};

// A query tab of the SQL bar. Pinned to the local database, to a
// connection, or neither (automatic).
struct WindowQueryTab {
    std::uint64_t id = 0;
    std::string name;
    std::string sql;
    std::optional<std::uint64_t> connection_id;
    bool pinned_local = false;
    std::optional<std::uint64_t> result_tab_id;
};

struct ProjectWindowState {
    std::string name;
    std::vector<WindowPane> panes;
    std::size_t active_pane = 0;
    // Tabs closed during this project and kept for reopening.
    std::vector<WindowTab> closed_tabs;
    std::vector<WindowQueryTab> query_tabs;
    // Query tabs and Papers the window keeps without a tab of their own,
    // written after those of the tabs, unchanged.
    std::vector<QueryTabRecord> kept_query_tabs;
    std::vector<PaperRecord> kept_papers;
    std::optional<std::string> plot_theme_id;  // the configuration's
    std::vector<ResourceRecord> resources;
    std::vector<DefinedName> defined_names;
    std::vector<MacroRecord> macros;
    std::optional<std::string> macros_js;
    std::vector<WarehouseConnection> connections;
    std::vector<FolderRecord> folders;
    ProjectId project_id{};
    std::uint32_t warehouse_query_counter = 0;
};

// "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string utc_timestamp(std::chrono::system_clock::time_point at);

// The project the window shows at `now`. Each sheet is collected once,
// however many tabs show it; a Paper shown in two panes is saved once;
// previews and the Macros, Errors, Licenses and other tool tabs are left
// out. A sheet that cannot be collected (a failed Parquet export) fails it
// with that sheet's text.
platform::Result<Project> collect_project(const ProjectWindowState& window, std::chrono::system_clock::time_point now);

// The query a sheet's data came from, as its tab holds it.
struct SheetQuery {
    std::optional<std::string> sql;
    std::optional<std::string> source_sheet;
    std::optional<QueryOrigin> origin;
};

// collect_project in two halves: the snapshot (the project-level lists
// copied, each sheet's snapshot taken) on the UI thread, the records built
// from it anywhere.
struct ProjectSnapshot {
    Project project;  // everything but the sheets
    std::vector<SheetSnapshot> sheets;
    std::vector<SheetQuery> queries;  // by sheet
};
platform::Result<ProjectSnapshot> take_project_snapshot(const ProjectWindowState& window,
                                                       std::chrono::system_clock::time_point now);
Project project_from_snapshot(const ProjectSnapshot& snapshot);

struct SaveRequest {
    std::filesystem::path target;
    std::optional<std::string> password;
    // Manual saves record a version in the project's local history.
    bool take_snapshot = false;
    std::filesystem::path history_root;  // empty: `history_root()`
    std::optional<CredentialKey> held_key;  // the open project's key
    std::string fallback_passphrase;        // `credential_fallback_passphrase`
};

// Where the save runs and reports: `spawn` runs a job off the UI thread;
// `report` gets the save's result there ("Save failed: " and the text for
// the user on failure); `left_out`, when set, gets before it what a
// workbook for other programs could not hold (one text per sheet), when
// anything was left out.
struct SaveDispatch {
    std::function<void(std::function<void()>)> spawn;
    std::function<void(platform::Result<void>)> report;
    std::function<void(std::vector<std::string>)> left_out;
    // Runs the version snapshot of a manual save off the UI thread (and
    // follows it); without it no snapshot is taken.
    std::function<void(std::function<void()>)> snapshot;
    // Called on the calling thread, before the write is dispatched, with the
    // secret store's error when it refused the key of the connections'
    // credentials and the file does not carry it either: the file's
    // connections then open only while a store or a window still holds it.
    std::function<void(std::string)> key_not_kept;
};

// Takes the window's snapshot, resolves the credential key and hands the
// rest to a background job: the records are built there and written after
// every earlier save to the same target. With `take_snapshot`, the version
// snapshot (`commit_version_snapshot`) is started first, on its own copy of
// the project and the password; it neither waits for the write nor depends
// on it.
// A failed collection writes nothing, keeps the old file and is returned
// (and reported) with its text.
platform::Result<SaveTicket> write_project_to_path(const ProjectWindowState& window, SaveRequest request,
                                                  SecretStore& store, const SaveDispatch& dispatch);

}  // namespace projectdef
