// The search and substitution functions of the text family: FIND (exact)
// and SEARCH (wildcards, any case) give positions, SUBSTITUTE replaces
// occurrences, TEXTBEFORE and TEXTAFTER cut around a chosen occurrence.
// Positions count code points from 1.
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string_view>

namespace functions::text {

// FIND, SEARCH, SUBSTITUTE, TEXTBEFORE or TEXTAFTER; none for any other name.
std::optional<EvalResult> search(std::string_view name, const LazyArgs& lazy);

// SEARCH's position of find_text in within_text from a 0-based code point
// offset: first the wildcard pass ("?" one code point, "*" any run, "~"
// before a character that stands for itself, letters compared by their
// one-code-point lower case), accepting the first position at which the pattern
// matches a prefix of the rest; then a plain pass comparing code point by
// code point after full lower-casing of each. The 1-based position in
// within_text, or none.
std::optional<std::uint64_t> search_position(std::string_view find_text, std::string_view within_text,
                                             std::uint64_t offset);

}  // namespace functions::text
