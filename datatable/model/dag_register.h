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
// would give it. A formula filled down from the one above it in plain
// arithmetic takes that one's program moved down a row instead of being
// compiled again.
void register_in_sheet_order(FormulaGraph& graph, const std::vector<std::pair<Cell, const std::string*>>& formulas);

}  // namespace datatable::dag
