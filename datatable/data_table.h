// DataTable: the object behind one sheet tab. It holds the sheet's cells and
// their derived structures, its view state, history and, optionally, a shared
// Dataset that makes it data-backed: Spreadsheet mode without a LazySource,
// Data View mode with one, where the sheet shows a window of rows fetched in
// the background.
//
// All state is read and written on the UI thread. Shared members are
// reference-counted and replaced whole, so background work may hold them.
#pragma once

#include "datatable/conditional/conditional_format.h"
#include "datatable/dataset/data_link.h"
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/derived_column.h"
#include "datatable/editing/edit_state.h"
#include "datatable/model/cell_texts.h"
#include "datatable/model/autofilter.h"
#include "datatable/model/cells.h"
#include "datatable/model/window_requests.h"
#include "datatable/model/dag.h"
#include "datatable/history/history.h"
#include "datatable/history/sort.h"
#include "datatable/keys/key_state.h"
#include "formula/references.h"
#include "datatable/model/hyperlinks.h"
#include "datatable/model/embedded_plots.h"
#include "datatable/model/sheet_format.h"
#include "datatable/model/spill.h"
#include "datatable/model/view_state.h"
#include "datatable/recalc/eval_snapshot.h"
#include "datatable/recalc/recalc.h"
#include "datatable/recalc/recalc_tasks.h"
#include "datatable/save_state.h"
#include "datatable/sheet_events.h"
#include "datatable/render/grid_frame_state.h"
#include "datatable/render/grid_geometry.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/pointer_state.h"
#include "datatable/selection/search.h"
#include "platform/core/result.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/events.h"
#include "sheetcore/cell_store.h"
#include "sheetcore/string_table.h"
#include "sheetcore/style_change.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace datatable {

class DataTable;
namespace render {
class TextMetrics;
class FontIdCache;
}  // namespace render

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
    // Hands a request to the window around the sheet (an event of the
    // sheet's entity); a host without a window drops it.
    virtual void request(SheetRequest request) { (void)request; }
    // Rows or columns of the sheet were deleted or inserted: the workbook
    // moves the references of other sheets' formulas that name this one
    // (formula::rewrite_for_axis_edit with this sheet's name). `reported`:
    // the edit was this window's own on a shared sheet, sent to the
    // session, whose server moves no other sheet's formula.
    virtual void structure_edited(const formula::AxisEdit& edit, bool reported) {
        (void)edit;
        (void)reported;
    }
    // A structural step was recorded after its edit (`recorded`), or undone
    // or redone: the workbook records, takes back or puts again what it
    // moved in other sheets for that step.
    virtual void structure_step(std::weak_ptr<const StructureSnapshot> step, bool recorded) {
        (void)step;
        (void)recorded;
    }
    // Runs `step` with the sheet on the UI thread after `delay` (dropped
    // when the sheet is gone); a host without an executor drops it.
    virtual void post_after(ui::Duration delay, UiStep step) {
        (void)delay;
        (void)step;
    }
    // The system clipboard; a host without one keeps nothing and reads
    // nothing. A write answers whether the clipboard took the item.
    virtual bool write_clipboard(const ui::ClipboardItem& item) {
        (void)item;
        return false;
    }
    virtual std::optional<ui::ClipboardItem> read_clipboard() { return std::nullopt; }
};

// How a conversion names what a plain sheet (one without a data set) gives
// it, and whether the sheet's layout carries over.
struct ModeSwitchOptions {
    // The new data set's name; "Sheet" when empty.
    std::string name;
    // Columns named by their letters ("A", "B", ...) instead of by a first
    // row that reads as a header.
    bool lettered_columns = false;
    // The sheet's column widths (then the new set's own, then 80 px) and
    // row heights stay.
    bool keep_layout = false;
};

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

    // The mode switch (dataset/mode_switch.h): the sheet's rows, with what
    // it shows over them folded in (a typed text, a formula's value, texts
    // in columns past the data set's, named by their letters), become a Data
    // View, or a Data View's rows are read whole into memory; the result is
    // installed with load_dataset. A plain sheet converts its own rows.
    // Into memory, the formulas typed into the view's cells stay formulas
    // (derived columns and blocks come as their values).
    // Failures change nothing and give the conversion's message.
    std::optional<std::string> convert_to_data_view(const ModeSwitchOptions& options = {});
    std::optional<std::string> convert_to_spreadsheet(const ModeSwitchOptions& options = {});
    // The tab menu's toggle: the conversion to the other mode, kept as one
    // undo step that returns the sheet as it was (formulas, styles and
    // all). The sheet's own column widths and row heights carry over.
    // Failures change nothing and give the conversion's message.
    std::optional<std::string> switch_mode(const ModeSwitchOptions& options = {});
    // The find bar's "Load into memory": the same operation as
    // convert_to_spreadsheet; "No dataset loaded" without a data set.
    std::optional<std::string> load_into_memory();

    // Makes grid row `row` readable: starts one background fetch of a new
    // window unless the current one serves it. A request made while a fetch
    // is in flight is remembered and re-checked once that fetch lands.
    void ensure_rows_loaded(uint64_t row);

    // A Data View's active column filters become the source's row filter
    // (texts compared as the cells show them, NULL as the empty text); the
    // window restarts at row 0 and the rows are counted again in the
    // background (count_data_view_rows). Failures change nothing and give
    // the source's message.
    std::optional<std::string> apply_data_view_filters();

    // While a Data View's row count is an estimate: counts its rows in the
    // background; when the count lands for the same source it becomes the
    // sheet's row count (scrollbar, status row) and the formulas
    // recalculate over it. A failed count shows in the status text.
    void count_data_view_rows();
    // The source's exact count becomes the sheet's row count.
    void land_row_count(const std::shared_ptr<LazySource>& source);

    // After a change of the source's sort: cuts the held window back to the
    // header row, forgets the fetch in flight (its result will be dropped),
    // scrolls to the top and asks for row 0 in the new order.
    void restart_window();
    // After the first window of a new sort landed (or failed): the formulas
    // evaluate again over the records now in the view's rows.
    void recalc_after_reorder();
    // After the user changed a Data View's sort or filter: its grid rows
    // now hold other records, so what names rows by their place goes: rows
    // hidden by position are shown again rather than hiding records the
    // user never hid, and the search hits (and a search still running over
    // the old order) are dropped, as a sort in memory drops its hits.
    void forget_row_places();

    // Derived columns (editing/derived_columns.cpp). Defines or redefines the
    // derived column at grid column `col` from a committed formula (with its
    // "="), named `name` in its header cell, and computes it for the rows of
    // the current window. Gives the number of rows computed; on failure
    // nothing of the column is left.
    platform::Result<uint64_t, DerivedColumnError> materialize_derived_column(uint64_t col,
                                                                            std::string_view formula,
                                                                            std::string name);
    // Removes the derived column at `col` and, first, every derived column
    // reading it directly or through other derived columns.
    void remove_derived_column_cascade(uint64_t col);
    // Computes every derived column again for the installed window (after
    // Undo or Redo put back definitions whose texts belong to another); a
    // column that fails keeps its definition without texts.
    void refresh_derived_texts();
    // The derived columns reading `col` directly or through others,
    // translated again from their formulas after `col` was (re)defined, so
    // that none keeps the SQL of what `col` was, and computed again.
    void retranslate_derived_readers(uint64_t col);

    // Grid size: pivot edges and, unless exact_extent, the data extent (at
    // least 100,000 rows and 26 columns without a data set).
    uint64_t row_count() const;
    uint64_t col_count() const;
    // --- the cursor (selection/cursor.cpp)
    // Moves the cursor by display rows and columns: up to the last row of
    // the grid (at least 100,000 rows, data set or not) and 26 columns past
    // the visible ones (none past them on an exact-extent sheet); onto the
    // anchor of a merged block it lands in, and past the block it starts on.
    // `extend` keeps the selection anchor (taking the old cursor when there
    // was none); without it the anchor is cleared. Returns the model row.
    uint64_t move_cursor(int64_t d_row, int64_t d_col, bool extend);
    // Puts the cursor on the cell an A1 text names: "c3:e9" goes to C3, a
    // cell beyond the sheet to its last row or visible column, a hidden
    // row or column to the nearest one shown, a merged cell to its block's
    // anchor; clears the selection anchor, scrolls to the cursor and
    // notifies. Any other text changes nothing.
    void go_to_cell_ref(std::string_view text);
    // Where a jump to display column `p` lands: on `p` while the grid
    // shows it (the blank columns after the sheet's included), else on the
    // last visible column.
    uint64_t go_to_display_col(uint64_t p) const;

    // The grid's rows below the frozen ones, the items of its row list:
    // unless exact_extent, every sheet shows at least 100,000 rows.
    uint64_t body_row_count() const;
    // Used extent, computed from the cell texts when unknown.
    uint64_t row_extent();
    uint64_t col_extent();
    // One past the last row (column) holding a stored text: the extent kept,
    // else a scan of the texts, their chunks side by side when there are
    // many.
    uint64_t text_row_end() const;
    uint64_t text_col_end() const;
    SheetExtent extent_info() const;

    bool is_data_view() const { return data.dataset && data.dataset->lazy_source; }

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
    // Appends to visible_cols, in column order, every column below the
    // column count that it neither lists nor hides, keeping the order and
    // the hidden columns it has: a text typed past the listed columns
    // widens the sheet without moving its moved columns back, and a saved
    // column order, which lists the columns only up to the last one out of
    // place, gets the rest in their own order.
    void continue_visible_cols();

    // --- merged ranges (model/sheet_format.cpp)
    // Replaces the merges by saved or received records; a record with a
    // span of 0 or a cell past the last row or column is refused, and the
    // refusals ("load_merges: ...") are logged and returned.
    std::vector<std::string> load_merges(std::span<const sheetcore::MergeRecord> records);

    // --- hyperlinks (model/hyperlinks.cpp)
    // Removes the cell's link as one undo step; nothing without a link.
    void remove_hyperlink(uint64_t row, uint64_t col);
    // Removes every link inside any of the ranges (bounds inclusive) as one
    // undo step; nothing when none lies inside.
    void clear_hyperlinks_in_ranges(std::span<const formula::CellRange> ranges);
    // Replaces the links by saved records, a later record for a cell winning;
    // no undo step, no modified mark, no notification.
    void load_hyperlinks(std::span<const HyperlinkRecord> records);
    // Follows a link's target: "#B7" moves the cursor here, "#Sheet2!B7"
    // asks the window for that sheet, http, https and mailto go to the
    // desktop, anything else only after the user confirms it; "" does
    // nothing.
    void follow_hyperlink(std::string_view target);

    // --- find (selection/search.cpp)
    // Replaces the search hits by the shown cells whose input text matches
    // (a formula by its source): while rows are hidden or filtered, the
    // visible rows and columns in display order, then the shown cells of
    // the rows past the list's last one; else every cell with a text, a
    // spilled value or an in-memory data set's text, by row and column.
    // Hidden columns are never searched.
    // At most kMaxSearchHits; one more sets search_truncated.
    void find_all(std::string_view query, const FindOptions& options);
    // A Data View's search: the hits cleared at once, the statement run in
    // the background over the shown columns, and the rows it finds (at
    // column 0, or the first column shown when that one is hidden; hidden
    // rows left out) installed with the matching texts typed into
    // the sheet when this is still the newest search; a failure is kept in
    // search_error.
    void start_search(std::string query, bool match_case, bool whole_cell, bool use_pattern);

    // --- save state (save_state.cpp)
    // The sheet's content and view as one record: the grid as texts (the
    // data set's rows, or a plain sheet's up to its last text or spilled
    // cell, with texts, spilled values and drawn blocks' first values laid
    // over them), copies of the style maps, merges, rules, links and the
    // autofilter, the shared text map, and each array anchor's block. A
    // Data View's relation comes as Parquet bytes; when that export fails
    // the save state fails with "save_state: " and its message.
    platform::Result<SheetSaveState> save_state(std::string_view name) const;
    // A number that changes whenever anything the save state keeps changes
    // (texts, every undoable step, column widths, row heights, hidden and
    // frozen rows and columns, the autofilter, plots, pivots' places, rules
    // and links), and not for the cursor, the scroll or a recalculation.
    // The window compares it with the one taken at the last save.
    uint64_t save_mark() const;
    // The Data View's relation with its derived columns (in column order),
    // written by DuckDB to a private temporary file that is removed after.
    platform::Result<std::string> export_parquet() const;

    // --- conditional formats (conditional/, history/rule_clearing.cpp)
    // What the painter's evaluations of this layout read.
    ConditionalEvalContext conditional_context();
    // The same for the window's frame: a fresh walk of a large range runs on
    // the host's background work and lands with a repaint; exports, prints
    // and every other reader keep conditional_context's walk in place.
    ConditionalEvalContext window_conditional_context();
    // Removes, as one undo step, every conditional rule (validation rule)
    // whose range shares a cell with the range (row0 <= row1, col0 <= col1);
    // nothing, and no step, when none does. The cleared conditional rules
    // make every cached statistic stale; the cleared validations unflag
    // the cells no remaining rule fails.
    void clear_conditional_formats_in_selection(const formula::CellRange& range);
    void clear_validations_in_selection(const formula::CellRange& range);
    // Installs a rule list (undo, redo, a loaded sheet): the statistics go
    // stale and the sheet is repainted.
    void install_conditional_rules(std::shared_ptr<const ConditionalRules> rules);
    // Around one write: what the cells show before it (none when no rule
    // exists or there are too many cells), then the step recorded with
    // what they show after, so that cached statistics move by the change.
    std::optional<ShownChange> begin_shown_change(const std::vector<Cell>& cells) const;
    void end_shown_change(ShownChange change);

    // --- embedded pivots (model/pivots.cpp). add_pivot refuses an anchor
    // inside another pivot's block with "Anchor overlaps an existing pivot
    // table"; update_pivot records a Pivot step (none for an unknown id);
    // set_pivot_state installs a computed result and the block it lays out;
    // set_embedded_pivots and pivot_records are the saved form.
    std::optional<std::string> add_pivot(std::string id, uint64_t anchor_row, uint64_t anchor_col,
                                         std::string source_sheet, PivotConfig config);
    void update_pivot(std::string_view id, PivotConfig config);
    void set_pivot_state(std::string_view id, std::shared_ptr<const PivotState> state);
    void set_embedded_pivots(const std::vector<EmbeddedPivotRecord>& records);
    std::vector<EmbeddedPivotRecord> pivot_records() const;

    // --- statistics (profile/column_reader.cpp)
    // Every used row and every column as texts, row-major: the stored text,
    // else the data set's loaded window, else empty. Rows: the used rows or
    // one past the highest stored text, whichever is more.
    std::vector<std::vector<std::string>> read_columns();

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
    // Writes static texts over a rows × cols block from (row, col), row by
    // row ("0" past the end of `texts`), through the cell store and the
    // change listener, as one undo step; every cell but the anchor becomes
    // a spilled cell of the anchor, which keeps no formula.
    void write_static_block(uint64_t row, uint64_t col, uint64_t rows, uint64_t cols,
                            const std::vector<std::string>& texts);
    // Removes the spill anchored at (row, col) with the anchor's text and
    // formula registration; nothing without a cache entry.
    void clear_spill(uint64_t row, uint64_t col);
    // Removes the anchor's spilled cells, leaving the anchor alone.
    void clear_spilled_cells(uint64_t row, uint64_t col);
    // Records the anchor, showing its error already, as the anchor of a
    // one-cell block of `kind`, so that the next change reaching it draws
    // the block again and a recalculation keeps the error (model/spill.cpp).
    void keep_failed_block_anchor(uint64_t row, uint64_t col, std::string formula, std::string kind, bool seeded);
    // A block's redraw that failed: no stale block behind the error, which
    // the anchor shows as a failed block anchor.
    void show_block_error(uint64_t row, uint64_t col, std::string formula, std::string_view error, std::string kind,
                          bool seeded);
    // Draws again the anchors refused as "#SPILL!" whose wanted area holds
    // a cell freed since the last look and is free now (model/spill.cpp).
    void redraw_unblocked_anchors();
    // Marks for recalculation every formula reading the rectangle.
    void mark_range_dependents(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);
    // The anchor followed by the other cells of its block.
    std::vector<Cell> spill_block_cells(uint64_t row, uint64_t col) const;
    // Replaces spill_keys by the key set of spill_anchors.
    void rebuild_spill_keys();

    // --- recalculation (recalc/recalc_tasks.cpp)
    // Reacts to changed cells, the commit of one cell included: re-registers
    // their formulas (only the first cell's with `anchor_first`, the anchor
    // of a block it just wrote), marks every reader of their bounding
    // rectangle, holds solver goals back (a goal waits in
    // pending_solver_goals; a formula with a goal nested inside is an error
    // without evaluating), compacts the result strings and starts the
    // recalculation job. Grid anchors the change reached are redrawn over
    // the values it computes, in the same turn.
    void recalc_after_change(const std::vector<Cell>& cells, bool anchor_first);
    // The job of the waiting cells: pending formulas, volatile formulas and
    // the cells of jobs started but not applied, solver goals excepted.
    // Neither raises the generation nor empties pending_recalc.
    Snapshot recalculate_all();
    // Every formula recalculated in the background: re-registers every
    // formula from cell_texts (the large-range index with them), drops
    // values no formula or spill owns, and starts a job over every formula
    // cell seeded with the spilled values. Jobs still running are dropped.
    void rebuild_formulas();
    // After the workbook's readers of other sheets changed: the formulas
    // naming another sheet (only those naming a sheet `reads` accepts, when
    // given) and everything reading them recalculate in the background;
    // nothing starts when the sheet has none.
    void recalc_sheet_readers(const std::function<bool(std::string_view sheet)>& reads = {});
    // Ends a loop of sheets reading each other: the formulas naming a sheet
    // `reads` accepts become "#CIRCULAR" instead of evaluating again, and
    // what reads them on this sheet recalculates over that.
    void cut_sheet_readers(const std::function<bool(std::string_view sheet)>& reads);
    // The formula cells naming another sheet (one `reads` accepts, when
    // given).
    std::vector<Cell> sheet_reader_cells(const std::function<bool(std::string_view sheet)>& reads) const;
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
    // The UI half of a recalculation whose run failed (`message` says why):
    // while `generation` is the sheet's, the job's formula cells show
    // "#ERROR!" instead of their values from before, the window is told
    // "Recalculation failed: " and the message, and the next job evaluates
    // them again.
    void fail_recalc_job(uint64_t generation, const std::vector<Cell>& job_cells, const std::string& message);
    // Empty -> Blank, a number text -> Number, anything else a Text.
    std::vector<sheetcore::Value> texts_to_values(const std::vector<std::string>& texts);
    // Stores a result text (an error text included) as the cell's value.
    void store_result_text(uint64_t row, uint64_t col, std::string_view text);
    // Stores each result text as store_result_text does, in the list's
    // order; a long list writes the value map on the worker pool.
    void store_result_texts(const std::vector<std::pair<Cell, std::string>>& results);
    // The value store_result_text gives a cell for a result text.
    sheetcore::Value result_text_value(Cell cell, std::string_view text);
    // The value an anchor's cached block entry gives its anchor.
    sheetcore::Value cached_anchor_value(const FormulaCacheEntry& entry);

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

    // --- solver goals (recalc/solver_results.cpp)
    // Solves the goal at the anchor in the background over a copy of the
    // sheet's texts: a body cell held by a text or another block gives
    // "#SPILL!" at once (false); otherwise the anchor's previous solve is
    // cancelled and a new token enters pending_solves, cell_tasks and
    // solving_cells (true). False too for a cell that holds no goal.
    bool start_solve(Cell anchor);
    // The goals waiting to be solved (pending_solver_goals) and those being
    // solved (pending_solves).
    std::vector<Cell> unsolved_goals() const;
    // start_solve for every goal waiting in pending_solver_goals, by row
    // then column.
    void start_pending_solves();
    // The goal cell's run button: a solve of the goal starts in the
    // background (start_solve: a blocked body shows "#SPILL!" and cancels
    // the running solve instead), and the sheet is repainted.
    void run_solver_goal(Cell goal);
    // The UI half of a solve: lands only while `token` is still the
    // anchor's own record in pending_solves and the anchor still holds
    // `formula`; then the objective goes into the anchor and the decision
    // values into the body as a "SOLVER" block, or the anchor shows
    // "#SPILL!" when a body cell was taken meanwhile (nothing of the body
    // is written). A scalar result is an error literal, a number or a text.
    void apply_solver_result(Cell anchor, const std::string& formula, const SolveToken& token,
                             std::string_view result);
    // Writes a landed MINIMIZE or MAXIMIZE result: the objective at the
    // anchor and the decision values into the body beside it (as `formula`
    // lays it out) as the anchor's "SOLVER" block, the body's texts
    // removed. The caller has checked that nothing else holds the body.
    // Returns the body cells.
    std::vector<Cell> install_solver_block(Cell anchor, const std::string& formula, double objective,
                                           const std::vector<double>& values);

    // --- grid anchors (recalc/formula_cache.cpp)
    // Drops the dead texts of formula_result_strings when more than half of
    // the table is dead, renumbering the live ones in order.
    void compact_result_strings();
    // Every anchor's value becomes its block's first value.
    void force_grid_anchors_to_first_value();
    // Draws the anchor's block formula again through `redraw_grid_formula`
    // and recalculates around the block.
    void refresh_cached_formula(uint64_t row, uint64_t col);

    // --- the grid (render/, selection/, keys/)
    // The element tree of the sheet's grid for this frame (render/grid_frame.cpp).
    ui::AnyElement render(ui::Window& window, ui::Context<DataTable>& cx);
    // The row list of the sheet's layout: data_view_rows with a data set,
    // grid_rows without.
    ui::RowListState& row_list() { return data.dataset ? view.data_view_rows : view.grid_rows; }
    const ui::RowListState& row_list() const { return data.dataset ? view.data_view_rows : view.grid_rows; }
    // Geometry (render/grid_geometry.cpp). The heights of `count` rows from
    // display row `first`, added to `base`.
    double row_span_height(uint64_t first, uint64_t count, double base, double default_height) const;
    ScrollMetrics scroll_metrics(float width, float height) const;
    // The display columns with the row header fitted to the largest row
    // number among the rows in view (frozen ones included): what layout,
    // scrolling and placing anything over the grid read.
    DisplayColumns grid_columns() const;
    // The row header's width now (grid_columns().row_header).
    float row_header_width() const;
    // The column header row's bottom edge, px below the grid's top: where
    // row 1 of the body begins for anything placed over the grid. Measured
    // by the last laid-out frame; before it, a plain sheet's header (the
    // row height and its 1 px line).
    float column_header_bottom() const;
    // Scrolls the least that shows the cursor's cell (a frozen row or
    // column needs none) and asks for the Data View rows around it.
    void scroll_cursor_into_view(float viewport_width);
    // The wheel rule, deltas in px (positive y: towards the start). Returns
    // whether anything scrolled.
    bool scroll_wheel(float dx, float dy);
    // Brings the row lists' heights in line with row_heights and the
    // default row height, by display position.
    void rebuild_row_offsets();
    // The bottom row a whole-column selection reaches.
    uint64_t last_used_row() const;

    // Selection (selection/). The cursor moves to a display cell, clamped
    // to the grid; `extend` keeps the other corner.
    void select_cell(uint64_t view_row, uint64_t view_col, bool extend);
    // Column headers, by display position.
    void press_column_header(uint64_t index, bool shift);
    void click_column_header(uint64_t index);
    void drag_over_column_header(uint64_t index);
    void column_header_menu(uint64_t index, float x, float y);
    // Row headers, by display position.
    void press_row_header(uint64_t view_row, bool shift);
    void drag_over_row_header(uint64_t view_row);
    void row_header_menu(uint64_t view_row, float x, float y);
    void start_row_resize(uint64_t view_row, float y);
    // Cells (selection/cell_gestures.cpp). A left press: the cell becomes
    // the cursor alone (Shift: the selection reaches it), a second press
    // on the single selected cell opens its editor at the release, a
    // double press opens it at once; a selection drag starts.
    void click_cell(uint64_t row, uint64_t col, bool shift, bool control, uint32_t click_count);
    // The pointer entered a cell: a block move, a fill or a selection drag
    // follows it.
    void drag_over_cell(uint64_t row, uint64_t col);
    // A right press: the cell is selected unless the selection (grown over
    // merged ranges) holds it, and the cell menu opens at (x, y).
    void cell_context_menu(uint64_t row, uint64_t col, float x, float y);
    // The pointer entered or left the error mark of a cell.
    void hover_error_cell(bool hovered, uint64_t row, uint64_t col);
    // The filter button of a column: opens its popup with the column's
    // values, or closes the popup when it is open on this column.
    void toggle_filter_popup(uint64_t col);
    // The distinct texts of the column below the header row (and not past
    // the filter's last row), sorted, as the column's offered values.
    void collect_filter_values(uint64_t col);
    // The filter (selection/filter.cpp). Create Filter: the selected
    // columns with the top row as header and the bottom row as last; a
    // one-row selection (or the cursor alone) reaches down to the first row
    // where every filter column is empty. Remove Filter: the filter and its
    // column filters gone, every row it hid shown again.
    void create_filter();
    void remove_filter();
    // The column's offered values: the distinct texts its rows are filtered
    // by (filter_cell_text), sorted by bytes; a Data View's list is emptied.
    // The entry is created when missing; its shown set is kept.
    void refill_filter_values(uint64_t col);
    // The text a row filter compares for a cell (filter_text over the
    // sheet's maps): a formula cell is filtered by its value.
    std::string filter_cell_text(uint64_t row, uint64_t col) const;
    // Ends every gesture a press started, in a fixed order.
    void handle_mouse_up();
    // Escape while the button is held: a block move or a fill is dropped
    // with the block selected as pressed, a dragged column or row border, a
    // moved or resized plot card and a scrollbar thumb go back to where they
    // were at the press, a selection drag ends where it is. False when no
    // gesture was under way.
    bool cancel_gesture();
    // The undo step of a column or row border dragged to a new place; none
    // when the release left the width or height as pressed.
    void record_col_resize(const ColResizeDrag& drag);
    void record_row_resize(const RowResizeDrag& drag);
    // The selection's handles (selection/cell_gestures.cpp). The fill
    // handle's press starts a fill drag from the selection (grown over
    // merged ranges), its double click fills down; the drag handle's press
    // starts moving the selected block.
    void on_fill_handle_down(uint32_t click_count);
    void on_drag_handle_down();
    // The copy marquee: the selection grown over merged ranges (none
    // without a cursor), and its end at a paste.
    void mark_copied();
    void clear_copy_marquee();

    // Drag motion (render/drag_motion.cpp): a thumb press, the step of the
    // active drag with the pointer at (x, y), and the grid's pointer-move
    // rule (a move without the button ends a drag released elsewhere).
    void press_thumb(bool horizontal, float pointer);
    void handle_drag_move(float x, float y);
    void pointer_moved(float x, float y, bool left_held);
    // Column widths (render/autofit.cpp). A resize-handle press at time
    // `now`: a second one on the column within 500 ms (or with the clock
    // gone back) auto-fits it, measured in `font_family`.
    void press_col_resize_handle(uint64_t index, float x, std::chrono::nanoseconds now, ui::TextSystem& text,
                                 const std::string& font_family);
    // The width that fits the column's shown texts: 15 px over the widest,
    // 40 to 800 px.
    float autofit_width_of(uint64_t col, ui::TextSystem& text, const std::string& font_family) const;
    // One width for the columns, with an undo step.
    void set_col_widths(const std::vector<uint64_t>& cols, float width);
    // One custom height for the rows as one RowHeights step (the before map
    // holds only rows that had a height); the row list keeps its scroll.
    void set_row_heights(const std::vector<uint64_t>& rows, float height);
    // AutoFit Column Width: every column from the cursor's to the anchor's
    // (hidden ones too) fitted as one ColWidths step, fonts resolved once.
    void autofit_col_widths(render::TextMetrics& metrics, const std::string& font_family);
    // The width that fits column `col`: its header name and the texts of
    // rows below `limit` (at most 100,000; a Data View's window, at most
    // 10,000) as painted, in each cell's font and number format, plus 15 px,
    // 40 to 800 px; the scan ends after 100 empty cells in a row.
    float column_autofit_width(uint64_t col, uint64_t limit, render::TextMetrics& metrics,
                               const std::string& font_family, render::FontIdCache& cache) const;
    // The rows auto-fit considers: a Data View's total, else the used rows
    // or one past the last text, whichever is more.
    uint64_t autofit_row_limit() const;

    // Formula assist (editing/formula_assist.cpp). Every change of the
    // editor's text or caret runs update_formula_assist (reference spans,
    // ghost text) and then update_completion_mode (list, signature help or
    // nothing).
    void update_formula_assist();
    void update_completion_mode();
    // Replaces the word before the caret with `name` and "(".
    void accept_function_completion(std::string_view name);
    // The editor's text and caret as a handler leaves them (the caret
    // clamped to the text), followed by the two updates.
    void set_edit_text(std::string text, uint64_t caret);
    // The ghost text the edited cell shows after the caret: the completion
    // suffix, else the ")" a formula still lacks with the caret at its end.
    std::optional<std::string> formula_ghost_text() const;

    // The in-cell editor opens (editing/begin_edit.cpp): with `initial` the
    // buffer starts with it (typing), else with the cell's input text.
    // Refused on a view-only sheet, on a Data View data cell for a literal,
    // and on a source over 1 GiB not yet copied, each raising its notice;
    // `read_only` (a double click where editing is not allowed) opens the
    // text selected for reading. Starts the caret blink.
    void begin_edit(uint64_t row, uint64_t col, std::optional<std::string> initial, bool from_formula_bar,
                    bool read_only);
    // The cell an edit opened at (row, col) edits: on a sheet without a data
    // set, a cell a merged block covers gives the block's own cell.
    Cell edit_target_of(uint64_t row, uint64_t col) const;
    // Inserts the inline suggestion at the caret; true when text went in.
    bool accept_inline_suggestion();

    // Reference pointing and the caret by pointer (editing/point_mode.cpp).
    // Whether the caret stands where pointing inserts a reference: after an
    // operator, "(" or "," with only blanks, ")" or "," or the end after it.
    void update_point_mode_ready();
    // Selects the word (or run of non-word characters) around a byte offset.
    void select_word_at(uint64_t offset);
    // Puts the reference of (row1, col1), or of the range from (row0, col0)
    // to it, over the pointed span (at the caret without one).
    void insert_point_range(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);
    void replace_point_span(std::string_view text);
    // A press inside the editor text at window x: places the caret (Shift
    // extends, a double click selects a word; more clicks do nothing) and
    // starts a text drag; the pointer moving with the button held extends
    // the selection to x; the release ends the drag.
    void editor_mouse_down(float x, uint32_t click_count, bool shift, ui::TextSystem& text);
    void editor_drag_move(float x, ui::TextSystem& text);
    void editor_mouse_up();
    // Where the editor line's text starts (window x) and its font, at paint.
    void record_editor_text_origin(float x, const EditorFont& font);

    // Keys (keys/). Tab and Shift+Tab, and every other key the grid gets
    // (true when the key was the grid's). Tab gives false when it belongs
    // to the window (range picking).
    bool tab_key(bool backwards, float viewport_width);
    bool handle_key_down(const ui::KeyDownEvent& event);
    // The dispatch's branches (keys/): the navigation and shortcut keys,
    // the keys of the open in-cell editor (it takes every key it is given
    // but Tab and the Control keys it has no use for, which go on to the
    // window), and the keys of point mode (false: not theirs).
    bool handle_nav_key(const ui::Keystroke& key, float viewport_width);
    bool handle_edit_key(const ui::Keystroke& key, float viewport_width);
    bool handle_point_key(const ui::Keystroke& key, float viewport_width);
    // Commits the edit; unless a rejected value kept the editor open, the
    // cursor moves by the deltas.
    void commit_and_move(int64_t d_row, int64_t d_col);
    // Escape in the editor with vim mode on: commit, and back to Normal;
    // a refused value keeps the editor in Insert mode until Escape, pressed
    // again on it unchanged, drops the edit.
    void leave_vim_insert();
    // The key configuration in force (keys.config, else the defaults).
    std::shared_ptr<const GridKeyConfig> key_config() const;
    // Rows the keyboard moves over: row_count on an exact-extent sheet,
    // else at least 100,000.
    uint64_t navigation_rows() const;
    // Display columns the cursor reaches: the visible columns, and on a
    // sheet without exact extent the 26 blank ones the grid shows after
    // them.
    uint64_t navigation_cols() const;

    // The editor's caret and text (editing/caret.cpp), byte offsets kept on
    // character boundaries. Insertion and deletion do nothing in a
    // read-only editor and drop the pointed span.
    void insert_at_caret(std::string_view text);
    void delete_before_caret();
    void delete_after_caret();
    void caret_left();
    void caret_right();
    void select_left();
    void select_right();
    void caret_word_left();
    void caret_word_right();
    void select_word_left();
    void select_word_right();
    // The grid cursor onto a display position, clamped to the grid, onto a
    // merged block's first cell; `extend` keeps (or takes) the anchor.
    void set_cursor_display(uint64_t view_row, uint64_t view_col, bool extend);
    // Writes `text` into every cell of the selection (grown over merges) as
    // one Cells step; gives the changed cells (none on a read-only sheet).
    std::vector<Cell> fill_selection_with_text(const std::string& text);
    // Cycles the "$" anchoring of the reference at the caret (at its start
    // or inside it; with `at_end`, also right after it, where the caret
    // then stays).
    void cycle_reference_anchoring(bool at_end = false);

    // Point mode from the keyboard (editing/pointing.cpp): the first arrow
    // after an operator, arrows and Control+arrows while pointing, writing
    // the picked reference, and leaving with the reference dropped.
    void begin_pointing(int64_t d_row, int64_t d_col, bool extend);
    void move_pointer(int64_t d_row, int64_t d_col, bool extend);
    void jump_pointer(int rdir, int cdir, bool extend);
    void apply_point_reference();
    void exit_point_mode();

    // Jumps to the data edge (selection/data_edge.cpp): one step of -1, 0
    // or +1 per axis, exactly one non-zero.
    void jump_to_edge(int row_step, int col_step, bool extend);
    // The display row of the bottom-most filled cell at or above `last` in
    // a display column (a cell is filled when its input text is not
    // empty); none when the column holds nothing.
    std::optional<uint64_t> last_filled_display_row(uint64_t view_col, uint64_t last) const;
    // Whether a column's filled cells are read from the Data View's source
    // rather than from its loaded window: a data column of a Data View
    // shown in the source's order, holding no texts of the sheet's own.
    bool column_read_from_source(uint64_t col) const;
    // In such a column, the first display row from `from` towards `end`
    // (both inclusive, both at least 1, the header row aside) whose cell is
    // filled (`want`) or empty, none when no row there is; the statement's
    // failure when the source cannot be read.
    platform::Result<std::optional<uint64_t>> source_row_with_flag(uint64_t col, uint64_t from, uint64_t end,
                                                                   bool want) const;
    // Those rows of the display columns left and right of `view_col` (the
    // left first), each only when the column exists and holds data.
    std::vector<uint64_t> neighbour_columns_last_rows(uint64_t view_col, uint64_t last) const;

    // The fill handle's double press and Ctrl+D's first try
    // (history/auto_fill.cpp): the selected column filled down as far as
    // the neighbouring column's data reaches, the stale texts below it
    // cleared; none when it declined.
    std::optional<std::vector<Cell>> auto_fill_down();
    // The fill handle's release (history/fills.cpp): pointer.fill_source
    // extended over the selection. A sequence or sample spilling from a
    // one-column source grows to the selection's last row (its anchor
    // committed with the new count); a column of ISO dates continues down
    // by days, months or years; anything else repeats the source, formulas
    // moved, validation rules and merged ranges with it. One undo step.
    // Released on the source itself, nothing happens and the source stays.
    // Gives the cells to recalculate (the spill's block for a spill).
    std::vector<Cell> fill_series();
    // Validation rules follow a fill (editing/fill_validations.cpp): each
    // cell of `target` outside `source` takes its source cell's rule (the
    // pattern repeating), growing a rule its new cells touch, else a copy
    // with a fresh id; cells already under an equal rule are left alone.
    // One Validations step, none when nothing changes.
    void extend_validations_for_fill(const formula::CellRange& source, const formula::CellRange& target);
    // The drag handle's release (selection/block_move.cpp): the block of
    // pointer.move_source moves to the cursor. Its typed texts land with
    // their references into the block moved, formulas elsewhere follow the
    // block (a whole-column move also rewrites B:B), validation ranges,
    // links and ranges quoted in plot texts move, and the whole move is
    // one undo step; the block is selected at its new place and what
    // changed is recalculated. Gives the new anchors of the moved arrays,
    // for the caller to draw again. Dropped on itself: the block is
    // selected, nothing else changes.
    std::vector<Cell> move_block();

    // --- history (history/undo.cpp, history/structure.cpp)
    // View-only (a shared sheet attached for viewing) or a Data View; every
    // mutating command asks first and raises read_only_notice.
    bool is_read_only() const;
    // The refusal every mutating command starts with: on a read-only sheet
    // raises read_only_notice, asks for a repaint and returns true.
    bool refuse_read_only();
    // Whether changes go to the change listener: one is attached, the sheet
    // is live (collab_sheet_id set) and remote changes are not applied.
    bool reporting() const;
    // Pushes a step and empties the redo stack; the one way steps are kept.
    void record(HistoryEntry entry);
    // The Undo and Redo actions: one step back or forward, its text changes
    // reported once, the changed cells recalculated (a structural step
    // installs its other side whole), a repaint. View-only sheets refuse
    // with read_only_notice and keep both stacks; a Data View applies with
    // its write-through.
    void undo();
    void redo();
    void apply_undo();
    void apply_redo();
    // Sends every difference between `before` and the present texts (only
    // the cells of `only` when given) to the change listener.
    void report_text_changes(const CellTextMap& before, const std::vector<Cell>* only);
    // The write path below the commit: texts, cell store, counters, extents
    // and the modified mark in step; reports each write when `report`.
    void write_texts(const std::vector<CellWrite>& batch, bool report);
    // Before literal texts are written over cells as typed there: a text
    // on an array formula's anchor ends its block (its spilled cells and
    // cached entry go, its readers evaluate again), one on another block's
    // spilled cell leaves that block. What the step must keep so that Undo
    // draws those blocks again rather than putting their spilled texts
    // back as typed ones (defined in text_to_columns.cpp; Paste and Text to
    // Columns call it).
    struct BlocksUnderWrites {
        AnchorMap landed;                // written cell -> the block's anchor
        std::vector<Cell> pushed_aside;  // those anchors, each once
        std::vector<RandomDraw> draws;   // random blocks written over, as drawn
        std::vector<Cell> ended;         // anchors written over, their blocks gone
    };
    // `written`: each cell written, with whether it gets a non-empty text.
    BlocksUnderWrites leave_blocks_under(const std::vector<std::pair<Cell, bool>>& written);
    // Puts a cell's text back (none or empty removes it) without a step or a
    // report, writing through to a Data View's table.
    void restore_cell_text(uint64_t row, uint64_t col, std::optional<std::string> text);
    // A dialog's write of one cell as one step (the same text still records
    // one), reported and recalculated; refused, with the message, where the
    // commit would refuse (a view-only sheet, a literal in a Data View's
    // data cell).
    std::optional<std::string> write_cell_text(uint64_t row, uint64_t col, std::string text);
    // The stored text of a cell: the cell store's text, else the data set's
    // (the column name for row 0 of a Data View); empty otherwise.
    std::string raw_cell_text(uint64_t row, uint64_t col) const;
    // Clear Column: every text of the column as one step, the cells of a
    // data set held in memory included (each kept as an empty text).
    void clear_column_texts(uint64_t col);
    // Formatting (history/styling.cpp). A change to the selection's cells,
    // or to its whole rows or columns, as one Style step; a change that
    // would need a style past the style sheet's limit changes nothing and
    // sets style_notice. The zoom keys change every column's style.
    void apply_style_to_selection(sheetcore::StyleChange change);
    void apply_style_to_all_columns(sheetcore::StyleChange change);
    // Number formats (history/number_formats.cpp). A format code (or any
    // style change) over the selection as apply_style_to_selection does,
    // with the text flag set (`text`) or cleared in the same Style step: a
    // cell under a text-flagged row or column gets an explicit 0; whole rows
    // or columns drop the cells' 0 overrides inside first.
    void apply_number_format(sheetcore::StyleChange change, bool text);
    // Clear Formats: the selection's own styles removed (whole rows or
    // columns: theirs and their cells'; row styles stay under whole
    // columns), a cell over a styled row or column given the default
    // style's id; one Style step, type flags untouched.
    void clear_formats();
    // A loaded project's or a snapshot's maps, installed whole; no step, no
    // repaint.
    void set_type_flags(CellFlagMap cells, AxisFlagMap rows, AxisFlagMap cols);
    void set_style_maps(CellStyleMap cells, AxisStyleMap rows, AxisStyleMap cols, sheetcore::StyleSheet styles);
    // A loaded project's or a snapshot's layout (history/sheet_layout.cpp):
    // widths (an empty list keeps the current ones), frozen counts as given,
    // the hidden rows, and the filter (none clears it but keeps the filter
    // columns); the visible rows are rebuilt and the sheet marked unsaved.
    void apply_sheet_layout(std::vector<float> col_widths, uint64_t frozen_rows, uint64_t frozen_cols,
                            const std::vector<uint64_t>& hidden_rows,
                            const std::optional<SheetFilterState>& filter_state);
    // The height a row needs for its fonts and wrapped texts (at least 24).
    float auto_row_height(uint64_t row) const;
    // Zoom: column widths (at least 20) and the default row height (at
    // least 12) scaled by `factor`, the rows refitted; 1.0 changes nothing.
    void scale_sheet(float factor);
    // A cell style resolved (its own, else its column's, else its row's;
    // an id past the style sheet gives the default style) and the cell's
    // shown text under that style's number format.
    sheetcore::Style cell_style(uint64_t row, uint64_t col) const;
    std::string styled_cell(uint64_t row, uint64_t col) const;

    // Merged cells (history/merging.cpp). merge_selection refuses (false)
    // on a read-only sheet, a multi-range or header selection, no cursor or
    // a spilled cell inside; a merge that would drop texts waits in
    // edit.pending_merge for merge_selection_confirmed (false too). Every
    // merge that meets the grown rectangle goes; the texts the new ranges
    // cover are cleared and reported; one Merge step.
    bool merge_selection(MergeMode mode, bool center);
    void merge_selection_confirmed(MergeMode mode, bool center);
    void unmerge_selection();
    // A covered cell reads its block's anchor, so a merge made or taken
    // away changes what every formula reading its cells sees: marks the
    // readers of the ranges that are in one map and not the other (their
    // bounding rectangle) for the next recalculation.
    void mark_merge_readers(const sheetcore::MergeMap* before, const sheetcore::MergeMap* after);
    void apply_merges(const std::vector<sheetcore::MergeRange>& ranges, bool center, const sheetcore::CellRect& rect);
    // The cell's effective style with its horizontal alignment replaced,
    // stored as the cell's own id; no step.
    void set_cell_halign(uint64_t row, uint64_t col, uint8_t align);

    // Clearing (history/clearing.cpp). Clear Contents over every range of
    // the selection (the extra ranges, then the rectangle): spills the cleared cells touch are removed (their anchors
    // keep their texts and are recalculated), a solver spill whose body
    // alone is cleared goes whole into a SolverSpillBodyCleared step; a
    // whole-row or whole-column rectangle is clipped to the used extent.
    void clear_selection_contents();
    // Removes a spill like clear_spill, but the anchor keeps its text and
    // is evaluated again; every cell it took out is reported in `cleared`.
    void clear_spill_keep_anchor(uint64_t row, uint64_t col);
    // Takes a spill out whole: its record, its spilled cells and their
    // values (the anchor's first). None without a record.
    struct TakenSpill {
        FormulaCacheEntry record;
        AnchorMap owners;
        std::vector<std::pair<Cell, sheetcore::Value>> values;
    };
    std::optional<TakenSpill> take_solver_spill(uint64_t row, uint64_t col);
    // Puts a random block back as `draw` holds it, over whatever its anchor
    // shows now (the block refused, gone, or drawn anew), and marks what
    // reads it; false, changing nothing, when the anchor holds another text
    // or a cell of the block is held by a text or another block now. The
    // block's cells leave `changed`: evaluated, the anchor would draw anew.
    bool put_back_random_draw(const RandomDraw& draw, std::vector<Cell>& changed);

    // Pasting (selection/paste.cpp). The Paste action: the clipboard's text
    // at the selection's top-left cell with what came along with it
    // (paste_html), recalculated. paste_text writes the fields from that
    // cell through write_texts (formulas moved from the copy's origin,
    // numbers read by the pasted number format, failing values flagged),
    // then the snapshot's merges, styles and type flags and the pending row
    // heights and column widths: Cells, Merge, Style, RowHeights and
    // ColWidths steps, each only when it applies. It gives the written cells
    // and neither recalculates nor repaints. Refused with read_only_notice on
    // a view-only sheet and on a Data View where a literal lands on a data
    // cell; refused with clip.paste_notice past 32-bit rows or columns.
    void paste();
    // `own_texts`: the fields are texts and values of our own cells, landed
    // as they are (a copy of ours lands so without it).
    std::vector<Cell> paste_text(std::string_view text, bool quoted_fields = false, bool own_texts = false);
    // Paste Special (values): our own current copy pastes its cells'
    // values, without the copy's styles, type flags or merged ranges; any
    // other clipboard pastes its plain text alone (no HTML styles) with one
    // leading "=" dropped per field.
    void paste_special();
    // Delete and Cut (selection/cut.cpp): every range of the selection (the
    // extra ranges, then the rectangle grown over merges) cleared as Clear
    // Contents clears, a cell in two ranges twice; each changed cell is
    // reported, the remembered cell forgotten when cleared. Gives the
    // cleared cells; recalculation and repaint are the caller's. With
    // `shown_rows_only` (Delete, Clear Contents and Cut) the hidden and
    // filtered rows inside the ranges are kept: the user does not see them,
    // and the copy Cut put on the clipboard left them out.
    std::vector<Cell> clear_selected_ranges(bool shown_rows_only = false);

    // Fills and repeat (history/fills.cpp). The first row (column) of the
    // selection copied into the rest, formulas moved; a one-row (column)
    // selection takes the row above (column left). One Cells step; the
    // changed cells are returned for the caller to recalculate.
    std::vector<Cell> fill_down_copy();
    std::vector<Cell> fill_right();
    // Repeats the top undo step: a Cells step replayed at the cursor
    // (formulas not moved), a Style step re-applied where it was. Empties
    // the redo stack whenever the undo stack holds a step.
    void repeat_last_action();

    // Rows and columns at the cursor (history/rows.cpp). Unhiding the
    // rows (columns) between cursor and anchor; fitting their heights as
    // one RowHeights step; installing a loaded height map.
    void unhide_selected_rows();
    void unhide_selected_cols();
    // Hide Rows and Hide Columns, of the menus and the context menu alike:
    // the rows (columns) shown between the anchor's and the cursor's display
    // positions (selected_axis_span), so a hidden one between them stays as
    // it is and none past the selection is taken. Nothing without a cursor.
    void hide_selected_rows();
    void hide_selected_cols();
    void autofit_row_heights();
    void replace_row_heights(std::unordered_map<uint64_t, float> heights);
    // Inserts at the cursor: into the display order when rows are hidden
    // or filtered (columns: on a sheet with a data set), with a new index
    // no row or column ever used; else the shifting blank insert.
    void insert_row_above();
    void insert_row_below();
    void insert_col_left();
    void insert_col_right();
    // Delete Row over the selection (every range of it): spills the rows
    // cut are cleared inside the same DeleteRows step. The grid's and the context menu's
    // Delete Row and Delete Column leave the selection empty; a refusal is
    // kept in edit.structure_notice for the application to show.
    void delete_selection_rows();
    void delete_selection_cols();

    // Remove Duplicates (history/duplicates.cpp): rows repeating an earlier
    // row's editor texts (exactly: "1" is not "1.0") go as one DeleteRows
    // step, the first occurrence and the frozen rows staying; over every
    // column, or over the selection's rows and columns only. Both refuse
    // (none) on a read-only sheet and on a Data View. The command picks
    // the selection form for a selection of more than one cell and asks
    // the window to show the outcome.
    std::optional<uint64_t> remove_duplicate_rows();
    std::optional<uint64_t> remove_duplicate_rows_in_selection();
    void remove_duplicates_command();
    // Convert Column to: the column's texts that parse as the kind (Date,
    // Time, Timestamp) rewritten in its canonical form, formulas untouched,
    // and the kind recorded in the data set; one Cells step carrying the
    // data set on both sides when a text changed. Text (0) records only the
    // kind. Nothing without a data set.
    void convert_column_type(uint64_t col, sheetcore::ColumnKind kind);

    // Freezing: set_freeze records a step unless the counts are the frozen
    // ones; apply_freeze only stores them and resizes the row lists.
    void set_freeze(uint64_t rows, uint64_t cols);
    void apply_freeze(uint64_t rows, uint64_t cols);

    // Structural edits. Rows or columns (any order, duplicates allowed) go,
    // or a blank one opens at `at`; everything keyed by them follows by the
    // net rule, formulas included, and the formula cache is refreshed. The
    // _with_history forms and the inserts record one step holding a
    // snapshot of the structure before. On a shared sheet an index past 32
    // bits is refused with a message starting with the operation's name.
    std::optional<std::string> delete_rows(const std::vector<uint64_t>& rows);
    std::optional<std::string> delete_cols(const std::vector<uint64_t>& cols);
    std::optional<std::string> delete_rows_with_history(std::vector<uint64_t> rows);
    std::optional<std::string> delete_cols_with_history(std::vector<uint64_t> cols);
    std::optional<std::string> insert_blank_row(uint64_t at);
    std::optional<std::string> insert_blank_col(uint64_t at);
    // The ranges of plot texts that name this sheet by its own name, moved
    // by the workbook after the row or column step on top of the undo stack
    // (the sheet does not know its name): each text still as `before` gets
    // `after`, and the step takes the change back and again with its own.
    void follow_plot_texts_of_last_step(const std::vector<PlotTextChange>& changes);
    // The rows (or columns) between the anchor and the cursor in display
    // order, sorted: hidden and filtered-out ones in between are not
    // selected. None without a cursor.
    std::vector<uint64_t> selected_axis_span(bool rows) const;
    // selected_axis_span with the shown rows (columns) of the ranges added
    // to the selection, sorted and each once.
    std::vector<uint64_t> selected_axis_indexes(bool rows) const;
    // Delete Row and Delete Column over the selection: the visible rows or
    // columns between the cursor and the anchor and those of every range
    // added to the selection, as one step; the added ranges go with them.
    std::optional<std::string> delete_selected_rows();
    std::optional<std::string> delete_selected_cols();
    // Sorts by a column, ascending or not (history/sort.cpp). A Data View
    // orders its query and reads its first window again, with no undo step.
    // A sheet in memory (a data set's records below its header row, or
    // every row of a plain sheet; only the listed ones, among their own
    // positions, while rows are hidden or filtered out) moves whole rows:
    // texts (moved formulas shifted), values, spills, styles, flags,
    // heights, merges and links, as one Sort step. A sort that would split
    // a merge or an array result over several rows changes nothing and
    // says why in sort_notice; a view-only sheet raises read_only_notice.
    void sort_by_column(uint64_t col, bool ascending);
    // A peer's sort (history/remote_sort.cpp): new row row0 + i takes old row
    // row0 + perm[i], in every column, with its texts (moved formulas
    // shifted), values, styles, flags, heights, merges, links and hidden
    // state; no undo step. A list that is not a permutation of 0 .. n-1
    // changes nothing and gives false.
    bool apply_row_permutation(uint64_t row0, const std::vector<uint32_t>& perm);
    // The sheet's own history after a peer's change (history/peer_changes.cpp),
    // so that Undo and Redo only ever take back this window's own edits, at
    // the cells where they now are. After a peer inserted or deleted rows or
    // columns, or sorted rows, each step that names cells alone follows its
    // cells (its formulas' references moved as the sheet moved them), and a
    // cell deleted leaves its step; the newest step that cannot follow (a
    // structural or style step, a fill of a random block, a formula under a
    // sort ...) goes with every step older than it, on each stack.
    void follow_peer_axis_edit(const formula::AxisEdit& edit);
    void follow_peer_sort(uint64_t row0, const std::vector<uint32_t>& perm);
    // After a peer wrote cells: a structural step puts the sheet's whole
    // texts back, a peer's among them, so the newest such step goes with
    // every step older than it, on each stack.
    void drop_steps_over_peer_cells();
    // visible_rows from row_order, hidden_rows and the active column
    // filters (the order kept; empty when every row shows), on the worker
    // pool from kParallelFilterRows candidates on.
    void rebuild_visible_rows();
    // The cell store built afresh from cell_texts.
    void rebuild_cell_store();
    // The full refresh after a sort, undo, load or structural edit: the same
    // registration and job as rebuild_formulas, evaluated and applied on
    // this thread before it returns (cycles give "#CIRCULAR", grid anchors
    // keep their first values, spilled values stay).
    void refresh_formula_cache();

    SheetHost& host() { return *host_; }
    void set_host(std::unique_ptr<SheetHost> host) { host_ = std::move(host); }
    // Gives up the host, leaving none: a sheet restored on a worker takes
    // its entity's host when it is installed there.
    std::unique_ptr<SheetHost> release_host() { return std::move(host_); }

    // --- the sheet's state, one group per concern; each group's header
    // documents its members.
    SheetView view;       // geometry, layout, cursor (model/view_state.h)
    EditorState edit;     // in-cell editor and commit (editing/edit_state.h)
    CellContent content;  // texts, values, result strings (model/cell_texts.h)
    FormulaGraph graph;   // registered formulas and their graph (model/dag.h)
    RecalcState recalc;   // pending cells, jobs, samples (recalc/recalc_tasks.h)
    SpillState spill;     // spilled blocks and anchors (model/spill.h)
    History history;      // undo and redo (history/history.h)
    DatasetLink data;     // data set, paging, derived columns (dataset/data_link.h)
    SearchState search;   // search hits (model/view_state.h)
    CollabHooks collab;   // collaboration hooks (model/cell_texts.h)
    SheetFormat format;   // style maps, style sheet, merges (model/sheet_format.h)
    SheetLinks links;     // hyperlinks and how followed links leave (model/hyperlinks.h)
    SheetAutoFilter filter;  // the autofilter (model/autofilter.h)
    GridPointer pointer;  // gestures and header selections (selection/pointer_state.h)
    GridFrame frame;      // what the grid's render keeps (render/grid_frame_state.h)
    ClipboardSnapshot clip;  // the last copy's snapshot (selection/clipboard.h)
    ConditionalState conditional;  // conditional rules and their statistics (conditional/conditional_format.h)
    GridKeyState keys;    // navigation modes, go-to box, key hooks (keys/key_state.h)
    WindowRequests requests;  // asks of the window, taken by its observer (model/window_requests.h)
    SheetPlots plots;     // embedded plots, their render cache and requests (model/embedded_plots.h)

private:
    struct WindowFetch;

    void drop_precedent_edges(Cell cell);
    // The registration half of the full refresh: every formula registered
    // afresh (unless the graph already holds exactly the current formula
    // texts), the generation raised, the job over them all.
    Snapshot register_every_formula();
    bool registration_matches_texts() const;
    Snapshot finish_registration();
    // The current values of the spilled cells and of the solver goals (which
    // no job evaluates: their values are what their last solve landed), a
    // job's seed.
    std::shared_ptr<CellValueMap> spilled_values() const;
    // Takes a registered goal formula out of the pending set (see
    // recalc_after_change).
    void hold_back_goal(Cell cell);
    CellTextMap& texts_mut();
    // The cell store follows cell_texts; null for a cell it cannot address.
    sheetcore::CellStore* cell_store_mut(Cell cell);
    void store_text_in_cell_store(Cell cell, std::string_view text);
    void clear_cell_store_text(Cell cell);
    CellValueMap& values_mut();
    sheetcore::StringTable& result_strings_mut();
    // Writes a block's values as they were taken: the Text ones by the
    // texts kept for them, in order, since the ids of the sheet's result
    // strings may have been renumbered since.
    void put_back_block_values(std::vector<std::pair<Cell, sheetcore::Value>> values,
                               const std::vector<std::string>& value_texts);
    AnchorMap& spill_anchors_mut();
    void ensure_spill_index();
    // clear_spill and clear_spilled_cells for a writer about to draw the
    // anchor's block again over keep_rows x keep_cols: the anchor's cells in
    // that rectangle stay its own (their texts are the writer's to replace,
    // their values go); the cells it lost are added to `removed`, and the
    // key set is left for the writer to bring up to date.
    void clear_spill_for_redraw(uint64_t row, uint64_t col, uint64_t keep_rows, uint64_t keep_cols,
                                std::vector<Cell>& removed);
    // With `removed` null the key set is rebuilt here.
    void clear_spilled_cells_outside(uint64_t row, uint64_t col, uint64_t keep_rows, uint64_t keep_cols,
                                     std::vector<Cell>* removed);
    // Whether the cell store holds exactly this text at the cell.
    bool cell_store_holds(Cell cell, std::string_view text) const;
    // Makes `anchor` own `cell`, taking it from any other anchor.
    void assign_spill_cell(Cell cell, Cell anchor);
    void detach_spilled_cell(Cell cell);
    // detach_spilled_cell for every cell of the rows x cols rectangle at
    // `anchor` but the anchor itself, with the anchor's own cells taken out
    // together (an undo of a block of millions of cells).
    void detach_spilled_block(Cell anchor, uint64_t rows, uint64_t cols);
    std::optional<std::string> spill_conflict(Cell anchor, uint64_t nrows, uint64_t ncols) const;
    // The blocked-anchor index (model/spill.cpp): a refused block noted with
    // the area it wanted, a drawn one taken out; cells freed noted.
    void note_blocked_anchor(Cell anchor, uint64_t nrows, uint64_t ncols, std::string_view formula);
    void note_freed_cells(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);
    // Solver internals (recalc/solver_results.cpp): whether a body cell is
    // held by a text or another block, the anchor's block dropped, its
    // running solve cancelled with its marks.
    bool solver_body_blocked(Cell anchor, const std::vector<Cell>& body) const;
    void drop_solver_block(Cell anchor);
    void cancel_solve(Cell anchor);
    // History internals (history/).
    std::shared_ptr<StructureSnapshot> take_structure();
    void swap_structure(StructureSnapshot& snapshot);
    std::vector<Cell> waiting_cells() const;
    void apply_axis_edit(const formula::AxisEdit& edit);
    void after_structure_change();
    // Drops the jobs, draws and pending cells of the content as it was.
    void drop_running_work();
    std::optional<std::string> refuse_structure_edit(const char* op, const std::vector<uint64_t>& indexes,
                                                     bool insert) const;
    void report_structure(StructureOpKind kind, const std::vector<uint64_t>& indexes);
    std::optional<std::string> structural_step(HistoryKind kind, std::vector<uint64_t> indexes,
                                               const std::function<std::optional<std::string>()>& run);
    std::optional<std::string> insert_blank(bool rows, uint64_t at);
    void insert_into_order(bool rows, bool after);
    void record_row_heights(const std::vector<uint64_t>& rows);
    void install_structure(HistoryEntry& entry);
    // `text_ids`, when it holds one per record, is the cell store's id of
    // each record's previous text as the step found it (kNoTextId: none).
    void undo_cells_batch(const std::vector<CellUndoRecord>& records, const std::vector<uint32_t>& text_ids,
                          std::vector<Cell>& changed);
    std::vector<Cell> apply_entry(HistoryEntry& entry, bool undo);
    bool step_history(bool undo);
    // One entry of the stack, whether or not joined to its neighbours.
    bool step_history_once(bool undo);
    void refresh_waiting_cells();
    void report_named_changes(const std::vector<std::pair<Cell, std::optional<std::string>>>& before);
    std::vector<Cell> installed_waiting_;
    // The unsolved goals of the snapshot swap_structure put in, for
    // install_structure to mark once the running work is dropped.
    std::vector<Cell> installed_unsolved_;
    // Clearing (history/clearing.cpp): the ranges emptied in order as one
    // Cells step (touched spills taken out whole, each its own step), each
    // cleared cell reported; gives the cleared cells (plain ones first, then
    // those inside taken spills) and adds to `recalculate` what must be
    // evaluated again. A `whole` range drops entries no data set text needs.
    struct ClearRange {
        sheetcore::CellRect rect;
        bool whole = false;
    };
    std::vector<Cell> clear_ranges(const std::vector<ClearRange>& ranges, std::vector<Cell>& recalculate);
    std::optional<sheetcore::CellRect> clip_whole_selection(sheetcore::CellRect rect);
    // Deletes the rows in [first_row, last_row] whose key over columns
    // [c0, c1] was seen before; gives how many went.
    uint64_t remove_duplicates_over(uint64_t first_row, uint64_t last_row, uint64_t c0, uint64_t c1);
    void sort_data_view(uint64_t col, bool ascending);
    void move_rows(const SortRowMap& map, const SortedRows& sorted);
    void report_sort(const SortRowMap& map, const std::vector<uint64_t>& positions);
    void cover_text_extent(uint64_t end_row, uint64_t end_col);

    void install_window(const WindowFetch& fetch, WindowLoad load);
    // The derived columns' texts for the window just installed at grid row
    // `start`: replaced by what the fetch computed, or computed now for a
    // column defined or redefined while it ran (editing/derived_columns.cpp).
    void install_derived_window(uint64_t start, const std::vector<std::pair<uint64_t, std::string>>& asked,
                                std::vector<std::pair<uint64_t, platform::Result<std::vector<std::string>>>> computed);
    // The rows to convert: the data set's (or, without one, the sheet's own
    // from row 0) with every cell the sheet shows over them folded in.
    // `placed_at` moves grid row r to row placed_at[r] (a filtered view's
    // rows among all of its rows); empty keeps every row where it is.
    std::vector<TextRow> shown_rows(std::vector<TextRow> rows, bool header_row,
                                    const std::vector<uint64_t>& placed_at = {});
    // `same_grid`: every cell shows at the grid position it had, so the
    // styles stay. `rows_moved` carries the rows' styles and heights where
    // their data went (a filtered view's rows among all of them, or the
    // rows a view's filter keeps closing up); it is dropped when the filter
    // does not take effect in the new view.
    void install_converted(Dataset converted, const ModeSwitchOptions& options, bool same_grid,
                           formula::AxisEdit rows_moved);
    // Cell and row styles, row heights, links and conditional-format
    // ranges follow `edit` (history/structure.cpp).
    void move_row_layout(const formula::AxisEdit& edit);
    // Set by a conversion whose rows moved and that told the host so; the
    // mode switch's step then tells it that it was recorded.
    bool rows_regrown_ = false;
    // After a step put back a whole data set: the window of a Data View is
    // fetched anew, the row list counts the rows shown.
    void after_dataset_swap();

    std::unique_ptr<SheetHost> host_;
};

// The cell under a point of the grid's content (x from the first column's
// left edge, y from the first row's top): columns by `widths` (past the last
// one, the last column with x itself as offset), rows by their custom or the
// default height, as far down as y reaches.
struct CellAtPoint {
    uint64_t col = 0;
    float x_offset = 0.0f;
    uint64_t row = 0;
    float y_offset = 0.0f;
};
CellAtPoint cell_at_point(const std::vector<float>& widths, const std::unordered_map<uint64_t, float>& heights,
                          float x, float y, float default_height);

// The AutoSum text for the cell: a SUM over the run of filled cells right
// above it, else right left of it, else "=SUM()".
std::string autosum_formula_text(const DataTable& sheet, uint64_t row, uint64_t col);

}  // namespace datatable
