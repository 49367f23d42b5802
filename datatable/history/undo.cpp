// Recording and applying undo steps, the Undo and Redo actions with their
// report to a shared workbook, the one write path for cell texts below the
// commit (restore and programmatic writes), raw cell texts and freezing.
#include "datatable/history/history.h"
#include "datatable/history/block_anchors.h"
#include "datatable/history/number_formats.h"
#include "datatable/history/step_texts.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/editing/write_through.h"
#include "datatable/model/cell_texts.h"
#include "datatable/model/dag.h"
#include "datatable/recalc/fill_group.h"
#include "formula/references.h"
#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace datatable {

void commit_without_step(DataTable& sheet, Cell cell, std::string text) {
    std::vector<HistoryEntry> undo_stack = std::move(sheet.history.undo_stack);
    std::vector<HistoryEntry> redo_stack = std::move(sheet.history.redo_stack);
    sheet.history.undo_stack.clear();
    sheet.history.redo_stack.clear();
    const auto revision = sheet.history.revision;
    const bool muted = sheet.collab.changes_muted;
    sheet.collab.changes_muted = true;
    (void)enter_cell_text(sheet, cell.row, cell.col, std::move(text));
    sheet.collab.changes_muted = muted;
    sheet.history.undo_stack = std::move(undo_stack);
    sheet.history.redo_stack = std::move(redo_stack);
    sheet.history.revision = revision;
}

namespace {

constexpr const char* kUndoLog = "datatable::history";

bool is_literal_text(std::string_view text) { return text.empty() || text.front() != '=' || text == "="; }

// A Cells step of this many records or more undoes in one pass.
constexpr size_t kBatchRecords = 1024;

// A cell that takes a text drawing no block is no anchor any more: its block
// is cleared and its cache entry goes, as when the text is typed.
// True when the cell was an anchor; its value is then the block's.
// The formulas reading an anchor's block, its anchor included, wait for the
// recalculation that follows the step: a block put back or taken away by a
// step changes what they read, though none of its cells is named by it.
void mark_block_readers(DataTable& sheet, Cell anchor, const FormulaCacheEntry& e) {
    const uint64_t last_row = std::max(anchor.row, e.end_row == 0 ? 0 : e.end_row - 1);
    sheet.mark_range_dependents(anchor.row, anchor.col, last_row, anchor.col + std::max<uint64_t>(e.ncols, 1) - 1);
}

bool undo_end_block(DataTable& sheet, Cell cell) {
    if (!sheet.spill.formula_cache.count(cell) && !sheet.spill.spill_cells_by_anchor.count(cell)) return false;
    if (auto cached = sheet.spill.formula_cache.find(cell); cached != sheet.spill.formula_cache.end())
        mark_block_readers(sheet, cell, cached->second);
    sheet.clear_spilled_cells(cell.row, cell.col);
    sheet.spill.formula_cache.erase(cell);
    return true;
}

// Calls f with every cell of a SpillCells step's block but its anchor, row
// by row.
template <class F>
void for_each_block_cell(const HistoryEntry& entry, F&& f) {
    for (uint64_t r = 0; r < entry.spill_block_rows; ++r) {
        for (uint64_t c = 0; c < entry.spill_block_cols; ++c) {
            if (r != 0 || c != 0) f(Cell{entry.anchor.row + r, entry.anchor.col + c});
        }
    }
}

// The block whose spilled cell the step's anchor was typed over, which
// `spill_cells` names as that cell's owner; none when it was a free cell.
std::optional<Cell> undo_pushed_aside_block(const HistoryEntry& entry) {
    for (const auto& [cell, owner] : entry.spill_cells)
        if (!(owner == entry.anchor)) return owner;
    return std::nullopt;
}

// The draw `draws` keeps of the block at `anchor`, if any.
const RandomDraw* kept_draw(const std::vector<RandomDraw>* draws, Cell anchor) {
    if (!draws) return nullptr;
    for (const RandomDraw& d : *draws)
        if (d.anchor == anchor) return &d;
    return nullptr;
}

// The texts a step put back that draw a block, and the blocks whose spilled
// cell a typed text took (undo only), are committed as typed: written back
// as plain formulas they would show "#NAME?", and a block the typed text
// pushed aside would stay at "#SPILL!". Their cells leave `changed`: the
// recalculation that follows would evaluate an anchor as a plain formula.
// Gives the cells of the blocks drawn. A random block among `draws` (the
// step's, on undo) is put back as it was drawn rather than drawn anew.
CellSet undo_redraw_blocks(DataTable& sheet, std::vector<Cell> anchors, std::vector<Cell>& changed,
                           const std::vector<RandomDraw>* draws = nullptr) {
    CellSet drawn;
    if (sheet.is_data_view()) return drawn;
    for (const Cell& anchor : anchors) {
        if (drawn.count(anchor)) continue;
        auto text = sheet.content.cell_texts->find(anchor);
        if (text == sheet.content.cell_texts->end() || !commits_as_block(text->second)) continue;
        drawn.insert(anchor);
        if (const RandomDraw* draw = kept_draw(draws, anchor); draw && sheet.put_back_random_draw(*draw, changed)) {
            for (const Cell& c : draw->cells) drawn.insert(c);
            continue;
        }
        commit_without_step(sheet, anchor, text->second);
        for (const Cell& c : sheet.spill_block_cells(anchor.row, anchor.col)) drawn.insert(c);
    }
    std::erase_if(changed, [&](Cell c) { return drawn.count(c) > 0; });
    return drawn;
}

// Whether an anchor's block is a draw at random: a sample, RANDARRAY, or
// an array computed with a random call. Such a block cannot be drawn again
// as it was, so a step that puts it back puts back its values.
bool draws_at_random(const FormulaCacheEntry* cache, std::string_view text) {
    if (cache && cache->kind.starts_with("SAMPLE")) return true;
    static constexpr std::array<std::string_view, 4> kRandomCalls = {"RAND(", "RANDBETWEEN(", "RANDNORM(",
                                                                     "RANDARRAY("};
    return dag::mentions_call(text, kRandomCalls, true);
}

}  // namespace

std::optional<RandomDraw> random_draw_at(const DataTable& sheet, Cell cell) {
    Cell anchor = cell;
    if (auto owner = sheet.spill.spill_anchors->find(cell); owner != sheet.spill.spill_anchors->end())
        anchor = owner->second;
    auto cache = sheet.spill.formula_cache.find(anchor);
    auto text = sheet.content.cell_texts->find(anchor);
    if (cache == sheet.spill.formula_cache.end() || text == sheet.content.cell_texts->end() ||
        !commits_as_block(text->second) || sheet.spill.blocked_anchors.count(anchor) ||
        !draws_at_random(&cache->second, text->second))
        return std::nullopt;
    RandomDraw draw{anchor, text->second, cache->second, {}, {}, {}, {}};
    const CellValueMap& values = *sheet.content.cell_values;
    const sheetcore::StringTable& strings = *sheet.content.formula_result_strings;
    auto keep_value = [&](Cell c) {
        auto v = values.find(c);
        if (v == values.end()) return;
        draw.values.emplace_back(c, v->second);
        if (v->second.is_text()) draw.value_texts.push_back(strings.get(v->second.text_id()));
    };
    keep_value(anchor);
    const FormulaCacheEntry& e = cache->second;
    const uint64_t end_row = std::max(anchor.row + 1, e.end_row);
    const uint64_t end_col = anchor.col + std::max<uint64_t>(e.ncols, 1);
    for (uint64_t r = anchor.row; r < end_row; ++r) {
        for (uint64_t c = anchor.col; c < end_col; ++c) {
            const Cell at{r, c};
            if (at == anchor) continue;
            auto owner = sheet.spill.spill_anchors->find(at);
            if (owner == sheet.spill.spill_anchors->end() || !(owner->second == anchor)) continue;
            draw.cells.push_back(at);
            keep_value(at);
            if (auto t = sheet.content.cell_texts->find(at); t != sheet.content.cell_texts->end() && !t->second.empty())
                draw.texts.emplace_back(at, t->second);
        }
    }
    return draw;
}

namespace {

// Whether a block's anchor holds a formula, which draws its block again.
bool anchor_holds_formula(const DataTable& sheet, Cell anchor) {
    auto text = sheet.content.cell_texts->find(anchor);
    return text != sheet.content.cell_texts->end() && text->second.size() > 1 && text->second.front() == '=';
}

}  // namespace

void keep_random_draw(const DataTable& sheet, Cell cell, std::vector<RandomDraw>& draws) {
    auto draw = random_draw_at(sheet, cell);
    if (!draw || kept_draw(&draws, draw->anchor)) return;
    draws.push_back(std::move(*draw));
}

void DataTable::put_back_block_values(std::vector<std::pair<Cell, sheetcore::Value>> values,
                                      const std::vector<std::string>& value_texts) {
    if (!value_texts.empty()) {
        sheetcore::StringTable& strings = result_strings_mut();
        size_t next = 0;
        for (auto& [cell, value] : values)
            if (value.is_text() && next < value_texts.size())
                value = sheetcore::Value::text(strings.intern(value_texts[next++]));
    }
    CellValueMap& held = values_mut();
    for (const auto& [cell, value] : values) held[cell] = value;
}

bool DataTable::put_back_random_draw(const RandomDraw& draw, std::vector<Cell>& changed) {
    if (is_data_view()) return false;
    const Cell anchor = draw.anchor;
    auto text = content.cell_texts->find(anchor);
    if (text == content.cell_texts->end() || text->second != draw.formula) return false;
    // The cells of the block are free, or hold what the draw put there.
    CellKeyed<std::string> drawn_texts;
    for (const auto& [cell, t] : draw.texts) drawn_texts.emplace(cell, t);
    for (const Cell& cell : draw.cells) {
        if (auto owner = spill.spill_anchors->find(cell); owner != spill.spill_anchors->end() && !(owner->second == anchor))
            return false;
        auto t = content.cell_texts->find(cell);
        if (t == content.cell_texts->end() || t->second.empty()) continue;
        auto want = drawn_texts.find(cell);
        if (want == drawn_texts.end() || want->second != t->second) return false;
    }
    // What the anchor shows now goes: a refused block, or a draw made since.
    if (auto cached = spill.formula_cache.find(anchor); cached != spill.formula_cache.end())
        mark_block_readers(*this, anchor, cached->second);
    if (spill.formula_cache.count(anchor) || spill.spill_cells_by_anchor.count(anchor))
        clear_spilled_cells(anchor.row, anchor.col);
    spill.blocked_anchors.erase(anchor);
    for (const auto& [cell, t] : draw.texts) restore_cell_text(cell.row, cell.col, t);
    for (const Cell& cell : draw.cells) assign_spill_cell(cell, anchor);
    if (content.cell_values->count(anchor)) values_mut().erase(anchor);
    put_back_block_values(draw.values, draw.value_texts);
    spill.formula_cache[anchor] = draw.cache_entry;
    spill.cleared_spill_anchors.erase(anchor);
    rebuild_spill_keys();
    mark_block_readers(*this, anchor, draw.cache_entry);
    // The values put back are the block's; nothing of it is evaluated again.
    recalc.pending_recalc.erase(anchor);
    set_formula(anchor.row, anchor.col, draw.formula);
    fill_group::refresh(recalc.fill_groups, recalc.fill_groups_of, graph.formulas);
    ++content.change_counter;
    ++content.render_generation;
    CellSet block(draw.cells.begin(), draw.cells.end());
    block.insert(anchor);
    std::erase_if(changed, [&](Cell c) { return block.count(c) > 0; });
    return true;
}

const char* history_kind_name(HistoryKind kind) {
    static constexpr const char* kNames[22] = {
        "Cells",    "SpillCells",     "SolverSpillBodyCleared", "SpillGridCells", "DeleteRows",
        "DeleteCols", "Other",        "Other",                  "Other",          "InsertBlankRow",
        "InsertBlankCol", "InsertRow", "InsertCol",             "Freeze",         "Style",
        "Other",    "Other",          "Other",                  "Other",          "Sort",
        "ModeSwitch", "DerivedColumns"};
    const auto i = static_cast<size_t>(kind);
    return i < 22 ? kNames[i] : "Other";
}

// --- the sheet's mode -----------------------------------------------------------

bool DataTable::is_read_only() const { return edit.view_only || is_data_view(); }

bool DataTable::refuse_read_only() {
    if (!is_read_only()) return false;
    edit.read_only_notice = true;
    host_->notify();
    return true;
}

bool DataTable::reporting() const {
    return !collab.changes_muted && collab.change_listener && collab.collab_sheet_id.has_value();
}

// --- recording --------------------------------------------------------------------

void DataTable::record(HistoryEntry entry) {
    ++history.revision;
    // A rule step is recorded before its rules are installed: the flagged
    // cells are still those of the side before it, which its undo gives
    // back (installing the rules drops the flags they no longer hold).
    if (entry.kind == HistoryKind::Validations && !entry.validation_flagged)
        entry.validation_flagged = editing_state(*this).validation.flagged;
    history.undo_stack.push_back(std::move(entry));
    // A structural step on the redo stack holds a whole side of the sheet;
    // freeing it is left to the background, off the edit's path.
    const bool heavy = std::any_of(history.redo_stack.begin(), history.redo_stack.end(),
                                   [](const HistoryEntry& e) { return static_cast<bool>(e.structure); });
    if (heavy) {
        auto dropped = std::make_shared<std::vector<HistoryEntry>>(std::move(history.redo_stack));
        host_->spawn_background([dropped]() -> SheetHost::UiStep {
            dropped->clear();
            return [](DataTable&) {};
        });
    }
    history.redo_stack.clear();
}

// --- the write path ---------------------------------------------------------------

void DataTable::write_texts(const std::vector<CellWrite>& batch, bool report) {
    if (batch.empty()) return;
    ++content.change_counter;
    ++content.render_generation;
    bool removed = false;
    bool widens = false;
    CellTextMap& texts = texts_mut();
    for (const CellWrite& w : batch) {
        if (w.text) {
            texts[w.cell] = *w.text;
            if (w.text->empty()) clear_cell_store_text(w.cell);
            else store_text_in_cell_store(w.cell, *w.text);
            cover_text_extent(w.cell.row + 1, w.cell.col + 1);
            widens |= !w.text->empty() && w.cell.col >= view.visible_cols.size();
        } else {
            removed |= texts.erase(w.cell) > 0;
            clear_cell_store_text(w.cell);
        }
    }
    if (removed) {
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
    }
    // A text past the sheet's last column widens the columns, as typing it
    // there does, keeping their order.
    if (widens) continue_visible_cols();
    edit.modified = true;
    if (!report) return;
    for (const CellWrite& w : batch) {
        if (!reporting()) break;
        collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(w.cell.row),
                               static_cast<uint32_t>(w.cell.col), w.text);
    }
}

void DataTable::restore_cell_text(uint64_t row, uint64_t col, std::optional<std::string> text) {
    // A cell left without a text of its own shows its data set's row again,
    // and the table takes that text back: an empty text would erase the
    // record's value under the text the sheet shows. A cleared record's
    // cell keeps its empty text, as the commit stored it, or the record's
    // value would show again.
    const std::string record = dataset_cell_text(data.dataset.get(), row, col);
    if (text && text->empty() && record.empty()) text.reset();
    const std::string through = text ? *text : record;
    write_texts({CellWrite{Cell{row, col}, std::move(text)}}, false);
    push_edit_to_duckdb(*this, row, col, through);
}

std::optional<std::string> DataTable::write_cell_text(uint64_t row, uint64_t col, std::string text) {
    if (edit.view_only) {
        edit.read_only_notice = true;
        return std::string("write_cell_text: the sheet is view-only");
    }
    if (is_data_view() && is_literal_text(text) && col < view.used_cols) {
        edit.read_only_notice = true;
        return std::string("write_cell_text: a Data View keeps its data cells; load the sheet into memory to edit");
    }
    const Cell cell{row, col};
    std::optional<std::string> old;
    if (auto it = content.cell_texts->find(cell); it != content.cell_texts->end()) old = it->second;
    write_texts({CellWrite{cell, text}}, true);
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    entry.cells.push_back(CellUndoRecord{row, col, std::move(old), std::move(text)});
    record(std::move(entry));
    recalc_after_change({cell}, false);
    return std::nullopt;
}

std::string DataTable::raw_cell_text(uint64_t row, uint64_t col) const {
    if (content.cell_store && row <= std::numeric_limits<uint32_t>::max()) {
        if (auto text = content.cell_store->text_at(static_cast<uint32_t>(row), col); !text.empty())
            return std::string(text);
    }
    return dataset_cell_text(data.dataset.get(), row, col);
}

void DataTable::clear_column_texts(uint64_t col) {
    if (refuse_read_only()) return;
    std::vector<CellWrite> batch;
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    // A data set held in memory shows its records as the column's cells:
    // an empty text is kept over each of them (as Clear Contents keeps one),
    // and undo takes it away again. A Data View's records are its source's.
    const Dataset* records = is_data_view() ? nullptr : data.dataset.get();
    for (const auto& [cell, text] : *content.cell_texts) {
        if (cell.col != col) continue;
        const bool hides_record = records && !dataset_cell_text(records, cell.row, col).empty();
        if (hides_record && text.empty()) continue;
        batch.push_back(CellWrite{cell, hides_record ? std::optional<std::string>(std::string()) : std::nullopt});
        entry.cells.push_back(CellUndoRecord{cell.row, cell.col, text, std::string()});
    }
    if (records) {
        for (size_t i = 0; i < records->rows.size(); ++i) {
            const Cell cell{records->first_window_row + i, col};
            if (col >= records->rows[i].size() || records->rows[i][col].empty()) continue;
            if (content.cell_texts->count(cell)) continue;
            batch.push_back(CellWrite{cell, std::string()});
            entry.cells.push_back(CellUndoRecord{cell.row, cell.col, std::nullopt, std::string()});
        }
    }
    if (batch.empty()) return;
    write_texts(batch, true);
    std::vector<Cell> cells;
    for (const CellWrite& w : batch) cells.push_back(w.cell);
    record(std::move(entry));
    recalc_after_change(cells, false);
    host_->notify();
}

// --- freezing ------------------------------------------------------------------------

void DataTable::apply_freeze(uint64_t rows, uint64_t cols) {
    view.frozen_rows = rows;
    view.frozen_cols = cols;
    const uint64_t count = body_row_count();
    view.data_view_rows.set_item_count(count);
    if (!is_data_view()) view.grid_rows.set_item_count(count);
    (is_data_view() ? view.data_view_rows : view.grid_rows).scroll_to_offset(0.0);
    edit.meta_changed = true;
}

void DataTable::set_freeze(uint64_t rows, uint64_t cols) {
    if (rows == view.frozen_rows && cols == view.frozen_cols) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::Freeze;
    entry.frozen_before = {view.frozen_rows, view.frozen_cols};
    entry.frozen_after = {rows, cols};
    apply_freeze(rows, cols);
    record(std::move(entry));
}

// --- applying ------------------------------------------------------------------------

void DataTable::undo_cells_batch(const std::vector<CellUndoRecord>& records, const std::vector<uint32_t>& text_ids,
                                 std::vector<Cell>& changed) {
    // Last record first: a cell recorded twice returns to its first old
    // text. Each cell is looked up once; only cells that hold or held a
    // formula, or a value, go to the recalculation, and the readers of the
    // step's rectangle are marked here. The array formulas put back are
    // few; they are drawn again as typed, as by the small step's path.
    ++content.change_counter;
    ++content.render_generation;
    CellTextMap& texts = texts_mut();
    bool removed = false;
    uint64_t row0 = UINT64_MAX, col0 = UINT64_MAX, row1 = 0, col1 = 0;
    const bool ids = text_ids.size() == records.size();
    std::vector<Cell> blocks;
    // A text put back into a block drawn since (its area freed by the step)
    // leaves that block, which is drawn again after, as when typed.
    std::vector<Cell> pushed_aside;
    CellSet pushed;
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        const Cell cell{r->row, r->col};
        const bool formula = r->previous && !is_literal_text(*r->previous);
        bool was_formula = false;
        // An empty text over a row loaded from a file hides the file's
        // text, as Delete left it: it is put back as the small step's
        // restore_cell_text puts it back, not removed, which would show the
        // file's text again.
        if (r->previous && r->previous->empty() && data.dataset &&
            !dataset_cell_text(data.dataset.get(), cell.row, cell.col).empty()) {
            auto [it, inserted] = texts.try_emplace(cell);
            was_formula = !inserted && !is_literal_text(it->second);
            it->second.clear();
            clear_cell_store_text(cell);
            cover_text_extent(cell.row + 1, cell.col + 1);
        } else if (r->previous && !r->previous->empty()) {
            if (!spill.spill_anchors->empty()) {
                auto owner = spill.spill_anchors->find(cell);
                if (owner != spill.spill_anchors->end() && !(owner->second == cell)) {
                    if (pushed.insert(owner->second).second) pushed_aside.push_back(owner->second);
                    detach_spilled_cell(cell);
                }
            }
            auto [it, inserted] = texts.try_emplace(cell);
            was_formula = !inserted && !is_literal_text(it->second);
            it->second = *r->previous;
            const uint32_t id = ids ? text_ids[static_cast<size_t>(records.rend() - r) - 1] : kNoTextId;
            if (id == kNoTextId) store_text_in_cell_store(cell, *r->previous);
            else if (auto* store = cell_store_mut(cell))
                store->set_text(static_cast<uint32_t>(cell.row), cell.col, *r->previous, id);
            cover_text_extent(cell.row + 1, cell.col + 1);
        } else {
            if (auto it = texts.find(cell); it != texts.end()) {
                was_formula = !is_literal_text(it->second);
                texts.erase(it);
                removed = true;
            }
            clear_cell_store_text(cell);
        }
        if (was_formula || formula || content.cell_values->count(cell)) changed.push_back(cell);
        if (formula && commits_as_block(*r->previous)) blocks.push_back(cell);
        row0 = std::min(row0, cell.row);
        col0 = std::min(col0, cell.col);
        row1 = std::max(row1, cell.row);
        col1 = std::max(col1, cell.col);
    }
    if (removed) {
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
    }
    edit.modified = true;
    if (records.empty()) return;
    mark_range_dependents(row0, col0, row1, col1);
    // A cell emptied again may be what a refused block waits for.
    note_freed_cells(row0, col0, row1, col1);
    blocks.insert(blocks.end(), pushed_aside.begin(), pushed_aside.end());
    const CellSet drawn = undo_redraw_blocks(*this, std::move(blocks), changed);
    // The recalculation runs for what the marking left waiting, started
    // from a cell that is no block's.
    if (!changed.empty()) return;
    for (const CellUndoRecord& r : records) {
        const Cell cell{r.row, r.col};
        if (drawn.count(cell)) continue;
        changed.push_back(cell);
        return;
    }
}

void DataTable::install_structure(HistoryEntry& entry) {
    // A step kept as a change list is made whole against the texts it left.
    restore_step_texts(entry, *content.cell_texts);
    swap_structure(*entry.structure);
    // A sort, and a row or column put into the display order, leave the
    // filter as they found it, so the filter their step holds is the one
    // from before it: the values chosen, and a filter created or removed,
    // since then are later actions of their own and stay. The rows shown
    // are those of the filter kept over the rows put back.
    if (entry.kind == HistoryKind::Sort || entry.kind == HistoryKind::InsertRow ||
        entry.kind == HistoryKind::InsertCol) {
        std::swap(filter, entry.structure->filter);
        filter.filter_popup.reset();
        filter.filter_popup_query.clear();
        rebuild_visible_rows();
    }
    // Ranges added to the selection since would mark the cells that moved
    // into their place: they go.
    view.extra_ranges.clear();
    // The refused blocks the step gave back wait for their area again; what
    // each wanted is found out by its next draw.
    spill.blocked_anchors.clear();
    for (const auto& [cell, value] : *content.cell_values) {
        if (!value.is_error() || value.as_error() != sheetcore::CellError::Spill) continue;
        auto text = content.cell_texts->find(cell);
        if (text != content.cell_texts->end() && commits_as_block(text->second))
            spill.blocked_anchors.emplace(cell, BlockedArea{0, 0, text->second});
    }
    after_structure_change();
    // The goals unsolved when the snapshot was taken wait again; the others'
    // values came back with their models.
    for (const Cell& goal : installed_unsolved_) {
        const auto text = content.cell_texts->find(goal);
        if (text != content.cell_texts->end() && solver_goal_kind(text->second) != SolveKind::None)
            recalc.pending_solver_goals.insert(goal);
    }
    installed_unsolved_.clear();
    spill.spill_cells_by_anchor_source.reset();
    ensure_spill_index();
    rebuild_row_offsets();
    sync_row_list(*this);
    host_->structure_step(entry.structure, false);
    // The side put in was taken before other sheets were renamed: its
    // formulas name those sheets as they are named now, and are evaluated
    // with its waiting cells. The side taken out already names them so, and
    // a text it holds as it is at the same cell is left alone.
    if (!entry.sheet_renames.empty()) {
        const CellTextMap* taken_out = entry.structure->cell_texts.get();
        std::vector<std::pair<Cell, std::string>> writes;
        for (const auto& [cell, text] : *content.cell_texts) {
            if (is_literal_text(text)) continue;
            if (taken_out) {
                auto same = taken_out->find(cell);
                if (same != taken_out->end() && same->second == text) continue;
            }
            std::string now = text;
            for (const auto& [from, to] : entry.sheet_renames) now = formula::rename_sheet_refs(now, from, to);
            if (now != text) writes.emplace_back(cell, std::move(now));
        }
        for (auto& [cell, text] : writes) {
            restore_cell_text(cell.row, cell.col, std::move(text));
            installed_waiting_.push_back(cell);
        }
        entry.sheet_renames.clear();
    }
}

std::vector<Cell> DataTable::apply_entry(HistoryEntry& entry, bool undo) {
    std::vector<Cell> changed;
    switch (entry.kind) {
        case HistoryKind::Cells: {
            // A step that typed over a block's spilled cell is a single
            // cell's; only the small path draws that block again, or puts
            // back a random block's draw.
            if (undo && !is_data_view() && entry.cells.size() >= kBatchRecords && entry.spill_cells.empty() &&
                entry.random_draws.empty()) {
                undo_cells_batch(entry.cells, entry.text_ids, changed);
            } else if (undo) {
                // A cell typed over another block's spilled cell (`spill_cells`
                // names that block's anchor) is emptied: its spilled text comes
                // back with the block drawn again.
                std::vector<Cell> blocks;
                std::vector<Cell> pushed_aside;
                for (auto it = entry.cells.rbegin(); it != entry.cells.rend(); ++it) {
                    const Cell cell{it->row, it->col};
                    const auto listed = entry.spill_cells.find(cell);
                    // The numbers RANDOMARRAY left are listed under their
                    // anchor, yet each is its cell's own text, with no
                    // formula at the anchor to draw it again: it is put back.
                    const bool static_number = listed != entry.spill_cells.end() && it->previous &&
                                               !it->previous->empty() && !anchor_holds_formula(*this, listed->second);
                    const bool spilled = listed != entry.spill_cells.end() && !static_number;
                    // A text put back into a block drawn since (its area
                    // freed by the step) leaves that block, as when typed.
                    if (!spilled && it->previous && !it->previous->empty()) {
                        auto owner = spill.spill_anchors->find(cell);
                        if (owner != spill.spill_anchors->end() && !(owner->second == cell)) {
                            pushed_aside.push_back(owner->second);
                            detach_spilled_cell(cell);
                        }
                    }
                    // A block the cell drew after the step, once its area was
                    // freed, ends with the text the step replaced.
                    const bool block_back = !spilled && it->previous && commits_as_block(*it->previous);
                    if (!block_back && undo_end_block(*this, cell)) {
                        unregister_formula(cell.row, cell.col);
                        if (content.cell_values->count(cell)) values_mut().erase(cell);
                    }
                    restore_cell_text(it->row, it->col, spilled ? std::nullopt : it->previous);
                    if (spilled && content.cell_values->count(cell)) values_mut().erase(cell);
                    changed.push_back(cell);
                    if (!spilled && it->previous) blocks.push_back(cell);
                }
                for (const auto& [cell, owner] : entry.spill_cells) blocks.push_back(owner);
                blocks.insert(blocks.end(), pushed_aside.begin(), pushed_aside.end());
                undo_redraw_blocks(*this, std::move(blocks), changed, &entry.random_draws);
            } else {
                std::vector<Cell> blocks;
                for (CellUndoRecord& r : entry.cells) {
                    const Cell cell{r.row, r.col};
                    if (auto it = content.cell_texts->find(cell); it != content.cell_texts->end()) r.previous = it->second;
                    else r.previous.reset();
                    // As when typed: a text leaves the block it lands in, and
                    // one that draws no block ends the block of its cell.
                    if (!r.text.empty()) detach_spilled_cell(cell);
                    if (!commits_as_block(r.text) && undo_end_block(*this, cell) && content.cell_values->count(cell))
                        values_mut().erase(cell);
                    restore_cell_text(r.row, r.col, r.text);
                    changed.push_back(cell);
                    blocks.push_back(cell);
                }
                // The block the typed text pushed aside is evaluated again
                // after it, as when typed.
                for (const auto& [cell, owner] : entry.spill_cells) blocks.push_back(owner);
                undo_redraw_blocks(*this, std::move(blocks), changed);
            }
            if (const auto& d = entry.dataset_sides[undo ? 0 : 1]) data.dataset = d;
            break;
        }
        case HistoryKind::SpillCells: {
            const Cell anchor = entry.anchor;
            std::optional<Cell> pushed_aside;
            if (undo) {
                if (entry.cache_entry) {
                    spill.formula_cache.erase(anchor);
                    unregister_formula(anchor.row, anchor.col);
                }
                for (auto it = entry.cells.rbegin(); it != entry.cells.rend(); ++it) {
                    restore_cell_text(it->row, it->col, it->previous);
                    changed.push_back(Cell{it->row, it->col});
                }
                // The anchor typed over another block's spilled cell is named
                // in `spill_cells` with that block's anchor.
                detach_spilled_block(anchor, entry.spill_block_rows, entry.spill_block_cols);
                for (const auto& [cell, owner] : entry.spill_cells) {
                    if (owner == anchor) detach_spilled_cell(cell);
                    else pushed_aside = owner;
                }
                if (content.cell_values->count(anchor)) values_mut().erase(anchor);
                rebuild_spill_keys();
                // A formula typed over its own block: the earlier formula
                // draws its block again.
                const std::optional<std::string>& before = entry.cells.empty() ? std::nullopt : entry.cells.front().previous;
                if (pushed_aside) {
                    // The spilled text comes back with that block.
                    restore_cell_text(anchor.row, anchor.col, std::nullopt);
                    undo_redraw_blocks(*this, {*pushed_aside}, changed, &entry.random_draws);
                } else if (before && before->starts_with('=')) {
                    const RandomDraw* draw = kept_draw(&entry.random_draws, anchor);
                    if (!draw || !put_back_random_draw(*draw, changed)) refresh_cached_formula(anchor.row, anchor.col);
                }
            } else {
                // As when typed: an anchor on another block's spilled cell
                // takes the cell from that block.
                pushed_aside = undo_pushed_aside_block(entry);
                if (pushed_aside) detach_spilled_cell(anchor);
                // The block an undo drew again for the earlier formula goes
                // first; the step's own cells follow.
                if (spill.spill_cells_by_anchor.count(anchor)) clear_spilled_cells(anchor.row, anchor.col);
                for (const CellUndoRecord& r : entry.cells) {
                    restore_cell_text(r.row, r.col, r.text);
                    changed.push_back(Cell{r.row, r.col});
                }
                // The other block's anchor `spill_cells` may name keeps its
                // block, as when typed.
                for_each_block_cell(entry, [&](const Cell& cell) { assign_spill_cell(cell, anchor); });
                for (const auto& [cell, owner] : entry.spill_cells)
                    if (owner == anchor) assign_spill_cell(cell, owner);
                if (entry.cache_entry) {
                    spill.formula_cache[anchor] = *entry.cache_entry;
                    set_formula(anchor.row, anchor.col, entry.cache_entry->formula);
                }
            }
            rebuild_spill_keys();
            // The block that lost the cell is drawn again after this one and
            // finds its area occupied, as when typed.
            if (!undo && pushed_aside) undo_redraw_blocks(*this, {*pushed_aside}, changed);
            break;
        }
        case HistoryKind::SpillGridCells: {
            const Cell anchor = entry.anchor;
            const uint64_t end_row = entry.cache_entry ? entry.cache_entry->end_row : anchor.row + entry.values.size();
            const std::optional<Cell> pushed_aside = undo_pushed_aside_block(entry);
            if (undo) {
                spill.formula_cache.erase(anchor);
                unregister_formula(anchor.row, anchor.col);
                // The spilled text comes back with that block.
                restore_cell_text(anchor.row, anchor.col, pushed_aside ? std::nullopt : entry.anchor_before);
                if (content.cell_values->count(anchor)) values_mut().erase(anchor);
                for (uint64_t r = anchor.row + 1; r < end_row; ++r) {
                    const Cell cell{r, anchor.col};
                    detach_spilled_cell(cell);
                    if (content.cell_values->count(cell)) values_mut().erase(cell);
                    changed.push_back(cell);
                }
                if (pushed_aside) {
                    rebuild_spill_keys();
                    undo_redraw_blocks(*this, {*pushed_aside}, changed, &entry.random_draws);
                } else if (entry.anchor_before && entry.anchor_before->starts_with('=')) {
                    rebuild_spill_keys();
                    const RandomDraw* draw = kept_draw(&entry.random_draws, anchor);
                    if (!draw || !put_back_random_draw(*draw, changed)) refresh_cached_formula(anchor.row, anchor.col);
                }
            } else {
                // As when typed: the anchor takes the cell from that block.
                if (pushed_aside) detach_spilled_cell(anchor);
                if (spill.spill_cells_by_anchor.count(anchor)) clear_spilled_cells(anchor.row, anchor.col);
                restore_cell_text(anchor.row, anchor.col, entry.anchor_after);
                // The drawn texts come back by their texts: the ids they had
                // at the step may name other strings since.
                std::vector<sheetcore::Value> drawn = entry.values;
                if (!entry.value_texts.empty()) {
                    sheetcore::StringTable& strings = result_strings_mut();
                    size_t next = 0;
                    for (sheetcore::Value& v : drawn)
                        if (v.is_text() && next < entry.value_texts.size())
                            v = sheetcore::Value::text(strings.intern(entry.value_texts[next++]));
                }
                CellValueMap& values = values_mut();
                for (size_t i = 0; i < drawn.size(); ++i) {
                    const Cell cell{anchor.row + i, anchor.col};
                    values[cell] = drawn[i];
                    if (i > 0) {
                        assign_spill_cell(cell, anchor);
                        changed.push_back(cell);
                    }
                }
                if (entry.cache_entry) spill.formula_cache[anchor] = *entry.cache_entry;
                set_formula(anchor.row, anchor.col, entry.anchor_after);
            }
            rebuild_spill_keys();
            ++content.change_counter;
            // The anchor's own formula is registered here, not by the
            // recalculation: it names its producer's block.
            mark_range_dependents(anchor.row, anchor.col, end_row == 0 ? anchor.row : end_row - 1, anchor.col);
            // The block that lost the cell is drawn again after this one and
            // finds its area occupied, as when typed.
            if (!undo && pushed_aside) undo_redraw_blocks(*this, {*pushed_aside}, changed);
            break;
        }
        case HistoryKind::Validations: {
            ValidationState& state = editing_state(*this).validation;
            std::shared_ptr<const CellSet> shown = state.flagged;
            if (entry.validation_flagged) state.flagged = entry.validation_flagged;
            install_validation_rules(*this, undo ? entry.rules_before : entry.rules_after);
            entry.validation_flagged = std::move(shown);
            break;
        }
        case HistoryKind::ConditionalFormats:
            install_conditional_rules(undo ? entry.conditional_before : entry.conditional_after);
            break;
        case HistoryKind::CellLinks:
            links.hyperlinks = undo ? entry.links_before : entry.links_after;
            if (!links.hyperlinks) links.hyperlinks = std::make_shared<HyperlinkMap>();
            break;
        case HistoryKind::ColWidths: {
            const auto& widths = undo ? entry.widths_before : entry.widths_after;
            for (size_t i = 0; i < entry.columns.size() && i < widths.size(); ++i)
                if (entry.columns[i] < view.col_widths.size()) view.col_widths[entry.columns[i]] = widths[i];
            edit.meta_changed = true;
            break;
        }
        case HistoryKind::Style: {
            const size_t side = undo ? 0 : 1;
            const TextFlags flags_before = TextFlags::of(format);
            format.cell_styles = entry.cell_styles_sides[side];
            format.row_styles = entry.row_styles_sides[side];
            format.col_styles = entry.col_styles_sides[side];
            if (entry.cell_flags_sides[side]) format.cell_type_flags = entry.cell_flags_sides[side];
            if (entry.row_flags_sides[side]) format.row_type_flags = entry.row_flags_sides[side];
            if (entry.col_flags_sides[side]) format.col_type_flags = entry.col_flags_sides[side];
            format.style_sheet = undo ? entry.styles_before : entry.styles_after;
            if (!format.style_sheet) format.style_sheet = std::make_shared<sheetcore::StyleSheet>();
            // The rows a font size or a wrap fitted take their heights back.
            if (!entry.indexes.empty()) {
                for (uint64_t row : entry.indexes) view.row_heights.erase(row);
                for (const auto& [row, h] : undo ? entry.heights_before : entry.heights_after) view.row_heights[row] = h;
                rebuild_row_offsets();
            }
            ++content.render_generation;
            edit.meta_changed = true;
            // The literals whose text flag the step turns read anew.
            for (const Cell& cell : reread_text_flags(*this, flags_before)) changed.push_back(cell);
            break;
        }
        case HistoryKind::Merge: {
            const size_t side = undo ? 0 : 1;
            std::shared_ptr<const sheetcore::MergeMap> merges_before = format.merges;
            format.merges = entry.merges_sides[side] ? entry.merges_sides[side]
                                                     : std::make_shared<sheetcore::MergeMap>();
            mark_merge_readers(merges_before.get(), format.merges.get());
            std::vector<CellWrite> writes;
            std::vector<Cell> blocks;
            for (const CellUndoRecord& r : entry.cells) {
                const Cell cell{r.row, r.col};
                // Redone, a cell over a record of the data set keeps an
                // empty text, as the merge left it.
                std::optional<std::string> redone;
                if (!dataset_cell_text(data.dataset.get(), r.row, r.col).empty()) redone.emplace();
                writes.push_back(CellWrite{cell, undo ? r.previous : std::move(redone)});
                changed.push_back(cell);
                // A block anchor merged under goes with its block again, and
                // comes back drawn.
                if (!undo && spill.formula_cache.count(cell)) clear_spilled_cells(cell.row, cell.col);
                if (undo && r.previous && commits_as_block(*r.previous)) blocks.push_back(cell);
            }
            write_texts(writes, false);
            undo_redraw_blocks(*this, std::move(blocks), changed);
            if (!entry.style_cells.empty()) {
                const StyleUndoCell& c = entry.style_cells.front();
                auto cells = std::make_shared<CellStyleMap>(*format.cell_styles);
                const uint16_t id = undo ? c.before : c.after;
                if (id == 0) cells->erase(Cell{c.row, c.col});
                else (*cells)[Cell{c.row, c.col}] = id;
                format.cell_styles = std::move(cells);
                if (auto sheet = undo ? entry.styles_before : entry.styles_after) format.style_sheet = sheet;
            }
            ++content.render_generation;
            break;
        }
        case HistoryKind::SolverSpillBodyCleared: {
            const Cell anchor = entry.anchor;
            if (undo) {
                for (auto it = entry.cells.rbegin(); it != entry.cells.rend(); ++it) {
                    restore_cell_text(it->row, it->col, it->previous);
                    changed.push_back(Cell{it->row, it->col});
                }
                for (const auto& [cell, owner] : entry.spill_cells) assign_spill_cell(cell, owner);
                put_back_block_values(entry.spill_values, entry.value_texts);
                if (entry.cache_entry) spill.formula_cache[anchor] = *entry.cache_entry;
                spill.cleared_spill_anchors.erase(anchor);
                rebuild_spill_keys();
                if (entry.cache_entry) mark_block_readers(*this, anchor, *entry.cache_entry);
                // The values put back are the spill's; nothing of it is
                // evaluated again. A goal's result is back: the goal waits
                // only if it waited before its block was cleared.
                recalc.pending_recalc.erase(anchor);
                if (entry.cache_entry && entry.cache_entry->kind == "SOLVER" && !entry.goal_was_unsolved)
                    recalc.pending_solver_goals.erase(anchor);
                ++content.change_counter;
                ++content.render_generation;
                // An array formula's block is drawn again as typed: the
                // texts of its spilled cells went with the block. A random
                // draw cannot be made again: its values are put back as they
                // were and its formula registered anew.
                if (auto text = content.cell_texts->find(anchor);
                    text != content.cell_texts->end() && commits_as_block(text->second)) {
                    if (draws_at_random(entry.cache_entry ? &*entry.cache_entry : nullptr, text->second)) {
                        set_formula(anchor.row, anchor.col, text->second);
                        fill_group::refresh(recalc.fill_groups, recalc.fill_groups_of, graph.formulas);
                    } else {
                        undo_redraw_blocks(*this, {anchor}, changed);
                    }
                }
            } else {
                const bool solver = entry.cache_entry && entry.cache_entry->kind == "SOLVER";
                (void)take_solver_spill(anchor.row, anchor.col);
                bool anchor_cleared = false;
                for (const CellUndoRecord& r : entry.cells) {
                    restore_cell_text(r.row, r.col, std::nullopt);
                    changed.push_back(Cell{r.row, r.col});
                    anchor_cleared |= Cell{r.row, r.col} == anchor;
                }
                // As the clearing left it.
                if (!anchor_cleared && !solver) leave_cleared_block_anchor(*this, anchor);
                if (!anchor_cleared && solver) recalc.pending_solver_goals.insert(anchor);
            }
            break;
        }
        case HistoryKind::RowHeights: {
            for (uint64_t row : entry.indexes) view.row_heights.erase(row);
            for (const auto& [row, h] : undo ? entry.heights_before : entry.heights_after) view.row_heights[row] = h;
            rebuild_row_offsets();
            edit.meta_changed = true;
            break;
        }
        case HistoryKind::Pivot: {
            for (EmbeddedPivot& p : view.embedded_pivots)
                if (p.id == entry.pivot_id) {
                    p.config = entry.pivot_configs[undo ? 0 : 1];
                    break;
                }
            edit.meta_changed = true;
            break;
        }
        case HistoryKind::Freeze: {
            const auto& counts = undo ? entry.frozen_before : entry.frozen_after;
            apply_freeze(counts[0], counts[1]);
            break;
        }
        case HistoryKind::ModeSwitch: {
            install_structure(entry);
            after_dataset_swap();
            break;
        }
        case HistoryKind::DerivedColumns: {
            // The cells of every column on either side change, those the
            // formulas of the sheet may read.
            for (const auto& side : entry.derived_sides) {
                if (!side) continue;
                for (const auto& [col, def] : *side)
                    for (const auto& [row, text] : def.texts) changed.push_back(Cell{row, col});
            }
            const std::shared_ptr<const DerivedColumns>& side = entry.derived_sides[undo ? 0 : 1];
            data.derived_columns = side ? side : std::make_shared<DerivedColumns>();
            for (const CellUndoRecord& r : entry.cells) {
                restore_cell_text(r.row, r.col, undo ? r.previous : std::nullopt);
                changed.push_back(Cell{r.row, r.col});
            }
            // The texts kept with the side belong to the window of the step;
            // the window shown now may hold other records.
            refresh_derived_texts();
            for (const auto& [col, def] : *data.derived_columns)
                for (const auto& [row, text] : def.texts) changed.push_back(Cell{row, col});
            std::sort(changed.begin(), changed.end(),
                      [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            ++content.change_counter;
            ++content.render_generation;
            break;
        }
        default:
            if (entry.structure) install_structure(entry);
            break;
    }
    if (!entry.plot_places.empty()) {
        // A card moved again since the step stays where it is.
        for (const PlotPlaceChange& c : entry.plot_places) {
            EmbeddedPlot* plot = plots.find(c.plot_id);
            if (!plot || plot_place_of(*plot) != (undo ? c.after : c.before)) continue;
            if (put_plot_place(*plot, undo ? c.before : c.after)) pointer.plot_resized = plot->id;
        }
        edit.meta_changed = true;
    }
    if (!entry.plot_texts.empty()) {
        // A text rewritten since the step stays as it is.
        for (const PlotTextChange& c : entry.plot_texts) {
            EmbeddedPlot* plot = plots.find(c.plot_id);
            if (plot && plot->source == (undo ? c.after : c.before)) plot->source = undo ? c.before : c.after;
        }
        edit.meta_changed = true;
        if (recalc.refresh_plots) recalc.refresh_plots(*this);
    }
    return changed;
}

PlotPlace plot_place_of(const EmbeddedPlot& plot) {
    return PlotPlace{plot.anchor_row, plot.anchor_col, plot.offset_x, plot.offset_y, plot.width, plot.height};
}

bool put_plot_place(EmbeddedPlot& plot, const PlotPlace& to) {
    const bool resized = plot.width != to.width || plot.height != to.height;
    plot.anchor_row = to.anchor_row;
    plot.anchor_col = to.anchor_col;
    plot.offset_x = to.offset_x;
    plot.offset_y = to.offset_y;
    plot.width = to.width;
    plot.height = to.height;
    return resized;
}

bool DataTable::step_history(bool undo) {
    if (!step_history_once(undo)) return false;
    // The rest of a joined run: undoing, while the step just undone was
    // joined to the one below it; redoing, while the next step is joined
    // to the one just redone.
    if (undo) {
        while (!history.undo_stack.empty() && !history.redo_stack.empty() && history.redo_stack.back().joined &&
               step_history_once(true)) {
        }
    } else {
        while (!history.redo_stack.empty() && history.redo_stack.back().joined && step_history_once(false)) {
        }
    }
    return true;
}

bool DataTable::step_history_once(bool undo) {
    if (edit.view_only) {
        edit.read_only_notice = true;
        return false;
    }
    auto& from = undo ? history.undo_stack : history.redo_stack;
    auto& to = undo ? history.redo_stack : history.undo_stack;
    if (from.empty()) return false;
    HistoryEntry entry = std::move(from.back());
    from.pop_back();
    ++history.revision;

    // The report compares texts before and after: for an entry that names
    // its cells, only those; for a structural one, the whole map. Nothing is
    // kept while nobody listens.
    const bool report = reporting();
    const bool structural = static_cast<bool>(entry.structure);
    std::vector<std::pair<Cell, std::optional<std::string>>> named_before;
    if (report && !structural) {
        auto note = [&](Cell c) {
            auto it = content.cell_texts->find(c);
            named_before.emplace_back(c, it == content.cell_texts->end() ? std::nullopt
                                                                          : std::optional<std::string>(it->second));
        };
        for (const CellUndoRecord& r : entry.cells) note(Cell{r.row, r.col});
        if (entry.kind == HistoryKind::SpillGridCells) note(entry.anchor);
    }

    std::vector<Cell> changed = apply_entry(entry, undo);
    // A merge's step holds the texts it cleared under its ranges.
    if (entry.kind == HistoryKind::Cells || (entry.kind == HistoryKind::Merge && !entry.cells.empty())) {
        std::vector<Cell> cells;
        cells.reserve(entry.cells.size());
        for (const CellUndoRecord& r : entry.cells) cells.push_back(Cell{r.row, r.col});
        recheck_invalid_marks(*this, cells);
    }

    if (report) {
        if (structural) report_text_changes(*entry.structure->cell_texts, nullptr);
        else report_named_changes(named_before);
    }
    to.push_back(std::move(entry));
    if (structural && !undo) compact_step_below_top(*this);
    if (structural && undo) prefetch_step_texts(*this);
    if (structural) {
        // The values installed are those of the side's own layout; what was
        // waiting for a value then, and every volatile formula, is
        // evaluated now.
        refresh_waiting_cells();
    } else if (!changed.empty() || !recalc.pending_recalc.empty()) {
        // A block put back as it was drawn leaves only its readers marked.
        recalc_after_change(changed, false);
    }
    edit.modified = true;
    return true;
}

void DataTable::refresh_waiting_cells() {
    std::vector<Cell> cells(graph.volatile_cells.begin(), graph.volatile_cells.end());
    for (const Cell& c : installed_waiting_) cells.push_back(c);
    installed_waiting_.clear();
    if (!cells.empty()) recalc_after_change(cells, false);
    // The values put in are those the side held when it was taken out; the
    // other sheets may have changed since, so what reads them reads them
    // as they are now.
    recalc_sheet_readers();
}

void DataTable::apply_undo() { (void)step_history(true); }
void DataTable::apply_redo() { (void)step_history(false); }

void DataTable::undo() {
    if (!history.undo_stack.empty())
        VX_LOG_DEBUG(kUndoLog, "[handle_undo] undoing: {}", history_kind_name(history.undo_stack.back().kind));
    apply_undo();
    host_->notify();
}

void DataTable::redo() {
    apply_redo();
    host_->notify();
}

void DataTable::report_text_changes(const CellTextMap& before, const std::vector<Cell>* only) {
    if (only) {
        for (const Cell& c : *only) {
            if (!reporting()) return;
            auto now = content.cell_texts->find(c);
            auto was = before.find(c);
            const bool had = was != before.end();
            const bool has = now != content.cell_texts->end();
            if (had == has && (!has || was->second == now->second)) continue;
            collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(c.row), static_cast<uint32_t>(c.col),
                                   has ? std::optional<std::string>(now->second) : std::nullopt);
        }
        return;
    }
    for (const auto& [cell, text] : *content.cell_texts) {
        if (!reporting()) return;
        auto was = before.find(cell);
        if (was != before.end() && was->second == text) continue;
        collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(cell.row),
                               static_cast<uint32_t>(cell.col), std::optional<std::string>(text));
    }
    for (const auto& [cell, text] : before) {
        if (!reporting()) return;
        if (content.cell_texts->count(cell)) continue;
        collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(cell.row),
                               static_cast<uint32_t>(cell.col), std::nullopt);
    }
}

void DataTable::report_named_changes(const std::vector<std::pair<Cell, std::optional<std::string>>>& before) {
    // A cell named twice is reported once, by its first (oldest) text.
    CellSet seen;
    for (const auto& [cell, was] : before) {
        if (!reporting()) return;
        if (!seen.insert(cell).second) continue;
        auto now = content.cell_texts->find(cell);
        const bool has = now != content.cell_texts->end();
        if (has == was.has_value() && (!has || *was == now->second)) continue;
        collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(cell.row),
                               static_cast<uint32_t>(cell.col),
                               has ? std::optional<std::string>(now->second) : std::nullopt);
    }
}

}  // namespace datatable
