// A job over some of a sheet's formulas, ordered beside the formulas outside
// them that show "#CIRCULAR" (RecalcState::circular_cells): a cell of the
// job that reads a cycle, directly or through other cells, stays
// "#CIRCULAR" as it does when the whole sheet is ordered at once.
#pragma once

#include "datatable/model/flat_cell_set.h"
#include "datatable/recalc/eval_snapshot.h"

#include <optional>

namespace datatable {

class DataTable;

// The job of `cells` (each a formula cell, once) built by the sheet's
// build_recalc_job, holding only these cells; none when no formula outside
// them shows "#CIRCULAR", so the caller orders them alone as before.
std::optional<Snapshot> job_beside_cycles(DataTable& sheet, const FlatCellSet& cells);

// The cells named by RecalcState::circular_cells read again from the
// values the sheet holds: every cell showing "#CIRCULAR". For the steps that
// put whole value maps in place (a row or column put in or taken out, a
// sort, their undo and redo) rather than applying a recalculation.
void reread_cycle_hint(DataTable& sheet);

}  // namespace datatable
