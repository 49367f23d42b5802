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

namespace datatable {

std::vector<Cell> DataTable::fill_series() {
    if (refuse_read_only()) return {};
    if (!pointer.fill_source) return {};
    const formula::CellRange src = *pointer.fill_source;
    const auto target = grown_selection_rect(view, *format.merges);
    if (!target) return {};
    const uint64_t h = src.row1 - src.row0 + 1, w = src.col1 - src.col0 + 1;
    std::vector<CellUndoRecord> records;
    for (uint64_t r = target->row0; r <= target->row1; ++r)
        for (uint64_t c = target->col0; c <= target->col1; ++c) {
            if (r >= src.row0 && r <= src.row1 && c >= src.col0 && c <= src.col1) continue;
            // The source block repeated over the target, formulas moved.
            const uint64_t sr = src.row0 + (r >= src.row0 ? (r - src.row0) % h : (h - (src.row0 - r) % h) % h);
            const uint64_t sc = src.col0 + (c >= src.col0 ? (c - src.col0) % w : (w - (src.col0 - c) % w) % w);
            std::string text;
            if (auto it = content.cell_texts->find(Cell{sr, sc}); it != content.cell_texts->end()) text = it->second;
            std::optional<std::string> old;
            if (auto it = content.cell_texts->find(Cell{r, c}); it != content.cell_texts->end()) old = it->second;
            std::string now = text.empty() ? std::string()
                                           : moved_text(text, static_cast<int64_t>(r) - static_cast<int64_t>(sr),
                                                        static_cast<int64_t>(c) - static_cast<int64_t>(sc));
            records.push_back(CellUndoRecord{r, c, std::move(old), std::move(now)});
        }
    return fill_cells(*this, std::move(records),
                      formula::CellRange{target->row0, target->col0, target->row1, target->col1});
}

std::optional<std::vector<Cell>> DataTable::auto_fill_down() {
    if (refuse_read_only()) return std::nullopt;
    if (!view.cursor) return std::nullopt;
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown || grown->col0 != grown->col1) return std::nullopt;
    const uint64_t col = grown->col0, r0 = grown->row0, r1 = grown->row1;
    auto has_data = [&](uint64_t r, uint64_t c) { return !cell_input_text(r, c).empty(); };
    std::optional<uint64_t> guide;
    if (col > 0 && has_data(r0, col - 1)) guide = col - 1;
    else if (has_data(r0, col + 1)) guide = col + 1;
    if (!guide) return std::nullopt;
    constexpr uint64_t kMaxRun = 1'000'000;
    uint64_t end = r0;
    while (end - r0 < kMaxRun && end < UINT64_MAX && has_data(end + 1, *guide)) ++end;
    // Filled only when there is room below the selection; a guide run that
    // ends at or above it declines, so Ctrl+D copies instead, and the texts
    // below are left as they are.
    if (r1 >= end) return std::nullopt;

    std::vector<Cell> stale;
    for (uint64_t r = end + 1; stale.size() <= kMaxRun && r < UINT64_MAX && has_data(r, col); ++r)
        stale.push_back(Cell{r, col});

    pointer.fill_source = formula::CellRange{r0, col, r1, col};
    view.selection_anchor = Cell{r0, col};
    view.cursor = Cell{end, col};
    std::vector<Cell> changed = fill_series();
    if (changed.empty())
        for (uint64_t r = r0; r <= end; ++r) changed.push_back(Cell{r, col});

    if (!stale.empty()) {
        std::vector<CellUndoRecord> records;
        std::vector<CellWrite> writes;
        for (const Cell& c : stale) {
            std::optional<std::string> old;
            if (auto it = content.cell_texts->find(c); it != content.cell_texts->end()) old = it->second;
            records.push_back(CellUndoRecord{c.row, c.col, std::move(old), std::string()});
            writes.push_back(CellWrite{c, std::nullopt});
            unregister_formula(c.row, c.col);
        }
        // Through the write path: the cell store and a shared workbook's
        // peers see the clearing.
        write_texts(writes, true);
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(records);
        record(std::move(entry));
        changed.insert(changed.end(), stale.begin(), stale.end());
    }
    return changed;
}

}  // namespace datatable
