// An array function called as another function's argument on the general
// path (=SUM(UNIQUE(A1:A5)), =AVERAGE(FILTER(A1:A9, B1:B9="x"))): the block
// the call would spill, read through the evaluation's own context, so that
// the outer call's list readers take its texts as they take a range's.
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string>
#include <variant>

namespace datatable {

// The block of a reshaping call (UNIQUE, SORT, SORTBY, FILTER, EXPAND,
// TAKE, DROP, VSTACK, HSTACK) or of SEQUENCE, row by row, or the error text
// its anchor would show; none for any other call. Reads only through `ctx`, so it runs
// on the recalculation's workers as the rest of the general path does.
std::optional<std::variant<functions::ArrayGrid, std::string>> general_array_call(const formula::Expr::Call& call,
                                                                                 const functions::EvalContext& ctx);

}  // namespace datatable
