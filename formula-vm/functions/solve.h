// The solver entry: SOLVE (goal seek for one variable cell), MINIMIZE and
// MAXIMIZE (optimisation of an objective cell over decision cells under
// constraint cells, by the methods "lp", "nlp", "evo" or "auto"). The
// general-path dispatcher calls it synchronously; a sheet that runs a solve
// as a background task passes a cancel flag and a context over a snapshot
// (solve/model.h). The solver never writes cells: SOLVE answers the root as
// a number text, MINIMIZE and MAXIMIZE the solver result text
// (solve/result.h), which the sheet spills.
#pragma once

#include "formula-vm/functions/eval.h"
#include "formula-vm/functions/solve/model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace functions::solve {

// The most decision cells, and the most constraint cells, that MINIMIZE and
// MAXIMIZE take; a larger range is refused with a "#NUM!: " message before
// any list of its cells is made. The Nelder-Mead simplex holds (n + 1) x n
// numbers and the evolution's population 10 n x n, so a range such as
// B1:B200000 would ask for hundreds of gigabytes; and past 9,998 decision
// cells the search's 10,000 evaluations are spent before its first step.
inline constexpr std::uint64_t kMaxModelCells = 10000;

// Evaluates a call of SOLVE, MINIMIZE or MAXIMIZE (upper-case name; any
// other name is "#NAME?"). A solver call made while another runs on the
// same thread (an objective that itself solves) is "#CIRCULAR!".
EvalResult evaluate(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const CancelFlag& cancel = nullptr);

// The note of this thread's last solve ("evo" records its default bounds);
// cleared when a solve starts. thread_local.
const std::optional<std::string>& note();
void set_note(std::optional<std::string> text);

}  // namespace functions::solve
