// Cursor movement over the grid's display order (the visible-row and
// visible-column lists). The DataTable
// members move_cursor and go_to_cell_ref are defined with it in cursor.cpp;
// the A1 cell references they read are editing/range_refs.h's
// parse_cell_ref.
#pragma once

#include "datatable/model/view_state.h"

namespace datatable {

// The mapping between display positions and data rows and columns is
// model/view_state.h's (mapped_position, display_position), the one the
// whole sheet uses.

}  // namespace datatable
