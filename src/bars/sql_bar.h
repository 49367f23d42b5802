// The SQL bar's state in a window: its query tabs (each an editor with the
// query text, where it is pinned to run, where it last ran and the tab of
// its latest result), the warehouse connections, the views the local query
// database holds for the sheets, and the temporary files of sheets turned
// into Data Views. The bar itself is drawn by `render_sql_bar`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "code-editor/vim.h"
#include "datatable/dataset/temp_files.h"
#include "platform/core/result.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "duckdb-lsp/sql_completion.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/text_input.h"
#include "src/query/local_query.h"
#include "src/query/sql_routing.h"
#include "src/query/warehouse_modal.h"

namespace vantorix {

class VantorApp;

// The Parquet file behind a sheet turned into a Data View:
// "zorbel-<window>-<tab>-<process>.parquet", created exclusively (mode 0600) in the
// user's private temporary folder and removed with this handle.
class DataViewFile {
public:
    static platform::Result<std::shared_ptr<DataViewFile>> create(uint64_t window_id, uint64_t tab_id);
    DataViewFile(const DataViewFile&) = delete;
    DataViewFile& operator=(const DataViewFile&) = delete;
    ~DataViewFile();
    const std::filesystem::path& path() const { return path_; }

private:
    explicit DataViewFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

struct QueryTab {
    uint64_t id = 0;
    // "Query <id>" for new tabs.
    std::string name;
    ui::Entity<widgets::CodeInput> editor;
    // Where the tab is pinned to run; none is Auto (routed by its text).
    std::optional<QueryTarget> pinned_target;
    // The match chosen when routing finds several: where the tab last ran.
    std::optional<QueryTarget> last_target;
    std::optional<uint64_t> result_tab;
    // Where the text would run, as the routing badge shows it; written only
    // by the routing step while the tab is active, absent while pinned.
    std::optional<RouteOutcome> routing_outcome;
    // The editor's changes: a text that differs from the last save's marks
    // the project changed.
    ui::Subscription text_events;
};

// The sheets and their columns the macro editor's completion offers; the
// routing step refills it from the SQL catalogue's sheets.
struct MacroSheetCatalog {
    mutable std::shared_mutex lock;
    std::vector<std::string> sheet_names;
    std::vector<std::pair<std::string, std::vector<std::string>>> sheet_columns;
};

struct SqlState {
    std::vector<QueryTab> query_tabs;
    // An index past the end means the last tab.
    size_t active_query_tab = 0;
    uint64_t next_query_tab_id = 1;
    std::vector<WarehouseConnection> connections;
    // Numbers the sheets of warehouse results; saved with the project.
    uint32_t warehouse_query_counter = 0;
    // Asks the bar to show its warehouse picker.
    bool warehouse_picker_open = false;
    // The active tab's id and the fingerprint of the last routing refresh
    // that changed anything (keyed by the tab, not its position, so a tab
    // moving into a closed tab's place gets its own outcome).
    std::optional<std::pair<uint64_t, uint64_t>> routing_memo;
    // Routing refreshes that changed something (each asks for one render).
    uint64_t routing_rebuilds = 0;
    // The completion catalogue every query editor's service reads.
    duckdb_lsp::SharedSqlCatalog catalog = std::make_shared<duckdb_lsp::SqlCatalog>();
    std::shared_ptr<MacroSheetCatalog> macro_sheets = std::make_shared<MacroSheetCatalog>();
    // The connection dialog.
    WarehouseModalState modal;
    // Numbers the "Temp n" sheets of local results; never reset.
    uint64_t temp_sheet_counter = 0;
    SheetViews sheet_views;
    // The Parquet files of sheets turned into Data Views, by tab id; each
    // is removed when its sheet goes back to Spreadsheet mode, its tab is
    // released or the window closes.
    std::vector<std::pair<uint64_t, std::shared_ptr<DataViewFile>>> temp_data_view_files;
    // The query editors' vim emulation (one for every tab), fed by
    // `on_sql_editor_key_down` while the code editors' vim setting is on.
    // `vim_insert_before_frame`: Insert mode began after the window's last
    // frame, whose key context for the editor still takes no text.
    code_editor::VimState sql_vim;
    bool vim_insert_before_frame = false;
    bool bar_open = false;
    // Logical pixels; 0 until first set.
    float bar_height = 0;
    float bar_progress = 0;
    // Reads where a text runs, and starts warehouse queries; tests put
    // fakes here.
    std::function<RouteOutcome(const std::vector<std::string>&, const std::vector<WarehouseConnection>&, std::string_view)>
        router = route_sql;
    QueryDispatcher dispatcher = dispatch_query;
    SchemaIntrospector introspector = introspect_schema;

    // The effective active tab (the last one when the index is past the
    // end); none without tabs.
    QueryTab* active_tab() {
        return query_tabs.empty() ? nullptr : &query_tabs[std::min(active_query_tab, query_tabs.size() - 1)];
    }
    const QueryTab* active_tab() const {
        return query_tabs.empty() ? nullptr : &query_tabs[std::min(active_query_tab, query_tabs.size() - 1)];
    }
    // The tabs' queries as the project file keeps them, by tab id, empty
    // ones left out: what the unsaved test compares with the last save's.
    std::vector<std::pair<uint64_t, std::string>> typed_queries() const;
};

// The height the bar opens at the first time: 20 % of the viewport, within
// 80 and 600 logical pixels.
float default_sql_bar_height(float viewport_height);

// The SQL bar: the query tabs ("sql-qtab-<i>", each with its close button
// "sql-qtab-close-<i>", and the add button "sql-qtab-add"), the routing badge
// ("sql-routing-badge"), the warehouse picker ("warehouse-picker-button" and
// its panel "warehouse-picker-panel"), the run button that is a stop button
// while the tab's query runs ("sql-run-btn"), the button to the latest
// result ("sql-bar-goto-result") and the active tab's editor ("sql-editor").
// Ctrl+Enter in the editor, Shift+Enter or Ctrl+Shift+Enter anywhere in the
// bar and a click on the run button each run the query once; Enter alone
// adds a line. With the code editors' vim setting on, the editor sits in
// "sql-editor-vim", whose keys go to the vim emulation first, and an open
// vim command line shows under it. Every render queues the routing step.
ui::AnyElement render_sql_bar(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

// A key pressed in the active query editor while the vim setting is on,
// seen before the editor: the vim emulation takes it first, the editor's
// cursor follows the mode, and a search step or command line request it
// queued runs on that editor. The run chords go on to the bar's bindings
// unless the vim command line is open. Nothing without a query tab.
void on_sql_editor_key_down(VantorApp& state, const ui::KeyDownEvent& ev, ui::Window& window,
                            ui::Context<VantorApp>& cx);

// The SQL editor of one query tab, whose completions come from the window's
// catalogue.
ui::Entity<widgets::CodeInput> new_query_editor(ui::App& app, const duckdb_lsp::SharedSqlCatalog& catalog);

// The routing step (deferred by every render of the bar): the active tab's
// routing outcome, the completion catalogue of its scope and the macro
// editor's sheets, rebuilt only when the route or the scope's inputs moved.
// Returns whether it changed anything (and asked for a render).
bool refresh_routing(VantorApp& state, ui::Context<VantorApp>& cx);

// The badge's text for a tab: "Auto" routes, pins and their targets.
std::string routing_badge_text(const VantorApp& state, const QueryTab& tab);

// The bar's key context and its Shift+Enter bindings (once per app).
inline constexpr const char* kSqlBarContext = "SqlBar";
void register_sql_bar_bindings(ui::App& app);

}  // namespace vantorix
