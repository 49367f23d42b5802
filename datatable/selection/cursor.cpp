// Display and model order, the cursor's moves and jumps, placing the cursor
// on a display cell, and the bottom row a whole-column selection reaches.
#include "datatable/selection/cursor.h"
#include "datatable/selection/selection.h"

#include "datatable/data_table.h"
#include "datatable/editing/range_refs.h"
#include "sheetcore/ascii.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <limits>

namespace datatable {

namespace {

// A grid without exact extent reaches at least this many rows, and the
// cursor this many columns past the visible ones.
constexpr uint64_t kPaddedRows = 100'000;
constexpr uint64_t kExtraCols = 26;

uint64_t cursor_last_index(uint64_t limit) { return limit == 0 ? 0 : limit - 1; }

// The cursor's row limit pads to 100,000 rows whether or not a data set
// is attached, unlike row_count.
uint64_t last_cursor_row(const DataTable& sheet) {
    const uint64_t limit = sheet.view.exact_extent ? sheet.row_count() : std::max(sheet.view.used_rows, kPaddedRows);
    return cursor_last_index(limit);
}

uint64_t step(uint64_t from, int64_t delta, uint64_t last) {
    if (delta < 0) {
        const uint64_t back = delta == std::numeric_limits<int64_t>::min() ? uint64_t{1} << 63
                                                                          : static_cast<uint64_t>(-delta);
        return from > back ? std::min(from - back, last) : 0;
    }
    const uint64_t ahead = static_cast<uint64_t>(delta);
    return ahead >= last || from >= last - ahead ? last : from + ahead;
}

}  // namespace

uint64_t DataTable::navigation_cols() const {
    return view.visible_cols.size() + (view.exact_extent ? 0 : kExtraCols);
}

uint64_t DataTable::move_cursor(int64_t d_row, int64_t d_col, bool extend) {
    const Cell start = view.cursor.value_or(Cell{});
    const uint64_t last_row = last_cursor_row(*this);
    const uint64_t col_limit = navigation_cols();
    const uint64_t vr = step(display_position_or_end(view.visible_rows, start.row), d_row, last_row);
    const uint64_t vc = step(display_position_or_end(view.visible_cols, start.col), d_col, cursor_last_index(col_limit));
    Cell target{mapped_position(view.visible_rows, vr), mapped_position(view.visible_cols, vc)};

    if (!extend) collapse_selection(*this);
    else if (!view.selection_anchor) view.selection_anchor = start;

    const sheetcore::MergeMap& merges = *format.merges;
    if (!merges.empty()) {
        const auto anchor = merges.anchor_of(target.row, target.col);
        // A cursor left on a covered cell moves as from its block's cell.
        const auto own = merges.anchor_of(start.row, start.col);
        const std::pair<size_t, size_t> from = own.value_or(std::pair<size_t, size_t>{start.row, start.col});
        if (anchor && *anchor != from) {
            target = Cell{anchor->first, anchor->second};
        } else if (anchor) {
            // The move stayed inside the block the cursor is on: go on to
            // the first shown row or column past it, so that a hidden one
            // right after the block is passed over as any move passes it.
            const std::optional<sheetcore::MergeRange> block = merges.merge_at(from.first, from.second);
            uint64_t nvr = vr, nvc = vc;
            if (block) {
                const uint64_t last_vc = cursor_last_index(view.visible_cols.size());
                auto in_rows = [&](uint64_t p) {
                    const uint64_t row = mapped_position(view.visible_rows, p);
                    return row >= block->row && row <= block->last_row();
                };
                auto in_cols = [&](uint64_t p) {
                    const uint64_t col = mapped_position(view.visible_cols, p);
                    return col >= block->col && col <= block->last_col();
                };
                if (d_row >= 1)
                    while (nvr < last_row && in_rows(nvr)) ++nvr;
                if (d_col >= 1)
                    while (nvc < last_vc && in_cols(nvc)) ++nvc;
            }
            target = Cell{mapped_position(view.visible_rows, nvr), mapped_position(view.visible_cols, nvc)};
            if (const auto next = merges.anchor_of(target.row, target.col)) target = Cell{next->first, next->second};
        }
    }

    view.cursor = target;
    view.cursor_view_row = display_position_or_end(view.visible_rows, target.row);
    view.cursor_view_col = display_position_or_end(view.visible_cols, target.col);
    return target.row;
}

uint64_t DataTable::go_to_display_col(uint64_t p) const {
    if (p < navigation_cols()) return p;
    return cursor_last_index(view.visible_cols.size());
}

void DataTable::go_to_cell_ref(std::string_view text) {
    const std::string upper = sheetcore::ascii_uppercase(sheetcore::trim(text.substr(0, text.find(':'))));
    const auto ref = parse_cell_ref(upper);
    if (!ref) return;
    // The reference names a cell of the sheet, as a formula's does, not a
    // place in the display order: rows or columns hidden before it leave
    // it where it is, and a hidden one lands on the nearest one shown, as
    // the go-to box lands.
    const uint64_t vr = std::min(nearest_display_position(view.visible_rows, ref->first), last_cursor_row(*this));
    const uint64_t vc = go_to_display_col(nearest_display_position(view.visible_cols, ref->second));
    Cell cell{mapped_position(view.visible_rows, vr), mapped_position(view.visible_cols, vc)};
    collapse_selection(*this);
    if (const auto anchor = format.merges->anchor_of(cell.row, cell.col)) cell = Cell{anchor->first, anchor->second};
    view.cursor = cell;
    // The block's anchor may stand in another display row or column.
    view.cursor_view_row = display_position(view.visible_rows, cell.row).value_or(vr);
    view.cursor_view_col = display_position(view.visible_cols, cell.col).value_or(vc);
    view.scroll_to_cursor_pending = true;
    host_->notify();
}

std::optional<formula::CellRange> selection_rect(const SheetView& view) {
    if (!view.cursor) return std::nullopt;
    const Cell a = *view.cursor;
    const Cell b = view.selection_anchor.value_or(a);
    return formula::CellRange{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                              std::max(a.col, b.col)};
}

std::optional<sheetcore::CellRect> grown_selection_rect(const SheetView& view, const sheetcore::MergeMap& merges) {
    const auto sel = selection_rect(view);
    if (!sel) return std::nullopt;
    return merges.expand_to_merges(sheetcore::CellRect{sel->row0, sel->col0, sel->row1, sel->col1});
}

std::vector<sheetcore::CellRect> formatted_selection_rects(const SheetView& view, const sheetcore::MergeMap& merges) {
    const auto grown = grown_selection_rect(view, merges);
    if (!grown) return {};
    std::vector<sheetcore::CellRect> rects;
    for (const formula::CellRange& r : view.extra_ranges)
        rects.push_back(sheetcore::CellRect{std::min(r.row0, r.row1), std::min(r.col0, r.col1), std::max(r.row0, r.row1),
                                            std::max(r.col0, r.col1)});
    rects.push_back(*grown);
    return rects;
}

std::optional<formula::CellRange> grown_selection_range(const SheetView& view, const sheetcore::MergeMap& merges) {
    const auto g = grown_selection_rect(view, merges);
    if (!g) return std::nullopt;
    return formula::CellRange{g->row0, g->col0, g->row1, g->col1};
}

void collapse_selection(DataTable& sheet) {
    sheet.view.selection_anchor.reset();
    sheet.pointer.whole_rows_selected = false;
    sheet.pointer.whole_cols_selected = false;
}

void place_cursor(SheetView& view, Cell cell) {
    view.cursor = cell;
    if (auto r = display_row_of(view, cell.row)) view.cursor_view_row = *r;
    if (auto c = display_col_of(view, cell.col)) view.cursor_view_col = *c;
}

void stop_pointing(DataTable& sheet) {
    if (sheet.edit.edit_mode == EditMode::Point) {
        const SheetEditState& e = editing_state(sheet);
        sheet.edit.edit_mode = EditMode::Editing;
        place_cursor(sheet.view, Cell{e.edit_row, e.edit_col});
        sheet.view.selection_anchor.reset();
    }
    sheet.edit.point_span.reset();
    sheet.edit.point_anchor.reset();
    sheet.edit.point_whole_column = false;
    sheet.edit.point_ready = false;
    sheet.update_formula_assist();
    sheet.update_completion_mode();
}

void DataTable::select_cell(uint64_t view_row, uint64_t view_col, bool extend) {
    pointer.whole_cols_selected = false;
    const uint64_t rows = view.frozen_rows + body_row_count();
    const uint64_t cols = view.visible_cols.size();
    // An exact-extent sheet without pivots has no cell to move to.
    if (rows == 0 || cols == 0) return;
    const uint64_t r = std::min(view_row, rows - 1);
    const uint64_t c = std::min(view_col, cols - 1);
    const Cell cell{data_row_at(view, r), view.visible_cols[c]};
    if (!extend) {
        collapse_selection(*this);
    } else if (!view.selection_anchor && view.cursor) {
        view.selection_anchor = view.cursor;
    }
    view.cursor = cell;
    view.cursor_view_row = r;
    view.cursor_view_col = c;
    host_->notify();
}

uint64_t DataTable::last_used_row() const {
    std::optional<uint64_t> text_bottom;
    if (content.text_rows_extent) {
        if (*content.text_rows_extent > 0) text_bottom = *content.text_rows_extent - 1;
    } else {
        for (const auto& [cell, text] : *content.cell_texts) text_bottom = std::max(text_bottom.value_or(0), cell.row);
    }
    const uint64_t n = view.used_rows;
    if (!view.visible_rows.empty()) {
        const uint64_t v = view.visible_rows.back();
        return text_bottom ? std::min(v, *text_bottom) : v;
    }
    if (text_bottom) return n > 0 ? std::max(*text_bottom, n - 1) : *text_bottom;
    if (n > 0) return n - 1;
    if (!view.exact_extent) return 99'999;
    const uint64_t rows = row_count();
    return rows > 0 ? rows - 1 : 0;
}

}  // namespace datatable
