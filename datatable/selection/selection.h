// The selection as the grid reads it.
#pragma once

#include "datatable/model/view_state.h"
#include "formula/expr.h"
#include "sheetcore/merge_map.h"

#include <optional>
#include <vector>

namespace datatable {

class DataTable;

// The rectangle of the cursor and the selection anchor, normalised (the
// cursor alone without an anchor); none without a cursor.
std::optional<formula::CellRange> selection_rect(const SheetView& view);

// The selection rectangle grown until no merged range crosses its border,
// the one that formatting, clearing, merging, fills, deleting, the copy
// marquee and the handles' sources use.
std::optional<sheetcore::CellRect> grown_selection_rect(const SheetView& view, const sheetcore::MergeMap& merges);

// Every range of the selection for the formatting commands: the ranges added
// with Ctrl (as stored, normalised), then the grown rectangle; empty without a
// cursor.
std::vector<sheetcore::CellRect> formatted_selection_rects(const SheetView& view, const sheetcore::MergeMap& merges);

// The same grown rectangle as a formula range, for what the overlay and the
// handles keep (copy marquee, fill and move sources).
std::optional<formula::CellRange> grown_selection_range(const SheetView& view, const sheetcore::MergeMap& merges);

// Collapses the selection onto the cursor cell: drops the anchor and the
// whole-rows and whole-columns marks, which describe the rows or columns a
// header or Shift/Ctrl+Space selected and so go with that selection.
void collapse_selection(DataTable& sheet);

// Puts the cursor on a data cell, with its display position where the
// cell shows.
void place_cursor(SheetView& view, Cell cell);

// Ends pointing from the cell editor: a Point edit goes back to editing
// with the cursor on the edited cell alone; the pointed span is dropped.
void stop_pointing(DataTable& sheet);

// Whether a rectangle holds the cell.
inline bool contains(const formula::CellRange& r, uint64_t row, uint64_t col) {
    return r.row0 <= row && row <= r.row1 && r.col0 <= col && col <= r.col1;
}

}  // namespace datatable
