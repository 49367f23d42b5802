// The function families of the general path in the fixed order the
// dispatcher asks them, and the solver entry that SOLVE, MINIMIZE and
// MAXIMIZE go to. A family decides from the (upper-case, alias-resolved)
// name alone whether a call is its own and returns NotHandled otherwise.
// Families not built yet answer NotHandled for every name.
#pragma once

#include "formula-vm/functions/eval.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace functions {

using PlainFamily = DispatchOutcome (*)(std::string_view name, const std::vector<CallArg>& args,
                                        const EvalContext& ctx);
// Families 9 to 14 also receive the call's arguments for lazy evaluation.
using LazyFamily = DispatchOutcome (*)(std::string_view name, const std::vector<CallArg>& args,
                                       const EvalContext& ctx, const LazyArgs& lazy);

// One entry of the order: exactly one of plain and lazy is set.
struct Family {
    std::string_view name;
    PlainFamily plain = nullptr;
    LazyFamily lazy = nullptr;
};

inline constexpr std::size_t kFamilyCount = 14;

// distributions, effect sizes and power, SPARKLINE, aggregates, further
// statistics, survival, epidemiology, Bayesian estimates, then (with lazy
// arguments) logical and information, further mathematics, text, financial,
// date and time, lookup and reference.
const std::array<Family, kFamilyCount>& families();

// The solver entry: solve::evaluate's result as an answer or a failure.
DispatchOutcome solver_entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

// dispatch through a given list of families (the JavaScript host is still
// asked last); dispatch itself uses families().
EvalResult dispatch_through(std::span<const Family> order, std::string_view name, const std::vector<CallArg>& args,
                            const EvalContext& ctx);

}  // namespace functions
