// What an owner of a code editor does with the command line's requests that
// change the text or move in it: a substitution over a range of lines and a
// jump to a line. The Paper and macros tabs call these from their handler
// of `ExCommand` events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code-editor/vim.h"
#include "platform/core/result.h"
#include "platform/core/vim_rewrite.h"
#include "platform/ui/app.h"
#include "platform/widgets/code_input.h"

namespace code_editor {

using platform::vim_replacement_rewrite;

// Runs a `Substitute` request over its lines (clamped to the text) with
// RE2, which never backtracks, as one undo step; the cursor goes to the
// start of the last changed line. Returns the number of lines changed, or
// "substitute: " and the pattern's error with the text unchanged.
platform::Result<uint64_t> apply_substitute(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ExCommand& sub);

// A `GotoLine` request: the first non-blank of the 1-based line, the last
// line when the text has fewer.
void apply_goto_line(ui::App& app, const ui::Entity<widgets::CodeInput>& input, uint64_t line);

}  // namespace code_editor
