// Writing and reading the solver result text; decision and constraint cells.
#include "formula-vm/functions/solve/result.h"

#include "formula-vm/text.h"

#include <fmt/format.h>

#include <cmath>

namespace functions::solve {

// Turns cell arguments into position lists and carries solver outcomes through one marked text.
// result_text formats the objective and each value with result_number, and parse_solver_result
// undoes it by cutting at the first colon and then at the commas. That split relies on
// result_number never producing a colon or a comma itself. Failures take a separate path through
// failure_text and carry no marker.
std::optional<CellList> arg_cells(const CallArg& arg) {
    if (const auto* r = arg.get_if<CallArg::Range>()) {
        CellList cells;
        if (r->row1 < r->row0 || r->col1 < r->col0) return cells;
        // The loops leave on equality after the body instead of testing "<=", so a range ending at
        // the largest 64-bit index still stops instead of wrapping round to 0.
        for (std::uint64_t row = r->row0;; ++row) {
            for (std::uint64_t col = r->col0;; ++col) {
                cells.push_back(CellPos{row, col});
                if (col == r->col1) break;
            }
            if (row == r->row1) break;
        }
        return cells;
    }
    const Expr* e = arg.expr();
    if (e == nullptr) return std::nullopt;
    if (const auto* c = e->get_if<Expr::CellRef>()) return CellList{CellPos{c->row, c->col}};
    return std::nullopt;
}

std::string result_number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // fmt rounds the exact binary value correctly; only the exponent's form
    // ("e+01", "e-03") is rewritten.
    std::string text = fmt::format("{:.17e}", x);
    const std::size_t e = text.find('e');
    // Skips the sign and the leading zeros but keeps the last digit, so "e+00" becomes "e0". For
    // 12.5 the tail "e+01" becomes "e1", and for 0.005 "e-03" becomes "e-3".
    std::size_t digits = e + 1;
    const bool negative = text[digits] == '-';
    if (text[digits] == '+' || negative) ++digits;
    while (digits + 1 < text.size() && text[digits] == '0') ++digits;
    return text.substr(0, e + 1) + (negative ? "-" : "") + text.substr(digits);
}

std::string result_text(std::span<const double> values, double objective) {
    std::string out(kResultMarker);
    out += result_number(objective);
    out.push_back(':');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += result_number(values[i]);
    }
    return out;
}

std::string failure_text(OptimizeFailure failure) {
    switch (failure) {
    case OptimizeFailure::Infeasible: return "#INFEASIBLE!";
    case OptimizeFailure::Cancelled: return "#CANCELLED!";
    case OptimizeFailure::Empty:
    case OptimizeFailure::Unbounded: break;
    }
    // Empty and Unbounded share this text, as would a kind added without its own case.
    return "#NUM!";
}

std::optional<SolverResult> parse_solver_result(std::string_view text) {
    if (text.size() < kResultMarker.size() || text.substr(0, kResultMarker.size()) != kResultMarker) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(kResultMarker.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto objective = vm::parse_decimal(rest.substr(0, colon));
    if (!objective) return std::nullopt;
    SolverResult result{*objective, {}};
    std::string_view values = rest.substr(colon + 1);
    if (values.empty()) return result;
    while (true) {
        const std::size_t comma = values.find(',');
        // Without a comma the count is npos, so substr takes the whole remainder. "1,2" gives "1",
        // drops two characters, then gives "2" and ends.
        const auto x = vm::parse_decimal(values.substr(0, comma));
        if (!x) return std::nullopt;
        result.values.push_back(*x);
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
    return result;
}

}  // namespace functions::solve
