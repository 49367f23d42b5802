// The conditional aggregates of the lookup family: SUMIF, AVERAGEIF and
// COUNTIF with one criterion, SUMIFS, AVERAGEIFS, MINIFS, MAXIFS and
// COUNTIFS with criteria pairs, COUNTBLANK and SUMPRODUCT. Rectangles are
// walked cell by cell, row by row, each cell read (and its formula
// evaluated) when it is tested; nothing is copied but SUMPRODUCT's lists.
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string_view>
#include <vector>

namespace functions::lookup {

// One of the ten names above; none for any other name.
std::optional<EvalResult> conditional(std::string_view name, const std::vector<CallArg>& args,
                                      const EvalContext& ctx);

}  // namespace functions::lookup
