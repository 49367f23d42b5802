// Recalculation after a change and its background tasks. The operations are
// members of DataTable (data_table.h): recalc_after_change, recalculate_all,
// rebuild_formulas, build_recalc_job, the recalculation and sample tasks and
// the two ways a result text becomes a value. This header holds their state,
// the DataTable member group `recalc`, and the number reading they share.
#pragma once

#include "datatable/model/cells.h"
#include "datatable/model/dag.h"
#include "datatable/recalc/eval_snapshot.h"
#include "datatable/recalc/solver_results.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// DataTable::recalc: what waits to be evaluated, the jobs in flight, the
// grid anchors and sample draws around them, and what a job reads beside
// the sheet.
struct RecalcState {
    // The cells waiting for the next job, in the order they were marked.
    FlatCellSet pending_recalc;
    // The graph's shape when the last full refresh left it: while it
    // stands, no formula was registered or removed since.
    uint64_t registered_shape = UINT64_MAX;
    // The texts it registered, while they stand: the map itself (not kept
    // alive) and the texts' write count then.
    std::weak_ptr<const CellTextMap> registered_texts;
    uint64_t registered_texts_generation = 0;
    CellSet pending_solver_goals;
    // Raised by every job started; only the job of the current value applies.
    uint64_t recalc_generation = 0;
    // Raised when a landing job changes a value the sheet shows (never by a
    // job that changes nothing): the sheets reading this one follow it, and
    // a chain of sheets stops where results stop changing.
    uint64_t results_counter = 0;
    // Set while a job is under way; cleared by the job that applies, or by
    // the starter when nothing had to be started.
    bool recalculating = false;
    // Runs of filled scalar formulas, found again whenever the formula
    // store changed since (its version was fill_groups_of); each job takes
    // a copy of the current ones.
    FillGroupMap fill_groups;
    uint64_t fill_groups_of = 0;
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
    // The cancellation flag of each cell's running background draw, and the
    // cells whose draw is still to come. A commit to the cell sets its flag:
    // a draw not yet begun is skipped and a late result dropped.
    CellKeyed<std::shared_ptr<std::atomic<bool>>> cell_tasks;
    CellSet cells_awaiting_result;
    uint64_t sample_token_counter = 0;
    // The workbook's reader of other sheets, shared with jobs.
    std::shared_ptr<const OtherSheetReader> sheet_reader;
    // The same reader telling a flagged literal and a formula's text result
    // from typed input: what the formula machine reads of other sheets.
    std::shared_ptr<const OtherSheetCellReader> sheet_cell_reader;
    // The used row count of another sheet by name (0 when unknown); whole
    // columns of other sheets are read to it.
    std::function<uint64_t(std::string_view sheet)> other_sheet_rows;
    // Whether the workbook has a sheet of that name; empty: every name is
    // taken to exist.
    std::function<bool(std::string_view sheet)> other_sheet_exists;
    // The workbook's DuckDB sources of other sheets (Data Views), shared
    // with jobs; range aggregates over such a sheet run against its source.
    std::shared_ptr<const SheetSourceLookup> sheet_source_lookup;
    std::shared_ptr<const FormulaConnection> duck_connection;
    std::shared_ptr<const GeneralDispatch> general_dispatch;
    // The project's JavaScript formula functions, set by the application
    // while a script is loaded; every evaluation of this sheet installs it
    // on the evaluating thread.
    std::shared_ptr<duck::JsFormulaHost> js_formula_host;
    // The last full ordering, reused for the same set over the same graph.
    OrderCache order_cache;
    // Formula cells that a job left showing "#CIRCULAR" (a hint, checked
    // against the values when read): a job of a few changed cells orders
    // them beside its own, so a cell reading a cycle outside the job is
    // caught in it as the full refresh catches it.
    CellSet circular_cells;
    // The token of each anchor's running solve (the same record as its
    // cell_tasks flag), and the anchors the grid marks busy meanwhile.
    CellKeyed<SolveToken> pending_solves;
    CellSet solving_cells;
};

// The whole text in decimal floating-point syntax (optional sign, digits
// with an optional point and fraction, optional exponent), or inf, infinity
// or nan in any letter case; no surrounding blanks.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace datatable
