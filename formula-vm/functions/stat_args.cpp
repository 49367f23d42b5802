// Argument readers of the statistical families and the power results.
#include "formula-vm/functions/stat_args.h"

#include "analytics/math_policy.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <boost/math/special_functions/erf.hpp>

#include <cmath>

namespace functions {
namespace {

// Reads formula arguments as text, turns them into numbers and wraps numeric results as outcomes.
// The readers trim before parsing and report a problem as an error text in the variant, or as an
// empty optional where the caller picks the error. Lists come from argument_texts and single
// values from arg_text. The three power functions differ in the solver they call and share one
// conversion to a result.
std::optional<double> stat_args_decimal(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

// Keeps the solver's message behind the error code, so the cell shows why no solution was found.
DispatchOutcome outcome(const power::PowerResult& r) {
    if (!r.ok()) return DispatchOutcome::failure("#NUM! " + r.message());
    return DispatchOutcome::answer(vm::number_to_text(*r));
}

}  // namespace

std::vector<std::string> argument_texts(const CallArg& arg, const EvalContext& ctx) {
    return arg_cell_texts(arg, ctx);
}

std::variant<std::vector<double>, std::string> finite_numbers(const CallArg* arg, const EvalContext& ctx) {
    if (arg == nullptr) return std::string("#ARG!");
    // Every text is held before it is read: a range past the list limit is
    // refused unread.
    if (list_cells(*arg, ctx) > kMaxListCells) return std::string("#NUM!");
    std::vector<double> out;
    for (const std::string& t : argument_texts(*arg, ctx)) {
        const auto x = stat_args_decimal(t);
        // Blanks, words and non-finite numbers are dropped without an error, so positions are lost
        // here. Paired data must be matched by row before it is filtered like this.
        if (x && std::isfinite(*x)) out.push_back(*x);
    }
    if (out.empty()) return std::string("#N/A");
    return out;
}

std::variant<double, std::string> level_argument(const std::vector<CallArg>& args, std::size_t index,
                                                 const EvalContext& ctx) {
    // The default applies only to an absent argument. One that is present must parse, or the call
    // fails instead of falling back to 0.95.
    if (index >= args.size()) return 0.95;
    if (const auto x = stat_args_decimal(arg_text(args[index], ctx))) return *x;
    return std::string("#VALUE!");
}

std::variant<double, std::string> number_argument(const CallArg* arg, const EvalContext& ctx) {
    if (arg == nullptr) return std::string("#ARG!");
    if (const auto x = stat_args_decimal(arg_text(*arg, ctx))) return *x;
    return std::string("#VALUE!");
}

std::variant<double, std::string> number_argument_at(const std::vector<CallArg>& args, std::size_t index,
                                                     const EvalContext& ctx) {
    return number_arg(args, index, ctx);
}

std::optional<double> optional_number(const CallArg& arg, const EvalContext& ctx) {
    return stat_args_decimal(arg_text(arg, ctx));
}

std::optional<double> optional_number_at(const std::vector<CallArg>& args, std::size_t index,
                                         const EvalContext& ctx) {
    if (index >= args.size()) return std::nullopt;
    return optional_number(args[index], ctx);
}

bool is_two_sided(const std::vector<CallArg>& args, std::size_t index, const EvalContext& ctx) {
    const auto tails = optional_number_at(args, index, ctx);
    // A missing or unreadable argument, and a number such as 2 or 1.5, all mean two-sided.
    return !(tails && *tails == 1);
}

bool text_is_true(std::string_view text) { return is_truthy(text); }

double critical_z(double level) {
    const double p = (1 + level) / 2;
    // erfc_inv is negative for arguments above 1, so the minus sign makes the result positive. For
    // level 0.95, p is 0.975, erfc_inv(1.95) is about -1.386, and the result is about 1.96.
    return -std::sqrt(2.0) * boost::math::erfc_inv(2 * p, analytics::MathPolicy());
}

DispatchOutcome number_outcome(double x) {
    // Tested before formatting, so NaN or infinity never reaches a cell as an ordinary answer.
    if (!std::isfinite(x)) return DispatchOutcome::failure("#NUM!");
    return DispatchOutcome::answer(vm::number_to_text(x));
}

DispatchOutcome power_result(const power::PowerTest& test) { return outcome(power::power_solve(test)); }

// Solves for the sample size that reaches target_power, whereas power_result passes the test on
// with no target.
DispatchOutcome power_n_result(const power::PowerTest& test, double target_power) {
    return outcome(power::power_solve_whole_n(test, target_power));
}

DispatchOutcome power_effect_result(const power::PowerTest& test, double target_power) {
    return outcome(power::power_solve_effect(test, target_power));
}

}  // namespace functions
