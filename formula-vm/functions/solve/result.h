// The solver's result text and cell lists: the one marked text in which
// MINIMIZE and MAXIMIZE hand the objective value and the decision values to
// the sheet, its reader, the texts of the optimisers' failures, and the
// reading of a decision or constraint argument as a list of cells.
#pragma once

#include "formula-vm/functions/solve/model.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace functions::solve {

// The marker every solver result text begins with.
inline constexpr std::string_view kResultMarker = "__SOLVER_RESULT__:";

// A range of the own sheet gives its cells rows outer, columns inner (none
// when its last row or column lies before its first); an expression that is
// a single own-sheet cell reference gives that cell; anything else (another
// sheet, a whole column, any other expression) gives none.
std::optional<CellList> arg_cells(const CallArg& arg);

// One number of a result text: correctly rounded to 17 digits after the
// point in exponent form, the exponent without "+" or leading zeros
// (1.00000000000000000e0); "NaN", "inf" and "-inf" for the non-finite.
std::string result_number(double x);

// The marker, the objective, ":" and the decision values joined by ",".
std::string result_text(std::span<const double> values, double objective);

// "#INFEASIBLE!", "#CANCELLED!", and "#NUM!" for every other kind.
std::string failure_text(OptimizeFailure failure);

struct SolverResult {
    double objective = 0;
    std::vector<double> values;
};

// The objective and the decision values of a result text; none for a text
// that is not one (a trailing "," included). Nothing after the second ":" is
// an empty list of values.
std::optional<SolverResult> parse_solver_result(std::string_view text);

}  // namespace functions::solve
