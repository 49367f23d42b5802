// The macro functions of a project's script: a purely textual scan, line by
// line and without a JavaScript parser, for top-level declarations that
// start an unindented line with "function " or "async function ", with
// their parameter names and the documentation comment above them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace javascript::macros {

struct MacroFunction {
    // As written; never empty, never beginning with "_".
    std::string name;
    // Empty when the list could not be read on the declaration's line.
    std::vector<std::string> params;
    // The "/** ... */" comment above, cleaned and joined into one line.
    std::optional<std::string> description;
    // 1-based.
    uint32_t line = 0;

    friend bool operator==(const MacroFunction&, const MacroFunction&) = default;
};

namespace discovery {

// The declarations in line order; names are not made unique. Never fails.
std::vector<MacroFunction> discover(std::string_view script);

// The function name of a new macro called `name`: a space becomes "_",
// letters and digits of any script stay (ASCII ones in lower case), all
// else goes, "_" is trimmed from both ends; "macro" + n when nothing is
// left. "Macro 3" gives macro_3.
std::string macro_function_name(std::string_view name, size_t n);

}  // namespace discovery
}  // namespace javascript::macros
