// The SQL bar's state in a window: its query tabs (each an editor with the
// query text, where it is pinned to run, where it last ran and the tab of
// its latest result), the warehouse connections, the views the local query
// database holds for the sheets, and the temporary files of sheets turned
// into Data Views. The bar itself is drawn by `render_sql_bar`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datatable/dataset/temp_files.h"
#include "platform/core/result.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/text_input.h"
#include "src/query/local_query.h"
#include "src/query/sql_routing.h"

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
    ui::Entity<widgets::TextInput> editor;
    std::optional<QueryTarget> pinned_target;
    std::optional<QueryTarget> last_target;
    std::optional<uint64_t> result_tab;
    // The editor's Ctrl+Enter, for the life of the tab.
    ui::Subscription enter_subscription;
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
    // Numbers the "Temp n" sheets of local results; never reset.
    uint64_t temp_sheet_counter = 0;
    SheetViews sheet_views;
    // The Parquet files of sheets turned into Data Views, by tab id; each
    // is removed when its sheet goes back to Spreadsheet mode, its tab is
    // released or the window closes.
    std::vector<std::pair<uint64_t, std::shared_ptr<DataViewFile>>> temp_data_view_files;
    bool bar_open = false;
    // Logical pixels; 0 until first set.
    float bar_height = 0;
    float bar_progress = 0;
    // Reads where a text runs, and starts warehouse queries; tests put
    // fakes here.
    std::function<RouteOutcome(const std::vector<WarehouseConnection>&, std::string_view)> router = route_sql;
    QueryDispatcher dispatcher = dispatch_query;
    SchemaIntrospector introspector = introspect_schema;
};

// The height the bar opens at the first time: 20 % of the viewport, within
// 80 and 600 logical pixels.
float default_sql_bar_height(float viewport_height);

// The least form of the SQL bar: the active query tab's editor
// ("sql-editor"), the run button ("sql-run-btn") and the button to the
// latest result ("sql-bar-goto-result"). Ctrl+Enter in the editor, Shift+Enter
// or Ctrl+Shift+Enter anywhere in the bar and a click on the run button each
// run the query once; Enter alone adds a line.
ui::AnyElement render_sql_bar(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

// The bar's key context and its Shift+Enter bindings (once per app).
inline constexpr const char* kSqlBarContext = "SqlBar";
void register_sql_bar_bindings(ui::App& app);

}  // namespace vantorix
