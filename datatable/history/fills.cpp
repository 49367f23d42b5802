// Copy fill down and right (Ctrl+D, Ctrl+R) and repeating the last step.
// Both check the read-only sheet first and write through write_texts.
#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/selection/selection.h"
#include "formula/references.h"

#include <algorithm>

namespace datatable {

namespace {

// A source's text for a target `by` rows and `across` columns away.
std::string moved_text(const std::string& source, int64_t by, int64_t across) {
    if (source.size() > 1 && source.front() == '=') return formula::shift_formula(source, by, across);
    return source;
}

// A fill's cells, with their old texts, as one Cells step; the cells of
// the rectangle re-checked against their validation rules.
std::vector<Cell> fill_cells(DataTable& t, std::vector<CellUndoRecord> records,
                             const formula::CellRange& checked) {
    if (records.empty()) return {};
    std::vector<CellWrite> writes;
    std::vector<Cell> changed;
    writes.reserve(records.size());
    for (const CellUndoRecord& r : records) {
        writes.push_back(CellWrite{Cell{r.row, r.col}, r.text});
        changed.push_back(Cell{r.row, r.col});
    }
    t.write_texts(writes, true);
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    entry.cells = std::move(records);
    t.record(std::move(entry));
    for (uint64_t row = checked.row0; row <= checked.row1; ++row) {
        for (uint64_t col = checked.col0; col <= checked.col1; ++col) {
            if (!rule_of_cell(t, row, col)) continue;
            auto it = t.content.cell_texts->find(Cell{row, col});
            const std::string text = it == t.content.cell_texts->end() ? std::string() : it->second;
            if (validate_cell_input(t, row, col, text)) flag_cell(t, Cell{row, col});
            else unflag_cell(t, Cell{row, col});
        }
    }
    return changed;
}

}  // namespace

// Fills down (rows) or right: the first row (column) of the selection, or
// the one before a single-row (column) selection, into the rest.
static std::vector<Cell> copy_fill(DataTable& t, bool down) {
    if (t.refuse_read_only()) return {};
    const auto grown = grown_selection_rect(t.view, *t.format.merges);
    if (!grown) return {};
    const sheetcore::CellRect& g = *grown;
    const uint64_t first = down ? g.row0 : g.col0;
    const uint64_t last = down ? g.row1 : g.col1;
    uint64_t source = first;
    uint64_t target0 = first + 1;
    if (first == last) {
        if (first == 0) return {};
        source = first - 1;
        target0 = first;
    }
    const uint64_t across0 = down ? g.col0 : g.row0;
    const uint64_t across1 = down ? g.col1 : g.row1;
    std::vector<CellUndoRecord> records;
    for (uint64_t a = across0; a <= across1; ++a) {
        const Cell from = down ? Cell{source, a} : Cell{a, source};
        std::string text;
        if (auto it = t.content.cell_texts->find(from); it != t.content.cell_texts->end()) text = it->second;
        else text = dataset_cell_text(t.data.dataset.get(), from.row, from.col);
        for (uint64_t i = target0; i <= last; ++i) {
            const Cell to = down ? Cell{i, a} : Cell{a, i};
            std::optional<std::string> old;
            if (auto it = t.content.cell_texts->find(to); it != t.content.cell_texts->end()) old = it->second;
            const int64_t d = static_cast<int64_t>(i - source);
            std::string now = text.empty() ? std::string() : moved_text(text, down ? d : 0, down ? 0 : d);
            records.push_back(CellUndoRecord{to.row, to.col, std::move(old), std::move(now)});
        }
    }
    const formula::CellRange checked = down ? formula::CellRange{source, g.col0, last, g.col1}
                                            : formula::CellRange{g.row0, source, g.row1, last};
    return fill_cells(t, std::move(records), checked);
}

std::vector<Cell> DataTable::fill_down_copy() { return copy_fill(*this, true); }

std::vector<Cell> DataTable::fill_right() { return copy_fill(*this, false); }

void DataTable::repeat_last_action() {
    if (history.undo_stack.empty()) return;
    if (refuse_read_only()) return;
    const HistoryEntry top = history.undo_stack.back();
    history.redo_stack.clear();
    if (top.kind == HistoryKind::Cells) {
        if (!view.cursor || top.cells.empty()) return;
        uint64_t min_row = top.cells.front().row, min_col = top.cells.front().col;
        for (const CellUndoRecord& r : top.cells) {
            min_row = std::min(min_row, r.row);
            min_col = std::min(min_col, r.col);
        }
        std::vector<CellUndoRecord> records;
        std::vector<CellWrite> writes;
        std::vector<Cell> changed;
        for (const CellUndoRecord& r : top.cells) {
            // Texts go as they were typed: formulas are not moved.
            const Cell to{r.row - min_row + view.cursor->row, r.col - min_col + view.cursor->col};
            std::optional<std::string> old;
            if (auto it = content.cell_texts->find(to); it != content.cell_texts->end()) old = it->second;
            records.push_back(CellUndoRecord{to.row, to.col, std::move(old), r.text});
            writes.push_back(CellWrite{to, r.text.empty() ? std::nullopt : std::optional<std::string>(r.text)});
            changed.push_back(to);
        }
        write_texts(writes, true);
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(records);
        record(std::move(entry));
        recalc_after_change(changed, false);
        return;
    }
    if (top.kind != HistoryKind::Style) return;
    // The recorded positions get their new ids again.
    HistoryEntry entry = top;
    entry.cell_styles_sides[0] = format.cell_styles;
    entry.row_styles_sides[0] = format.row_styles;
    entry.col_styles_sides[0] = format.col_styles;
    auto cells = std::make_shared<CellStyleMap>(*format.cell_styles);
    for (StyleUndoCell& c : entry.style_cells) {
        const Cell cell{c.row, c.col};
        auto it = cells->find(cell);
        c.before = it == cells->end() ? 0 : it->second;
        if (c.after == 0) cells->erase(cell);
        else (*cells)[cell] = c.after;
    }
    auto axis = [](std::shared_ptr<const AxisStyleMap>& map, std::vector<StyleUndoAxis>& list) {
        auto copy = std::make_shared<AxisStyleMap>(*map);
        for (StyleUndoAxis& a : list) {
            auto it = copy->find(a.index);
            a.before = it == copy->end() ? 0 : it->second;
            if (a.after == 0) copy->erase(a.index);
            else (*copy)[a.index] = a.after;
        }
        map = std::move(copy);
    };
    format.cell_styles = std::move(cells);
    axis(format.row_styles, entry.style_rows);
    axis(format.col_styles, entry.style_cols);
    entry.cell_styles_sides[1] = format.cell_styles;
    entry.row_styles_sides[1] = format.row_styles;
    entry.col_styles_sides[1] = format.col_styles;
    entry.styles_before = format.style_sheet;
    if (top.styles_after) format.style_sheet = top.styles_after;
    entry.styles_after = format.style_sheet;
    ++content.render_generation;
    edit.modified = true;
    record(std::move(entry));
    host_->notify();
}

}  // namespace datatable
