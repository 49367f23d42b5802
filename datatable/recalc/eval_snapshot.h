// Snapshot evaluation: the immutable record of one sheet that a
// recalculation batch evaluates against off the UI thread, the two cell
// readers of the general path, and evaluate_snapshot, which picks for one
// formula cell among a fixed result, the bytecode machine and the general
// path (parse, then the by-name function dispatcher).
#pragma once

#include "datatable/dataset/dv_aggregate.h"
#include "datatable/model/cell_map.h"
#include "datatable/model/cell_texts.h"
#include "datatable/model/cells.h"
#include "datatable/model/formula_store.h"
#include "datatable/model/sheet_format.h"
#include "formula-vm/duck.h"
#include "formula-vm/native.h"
#include "formula-vm/program.h"
#include "formula/expr.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

using sheetcore::StringTable;
using sheetcore::Value;

// The argument from which a pick's answer is one of its arguments: 1 for
// IF with both branches and for CHOOSE (the choices after the index), 0 for
// IFERROR and IFNA; none for any other call.
std::optional<std::size_t> first_choice_argument(const formula::Expr::Call& call);

// The batch result map: the values computed so far in a batch.
using ValueMap = CellMap<Value>;
using ProgramMap = CellKeyed<vm::Program>;

// A run of filled formulas in one column whose programs are the first
// cell's program shifted by row.
struct FillGroup {
    uint32_t first_row = 0;
    uint32_t column = 0;
    uint32_t count = 0;
    bool enabled = true;
};
// First cell of the run -> the run.
using FillGroupMap = CellKeyed<FillGroup>;

// Another sheet's cell as display text ("" when empty).
using OtherSheetReader = std::function<std::string(std::string_view sheet, uint32_t row, uint32_t col)>;

// Another sheet's cell as that sheet's own formulas read it: its display
// text and what the text is.
struct OtherSheetCell {
    enum class Kind : uint8_t {
        // Typed input, a data set's text or a computed non-text value: read
        // as typed, a leading apostrophe dropped.
        Input,
        // The literal of a cell formatted as text: its text, whatever it spells.
        Flagged,
        // A formula's text result: exactly that text, never stripped.
        Result,
    };
    std::string text;
    Kind kind = Kind::Input;
};
using OtherSheetCellReader = std::function<OtherSheetCell(std::string_view sheet, uint32_t row, uint32_t col)>;

// Another sheet's cell through the marked reader where one is installed,
// else the text reader's text as typed input; an empty Input without either
// or beyond 32-bit rows and columns. Every reader of another sheet (cells,
// formulas outside cells, blocks, lambdas, array arithmetic) asks here.
OtherSheetCell read_other_sheet_cell(const OtherSheetCellReader* marked, const OtherSheetReader* plain,
                                     std::string_view sheet, uint64_t row, uint64_t col);
// The machine's value of another sheet's cell, as that sheet's own formulas
// read it: typed input with its apostrophe dropped, a flagged literal or a
// text result as the text it is. Text ids of the calling thread's VM table.
sheetcore::Value other_sheet_machine_value(const OtherSheetCell& cell);
// The same cell for the by-name functions, which drop one leading
// apostrophe of what they read: a flagged literal is quoted as on its own
// sheet, and a text result that would lose its apostrophe (or be read as a
// formula) too.
std::string other_sheet_general_text(OtherSheetCell cell);
// A cell's value other than a text as a text that reads back to it, for the
// by-name functions, the array functions and formulas on other sheets: a
// finite number in the shortest text that reads back to the same number, a
// date-time as "2024-01-15 10:30:59" (the layout the date-time arguments of
// the by-name functions are read in), any other value as the machine writes
// it. (A text's id is of the calling thread's VM table.)
std::string general_text_of(const sheetcore::Value& v);
// The DuckDB source of another sheet by name; none when that sheet has none.
using SheetSourceLookup = std::function<std::shared_ptr<LazySource>(std::string_view sheet)>;

// The rows of a Data View currently fetched: entry i is grid row
// first_row + i; grid row 0 reads the header when there is one. A job of a
// sheet holds the installed data set itself instead (data sets are immutable
// once shared), and its window is the data set's rows from
// first_window_row; first_row and rows are then unused.
struct DataViewWindow {
    uint64_t first_row = 0;
    std::vector<TextRow> rows;
    std::optional<TextRow> header;
    std::shared_ptr<const Dataset> dataset;
};

// --- The general path -----------------------------------------------------

// A cell as text for the general path; no sheet is the formula's own.
using CellTextReader =
    std::function<std::string(std::optional<std::string_view> sheet, uint64_t row, uint64_t col)>;
using ColumnAggregateFn = std::function<std::optional<std::string>(
    std::string_view name, uint64_t column, uint64_t first_row, uint64_t last_row)>;
using CriteriaAggregateFn = std::function<std::optional<std::string>(
    std::string_view name, uint64_t value_column, uint64_t first_row, uint64_t last_row,
    const std::vector<DataViewCriterion>& criteria)>;

// What the by-name dispatcher may consult.
struct GeneralContext {
    CellTextReader reader;
    // A cell's input as typed ("=" included), where the reader gives
    // computed results; empty: the reader's text.
    CellTextReader input_reader;
    ColumnAggregateFn aggregator;           // empty without a Data View source
    CriteriaAggregateFn criteria_aggregator;  // likewise
    // One-column aggregates over another sheet's DuckDB source (sheet name,
    // function name, column, first and last data row); empty without one.
    std::function<std::optional<std::string>(std::string_view sheet, std::string_view name, uint64_t column,
                                              uint64_t first_row, uint64_t last_row)>
        sheet_aggregator;
    // Conditional aggregates over another sheet's DuckDB source (sheet name,
    // then as criteria_aggregator); empty without one.
    std::function<std::optional<std::string>(std::string_view sheet, std::string_view name, uint64_t value_column,
                                              uint64_t first_row, uint64_t last_row,
                                              const std::vector<DataViewCriterion>& criteria)>
        sheet_criteria_aggregator;
    uint64_t row_count = 0;
    uint64_t used_cols = 0;
    bool read_only_data_view = false;
    // Every text cell the reader hands out is quoted with "'"
    // (functions::EvalContext::reader_quotes_texts).
    bool reader_quotes_texts = false;
    // The cell being evaluated (0-based), for ROW() and COLUMN() without an
    // argument; none when the text is evaluated outside a cell.
    std::optional<Cell> caller;
    // Another sheet's used rows by name, where its whole columns
    // (Sheet2!A:A) end; empty: such a column runs to row 1,000,000.
    std::function<uint64_t(std::string_view sheet)> sheet_rows;
    // Whether the workbook has a sheet of that name; empty: every name is
    // taken to exist.
    std::function<bool(std::string_view sheet)> sheet_exists;
};

// The dispatcher's answer for a syntax tree: a text, or a failure text.
struct DispatchText {
    bool ok = true;
    std::string text;
    // A cell's text quoted as a text: the sheet keeps it a text.
    bool quoted = false;
};

// A by-name function dispatcher. Snapshots and formula texts without one of
// their own use the formula library's (library_dispatch); tests put their
// own in.
using GeneralDispatch = std::function<DispatchText(const formula::Expr& expr, const GeneralContext& ctx)>;

// The formula library's evaluation of a syntax tree in the context.
DispatchText library_dispatch(const formula::Expr& expr, const GeneralContext& ctx);

// Trim; an error literal is the result; parse ("#PARSE!" on failure);
// dispatch ("#NAME?" for an empty dispatcher); a failure text is given a
// leading "#" when it lacks one.
std::string evaluate_general(std::string_view text, const GeneralContext& ctx, const GeneralDispatch& dispatch);

// Installs the DuckDB connection of the DuckDB-backed formula functions on
// the calling thread for a batch, and removes it again.
struct FormulaConnection {
    std::function<void()> install;
    std::function<void()> remove;
};

// --- Formula text against the live sheet ------------------------------------

// What a formula that lives in no cell reads of its sheet: the sheet's text
// reader (sharing its maps and data set), the workbook's reader of other
// sheets, the used row and column counts, the connection of the DuckDB-backed
// functions and the dispatcher. A used_rows of 0 is taken from the reader's
// maps: one past the last row holding a text or a value.
struct SheetEvalInput {
    SheetTextReader context;
    // The sheet's text flags: a flagged literal reads quoted, as a text.
    TextFlags text_flags;
    std::shared_ptr<const OtherSheetReader> other_sheets;
    // The same cells marked (flagged literals, text results); none: the
    // texts of other_sheets as typed input.
    std::shared_ptr<const OtherSheetCellReader> other_sheet_cells;
    uint64_t used_rows = 0;
    uint64_t used_cols = 0;
    std::shared_ptr<const FormulaConnection> connection;
    std::shared_ptr<const GeneralDispatch> dispatch;
    // The sheet's JavaScript formula host; none leaves script functions
    // unknown ("#NAME?").
    std::shared_ptr<duck::JsFormulaHost> js_host;
    // Another sheet's used rows by name (whole columns of other sheets end
    // there); none: such a column runs to row 1,000,000.
    std::function<uint64_t(std::string_view sheet)> other_sheet_rows;
    // Whether the workbook has a sheet of that name; none: every name is
    // taken to exist.
    std::function<bool(std::string_view sheet)> other_sheet_exists;
};

// Puts a sheet's JavaScript formula host (or none) into the calling
// thread's slot for a scope and the previous occupant back afterwards, so a
// pool thread that helps with another sheet's chunk never keeps this one's.
class JsHostScope {
public:
    explicit JsHostScope(std::shared_ptr<duck::JsFormulaHost> host) : previous_(duck::formula_host()) {
        duck::set_formula_host(std::move(host));
    }
    ~JsHostScope() { duck::set_formula_host(std::move(previous_)); }
    JsHostScope(const JsHostScope&) = delete;
    JsHostScope& operator=(const JsHostScope&) = delete;

private:
    std::shared_ptr<duck::JsFormulaHost> previous_;
};

// Evaluates a formula text (one leading "=" dropped) once on the calling
// thread, always on the general path. On a sheet with a Data View source the
// dispatcher gets the source's aggregators, the data set's row count and its
// read-only flag; elsewhere the text reader and the used-row count, which
// bounds whole columns. Never fails outward: the
// result is a text, an error text beginning with "#" on failure.
std::string evaluate_formula_text(const SheetEvalInput& sheet, std::string_view text);
// The same, saying whether the answer is a text (a text function's, or a
// text fetched from a cell) rather than a number or another value written
// out.
std::string evaluate_formula_text(const SheetEvalInput& sheet, std::string_view text, bool& text_result);

// --- The batch result map -------------------------------------------------

// The values a batch has so far: its own results over the values it started
// from. Text ids of the results belong to `strings` and those of the base to
// `base_strings`; a null table means the calling thread's VM string table.
// Readers hand every Text out with an id of the calling thread's table,
// since a worker cannot resolve another thread's ids.
struct BatchResults {
    const ValueMap* results = nullptr;
    const StringTable* strings = nullptr;
    const CellValueMap* base = nullptr;
    const StringTable* base_strings = nullptr;

    // The watched cells a formula read, by their positions in `watched`, in
    // the order read; a batch that evaluates a formula with a log installed
    // learns what it read beyond its references (INDIRECT, OFFSET).
    struct ReadLog {
        const CellKeyed<uint32_t>* watched = nullptr;
        std::vector<uint32_t> hits;
    };
    // None: nothing is noted. Written only by the thread evaluating.
    ReadLog* log = nullptr;

    struct Found {
        const Value* value = nullptr;
        const StringTable* strings = nullptr;  // owner of the value's Text id
    };
    Found find(uint64_t row, uint64_t col) const;
};

// --- The snapshot -----------------------------------------------------------

// Every shared member is a reference-counted handle to the sheet's structure
// when the batch was built; nothing here changes while the batch runs, so
// any number of threads may evaluate cells of one snapshot at once.
struct Snapshot {
    std::vector<Cell> batch_cells;
    std::vector<std::vector<Cell>> levels;
    std::vector<Cell> cycle_cells;
    // The programs of the batch's cells: the sheet's formula store as it
    // was when the job was built (a copy sharing its programs), or a map of
    // their own (tests, benchmarks). The map is asked first.
    std::shared_ptr<const ProgramMap> programs;
    std::shared_ptr<const FormulaStore> formula_store;
    std::shared_ptr<const FillGroupMap> fill_groups;
    // The groups were found over `formula_store`: every member is a shifted
    // copy of its group's first program and has its text. Otherwise each
    // member is checked before a group runs.
    bool fill_groups_current = false;
    // Every non-empty cell's text as typed ("=" included for formulas).
    std::shared_ptr<const CellTextMap> texts;
    // The sheet's text flags: a flagged cell's literal (typed or in the
    // Data View's window) reads as its text, never as the number or date it
    // spells.
    TextFlags text_flags;
    // The stored values, with Text ids of `strings`.
    std::shared_ptr<const CellValueMap> values;
    std::shared_ptr<const StringTable> strings;
    // The sheet's merged blocks: a read of a covered cell reads the block's
    // anchor cell.
    std::shared_ptr<const sheetcore::MergeMap> merges;
    // Cells whose result the caller fixes (grid anchors keep their first
    // value); read as typed input (a text after "'" as the text after it),
    // never evaluated.
    CellKeyed<std::string> fixed_results;
    // Seed of the batch result map instead of `values` (Text ids of
    // `strings`).
    std::shared_ptr<const CellValueMap> prior_values;
    std::shared_ptr<const OtherSheetReader> sheet_reader;
    // The same cells with what their texts are; none: the text reader's
    // texts read as typed input.
    std::shared_ptr<const OtherSheetCellReader> sheet_cells;
    // The other sheets' DuckDB sources: a formula reading such a sheet takes
    // the general path, where its one-column aggregates run in SQL.
    std::shared_ptr<const SheetSourceLookup> sheet_sources;
    std::shared_ptr<const DataViewWindow> dataview_window;
    std::shared_ptr<const DataViewAggregator> aggregator;
    std::shared_ptr<const DataViewCriteriaAggregator> criteria_aggregator;
    uint64_t row_count = 0;     // 0: unknown
    uint64_t second_count = 0;  // used columns
    std::shared_ptr<const FormulaConnection> duck_connection;
    std::shared_ptr<const GeneralDispatch> general_dispatch;
    // Installed on every thread while it evaluates cells of the batch.
    std::shared_ptr<duck::JsFormulaHost> js_host;
    // Another sheet's used rows by name: its whole columns (Sheet2!A:A) end
    // there. Empty: such a column runs to row 1,000,000.
    std::function<uint64_t(std::string_view sheet)> other_sheet_rows;
    // Whether the workbook has a sheet of that name; empty: every name is
    // taken to exist.
    std::function<bool(std::string_view sheet)> other_sheet_exists;
    // A read-only Data View: every formula takes the general path.
    bool general_only = false;
    // The sheet is a Data View: levels run on the calling thread only.
    bool data_view = false;
    bool seed_from_prior = false;
    // The formulas of the batch reading through INDIRECT or OFFSET, with
    // the formulas reading them; they lie in the last levels. None: the
    // batch has none.
    std::shared_ptr<const CellSet> dynamic_cells;

    // The compiled program of a cell, none when it has none.
    const vm::Program* program_at(const Cell& cell) const;

    // The machine's cell read of the own sheet (sheet none) or another one.
    Value load_cell(std::optional<std::string_view> sheet, uint32_t row, uint32_t col,
                    const BatchResults& results) const;
    // The general path's text read (Bool as "1"/"0").
    std::string cell_text(std::optional<std::string_view> sheet, uint64_t row, uint64_t col,
                          const BatchResults& results) const;

    // The same over a plain result map (Text ids of `strings`, or of the
    // calling thread's table).
    Value load_cell(std::optional<std::string_view> sheet, uint32_t row, uint32_t col, const ValueMap& results,
                    const StringTable* strings = nullptr) const {
        return load_cell(sheet, row, col, BatchResults{&results, strings});
    }
    std::string cell_text(std::optional<std::string_view> sheet, uint64_t row, uint64_t col,
                          const ValueMap& results, const StringTable* strings = nullptr) const {
        return cell_text(sheet, row, col, BatchResults{&results, strings});
    }
};

namespace recalc {

// The machine's view of a snapshot and a batch result map.
class SnapshotReader final : public vm::CellReader {
public:
    SnapshotReader(const Snapshot& snapshot, const BatchResults& results) : snapshot_(snapshot), results_(results) {}
    Value read_cell(std::optional<std::string_view> sheet, uint32_t row, uint32_t col) const override {
        return snapshot_.load_cell(sheet, row, col, results_);
    }
    Value read_own_cell(uint32_t row, uint32_t col) const override;
    std::optional<uint64_t> sheet_rows(std::string_view sheet) const override {
        if (!snapshot_.other_sheet_rows) return std::nullopt;
        return snapshot_.other_sheet_rows(sheet);
    }
    bool sheet_exists(std::string_view sheet) const override {
        return !snapshot_.other_sheet_exists || snapshot_.other_sheet_exists(sheet);
    }

private:
    const Snapshot& snapshot_;
    BatchResults results_;
};

// One formula cell's value, Text ids in the calling thread's VM string
// table; none for a cell without text in the snapshot.
std::optional<Value> evaluate_snapshot(const Snapshot& snapshot, uint32_t row, uint32_t col,
                                       const BatchResults& results);
inline std::optional<Value> evaluate_snapshot(const Snapshot& snapshot, uint32_t row, uint32_t col,
                                              const ValueMap& results, const StringTable* strings = nullptr) {
    return evaluate_snapshot(snapshot, row, col, BatchResults{&results, strings});
}

}  // namespace recalc
}  // namespace datatable
