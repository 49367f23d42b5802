// Differential evolution with a clock-seeded stream and a process-wide call
// counter, so that solves started together search differently.
#include "formula-vm/functions/solve/evolution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace functions::solve {
namespace {

// Weight of the squared violation: a total of 0.01 adds 100 to the fitness, and 0.001 adds 1.
constexpr double kPenalty = 1e6;
constexpr double kDifferentialWeight = 0.8;
constexpr double kCrossover = 0.9;
constexpr double kStallMove = 1e-8;
constexpr std::uint64_t kStallGenerations = 98;
constexpr double kEvolutionFeasible = 1e-3;

// The only state shared between calls.
std::atomic<std::uint64_t> g_calls{0};

// The fitness is stored, not recomputed, so x and fitness must be replaced together.
struct Individual {
    std::vector<double> x;
    double fitness = 0;
};

// a better than b: lower fitness, NaN worse than every number.
bool better(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Needs a non-empty population. Ties keep the earlier index, and if every fitness is NaN the
// answer is 0.
std::size_t lowest(const std::vector<Individual>& population) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < population.size(); ++i) {
        if (better(population[i].fitness, population[best].fitness)) best = i;
    }
    return best;
}

}  // namespace

Bounds default_bounds(const CellList& cells) { return Bounds(cells.size(), {-1000.0, 1000.0}); }

EvolutionRandom EvolutionRandom::seeded(std::optional<std::chrono::nanoseconds> since_epoch, std::uint64_t call) {
    std::uint64_t s = 6840143426475650817ull;
    if (since_epoch) {
        const auto ns = static_cast<std::uint64_t>(since_epoch->count());
        s = 11400714819323198485ull * ns + 6840143426475650817ull;
    }
    // Unsigned arithmetic wraps modulo 2^64, and the odd factor maps different call numbers to
    // different offsets, so equal or missing clock readings still give different states.
    s += call * 5871781006564002453ull;
    return EvolutionRandom(s);
}

// Relaxed order is enough: the increment alone makes the numbers unique, and no other data is
// published through the counter.
std::uint64_t EvolutionRandom::next_call() { return g_calls.fetch_add(1, std::memory_order_relaxed); }

double EvolutionRandom::uniform() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t z = state_ ^ (state_ >> 33);
    const double u = static_cast<double>(z) * 0x1p-64;
    // z rounded to the nearest double may reach 2^64, which folds back to 0.
    return u - std::floor(u);
}

std::uint64_t EvolutionRandom::index_below(std::uint64_t m) {
    const double scaled = uniform() * static_cast<double>(m);
    std::uint64_t k = 0;
    // Converting a double beyond the 64-bit range would be undefined, so it is pinned first.
    // Ordinarily the fraction is cut off: 0.37 with m = 20 gives 7.4, hence index 7.
    if (scaled >= 18446744073709551615.0) {
        k = std::numeric_limits<std::uint64_t>::max();
    } else if (scaled > 0) {
        k = static_cast<std::uint64_t>(scaled);
    }
    return k % m;
}

std::variant<std::vector<double>, OptimizeFailure> differential_evolution(const SolverObjective& objective,
                                                                          const SolverConstraints& constraints,
                                                                          const Bounds& bounds,
                                                                          std::uint64_t generations,
                                                                          const CancelFlag& cancel) {
    const std::size_t n = objective.cells.size();
    // Also protects the draws below, since index_below(0) would divide by zero.
    if (n == 0 || bounds.size() < n) return OptimizeFailure::Empty;
    const bool constrained = !constraints.cells.empty();
    auto fitness = [&](std::span<const double> x) {
        const double f = eval_objective(objective.text, objective.cells, x, *objective.ctx);
        const double v = constrained ? total_violation(constraints, x) : 0.0;
        // Lower is always better, so maximising negates the objective: a value of 5 becomes -5.
        return kPenalty * (v * v) + (objective.maximize ? -f : f);
    };

    std::optional<std::chrono::nanoseconds> clock;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    if (now.count() >= 0) clock = std::chrono::duration_cast<std::chrono::nanoseconds>(now);
    EvolutionRandom random = EvolutionRandom::seeded(clock, EvolutionRandom::next_call());

    // One cell gets 20 points and five get 50. The floor of 20 also lets the draws of three
    // distinct partners finish, which needs at least four points.
    const std::size_t np = std::max<std::size_t>(20, 10 * n);
    std::vector<Individual> population(np);
    for (Individual& ind : population) {
        ind.x.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            ind.x[j] = bounds[j].first + (bounds[j].second - bounds[j].first) * random.uniform();
        }
    }
    for (Individual& ind : population) ind.fitness = fitness(ind.x);

    double best_prev = std::numeric_limits<double>::infinity();
    std::uint64_t stall = 0;
    std::vector<double> trial(n);
    std::size_t chosen = 0;
    for (std::uint64_t g = 0;;) {
        if (cancelled(cancel)) return OptimizeFailure::Cancelled;
        ++g;
        // Replacements take effect at once, so later points of the same generation may already
        // build on them.
        for (std::size_t i = 0; i < np; ++i) {
            std::size_t r1, r2, r3;
            do r1 = random.index_below(np); while (r1 == i);
            do r2 = random.index_below(np); while (r2 == i || r2 == r1);
            do r3 = random.index_below(np); while (r3 == i || r3 == r1 || r3 == r2);
            // One coordinate is always taken from the mutant; otherwise a trial could be a plain
            // copy of its parent. With a single cell the trial is the mutant itself.
            const std::size_t jr = random.index_below(n);
            for (std::size_t j = 0; j < n; ++j) {
                double v = population[r1].x[j] + kDifferentialWeight * (population[r2].x[j] - population[r3].x[j]);
                // Keeps the mutant in the box: 900 + 0.8 * (500 - -300) = 1540 becomes 1000 under
                // the default bounds.
                v = std::clamp(v, bounds[j].first, bounds[j].second);
                const double u = random.uniform();
                trial[j] = (u < kCrossover || j == jr) ? v : population[i].x[j];
            }
            const double ft = fitness(trial);
            const double fi = population[i].fitness;
            // A NaN trial never displaces a number, while a NaN parent gives way to anything.
            // Equal fitness is accepted too, which lets points drift across flat stretches.
            if (std::isnan(fi) || ft <= fi) {
                population[i].x = trial;
                population[i].fitness = ft;
            }
        }
        const std::size_t best = lowest(population);
        const double best_fitness = population[best].fitness;
        // best_prev stays put during a stall, so slow progress adds up until it passes 1e-8 and
        // resets the count. An infinite or NaN best never counts as stalled, because the
        // difference is then not below the limit.
        if (std::fabs(best_prev - best_fitness) < kStallMove) {
            // stall reaches 99 after 99 quiet generations, and the hundredth ends the search.
            if (stall > kStallGenerations) {
                chosen = best;
                break;
            }
            ++stall;
        } else {
            best_prev = best_fitness;
            stall = 0;
        }
        if (g >= generations) {
            chosen = lowest(population);
            break;
        }
    }
    std::vector<double> point = population[chosen].x;
    // The lowest fitness may still belong to a point that breaks the constraints, so the violation
    // is measured on its own, without the objective.
    if (constrained && total_violation(constraints, point) > kEvolutionFeasible) return OptimizeFailure::Infeasible;
    return point;
}

}  // namespace functions::solve
