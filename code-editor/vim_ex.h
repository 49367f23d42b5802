// The vim command line's grammar: ex addresses, ranges and commands, parsed
// into the one request (`ExCommand`) the editor hands to its owner. Pure:
// the addresses refer to an `ExAddressContext` taken when Enter is pressed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "code-editor/vim.h"

namespace code_editor {

// Line indexes count the newlines before an offset; `max_line` is the index
// of the last line.
struct ExAddressContext {
    bool has_visual = false;
    size_t visual_first_line = 0, visual_last_line = 0;
    size_t current_line = 0;
    size_t max_line = 0;
};

// One address ("$", ".", "'<", "'>", a 1-based number, with an offset such
// as "+2" or "-"): a line index clamped to the text, or none.
std::optional<size_t> vim_parse_ex_address(std::string_view text, const ExAddressContext& cx);
// "%", empty (the current line), one address or two separated by a comma
// (in either order).
std::optional<std::pair<size_t, size_t>> vim_parse_ex_range(std::string_view text, const ExAddressContext& cx);
// The command typed after ":" (trimmed here): w, write, noh, a line number,
// or s with its range. None when it is not understood.
std::optional<ExCommand> vim_parse_ex_command(std::string_view text, const ExAddressContext& cx);

}  // namespace code_editor
