// The mathematical family of the general path: the 39 functions of the
// mathematics name filter (ABS to TRUNC, rounding, integer and
// combinatorial functions, RAND, RANDBETWEEN and RANDNORM). Arguments are
// read with text_to_number; results leave through number_to_text, so a
// computation that ends in NaN or an infinity fails with "#NUM!".
#pragma once

#include "formula-vm/functions/eval.h"

#include <string_view>
#include <vector>

namespace functions::math {

// Computes one of the 39 functions for an upper-case name; "#NAME?" for
// any other name.
EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy);

// The family's entry in the dispatch order: the names of the mathematics
// name filter go to dispatch, every other name is not handled.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy);

}  // namespace functions::math
