// The cell edit commit.
#include "datatable/editing/commit.h"

#include "datatable/data_table.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_recognizer.h"
#include "datatable/editing/array_restore.h"
#include "datatable/editing/derived_columns.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/grid_samples.h"
#include "datatable/editing/validation.h"
#include "datatable/editing/write_through.h"
#include "datatable/history/block_anchors.h"
#include "datatable/model/cell_texts.h"
#include "datatable/model/sheet_format.h"
#include "datatable/recalc/fill_group.h"
#include "datatable/recalc/formula_cache.h"
#include "sheetcore/ascii.h"
#include "sheetcore/text_space.h"

#include <algorithm>

namespace datatable {

namespace {

bool is_literal(std::string_view text) { return text.empty() || text.front() != '=' || text == "="; }

bool is_data_view_mode(const DataTable& sheet) { return sheet.data.dataset && sheet.data.dataset->data_view; }

void push_cells_undo(DataTable& sheet, std::optional<std::string> previous, uint64_t row, uint64_t col,
                     std::string text) {
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    entry.cells.push_back(CellUndoRecord{row, col, std::move(previous), std::move(text)});
    sheet.record(std::move(entry));
}

// A change of the derived columns from `before`, with the cell texts that
// gave way to a definition, as an undo step; none when nothing changed.
// True when a step was recorded.
bool push_derived_undo(DataTable& sheet, const std::shared_ptr<const DerivedColumns>& before,
                       std::vector<CellUndoRecord> gave_way) {
    if (before == sheet.data.derived_columns && gave_way.empty()) return false;
    HistoryEntry entry;
    entry.kind = HistoryKind::DerivedColumns;
    entry.derived_sides = {before, sheet.data.derived_columns};
    entry.cells = std::move(gave_way);
    sheet.record(std::move(entry));
    return true;
}

// An empty text in a derived column removes it with the derived columns
// reading it; a formula right of a Data View's data columns defines one.
// True when the text was taken.
bool commit_derived_column(DataTable& sheet, uint64_t row, uint64_t col, const std::string& text) {
    if (!is_data_view_mode(sheet)) return false;
    const Cell cell{row, col};
    if (text.empty()) {
        if (!sheet.data.derived_columns->count(col)) return false;
        const std::shared_ptr<const DerivedColumns> before = sheet.data.derived_columns;
        sheet.remove_derived_column_cascade(col);
        push_derived_undo(sheet, before, {});
        reset_edit_state(sheet);
        sheet.recalc_after_change({cell}, false);
        return true;
    }
    if (is_literal(text) || col < sheet.data.dataset->column_names.size()) return false;
    // Sequences and samples beside the data draw their blocks as anywhere
    // else; no derived column could compute them.
    const std::string upper = sheetcore::ascii_uppercase(text);
    for (std::string_view special : {"=RANDOMARRAY(", "=SEQ.", "=SAMPLE.", "=SAMPLE("})
        if (upper.rfind(special, 0) == 0) return false;

    // What the column held before: the cells whose values change.
    std::vector<Cell> changed{cell};
    std::vector<std::pair<Cell, std::string>> texts_before;
    for (const auto& [c, t] : *sheet.content.cell_texts) {
        if (c.col != col) continue;
        changed.push_back(c);
        texts_before.emplace_back(c, t);
    }
    const std::shared_ptr<const DerivedColumns> before = sheet.data.derived_columns;
    for (const auto& [c, v] : *sheet.content.cell_values)
        if (c.col == col) changed.push_back(c);
    if (auto old = sheet.data.derived_columns->find(col); old != sheet.data.derived_columns->end())
        for (const auto& [r, t] : old->second.texts) changed.push_back(Cell{r, col});

    auto defined = sheet.materialize_derived_column(col, text, derived_column_name(col));
    // A function no derived column offers (SUM(A:A), MIN, COUNTIF, ...)
    // is an ordinary formula beside the data; nothing was defined.
    if (!defined && std::holds_alternative<DerivedColumnError::FunctionNotAvailable>(defined.error().kind)) return false;
    // The texts that gave way to the column, and the definitions before and
    // after, are one step; a failed definition's formula text joins it.
    std::vector<CellUndoRecord> gave_way;
    for (const auto& [c, t] : texts_before)
        if (!sheet.content.cell_texts->count(c)) gave_way.push_back(CellUndoRecord{c.row, c.col, t, std::string()});
    const bool stepped = push_derived_undo(sheet, before, std::move(gave_way));
    if (!defined) {
        // The formula stays for correcting, but it is not evaluated as a
        // cell formula: that would put a value over the reason.
        commit_text_with_result(sheet, row, col, text, std::string(kDerivedErrorPrefix) + defined.error().display());
        if (stepped) sheet.history.undo_stack.back().joined = true;
        sheet.unregister_formula(row, col);
        reset_edit_state(sheet);
        sheet.host().notify();
        return true;
    }
    // The column and the derived columns reading it, computed again.
    for (uint64_t c : derived_cascade(*sheet.data.derived_columns, col)) {
        if (auto now = sheet.data.derived_columns->find(c); now != sheet.data.derived_columns->end())
            for (const auto& [r, t] : now->second.texts) changed.push_back(Cell{r, c});
    }
    std::sort(changed.begin(), changed.end(), [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    reset_edit_state(sheet);
    sheet.recalc_after_change(changed, false);
    sheet.host().notify();
    return true;
}

}  // namespace

void finish_block_commit(DataTable& sheet, uint64_t row, uint64_t col, const std::string& closed,
                         const std::optional<std::string>& error, bool anchor_first, const char* kind) {
    if (!error) {
        register_formula_and_groups(sheet, row, col, closed);
        sync_row_list(sheet);
        reset_edit_state(sheet);
        sheet.recalc_after_change(sheet.spill_block_cells(row, col), anchor_first);
        return;
    }
    // The error replaces the anchor's old block, which would show stale
    // values otherwise.
    const std::vector<Cell> block = sheet.spill_block_cells(row, col);
    sheet.clear_spilled_cells(row, col);
    sheet.spill.formula_cache.erase(Cell{row, col});
    commit_text_with_result(sheet, row, col, closed, *error);
    if (kind) {
        // A FILTER with no row to keep yet, say: once a cell it reads
        // changes, it draws its block.
        register_formula_and_groups(sheet, row, col, closed);
        sheet.keep_failed_block_anchor(row, col, closed, kind, false);
    } else {
        sheet.unregister_formula(row, col);
    }
    reset_edit_state(sheet);
    // The anchor keeps the error it was given; what reads it or the old
    // block evaluates again.
    for (const Cell& c : block) sheet.dependent_solver_cells(c);
    if (!sheet.recalc.pending_recalc.empty()) sheet.recalc_after_change({}, false);
    // The old block's cells may be what another refused block waited for.
    else sheet.redraw_unblocked_anchors();
    sheet.host().notify();
}

namespace {

// The array recognizers; true when one took the formula.
bool commit_array_formula(DataTable& sheet, uint64_t row, uint64_t col, const std::string& typed,
                          const std::string& closed) {
    // The edit's own spill is one step; later redraws of the block are not.
    struct RecordSpills {
        bool& flag;
        bool was;
        explicit RecordSpills(bool& f) : flag(f), was(f) { flag = true; }
        ~RecordSpills() { flag = was; }
    } recording(sheet.history.record_spills);
    if (commit_grid_sample(sheet, row, col, typed, closed)) return true;
    SheetEditState& state = editing_state(sheet);
    if (state.eval_array_function) {
        if (auto call = recognize_array_call(closed)) {
            // The block reads the sheet's values as they stand: a value
            // still queued for a cell it reads is brought in first.
            settle_queued_values_read_by(sheet, closed);
            auto error = state.eval_array_function(sheet, row, col, *call);
            // Only the anchor holds a formula: a spilled text that looks
            // like one ("=9") stays a text.
            finish_block_commit(sheet, row, col, closed, error, true, "DYN_ARRAY");
            return true;
        }
    }
    if (auto expr = array_arith::parse_formula(closed)) {
        settle_queued_values_read_by(sheet, closed);
        auto error = eval_array_arith(sheet, row, col, closed, *expr);
        finish_block_commit(sheet, row, col, closed, error, true, kArrayExprKind);
        return true;
    }
    return false;
}

}  // namespace

std::string close_unbalanced_parens(std::string_view text) {
    std::string out(text);
    if (text.empty() || text.front() != '=') return out;
    int64_t open = 0;
    // The quote of the double-quoted literal or single-quoted sheet name
    // the scan is in: their parentheses are no calls. A doubled quote
    // inside either closes and reopens it at once.
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++open;
        } else if (c == ')') {
            --open;
        }
    }
    if (open > 0) out.append(static_cast<size_t>(open), ')');
    return out;
}

namespace {

// The editor open on a cell with a text and the caret at its end; the
// formula assist left as it was.
void open_editor_state(DataTable& sheet, uint64_t row, uint64_t col, std::string text) {
    SheetEditState& state = editing_state(sheet);
    sheet.edit.edit_mode = EditMode::Editing;
    state.edit_row = row;
    state.edit_col = col;
    sheet.edit.edit_cursor = text.size();
    sheet.edit.edit_buffer = std::move(text);
    state.edit_started = true;
    state.edit_read_only = false;
    state.opened_text.reset();
}

}  // namespace

void open_cell_editor(DataTable& sheet, uint64_t row, uint64_t col, std::string text) {
    open_editor_state(sheet, row, col, std::move(text));
    sheet.update_formula_assist();
    sheet.update_completion_mode();
}

void reset_edit_state(DataTable& sheet) {
    SheetEditState& state = editing_state(sheet);
    if (sheet.edit.edit_mode != EditMode::Picking) sheet.edit.edit_mode = EditMode::Idle;
    sheet.edit.edit_buffer.clear();
    sheet.edit.edit_cursor = 0;
    sheet.edit.edit_anchor.reset();
    sheet.edit.point_span.reset();
    sheet.edit.edit_in_formula_bar = false;
    FormulaAssist& assist = sheet.edit.assist;
    assist.reference_spans.clear();
    assist.ghost_suffix.reset();
    assist.ghost_quote_at.reset();
    assist.completion_mode = CompletionMode::None;
    assist.completion_index = 0;
    state.edit_read_only = false;
    state.edit_started = false;
    state.opened_text.reset();
    state.validation_popup.reset();
    sheet.edit.marked_range.reset();
    sheet.edit.point_anchor.reset();
    sheet.edit.point_whole_column = false;
    // The next edit points at this sheet until it points elsewhere.
    sheet.edit.pointing_sheet.reset();
    sheet.edit.editor_text_drag = false;
    sheet.edit.editor_bounds.reset();
    sheet.edit.editor_text_origin_x.reset();
    sheet.edit.point_follows_caret = false;
    sheet.edit.arrow_keys_commit = false;
    sheet.edit.caret_visible = false;
    sheet.edit.caret_blink_task.reset();
    ++sheet.edit.editor_generation;
}

void commit_text_with_result(DataTable& sheet, uint64_t row, uint64_t col, const std::string& text,
                             std::string_view result_text) {
    std::optional<std::string> previous;
    if (auto t = sheet.content.cell_texts->find(Cell{row, col}); t != sheet.content.cell_texts->end())
        previous = t->second;
    sheet.set_cell_text(row, col, text);
    push_cells_undo(sheet, std::move(previous), row, col, text);
    sheet.store_result_text(row, col, result_text);
}

void register_formula_and_groups(DataTable& sheet, uint64_t row, uint64_t col, std::string_view text) {
    sheet.set_formula(row, col, text);
    fill_group::refresh(sheet.recalc.fill_groups, sheet.recalc.fill_groups_of, sheet.graph.formulas);
}

void sync_row_list(DataTable& sheet) { sheet.view.grid_rows.set_item_count(sheet.body_row_count()); }

std::vector<Cell> column_cells(uint64_t col, uint64_t first_row, uint64_t end_row) {
    std::vector<Cell> out;
    for (uint64_t r = first_row; r < end_row; ++r) out.push_back(Cell{r, col});
    return out;
}

namespace {

void commit_edit_step(DataTable& sheet);

}  // namespace

void commit_edit(DataTable& sheet) {
    // A text typed into another block's spilled cell: the step names that
    // block's anchor in `spill_cells`, so undoing it draws the block again.
    const SheetEditState& state = editing_state(sheet);
    const Cell cell{state.edit_row, state.edit_col};
    std::optional<Cell> owner;
    if (auto it = sheet.spill.spill_anchors->find(cell); it != sheet.spill.spill_anchors->end() && !(it->second == cell))
        owner = it->second;
    // A random block the text lands in, as the user saw it: undoing the
    // step puts this draw back, which drawing the block again would not.
    std::optional<RandomDraw> draw = random_draw_at(sheet, cell);
    const auto revision = sheet.history.revision;
    commit_edit_step(sheet);
    if ((!owner && !draw) || sheet.history.revision == revision || sheet.history.undo_stack.empty()) return;
    HistoryEntry& step = sheet.history.undo_stack.back();
    const bool cells_step = step.kind == HistoryKind::Cells && step.cells.size() == 1 &&
                            step.cells.front().row == cell.row && step.cells.front().col == cell.col;
    const bool block_step =
        (step.kind == HistoryKind::SpillCells || step.kind == HistoryKind::SpillGridCells) && step.anchor == cell;
    if (draw && (cells_step || block_step)) step.random_draws.push_back(std::move(*draw));
    if (!owner) return;
    if (cells_step || block_step) step.spill_cells.emplace(cell, *owner);
    // An empty text leaves the cell in its block: the block is drawn again
    // over it, as Redo of the step draws it.
    if (cells_step && step.cells.front().text.empty()) {
        auto anchor = sheet.content.cell_texts->find(*owner);
        if (anchor != sheet.content.cell_texts->end() && commits_as_block(anchor->second))
            commit_without_step(sheet, *owner, anchor->second);
    }
}

namespace {

void commit_edit_step(DataTable& sheet) {
    SheetEditState& state = editing_state(sheet);
    if (state.edit_read_only || sheet.edit.view_only) {
        reset_edit_state(sheet);
        sheet.host().notify();
        return;
    }
    sheet.edit.edit_anchor.reset();
    sheet.edit.point_span.reset();
    if (sheet.edit.edit_mode != EditMode::Editing && sheet.edit.edit_mode != EditMode::Point) return;

    const uint64_t row = state.edit_row;
    const uint64_t col = state.edit_col;
    const Cell cell{row, col};

    // An editor opened on a cell of another block's spill shows the value
    // the block puts there; confirmed unchanged, it leaves the block as it
    // is. Storing that value would make it the cell's own text and refuse
    // the block with "#SPILL!", an edit nobody typed.
    if (state.opened_text && *state.opened_text == sheet.edit.edit_buffer)
        if (auto owner = sheet.spill.spill_anchors->find(cell);
            owner != sheet.spill.spill_anchors->end() && !(owner->second == cell)) {
            reset_edit_state(sheet);
            sheet.host().notify();
            return;
        }

    // Formulas are not validated; an empty text is.
    if (sheet.edit.edit_buffer.empty() || sheet.edit.edit_buffer.front() != '=') {
        if (auto violation = validate_cell_input(sheet, row, col, sheet.edit.edit_buffer)) {
            if (violation->reject) {
                state.validation_popup = ValidationPopup{row, col, std::move(violation->message)};
                sheet.host().notify();
                return;
            }
            flag_cell(sheet, cell);
        } else {
            unflag_cell(sheet, cell);
        }
    } else {
        // A formula over a marked value takes its mark away.
        unflag_cell(sheet, cell);
    }
    state.validation_popup.reset();
    sheet.edit.modified = true;

    std::string text = std::move(sheet.edit.edit_buffer);
    sheet.edit.edit_buffer.clear();
    sheet.edit.edit_cursor = 0;

    // A background draw still running for the cell is for a text that is
    // gone: it is cancelled and its result will not land.
    if (auto task = sheet.recalc.cell_tasks.find(cell); task != sheet.recalc.cell_tasks.end()) {
        task->second->store(true);
        sheet.recalc.cell_tasks.erase(task);
    }
    sheet.recalc.cells_awaiting_result.erase(cell);
    sheet.recalc.pending_solver_goals.erase(cell);

    if (commit_derived_column(sheet, row, col, text)) return;

    // The special formulas take their formulas here once they exist; until
    // then such a text goes on like any other.
    const std::string closed = close_unbalanced_parens(text);
    if (commit_array_formula(sheet, row, col, text, closed)) return;

    const bool literal = is_literal(text);
    if (literal && is_data_view_mode(sheet) && col < sheet.view.used_cols) {
        if (text != sheet.cell_input_text(row, col)) sheet.edit.read_only_notice = true;
        reset_edit_state(sheet);
        sheet.host().notify();
        return;
    }

    std::optional<std::string> previous;
    if (auto t = sheet.content.cell_texts->find(cell); t != sheet.content.cell_texts->end()) previous = t->second;
    const std::string shown_before = previous ? *previous : sheet.dataview_display_text(row, col);
    // A text in another block's spilled cell refuses that block, even one
    // that reads as the value the cell shows: that is a step of its own.
    auto owner = sheet.spill.spill_anchors->find(cell);
    const bool in_other_block = owner != sheet.spill.spill_anchors->end() && !(owner->second == cell);

    // The formulas reading the block read empty cells from now on.
    const std::vector<Cell> block = sheet.spill_block_cells(row, col);
    sheet.clear_spilled_cells(row, col);
    // A plain text ends the anchor's block for good; a kept cache entry
    // would make later refreshes treat the cell as an anchor again.
    sheet.spill.formula_cache.erase(cell);
    for (size_t i = 1; i < block.size(); ++i) sheet.dependent_solver_cells(block[i]);

    // A literal takes its column's canonical form, unless the cell is
    // formatted as text: there what was typed is the value. Row 0 of a data
    // set's sheet is its header row: a name typed there (a year, 12:30)
    // stays the name it was typed as.
    const bool header = row == 0 && sheet.data.dataset;
    const bool keep_as_typed =
        literal && (header || literal_reads_as_text(TextFlags::of(sheet.format), row, col, closed));
    std::string new_text =
        literal && !keep_as_typed ? normalize_typed_text(sheet.data.dataset.get(), col, closed) : closed;
    if (shown_before != new_text || (in_other_block && !new_text.empty()))
        push_cells_undo(sheet, std::move(previous), row, col, new_text);
    sheet.set_cell_text(row, col, new_text);
    // A text past the listed columns widens the list; moved and hidden
    // columns stay where they are.
    if (col >= sheet.view.visible_cols.size()) sheet.continue_visible_cols();
    push_edit_to_duckdb(sheet, row, col, new_text);
    reset_edit_state(sheet);
    sheet.recalc_after_change({cell}, false);
}

}  // namespace

std::optional<std::string> enter_cell_text(DataTable& sheet, uint64_t row, uint64_t col, std::string text) {
    SheetEditState& state = editing_state(sheet);
    // The whole editor state, put back afterwards.
    const EditMode mode = sheet.edit.edit_mode;
    std::string buffer = std::move(sheet.edit.edit_buffer);
    const uint64_t cursor = sheet.edit.edit_cursor;
    const auto anchor = sheet.edit.edit_anchor;
    const auto span = sheet.edit.point_span;
    const uint64_t edit_row = state.edit_row, edit_col = state.edit_col;
    const bool started = state.edit_started, read_only = state.edit_read_only;
    std::optional<std::string> opened = std::move(state.opened_text);
    auto popup = state.validation_popup;
    FormulaAssist assist = std::move(sheet.edit.assist);
    const bool in_formula_bar = sheet.edit.edit_in_formula_bar;
    std::optional<std::string> pointing_sheet = sheet.edit.pointing_sheet;

    open_editor_state(sheet, row, col, std::move(text));
    state.validation_popup.reset();
    commit_edit(sheet);
    std::optional<std::string> rejected;
    if (state.validation_popup) rejected = state.validation_popup->message;

    sheet.edit.edit_mode = mode;
    sheet.edit.pointing_sheet = std::move(pointing_sheet);
    sheet.edit.edit_buffer = std::move(buffer);
    sheet.edit.edit_cursor = cursor;
    sheet.edit.edit_anchor = anchor;
    sheet.edit.point_span = span;
    state.edit_row = edit_row;
    state.edit_col = edit_col;
    state.edit_started = started;
    state.edit_read_only = read_only;
    state.opened_text = std::move(opened);
    state.validation_popup = std::move(popup);
    sheet.edit.assist = std::move(assist);
    sheet.edit.edit_in_formula_bar = in_formula_bar;
    sheet.edit.modified = true;
    sheet.host().notify();
    return rejected;
}

bool commits_as_block(std::string_view text) {
    if (is_array_anchor_text(text)) return true;
    // The recognizer reads the name between "=" and the first "(", trimmed.
    const std::string_view t = sheetcore::trim(text);
    if (t.size() < 2 || t.front() != '=') return false;
    const size_t open = t.find('(');
    if (open == std::string_view::npos) return false;
    const std::string name = sheetcore::ascii_uppercase(sheetcore::trim(t.substr(1, open - 1)));
    static constexpr std::string_view kNames[] = {
        "UNIQUE", "SORT",    "SORTBY",   "FILTER",      "SEQUENCE",   "RANDARRAY",  "EXPAND",   "TAKE",
        "DROP",   "VSTACK",  "HSTACK",   "SOFTMAX",     "SURV.CUMHAZ", "SURV.CIF",  "SURV.CURVE", "KM.CURVE",
        "BAYES.BETA.CURVE", "SCAN", "MAP", "BYROW", "BYCOL"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

void commit_texts_as_typed(DataTable& sheet, const std::vector<CellWrite>& writes) {
    for (const CellWrite& w : writes) (void)enter_cell_text(sheet, w.cell.row, w.cell.col, w.text.value_or(std::string()));
}

void commit_list_choice(DataTable& sheet, bool use_index, uint64_t index) {
    SheetEditState& state = editing_state(sheet);
    if (!state.validation.dropdown) return;
    ValidationDropdown dropdown = std::move(*state.validation.dropdown);
    state.validation.dropdown.reset();
    const uint64_t chosen = use_index ? index : dropdown.highlighted;
    if (chosen >= dropdown.items.size()) return;
    // The list opens on a view-only sheet for reading; a pick is an edit the
    // sheet refuses, and the cell keeps its value and its flag.
    if (sheet.edit.view_only) {
        sheet.edit.view_only_notice = true;
        sheet.host().notify();
        return;
    }
    std::string item = dropdown.items[chosen];
    unflag_cell(sheet, Cell{dropdown.row, dropdown.col});
    (void)enter_cell_text(sheet, dropdown.row, dropdown.col, std::move(item));
}

}  // namespace datatable
