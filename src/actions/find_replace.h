// Find and replace beyond the sheet's own search: the searches of a text
// target (the text of a code editor, a Paper's source, the licence notices
// or the error log), Replace and Replace All on a sheet or a text, and the
// requests a code editor's command line sends (search, substitute, clearing
// the highlights, a line jump, save). The find bar's state is
// `FindBarState` (window_keys.h); these run inside an update of the window's
// `VantorApp`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace code_editor {
struct ExCommand;
}

namespace vantorix {

class VantorApp;

using TextRanges = std::vector<std::pair<uint64_t, uint64_t>>;

// The requests of a code editor's command line.
namespace editor_command {
struct Search {
    std::string pattern;
    bool forward = true;
};
// Lines first_line..last_line (from 0, both included).
struct Substitute {
    std::string pattern;
    std::string replacement;
    uint64_t first_line = 0;
    uint64_t last_line = 0;
    bool all = false;
    bool ignore_case = false;
};
struct ClearHighlights {};
// A line number from 1.
struct GotoLine {
    uint64_t line = 0;
};
struct Save {};
}  // namespace editor_command

using EditorCommand = std::variant<editor_command::Search, editor_command::Substitute, editor_command::ClearHighlights,
                                   editor_command::GotoLine, editor_command::Save>;

// A code editor's step request: to the next or the previous match.
enum class FindStepRequest : uint8_t { Next, Previous, Other };

// The vim command line's request as the find machinery's command (":w"
// saves).
EditorCommand editor_command_of(code_editor::ExCommand x);

namespace find_replace {

// The find bar's literal search in a text: byte ranges in text order, at
// most `limit`, never overlapping. Without `match_case` the comparison is
// the regular-expression engine's Unicode case folding; with `whole_line`
// a match is a whole line ("\n" ends a line, a carriage return stays part
// of it).
TextRanges text_search_ranges(std::string_view text, std::string_view query, bool match_case, bool whole_line,
                              size_t limit);

// The matches of a pattern as typed; none when it does not compile.
std::optional<TextRanges> pattern_ranges(std::string_view text, std::string_view pattern, size_t limit);

// Whether every range lies inside the text, in order, and starts and ends on
// character boundaries: matches found before the text was edited may not.
bool ranges_fit(std::string_view text, const TextRanges& ranges);

// A command line's replacement ("&" the match, "\1" a group, "\n" a line
// break, "$" literal) in the engine's "${n}" / "$$" syntax.
std::string editor_replacement(std::string_view replacement);

// The text with the pattern's matches replaced in lines first..last (the
// first match per line, or all), each line matched alone; none when the
// pattern does not compile.
std::optional<std::string> substitute_lines(std::string_view text, const editor_command::Substitute& sub);

// After a substitution turned `before` into `after`: the first non-blank of
// the last line it changed, in `after`.
size_t last_changed_line_start(std::string_view before, std::string_view after);

// The byte offset of a line from 1: after the (line - 1)-th "\n", the
// text's end when it has fewer; 0 for the lines 0 and 1.
uint64_t line_start_offset(std::string_view text, uint64_t line);

// Replace (the current match) and Replace All, on the active sheet or the
// active text target; nothing unless the bar is open with its replacement
// row. A sheet replacement is one undo step through the sheet's write path;
// a Data View sheet is not changed. The search runs again after either.
void replace_current_match(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx);
void replace_matches(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx);

// Whether the window's focused element is the bar's search input.
bool search_input_focused(const VantorApp& app, const ui::Window* window);

}  // namespace find_replace

}  // namespace vantorix
