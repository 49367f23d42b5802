// VantorApp: the root object of one application window, holding all of the
// window's state: the workspace of panes and tabs, the formula bars, the
// notification cards and error log, the project and collaboration fields and
// the state of the window's panels. Every command handler, render, task
// result and macro or assistant request of the window reads and changes it on
// the UI thread, inside an update of its entity. Windows never share it.
//
// Finding sheets: `sheet_by_name` answers the active sheet for an empty or
// unknown name, which suits readers that mean "this sheet or the current
// one". Anything that writes into a named sheet (macros, assistant tools,
// cross-sheet edits) must use `find_sheet_by_name`, which answers only an
// exact match, so that a typo never lands in the wrong sheet.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/duckdb/duck.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "src/assistant/app_acp.h"
#include "src/macros/app_macros.h"
#include "src/collab/collab_link.h"
#include "src/collab/collab_client_state.h"
#include "src/collab/collab_presence.h"
#include "src/collab/signin_dialog.h"
#include "src/query/data_files.h"
#include "src/query/query_state.h"
#include "src/actions/path_prompt_state.h"
#include "src/actions/window_keys.h"
#include "src/actions/find_replace.h"
#include "src/panes/tab_folders.h"
#include "src/bars/bars_state.h"
#include "src/bars/format_bar_host.h"
#include "src/bars/fx_bar.h"
#include "src/dialogs/modal_pivot.h"
#include "src/dialogs/pivot_tables.h"
#include "src/dialogs/dialog_state.h"
#include "src/dialogs/modal_power.h"
#include "src/dialogs/query_rerun.h"
#include "src/chrome/chrome_state.h"
#include "src/chrome/notifications.h"
#include "src/plots/plot_editor.h"
#include "src/plots/plot_render.h"
#include "src/project/project_actions.h"
#include "src/project/project_state.h"
#include "src/project/version_history.h"
#include "src/chrome/render_menu_bar.h"
#include "src/chrome/plot_theme_picker.h"
#include "src/chrome/theme_picker.h"
#include "src/panes/file_tree_state.h"
#include "src/panes/pane_area_state.h"
#include "src/panes/pivot_editor_state.h"
#include "src/panes/side_panels_state.h"
#include "src/panes/rename_input.h"
#include "src/core/sheet.h"
#include "src/dialogs/sheet_dialogs.h"
#include "src/bars/sql_bar.h"
#include "src/core/tabs.h"
#include "src/app/embedded_server.h"
#include "src/app/hosting.h"
#include "src/papers/paper_refresh.h"
#include "src/papers/paper_state.h"
#include "src/actions/actions_state.h"

namespace vantorix {

class PrintSink;
struct ChartExportRequest;
class VantorApp;
using WeakApp = ui::WeakEntity<VantorApp>;

// The cell inspector side panel.
struct InspectorState {
    bool open = false;
    // 0 closed to 1 open, eased by the panel's animation.
    float progress = 0.0f;
    WeakSheet sheet;
    std::optional<datatable::Cell> cell;
    std::optional<std::string> cached_text;
};

// Panels and popups the sheets' requests open.
struct SheetRequestState {
    bool vim_help_open = false;  // `show_vim_help`
    // The hyperlink popover, open for a cell.
    std::optional<datatable::Cell> hyperlink_popover;
};

// The cross-sheet registries' bookkeeping.
struct RegistryState {
    bool rebuilding = false;  // `registries_rebuilding`
    // Each sheet's change counter at the last rebuild, by entity id
    // (`seen_edits_generations`).
    std::unordered_map<uint64_t, uint64_t> seen_change_counters;
    // Each sheet's results counter when its readers were last recalculated
    // over its values, by entity id.
    std::unordered_map<uint64_t, uint64_t> seen_results_counters;
    // Since the last edit: how often each sheet's formulas were evaluated
    // again because results landed on a sheet they read, and whether a
    // sheet went over the bound (a loop of sheets), so every further round
    // gives its readers "#CIRCULAR" until the next edit.
    std::unordered_map<uint64_t, uint32_t> reader_rounds;
    bool cutting_loop = false;
    // A rebuild asked for while one settled, run by the deferred reset:
    // its `recalc_all` (false, the full rebuild, outranks true).
    std::optional<bool> pending;
};

// The range picks the change observer keeps in step with the sheets'
// selections.
struct RangePicks {
    // The plot builder's range picker: the field it fills while open, and
    // the text its field takes at its next render.
    std::optional<std::string> pick_target;
    std::optional<std::string> pick_pending_text;
    // The pivot dialog's picks are its own (VantorApp::pivot_dialog).
};

// What the observer calls of panels built elsewhere; each stays empty (a
// no-op) until its panel arrives.
struct SheetObserverHooks {
    // The plot editor: open a plot, and the plot it shows (pane, id).
    std::function<void(VantorApp&, size_t pane, uint64_t plot_id, ui::Context<VantorApp>&)> open_plot_editor;
    std::function<std::optional<std::pair<size_t, uint64_t>>(const VantorApp&)> active_plot;
    // A chart export asked for by the sheet's plot menu.
    std::function<void(VantorApp&, const SheetHandle&, uint64_t plot_id, datatable::ChartFormat,
                       ui::Context<VantorApp>&)>
        export_chart;
    // The plot builder's axis labels following the active sheet's headers.
    std::function<void(VantorApp&, const SheetHandle&, ui::Context<VantorApp>&)> live_axis_labels;
    // A finished plot builder pick: the reference text into its field.
    std::function<void(VantorApp&, std::string reference, ui::Context<VantorApp>&)> apply_picked_range;
    // The pivots sourced from a changed sheet, and the Papers using it.
    std::function<void(VantorApp&, const SheetHandle& target, const std::string& pivot_id,
                       const std::string& source_sheet, ui::Context<VantorApp>&)>
        refresh_pivot;
    std::function<void(VantorApp&, const std::string& sheet_name, ui::Context<VantorApp>&)> refresh_papers_using_sheet;
};




class VantorApp {
public:
    // The constructor (`app_state_new`) of a window's root object: one pane
    // with one empty sheet "Sheet 1" (tab id 1) in an untitled project, one
    // formula bar bound to it, no cards; the application's actions
    // registered.
    static VantorApp create(ui::Context<VantorApp>& cx);

    // The panes and `active_pane`, the divider positions (`pane_splits`),
    // `tab_names`, `next_tab_id` and the closed tabs (core/tabs.h).
    Workspace workspace;
    // The formula bars, the format bar and its font-size subscription, and
    // the chart insertion hooks (bars/bars_state.h).
    BarsState bars;
    // The cards with their timers and the error log (`notifications`,
    // `next_notification_id`, `error_log` …; chrome/notifications.h).
    NotificationStack notices;
    // The status row's message, About and the project drop-down
    // (chrome/chrome_state.h).
    ChromeState chrome;
    // The open project and its file (project/project_state.h).
    ProjectState project;
    // The document link's fields (collab/collab_link.h).
    CollabState collab;
    // The session, the sign-in, the sync counters and the status popover
    // (collab/collab_client_state.h).
    CollabClientState collab_client;
    // The settings this window last acted on, the server it runs, a start
    // under way, the sharing card and the seams tests replace (app/hosting.h).
    HostingState hosting;
    InspectorState inspector;
    SheetRequestState requests;
    RegistryState registries;
    // The pane area's menus, drags, strip scrolling, rename and reference
    // pick (panes/pane_area_state.h).
    PaneAreaState panes;
    // The dialogs and confirmations while they are open, and the power
    // dialog's place (dialogs/dialog_state.h).
    DialogState dialogs;
    // The window's menu bar: the open menu and its open submenus.
    MenuBarState menu_bar;
    // Asks the root view to focus the active tab on its next render: a
    // sheet's grid, or a Paper's source while no cell edit is open.
    bool focus_active_sheet = false;
    // The side panels' slides and widths, the project tree's shown flag and
    // width, and the tree's and inspector's resize drags
    // (panes/side_panels_state.h).
    SidePanels side_panels;
    // The pivot editor's pivot, its selected chip and the filter chips'
    // popup (panes/pivot_editor_state.h).
    PivotEditorState pivot_editor;
    RangePicks picks;
    SheetObserverHooks observer_hooks;
    // The SQL bar, its query tabs and the local query views (sql_bar.h).
    SqlState sql;
    // The query database, the warehouse refreshes in flight and the pending
    // CSV import (query/query_state.h).
    QueryState query;

    // The project tree's folders and the folder of each tab (tab_folders.cpp).
    TabFolders folders;
    FindBarState find_bar;
    // The Set Column Width and Set Row Height modals' inputs while they are
    // open, with their Enter subscriptions (dialogs/dialog_state.h).
    SizeDialogInputs size_dialogs;
    // The plot editor's undo of its newest builder change, which Undo tries
    // before the sheet's: true when the panel is open, its undo ring held a
    // source and that source is restored. Filled by the plot editor.
    std::function<bool(ui::Context<VantorApp>&)> undo_plot_source;
    // The "Create pivot table" dialog (pivot_tables.cpp).
    modal_pivot::PivotDialogState pivot_dialog;
    // The in-window path prompt and what it stands in for
    // (actions/path_prompt_state.h).
    PathPromptState path_prompt;
    using PendingChartExport = vantorix::PendingChartExport;

    // The script, its runs and the formula worker (app_macros.cpp); its
    // `runner` is the window's macro engine (`macro_engine`).
    MacroState macros;
    // The Paper compiler, the Papers waiting for a tab, the Papers' services,
    // the language service states resources go to and the running
    // presentation (papers/paper_state.h).
    PaperState papers;
    // File ▸ Print's sink and last file, the hyperlink popover's inputs
    // (actions/actions_state.h).
    ActionsState actions;
    using HyperlinkInputs = vantorix::HyperlinkInputs;
    // The configuration observer, for the life of the window.
    ui::Subscription config_observer;
    // The assistant server and its bridge request loop (`mcp_server`,
    // `mcp_bridge_task`; app_acp.cpp); the window's end stops and joins it.
    AssistantServer assistant;

    // The root view: the window's element tree (app_render.cpp).
    ui::AnyElement render(ui::Window& window, ui::Context<VantorApp>& cx);
    // The status row's message: running warehouse queries, then an active
    // sheet that is recalculating (both work in progress), then the status
    // message, then the newest notification card's message (a notice).
    std::optional<StatusMessage> status_text(ui::App& app) const;
    // Before a frame is drawn: commits, at the end of the update, the open
    // edit of every sheet whose grid no longer holds the focus, unless a
    // formula bar holds it or the sheet picks references elsewhere.
    void commit_abandoned_edits(ui::Window& window, ui::Context<VantorApp>& cx);
    // Before a frame is drawn: the queued Papers get their tabs, one per
    // name (none for a name a Paper tab has already).
    void open_queued_papers(ui::Context<VantorApp>& cx);

    // ---- notifications (notifications.cpp)
    void notify(NotificationKind kind, std::string message, std::optional<std::string> detail,
                ui::Context<VantorApp>& cx);
    // An Error card whose detail is always present (it may be empty).
    void notify_error(std::string message, std::string detail, ui::Context<VantorApp>& cx);
    void notify_info(std::string message, ui::Context<VantorApp>& cx);
    // A command this build does not have yet: the Info card
    // "<what> is not available yet".
    void notify_not_available(std::string_view what, ui::Context<VantorApp>& cx);
    // The card's Dismiss button.
    void dismiss_notification(uint64_t id, ui::Context<VantorApp>& cx);
    // The card's chevron: shows or hides its detail.
    void toggle_notification_detail(uint64_t id, ui::Context<VantorApp>& cx);
    // The card's Copy button: writes `copy_text` to the clipboard and shows
    // the copied state for one second after the last click.
    void copy_notification(uint64_t id, const std::string& copy_text, ui::Context<VantorApp>& cx);

    // ---- view operations (app_state.cpp)
    // The sheet of the active pane's active tab.
    std::optional<SheetHandle> active_sheet() const;
    // For readers: the first sheet tab of that exact name in pane and tab
    // order, else (and for "") the active sheet.
    std::optional<SheetHandle> sheet_by_name(std::string_view name) const;
    // For writers: the first sheet tab of that exact name, else none.
    std::optional<SheetHandle> find_sheet_by_name(std::string_view name) const;
    // One bar per pane, each bound to its pane's active sheet or to none.
    void sync_fx_bars(ui::Context<VantorApp>& cx);
    // Pushes the plot theme into every open sheet and redraws their plots.
    void apply_plot_theme(ui::Context<VantorApp>& cx);
    // An Error card without detail, then the Errors tab: the first one found
    // becomes active in its pane, else a new one joins the active pane.
    void show_error(std::string message, ui::Context<VantorApp>& cx);

    // ---- windows (app_windows.cpp)
    // A further window with its own root object (one "Sheet 1", its own
    // query database and macro thread), themed like the others.
    static void new_window(ui::App& app);

    // ---- project (app_project.cpp)
    // The project's dirty flag, or a sheet of an open tab with edits since
    // it was last saved.
    bool has_unsaved_changes(ui::App& app) const;
    // The user's work still on its way into the sheets (a form edit waiting
    // for the typing pause, a cell still being typed) is committed, so that
    // the unsaved-changes check and a save see it. True when a cell editor
    // is still open afterwards.
    bool commit_pending_edits(ui::Context<VantorApp>& cx);
    // Starts saving the project; the task answers whether the project was
    // written. Failures show their own cards.
    ui::Task<bool> do_save_task(ui::Context<VantorApp>& cx);
    // One step of the auto-save loop (every 5 seconds).
    void auto_save_tick(ui::Context<VantorApp>& cx);
    // After an open: `damage` (what did not read) becomes a warning card and
    // marks the file as opened damaged.
    void note_damaged_file(const std::vector<std::string>& damage, ui::Context<VantorApp>& cx);
    // Before a save the user asked for over `path`: a file opened damaged,
    // or found replaced by someone else, is copied to "<file>.bak" first.
    // False (with an error card) when the copy fails; the save does not run
    // then.
    bool keep_damaged_file(const std::filesystem::path& path, ui::Context<VantorApp>& cx);
    // Whether the file at `path` is no longer the one this window last read
    // or wrote (another window, program or process replaced it); false
    // while a save of this window runs, and for a file never read or
    // written here or gone.
    bool file_replaced_elsewhere(const std::filesystem::path& path) const;
    // Marks the project file as replaced by someone else, with a warning
    // card: from `auto_save` ("Auto-save stopped: …") or from a Save.
    void note_replaced_file(bool auto_save, ui::Context<VantorApp>& cx);
    // The configuration changed: the plot theme goes into every sheet.
    void on_config_changed(ui::Context<VantorApp>& cx);

    // ---- assistant server (app_acp.cpp) and its requests (acp_tools.cpp)
    // Stops a running server, then starts one on `mcp_port` at 127.0.0.1
    // with its bridge request loop; a failure is logged at ERROR and leaves
    // none running.
    void start_mcp_server(ui::Context<VantorApp>& cx);
    // As start_mcp_server, without asking for a re-render; false on failure.
    bool launch_mcp_server(ui::Context<VantorApp>& cx);
    void stop_mcp_server(ui::Context<VantorApp>& cx);
    // Brings the server in line with `mcp_enabled` and `mcp_port`: starts,
    // restarts on another port, or stops.
    void settle_mcp_server(ui::Context<VantorApp>& cx);
    // Replaces the server's bearer token with a fresh one (kept in the
    // settings folder) and restarts a running server with it; false, with
    // the reason logged at ERROR, when the token file cannot be written.
    bool regenerate_mcp_token(ui::Context<VantorApp>& cx);
    // Runs one assistant request and answers it exactly once.
    void execute_bridge_request(mcp::BridgeRequest request, ui::Context<VantorApp>& cx);
    // The plot tools' requests (plots/plot_tools.cpp), each answered once.
    void execute_plot_request(mcp::BridgeRequest& request, ui::Context<VantorApp>& cx);
    // A sheet's plot drawn afresh as SVG at `width` × `height` with the
    // window's plot theme, for the assistant's reports (plots/plot_tools.cpp).
    platform::Result<std::string> tool_plot_svg(const DataTable& sheet, uint64_t plot_id, uint32_t width,
                                                uint32_t height, ui::App& app) const;
    // The sheet a tool names: the first sheet tab whose name equals it with
    // ASCII letters folded, in pane and tab order; without a name the
    // active sheet.
    std::optional<SheetHandle> find_tool_sheet(const std::optional<std::string>& name) const;
    // A new active sheet tab in the active pane holding the rows as texts
    // (the name used as given): the sheet without unsaved edits, the project
    // marked changed. The caller asks for the re-render.
    void create_rows_sheet(const std::string& name, std::vector<std::string> columns,
                           std::vector<std::vector<std::string>> rows, ui::Context<VantorApp>& cx);
    // A new empty sheet at the end of the active pane's tabs, watched, with
    // the formula worker's host and its name registered; not activated.
    SheetHandle append_sheet_tab(const std::string& name, ui::Context<VantorApp>& cx);

    // ---- Papers (app_papers.cpp)
    // The window's Paper compiler, made on first use with the eight Inter
    // faces and the process's package storage; shared with background
    // compiles.
    std::shared_ptr<typst_doc::PaperCompiler> paper_compiler_handle();

    // ---- tabs (app_tabs.cpp)
    void add_sheet_tab(ui::Context<VantorApp>& cx);
    // A pane's "New Sheet" button: that pane becomes active and gets the sheet.
    void add_sheet_tab_in_pane(size_t pane, ui::Context<VantorApp>& cx);
    void new_paper_tab(ui::Context<VantorApp>& cx);
    // A second tab onto the same content, right after the tab.
    void duplicate_tab(size_t pane, size_t index, ui::Context<VantorApp>& cx);
    // A copy of the tab in a new pane to the right (at most three panes).
    void split_right(size_t pane, size_t index, ui::Context<VantorApp>& cx);
    // Closes the tab but keeps it in the project (`closed_tabs`); when it
    // was the tab shown in the active pane, the keyboard goes to the one
    // shown in its place.
    void close_tab_keep(size_t pane, size_t index, ui::Context<VantorApp>& cx);
    // Whether the tab is the one shown in the active pane.
    bool shows_active_tab(size_t pane, size_t index) const;
    // Removes the tab for good; a sheet no other tab holds and a Paper leave
    // the shared document too.
    void close_tab(size_t pane, size_t index, ui::Context<VantorApp>& cx);
    void move_tab(size_t from_pane, size_t from_index, size_t to_pane, size_t to_index, ui::Context<VantorApp>& cx);
    // The end of an inline rename: a blank name changes nothing; a name
    // another tab holds (letter case aside) is refused with an Error card.
    void rename_tab(size_t pane, size_t index, std::string new_name, ui::Context<VantorApp>& cx);
    // The one step of every rename of a tab (inline, the assistant's tool,
    // a peer's): the tab and its copies take the name; for a sheet, the
    // session hears of it, and every formula, list rule, plot, pivot and
    // kept defined name of the project that named it by its old name names
    // it by the new one. Then the registries, the file tree and the Papers
    // naming either name follow. Checks are the caller's.
    void apply_tab_rename(uint64_t tab_id, const std::string& old_name, const std::string& new_name,
                          ui::Context<VantorApp>& cx);
    // A renamed Paper keeps its id in the shared document, and its text
    // there, under the new name; the session hears of the rename. Called
    // after apply_tab_rename by every rename of this window's own.
    void follow_paper_rename(const std::string& old_name, const std::string& new_name);
    // The project's references to the sheet named `old_name`, rewritten to
    // `new_name` (part of apply_tab_rename).
    void follow_sheet_rename(const std::string& old_name, const std::string& new_name, ui::Context<VantorApp>& cx);
    // Shows a rename input in place of the tab's label, focused, and ends
    // any menu of the tab; its Enter renames, anything else abandons.
    void begin_tab_rename(size_t pane, size_t index, ui::Window& window, ui::Context<VantorApp>& cx);
    // Makes a provisional tab permanent ("Accept").
    void accept_temporary_tab(size_t pane, size_t index, ui::Context<VantorApp>& cx);
    void select_next_tab(ui::Context<VantorApp>& cx);
    void select_previous_tab(ui::Context<VantorApp>& cx);
    void select_next_pane(ui::Context<VantorApp>& cx);
    void select_previous_pane(ui::Context<VantorApp>& cx);
    // A press inside a pane's content (its grid, Paper or editor) makes that
    // pane the active one, so that the window's commands, the find bar and
    // the tree act on what the user is working in.
    void make_pane_active(size_t pane, ui::Context<VantorApp>& cx);


    // ---- collaboration sign-in (collab/collab_session.cpp, signin_dialog.cpp)
    // Signs in: a new generation, a new session (replacing any) with the
    // given files, the view-only card for a viewer, the tree rebuilt.
    void set_collab_server(SignIn sign_in, std::vector<ServerFile> files, ui::Context<VantorApp>& cx);
    // Leaves: a new generation, no session, every sheet's link and
    // view-only mark cleared, the tree rebuilt.
    void disconnect_collab(ui::Context<VantorApp>& cx);
    // The role the server reported: every open sheet view-only exactly
    // while it may not edit and a shared document is open; a card when
    // editing has just been taken away.
    void show_view_only_notice(bool can_edit, ui::Context<VantorApp>& cx);
    // Lists the server's files and folders on a worker thread and applies
    // them while the sign-in they were asked under is still current.
    void refresh_server_listing(ui::Context<VantorApp>& cx);
    void apply_server_listing(const ListingResult& result, ui::Context<VantorApp>& cx);

    // ---- the server's files and folders (collab/server_tree.cpp)
    // A name row in the server section under `parent` (empty: the top
    // level); its Enter creates the folder or file on the server.
    void begin_server_entry(std::string parent, bool folder, ui::Window& window, ui::Context<VantorApp>& cx);
    void finish_server_entry(const std::string& text, ui::Context<VantorApp>& cx);
    // One request each on a thread of its own; the listing is refreshed
    // after success, a card says why not otherwise. Signed out: nothing.
    void create_server_folder(std::string path, ui::Context<VantorApp>& cx);
    void create_server_file(std::string path, ui::Context<VantorApp>& cx);
    // The warning prompt, then the delete on the server asked about.
    void ask_delete_server_folder(std::string path, ui::Window& window, ui::Context<VantorApp>& cx);
    void ask_delete_server_file(std::string doc_id, ui::Window& window, ui::Context<VantorApp>& cx);
    // "Save As to Server…": the project written to a temporary file and
    // uploaded under its own name.
    void upload_file_to_server(ui::Context<VantorApp>& cx);
    // The action "Connect to Server…": opens the sign-in popover, or closes
    // it when it is open.
    void open_connect_dialog(ui::Context<VantorApp>& cx);
    void close_connect_dialog(ui::Context<VantorApp>& cx);
    // Connect, by the button or Enter: checks the fields and starts the
    // connection check, unless one runs.
    void join_from_invite(ui::Context<VantorApp>& cx);
    // Up (`older`) or Down over the saved logins.
    void step_signin_history(bool older, ui::Context<VantorApp>& cx);

    // Sends the operation only in a live session that may edit and is not
    // applying operations received from it; drops it otherwise.
    void send_doc_op(const DocOp& op);
    // Once per pass of the session driver: every shared sheet's floating
    // plots and metadata document sent where they differ from what was
    // last exchanged with the server, and every tenth call the server
    // listing refreshed (collab/collab_sync_tick.cpp).
    void collab_sync_tick(ui::Context<VantorApp>& cx);
    // The cross-sheet registries (app_registries.cpp): every sheet tab's
    // look-ups installed into every sheet, then every formula re-registered
    // (`recalc` false) or only the formulas naming another sheet
    // re-evaluated (`recalc` true); each sheet's change counter recorded.
    // Asked for while a rebuild settles, it runs once that rebuild's reset
    // has run.
    void rebuild_sheet_registries(bool recalc, ui::Context<VantorApp>& cx);
    void reset_registries_rebuilding(ui::Context<VantorApp>& cx);
    // Rebuilds the project tree's rows, and selects the active tab's row.
    void refresh_file_tree(ui::Context<VantorApp>& cx);
    void sync_tree_selection(ui::Context<VantorApp>& cx);

    // ---- the pane area's pointer work (pane_interactions.cpp)
    // A left press on tab (pane, index): activates it, or serves the
    // cross-sheet reference pick while a sheet edits a formula; arms a tab
    // drag unless the tab is temporary or the press is a double click.
    void press_tab(size_t pane, size_t index, bool temporary, ui::Point position, int click_count,
                   ui::Context<VantorApp>& cx);
    // A release over tab (pane, index): the pressed tab takes its place.
    // Always ends the drag.
    void drop_on_tab(size_t pane, size_t index, ui::Context<VantorApp>& cx);
    // A release over pane column `pane` after a started drag from another
    // pane: the tab joins its end. Returns whether a move was asked for.
    bool drop_on_pane(size_t pane, ui::Context<VantorApp>& cx);
    void begin_pane_divider_drag(size_t divider, float x, ui::Context<VantorApp>& cx);
    // The root element's pointer listeners. `window_width` is the
    // viewport's width.
    void root_mouse_move(ui::Point position, float window_width, ui::Context<VantorApp>& cx);
    void root_mouse_up(ui::Context<VantorApp>& cx);
    // One step of the tab strip: 120 px in `direction` (-1 or +1), kept in
    // 0..max_offset; then an auto-repeat (350 ms, then every 60 ms) for as
    // long as the generation stays and the offset still moves.
    void scroll_tab_strip(int direction, float max_offset, ui::Context<VantorApp>& cx);
    void stop_tab_scroll() { ++panes.tab_scroll_generation; }
    // One step without the repeat; whether the offset moved.
    bool step_tab_strip(int direction, float max_offset, ui::Context<VantorApp>& cx);
    void clear_error_log(ui::Context<VantorApp>& cx);

    // ---- macros (app_macros.cpp)
    // The macro panel's Run (`run_macros`): the whole script on the macro
    // thread, its messages pumped into the workspace until the run ends.
    void run_macro(ui::Context<VantorApp>& cx);
    // One pass of the pump: applies every message already queued.
    void pump_macro_ops(ui::Context<VantorApp>& cx);
    // Tools > Macros…: brings the Macros tab forward (in whichever pane
    // holds it) or adds it to the active pane, with the script editor over
    // the project's macro source.
    void open_macros_tab(ui::Context<VantorApp>& cx);
    // The panel's OK (an empty text) or Cancel (no text) to a question.
    void answer_macro_question(bool ok, ui::Context<VantorApp>& cx);
    // A new macro source (a project load, an edit): the functions found in
    // it, then the formula worker reloaded and the formulas calling the old
    // or new functions computed again. The same text changes nothing.
    void set_macro_source(std::string text, ui::Context<VantorApp>& cx);
    // Loads the script into the formula worker and gives every sheet its
    // host; a blank script or a failed load stops the worker and takes the
    // hosts away.
    void reload_formula_worker(const std::string& text, ui::Context<VantorApp>& cx);
    // The error card for a script the formula worker refused at its last
    // load (`macros.formula_load_error`); nothing when it loaded.
    void report_formula_load_error(ui::Context<VantorApp>& cx);
    // The formula cells of every sheet that call one of `names` (letter
    // case aside), and what reads them, computed again: a script function
    // just defined, changed or removed shows its new result.
    void recalc_script_callers(const std::vector<std::string>& names, ui::Context<VantorApp>& cx);
    // Hands the formula worker, when there is one, to a sheet's table;
    // called wherever a sheet's table is created.
    void attach_js_formula_host(const SheetHandle& sheet, ui::Context<VantorApp>& cx);
    // Takes the host away from every sheet.
    void detach_js_formula_hosts(ui::Context<VantorApp>& cx);
    // New Macro: "Macro n" (n = the project's macro records + 1) with its
    // function stub appended to the script, its record added, the functions
    // republished and the Macros tab shown.
    void new_macro(ui::Context<VantorApp>& cx);
    // The script editor's change: a text that differs from the source
    // becomes it (set_macro_source).
    void on_macro_editor_changed(ui::Context<VantorApp>& cx);
    // Every open sheet gets one shared list of the script's functions
    // (macros.discovered) for formula completion, and the project tree is
    // rebuilt.
    void publish_macro_functions(ui::Context<VantorApp>& cx);
    // Hands the script's macro functions (macros.discovered) to the sheet's
    // formula completion (macros/macro_function_docs.cpp); set_macro_source
    // publishes them to every sheet, attach_js_formula_host to a new one.
    void publish_macro_functions(const SheetHandle& sheet, ui::Context<VantorApp>& cx);

    // ---- sheet events (app_handlers_core.cpp)
    // Connects a sheet to this window: its inspector events, requests,
    // "Inspect" presses, ends of reference picks, cursor and editing events
    // and change notifications. Once per sheet: a second call for a sheet
    // already watched changes nothing.
    void watch_sheet(const SheetHandle& sheet, ui::Context<VantorApp>& cx);
    // The change observer of every watched sheet (sheet_observer.cpp): the
    // sheet's requests, the range picks and cross-sheet pointing, and the
    // propagation of content edits, in one fixed order.
    void on_sheet_changed(const SheetHandle& sheet, ui::Context<VantorApp>& cx);
    // Sets the sheet's range-pick mode when it differs; never notifies.
    void set_sheet_pick_flag(const SheetHandle& sheet, bool active, ui::Context<VantorApp>& cx);
    // The end of a pivot dialog's pick: every sheet left in pick mode goes
    // back to idle, also one the user left for another tab during the pick;
    // a sheet a formula is pointing into keeps its mode.
    void leave_pivot_pick_mode(ui::Context<VantorApp>& cx);
    // Enter on a sheet pointed at from another sheet's formula: commits
    // that formula through the pick's end; false when nothing is pointed.
    bool commit_cross_sheet_point(ui::Context<VantorApp>& cx);
    // The observer's step for content edits: once per change of the sheet's
    // change counter, the pivots sourced from it, the cross-sheet formulas
    // (a registry rebuild that re-evaluates them), the Papers using it, and
    // the end of a formula's pointing into another sheet; once per change of
    // its results counter (formula values landed), the pivots sourced from
    // it and the cross-sheet formulas.
    void propagate_sheet_edits(const SheetHandle& sheet, size_t pane, ui::Context<VantorApp>& cx);
    // Recomputes every pivot whose source sheet is the tab named `name`.
    void refresh_pivots_sourced_from(const std::string& name, ui::Context<VantorApp>& cx);
    void on_sheet_request(const SheetHandle& sheet, const datatable::SheetRequest& request,
                          ui::Context<VantorApp>& cx);
    void on_inspect_cell(const SheetHandle& sheet, const datatable::InspectCell& event, ui::Context<VantorApp>& cx);
    void on_point_mode_finished(const SheetHandle& sheet, const datatable::PointModeFinished& event,
                                ui::Context<VantorApp>& cx);
    void on_sheet_inspector_event(const SheetHandle& sheet, const datatable::InspectorEvent& event,
                                  ui::Context<VantorApp>& cx);
    void on_sheet_cursor_event(const SheetHandle& sheet, const datatable::CursorEvent& event,
                               ui::Context<VantorApp>& cx);
    void set_inspector_panel_open(bool open, ui::Context<VantorApp>& cx);
    // The active sheet's rules inside its selection; nothing without a
    // sheet or a selection, the view-only card on a view-only sheet.
    void clear_rules_in_selection(ui::Context<VantorApp>& cx);
    // "Sheet 2!B4": activates the sheet's tab and moves its cursor there.
    void go_to_sheet_reference(std::string_view reference, ui::Context<VantorApp>& cx);
    void open_cf_quick_modal(QuickRuleKind kind, ui::Context<VantorApp>& cx);
    // Opens the Custom Format dialog on a page with its starting code and
    // sample (sheet_actions.cpp); the active tab does not matter.
    void open_custom_format_modal(CustomFormatPage page, ui::Context<VantorApp>& cx);
    void open_text_to_columns(ui::Context<VantorApp>& cx);

    // ---- pivot tables (pivot_tables.cpp)
    // zorbel::NewPivot: the dialog shown with "New sheet" chosen; nothing
    // else of it is reset.
    void open_pivot_dialog(ui::Context<VantorApp>& cx);
    // The dialog's Create: closes it, then adds an empty pivot on a new
    // "Pivot Table n" sheet or at the anchor of the active sheet and
    // computes it; a refusal ("Anchor overlaps an existing pivot table")
    // is an Error card.
    void create_pivot_from_dialog(ui::Context<VantorApp>& cx);
    // The data-range pick button: the dialog hides and the active sheet
    // picks.
    void start_pivot_range_pick(ui::Context<VantorApp>& cx);
    // Recomputes one pivot of `target` from the first sheet tab named
    // exactly `source_sheet`; without that sheet or that pivot nothing
    // changes. An engine failure is kept in the pivot's state.
    void refresh_pivot(const SheetHandle& target, const std::string& pivot_id, const std::string& source_sheet,
                       ui::Context<VantorApp>& cx);
    // The pivot editor's change: the first sheet in a pane holding the id
    // recomputes that pivot.
    void on_pivot_edit(const std::string& pivot_id, ui::Context<VantorApp>& cx);
    // The Paper toolbar's "Present" for a Paper with rendered pages: the
    // first slide, full screen (remembered when this switched to it), the
    // overlay focused. Nothing for a Paper without pages.
    void start_presentation(const ui::Entity<TypstTab>& paper, ui::Window* window, ui::Context<VantorApp>& cx);
    // The pick strips' "Done" (keep) and "✕": the sheets leave pick mode
    // and the dialog shows again; "✕" throws the pick away.
    void end_pivot_pick(bool range, bool keep, ui::Context<VantorApp>& cx);
    // The Chart Theme picker (chrome/plot_theme_picker.cpp), for the default
    // plot theme (zorbel::OpenPlotThemePicker) or for the plot `plot_id` of
    // the active sheet of pane `pane` (the plot's "Theme…"). Nothing opens
    // while a picker is open; the plot's opener closes the context menu
    // first and opens nothing unless that pane shows a sheet. The picker
    // takes the keyboard.
    void open_plot_theme_picker(ui::Window* window, ui::Context<VantorApp>& cx);
    void open_plot_theme_picker_for_plot(size_t pane, uint64_t plot_id, ui::Window* window,
                                         ui::Context<VantorApp>& cx);
    // The dialog's own handlers (modal_pivot_view.cpp): close (✕, Cancel,
    // Escape) empties it but keeps where the card stands; the title bar's
    // drag; the "Insert to" choice; Create with what one render showed,
    // which does nothing when that render could not create.
    void close_pivot_modal(ui::Context<VantorApp>& cx);
    void begin_pivot_modal_drag(ui::Point pointer, ui::Context<VantorApp>& cx);
    void choose_pivot_new_sheet(ui::Context<VantorApp>& cx);
    void choose_pivot_existing_sheet(ui::Context<VantorApp>& cx);
    bool pivot_modal_key_down(std::string_view key, ui::Context<VantorApp>& cx);
    void create_pivot_from_modal(const modal_pivot::CreatePivotRequest& request, ui::Context<VantorApp>& cx);
    // The Cell field's pick request: the dialog hides and the active sheet
    // picks a cell.
    void begin_pivot_anchor_pick(ui::Context<VantorApp>& cx);

    // ---- SQL queries and result sheets (app_query.cpp)
    // The SQL bar's run: the active query tab's text, routed to its pinned,
    // matched or last target, runs there; local results open as "Temp n".
    void run_query(ui::Context<VantorApp>& cx);
    // The sheets SQL can read, in pane and tab order.
    std::vector<SheetSource> sheet_sources() const;
    platform::Result<QueryResult> run_local_query(std::string_view sql);
    void build_result_sheet(QueryResult result, std::string sql, std::optional<uint64_t> query_tab,
                            ui::Context<VantorApp>& cx);
    // A staged result file read into a data set on a background thread, by
    // the configured Spreadsheet mode limit; the window only opens it.
    static ui::Task<platform::Result<datatable::Dataset>> load_staged_result(ui::App& app, std::string path);
    // The loaded result as a new sheet named after `name`, or its failure
    // in the Errors tab ("Import failed").
    void load_result_into_sheet(platform::Result<datatable::Dataset> loaded, const std::string& name, std::string sql,
                                QueryOrigin origin, std::optional<uint64_t> query_tab, ui::Context<VantorApp>& cx);
    // Shows the query tabs, creating the first one when there is none.
    QueryTab& ensure_query_tab(ui::Context<VantorApp>& cx);
    QueryTab& add_query_tab(std::string text, std::optional<QueryTarget> pinned, std::optional<uint64_t> result_tab,
                            ui::Context<VantorApp>& cx);
    void set_sql_bar_open(bool open, ui::Context<VantorApp>& cx);
    // A result tab's query back in the SQL bar, pinned to where it ran.
    void open_sql_bar_with_query(size_t pane, size_t tab, float viewport_height, ui::Context<VantorApp>& cx);
    // "Go to result sheet": the tab with that id becomes active.
    void go_to_tab_id(uint64_t tab_id, ui::Context<VantorApp>& cx);
    // The query tab bar's "✕": the last tab stays; the active index keeps its
    // number (clamped). A query running for the closed tab goes on.
    void close_query_tab(size_t position, ui::Context<VantorApp>& cx);
    // The stop button: the query in flight under the query tab's id is
    // removed, its token cancelled and its staging paths released.
    void stop_query(uint64_t query_tab_id, ui::Context<VantorApp>& cx);
    // The picker's rows: the active tab's pin (none is Auto); the picker closes.
    void pick_query_target(std::optional<QueryTarget> target, ui::Context<VantorApp>& cx);
    // The names of the DuckDB-backed sheet tabs, which a query can read locally.
    std::vector<std::string> routable_sheet_names() const;

    // ---- stored connections (warehouse_modal.cpp)
    // The project tree's connection rows: by position in the connection list;
    // a position past the end does nothing.
    void reconnect_connection(size_t position, ui::Context<VantorApp>& cx);
    void edit_connection(size_t position, ui::Context<VantorApp>& cx);
    void delete_connection(size_t position, ui::Context<VantorApp>& cx);
    // "+ new connection": the dialog opens at its kind chooser.
    void open_new_connection_dialog(ui::Context<VantorApp>& cx);
    // The dialog's Save: seals the credentials, builds and installs the back
    // end, adds or replaces the connection and reads its schema.
    void save_connection_dialog(ui::Context<VantorApp>& cx);
    // The dialog's Test: the settings as typed, tried on their warehouse off
    // the UI thread; the answer lands in the dialog, which keeps its inputs.
    void test_connection_dialog(ui::Context<VantorApp>& cx);
    void close_connection_dialog(ui::Context<VantorApp>& cx);
    // The SQLite form's "Browse…": the desktop chooser's file becomes the
    // dialog's pending path.
    void pick_sqlite_path(ui::Context<VantorApp>& cx);

    // ---- data files (data_files.cpp)
    // By extension: csv and tsv to the CSV import dialog; json, jsonl,
    // ndjson and parquet to open_data_tab; anything else is probed for
    // encryption (the password prompt) and read as a project.
    void open_file_at_path(std::filesystem::path path, ui::Context<VantorApp>& cx);
    // Opens the CSV import dialog with the file's guessed delimiter and header.
    void prepare_csv_import(std::filesystem::path path, ui::Context<VantorApp>& cx);
    // A "Loading…" tab at once, filled by a background load of the file.
    void open_data_tab(std::filesystem::path path, ui::Context<VantorApp>& cx);
    // The dialog's Load: closes it and loads with its choices; nothing
    // without a pending import.
    void load_csv_import(ui::Context<VantorApp>& cx);
    void cancel_csv_import(ui::Context<VantorApp>& cx);

    // ---- projects (app_project_open.cpp: replacing the project; app_project.cpp: saving)
    // The one gate of every command that replaces the project: asks "Do you
    // want to save your changes?" when something is unsaved, then runs the
    // action (or drops it). `window` may be null: the window of this root
    // object is looked up.
    void confirm_unsaved_changes(ProjectAction action, ui::Window* window, ui::Context<VantorApp>& cx);
    void run_project_action(ProjectAction action, ui::Window* window, ui::Context<VantorApp>& cx);
    // One empty sheet "Sheet 1" in an untitled project with a fresh id.
    void new_project(ui::Context<VantorApp>& cx);
    // What New and Open both reset: the plot editor, the find bar, the
    // dialogs, prompts, menus and drags of the old project, its pending
    // requests and status text, and its folders.
    void reset_project_state(ui::Context<VantorApp>& cx);
    // Clears the collaboration binding and the SQL bar's query tabs.
    void reset_collab_and_query_state(ui::Context<VantorApp>& cx);
    // Records the path as recent and reads the file in the background; the
    // newest request's outcome replaces the workspace in one update. When
    // the project had no unsaved changes as the open was asked for
    // (`clean_when_asked`, else now), work done while the file is read is
    // asked about first ("Do you want to save your changes?").
    void open_project_at_path(std::filesystem::path path, std::optional<SecretText> password,
                              ui::Context<VantorApp>& cx, std::optional<bool> clean_when_asked = std::nullopt);
    // The read's outcome: the error card, or the project applied.
    void apply_loaded_project(ReadOutcome outcome, ui::Context<VantorApp>& cx);
    // The encrypted-file prompt's "Open" and Enter; its "Cancel".
    void submit_decrypt_prompt(ui::Context<VantorApp>& cx);
    void close_decrypt_prompt(ui::Context<VantorApp>& cx);
    // Files dropped on the window, each by its lower-cased extension.
    void open_dropped_files(const std::vector<std::string>& paths, ui::Context<VantorApp>& cx);
    // A file added to the project's resources.
    void add_resource_from_path(const std::filesystem::path& path, ui::Context<VantorApp>& cx);
    // The save panel (with its start folder and suggested name), then the
    // password dialog or the save.
    void open_save_panel(bool with_password, ui::Context<VantorApp>& cx);
    // The save panel's chosen path (`panel_asked`: the native panel, which
    // asked itself before a file of that name is replaced). A target the
    // panel did not ask about that holds another file is replaced only once
    // the user says so.
    void save_panel_chosen(const std::filesystem::path& chosen, bool with_password, ui::Context<VantorApp>& cx,
                           bool panel_asked = true);
    // The target, once it may be written: the password dialog or the save.
    void save_to_chosen_target(std::filesystem::path target, bool with_password, ui::Context<VantorApp>& cx);
    // The path becomes the project's file (the name its stem, the password
    // replaced) and the project is saved there.
    void save_project_as(std::filesystem::path path, std::optional<SecretText> password, ui::Context<VantorApp>& cx);
    // The password dialog's "Save" and Enter; its "Cancel".
    void confirm_encrypted_save(ui::Context<VantorApp>& cx);
    void close_save_password_dialog(ui::Context<VantorApp>& cx);
    // Clears the dirty flag and every sheet's unsaved edits.
    void mark_project_saved(ui::Context<VantorApp>& cx);
    // The window's project as the collector reads it.
    projectdef::ProjectWindowState project_window_state(ui::App& app) const;
    // Collects the project and writes it in the background; the task ends
    // true once the file is written. A failure shows "Save failed: " and
    // makes the project unsaved again.
    // Without `with_password` the file is written in the clear whatever the
    // project's password (a copy for a server that opens it itself).
    ui::Task<bool> write_project_to_path(std::filesystem::path path, bool take_snapshot, ui::Context<VantorApp>& cx,
                                         bool with_password = true);
    // Adds the path to the recent projects, newest first.
    void record_recent_project(const std::filesystem::path& path, ui::Context<VantorApp>& cx);

    // ---- the window's keys and the find bar (window_keys.cpp)
    // The key-down listener of "app-root": true when a step acted and the
    // key stops there.
    bool handle_window_key(const ui::Keystroke& key, ui::Window* window, ui::Context<VantorApp>& cx);
    // Enter or Backspace or typing into the pivot filter search; whether
    // the key was used.
    bool pivot_filter_search_key(std::string_view key, std::optional<std::string_view> typed, bool ctrl);
    // Commits the first plain cell edit in progress and moves its cursor
    // as `key` does in the grid (Tab right, Enter down, Shift backwards);
    // false when no sheet edits a cell.
    bool commit_pending_edit(const ui::Keystroke& key, ui::Context<VantorApp>& cx);
    // Opens the bar (or re-targets an open one): the inputs made once, the
    // query prefilled from a single selected cell's text when the bar was
    // closed, the search input focused and the search run.
    void open_find_bar(bool replace, ui::Window* window, ui::Context<VantorApp>& cx);
    // Closes the bar: the query, the text matches and the sheets' hits
    // cleared; the inputs keep their texts.
    void close_find_bar(ui::Context<VantorApp>& cx);
    // Searches the query again with the current options on the active tab
    // (a Data View sheet in the background); nothing while closed. A search
    // resets the sheet's current hit, and keeps a text's current match
    // within the new count.
    void refresh_find_matches(ui::Context<VantorApp>& cx);
    // The open flag of the active sheet (its hits painted); false also
    // clears its hits. Nothing on other tabs.
    void set_sheet_find_active(bool active, ui::Context<VantorApp>& cx);
    // The text input a find in the active tab searches: an editor's running
    // find request, a code editor's, a Paper's source, the licence notices'
    // view; none for sheets and the error log.
    std::optional<widgets::TextTarget> find_text_target() const;
    // The searched text of the active tab (the error log's lines joined by
    // "\n"); none on a sheet, without a tab or a licence view.
    std::optional<std::string> text_target_text() const;
    // The bar's search of the query in the text target, the matches shown
    // as highlights; nothing without a text.
    void search_text_target(ui::Context<VantorApp>& cx);
    // The search of a pattern as typed (up to 1,000 matches, index 0, no
    // highlights); whether it found any.
    bool search_text_target_pattern(std::string_view pattern, ui::Context<VantorApp>& cx);
    // The highlights and the text matches removed.
    void clear_text_matches(ui::Context<VantorApp>& cx);
    // Where the current match stands after stale matches were found again:
    // just before the first match after the selection (a forward step lands
    // on it), just after the last one before it (a backward step), or on the
    // first one from the selection's start.
    enum class MatchPlacement : uint8_t { BeforeNext, AfterPrevious, AtSelection };
    // When the target's text was edited since its matches were found, finds
    // them again by the search that found them and places the current one
    // around the selection; true then.
    bool refresh_stale_text_matches(MatchPlacement placement, ui::Context<VantorApp>& cx);
    // The counter's values for the active tab: the match count, the current
    // match (from 0) and whether the search stopped at its limit.
    struct FindCount {
        uint64_t count = 0;
        uint64_t index = 0;
        bool capped = false;
    };
    FindCount find_match_count() const;
    // Steps to the next match, wrapping to the first (F3, the bar's next
    // button, Enter in the search input); a search input that had the focus
    // keeps it and the next plain key goes to the grid.
    void goto_find_match(ui::Window* window, ui::Context<VantorApp>& cx);
    // Steps to the previous match, wrapping to the last (Shift+F3).
    void select_find_match(ui::Window* window, ui::Context<VantorApp>& cx);
    void step_find_match(bool backward, ui::Window* window, ui::Context<VantorApp>& cx);
    // One step through the text matches: selected, highlighted, scrolled to
    // and focused in the target; the index moves even without a target.
    void next_text_match(ui::Window* window, ui::Context<VantorApp>& cx);
    void prev_text_match(ui::Window* window, ui::Context<VantorApp>& cx);
    // The search input gets the focus back after a step that started there.
    void restore_find_focus(bool had_focus, ui::Window* window, ui::Context<VantorApp>& cx);
    // A code editor's step, also with the bar closed: without matches the
    // last text query is searched again as a pattern.
    void find_step(bool forward, ui::Window* window, ui::Context<VantorApp>& cx);
    // A code editor's "search this text": the bar opened on it, the match at
    // or after the caret taken, then one step.
    void find_text(std::string_view text, bool forward, ui::Window* window, ui::Context<VantorApp>& cx);
    // A code editor's command-line request on the current text target.
    void run_editor_command(EditorCommand command, ui::Window* window, ui::Context<VantorApp>& cx);
    // A code editor's pending find requests, run with that editor's input as
    // the text target.
    void on_find_input_event(const widgets::TextTarget& input, std::optional<FindStepRequest> step,
                             std::optional<EditorCommand> command, ui::Window* window, ui::Context<VantorApp>& cx);
    // The events of a Paper's or the script's code editor: its vim layer's
    // command line, search requests and steps go to the find machinery over
    // `input`; a mode change asks for a render.
    void on_code_editor_event(const widgets::TextTarget& input, const code_editor::CodeEditorEvent& event,
                              ui::Context<VantorApp>& cx);
    // The open bar searches a newly activated tab or pane again, with the
    // same query and options (checked as each frame begins).
    void follow_find_to_active_tab(ui::Context<VantorApp>& cx);
    // The typing's search, 50 ms after the last change of the search text.
    void schedule_find_search(ui::Context<VantorApp>& cx);
    // The bar's "Load into memory": the active sheet turned into an
    // in-memory sheet; a refusal is shown on a Warning card.
    void find_bar_load_into_memory(ui::Context<VantorApp>& cx);
    // The search input's capture-phase key: after a step, a plain key
    // moves the focus to the searched target and goes nowhere; true when it
    // did.
    bool find_bar_hand_back_key(const ui::Keystroke& key, ui::Window& window, ui::Context<VantorApp>& cx);
    // Ctrl+O: the desktop's open dialog, else the in-window path prompt.
    void show_open_dialog(ui::Window* window, ui::Context<VantorApp>& cx);
    void show_open_path_prompt(ui::Window* window, ui::Context<VantorApp>& cx);
    // The path prompt asking where a chart goes, when no save dialog can be
    // shown; prefilled with the home folder's "chart.svg" or "chart.png".
    void show_chart_export_prompt(PendingChartExport chart, ui::Context<VantorApp>& cx);
    // The prompt's Enter or "open-path-ok": the typed path opened.
    void submit_open_path(ui::Context<VantorApp>& cx);
    void cancel_open_path(ui::Context<VantorApp>& cx);

    // ---- tab folders (tab_folders.cpp)
    // Files the tab into the folder (none: back to the top of its section).
    void set_tab_folder(uint64_t tab_id, std::optional<std::string> folder, ui::Context<VantorApp>& cx);
    // The folder's row becomes a rename input holding its shown name.
    void begin_folder_rename(bool for_papers, std::string path, ui::Window& window, ui::Context<VantorApp>& cx);
    // The input's outcome: a new last level for the folder and everything
    // filed below it, spaces around it dropped; a blank text abandons the
    // rename, a "/" or a sibling's name is refused with a card.
    void finish_folder_rename(const std::string& typed, ui::Context<VantorApp>& cx);

    // ---- warehouse refreshes (warehouse_refresh.cpp)
    // The tab menu's "Refresh query" on the tab it was opened on: the same
    // SQL again on the origin's connection, the data replaced in place.
    void refresh_query_result(size_t pane, size_t index, uint64_t tab_id, ui::Context<VantorApp>& cx);
    // Reads the connection's schema into its cache; nothing without a back end.
    void refresh_warehouse_schema(uint64_t connection_id, ui::Context<VantorApp>& cx);

    // ---- sheet mode toggle (mode_toggle.cpp)
    // The tab menu's "ctx-toggle-mode" for the tab it was opened on, while
    // (pane, index) still names the tab with `tab_id`.
    void toggle_sheet_mode(size_t pane, size_t index, uint64_t tab_id, ui::Context<VantorApp>& cx);
    // Removes the Data View file of a tab (on conversion back or release).
    void release_data_view_file(uint64_t tab_id);

    // ---- plot editor (plot_editor.cpp), chart insertion (chart_insert.cpp),
    // chart export (chart_export.cpp)
    PlotEditor plot_editor;
    // Opens the editor on the plot: its text into the source editor and the
    // builder; the undo ring, form caches, pick and queued text of the
    // previous plot are dropped. An id no sheet of the pane holds still
    // becomes the active plot, with an empty text.
    void open_plot_editor(size_t pane, uint64_t plot_id, ui::Context<VantorApp>& cx);
    // Stores `text` as the active plot's source (also when it does not
    // parse) and renders it; nothing without a live active plot.
    void commit_source_str_to_plot(std::string text, ui::Context<VantorApp>& cx);
    // Undo's first step while the plot editor is open with builder changes
    // to take back: the newest ring entry becomes the builder and the
    // plot's source. False (nothing done) otherwise.
    bool undo_plot_editor(ui::Context<VantorApp>& cx);
    // The edited plot's text was replaced from outside the editor (the
    // assistant's plot update, a collaborator's edit): the editor takes it
    // as it would on opening the plot, so that its next edit builds on the
    // new text. A title commit still waiting is dropped; other plots are
    // left alone.
    void follow_replaced_plot_text(uint64_t plot_id, ui::Context<VantorApp>& cx);
    // Commits the source editor's text (`pending_source` without one).
    void commit_source_to_plot(ui::Context<VantorApp>& cx);
    // The builder's plot text into the source editor, then committed.
    void regenerate_source_from_builder(ui::Context<VantorApp>& cx);
    // A builder edit still waiting for the typing pause reaches its plot now.
    void commit_waiting_builder_edit(ui::Context<VantorApp>& cx);
    // Ends every sheet's range pick (its `range_pick_active`).
    void clear_plot_focus(ui::Context<VantorApp>& cx);
    // Every project sheet tab with a data set of at least one column.
    SheetColumnCatalogue sheet_column_catalogue() const;
    // The plot editor panel's open flag and slide target.
    void set_plot_editor_open(bool open, ui::Context<VantorApp>& cx);
    // A builder field's new value: builder updated, its text regenerated and
    // committed.
    void apply_builder_field_value(size_t layer, const std::string& key, std::string value,
                                   ui::Context<VantorApp>& cx);
    // The range picker's confirm: its text into the pick target's field.
    void confirm_range_pick(ui::Context<VantorApp>& cx);
    // A picked range into the pick target's field: a text header above the
    // range becomes the x or y label and the range starts a row lower.
    void apply_picked_range(std::string text, ui::Context<VantorApp>& cx);
    // The panel's close button: panel closed, pick dropped on every sheet,
    // focus back to the active sheet.
    void close_plot_editor(ui::Context<VantorApp>& cx);
    // A builder field's range input asks for a pick: the picker opens at
    // (300, 220) with the field's text and the active sheet picks.
    void request_range_pick(std::string key, size_t layer, ui::Context<VantorApp>& cx);
    // The panel cards of a figure (plots/plot_form_handlers.cpp), by panel
    // index i and layer index j as the card was rendered; an index that no
    // longer exists changes nothing, but the commits still run. Moves and
    // deletions of a panel's layers, and deletions of panels, drop every
    // builder text field, so no field keeps the text of what moved away.
    void toggle_panel_layer_expanded(size_t i, size_t j, ui::Context<VantorApp>& cx);
    void toggle_panel_layer_visible(size_t i, size_t j, ui::Context<VantorApp>& cx);
    void toggle_panel_layer_header(size_t i, size_t j, ui::Context<VantorApp>& cx);
    void move_panel_layer_up(size_t i, size_t j, ui::Context<VantorApp>& cx);
    void move_panel_layer_down(size_t i, size_t j, ui::Context<VantorApp>& cx);
    // One undo step, then the layer removed.
    void delete_panel_layer(size_t i, size_t j, ui::Context<VantorApp>& cx);
    // The panel that receives new marks (stored unchecked).
    void activate_panel(size_t i, ui::Context<VantorApp>& cx);
    // Activates the panel and collapses or expands its card.
    void toggle_panel_collapsed(size_t i, ui::Context<VantorApp>& cx);
    // One undo step, then the panel removed: one panel left becomes the
    // plot itself, none leaves the plot without a layout, and otherwise
    // the active index is kept within the panels (0 when none was active).
    void delete_panel(size_t i, ui::Context<VantorApp>& cx);
    // While a range pick is open: the selection of `sheet`, the active
    // sheet of pane `pane`, proposed as the picker's text when it differs
    // from the one proposed last (or shown when the pick opened).
    void propose_picked_range(const SheetHandle& sheet, size_t pane, ui::Context<VantorApp>& cx);
    // While the panel is open on the active sheet `sheet`: x and y labels
    // follow the header cells above the builder's ranges, never replacing
    // a label the user typed. Called by the sheet change observer.
    void apply_live_axis_labels(const SheetHandle& sheet, ui::Context<VantorApp>& cx);
    // Insert Chart: a points plot of the selected columns on the active
    // sheet (a new sheet when none is active), opened in the plot editor.
    void insert_chart(ui::Context<VantorApp>& cx);
    // A new 600 × 400 plot of `text` on `sheet` at its place for new plots,
    // rendered, opened in the plot editor with its source committed, and
    // the builder scrolled to its end.
    void place_new_plot(const SheetHandle& sheet, const std::string& text, ui::Context<VantorApp>& cx);
    // The active sheet's selected columns as plot ranges (at most five).
    std::vector<std::string> selected_column_refs() const;
    // The sheet's export request, when it has one, taken and served:
    // the chart's SVG, the save dialog, the file written.
    void take_chart_export_request(const SheetHandle& sheet, ui::Context<VantorApp>& cx);
    void start_chart_export(const SheetHandle& sheet, uint64_t plot_id, datatable::ChartFormat format,
                            ui::Context<VantorApp>& cx);

    // The Export Chart dialog (plots/chart_export.cpp). Either format
    // closes it first, then asks for a folder and writes "chart.svg" or
    // "chart.png" there (the chart rasterised at its size, a side of 0
    // taken as 1); nothing happens for a request without SVG, a cancelled
    // prompt stays silent, and a failed prompt, rasterisation or write
    // shows "Export failed". The title bar's press starts a drag of the
    // card; the close controls only close it.
    void export_chart_svg(const ChartExportRequest& request, ui::Context<VantorApp>& cx);
    void export_chart_png(const ChartExportRequest& request, ui::Context<VantorApp>& cx);
    void begin_chart_export_drag(ui::Point pointer, ui::Context<VantorApp>& cx);
    void close_chart_export(ui::Context<VantorApp>& cx);

    // The hosted collaboration server following its settings after a change
    // of the configuration (app/app_hosting.cpp): started, restarted without
    // a question, or stopped, in the host window only.
    void apply_collab_server_settings(ui::Context<VantorApp>& cx);
    // The checks of a start, then the start thread and the task that takes
    // its outcome.
    void start_hosted_collab_server(const HostingSettings& settings, ui::Context<VantorApp>& cx);
    // The host joins its own fresh server: the check on a thread of its
    // own, then the sign-in.
    void host_self_connect(ui::Context<VantorApp>& cx);
    // The project tree panel: its tree, the menus its rows anchor and the
    // server listing it shows (panes/file_tree_state.h).
    FileTreePanel file_tree;
    // File ▸ Print (actions/print_sheet.h): the active sheet as one HTML
    // document to the default printer; a failure is the warning card
    // "Printing failed". The sink is CUPS unless a test set its own; the
    // last printout's private file stays until the next print or the
    // window's end.
    void print_active_sheet(ui::Context<VantorApp>& cx);
    // The filter popup of the pivot editor's filter chips
    // (actions/pivot_filter.h), on `pivot_editor.pivot_filter_search`: the chip's toggle
    // opens it with its values (or closes it), "Done" closes it; "(Select
    // all)" (de)selects the values the search leaves visible and may make
    // the filter inactive again, a value row (de)selects one value and
    // never does, "Clear filter" deactivates the filter. Each edit is
    // stored in the pivot's sheet and the pivot recomputed; without the
    // editor's pivot or the filter nothing happens.
    void toggle_filter_popup(size_t filter, ui::Context<VantorApp>& cx);
    void close_filter_popup(ui::Context<VantorApp>& cx);
    void on_filter_select_all(size_t filter, bool drawn_checked, ui::Context<VantorApp>& cx);
    void on_filter_value_toggle(size_t filter, const std::string& value, bool drawn_checked,
                                ui::Context<VantorApp>& cx);
    void on_filter_clear(size_t filter, ui::Context<VantorApp>& cx);
    void apply_pivot_filter(const SheetHandle& sheet, const std::string& id, datatable::PivotConfig config,
                            ui::Context<VantorApp>& cx);

private:
    // A new active sheet tab in its loading state under a unique form of
    // `wished`, the sheet counter advanced; its id goes to `tab_id`.
    SheetHandle begin_loading_tab(const std::string& wished, uint64_t& tab_id, ui::Context<VantorApp>& cx);
    // After a tab leaves its pane: formula bars, dirty flag, registries and
    // the project tree.
    void after_tab_removed(const std::optional<size_t>& removed_pane, ui::Context<VantorApp>& cx);
    // "Sheet n" / "Paper n" for the first counter value whose name no open
    // or closed tab holds.
    std::string next_default_name(const char* prefix, uint64_t& counter, bool increment_first);

    ui::Task<void> tab_scroll_task_;

    struct SheetWatch {
        WeakSheet sheet;
        std::vector<ui::Subscription> connections;
    };
    std::unordered_map<uint64_t, SheetWatch> sheet_watches_;

    // Other sheets' formulas that follow a structural edit of the sheet they
    // name (app_handlers_core.cpp): each moved cell with its texts before
    // and after, kept per step of the edited sheet so that Undo and Redo of
    // the step take them back and put them again.
    struct FollowedFormula {
        WeakSheet sheet;
        datatable::Cell cell;
        std::string before;
        std::string after;
    };
    // A defined name of the project naming the edited sheet, by its
    // position in the project's list, with its formula before and after.
    struct FollowedName {
        size_t index = 0;
        std::string before;
        std::string after;
    };
    // Another sheet's validation rules, links and plot texts naming the
    // edited sheet: each map before and after it followed (none when it did
    // not change), each changed plot text by its plot's id.
    struct FollowedSheetParts {
        WeakSheet sheet;
        std::shared_ptr<const datatable::ValidationRules> rules_before, rules_after;
        std::shared_ptr<const datatable::HyperlinkMap> links_before, links_after;
        std::vector<datatable::PlotTextChange> plot_texts;
        // The rectangles of its pivots that read the edited sheet.
        std::vector<PivotSourceChange> pivot_sources;
        bool empty() const { return !rules_after && !links_after && plot_texts.empty() && pivot_sources.empty(); }
    };
    struct FollowedStep {
        std::weak_ptr<const datatable::StructureSnapshot> step;
        std::vector<FollowedFormula> formulas;
        std::vector<FollowedName> names;
        std::vector<FollowedSheetParts> parts;
        bool applied = true;
    };
    static FollowedSheetParts followed_rules_and_links(const DataTable& t, const formula::AxisEdit& edit,
                                                       std::string_view sheet);
    static void apply_followed_parts(DataTable& t, const FollowedSheetParts& parts, bool put_back);
    // `reported`: the edit was this window's own on a shared sheet; the
    // formulas it moves on the other shared sheets are sent as their texts.
    void follow_structure_edit(const SheetHandle& edited, const formula::AxisEdit& edit, bool reported,
                               ui::Context<VantorApp>& cx);
    void follow_structure_step(const SheetHandle& edited, const datatable::sheet_request::StructureStep& step,
                               ui::Context<VantorApp>& cx);
    // By the edited sheet's entity id: the last edit's moves until its step
    // is recorded, and the recorded steps.
    std::unordered_map<uint64_t, std::vector<FollowedFormula>> followed_pending_;
    std::unordered_map<uint64_t, std::vector<FollowedName>> followed_pending_names_;
    std::unordered_map<uint64_t, std::vector<FollowedSheetParts>> followed_pending_parts_;
    std::unordered_map<uint64_t, std::vector<FollowedStep>> followed_steps_;

public:
    // ---- the licence notices tab (chrome/licence_notices.cpp)
    // The view of the notices is `chrome.licenses_view`.
    // Brings the active pane's "Third-Party Licenses" tab forward, or adds
    // it there.
    void open_licenses_tab(ui::Window* window, ui::Context<VantorApp>& cx);

    // ---- Papers' preview, export and formatting (papers/paper_refresh.cpp)
    // The compile, PDF export and formatter behind them are
    // `papers.paper_services` (fakes in tests).
    // A refresh of the Paper after the debounce, replacing (cancelling) a
    // pending one.
    void schedule_paper_refresh(const ui::Entity<TypstTab>& paper, ui::Context<VantorApp>& cx);
    // The prelude built now and the compile started; its outcome lands in
    // the Paper unless a newer compile's outcome is shown already.
    void refresh_paper_preview(const ui::Entity<TypstTab>& paper, ui::Context<VantorApp>& cx);
    // Schedules a refresh of every Paper in the panes whose last prelude
    // drew from the sheet of exactly that name.
    void refresh_papers_using_sheet(const std::string& sheet_name, ui::Context<VantorApp>& cx);
    // After a sheet tab got or lost a name (a rename, a close): the same for
    // every Paper in the panes that drew from that name or whose text
    // mentions it, so that its references find what the name means now.
    void refresh_papers_naming_sheet(const std::string& sheet_name, ui::Context<VantorApp>& cx);
    // A sheet first seen under a name: the same for every Paper whose text
    // mentions the name but that did not find the sheet at its last refresh.
    void refresh_papers_awaiting_sheet(const std::string& sheet_name, ui::Context<VantorApp>& cx);
    // The Paper editor's change: the project marked changed, a refresh
    // scheduled.
    void on_paper_text_changed(const ui::Entity<TypstTab>& paper, ui::Context<VantorApp>& cx);
    // Every Paper of the panes, then of the closed tabs: (virtual path, text).
    std::vector<std::pair<std::string, std::string>> paper_virtual_files() const;
    // Every project resource: (virtual path, bytes).
    std::vector<std::pair<std::string, typst_doc::SharedBytes>> resource_files() const;
    // The Paper's prelude and text joined, with the project's Papers and
    // resources; the prelude's length and what it reported go to the two
    // out-parameters when given. Plots are drawn with `plot_theme`.
    PaperCompileJob paper_compile_job(const TypstTab& paper, const PlotThemeSetting& plot_theme,
                                      size_t* prelude_length = nullptr,
                                      std::vector<std::string>* referenced = nullptr,
                                      std::vector<typst_doc::PaperDiagnostic>* warnings = nullptr) const;
    // Export of the active Paper as PDF or as Typst source through the save
    // dialog; nothing when the active tab is no Paper.
    void export_active_paper(bool as_pdf, ui::Context<VantorApp>& cx);
    // The chosen path's export: inputs as captured at the command, written
    // through a temporary file; failures on Error cards.
    static ui::Task<void> run_paper_export(WeakApp self, ui::App& app, bool as_pdf, PaperCompileJob job,
                                           std::filesystem::path path);
    // zorbel::FormatDocument on the active Paper.
    void format_active_paper(ui::Context<VantorApp>& cx);

    // ---- the hyperlink popover (actions/hyperlink_popover.cpp)
    // Its inputs while it is open are `actions.hyperlink_inputs`.
    // "OK" and Enter: the typed link stored for the cell (an empty one
    // removes its link), the cell's text written when it should change,
    // the popover closed. Nothing while it is closed.
    void apply_hyperlink_popover(ui::Context<VantorApp>& cx);
    // Escape: closed, nothing changed.
    void close_hyperlink_popover(ui::Context<VantorApp>& cx);
    // "Remove": the cell's link removed (one undo step), the popover closed.
    void remove_popover_link(ui::Context<VantorApp>& cx);
    // The stored link's line: followed as a Ctrl+click follows it, the
    // popover closed.
    void follow_popover_link(const std::string& target, ui::Context<VantorApp>& cx);

    // Project resources (project/app_resources.cpp). Add, rename and delete
    // change `project.kept.resources` and then hand the list to the Papers'
    // file sets, the tree, the dirty flag and the session's peers.
    // `add_resource` returns the name the file was given.
    std::string add_resource(const std::string& name, std::string bytes, ui::Context<VantorApp>& cx);
    // False, changing nothing, when `name` cannot name a resource (blank,
    // "." or "..").
    bool rename_resource(size_t index, const std::string& name, ui::Context<VantorApp>& cx);
    void delete_resource(size_t index, ui::Context<VantorApp>& cx);
    // Every live consumer's file set replaced by `resource_files()`; dead
    // ones leave the registry.
    void broadcast_resource_files();
    // Every open Paper re-rendered (debounced).
    void refresh_open_papers(ui::Context<VantorApp>& cx);
    void propagate_resource_change(ui::Context<VantorApp>& cx);
    // The Paper editors' language service states these fill are
    // `papers.resource_consumers`.

};

using AppHandle = ui::Entity<VantorApp>;
using WeakApp = ui::WeakEntity<VantorApp>;

// The dialog's anchor field asks to pick a cell on the grid: the dialog
// hides and the active sheet picks. False when the root object is gone.
bool start_pivot_anchor_pick(const WeakApp& app, ui::App& ui_app);

// A new window root object.
inline AppHandle new_app_state(ui::App& app) { return app.new_entity<VantorApp>(VantorApp::create); }

}  // namespace vantorix
