// Solver goals solved in the background and their results written back: the
// decision layout a MINIMIZE or MAXIMIZE call spills, the body cells beside
// its anchor, and the token each running solve carries. The solve itself
// (DataTable::start_solve) and the landing of its result
// (DataTable::apply_solver_result) are members of DataTable, defined in
// solver_results.cpp.
#pragma once

#include "datatable/model/cells.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace functions::solve {
class SolverSnapshot;
}

namespace datatable {

class DataTable;

// What a solve reads: every cell's text (a formula keeps its "="), then the
// computed and spilled values of cells without one as texts (Bool as "1" or
// "0", a finite number in the shortest text that reads back to it, errors as
// their literals).
std::shared_ptr<const functions::solve::SolverSnapshot> solver_snapshot(const DataTable& sheet);

// The cancellation flag of one running solve. The same record sits in
// pending_solves and in cell_tasks, so a commit to the anchor cancels it,
// and a result lands only while the record is still the anchor's.
using SolveToken = std::shared_ptr<std::atomic<bool>>;

// Where a goal's decision values go beside its anchor.
enum class DecisionLayout : uint8_t { Down = 0, Right = 1, NotApplicable = 2 };

struct DecisionCells {
    DecisionLayout layout = DecisionLayout::NotApplicable;
    uint64_t count = 0;  // 0 when not applicable
    friend bool operator==(const DecisionCells&, const DecisionCells&) = default;
};

// The layout of a formula text (with its "="): only MINIMIZE and MAXIMIZE
// (any letter case) with at least two arguments, the second a cell or a
// range of n > 0 cells; the fifth, when given, a text literal "down" or
// "right" (any ASCII case, untrimmed). Everything else, a whole column
// included, is not applicable.
DecisionCells solver_decision_cells_count(std::string_view formula_text);

// The n cells right of the anchor (`right`) or below it, in order.
std::vector<Cell> solver_body_cells(Cell anchor, bool right, uint64_t n);

// After a load, before the formulas are evaluated: the landed results of the
// MINIMIZE and MAXIMIZE goals come back as their blocks. A save writes a
// goal's decision values as plain numbers beside it; a goal whose loaded
// value is a number and whose body cells all hold plain number texts (no
// formula, nothing else spilled there) takes those cells back as its body.
// A goal loaded without a result, or with an objective whose decision values
// did not come back, waits in pending_solver_goals. Records no undo step.
void restore_solver_results(DataTable& sheet);

}  // namespace datatable
