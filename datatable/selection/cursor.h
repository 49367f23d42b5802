// Cursor movement: the mapping between the grid's display order and model
// rows and columns (the visible-row and visible-column lists). The DataTable
// members move_cursor and go_to_cell_ref are defined with it in cursor.cpp;
// the A1 cell references they read are editing/range_refs.h's
// parse_cell_ref.
#pragma once

#include <cstdint>
#include <vector>

namespace datatable {

// The display order of rows: an empty list is the identity; past the end of
// a list the rows continue after its last entry.
uint64_t display_row_to_model(const std::vector<uint64_t>& visible_rows, uint64_t display_row);
// A model row's display index: its place in the list; past the list's last
// entry, the rows after it; any other row not in the list, the list's length.
uint64_t model_row_to_display(const std::vector<uint64_t>& visible_rows, uint64_t model_row);
// Columns past the list map to themselves, both ways.
uint64_t display_col_to_model(const std::vector<uint64_t>& visible_cols, uint64_t display_col);
uint64_t model_col_to_display(const std::vector<uint64_t>& visible_cols, uint64_t model_col);

}  // namespace datatable
