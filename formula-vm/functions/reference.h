// The reference functions of the lookup family: ROW, COLUMN, ROWS and
// COLUMNS look only at the shape of their argument; ADDRESS builds a
// reference text; INDIRECT and OFFSET resolve one cell and return its text,
// recording no dependency (the sheet treats them as volatile).
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::lookup {

// ROW, COLUMN, ROWS, COLUMNS, ADDRESS, INDIRECT or OFFSET for an upper-case
// name; none for any other name.
std::optional<EvalResult> reference(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                                    const LazyArgs& lazy);

}  // namespace functions::lookup
