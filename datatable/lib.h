// DataTable: the object behind one sheet tab. It holds the sheet's cells and
// their derived structures, its view state, history and, optionally, a shared
// Dataset that makes it data-backed: Spreadsheet mode without a LazySource,
// Data View mode with one, where the sheet shows a window of rows fetched in
// the background.
//
// All state is read and written on the UI thread. Shared members are
// reference-counted and replaced whole, so background work may hold them.
#pragma once

#include "datatable/cell_texts.h"
#include "datatable/cells.h"
#include "datatable/dag.h"
#include "datatable/dataset.h"
#include "datatable/eval_snapshot.h"
#include "datatable/formula_store.h"
#include "datatable/recalc.h"
#include "datatable/spill.h"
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
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace datatable {

class DataTable;
struct SheetEditState;
struct ValidationRule;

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

// A column whose values are computed through SQL over the sheet's relation.
struct DerivedColumn {
    std::string formula;
    // Shown in grid row 0.
    std::string name;
    // The computed texts of the rows evaluated so far, by grid row.
    std::unordered_map<uint64_t, std::string> texts;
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

// One undo or redo step. Which fields are filled depends on the kind:
// Cells uses `cells`; SpillCells uses `spill_cells`, `anchor`, `cache_entry`
// and `cells` (the anchor's record first, then the block row by row);
// SpillGridCells uses `anchor`, `anchor_before`, `anchor_after`, `values`
// (the first one included) and `cache_entry`.
struct HistoryEntry {
    HistoryKind kind = HistoryKind::Cells;
    std::vector<CellUndoRecord> cells;
    AnchorMap spill_cells;
    Cell anchor;
    std::optional<FormulaCacheEntry> cache_entry;
    std::optional<std::string> anchor_before;
    std::string anchor_after;
    std::vector<sheetcore::Value> values;
    // Validations: the rule lists before and after the change.
    std::shared_ptr<const std::vector<ValidationRule>> rules_before;
    std::shared_ptr<const std::vector<ValidationRule>> rules_after;
};

// Where a pivot table embedded in the sheet sits and how much of the grid
// its current output occupies (0 by 0 while it has none).
struct EmbeddedPivot {
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    uint64_t output_rows = 0;
    uint64_t output_cols = 0;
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

    // --- formula registration
    // Registers the formula text (with its "=") of a cell: its references,
    // dependents, large-range and volatile marks, and its program when it
    // compiles. Leaves pending sets, text and value to the caller.
    void set_formula(uint64_t row, uint64_t col, std::string_view text);
    // Forgets everything registered for the cell (pending mark included).
    void unregister_formula(uint64_t row, uint64_t col);
    // Marks the formulas reading `cell`, transitively, as pending; solver
    // goals among them also as pending goals.
    void dependent_solver_cells(Cell cell);

    // --- cell texts and readers
    // What the editor and the formula bar show for a cell.
    std::string cell_input_text(uint64_t row, uint64_t col) const;
    // The text of what the cell holds as a value.
    std::string stored_value_text(uint64_t row, uint64_t col) const;
    // What a cell without a text of its own shows.
    std::string dataview_display_text(uint64_t row, uint64_t col) const;
    // The reader formula evaluation gets, sharing this sheet's maps.
    SheetTextReader text_reader() const;
    // Stores a typed text as it stands (no parsing, registration or
    // recalculation) and reports it to the change listener. A non-empty text
    // typed into a spilled cell takes the cell out of its spill.
    void set_cell_text(uint64_t row, uint64_t col, std::string text);
    // Recomputes visible_cols from the column count and hidden_cols.
    void rebuild_visible_cols();

    // --- spills
    // Writes a text spill anchored at (row, col): "#CALC!" for an empty
    // grid, "#SPILL!" when a cell of the block holds a text or belongs to
    // another anchor (unless `force`); nothing is written then.
    std::optional<std::string> apply_spill(uint64_t row, uint64_t col, std::string formula, TextGrid grid,
                                           bool force);
    // Writes a value spill down the anchor's column, with the same conflict
    // rule as apply_spill.
    std::optional<std::string> write_array_result(uint64_t row, uint64_t col, const GridFormula& producer,
                                                  std::vector<sheetcore::Value> values, bool force = false);
    // Removes the spill anchored at (row, col) with the anchor's text and
    // formula registration; nothing without a cache entry.
    void clear_spill(uint64_t row, uint64_t col);
    // Removes the anchor's spilled cells, leaving the anchor alone.
    void clear_spilled_cells(uint64_t row, uint64_t col);
    // Marks for recalculation every formula reading the rectangle.
    void mark_range_dependents(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);
    // The anchor followed by the other cells of its block.
    std::vector<Cell> spill_block_cells(uint64_t row, uint64_t col) const;
    // Replaces spill_keys by the key set of spill_anchors.
    void rebuild_spill_keys();

    // --- recalculation (recalc_tasks.cpp)
    // Reacts to changed cells: re-registers their formulas (only the first
    // cell's with `anchor_first`, the anchor of a block it just wrote),
    // marks every reader of their bounding rectangle, refreshes the grid
    // anchors it reached, compacts the result strings and starts the
    // recalculation job.
    void recalc_after_change(const std::vector<Cell>& cells, bool anchor_first);
    // The job of the waiting cells: pending formulas, volatile formulas and
    // the cells of jobs started but not applied, solver goals excepted.
    // Neither raises the generation nor empties pending_recalc.
    Snapshot recalculate_all();
    // The full refresh after a sort, undo or load: re-registers every
    // formula from cell_texts (the large-range index with them), drops
    // values no formula or spill owns, and starts a job over every formula
    // cell seeded with the spilled values.
    void rebuild_formulas();
    Snapshot build_recalc_job(std::vector<Cell> batch_cells, std::vector<std::vector<Cell>> levels,
                              std::vector<Cell> cycle_cells, bool seed_from_prior);
    // Hands the job to the background executor under the current
    // generation; its cells count as in flight until a job applies them.
    void start_recalc_task(Snapshot job);
    // Evaluates the job at once on this thread and applies it, for changes
    // whose grid anchors must redraw over the new values in the same turn.
    void run_recalc_now(Snapshot job);
    // The UI half of a recalculation: applied only while `generation` is the
    // sheet's, and then only for the job's own cells.
    void apply_recalc_result(uint64_t generation, const std::vector<Cell>& job_cells, recalc::RecalcResult outcome);
    // Empty -> Blank, a number text -> Number, anything else a Text.
    std::vector<sheetcore::Value> texts_to_values(const std::vector<std::string>& texts);
    // Stores a result text (an error text included) as the cell's value.
    void store_result_text(uint64_t row, uint64_t col, std::string_view text);

    // A Data View sample drawn in the background: the drawn texts, one per
    // row, or one error text.
    using SampleOutcome = std::variant<std::vector<std::string>, std::string>;
    using SampleDraw = std::function<SampleOutcome()>;
    // Starts drawing the anchor's sample; `resampling` for a redraw of an
    // existing anchor. The result lands only while the anchor still holds
    // the formula's text and no later draw was started for it.
    void start_sample_task(Cell anchor, GridFormula formula, SampleDraw draw, bool resampling);
    // The draw of sample_column_sql over a shared source.
    static SampleDraw column_sample_draw(std::shared_ptr<LazySource> source, uint64_t column, uint64_t count,
                                         bool with_replacement, std::optional<uint64_t> seed);

    // --- grid anchors (editing/formula_cache.cpp)
    // Drops the dead texts of formula_result_strings when more than half of
    // the table is dead, renumbering the live ones in order.
    void compact_result_strings();
    // Every anchor's value becomes its block's first value.
    void force_grid_anchors_to_first_value();
    // Draws the anchor's block formula again through `redraw_grid_formula`
    // and recalculates around the block.
    void refresh_cached_formula(uint64_t row, uint64_t col);

    SheetHost& host() { return *host_; }
    void set_host(std::unique_ptr<SheetHost> host) { host_ = std::move(host); }

    // --- geometry and layout
    std::vector<std::string> column_names;
    std::vector<float> col_widths;
    float row_height = 20.0f;
    std::unordered_map<uint64_t, float> row_heights;
    std::vector<float> row_offsets;
    // The declared extent of the used area: the data set's rows and columns
    // once one is installed, raised by spills that reach past it.
    uint64_t used_rows = 0;
    uint64_t used_cols = 26;
    std::vector<uint64_t> visible_rows;
    std::vector<uint64_t> visible_cols;
    std::unordered_set<uint64_t> hidden_rows;
    std::unordered_set<uint64_t> hidden_cols;
    uint64_t frozen_rows = 0;
    uint64_t frozen_cols = 0;
    bool exact_extent = false;
    std::vector<EmbeddedPivot> embedded_pivots;
    // One past the highest row and column holding an entry in cell_texts;
    // text writers raise a present value, absent means recompute on use.
    std::optional<uint64_t> text_rows_extent = 0;
    std::optional<uint64_t> text_cols_extent = 0;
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
    // The commit's editor target, validation state and write-through record
    // (edit_state.h); created on first use.
    std::shared_ptr<SheetEditState> editing;

    // --- cells and values
    std::shared_ptr<sheetcore::CellStore> cell_store;
    std::shared_ptr<const CellTextMap> cell_texts;
    std::shared_ptr<const CellValueMap> cell_values;
    std::shared_ptr<const sheetcore::StringTable> formula_result_strings;
    // Raised by every change of content (texts, spills, an installed data
    // set); other parts compare it to notice a change.
    uint64_t change_counter = 0;
    // Raised by every change of cell texts; the grid's cached layout is valid
    // while it holds.
    uint64_t render_generation = 0;

    // --- formulas, recalculation and spills
    // The formula state: compiled programs; every registered formula cell's
    // references; for each cell covered by an expanded own-sheet reference
    // the formulas reading it (an empty set is never kept); formulas with a
    // reference too large to expand; formulas calling a volatile function.
    FormulaStore formulas;
    PrecedentMap precedents;
    CellKeyed<CellSet> dependents;
    CellSet volatile_cells;
    CellSet large_range_formulas;
    CellSet pending_recalc;
    CellSet pending_solver_goals;
    // Registered cells whose formula is a solver goal. While it is empty no
    // text needs classifying, which the walk and the job builder would
    // otherwise do for every formula they meet.
    CellSet solver_goal_cells;
    // Raised by every job started; only the job of the current value applies.
    uint64_t recalc_generation = 0;
    uint8_t recalculating = 0;
    // Runs of filled scalar formulas, rebuilt whenever a formula is
    // registered through a change; each job takes a copy.
    FillGroupMap fill_groups;
    // Cells of jobs started and not yet applied: a newer job takes them
    // over, so superseding a job never loses its results. The newest
    // background job's cells stay in its own list (shared with the task,
    // never copied into the set); either is emptied when a job applies.
    CellSet recalc_in_flight;
    std::shared_ptr<const std::vector<Cell>> recalc_in_flight_job;
    // The block evaluator of grid formulas (samples, sequences, array
    // functions), installed by their code: draws the anchor's block and
    // answers whether it wrote an array result (true) or stored an anchor
    // record (false); none when the text is not one it knows.
    std::function<std::optional<bool>(DataTable&, Cell anchor)> redraw_grid_formula;
    // Anchors being refreshed right now: a refresh that reaches its own
    // anchor again (two blocks reading each other) stops there.
    CellSet refreshing_anchors;
    // Re-renders the sheet's embedded plots; installed by the plot code.
    std::function<void(DataTable&)> refresh_plots;
    // Progress text while a sample is drawn, and the anchors being redrawn.
    std::optional<std::string> status_text;
    CellSet resampling_cells;
    // The draw each anchor expects; a result carrying another is late.
    CellKeyed<uint64_t> sample_tokens;
    uint64_t sample_token_counter = 0;
    // The workbook's reader of other sheets, shared with jobs.
    std::shared_ptr<const OtherSheetReader> sheet_reader;
    std::shared_ptr<const FormulaConnection> duck_connection;
    std::shared_ptr<const GeneralDispatch> general_dispatch;
    // The project's JavaScript formula functions, set by the application
    // while a script is loaded; every evaluation of this sheet installs it
    // on the evaluating thread.
    std::shared_ptr<duck::JsFormulaHost> js_formula_host;
    // Spills: every spilled cell's anchor (anchors have no entry); the
    // reverse index, exact for the instance `spill_cells_by_anchor_source`
    // names; the key set of spill_anchors, replaced whole after each change;
    // one cache entry per anchor that has a spill.
    std::shared_ptr<const AnchorMap> spill_anchors;
    CellKeyed<CellSet> spill_cells_by_anchor;
    std::weak_ptr<const AnchorMap> spill_cells_by_anchor_source;
    std::shared_ptr<const CellSet> spill_keys;
    CellKeyed<FormulaCacheEntry> formula_cache;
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

    void drop_precedent_edges(Cell cell);
    CellTextMap& texts_mut();
    // The cell store follows cell_texts; null for a cell it cannot address.
    sheetcore::CellStore* cell_store_mut(Cell cell);
    void store_text_in_cell_store(Cell cell, std::string_view text);
    void clear_cell_store_text(Cell cell);
    CellValueMap& values_mut();
    sheetcore::StringTable& result_strings_mut();
    AnchorMap& spill_anchors_mut();
    void ensure_spill_index();
    // Makes `anchor` own `cell`, taking it from any other anchor.
    void assign_spill_cell(Cell cell, Cell anchor);
    void detach_spilled_cell(Cell cell);
    std::optional<std::string> spill_conflict(Cell anchor, uint64_t nrows, uint64_t ncols) const;
    void push_history(HistoryEntry entry);
    void cover_text_extent(uint64_t end_row, uint64_t end_col);

    void install_window(const WindowFetch& fetch, std::vector<TextRow> rows);

    std::unique_ptr<SheetHost> host_;
};

}  // namespace datatable
