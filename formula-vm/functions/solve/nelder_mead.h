// The method "nlp" of MINIMIZE and MAXIMIZE, and the automatic mode's
// fallback: a derivative-free Nelder-Mead simplex search on a quadratic
// penalty objective mu * V(x)^2 +- f(x), in up to five passes whose penalty
// weight mu grows tenfold after each pass that ends infeasible.
#pragma once

#include "formula-vm/functions/solve/model.h"

#include <span>
#include <variant>
#include <vector>

namespace functions::solve {

// One objective evaluation per vertex value; the whole call, over all its
// passes, stops taking steps once more than this many have been spent.
inline constexpr long kNelderMeadEvaluations = 9999;

// The best point found from x0 (one value per decision cell), or Empty
// without decision cells, Infeasible when the fifth pass still violates the
// constraints by more than 0.001 in total, Unbounded when the point found
// lies beyond 1e300 or the objective there is (the search followed an
// objective without a finite optimum until the doubles ran out), Cancelled.
std::variant<std::vector<double>, OptimizeFailure> nelder_mead(const SolverObjective& objective,
                                                               const SolverConstraints& constraints,
                                                               std::span<const double> x0,
                                                               const CancelFlag& cancel);

}  // namespace functions::solve
