// Clear Contents: the selection's texts emptied as one Cells step, the
// spills the cleared cells touch taken out whole, each as its own step that
// puts it back, and whole rows or columns clipped to what the sheet uses.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/history/block_anchors.h"
#include "datatable/selection/selection.h"

#include <algorithm>
#include <optional>

namespace datatable {

namespace {

constexpr const char* kSolverKind = "SOLVER";

struct Rect {
    uint64_t row0, col0, row1, col1;
    bool holds(Cell c) const { return row0 <= c.row && c.row <= row1 && col0 <= c.col && c.col <= col1; }
    bool meets(const Rect& o) const { return row0 <= o.row1 && o.row0 <= row1 && col0 <= o.col1 && o.col0 <= col1; }
};

// A spill's rectangle: its anchor to the record's last row and width.
Rect spill_rect(Cell anchor, const FormulaCacheEntry& e) {
    const uint64_t last_row = std::max(anchor.row, e.end_row == 0 ? 0 : e.end_row - 1);
    return Rect{anchor.row, anchor.col, last_row, anchor.col + std::max<uint64_t>(e.ncols, 1) - 1};
}

}  // namespace

void leave_cleared_block_anchor(DataTable& sheet, Cell anchor) {
    auto text = sheet.content.cell_texts->find(anchor);
    if (text != sheet.content.cell_texts->end() && commits_as_block(text->second)) {
        sheet.recalc.pending_recalc.erase(anchor);
        sheet.unregister_formula(anchor.row, anchor.col);
    } else {
        sheet.recalc.pending_recalc.insert(anchor);
    }
}

std::optional<DataTable::TakenSpill> DataTable::take_solver_spill(uint64_t row, uint64_t col) {
    const Cell anchor{row, col};
    auto it = spill.formula_cache.find(anchor);
    if (it == spill.formula_cache.end()) return std::nullopt;
    TakenSpill taken;
    taken.record = std::move(it->second);
    spill.formula_cache.erase(it);
    if (auto v = content.cell_values->find(anchor); v != content.cell_values->end()) taken.values.emplace_back(anchor, v->second);
    ensure_spill_index();
    if (auto list = spill.spill_cells_by_anchor.find(anchor); list != spill.spill_cells_by_anchor.end()) {
        std::vector<Cell> cells(list->second.begin(), list->second.end());
        std::sort(cells.begin(), cells.end(),
                  [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (const Cell& c : cells) {
            taken.owners.emplace(c, anchor);
            if (auto v = content.cell_values->find(c); v != content.cell_values->end()) taken.values.emplace_back(c, v->second);
        }
    }
    const Rect r = spill_rect(anchor, taken.record);
    mark_range_dependents(r.row0, r.col0, r.row1, r.col1);
    clear_spilled_cells(row, col);
    if (content.cell_values->count(anchor)) values_mut().erase(anchor);
    spill.cleared_spill_anchors.insert(anchor);
    ++content.change_counter;
    return taken;
}

void DataTable::clear_spill_keep_anchor(uint64_t row, uint64_t col) {
    if (!take_solver_spill(row, col)) return;
    // The anchor evaluates again, without spilling.
    recalc.pending_recalc.insert(Cell{row, col});
}

// The rectangle to clear: a whole-row or whole-column one stops at what the
// sheet uses (its texts, its data set's rows and columns, its spills); none
// when nothing of the sheet lies in it.
std::optional<sheetcore::CellRect> DataTable::clip_whole_selection(sheetcore::CellRect rect) {
    uint64_t rows = std::max(row_extent(), view.used_rows);
    uint64_t cols = col_extent();
    if (data.dataset) cols = std::max<uint64_t>(cols, data.dataset->column_names.size());
    for (const auto& [anchor, e] : spill.formula_cache) {
        const Rect s = spill_rect(anchor, e);
        rows = std::max(rows, s.row1 + 1);
        cols = std::max(cols, s.col1 + 1);
    }
    if (rows == 0 || cols == 0 || rect.row0 >= rows || rect.col0 >= cols) return std::nullopt;
    rect.row1 = std::min<uint64_t>(rect.row1, rows - 1);
    rect.col1 = std::min<uint64_t>(rect.col1, cols - 1);
    return rect;
}

std::vector<Cell> DataTable::clear_ranges(const std::vector<ClearRange>& ranges, std::vector<Cell>& recalculate) {
    // Every step this clear records (texts, solver results, links) is one
    // command: Undo and Redo take them together.
    const size_t steps = history.undo_stack.size();
    std::vector<Rect> rects;
    rects.reserve(ranges.size());
    for (const ClearRange& r : ranges) rects.push_back(Rect{r.rect.row0, r.rect.col0, r.rect.row1, r.rect.col1});
    const auto inside = [&](Cell c) {
        return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.holds(c); });
    };
    const auto meets = [&](const Rect& o) {
        return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.meets(o); });
    };

    // The spills the ranges touch, each taken out whole.
    std::vector<Cell> touched;
    CellSet seen;
    auto touch = [&](Cell anchor) {
        if (seen.insert(anchor).second) touched.push_back(anchor);
    };
    for (const auto& [anchor, e] : spill.formula_cache)
        if (meets(spill_rect(anchor, e))) touch(anchor);
    std::vector<Cell> orphans;
    for (const auto& [cell, anchor] : *spill.spill_anchors) {
        if (!inside(cell)) continue;
        if (spill.formula_cache.count(anchor)) touch(anchor);
        else orphans.push_back(anchor);
    }
    std::sort(touched.begin(), touched.end(), [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });

    struct Taken {
        Cell anchor;
        Rect area;
        TakenSpill spill;
        std::vector<CellUndoRecord> records;
        bool goal_was_unsolved = false;
    };
    std::vector<Taken> taken;
    // The texts of spilled cells inside the ranges: taking the spill erases
    // them before the ranges are walked, and a block put back as it was (a
    // random draw) needs them.
    CellKeyed<std::string> body_texts;
    for (const Cell& anchor : touched) {
        const Rect area = spill_rect(anchor, spill.formula_cache.at(anchor));
        // The block's texts outside the ranges (a text spill's body) leave
        // with the spill and come back with it.
        std::vector<CellUndoRecord> records;
        ensure_spill_index();
        if (auto list = spill.spill_cells_by_anchor.find(anchor); list != spill.spill_cells_by_anchor.end()) {
            for (const Cell& c : list->second) {
                auto t = content.cell_texts->find(c);
                if (t == content.cell_texts->end()) continue;
                if (inside(c)) body_texts.emplace(c, t->second);
                else records.push_back(CellUndoRecord{c.row, c.col, t->second, std::string()});
            }
        }
        const bool was_unsolved = recalc.pending_solver_goals.count(anchor) || recalc.pending_solves.count(anchor);
        auto spilled = take_solver_spill(anchor.row, anchor.col);
        if (!spilled) continue;
        for (const CellUndoRecord& r : records) recalculate.push_back(Cell{r.row, r.col});
        // An anchor outside the ranges keeps its formula: a solver goal,
        // its result gone, waits to be solved; an array formula's block went
        // whole, so it shows nothing until it is typed or undone again.
        if (!inside(anchor)) {
            if (spilled->record.kind != kSolverKind) leave_cleared_block_anchor(*this, anchor);
            else recalc.pending_solver_goals.insert(anchor);
        }
        taken.push_back(Taken{anchor, area, std::move(*spilled), std::move(records), was_unsolved});
    }
    for (const Cell& anchor : orphans) clear_spilled_cells(anchor.row, anchor.col);

    // Every cell of every range, range by range and row by row, each
    // looked up once per range; a cell in two ranges is recorded twice.
    std::vector<CellUndoRecord> plain;
    std::vector<uint32_t> plain_ids;
    std::vector<Cell> order;
    ++content.change_counter;
    ++content.render_generation;
    CellTextMap& texts = texts_mut();
    const CellValueMap& values = *content.cell_values;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const Rect& rect = rects[k];
        const bool whole = ranges[k].whole;
        for (uint64_t row = rect.row0; row <= rect.row1; ++row) {
            for (uint64_t col = rect.col0; col <= rect.col1; ++col) {
                const Cell cell{row, col};
                std::optional<std::string> old;
                auto it = texts.find(cell);
                if (it != texts.end() && !it->second.empty()) old = std::move(it->second);
                else if (auto body = body_texts.find(cell); body != body_texts.end()) old = body->second;
                else if (it != texts.end()) old = std::move(it->second);
                // A whole-row or whole-column clear keeps an empty text
                // only where it must hide the data set's text.
                const bool keep = !whole || !dataset_cell_text(data.dataset.get(), row, col).empty();
                if (keep) {
                    if (it != texts.end()) it->second.clear();
                    else texts.emplace(cell, std::string());
                } else if (it != texts.end()) {
                    texts.erase(it);
                }
                uint32_t text_id = kNoTextId;
                if (old && !old->empty()) {
                    if (auto* store = cell_store_mut(cell)) {
                        const sheetcore::Value held = store->clear_cell(static_cast<uint32_t>(row), col);
                        if (held.is_text()) text_id = held.text_id();
                    }
                }
                // Only a formula's registration or a held value needs the
                // recalculation's attention; every reader of the ranges is
                // marked below.
                if ((old && old->size() > 1 && old->front() == '=') || values.count(cell)) recalculate.push_back(cell);
                order.push_back(cell);
                CellUndoRecord record{row, col, std::move(old), std::string()};
                bool in_spill = false;
                for (Taken& t : taken) {
                    if (t.area.holds(cell)) {
                        t.records.push_back(std::move(record));
                        in_spill = true;
                        break;
                    }
                }
                if (!in_spill) {
                    plain.push_back(std::move(record));
                    plain_ids.push_back(text_id);
                }
            }
        }
    }
    content.text_rows_extent.reset();
    content.text_cols_extent.reset();
    edit.modified = true;
    // Each cleared cell once, also one that was empty already.
    if (reporting()) {
        CellSet reported;
        for (const Cell& c : order) {
            if (!reporting()) break;
            if (ranges.size() > 1 && !reported.insert(c).second) continue;
            collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(c.row), static_cast<uint32_t>(c.col),
                                   std::nullopt);
        }
    }
    std::vector<Cell> cleared;
    cleared.reserve(order.size());
    for (const CellUndoRecord& r : plain) cleared.push_back(Cell{r.row, r.col});
    for (const Taken& t : taken) {
        for (const CellUndoRecord& r : t.records) cleared.push_back(Cell{r.row, r.col});
    }
    for (Taken& t : taken) {
        HistoryEntry entry;
        entry.kind = HistoryKind::SolverSpillBodyCleared;
        entry.anchor = t.anchor;
        entry.cache_entry = std::move(t.spill.record);
        entry.goal_was_unsolved = t.goal_was_unsolved;
        entry.spill_cells = std::move(t.spill.owners);
        entry.spill_values = std::move(t.spill.values);
        for (const auto& [cell, value] : entry.spill_values)
            if (value.is_text()) entry.value_texts.push_back(content.formula_result_strings->get(value.text_id()));
        entry.cells = std::move(t.records);
        record(std::move(entry));
    }
    if (!plain.empty()) {
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(plain);
        entry.text_ids = std::move(plain_ids);
        record(std::move(entry));
    }
    for (const Rect& r : rects) mark_range_dependents(r.row0, r.col0, r.row1, r.col1);
    std::vector<formula::CellRange> links;
    for (const Rect& r : rects) links.push_back(formula::CellRange{r.row0, r.col0, r.row1, r.col1});
    clear_hyperlinks_in_ranges(links);
    unflag_emptied_cells(*this, cleared);
    for (size_t i = steps + 1; i < history.undo_stack.size(); ++i) history.undo_stack[i].joined = true;
    return cleared;
}

void DataTable::clear_selection_contents() {
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    // Every range of the selection (the ranges added with Ctrl too), as
    // Delete clears them and as Clear Formats clears their formats; only
    // the rows the grid shows, as Delete: a row a filter or the user hid
    // keeps what the user cannot see. Every cleared cell is recalculated,
    // as Delete hands them on: an emptied literal holds no formula and no
    // value, yet a block refused as "#SPILL!" may wait for it to be free.
    const std::vector<Cell> cleared = clear_selected_ranges(true);
    recalc_after_change(cleared, false);
    host_->notify();
}

}  // namespace datatable
