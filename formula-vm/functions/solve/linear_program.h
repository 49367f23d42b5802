// The method "lp" of MINIMIZE and MAXIMIZE: a linear model read off the
// objective and constraint formulas by evaluating them at the zero point and
// the unit points, solved by a dense Big-M tableau simplex with free
// (sign-unbounded) variables. Also the two tests by which the automatic mode
// decides whether to try it.
#pragma once

#include "formula-vm/functions/solve/model.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions::solve {

// A half-line of decision values: from + t direction for t >= 0.
struct Ray {
    std::vector<double> from;
    std::vector<double> direction;
};

// Why the simplex method gave no point: the text the cell shows; for an
// improving direction that no row stops, that ray, and whether the model is
// proven unbounded (every constraint was read as rows and the model's own
// formulas, evaluated far out on the ray, keep every constraint and improve
// as the linear reading says), so that no other method need search it.
struct LinearFailure {
    std::string text;
    bool unbounded = false;
    std::optional<Ray> ray;
};
using LinearOutcome = std::variant<std::vector<double>, LinearFailure>;

// The decision values, or "#VALUE!" (an objective without a value at a probe
// point or whose value at the vertex found is not the one its linear reading
// predicts, a comparison constraint that is not linear in the decision cells,
// an operator other than <=, >=, = or ==, a truth-valued constraint that
// changes between probe points), "#INFEASIBLE!", "#NUM!" (unbounded, or no
// optimum proven within the pivot limit) or "#CANCELLED!". A comparison's
// row is read off the difference of its two sides, so either side may refer
// to decision cells.
LinearOutcome linear_program(const SolverObjective& objective, const SolverConstraints& constraints,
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
