// Fill groups of a sheet: per column, the runs of consecutive formula rows
// whose programs use only scalar instructions. A recalculation may evaluate
// such a run with one call of the first program shifted row by row, where
// it has checked that this equals evaluating each cell.
#pragma once

#include "datatable/model/formula_store.h"
#include "datatable/recalc/eval_snapshot.h"

namespace datatable::fill_group {

// Runs shorter than this are not worth a group.
inline constexpr uint32_t kMinRun = 2;

// Whether a program reads only single cells of its own sheet and calls
// only built-in functions: no ranges, whole columns, other sheets or calls
// by name, and not evaluated on the general path.
bool is_scalar(const vm::Program& program);

// Every run of at least kMinRun consecutive rows of one column holding
// scalar programs, keyed by its first cell.
FillGroupMap find_groups(const FormulaStore& store);

}  // namespace datatable::fill_group
