// The logical and information family of the general path: IF, IFS, SWITCH
// and IFERROR evaluate only the arguments they need; AND, OR, XOR and NOT
// read truth with is_truthy; NA, EXACT, VALUE and the IS functions. Its
// logical results are the texts "1" and "0".
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::logical {

// The family's entry in the dispatch order: its 20 names are answered,
// every other name is not handled.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy);

}  // namespace functions::logical
