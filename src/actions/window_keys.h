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
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/events.h"
#include "platform/widgets/text_input.h"

namespace vantorix {

// The find bar: open, with or without its replace row, and which of its
// two inputs has the focus.
struct FindBarState {
    bool open = false;
    bool replace_row = false;
    bool focus_on_replace = false;
    std::optional<ui::Entity<widgets::TextInput>> search_input;
    std::optional<ui::Entity<widgets::TextInput>> replace_input;
    // The query the active sheet's hits were found for.
    std::string searched_query;
};

// The pivot editor's field filter search while a field's filter list is open.
struct PivotFilterSearch {
    bool active = false;
    std::string text;
    std::vector<std::string> values;
};

// The text without its last UTF-8 sequence (1 to 4 bytes); a stray
// continuation byte counts as one character.
void pop_utf8_char(std::string& text);

}  // namespace vantorix
