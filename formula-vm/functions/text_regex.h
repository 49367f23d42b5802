// The regular-expression functions of the text family: REGEXTEST,
// REGEXEXTRACT (the leftmost whole match) and REGEXREPLACE (every match or
// the n-th). Patterns are compiled anew on every call, case-insensitively
// when the case switch is on; an empty or invalid pattern is "#VALUE!".
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string_view>

namespace functions::text {

// One of the three names above; none for any other name.
std::optional<EvalResult> regex_function(std::string_view name, const LazyArgs& lazy);

}  // namespace functions::text
