// Penalty Nelder-Mead: reflection, expansion, contraction and shrink steps
// with strict comparisons, so that a NaN value never counts as a gain.
#include "formula-vm/functions/solve/nelder_mead.h"

#include <algorithm>
#include <cmath>

namespace functions::solve {
namespace {

constexpr int kPasses = 5;
constexpr double kNelderMeadFeasible = 1e-3;
constexpr double kValueSpread = 1e-8;
constexpr double kSimplexSize = 1e-4;
// A point or an objective value this large is no optimum: the simplex
// doubles its steps while the objective keeps improving, and stops only
// where the next step would overflow (MAXIMIZE of =F1^2 ends at F1 = 1.3e154
// with the objective at 1.8e308, of =LN(F1) at F1 = 1.8e308).
constexpr double kRunaway = 1e300;

struct Vertex {
    std::vector<double> x;
    double value = 0;
};

class Search {
public:
    Search(const SolverObjective& objective, const SolverConstraints& constraints, const CancelFlag& cancel)
        : objective_(objective), constraints_(constraints), cancel_(cancel) {}

    // One pass from start with penalty weight mu: the best vertex at its
    // end, or none when cancelled.
    std::optional<std::vector<double>> pass(const std::vector<double>& start, double mu) {
        mu_ = mu;
        const std::size_t n = start.size();
        std::vector<Vertex> simplex(n + 1);
        simplex[0].x = start;
        for (std::size_t j = 1; j <= n; ++j) {
            std::vector<double> x = start;
            double& v = x[j - 1];
            v = std::fabs(v) > 1e-10 ? v + 0.05 * v : v + 1;
            simplex[j].x = std::move(x);
        }
        for (Vertex& v : simplex) v.value = value(v.x);

        std::vector<double> centroid(n);
        while (true) {
            if (cancelled(cancel_)) return std::nullopt;
            if (evaluations_ > kNelderMeadEvaluations) break;
            order(simplex);
            const Vertex& best = simplex.front();
            Vertex& worst = simplex.back();
            const double second = simplex[n - 1].value;
            if (std::fabs(worst.value - best.value) < kValueSpread && distance(best.x, worst.x) < kSimplexSize) break;

            std::fill(centroid.begin(), centroid.end(), 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) centroid[j] += simplex[i].x[j];
            }
            for (double& c : centroid) c /= static_cast<double>(n);

            std::vector<double> reflected = toward(centroid, worst.x, -1.0);
            const double fr = value(reflected);
            if (fr < best.value) {
                std::vector<double> expanded = toward(centroid, reflected, 2.0);
                const double fe = value(expanded);
                if (fe < fr) {
                    worst = Vertex{std::move(expanded), fe};
                } else {
                    worst = Vertex{std::move(reflected), fr};
                }
            } else if (fr < second) {
                worst = Vertex{std::move(reflected), fr};
            } else {
                std::vector<double> contracted =
                    fr < worst.value ? toward(centroid, reflected, 0.5) : toward(centroid, worst.x, 0.5);
                const double fc = value(contracted);
                if (fc < std::min(fr, worst.value)) {
                    worst = Vertex{std::move(contracted), fc};
                } else {
                    const std::vector<double> anchor = simplex.front().x;
                    for (std::size_t i = 1; i <= n; ++i) {
                        for (std::size_t j = 0; j < n; ++j) {
                            simplex[i].x[j] = anchor[j] + 0.5 * (simplex[i].x[j] - anchor[j]);
                        }
                        simplex[i].value = value(simplex[i].x);
                    }
                }
            }
        }
        order(simplex);
        return simplex.front().x;
    }

    double violation(std::span<const double> x) const { return total_violation(constraints_, x); }

    // Whether the point, or the objective there, ran off beyond kRunaway.
    bool ran_away(std::span<const double> x) const {
        for (double v : x) {
            if (!(std::fabs(v) <= kRunaway)) return true;
        }
        const double f = eval_objective(objective_.text, objective_.cells, x, *objective_.ctx);
        return std::isfinite(f) && std::fabs(f) > kRunaway;
    }

private:
    // F(x): the penalised value, one evaluation of the counter.
    double value(std::span<const double> x) {
        ++evaluations_;
        const double f = eval_objective(objective_.text, objective_.cells, x, *objective_.ctx);
        const double v = constraints_.cells.empty() ? 0.0 : violation(x);
        return mu_ * (v * v) + (objective_.maximize ? -f : f);
    }

    // Ascending by value, NaN last; equal values keep their order.
    static void order(std::vector<Vertex>& simplex) {
        std::stable_sort(simplex.begin(), simplex.end(), [](const Vertex& a, const Vertex& b) {
            if (std::isnan(a.value)) return false;
            if (std::isnan(b.value)) return true;
            return a.value < b.value;
        });
    }

    // c + t (p - c).
    static std::vector<double> toward(const std::vector<double>& c, const std::vector<double>& p, double t) {
        std::vector<double> out(c.size());
        for (std::size_t j = 0; j < c.size(); ++j) out[j] = c[j] + t * (p[j] - c[j]);
        return out;
    }

    static double distance(const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0;
        for (std::size_t j = 0; j < a.size(); ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
        return std::sqrt(sum);
    }

    const SolverObjective& objective_;
    const SolverConstraints& constraints_;
    const CancelFlag& cancel_;
    double mu_ = 1;
    long evaluations_ = 0;
};

}  // namespace

std::variant<std::vector<double>, OptimizeFailure> nelder_mead(const SolverObjective& objective,
                                                               const SolverConstraints& constraints,
                                                               std::span<const double> x0,
                                                               const CancelFlag& cancel) {
    // Without decision cells there is no simplex to build.
    if (objective.cells.empty() || x0.empty()) return OptimizeFailure::Empty;
    Search search(objective, constraints, cancel);
    std::vector<double> point(x0.begin(), x0.end());
    double mu = 1;
    for (int p = 1; p <= kPasses; ++p) {
        auto found = search.pass(point, mu);
        if (!found) return OptimizeFailure::Cancelled;
        point = std::move(*found);
        if (constraints.cells.empty() || search.violation(point) <= kNelderMeadFeasible) {
            if (search.ran_away(point)) return OptimizeFailure::Unbounded;
            return point;
        }
        mu *= 10;
    }
    return OptimizeFailure::Infeasible;
}

}  // namespace functions::solve
