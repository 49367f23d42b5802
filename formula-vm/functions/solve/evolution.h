// The method "evo" of MINIMIZE and MAXIMIZE: differential evolution
// (DE/rand/1/bin) over a box, on the penalty fitness 1e6 * V(x)^2 +- f(x),
// for models that are not smooth. It never looks at the decision cells'
// current values.
#pragma once

#include "formula-vm/functions/solve/model.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace functions::solve {

using Bounds = std::vector<std::pair<double, double>>;

// [-1000, 1000] for every decision cell.
Bounds default_bounds(const CellList& cells);

// The search's random stream: a 64-bit state stepped by a multiplicative
// congruential rule, its output folded by s ^ (s >> 33).
class EvolutionRandom {
public:
    // The state for a clock reading (none when the clock cannot be read)
    // and the process-wide call number; calls that read the same clock
    // still start apart.
    static EvolutionRandom seeded(std::optional<std::chrono::nanoseconds> since_epoch, std::uint64_t call);
    // The next call number, taken atomically (0 for the process's first).
    static std::uint64_t next_call();

    std::uint64_t state() const { return state_; }
    // Uniform in [0, 1).
    double uniform();
    // Uniform index below m (m > 0).
    std::uint64_t index_below(std::uint64_t m);

private:
    explicit EvolutionRandom(std::uint64_t s) : state_(s) {}
    std::uint64_t state_ = 0;
};

// The point of lowest fitness after at most `generations` generations (or
// 100 generations in a row whose best moves by less than 1e-8); Empty
// without decision cells, Infeasible when that point violates the
// constraints by more than 0.001 in total, Cancelled.
std::variant<std::vector<double>, OptimizeFailure> differential_evolution(const SolverObjective& objective,
                                                                          const SolverConstraints& constraints,
                                                                          const Bounds& bounds,
                                                                          std::uint64_t generations,
                                                                          const CancelFlag& cancel);

}  // namespace functions::solve
