// Selecting a block of a sheet in A1 form, as a drag from one cell to
// another leaves it: the anchor on the first cell, the cursor on the second.
#pragma once

#include "datatable/data_table.h"
#include "datatable/tests/sheet_fixture.h"

#include <string_view>

namespace datatable::testing {

inline void select(DataTable& t, std::string_view from, std::string_view to) {
    t.view.selection_anchor = at(from);
    t.view.cursor = at(to);
}

}  // namespace datatable::testing
