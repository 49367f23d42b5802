// Goal seek: default variable cell, bracket search and Brent's method.
#include "formula-vm/functions/solve/goal_seek.h"

#include "formula/parser.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace functions::solve {
namespace {

constexpr double kRootBeforeSearch = 1e-12;
constexpr int kBracketTries = 30;
constexpr double kResidualTolerance = 1e-10;
constexpr double kWidthTolerance = 1e-10;
// Four steps of the double spacing at |b|: below this a bracket cannot
// shrink any further, however large the root.
constexpr double kWidthUlps = 4 * 0x1p-52;
// A bracket closed by width is a root only when the formula is this close
// to the target, relative to the target's size; otherwise it closed on a
// jump of the formula.
constexpr double kClosedResidual = 1e-6;
constexpr int kBrentEvaluations = 200;
// Halvings that find the edge of a formula's domain after the bracket
// search left it: enough to close a gap of 2^29 to below 1e-9.
constexpr int kEdgeHalvings = 64;

bool finite(double x) { return std::isfinite(x); }

// Signs compared as signs: the product of two residuals near 1e-170 rounds
// to 0 and would read as a change of sign that is not there.
bool sign_changes_or_zero(double a, double b) { return (a <= 0 && b >= 0) || (a >= 0 && b <= 0); }
bool signs_differ(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// x0 is taken as the root when the formula there is this close to the
// target, relative to their size when both are below 1: the formula
// =A1*1e-13 at 0 is within 1e-12 of the target 5e-13 yet not at it.
bool meets_target_before_search(double g0, const GoalSeekProblem& problem) {
    if (!finite(g0)) return false;
    const double value = g0 + problem.target;
    const double scale = std::min(1.0, std::max(std::fabs(problem.target), std::fabs(value)));
    return std::fabs(g0) < kRootBeforeSearch * scale || g0 == 0;
}

}  // namespace

EvalResult arg_evaluation(const CallArg& arg, const EvalContext& ctx) {
    const Expr* e = arg.expr();
    if (e == nullptr) return EvalResult::err("#VALUE!");
    return eval(*e, ctx);
}

std::variant<double, std::string> arg_number(const CallArg& arg, const EvalContext& ctx) {
    EvalResult r = arg_evaluation(arg, ctx);
    if (r.is_err()) return std::move(r.text);
    return to_number(r.text);
}

std::optional<CellPos> find_cell_ref(const Expr& root) {
    // An explicit stack: a tree is as deep as its formula is long. The child
    // searched first is pushed last.
    struct Item {
        const Expr* expr = nullptr;
        const CallArg* arg = nullptr;
    };
    std::vector<Item> stack{{&root, nullptr}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.arg != nullptr) {
            if (const auto* r = item.arg->get_if<CallArg::Range>()) return CellPos{r->row0, r->col0};
            if (const auto* r = item.arg->get_if<CallArg::SheetRange>()) return CellPos{r->row0, r->col0};
            if (const Expr* e = item.arg->expr()) stack.push_back({e, nullptr});
            continue;
        }
        const Expr& e = *item.expr;
        switch (e.kind()) {
        case formula::ExprKind::CellRef: {
            const auto& c = e.get<Expr::CellRef>();
            return CellPos{c.row, c.col};
        }
        case formula::ExprKind::Range: {
            const auto& r = e.get<Expr::Range>();
            return CellPos{r.row0, r.col0};
        }
        case formula::ExprKind::SheetCell: {
            const auto& c = e.get<Expr::SheetCell>();
            return CellPos{c.row, c.col};
        }
        case formula::ExprKind::SheetRange: {
            const auto& r = e.get<Expr::SheetRange>();
            return CellPos{r.row0, r.col0};
        }
        case formula::ExprKind::Neg: stack.push_back({e.get<Expr::Neg>().operand.get(), nullptr}); break;
        case formula::ExprKind::Percent: stack.push_back({e.get<Expr::Percent>().operand.get(), nullptr}); break;
        case formula::ExprKind::Binary: {
            const auto& b = e.get<Expr::Binary>();
            stack.push_back({b.lhs.get(), nullptr});
            stack.push_back({b.rhs.get(), nullptr});
            break;
        }
        case formula::ExprKind::Compare: {
            const auto& c = e.get<Expr::Compare>();
            stack.push_back({c.lhs.get(), nullptr});
            stack.push_back({c.rhs.get(), nullptr});
            break;
        }
        case formula::ExprKind::Call:
            for (const CallArg& a : e.get<Expr::Call>().args) stack.push_back({nullptr, &a});
            break;
        default: break;
        }
    }
    return std::nullopt;
}

std::optional<CellPos> default_variable_cell(std::string_view formula_text) {
    if (!formula_text.empty() && formula_text.front() == '=') formula_text.remove_prefix(1);
    auto parsed = formula::parse(formula_text);
    if (!parsed.ok()) return std::nullopt;
    return find_cell_ref(parsed.value());
}

double residual(const GoalSeekProblem& problem, double x) {
    const double point[1] = {x};
    return eval_objective(problem.formula, CellList{problem.cell}, point, *problem.ctx) - problem.target;
}

namespace {

// One side of the bracket search: the farthest point out from x0 at which
// the formula still had a value, and the first at which it had none.
struct SearchSide {
    double inside = 0;
    std::optional<double> outside;

    void saw(double x, double g) {
        if (outside) return;
        if (finite(g)) {
            inside = x;
        } else {
            outside = x;
        }
    }
};

// The point nearest the edge of the formula's domain between a side's last
// point with a value and its first without, by halving; none when
// cancelled.
std::optional<double> domain_edge(const GoalSeekProblem& problem, const CancelFlag& cancel, const SearchSide& side) {
    double inside = side.inside;
    double outside = *side.outside;
    for (int i = 0; i < kEdgeHalvings; ++i) {
        if (cancelled(cancel)) return std::nullopt;
        const double mid = inside + (outside - inside) / 2;
        if (mid == inside || mid == outside) break;
        if (finite(residual(problem, mid))) {
            inside = mid;
        } else {
            outside = mid;
        }
    }
    return inside;
}

// The finite points of one side of a search that starts outside the
// formula's domain (=LN(A1) from an empty A1): the first met, nearest the
// start, and the last.
struct FiniteSide {
    std::optional<std::pair<double, double>> first;
    std::optional<std::pair<double, double>> last;

    // Whether g at x changes sign against the side's last finite point;
    // records the point when g is finite.
    bool changes_sign(double x, double g) {
        if (!finite(g)) return false;
        const bool change = last && sign_changes_or_zero(last->second, g);
        if (!first) first = std::pair{x, g};
        last = std::pair{x, g};
        return change;
    }
};

}  // namespace

BracketOutcome expand_bracket(const GoalSeekProblem& problem, const CancelFlag& cancel, double x0) {
    const double g0 = residual(problem, x0);
    if (meets_target_before_search(g0, problem)) return RootFound{x0};
    double h = 1;
    SearchSide left{x0, std::nullopt};
    SearchSide right{x0, std::nullopt};
    // Without a value at x0 there is no sign to compare each new point
    // with; the points of each side are compared with one another instead.
    FiniteSide finite_left;
    FiniteSide finite_right;
    for (int i = 0; i < kBracketTries; ++i) {
        if (cancelled(cancel)) return SearchCancelled{};
        const double a = x0 - h;
        const double b = x0 + h;
        const double ga = residual(problem, a);
        const double gb = residual(problem, b);
        if (finite(ga) && finite(gb) && sign_changes_or_zero(ga, gb)) return Bracket{a, b};
        if (finite(g0)) {
            if (finite(ga) && sign_changes_or_zero(ga, g0)) return Bracket{a, x0};
            if (finite(gb) && sign_changes_or_zero(gb, g0)) return Bracket{x0, b};
        } else {
            const std::optional<double> previous_a =
                finite_left.last ? std::optional(finite_left.last->first) : std::nullopt;
            if (finite_left.changes_sign(a, ga)) return Bracket{a, *previous_a};
            const std::optional<double> previous_b =
                finite_right.last ? std::optional(finite_right.last->first) : std::nullopt;
            if (finite_right.changes_sign(b, gb)) return Bracket{*previous_b, b};
        }
        left.saw(a, ga);
        right.saw(b, gb);
        if (i + 1 < kBracketTries) h *= 2;
    }
    // The doubling steps can stride over a root that lies between x0 and
    // the edge of the formula's domain (=SQRT(A1) against 3 from A1 = 100
    // steps from 36 to -28): before giving up, each side that ran out of the
    // domain is searched back to its edge for a change of sign.
    if (finite(g0)) {
        for (const SearchSide* side : {&left, &right}) {
            if (!side->outside) continue;
            const std::optional<double> edge = domain_edge(problem, cancel, *side);
            if (!edge) return SearchCancelled{};
            const double ge = residual(problem, *edge);
            if (finite(ge) && sign_changes_or_zero(ge, g0)) return Bracket{std::min(*edge, x0), std::max(*edge, x0)};
        }
    } else {
        // From outside the domain, a root may lie between the domain's edge
        // and the side's first point with a value (=1/A1 against 4 from an
        // empty A1 has its root 0.25 between 0 and 1).
        for (const FiniteSide* side : {&finite_left, &finite_right}) {
            if (!side->first) continue;
            const auto [inside, g_inside] = *side->first;
            const std::optional<double> edge = domain_edge(problem, cancel, SearchSide{inside, x0});
            if (!edge) return SearchCancelled{};
            const double ge = residual(problem, *edge);
            if (finite(ge) && sign_changes_or_zero(ge, g_inside)) return Bracket{std::min(*edge, inside), std::max(*edge, inside)};
        }
    }
    return Bracket{x0 - h, x0 + h};
}

std::variant<double, BrentFailure> brent(const GoalSeekProblem& problem, const CancelFlag& cancel, double lo,
                                         double hi) {
    const double glo = residual(problem, lo);
    const double ghi = residual(problem, hi);
    if (std::isnan(glo) || std::isnan(ghi)) return BrentFailure::NotANumber;
    if (!sign_changes_or_zero(glo, ghi)) return BrentFailure::NotBracketed;

    double a = hi, ga = ghi, b = lo, gb = glo;
    if (!(std::fabs(glo) < std::fabs(ghi))) {
        std::swap(a, b);
        std::swap(ga, gb);
    }
    double c = a, gc = ga;
    double d = 0;
    bool bisected = true;
    const double closed_residual = kClosedResidual * std::max(1.0, std::fabs(problem.target));
    // A formula whose values over the bracket are all far below 1 (=A1*1e-12
    // against 5e-12) would meet an absolute 1e-10 anywhere in it: the
    // residual is then measured against the largest one at the two ends.
    const double residual_tolerance = kResidualTolerance * std::min(1.0, std::max(std::fabs(glo), std::fabs(ghi)));
    for (int evaluations = 0;;) {
        if (cancelled(cancel)) return BrentFailure::Cancelled;
        if (std::fabs(gb) < residual_tolerance || gb == 0) return b;
        if (std::fabs(b - a) < std::max(kWidthTolerance, kWidthUlps * std::fabs(b))) {
            if (std::fabs(gb) <= closed_residual) return b;
            return BrentFailure::NoConvergence;
        }
        double s = 0;
        if (ga != gc && gb != gc) {
            s = a * gb * gc / ((ga - gb) * (ga - gc)) + b * ga * gc / ((gb - ga) * (gb - gc)) +
                c * ga * gb / ((gc - ga) * (gc - gb));
        } else {
            s = b - gb * (b - a) / (gb - ga);
        }
        const double m = (3 * a + b) / 4;
        const bool outside = !(s >= std::min(m, b) && s <= std::max(m, b));
        const bool slow = bisected ? (std::fabs(b - c) < kWidthTolerance || std::fabs(s - b) >= std::fabs(b - c) / 2)
                                   : (std::fabs(c - d) < kWidthTolerance || std::fabs(s - b) >= std::fabs(c - d) / 2);
        if (outside || slow) {
            s = (a + b) / 2;
            bisected = true;
        } else {
            bisected = false;
        }
        const double gs = residual(problem, s);
        if (std::isnan(gs)) return BrentFailure::NotANumber;
        d = c;
        c = b;
        gc = gb;
        if (signs_differ(ga, gs)) {
            b = s;
            gb = gs;
        } else {
            a = s;
            ga = gs;
        }
        if (std::fabs(ga) < std::fabs(gb)) {
            std::swap(a, b);
            std::swap(ga, gb);
        }
        if (++evaluations >= kBrentEvaluations) return BrentFailure::NoConvergence;
    }
}

}  // namespace functions::solve
