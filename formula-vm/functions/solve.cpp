// The solver entry: argument checks, the formula texts read out of the cells,
// the choice of method and the result text.
#include "formula-vm/functions/solve.h"

#include "formula-vm/functions/solve/evolution.h"
#include "formula-vm/functions/solve/goal_seek.h"
#include "formula-vm/functions/solve/linear_program.h"
#include "formula-vm/functions/solve/nelder_mead.h"
#include "formula-vm/functions/solve/result.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"

#include <algorithm>
#include <cmath>

namespace functions::solve {
namespace {

// The automatic mode leaves the simplex method to models this small.
constexpr std::size_t kMaxLinearCells = 50;
// The largest total violation that optimisation still accepts in its final check, whichever method
// found the point; exactly 0.001 passes.
constexpr double kFeasible = 1e-3;
constexpr std::uint64_t kEvolutionGenerationsPerCell = 1000;
// The evolution's population holds 10 n points of n numbers: 80 MB at this
// many decision cells, 8 GB at kMaxModelCells.
constexpr std::size_t kMaxEvolutionCells = 1000;

// Solves in progress on this thread: 0 or 1.
thread_local unsigned tl_active = 0;
// Per thread, so solves on different threads keep separate notes. note() returns a reference to
// this very object, so its content changes with the next set_note on the thread.
thread_local std::optional<std::string> tl_note;

// Marks the thread as solving for the life of one call and clears the mark on every way out,
// exceptions included. The constructor assigns 1 instead of counting up, so a guard may be made
// only after tl_active was found to be 0; a nested one would clear the outer solve's mark when it
// ended.
class ActiveGuard {
public:
    ActiveGuard() { tl_active = 1; }
    ~ActiveGuard() {
        if (tl_active > 0) --tl_active;
    }
    ActiveGuard(const ActiveGuard&) = delete;
    ActiveGuard& operator=(const ActiveGuard&) = delete;
};

EvalResult err(std::string text) { return EvalResult::err(std::move(text)); }

// A single own-sheet cell reference written as the argument.
std::optional<CellPos> cell_arg(const CallArg& arg) {
    // Only a bare reference qualifies: A1+0 is a Binary expression and gives none, which the
    // callers answer with "#ARG!".
    const Expr* e = arg.expr();
    if (e == nullptr) return std::nullopt;
    const auto* c = e->get_if<Expr::CellRef>();
    if (c == nullptr) return std::nullopt;
    return CellPos{c->row, c->col};
}

// How many cells arg_cells would list for the argument, saturating at the
// largest count.
std::uint64_t arg_cell_count(const CallArg& arg) {
    if (const auto* r = arg.get_if<CallArg::Range>()) {
        // Reversed corners count as no cells; past this test the differences below cannot be
        // negative.
        if (r->row1 < r->row0 || r->col1 < r->col0) return 0;
        const std::uint64_t rows = r->row1 - r->row0 + 1;
        const std::uint64_t cols = r->col1 - r->col0 + 1;
        // The product is tested by division before it is formed, because it could wrap: 2^33 rows
        // by 2^33 columns would come out as 0 and pass the limit. A side that wrapped to 0 when 1
        // was added counts as too large as well.
        if (rows == 0 || cols == 0 || rows > UINT64_MAX / cols) return UINT64_MAX;
        return rows * cols;
    }
    return 1;
}

// The refusal of a range with more than kMaxModelCells cells, or none.
std::optional<EvalResult> too_many_cells(std::string_view name, const CallArg& arg, std::string_view what) {
    // Works from the corners alone, so it must run before arg_cells builds the list. 10000 cells
    // pass and 10001 are refused.
    const std::uint64_t count = arg_cell_count(arg);
    if (count <= kMaxModelCells) return std::nullopt;
    return EvalResult::err("#NUM!: " + std::string(name) + " takes at most " + std::to_string(kMaxModelCells) + " " +
                           std::string(what) + " (got " + std::to_string(count) + ")");
}

// Without a reader every cell reads as empty: an objective is then refused as empty and a starting
// value becomes 0.
std::string raw_text(const EvalContext& ctx, CellPos cell) {
    return ctx.reader ? ctx.reader(std::nullopt, cell.row, cell.col) : std::string();
}

// A cell's input text as a starting value: 0 unless it is a plain finite
// number.
double start_value(const EvalContext& ctx, CellPos cell) {
    // Reads what was typed, not the computed value: a variable cell holding =2+3 starts at 0, not
    // at 5.
    const auto x = vm::parse_decimal(raw_text(ctx, cell));
    return x && std::isfinite(*x) ? *x : 0.0;
}

// Both ways to a root, found at the start value or by Brent's method, end here. Failing to
// converge is "#NUM!", while ends without a change of sign and a formula without a value leave the
// switch for the common "#VALUE!".
EvalResult root_result(const std::variant<double, BrentFailure>& outcome) {
    if (const double* x = std::get_if<double>(&outcome)) {
        if (!std::isfinite(*x)) return err("#NUM!");
        return EvalResult::ok(vm::number_to_text(*x));
    }
    switch (std::get<BrentFailure>(outcome)) {
    case BrentFailure::NoConvergence: return err("#NUM!");
    case BrentFailure::Cancelled: return err("#CANCELLED!");
    case BrentFailure::NotBracketed:
    case BrentFailure::NotANumber: break;
    }
    return err("#VALUE!");
}

// Checks the arguments, picks the variable cell, then obtains an interval over which formula minus
// target changes sign, either from arguments four and five or by expand_bracket, and lets brent
// narrow it to the root.
EvalResult goal_seek(const std::vector<CallArg>& args, const EvalContext& ctx, const CancelFlag& cancel) {
    if (args.size() < 2) return err("#ARG!");
    const auto formula_cell = cell_arg(args[0]);
    if (!formula_cell) return err("#ARG!");
    EvalResult target_text = arg_evaluation(args[1], ctx);
    // An error in the target is passed on as it stands, so the user sees its own cause.
    if (target_text.is_err()) return target_text;
    const auto target = to_number(target_text.text);
    if (!std::holds_alternative<double>(target)) return err("#VALUE!");

    const std::string formula = raw_text(ctx, *formula_cell);
    if (formula.empty() || formula.front() != '=') return err("#VALUE!");
    std::optional<CellPos> variable;
    if (args.size() == 2) {
        // find_cell_ref searches the right operand and the last argument first, so =A1*B1+3 varies
        // B1, not A1; a range gives its top-left cell.
        variable = default_variable_cell(formula);
        if (!variable) return err("#REF!");
    } else {
        variable = cell_arg(args[2]);
        if (!variable) return err("#ARG!");
    }
    // The goal formula is evaluated in its own cell, where ROW() and
    // COLUMN() answer as they do in the sheet.
    EvalContext formula_ctx = ctx;
    formula_ctx.caller = std::pair{formula_cell->row, formula_cell->col};
    // The problem keeps a pointer to formula_ctx, so that local copy must outlive both searches
    // below.
    const GoalSeekProblem problem{std::string_view(formula).substr(1), *variable, &formula_ctx,
                                  std::get<double>(target)};

    // Bounds count only as a pair, and they replace the bracket search. For =A1*A1 against 4, the
    // bounds 0 and 5 give residuals -4 and 21 and lead to 2; the bounds 3 and 5 give 5 and 21, no
    // change of sign, hence "#VALUE!".
    if (args.size() >= 5) {
        const auto lo = arg_number(args[3], ctx);
        const auto hi = arg_number(args[4], ctx);
        if (!std::holds_alternative<double>(lo) || !std::holds_alternative<double>(hi)) return err("#VALUE!");
        return root_result(brent(problem, cancel, std::get<double>(lo), std::get<double>(hi)));
    }
    // Steps out from the variable's current value by doubling: =A1*2 against 10 from an empty A1
    // tries 1, 2, 4 and 8 to each side and stops with [-8, 8], where the residuals are -26 and 6.
    const BracketOutcome bracket = expand_bracket(problem, cancel, start_value(ctx, *variable));
    if (const auto* root = std::get_if<RootFound>(&bracket)) return root_result(root->x);
    if (std::holds_alternative<SearchCancelled>(bracket)) return err("#VALUE!");
    const Bracket& b = std::get<Bracket>(bracket);
    // A search that met no change of sign still hands back its widest interval, so brent's own
    // check of the two ends decides whether that is a failure.
    return root_result(brent(problem, cancel, b.lo, b.hi));
}

// The optimiser's point, or the failure text that is the call's result.
using Outcome = std::variant<std::vector<double>, std::string>;

Outcome from_failure(std::variant<std::vector<double>, OptimizeFailure> r) {
    if (auto* f = std::get_if<OptimizeFailure>(&r)) return failure_text(*f);
    return std::get<std::vector<double>>(std::move(r));
}

Outcome from_failure(LinearOutcome r) {
    if (auto* f = std::get_if<LinearFailure>(&r)) return std::move(f->text);
    return std::get<std::vector<double>>(std::move(r));
}

// A named method runs alone and its failure is final. Any other text takes the automatic path: the
// linear program for small models with a linear objective, otherwise Nelder-Mead.
Outcome optimise(std::string_view method, const SolverObjective& objective, const SolverConstraints& constraints,
                 const std::vector<double>& start, const CancelFlag& cancel) {
    const std::size_t n = objective.cells.size();
    auto nlp = [&] { return from_failure(nelder_mead(objective, constraints, start, cancel)); };
    if (method == "lp") return from_failure(linear_program(objective, constraints, cancel));
    if (method == "nlp") return nlp();
    if (method == "evo") {
        // Set before the search, so the note remains even when the search fails.
        set_note("evo: bounds defaulted to [-1000, 1000] per variable");
        const std::uint64_t generations = std::max<std::uint64_t>(1000, kEvolutionGenerationsPerCell * n);
        return from_failure(
            differential_evolution(objective, constraints, default_bounds(objective.cells), generations, cancel));
    }
    // 50 decision cells may still go to the linear program; 51 go straight to Nelder-Mead without
    // the linearity test.
    if (uses_nonsmooth_functions(objective.text, constraints.texts) || n > kMaxLinearCells) return nlp();
    if (is_linear(objective.text, objective.cells, *objective.ctx)) {
        LinearOutcome lp = linear_program(objective, constraints, cancel);
        // A proven unbounded model has no optimum for the penalty search to
        // find: it would only walk off towards the largest doubles and show
        // that as a result.
        const auto* failure = std::get_if<LinearFailure>(&lp);
        // A cancelled solve must end here, or the fall-through would start a second search. Other
        // failures do fall through, since is_linear was given the objective alone and says nothing
        // about the constraints.
        if (failure == nullptr || failure->text == "#CANCELLED!" || failure->unbounded) {
            return from_failure(std::move(lp));
        }
    }
    return nlp();
}

EvalResult optimisation(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                        const CancelFlag& cancel) {
    // evaluate admits only three names and handles SOLVE itself, so any other name here is
    // MINIMIZE.
    const bool maximize = name == "MAXIMIZE";
    if (args.size() < 2) return err("#ARG!");
    const auto objective_cell = cell_arg(args[0]);
    if (!objective_cell) return err("#ARG!");
    const std::string objective_text = raw_text(ctx, *objective_cell);
    if (objective_text.empty()) return err("#VALUE!: objective cell is empty");
    if (objective_text.front() != '=') {
        return err("#VALUE!: objective cell must contain a formula (got literal value `" + objective_text + "`)");
    }

    if (auto refused = too_many_cells(name, args[1], "decision cells")) return *refused;
    auto decision = arg_cells(args[1]);
    if (!decision || decision->empty()) return err("#ARG!");
    std::vector<double> start;
    start.reserve(decision->size());
    // Keeps the order of the decision cells: entry i of the start, and of the point found, belongs
    // to cell i.
    for (const CellPos& c : *decision) start.push_back(start_value(ctx, c));

    SolverConstraints constraints;
    constraints.decision = *decision;
    constraints.ctx = &ctx;
    if (args.size() >= 3) {
        if (auto refused = too_many_cells(name, args[2], "constraint cells")) return *refused;
        auto cells = arg_cells(args[2]);
        if (!cells) return err("#ARG!");
        constraints.cells = std::move(*cells);
        // cells, parsed and texts stay parallel, one entry per cell even where the text does not
        // parse. The text is parsed before it is moved into the list, and a leading "=" is
        // dropped, so =A1<=5 and A1<=5 read alike.
        for (const CellPos& c : constraints.cells) {
            std::string text = raw_text(ctx, c);
            if (!text.empty() && text.front() == '=') text.erase(0, 1);
            auto parsed = formula::parse(text);
            constraints.parsed.push_back(parsed.ok() ? std::optional<Expr>(std::move(parsed).value()) : std::nullopt);
            constraints.texts.push_back(std::move(text));
        }
    }

    std::string method = "auto";
    if (args.size() >= 4) {
        // A range, an error or an empty value here leaves the method at "auto".
        if (const Expr* e = args[3].expr()) {
            const EvalResult r = eval(*e, ctx);
            if (r.is_ok() && !r.text.empty()) method = vm::ascii_lower(r.text);
        }
    }
    // Only an explicit "evo" needs this limit, as the automatic mode never picks the evolution.
    if (method == "evo" && decision->size() > kMaxEvolutionCells) {
        return err("#NUM!: " + std::string(name) + " takes at most " + std::to_string(kMaxEvolutionCells) +
                   " decision cells with the method evo (got " + std::to_string(decision->size()) + ")");
    }
    // The direction is only checked, before the costly search; neither the search nor the result
    // text uses it.
    if (args.size() >= 5) {
        const Expr* e = args[4].expr();
        if (e == nullptr) return err("#ARG!");
        const EvalResult r = eval(*e, ctx);
        if (r.is_ok() && !r.text.empty()) {
            const std::string direction = vm::ascii_lower(r.text);
            if (direction != "down" && direction != "right") return err("#ARG!");
        }
    }

    // The objective is evaluated in its own cell, where ROW() and COLUMN()
    // answer as they do in the sheet.
    EvalContext objective_ctx = ctx;
    objective_ctx.caller = std::pair{objective_cell->row, objective_cell->col};
    const SolverObjective objective{objective_text.substr(1), *decision, &objective_ctx, maximize};
    Outcome outcome = optimise(method, objective, constraints, start, cancel);
    if (auto* failure = std::get_if<std::string>(&outcome)) return err(std::move(*failure));
    const std::vector<double>& point = std::get<std::vector<double>>(outcome);

    // An objective without a finite value at the point found is no solution.
    const double value = eval_objective(objective.text, objective.cells, point, objective_ctx);
    if (!std::isfinite(value)) return err("#NUM!");
    // Penalty searches can trade a little violation for a better objective, so the point is
    // measured once more here, for every method alike.
    if (!constraints.cells.empty() && total_violation(constraints, point) > kFeasible) return err("#INFEASIBLE!");
    return EvalResult::ok(result_text(point, value));
}

}  // namespace

const std::optional<std::string>& note() { return tl_note; }

void set_note(std::optional<std::string> text) { tl_note = std::move(text); }

EvalResult evaluate(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const CancelFlag& cancel) {
    if (name != "SOLVE" && name != "MINIMIZE" && name != "MAXIMIZE") return err("#NAME?");
    if (tl_active != 0) return err("#CIRCULAR!");
    const ActiveGuard guard;
    // Comes after the "#CIRCULAR!" test, so a refused inner call leaves the outer solve's note in
    // place.
    set_note(std::nullopt);
    if (name == "SOLVE") return goal_seek(args, ctx, cancel);
    return optimisation(name, args, ctx, cancel);
}

}  // namespace functions::solve
