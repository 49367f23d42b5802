// The dependency graph of a sheet's formula cells: expanding references into
// the cells they cover, volatile-call detection, solver-goal classification,
// and the orderings that put a set of formula cells into evaluation levels
// and set apart the cells caught in cycles. The graph's state (precedents,
// dependents, large-range formulas) is FormulaGraph, the DataTable member
// group `graph`.
#pragma once

#include "datatable/model/cells.h"
#include "datatable/model/dense_cell_map.h"
#include "datatable/model/flat_cell_set.h"
#include "datatable/model/formula_store.h"
#include "formula/expr.h"
#include "formula/references.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace datatable {

using formula::FormulaRef;

// For every registered formula cell, all references of its formula in text
// order (other sheets included). Flat: a sheet of a million formulas holds
// them in one array, in the order they were registered.
using PrecedentMap = DenseCellMap<std::vector<FormulaRef>>;
// For every cell covered by an expanded own-sheet reference, the formulas
// reading it.
using DependentMap = DenseCellMap<ReaderList>;

// DataTable::graph, the formula state: compiled programs; every registered
// formula cell's references, less those only ROW, COLUMN, ROWS, COLUMNS or
// OFFSET's base read (`formula::value_references`); for each cell covered by an expanded own-sheet
// reference the formulas reading it (an empty set is never kept); formulas
// with a reference too large to expand; formulas calling a volatile
// function.
struct FormulaGraph {
    FormulaStore formulas;
    PrecedentMap precedents;
    DependentMap dependents;
    CellSet volatile_cells;
    CellSet large_range_formulas;
    // Registered cells whose formula is a solver goal. While it is empty no
    // text needs classifying, which the walk and the job builder would
    // otherwise do for every formula they meet.
    CellSet solver_goal_cells;
    // Set to a number no graph had before by every change of the
    // precedents: an ordering made over one shape holds while it stands.
    uint64_t shape = 0;
};

// Cells in evaluation levels: within the ordered set, every cell depends
// only on cells of earlier levels. `cyclic` holds the cells that never
// became free: members of a cycle (a formula reading its own cell included)
// and every cell depending on one; they evaluate to "#CIRCULAR".
struct RecalcOrder {
    std::vector<std::vector<Cell>> levels;
    std::vector<Cell> cyclic;
};

// The same ordering as one list (levels concatenated in the order cells
// were taken from a single queue) and the cells left in cycles.
struct AffectedOrder {
    std::vector<Cell> order;
    std::vector<Cell> cyclic;
};

// The last ordering of a set of formula cells and what it was made of: the
// graph's shape and the set, as marks by the cells' positions among the
// precedents (which stand while the shape does), and the cells in the order
// they were given.
struct OrderCache {
    uint64_t shape = 0;
    bool valid = false;
    size_t count = 0;
    std::vector<uint64_t> marks;
    std::vector<Cell> cells;
    RecalcOrder order;
};

// Solver goal kinds; the numbers are stored.
enum class SolveKind : uint8_t { Solve = 0, Minimize = 1, Maximize = 2, None = 3 };

// The kind of a function name (ASCII case ignored); None for anything else.
SolveKind solve_kind_from_name(std::string_view name);
// Whether the text spells SOLVE, MINIMIZE or MAXIMIZE anywhere (ASCII case
// ignored); a text that does not holds no goal call at any depth.
bool mentions_goal_name(std::string_view text);
// The kind of a formula (one leading "=" optional) whose whole expression is
// one call; None when it does not parse or is not a single call.
SolveKind solver_goal_kind(std::string_view text);

// Whether a SOLVE, MINIMIZE or MAXIMIZE call sits anywhere below the top of
// a formula's tree: in call arguments, operator operands, under a negation
// or a percent; not inside a LAMBDA body, and the top call itself does not
// count.
bool contains_nested_goal(const formula::Expr& tree);

namespace dag {

// A reference covering more cells than this is not indexed cell by cell.
inline constexpr uint64_t kMaxExpandedCells = 1'000;

// The calls that make a formula volatile, in the order they are tried.
const std::array<std::string_view, 7>& volatile_calls();

// Every cell the reference covers, rows outer and columns inner; empty for a
// whole column, a reversed rectangle or more than kMaxExpandedCells cells.
std::vector<Cell> expand_ref_cells(const FormulaRef& ref);

// True when one of `calls` (upper case, with its opening parenthesis)
// occurs outside double-quoted literals, in any case. With `whole_names` a
// match that ends a longer name (GRAND(, MY.RAND() does not count; without,
// any occurrence does. An unbalanced quote hides the rest.
bool mentions_call(std::string_view text, std::span<const std::string_view> calls, bool whole_names);

// True when a volatile call name occurs outside double-quoted literals (any
// occurrence: MYNOW( counts).
bool mentions_volatile(std::string_view text);

// Orders `cells` into levels. Edges come from the `precedents` entries of
// the set's cells, own-sheet references only; two references covering the
// same cell give two edges. A reference covering its own formula cell makes
// that cell cyclic.
RecalcOrder full_order(const PrecedentMap& precedents, const CellSet& cells);
// The same for cells given as a list without repeats; the list's order
// takes the place of the set's.
RecalcOrder full_order(const PrecedentMap& precedents, std::span<const Cell> cells);

// As full_order, reusing the cache's ordering when `cells` is the set it
// was made for over the same shape, and keeping this one otherwise. Within
// a level the order may differ from full_order's; the levels do not.
RecalcOrder full_order_cached(const PrecedentMap& precedents, uint64_t shape, const CellSet& cells,
                              OrderCache& cache);
// The same for a list without repeats; the same list in the same order over
// the same shape is known without looking its cells up.
RecalcOrder full_order_cached(const PrecedentMap& precedents, uint64_t shape, std::span<const Cell> cells,
                              OrderCache& cache);

// A shape number never handed out before.
uint64_t next_shape();

// As full_order, as one list.
AffectedOrder affected_order(const PrecedentMap& precedents, const CellSet& cells);

// The formulas of `large_range_formulas` (in set order, skipping those in
// `visited`) with an own-sheet reference whose rectangle contains `cell`.
std::vector<Cell> large_range_dependents(Cell cell, const CellSet& visited, const PrecedentMap& precedents,
                                         const CellSet& large_range_formulas);
std::vector<Cell> large_range_dependents(Cell cell, const FlatCellSet& visited, const PrecedentMap& precedents,
                                         const CellSet& large_range_formulas);

}  // namespace dag
}  // namespace datatable
