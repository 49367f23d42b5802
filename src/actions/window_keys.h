// The window's own keys: the configurable bindings that step through tabs
// and panes, add a sheet and open files or projects, the fixed keys of the
// find bar, the commit of a pending cell edit and the typing into the pivot
// editor's field filter search. The key-down listener on "app-root" runs in
// the bubbling pass, after the focused element had the key.
//
// A step that acts stops the key, so the keymap does not dispatch its
// binding as well: one key runs one command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/events.h"
#include "platform/ui/executor.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/text_input.h"
#include "platform/widgets/text_target.h"
#include "src/panes/pivot_editor_state.h"

namespace vantorix {

// The find bar: open, with or without its replace row, its two inputs and
// options, and the matches of a text target (a sheet keeps its own hits).
// The inputs live as long as the window once made: closing the bar hides
// them with their texts.
struct FindBarState {
    bool active = false;
    bool show_replace = false;
    // Tab last moved the focus to the replacement input.
    bool replace_focused = false;
    bool match_case = false;
    bool whole_cell = false;
    // A step gave the focus back to the search input: the next plain key
    // goes to the searched grid or text instead.
    bool focus_returned = false;
    std::string query;
    std::string replacement;
    // The matches in the active text tab, byte ranges in text order, and
    // the current one.
    std::vector<std::pair<uint64_t, uint64_t>> text_matches;
    uint64_t match_index = 0;
    std::optional<ui::Entity<widgets::TextInput>> search_input;
    std::optional<ui::Entity<widgets::TextInput>> replace_input;
    ui::Subscription search_events, replace_events;
    // The query the active tab's matches were found for: a step taken
    // before the typing's pending search ran searches first.
    std::string searched_query;
    // The tab (by id) the matches belong to.
    std::optional<uint64_t> searched_tab;
    // The last pattern searched in a text (the bar's query or an editor's
    // search command); it outlives the bar, for an editor's next step.
    std::optional<std::string> last_text_query;
    // The typing's pending search; a new one replaces (cancels) it.
    ui::Task<void> search_task;
    // The editor whose find request is running stands in for the text target.
    std::optional<widgets::TextTarget> text_target;
    // The text the text matches were found in, and whether an editor's
    // pattern found them rather than the bar's query: once the text is
    // edited its matches are found again before a step or a replacement,
    // which would otherwise land on other bytes.
    std::optional<std::string> matched_text;
    bool matched_by_pattern = false;
};

// How long typing must pause before the search runs.
inline constexpr ui::Duration kFindDebounce = std::chrono::milliseconds(50);

// The text without its last UTF-8 sequence (1 to 4 bytes); a stray
// continuation byte counts as one character.
void pop_utf8_char(std::string& text);

}  // namespace vantorix
