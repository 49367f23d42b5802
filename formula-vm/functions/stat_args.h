// Argument helpers of the statistical families (survival, epidemiology,
// Bayesian estimates, power and effect sizes, distributions, logic): the
// texts an argument covers, its numbers, a confidence level, an optional
// number or a sidedness flag, and the wrapping of the power solvers into
// formula results. Every argument is read as text and numbers are read back
// from those texts; "true" and "false" are not numbers here.
#pragma once

#include "formula-vm/functions/eval.h"
#include "power/analysis.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions {

// The texts of one argument in order, positions kept: a range's cells row
// by row with its empty cells, a whole column over the used-row count with
// its empty cells (without a count: to the last text before 64 empty cells
// in a row), a name bound to a range as that range, any other expression
// its one result text (a failure adds nothing).
std::vector<std::string> argument_texts(const CallArg& arg, const EvalContext& ctx);

// The finite numbers among argument_texts, in order: "#ARG!" for no
// argument, "#N/A" when none is left.
std::variant<std::vector<double>, std::string> finite_numbers(const CallArg* arg, const EvalContext& ctx);

// The confidence level at index: 0.95 when the call has no argument there,
// "#VALUE!" when its text is not a number. The caller checks the range.
std::variant<double, std::string> level_argument(const std::vector<CallArg>& args, std::size_t index,
                                                 const EvalContext& ctx);

// A required number: "#ARG!" when missing, "#VALUE!" when its text (a
// range's top-left cell, a column's first non-empty cell, an expression's
// result) is not a number.
std::variant<double, std::string> number_argument(const CallArg* arg, const EvalContext& ctx);
std::variant<double, std::string> number_argument_at(const std::vector<CallArg>& args, std::size_t index,
                                                     const EvalContext& ctx);

// The argument's text read as a number; none when it is not one (or, for
// optional_number_at, when the call has no argument at index).
std::optional<double> optional_number(const CallArg& arg, const EvalContext& ctx);
std::optional<double> optional_number_at(const std::vector<CallArg>& args, std::size_t index,
                                         const EvalContext& ctx);

// The power functions' tails argument: one-sided only when the argument at
// index exists and reads as exactly 1.
bool is_two_sided(const std::vector<CallArg>& args, std::size_t index, const EvalContext& ctx);

// False for "", "0" and "false" in any ASCII letter case; true otherwise.
bool text_is_true(std::string_view text);

// The two-sided critical value of a confidence level: the standard normal
// quantile at (1 + level) / 2, -sqrt(2) erfc^-1(1 + level) (1.959963984540054
// for 0.95). The caller checks 0 < level < 1.
double critical_z(double level);

// A numeric result: the number through number_to_text, or the failure
// "#NUM!" when it is NaN or infinite.
DispatchOutcome number_outcome(double x);

// The power solvers as formula results: the value through number_to_text
// (the sample size rounded up to a whole number), or the failure
// "#NUM! " followed by the solver's message.
DispatchOutcome power_result(const power::PowerTest& test);
DispatchOutcome power_n_result(const power::PowerTest& test, double target_power);
DispatchOutcome power_effect_result(const power::PowerTest& test, double target_power);

}  // namespace functions
