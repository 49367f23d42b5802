// The structure actions on the active sheet: Merge & Center, the three
// Clear actions, inserting rows and columns beside the cursor, deleting the
// selected rows or columns, and Insert Cells with the cells shifted down or
// right. Each body runs in the sheet action frame (bubbling pass, a live
// root object and an active sheet tab, else nothing and no card) and has
// the sheet repainted.
#pragma once

#include <cstdint>
#include <string_view>

#include "src/actions/app_actions.h"

namespace vantorix {

// The body of a structure action; null for any other name.
ActionBody structure_action_body(std::string_view name);

// Insert Cells: the texts of the cursor's column (Down) or row (Right) move
// one displayed row (column) on, from the cursor to the last displayed one,
// and the cursor cell is emptied. The writes go through the write path
// (set_cell_text, then recalc_after_change), so values, dependent formulas
// and collaboration peers follow; hidden and filtered rows (hidden columns)
// are passed over and keep their texts. A text in the last displayed row
// (column) moves one further instead of being dropped. One Cells step,
// farthest cell first; none when nothing changes. An empty row list is the
// natural order over the row extent. View-only and Data View sheets refuse
// with their notices.
enum class ShiftDirection : uint8_t { Down = 0, Right = 1 };
void shift_cells(datatable::DataTable& sheet, ShiftDirection direction);
void shift_cells_down(datatable::DataTable& sheet);

}  // namespace vantorix
