// Registering every formula of a sheet at once, into a graph emptied just
// before: the full refresh's half of the registration that set_formula does
// one cell at a time.
#pragma once

#include "datatable/model/dag.h"

#include <string>
#include <utility>
#include <vector>

namespace datatable::dag {

// Registers the formulas (texts with their "="), given in sheet order (rows,
// then columns, each cell once), into `graph`, whose precedents,
// dependents, programs and marks are empty: each gets what set_formula
// would give it. A formula in plain arithmetic that is the last such one
// above it in its column filled down (by one row or several) takes that
// one's program moved down as far instead of being compiled again. The
// plain-arithmetic formulas are tokenized, compiled and their references
// listed on the worker pool, runs of them at once, as are every formula's
// volatile and goal marks (the texts are only read); the other formulas,
// the readers and the marks' sets are made on the calling thread in sheet
// order. The precedents are taken as one array in sheet order and the
// programs stored together, as one block; the dependents are given room
// for the readers before the first is added.
void register_in_sheet_order(FormulaGraph& graph, const std::vector<std::pair<Cell, const std::string*>>& formulas);

}  // namespace datatable::dag
