// How far a sheet's typed texts and spilled cells reach: the extent the
// SQL bar's table, the pivot snapshot and the status row's scan widen their
// data set's rows and columns to.
#pragma once

#include <algorithm>
#include <cstdint>

#include "src/core/sheet.h"

namespace vantorix {

// Widens rows and cols (counts, not indices) to cover every typed text and
// every spilled cell of the sheet. A cell whose text was cleared keeps an
// empty text (over a data set's cell it hides the file's value) and holds
// nothing: a value typed far below the data and deleted again must not
// give the sheet rows or columns of blanks.
inline void widen_to_typed_cells(const DataTable& t, uint64_t& rows, uint64_t& cols) {
    for (const auto& [cell, text] : *t.content.cell_texts) {
        if (text.empty()) continue;
        rows = std::max(rows, cell.row + 1);
        cols = std::max(cols, cell.col + 1);
    }
    for (const auto& [cell, anchor] : *t.spill.spill_anchors) {
        rows = std::max(rows, cell.row + 1);
        cols = std::max(cols, cell.col + 1);
    }
}

}  // namespace vantorix
