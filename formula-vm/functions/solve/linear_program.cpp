// Linear model extraction by probing, and the Big-M simplex.
#include "formula-vm/functions/solve/linear_program.h"

#include "formula-vm/text.h"
#include "formula/parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace functions::solve {
namespace {

// One row a.x <= b of the linear model.
struct Row {
    std::vector<double> a;
    double b = 0;
};

std::vector<double> zero_point(std::size_t n) { return std::vector<double>(n, 0.0); }

std::vector<double> unit_point(std::size_t n, std::size_t i) {
    std::vector<double> e(n, 0.0);
    e[i] = 1.0;
    return e;
}

double max_abs(double acc, double x) { return std::isnan(x) ? acc : std::max(acc, std::fabs(x)); }

// Coefficients and costs up to this size are what rounding leaves of a
// term that cancels (=F1*0.1*3-F1*0.3 reads as 5.6e-17 F1), not a slope.
constexpr double kRoundingSize = 1e-13;

// The probe pairs of the linearity test: decision cell k takes (k + 1) p,
// (k + 1) q and their sum.
constexpr std::array<std::pair<double, double>, 3> kLinearProbes = {{{0.37, 0.71}, {0.13, 0.59}, {0.82, 0.41}}};

// Whether f, whose value at the zero point is f0, adds up at every probe
// pair: f(u) + f(v) - f0 equals f(u + v) within a relative 1e-6. A NaN
// anywhere makes it not linear.
template <typename F>
bool adds_up(F&& f, double f0, std::size_t n) {
    if (std::isnan(f0)) return false;
    std::vector<double> u(n), v(n), w(n);
    for (const auto& [p, q] : kLinearProbes) {
        for (std::size_t k = 0; k < n; ++k) {
            u[k] = static_cast<double>(k + 1) * p;
            v[k] = static_cast<double>(k + 1) * q;
            w[k] = u[k] + v[k];
        }
        const double fu = f(u);
        const double fv = f(v);
        const double fw = f(w);
        if (std::isnan(fu) || std::isnan(fv) || std::isnan(fw)) return false;
        const double s = fu + fv - f0;
        if (std::fabs(fw - s) > std::max({std::fabs(fw), std::fabs(s), 1.0}) * 1e-6) return false;
    }
    return true;
}

// A constraint text read as a truth value at a point.
bool holds_at(std::string_view text, const CellList& cells, std::span<const double> point, const EvalContext& ctx) {
    const std::string_view trimmed = vm::trim_unicode(text);
    if (trimmed.empty() || vm::ascii_iequal(trimmed, "true")) return true;
    if (vm::ascii_iequal(trimmed, "false")) return false;
    const double v = eval_truth(text, cells, point, ctx);
    return v >= 0.5;
}

// The rows one comparison adds under the operator op (its own, or the
// opposite one under NOT), the failure text it gives, or none when a side
// has no number at the zero point or a unit point.
std::optional<std::variant<std::vector<Row>, std::string>> comparison_rows(const Expr::Compare& cmp,
                                                                           std::string_view op,
                                                                           const CellList& cells,
                                                                           const EvalContext& ctx) {
    using Rows = std::variant<std::vector<Row>, std::string>;
    const std::size_t n = cells.size();
    const std::vector<double> zero = zero_point(n);
    const double l0 = eval_expr(*cmp.lhs, cells, zero, ctx);
    const double r0 = eval_expr(*cmp.rhs, cells, zero, ctx);
    if (std::isnan(l0) || std::isnan(r0)) return std::nullopt;
    // Both sides may depend on the decision cells: the row is read off their
    // difference L - R, so =A2<=A1 bounds A2 by A1 rather than by A1's value
    // at the zero point.
    auto gap = [&](std::span<const double> x) {
        return eval_expr(*cmp.lhs, cells, x, ctx) - eval_expr(*cmp.rhs, cells, x, ctx);
    };
    const double d0 = l0 - r0;
    std::vector<double> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double di = gap(unit_point(n, i));
        if (std::isnan(di)) return std::nullopt;
        a[i] = di - d0;
    }
    // A row read off a curved constraint (=A1*A1>=4 read as A1>=4) would cut
    // off part of the feasible set and move the optimum: such a model is not
    // linear.
    if (!adds_up(gap, d0, n)) return Rows{std::string("#VALUE!")};
    const double b = -d0;
    std::vector<double> neg(n);
    for (std::size_t i = 0; i < n; ++i) neg[i] = -a[i];
    if (op == "<=") return Rows{std::vector<Row>{{a, b}}};
    if (op == ">=") return Rows{std::vector<Row>{{neg, -b}}};
    if (op == "=" || op == "==") return Rows{std::vector<Row>{{a, b}, {neg, -b}}};
    return Rows{std::string("#VALUE!")};
}

// The rows a constraint adds, or the failure text it gives. A comparison,
// or an AND of comparisons, each possibly under NOT, adds the rows of each;
// a constraint that is neither, or one whose sides have no number, is read
// as a truth.
std::variant<std::vector<Row>, std::string> constraint_rows(std::string_view text, const CellList& cells,
                                                            const EvalContext& ctx) {
    const std::size_t n = cells.size();
    const std::vector<double> zero = zero_point(n);
    auto parsed = formula::parse(text);
    const auto comparisons =
        parsed.ok() ? constraint_comparisons(parsed.value()) : std::optional<std::vector<ConstraintComparison>>();
    if (comparisons) {
        std::vector<Row> rows;
        bool numeric = true;
        for (const ConstraintComparison& c : *comparisons) {
            auto added = comparison_rows(*c.compare, c.op, cells, ctx);
            if (!added) {
                numeric = false;
                break;
            }
            if (auto* failure = std::get_if<std::string>(&*added)) return std::move(*failure);
            for (Row& r : std::get<std::vector<Row>>(*added)) rows.push_back(std::move(r));
        }
        if (numeric) return rows;
    }
    const bool at_zero = holds_at(text, cells, zero, ctx);
    for (std::size_t i = 0; i < n; ++i) {
        if (holds_at(text, cells, unit_point(n, i), ctx) != at_zero) return std::string("#VALUE!");
    }
    if (!at_zero) return std::string("#INFEASIBLE!");
    return std::vector<Row>{};
}

// The simplex over the standard form: minimise cc.y subject to rows with
// y >= 0, cc and the rows already split into 2n columns.
LinearOutcome simplex(const std::vector<double>& cc, std::vector<Row> rows, std::size_t n, const CancelFlag& cancel) {
    const std::size_t m = rows.size();
    const std::size_t structural = 2 * n;
    // Each row is brought to a largest coefficient between 1 and 2 by a
    // power of two, which changes no digit of it: the tolerances below are
    // set by the largest coefficient, and a row such as 1e8 F1 >= 1e8 beside
    // 0.05 F2 >= 0.05 would otherwise make the second row's entries look
    // like rounding, and the model infeasible. A row whose coefficients are
    // no larger than rounding leaves (kRoundingSize) keeps them, below the
    // pivot test, as a row of a constant.
    for (Row& r : rows) {
        double largest = 0;
        for (double v : r.a) largest = max_abs(largest, v);
        if (!(largest > kRoundingSize) || !std::isfinite(largest)) continue;
        const int exponent = std::ilogb(largest);
        for (double& v : r.a) v = std::ldexp(v, -exponent);
        r.b = std::ldexp(r.b, -exponent);
    }
    std::size_t artificials = 0;
    for (Row& r : rows) {
        if (r.b < 0) ++artificials;
    }
    const std::size_t cols = structural + m + artificials;
    const std::size_t rhs = cols;
    // Rows 0 to m - 1 are the model rows; row m is the cost row and row
    // m + 1 the infeasibility row (below).
    std::vector<std::vector<double>> t(m + 2, std::vector<double>(cols + 1, 0.0));
    std::vector<std::size_t> basic(m);
    std::vector<std::size_t> artificial_rows;

    double max_a = 0;
    std::size_t next_artificial = structural + m;
    for (std::size_t r = 0; r < m; ++r) {
        const bool flip = rows[r].b < 0;
        const double sign = flip ? -1.0 : 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            t[r][i] = sign * rows[r].a[i];
            t[r][n + i] = -sign * rows[r].a[i];
        }
        t[r][rhs] = sign * rows[r].b;
        for (std::size_t j = 0; j < structural; ++j) max_a = max_abs(max_a, t[r][j]);
        if (flip) {
            t[r][structural + r] = -1.0;
            t[r][next_artificial] = 1.0;
            basic[r] = next_artificial++;
            artificial_rows.push_back(r);
        } else {
            t[r][structural + r] = 1.0;
            basic[r] = structural + r;
        }
    }
    // The Big-M objective c + M w, with w the sum of the artificial values,
    // is kept as its two parts rather than one row: M would have to dwarf
    // every cost and right-hand side, and folded into one row it rounds the
    // costs away (with right-hand sides near 1e8 a cost of 0.001 is lost
    // entirely, and the method ends at a wrong vertex or claims the model
    // unbounded). The choices are those of M beyond any bound: w decides
    // while an artificial column can still lower it, the costs after.
    std::vector<double>& cost = t[m];
    std::vector<double>& infeasibility = t[m + 1];
    // The costs likewise, so that the entering test's -1e-9 is relative to
    // them: costs of 1e-10 would all read as zero, and the first feasible
    // vertex (the minimum) would land for a MAXIMIZE. Costs no larger than
    // rounding leaves (=F1*0.1*3-F1*0.3 reads as 5.6e-17 F1) stay as they
    // are, below the test, and the objective counts as constant.
    double largest_cost = 0;
    for (double v : cc) largest_cost = max_abs(largest_cost, v);
    const int cost_exponent =
        largest_cost > kRoundingSize && std::isfinite(largest_cost) ? std::ilogb(largest_cost) : 0;
    for (std::size_t j = 0; j < structural; ++j) cost[j] = std::ldexp(cc[j], -cost_exponent);
    for (std::size_t j = structural + m; j < cols; ++j) infeasibility[j] = 1;
    for (std::size_t r : artificial_rows) {
        for (std::size_t j = 0; j <= cols; ++j) infeasibility[j] -= t[r][j];
    }
    // Entries of the infeasibility row this small are rounding left by the
    // pivots, not a direction that lowers w.
    const double negligible = 1e-9 * (1 + max_a);

    // The most negative entry can lead round a cycle of bases at a
    // degenerate vertex (pivots that move no value) for ever: Beale's model,
    // min -0.75 x1 + 20 x2 - 0.5 x3 + 6 x4 under 0.25 x1 - 8 x2 - x3 + 9 x4
    // <= 0, 0.5 x1 - 12 x2 - 0.5 x3 + 3 x4 <= 0, x3 <= 1 and x >= 0, does.
    // After this many such pivots in a row the entering column is the first
    // one that improves (Bland's rule, with the leaving row's ties already
    // going to the lowest basic column), which cannot cycle.
    const std::size_t degenerate_limit = cols + m;
    std::size_t degenerate_run = 0;
    bool first_improving = false;
    // A backstop for rounding that keeps the pivots going: past this many no
    // optimum is proven and the model fails, so the automatic mode moves on.
    const std::size_t pivot_limit = 20 * cols + 500;
    for (std::size_t pivots = 0;; ++pivots) {
        if (cancelled(cancel)) return LinearFailure{"#CANCELLED!"};
        // Entering column: the most negative entry of the infeasibility
        // row; when none is left, the most negative cost among the columns
        // that do not raise it. Equal entries go to the lowest index.
        std::optional<std::size_t> enter;
        double most_negative = -negligible;
        for (std::size_t j = 0; j < cols; ++j) {
            if (infeasibility[j] < most_negative) {
                most_negative = infeasibility[j];
                enter = j;
                if (first_improving) break;
            }
        }
        if (!enter) {
            // No column lowers w any further: an artificial value left now
            // is a row no point meets, whatever the costs would do next.
            for (std::size_t r = 0; r < m; ++r) {
                if (basic[r] >= structural + m && t[r][rhs] > 1e-6) return LinearFailure{"#INFEASIBLE!"};
            }
            most_negative = -1e-9;
            for (std::size_t j = 0; j < cols; ++j) {
                if (infeasibility[j] <= negligible && cost[j] < most_negative) {
                    most_negative = cost[j];
                    enter = j;
                    if (first_improving) break;
                }
            }
        }
        if (!enter) break;
        if (pivots == pivot_limit) return LinearFailure{"#NUM!"};

        std::optional<std::size_t> leave;
        double best = 0;
        for (std::size_t r = 0; r < m; ++r) {
            const double e = t[r][*enter];
            if (!(e > 1e-10)) continue;
            const double ratio = t[r][rhs] / e;
            if (!leave || ratio < best - 1e-12) {
                best = ratio;
                leave = r;
            } else if (std::fabs(ratio - best) <= 1e-12 && basic[r] < basic[*leave]) {
                leave = r;
            }
        }
        if (!leave) {
            // No row stops the improving direction. While an artificial
            // column still carries a value the rows may not be met at all;
            // without one, the current vertex and the direction are handed
            // back for the caller to check on the model itself.
            LinearFailure unbounded{"#NUM!"};
            std::vector<double> y(structural, 0.0);
            std::vector<double> dy(structural, 0.0);
            if (*enter < structural) dy[*enter] = 1;
            for (std::size_t r = 0; r < m; ++r) {
                if (basic[r] >= structural + m && t[r][rhs] > 1e-6) return unbounded;
                if (basic[r] < structural) {
                    y[basic[r]] = t[r][rhs];
                    dy[basic[r]] -= t[r][*enter];
                }
            }
            Ray ray{std::vector<double>(n), std::vector<double>(n)};
            for (std::size_t i = 0; i < n; ++i) {
                ray.from[i] = y[i] - y[n + i];
                ray.direction[i] = dy[i] - dy[n + i];
            }
            unbounded.ray = std::move(ray);
            return unbounded;
        }

        if (best <= 1e-12) {
            if (++degenerate_run > degenerate_limit) first_improving = true;
        } else {
            degenerate_run = 0;
        }

        std::vector<double>& pivot_row = t[*leave];
        const double p = pivot_row[*enter];
        for (double& x : pivot_row) x /= p;
        for (std::size_t r = 0; r <= m + 1; ++r) {
            if (r == *leave) continue;
            const double v = t[r][*enter];
            if (!(std::fabs(v) > 1e-15)) continue;
            for (std::size_t j = 0; j <= cols; ++j) t[r][j] -= v * pivot_row[j];
        }
        basic[*leave] = *enter;
    }

    std::vector<double> y(structural, 0.0);
    for (std::size_t r = 0; r < m; ++r) {
        if (basic[r] >= structural + m && t[r][rhs] > 1e-6) return LinearFailure{"#INFEASIBLE!"};
        if (basic[r] < structural) y[basic[r]] = t[r][rhs];
    }
    for (double v : y) {
        if (v < -1e-8) return LinearFailure{"#INFEASIBLE!"};
    }
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = y[i] - y[n + i];
    return x;
}

// Whether the model itself, not only its linear reading, improves without
// limit along the ray: far out on it every constraint holds and the
// objective follows the straight line that the slopes c predict. A model
// that is linear only near the probe points (=-ABS(A1-5)) fails this and is
// left to the other methods.
bool ray_confirmed(const SolverObjective& objective, const SolverConstraints& constraints,
                   const std::vector<double>& c, const Ray& ray) {
    const std::size_t n = objective.cells.size();
    double slope = 0;
    for (std::size_t i = 0; i < n; ++i) slope += c[i] * ray.direction[i];
    if (!(slope < 0)) return false;
    // c is the slope of the minimised value: -f for MAXIMIZE.
    const double sign = objective.maximize ? -1.0 : 1.0;
    auto value = [&](std::span<const double> x) {
        return sign * eval_objective(objective.text, objective.cells, x, *objective.ctx);
    };
    const double g0 = value(ray.from);
    if (!std::isfinite(g0)) return false;
    std::vector<double> x(n);
    // Out to 1e9 along the ray: a cap such as =MIN(F1, 5e6) shows there, while
    // the rounding of the constraints stays far below their tolerance.
    for (const double step : {1e3, 1e6, 1e9}) {
        for (std::size_t i = 0; i < n; ++i) x[i] = ray.from[i] + step * ray.direction[i];
        const double g = value(x);
        const double predicted = g0 + step * slope;
        if (!std::isfinite(g)) return false;
        if (std::fabs(g - predicted) > std::max({std::fabs(g), std::fabs(predicted), 1.0}) * 1e-6) return false;
        if (!constraints.cells.empty() && total_violation(constraints, x) > 1e-3) return false;
    }
    return true;
}

}  // namespace

LinearOutcome linear_program(const SolverObjective& objective, const SolverConstraints& constraints,
                             const CancelFlag& cancel) {
    const CellList& cells = objective.cells;
    const EvalContext& ctx = *objective.ctx;
    const std::size_t n = cells.size();
    const double f0 = eval_objective(objective.text, cells, zero_point(n), ctx);
    if (std::isnan(f0)) return LinearFailure{"#VALUE!"};
    std::vector<double> c(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double fi = eval_objective(objective.text, cells, unit_point(n, i), ctx);
        if (std::isnan(fi)) return LinearFailure{"#VALUE!"};
        c[i] = fi - f0;
        if (objective.maximize) c[i] = -c[i];
    }

    std::vector<Row> rows;
    // A truth-valued constraint that held at every probe point adds no row,
    // yet may bound the model elsewhere: an unbounded reading is then no
    // proof.
    bool every_constraint_a_row = true;
    for (std::size_t k = 0; k < constraints.texts.size(); ++k) {
        // Each constraint is read in its own cell, where ROW() and COLUMN()
        // answer as they do in the sheet.
        EvalContext at_cell = ctx;
        if (k < constraints.cells.size()) at_cell.caller = std::pair{constraints.cells[k].row, constraints.cells[k].col};
        auto added = constraint_rows(constraints.texts[k], cells, at_cell);
        if (auto* failure = std::get_if<std::string>(&added)) return LinearFailure{std::move(*failure)};
        auto& added_rows = std::get<std::vector<Row>>(added);
        if (added_rows.empty()) every_constraint_a_row = false;
        for (Row& r : added_rows) rows.push_back(std::move(r));
    }

    std::vector<double> cc(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        cc[i] = c[i];
        cc[n + i] = -c[i];
    }
    LinearOutcome outcome;
    if (rows.empty()) {
        outcome = zero_point(n);
        for (std::size_t j = 0; j < cc.size(); ++j) {
            if (!(cc[j] < -1e-12)) continue;
            Ray ray{zero_point(n), zero_point(n)};
            ray.direction[j % n] = j < n ? 1.0 : -1.0;
            outcome = LinearFailure{"#NUM!", false, std::move(ray)};
            break;
        }
    } else {
        outcome = simplex(cc, std::move(rows), n, cancel);
    }
    if (auto* failure = std::get_if<LinearFailure>(&outcome); failure && failure->ray) {
        failure->unbounded = every_constraint_a_row && ray_confirmed(objective, constraints, c, *failure->ray);
    }
    // The vertex is an optimum only if the objective there is what its
    // linear reading says. One that is linear only where it was probed
    // (=ABS(F1-5) read as 5 - F1) is not, and is no model for this method.
    if (const auto* x = std::get_if<std::vector<double>>(&outcome)) {
        const double sign = objective.maximize ? -1.0 : 1.0;
        double predicted = f0;
        for (std::size_t i = 0; i < n; ++i) predicted += sign * c[i] * (*x)[i];
        const double actual = eval_objective(objective.text, cells, *x, ctx);
        if (!(std::fabs(actual - predicted) <= std::max({std::fabs(actual), std::fabs(predicted), 1.0}) * 1e-6)) {
            return LinearFailure{"#VALUE!"};
        }
    }
    return outcome;
}

bool is_linear(std::string_view objective, const CellList& cells, const EvalContext& ctx) {
    const std::size_t n = cells.size();
    if (n == 0) return true;
    const double f0 = eval_objective(objective, cells, zero_point(n), ctx);
    return adds_up([&](std::span<const double> x) { return eval_objective(objective, cells, x, ctx); }, f0, n);
}

bool contains_call_of(std::string_view text, std::string_view name) {
    if (name.empty()) return false;
    std::string upper(text);
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    for (std::size_t at = upper.find(name); at != std::string::npos; at = upper.find(name, at + 1)) {
        std::size_t i = at + name.size();
        while (i < upper.size()) {
            std::size_t len = 0;
            const char32_t cp = vm::decode_utf8(upper, i, len);
            if (!vm::is_white_space(cp)) break;
            i += len;
        }
        if (i < upper.size() && upper[i] == '(') return true;
    }
    return false;
}

bool uses_nonsmooth_functions(std::string_view objective, std::span<const std::string> constraints) {
    static constexpr std::array<std::string_view, 10> kNonsmooth = {
        "IF", "INT", "FLOOR", "CEILING", "ROUND", "VLOOKUP", "HLOOKUP", "XLOOKUP", "CHOOSE", "MATCH"};
    auto calls_any = [](std::string_view text) {
        for (std::string_view name : kNonsmooth) {
            if (contains_call_of(text, name)) return true;
        }
        return false;
    };
    if (calls_any(objective)) return true;
    for (const std::string& c : constraints) {
        if (calls_any(c)) return true;
    }
    return false;
}

}  // namespace functions::solve
