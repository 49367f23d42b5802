// Trial evaluation of the solver's model through a substituting cell reader.
#include "formula-vm/functions/solve/model.h"

#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"

#include <cmath>
#include <limits>

namespace functions::solve {
namespace {

constexpr double kModelNaN = std::numeric_limits<double>::quiet_NaN();
// A strict inequality whose sides are equal counts as violated by this much.
constexpr double kStrictMargin = 1e-9;

thread_local TrialCounts tl_counts;

// A context whose reader answers the decision cells with the trial values.
// A read qualified with the own sheet's name is an own-sheet read too, so a
// formula written as Sheet1!A1 on Sheet1 sees the trial value like one
// written A1.
class Substituted {
public:
    Substituted(const CellList& cells, std::span<const double> point, const EvalContext& outer)
        : cells_(cells), point_(point), outer_(outer), ctx_(outer) {
        ctx_.reader = [this](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
            return read(sheet, row, col);
        };
    }
    Substituted(const Substituted&) = delete;
    Substituted& operator=(const Substituted&) = delete;

    const EvalContext& context() const { return ctx_; }

private:
    std::string read(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) const {
        const bool own = !sheet || (!outer_.sheet_name.empty() && vm::ascii_iequal(*sheet, outer_.sheet_name));
        if (own) {
            for (std::size_t i = 0; i < cells_.size() && i < point_.size(); ++i) {
                if (cells_[i].row == row && cells_[i].col == col) return trial_value_text(point_[i]);
            }
            // A cell of a spilled block whose formula reads the decision
            // cells holds, at a trial point, what the formula spills there.
            if (outer_.trial_block_cells) {
                if (auto text = outer_.trial_block_cells(row, col, ctx_)) return std::move(*text);
            }
        }
        if (!outer_.reader) return std::string();
        return outer_.reader(sheet, row, col);
    }

    const CellList& cells_;
    std::span<const double> point_;
    const EvalContext& outer_;
    EvalContext ctx_;
};

double read_result(const EvalResult& r, bool trim) {
    if (r.is_err()) return kModelNaN;
    const std::string_view text = trim ? vm::trim_unicode(r.text) : std::string_view(r.text);
    const auto x = vm::parse_decimal(text);
    return x ? *x : kModelNaN;
}

// The formula text's result at the trial point, or none when it has none.
std::optional<EvalResult> eval_text(std::string_view text, const CellList& cells, std::span<const double> point,
                                    const EvalContext& ctx) {
    ++tl_counts.formulas;
    if (vm::is_error_literal(vm::trim_unicode(text))) return std::nullopt;
    auto parsed = formula::parse(text);
    if (!parsed.ok()) return std::nullopt;
    const Substituted sub(cells, point, ctx);
    return eval(parsed.value(), sub.context());
}

}  // namespace

std::string trial_value_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return vm::number_to_text(x);
}

double eval_objective(std::string_view text, const CellList& cells, std::span<const double> point,
                      const EvalContext& ctx) {
    const std::optional<EvalResult> r = eval_text(text, cells, point, ctx);
    return r ? read_result(*r, false) : kModelNaN;
}

double eval_truth(std::string_view text, const CellList& cells, std::span<const double> point,
                  const EvalContext& ctx) {
    const std::optional<EvalResult> r = eval_text(text, cells, point, ctx);
    if (!r) return kModelNaN;
    if (r->is_ok()) {
        const std::string_view shown = vm::trim_unicode(r->text);
        if (vm::ascii_iequal(shown, "true")) return 1;
        if (vm::ascii_iequal(shown, "false")) return 0;
    }
    return read_result(*r, false);
}

double eval_expr(const Expr& expr, const CellList& cells, std::span<const double> point, const EvalContext& ctx) {
    ++tl_counts.sides;
    const Substituted sub(cells, point, ctx);
    return read_result(eval(expr, sub.context()), false);
}

double eval_side(const Expr& expr, const CellList& cells, std::span<const double> point, const EvalContext& ctx) {
    ++tl_counts.sides;
    const Substituted sub(cells, point, ctx);
    return read_result(eval(expr, sub.context()), true);
}

namespace {

// One comparison's measure under the operator op, or none when a side has
// no number or the operator has no measure ("<>").
std::optional<double> comparison_violation(const Expr::Compare& cmp, std::string_view op, const CellList& cells,
                                           std::span<const double> point, const EvalContext& ctx) {
    const double l = eval_side(*cmp.lhs, cells, point, ctx);
    const double r = eval_side(*cmp.rhs, cells, point, ctx);
    if (std::isnan(l) || std::isnan(r)) return std::nullopt;
    if (op == "<") return std::max(0.0, l - r + kStrictMargin);
    if (op == ">") return std::max(0.0, r - l + kStrictMargin);
    if (op == "<=") return std::max(0.0, l - r);
    if (op == ">=") return std::max(0.0, r - l);
    if (op == "=" || op == "==") return std::fabs(l - r);
    return std::nullopt;
}

// The operator that holds exactly when op does not; none for an unknown one.
std::optional<std::string_view> opposite(std::string_view op) {
    if (op == "<") return ">=";
    if (op == "<=") return ">";
    if (op == ">") return "<=";
    if (op == ">=") return "<";
    if (op == "=" || op == "==") return "<>";
    if (op == "<>" || op == "!=") return "=";
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<ConstraintComparison>> constraint_comparisons(const Expr& constraint) {
    std::vector<ConstraintComparison> out;
    // An explicit stack: ANDs may nest as deep as the formula is long. Each
    // item carries whether an odd number of NOTs stands above it.
    std::vector<std::pair<const Expr*, bool>> stack{{&constraint, false}};
    while (!stack.empty()) {
        const auto [e, negated] = stack.back();
        stack.pop_back();
        if (const auto* cmp = e->get_if<Expr::Compare>()) {
            std::optional<std::string_view> op = std::string_view(cmp->op);
            if (negated) op = opposite(*op);
            if (!op) return std::nullopt;
            out.push_back(ConstraintComparison{cmp, *op});
            continue;
        }
        const auto* call = e->get_if<Expr::Call>();
        if (call == nullptr || call->args.empty()) return std::nullopt;
        if (vm::ascii_iequal(call->name, "NOT") && call->args.size() == 1) {
            const Expr* arg = call->args.front().expr();
            if (arg == nullptr) return std::nullopt;
            stack.push_back({arg, !negated});
            continue;
        }
        if (negated || !vm::ascii_iequal(call->name, "AND")) return std::nullopt;
        // Pushed last to first, so the comparisons come out in reading order.
        for (auto it = call->args.rbegin(); it != call->args.rend(); ++it) {
            const Expr* arg = it->expr();
            if (arg == nullptr) return std::nullopt;
            stack.push_back({arg, false});
        }
    }
    return out;
}

double constraint_violation(const std::optional<Expr>& parsed, CellPos cell, const CellList& cells,
                            std::span<const double> point, const EvalContext& outer) {
    // The constraint is evaluated in its own cell, where ROW() and COLUMN()
    // answer as they do in the sheet.
    EvalContext ctx = outer;
    ctx.caller = std::pair{cell.row, cell.col};
    if (parsed) {
        if (const auto comparisons = constraint_comparisons(*parsed)) {
            double total = 0;
            bool measured = true;
            for (const ConstraintComparison& c : *comparisons) {
                const std::optional<double> v = comparison_violation(*c.compare, c.op, cells, point, ctx);
                if (!v) {
                    measured = false;
                    break;
                }
                total += *v;
            }
            if (measured) return total;
        }
    }
    return truth_violation(cell, cells, point, ctx);
}

double truth_violation(CellPos cell, const CellList& cells, std::span<const double> point, const EvalContext& ctx) {
    const std::string raw = ctx.reader ? ctx.reader(std::nullopt, cell.row, cell.col) : std::string();
    const std::string_view trimmed = vm::trim_unicode(raw);
    if (trimmed.empty() || vm::ascii_iequal(trimmed, "true")) return 0;
    if (vm::ascii_iequal(trimmed, "false")) return 1;
    std::string_view body = raw;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    const double v = eval_truth(body, cells, point, ctx);
    if (std::isnan(v)) return 1;
    return v < 0.5 ? 1 - v : 0;
}

double total_violation(const SolverConstraints& constraints, std::span<const double> point) {
    double total = 0;
    for (std::size_t i = 0; i < constraints.cells.size(); ++i) {
        const std::optional<Expr> none;
        const std::optional<Expr>& parsed = i < constraints.parsed.size() ? constraints.parsed[i] : none;
        total += constraint_violation(parsed, constraints.cells[i], constraints.decision, point, *constraints.ctx);
    }
    return total;
}

TrialCounts trial_counts() { return tl_counts; }

void SolverSnapshot::insert(std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col,
                            std::string text) {
    if (!sheet) {
        own_[CellPos{row, col}] = std::move(text);
        return;
    }
    auto it = sheets_.find(*sheet);
    if (it == sheets_.end()) it = sheets_.emplace(std::string(*sheet), Cells{}).first;
    it->second[CellPos{row, col}] = std::move(text);
}

const std::string* SolverSnapshot::find(std::optional<std::string_view> sheet, std::uint64_t row,
                                        std::uint64_t col) const {
    const Cells* cells = &own_;
    if (sheet) {
        const auto it = sheets_.find(*sheet);
        if (it == sheets_.end()) return nullptr;
        cells = &it->second;
    }
    const auto found = cells->find(CellPos{row, col});
    return found == cells->end() ? nullptr : &found->second;
}

std::string snapshot_read_cell(const SolverSnapshot& snapshot, std::optional<std::string_view> sheet,
                               std::uint64_t row, std::uint64_t col) {
    const std::string* text = snapshot.find(sheet, row, col);
    return text ? *text : std::string();
}

CellTextReader snapshot_reader(std::shared_ptr<const SolverSnapshot> snapshot) {
    return [snapshot = std::move(snapshot)](std::optional<std::string_view> sheet, std::uint64_t row,
                                            std::uint64_t col) {
        return snapshot ? snapshot_read_cell(*snapshot, sheet, row, col) : std::string();
    };
}

}  // namespace functions::solve
