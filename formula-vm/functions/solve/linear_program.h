// The method "lp" of MINIMIZE and MAXIMIZE: a linear model read off the
// objective and constraint formulas by evaluating them at the zero point and
// the unit points, solved by a dense Big-M tableau simplex with free
// (sign-unbounded) variables. Also the two tests by which the automatic mode
// decides whether to try it.
#pragma once

#include "formula-vm/functions/solve/model.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions::solve {

// The decision values, or "#VALUE!" (an objective without a value at a probe
// point, a comparison constraint that is not linear in the decision cells,
// an operator other than <=, >=, = or ==, a truth-valued constraint that
// changes between probe points), "#INFEASIBLE!", "#NUM!" (unbounded, or no
// optimum proven within the pivot limit) or "#CANCELLED!". A comparison's
// row is read off the difference of its two sides, so either side may refer
// to decision cells.
std::variant<std::vector<double>, std::string> linear_program(const SolverObjective& objective,
                                                              const SolverConstraints& constraints,
                                                              const CancelFlag& cancel);

// Whether the objective behaves linearly in the decision cells at three
// probe pairs (within a relative 1e-6); constraints are not probed.
bool is_linear(std::string_view objective, const CellList& cells, const EvalContext& ctx);

// Whether the objective or a constraint text calls IF, INT, FLOOR, CEILING,
// ROUND, VLOOKUP, HLOOKUP, XLOOKUP, CHOOSE or MATCH, by contains_call_of.
bool uses_nonsmooth_functions(std::string_view objective, std::span<const std::string> constraints);

// Whether the name, ASCII letters of either case, is followed by "(" after
// optional white space anywhere in the text. What comes before the name is
// not looked at, so SUMIF( counts as a call of IF.
bool contains_call_of(std::string_view text, std::string_view name);

}  // namespace functions::solve
