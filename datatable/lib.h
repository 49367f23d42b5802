// DataTable: the object behind one sheet tab. It holds the sheet's cells and
// their derived structures, its view state, history and, optionally, a shared
// Dataset that makes it data-backed: Spreadsheet mode without a LazySource,
// Data View mode with one, where the sheet shows a window of rows fetched in
// the background.
//
// All state is read and written on the UI thread. Shared members are
// reference-counted and replaced whole, so background work may hold them.
#pragma once

#include "datatable/dataset.h"
#include "platform/core/result.h"
#include "platform/ui/app.h"
#include "sheetcore/cell_store.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace datatable {

class DataTable;

// A cell: zero-based row and column.
struct Cell {
    uint64_t row = 0;
    uint64_t col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Hash of cells, seeded at random per container so nothing comes to rely on
// iteration order.
struct CellHash {
    uint64_t seed = std::random_device{}();
    size_t operator()(const Cell& c) const {
        uint64_t h = seed ^ (c.row * 0x9E3779B97F4A7C15ull);
        h ^= c.col + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

using CellTextMap = std::unordered_map<Cell, std::string, CellHash>;
using CellValueMap = std::unordered_map<Cell, sheetcore::Value, CellHash>;
using CellSet = std::unordered_set<Cell, CellHash>;
using CellMap = std::unordered_map<Cell, Cell, CellHash>;

// What the sheet needs from the entity that holds it: a repaint request and
// background work whose result comes back on the UI thread. The host runs
// `work` off the UI thread and then, on the UI thread, the returned step
// with the sheet, or drops that step when the sheet is gone.
class SheetHost {
public:
    using UiStep = std::function<void(DataTable&)>;
    virtual ~SheetHost() = default;
    virtual void notify() = 0;
    virtual void spawn_background(std::function<UiStep()> work) = 0;
};

// The scroll state of one of the grid's virtual row lists.
struct RowListState {
    uint64_t item_count = 0;
    float overdraw_px = 500.0f;
    float scroll_y = 0.0f;
};

// What the sheet remembers about the block of an anchor that spilled.
struct FormulaCacheEntry {
    std::string formula;
    std::string display;
    std::string kind;
    uint64_t end_row = 0;
    uint64_t col = 0;
    uint64_t ncols = 0;
    bool seeded = false;
};

// A column whose values are computed through SQL over the sheet's relation.
struct DerivedColumn {
    std::string formula;
};
using DerivedColumns = std::map<uint64_t, DerivedColumn>;

// Undo history kinds; the number is the kind's serialised id.
enum class HistoryKind : uint8_t {
    Cells = 0,
    SpillCells = 1,
    SolverSpillBodyCleared = 2,
    SpillGridCells = 3,
    DeleteRows = 4,
    DeleteCols = 5,
    ConditionalFormats = 6,
    Validations = 7,
    InsertBlankRow = 9,
    InsertBlankCol = 10,
    InsertRow = 11,
    InsertCol = 12,
    Freeze = 13,
    Style = 14,
    RowHeights = 15,
    ColWidths = 16,
    Merge = 18,
    Sort = 19,
};

struct CellUndoRecord {
    uint64_t row = 0;
    uint64_t col = 0;
    std::optional<std::string> previous;
    std::string text;
};

struct HistoryEntry {
    HistoryKind kind = HistoryKind::Cells;
    std::vector<CellUndoRecord> cells;
};

// Window geometry of a Data View: 10,000 grid rows, served while the row
// plus 2,500 lies inside, a new one starting 5,000 rows above the request.
inline constexpr uint64_t kWindowKeepMargin = 2'500;
inline constexpr uint64_t kWindowLead = 5'000;

// Whether the data set's current window serves grid row `row`.
bool window_serves(const Dataset& dataset, uint64_t row);
// The first grid row of the window fetched for `row` out of `total_rows`.
uint64_t window_start_for(uint64_t row, uint64_t total_rows);
// The query bounds of the window starting at grid row `start`.
struct WindowBounds {
    uint64_t offset = 0;
    uint64_t limit = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};
WindowBounds window_bounds(uint64_t start, uint64_t total_rows);

class DataTable {
public:
    // The sheet of a new entity: `app.new_entity<DataTable>(DataTable::create)`.
    // Its background work runs on the app's background executor and comes
    // back through an update of the entity, dropped when the entity is gone.
    static DataTable create(ui::Context<DataTable>& cx);

    // A new sheet in Spreadsheet mode with 26 columns "A" to "Z".
    explicit DataTable(std::unique_ptr<SheetHost> host);
    DataTable(DataTable&&) = default;
    DataTable& operator=(DataTable&&) = default;

    // Installs a data set: its columns become the sheet's, and content,
    // history and view state are reset as for a fresh sheet. For a Data View
    // the first window is requested at once.
    void load_dataset(std::shared_ptr<const Dataset> dataset);

    // Makes grid row `row` readable: starts one background fetch of a new
    // window unless the current one serves it. A request made while a fetch
    // is in flight is remembered and re-checked once that fetch lands.
    void ensure_rows_loaded(uint64_t row);

    // After a change of the source's sort: cuts the held window back to the
    // header row, forgets the fetch in flight (its result will be dropped),
    // scrolls to the top and asks for row 0 in the new order.
    void restart_window();

    // Grid size: pivot edges and, unless exact_extent, the data extent (at
    // least 100,000 rows and 26 columns without a data set).
    uint64_t row_count() const;
    uint64_t col_count() const;
    // Used extent, computed from the cell texts when unknown.
    uint64_t row_extent();
    uint64_t col_extent();
    SheetExtent extent_info() const;

    bool is_data_view() const { return dataset && dataset->lazy_source; }

    SheetHost& host() { return *host_; }
    void set_host(std::unique_ptr<SheetHost> host) { host_ = std::move(host); }

    // --- geometry and layout
    std::vector<std::string> column_names;
    std::vector<float> col_widths;
    float row_height = 20.0f;
    std::unordered_map<uint64_t, float> row_heights;
    std::vector<float> row_offsets;
    uint64_t data_rows = 0;
    uint64_t data_cols = 26;
    std::vector<uint64_t> visible_rows;
    std::vector<uint64_t> visible_cols;
    std::unordered_set<uint64_t> hidden_rows;
    std::unordered_set<uint64_t> hidden_cols;
    uint64_t frozen_rows = 0;
    uint64_t frozen_cols = 0;
    bool exact_extent = false;
    std::optional<uint64_t> used_row_extent = 0;
    std::optional<uint64_t> used_col_extent = 0;
    RowListState data_view_rows{0};
    RowListState grid_rows{100'000};
    std::array<float, 2> viewport_size{0.0f, 0.0f};

    // --- cursor, selection and editor
    std::optional<Cell> cursor = Cell{};
    std::optional<Cell> selection_anchor = Cell{};
    uint64_t cursor_view_row = 0;
    uint64_t cursor_view_col = 0;
    std::array<float, 2> scroll_offset{0.0f, 0.0f};
    uint8_t edit_mode = 0;
    std::string edit_buffer;
    uint32_t editor_generation = 0;
    uint64_t edit_cursor = 0;
    std::optional<uint64_t> edit_anchor;
    std::optional<std::pair<uint64_t, uint64_t>> point_span;
    bool caret_visible = false;
    bool view_only = false;
    bool read_only_notice = false;
    bool modified = false;

    // --- cells and values
    std::shared_ptr<sheetcore::CellStore> grid_cells;
    std::shared_ptr<const CellTextMap> cell_texts;
    std::shared_ptr<const CellValueMap> cell_values;
    std::shared_ptr<const sheetcore::StringTable> formula_result_strings;
    uint64_t edits_generation = 0;
    uint64_t text_generation = 0;

    // --- formulas, recalculation and spills
    std::unordered_map<Cell, std::vector<Cell>, CellHash> precedents;
    std::unordered_map<Cell, CellSet, CellHash> dependents;
    CellSet volatile_cells;
    CellSet large_range_formulas;
    CellSet pending_recalc;
    CellSet pending_solver_goals;
    uint64_t recalc_generation = 0;
    uint8_t recalculating = 0;
    std::shared_ptr<const CellMap> spill_anchors;
    std::unordered_map<Cell, std::vector<Cell>, CellHash> spill_cells_by_anchor;
    std::shared_ptr<const CellSet> spill_keys;
    std::unordered_map<Cell, FormulaCacheEntry, CellHash> formula_cache;
    std::shared_ptr<const DerivedColumns> derived_columns;
    // Recomputes one derived column for `count` grid rows from `first_row`
    // through SQL; installed by the derived-column code.
    std::function<platform::Result<void>(DataTable&, uint64_t col, uint64_t first_row, uint64_t count)>
        evaluate_derived_column;

    // --- history
    std::vector<HistoryEntry> undo_stack;
    std::vector<HistoryEntry> redo_stack;

    // --- data set and paging
    std::shared_ptr<const Dataset> dataset;
    bool window_fetch_in_flight = false;
    // Bumped by every fetch started and every installed data set; a fetch
    // result carrying another value is stale and dropped.
    uint64_t window_generation = 0;
    // The latest row asked for while a fetch was in flight.
    std::optional<uint64_t> pending_window_row;

    // --- search
    std::vector<Cell> search_hits;
    std::shared_ptr<const CellSet> search_hit_set;
    uint64_t current_hit = 0;
    bool search_truncated = false;

    // --- collaboration hooks
    std::function<void(const std::array<uint8_t, 16>& sheet, uint64_t row, uint64_t col,
                       const std::optional<std::string>& text)>
        change_listener;
    std::optional<std::array<uint8_t, 16>> collab_sheet_id;
    bool changes_muted = false;

private:
    struct WindowFetch;
    void install_window(const WindowFetch& fetch, std::vector<TextRow> rows);

    std::unique_ptr<SheetHost> host_;
};

}  // namespace datatable
