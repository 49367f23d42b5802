// Merging and unmerging the selection: the three merge modes, the wait for
// the user's confirmation when texts would go, and the Merge step.
#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/model/cell_texts.h"
#include "datatable/selection/selection.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace datatable {

namespace {

// Dereferences the merge map, so format.merges must not be null here. Merging, confirming and
// unmerging all take their rectangle from this one place, and an empty result ends each of them
// without a change.
std::optional<sheetcore::CellRect> grown_selection(const DataTable& t) {
    return grown_selection_rect(t.view, *t.format.merges);
}

bool single_cell(const sheetcore::CellRect& r) { return r.row0 == r.row1 && r.col0 == r.col1; }

// The record of a data set held in memory that a cell without a text of its
// own shows; empty without one.
std::string record_text(const DataTable& t, uint64_t row, uint64_t col) {
    return dataset_cell_text(t.data.dataset.get(), row, col);
}

// Whether the ranges cover, besides their anchors, a text the grid shows:
// a cell's own text, or a record under a cell without one.
bool merge_would_drop_text(const DataTable& t, const std::vector<sheetcore::MergeRange>& ranges) {
    if (ranges_would_discard_text(ranges, *t.content.cell_texts)) return true;
    const Dataset* records = t.data.dataset.get();
    if (!records || records->rows.empty()) return false;
    // Sheet rows map to loaded records by subtracting the first loaded row. With first 1000 and
    // 200 rows loaded, end is 1200, so a range over rows 990 to 1004 is looked up for 1000 to 1004
    // only.
    const uint64_t first = records->first_window_row, end = first + records->rows.size();
    for (const sheetcore::MergeRange& m : ranges) {
        for (uint64_t r = std::max<uint64_t>(m.row, first); r <= m.last_row() && r < end; ++r) {
            // Records may differ in length, so the column bound is that row's own size and not a
            // common width.
            for (uint64_t c = m.col; c <= m.last_col() && c < records->rows[r - first].size(); ++c) {
                if (r == m.row && c == m.col) continue;
                // An entry in cell_texts, even an empty one, hides the record beneath it, so only
                // cells without an entry count as showing a record.
                if (!t.content.cell_texts->count(Cell{r, c}) && !record_text(t, r, c).empty()) return true;
            }
        }
    }
    return false;
}

}  // namespace

// Replaces the style sheet and the cell style map with changed copies and never edits them in
// place, so a history entry holding the old pointers still sees the old state. It records no undo
// step itself; apply_merges reads the cell's style id before and after the call for that.
void DataTable::set_cell_halign(uint64_t row, uint64_t col, uint8_t align) {
    // From the effective style, so a cell of a bold column stays bold.
    const uint16_t from = effective_style_id(format, row, col);
    auto sheet = std::make_shared<sheetcore::StyleSheet>(format.style_sheet ? *format.style_sheet
                                                                            : sheetcore::StyleSheet{});
    auto id = sheetcore::apply_style_change(*sheet, from,
                                            sheetcore::StyleChange::with_byte(sheetcore::StyleChange::Kind::HorizontalAlign,
                                                                              align));
    // A refused change has touched only the local copy, so the sheet keeps its styles and just the
    // notice is set.
    if (!id) {
        edit.style_notice = id.message();
        return;
    }
    format.style_sheet = std::move(sheet);
    auto cells = std::make_shared<CellStyleMap>(*format.cell_styles);
    if (*id == 0 && from == 0) cells->erase(Cell{row, col});
    else (*cells)[Cell{row, col}] = *id == 0 ? from : *id;
    format.cell_styles = std::move(cells);
    ++content.render_generation;
}

// Finds the ranges present in only one of the two maps and hands the rectangle around them to
// mark_range_dependents. A null map counts as one without ranges. Call it while both the old and
// the new map are at hand, which means before format.merges is lost.
void DataTable::mark_merge_readers(const sheetcore::MergeMap* before, const sheetcore::MergeMap* after) {
    if (before == after) return;
    std::vector<sheetcore::MergeRange> old_ranges = before ? before->ranges() : std::vector<sheetcore::MergeRange>{};
    std::vector<sheetcore::MergeRange> new_ranges = after ? after->ranges() : std::vector<sheetcore::MergeRange>{};
    // All four fields take part, so a block that keeps its anchor but changes its span counts as
    // changed, once in its old and once in its new form. The symmetric difference needs both lists
    // sorted by this same order.
    const auto by_place = [](const sheetcore::MergeRange& a, const sheetcore::MergeRange& b) {
        return std::tie(a.row, a.col, a.row_span, a.col_span) < std::tie(b.row, b.col, b.row_span, b.col_span);
    };
    std::sort(old_ranges.begin(), old_ranges.end(), by_place);
    std::sort(new_ranges.begin(), new_ranges.end(), by_place);
    std::vector<sheetcore::MergeRange> moved;
    std::set_symmetric_difference(old_ranges.begin(), old_ranges.end(), new_ranges.begin(), new_ranges.end(),
                                  std::back_inserter(moved), by_place);
    if (moved.empty()) return;
    // The bounds start inverted so that the first range sets them all. Ranges over rows 2 to 3 in
    // column 1 and rows 5 to 6 in column 4 give rows 2 to 6, columns 1 to 4, which also takes in
    // unchanged cells between them.
    uint64_t row0 = UINT64_MAX, col0 = UINT64_MAX, row1 = 0, col1 = 0;
    for (const sheetcore::MergeRange& m : moved) {
        row0 = std::min<uint64_t>(row0, m.row);
        col0 = std::min<uint64_t>(col0, m.col);
        row1 = std::max<uint64_t>(row1, m.last_row());
        col1 = std::max<uint64_t>(col1, m.last_col());
    }
    mark_range_dependents(row0, col0, row1, col1);
}

// True means the merge is done or there was nothing to merge, as with a single cell. False means
// it was refused or is waiting for an answer, and only the waiting case sets format.pending_merge.
bool DataTable::merge_selection(MergeMode mode, bool center) {
    if (refuse_read_only()) return false;
    if (pointer.whole_rows_selected || pointer.whole_cols_selected || !view.cursor) return false;
    if (!view.extra_ranges.empty()) return false;
    const auto rect = grown_selection(*this);
    if (!rect) return false;
    if (single_cell(*rect)) return true;
    // A spill anchor anywhere in the rectangle refuses the merge, the top left cell included. The
    // walk visits each cell, so its cost grows with the area selected.
    for (uint64_t r = rect->row0; r <= rect->row1; ++r)
        for (uint64_t c = rect->col0; c <= rect->col1; ++c)
            if (spill.spill_anchors->count(Cell{r, c})) return false;
    const auto ranges = merge_ranges_for_mode(mode, *rect);
    if (ranges.empty()) return true;
    // Asked before anything is changed, so a user who declines leaves texts, merges and history as
    // they were.
    if (merge_would_drop_text(*this, ranges)) {
        format.pending_merge = PendingMerge{mode, center};
        host_->notify();
        return false;
    }
    apply_merges(ranges, center, *rect);
    return true;
}

// The rectangle is worked out again from the current selection, not kept from the time of the
// question. The pending merge is dropped first, so the wait ends even when the call then returns
// without merging.
void DataTable::merge_selection_confirmed(MergeMode mode, bool center) {
    format.pending_merge.reset();
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    const auto rect = grown_selection(*this);
    if (!rect || single_cell(*rect)) return;
    const auto ranges = merge_ranges_for_mode(mode, *rect);
    if (!ranges.empty()) apply_merges(ranges, center, *rect);
}

// Needs at least one range, since centring reads ranges.front(); both callers check this. All
// changes, from texts and styles to the merge map, go into one history entry.
void DataTable::apply_merges(const std::vector<sheetcore::MergeRange>& ranges, bool center,
                             const sheetcore::CellRect& rect) {
    HistoryEntry entry;
    entry.kind = HistoryKind::Merge;
    // Keeping the pointer is enough for undo, because the work below is done on a copy and the old
    // map stays as it is.
    entry.merges_sides[0] = format.merges;
    auto merged = std::make_shared<sheetcore::MergeMap>(*format.merges);
    // Every range meeting the rectangle goes, not only those inside a new
    // range: a row-by-row merge over an older block would leave cells with
    // two anchors.
    for (const Cell& anchor : merges_intersecting(*merged, rect)) merged->remove(anchor.row, anchor.col);

    // Writes are gathered here and carried out after the loop, so the lookups in cell_texts see
    // the texts from before the merge.
    std::vector<CellWrite> cleared;
    for (const sheetcore::MergeRange& m : ranges) {
        for (uint64_t r = m.row; r <= m.last_row(); ++r) {
            for (uint64_t c = m.col; c <= m.last_col(); ++c) {
                if (r == m.row && c == m.col) continue;
                // A record of the data set is covered by an empty text, as
                // Clear Contents covers it: taking the cell's text away
                // would show the record again under the merge, still
                // counted by every formula reading the cell.
                const bool over_record = !record_text(*this, r, c).empty();
                auto it = content.cell_texts->find(Cell{r, c});
                if (it == content.cell_texts->end() && !over_record) continue;
                // An empty text already covers the record, so there is nothing to write or to
                // undo.
                if (it != content.cell_texts->end() && it->second.empty() && over_record) continue;
                // No value means the cell had no text of its own, which is not the same as an
                // empty one: going back to no entry lets a record show again.
                std::optional<std::string> previous;
                if (it != content.cell_texts->end()) previous = it->second;
                entry.cells.push_back(CellUndoRecord{r, c, std::move(previous), std::string()});
                // A cell over the record "12" gets an empty text, while a typed "12" with no
                // record beneath loses its entry altogether.
                cleared.push_back(CellWrite{Cell{r, c}, over_record ? std::optional<std::string>(std::string()) : std::nullopt});
            }
        }
        merged->add(m);
    }
    // A block anchor merged under goes with its whole block, as clearing it
    // takes it: its cells would stay behind as texts nobody typed.
    for (const CellWrite& w : cleared)
        if (spill.formula_cache.count(w.cell)) clear_spilled_cells(w.cell.row, w.cell.col);
    write_texts(cleared, true);

    if (center) {
        const Cell anchor{ranges.front().row, ranges.front().col};
        entry.anchor = anchor;
        auto own = format.cell_styles->find(anchor);
        // The iterator points into a map that set_cell_halign replaces, so the old id and
        // alignment are read before that call and the cell is looked up afresh after it. If the
        // style change is refused, both ids come out equal and the merge still goes on.
        const uint16_t own_id = own == format.cell_styles->end() ? 0 : own->second;
        const sheetcore::Style* style = own_id ? format.style_sheet->style(own_id) : nullptr;
        entry.halign_before = style ? style->align : 0;
        entry.styles_before = format.style_sheet;
        set_cell_halign(anchor.row, anchor.col, 2);
        auto now = format.cell_styles->find(anchor);
        entry.style_cells.push_back(
            StyleUndoCell{anchor.row, anchor.col, own_id, now == format.cell_styles->end() ? uint16_t{0} : now->second});
        entry.styles_after = format.style_sheet;
    }
    // Must run before the next assignment, while format.merges still holds the old ranges.
    mark_merge_readers(format.merges.get(), merged.get());
    format.merges = merged;
    entry.merges_sides[1] = std::move(merged);
    ++content.render_generation;
    edit.modified = true;
    std::vector<Cell> changed;
    for (const CellWrite& w : cleared) changed.push_back(w.cell);
    unflag_emptied_cells(*this, changed);
    record(std::move(entry));
    // With no text cleared, a recalculation still runs if cells are waiting in pending_recalc.
    if (!changed.empty() || !recalc.pending_recalc.empty()) recalc_after_change(changed, false);
    host_->notify();
}

// Removes each merge that meets the selection, as one undo step. Texts dropped by the earlier
// merge do not come back this way. Without a merge in reach it returns before recording a step or
// marking the sheet modified.
void DataTable::unmerge_selection() {
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    const auto rect = grown_selection(*this);
    if (!rect) return;
    const auto anchors = merges_intersecting(*format.merges, *rect);
    if (anchors.empty()) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::Merge;
    entry.merges_sides[0] = format.merges;
    auto merged = std::make_shared<sheetcore::MergeMap>(*format.merges);
    for (const Cell& a : anchors) merged->remove(a.row, a.col);
    mark_merge_readers(format.merges.get(), merged.get());
    format.merges = merged;
    entry.merges_sides[1] = std::move(merged);
    ++content.render_generation;
    edit.modified = true;
    record(std::move(entry));
    if (!recalc.pending_recalc.empty()) recalc_after_change({}, false);
    host_->notify();
}

}  // namespace datatable
