// Goal seek, the search behind SOLVE: the value of one variable cell at
// which a formula equals a target. The residual g(x) is the formula's value
// (evaluated through the solver's substituting reader, so the sheet never
// changes) minus the target; a bracket around the variable cell's current
// value is found by doubling steps and then closed by Brent's method.
#pragma once

#include "formula-vm/functions/solve/model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace functions::solve {

// The goal formula (its "=" dropped), the variable cell, the context and the
// target value.
struct GoalSeekProblem {
    std::string_view formula;
    CellPos cell;
    const EvalContext* ctx = nullptr;
    double target = 0;
};

enum class BrentFailure : std::uint8_t { NotBracketed = 0, NoConvergence = 1, NotANumber = 2, Cancelled = 3 };

// An expression argument's evaluation as it comes; "#VALUE!" for a range,
// another sheet's range or a whole column.
EvalResult arg_evaluation(const CallArg& arg, const EvalContext& ctx);

// arg_evaluation read with to_number: its failure text, or "#VALUE!" for a text
// that is no number.
std::variant<double, std::string> arg_number(const CallArg& arg, const EvalContext& ctx);

// The first cell reference met when the tree is searched right operand
// first and call arguments last to first, which is the formula's last cell
// reference in reading order; a range gives its first corner, another
// sheet's cell or range likewise (the sheet dropped).
std::optional<CellPos> find_cell_ref(const Expr& expr);

// find_cell_ref of the formula cell's text (one leading "=" dropped); none
// when it does not parse or refers to no cell.
std::optional<CellPos> default_variable_cell(std::string_view formula_text);

// g(x) for the problem.
double residual(const GoalSeekProblem& problem, double x);

// The outcome of the bracket search: x0 is already a root, a bracket, or
// the search was cancelled.
struct Bracket {
    double lo = 0;
    double hi = 0;
};
struct RootFound {
    double x = 0;
};
struct SearchCancelled {};
using BracketOutcome = std::variant<RootFound, Bracket, SearchCancelled>;

// From x0 outwards with half-widths 1, 2, 4, ... (30 tries) for a sign
// change of g; then, on a side that left the formula's domain, between x0
// and that domain's edge; the last pair tried when none is found. From an
// x0 where g has no value, a side's points are compared with one another,
// and its first point with a value with the edge of the domain next to x0.
BracketOutcome expand_bracket(const GoalSeekProblem& problem, const CancelFlag& cancel, double x0);

// Brent's method on [lo, hi] within 200 evaluations. A root is accepted
// when |g| < 1e-10 (times the larger |g| at lo and hi when that is below 1),
// or when the bracket is narrower than
// max(1e-10, 4 ulp-steps of |b|) and |g| <= 1e-6 max(1, |target|); a bracket
// that closes on a jump fails NoConvergence.
std::variant<double, BrentFailure> brent(const GoalSeekProblem& problem, const CancelFlag& cancel, double lo,
                                         double hi);

}  // namespace functions::solve
