// The STR. functions of the text family on the general path, one text per
// argument: STR.TRIM, STR.SUB, STR.PAD, STR.REPLACE (the first exact
// occurrence), STR.CONTAINS, STR.STARTS_WITH and STR.ENDS_WITH. A missing
// argument fails when it is read.
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string_view>
#include <vector>

namespace functions::text {

// One of the seven names above; none for any other name.
std::optional<EvalResult> str_function(std::string_view name, const std::vector<CallArg>& args,
                                       const LazyArgs& lazy);

}  // namespace functions::text
