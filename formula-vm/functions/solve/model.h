// The solver's model evaluation: objective and constraint formulas evaluated
// for a trial point without touching the sheet. Every trial evaluation parses
// the formula text again and reads cells through a reader that answers the
// decision cells with the trial values and forwards every other read to the
// caller's reader. Also the cancel flag the optimisers watch and the snapshot
// reader of a solve that runs as a background task.
#pragma once

#include "formula-vm/functions/eval.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace functions::solve {

// A cell of the formula's own sheet, zero-based.
struct CellPos {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};
using CellList = std::vector<CellPos>;

// Set from another thread to stop a running solve; absent (null) on the
// synchronous formula path.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
inline bool cancelled(const CancelFlag& flag) { return flag && flag->load(std::memory_order_relaxed); }

// The failure kinds of the three optimisers. Unbounded: the search walked
// off towards the largest doubles, the objective improving all the way.
enum class OptimizeFailure : std::uint8_t { Empty = 0, Infeasible = 1, Cancelled = 2, Unbounded = 3 };

// What is minimised or maximised: the objective's formula text without its
// "=", the decision cells and the caller's context.
struct SolverObjective {
    std::string text;
    CellList cells;
    const EvalContext* ctx = nullptr;
    bool maximize = false;
};

// The constraint cells in range order, each with its text (one leading "="
// dropped) and its parse (none when the text does not parse).
struct SolverConstraints {
    CellList cells;
    std::vector<std::string> texts;
    std::vector<std::optional<Expr>> parsed;
    CellList decision;
    const EvalContext* ctx = nullptr;
};

// The text a trial value is handed to formulas as: the shortest decimal
// text that reads back as the same double, never with an exponent; "NaN",
// "inf" and "-inf" for the non-finite values.
std::string trial_value_text(double x);

// The formula text's value at the trial point: NaN when the trimmed text is
// an error literal, does not parse, evaluates to a failure or to a text that
// is not a number ("TRUE" included; comparisons give 1 and 0).
double eval_objective(std::string_view text, const CellList& cells, std::span<const double> point,
                      const EvalContext& ctx);

// A constraint formula's value at the trial point as a truth: as
// eval_objective, except that a result TRUE or FALSE (=TRUE, a cell holding
// the truth value, a test that writes it) is 1 or 0.
double eval_truth(std::string_view text, const CellList& cells, std::span<const double> point,
                  const EvalContext& ctx);

// A parsed expression's value at the trial point, read as eval_objective
// reads a result; eval_side trims the result text first.
double eval_expr(const Expr& expr, const CellList& cells, std::span<const double> point, const EvalContext& ctx);
double eval_side(const Expr& expr, const CellList& cells, std::span<const double> point, const EvalContext& ctx);

// One comparison of a constraint with the operator that must hold: its own,
// or the opposite one under NOT (NOT(A1>3) asks A1<=3).
struct ConstraintComparison {
    const Expr::Compare* compare = nullptr;
    std::string_view op;
};

// The comparisons a constraint asks to hold together: the one comparison
// it is, those that AND joins (=AND(A1>=0, A1<=3), nested ANDs taken
// apart), each possibly under NOT; none for anything else (NOT of an AND
// asks that one of them fail, which no list of comparisons says).
std::optional<std::vector<ConstraintComparison>> constraint_comparisons(const Expr& constraint);

// How far one constraint is from holding at the trial point: 0 when it
// holds, a positive measure otherwise, never NaN. A comparison with both
// sides numeric is measured by its operator (strict inequalities by a margin
// of 1e-9), an AND of such comparisons by the sum of their measures, which
// leads a search back to where they all hold; everything else is read as a
// truth value.
double constraint_violation(const std::optional<Expr>& parsed, CellPos cell, const CellList& cells,
                            std::span<const double> point, const EvalContext& ctx);

// The constraint cell's own text read as a truth value at the trial point:
// empty or "true" hold, "false" is violated by 1, otherwise its formula's
// value v gives 1 when NaN, 1 - v below 0.5 and 0 from 0.5 on.
double truth_violation(CellPos cell, const CellList& cells, std::span<const double> point, const EvalContext& ctx);

// The sum of constraint_violation over the constraints in order.
double total_violation(const SolverConstraints& constraints, std::span<const double> point);

// Trial evaluations made on this thread so far (thread_local, never reset):
// whole formula texts (eval_objective: objectives, goal formulas and
// truth-valued constraints) and parsed sides (eval_expr, eval_side). For
// measuring what a solve costs.
struct TrialCounts {
    std::uint64_t formulas = 0;
    std::uint64_t sides = 0;
};
TrialCounts trial_counts();

// The sheet's cell texts copied before a background solve starts, keyed by
// (sheet name or none, row, column); sheet names compare byte for byte.
class SolverSnapshot {
public:
    void insert(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col, std::string text);
    const std::string* find(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) const;

private:
    struct KeyHash {
        std::size_t operator()(const CellPos& c) const noexcept {
            return std::hash<std::uint64_t>()(c.row * 0x9E3779B97F4A7C15ull ^ c.col);
        }
    };
    using Cells = std::unordered_map<CellPos, std::string, KeyHash>;
    Cells own_;
    std::map<std::string, Cells, std::less<>> sheets_;
};

// A copy of the snapshot's text for the cell, "" when the snapshot has none.
std::string snapshot_read_cell(const SolverSnapshot& snapshot, std::optional<std::string_view> sheet,
                               std::uint64_t row, std::uint64_t col);

// A context reader over a shared snapshot, for the background solve.
CellTextReader snapshot_reader(std::shared_ptr<const SolverSnapshot> snapshot);

}  // namespace functions::solve
