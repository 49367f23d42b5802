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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace functions::solve {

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
