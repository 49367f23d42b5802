// The keystroke syntax of key bindings: modifier words joined to a key name
// with hyphens, lower case ("cmd-shift-n", "ctrl-,", "shift-tab"), several
// strokes separated by spaces ("ctrl-k ctrl-s").
//
// Modifier words: "ctrl" (also "control"), "cmd" (the platform modifier:
// Ctrl on Linux, since Super belongs to the desktop), "alt", "shift",
// "super" and "fn". Key names: letters a-z, digits, punctuation, "space",
// "enter", "tab", "escape", "backspace", "delete", "insert", "home", "end",
// "pageup", "pagedown" ("page_up" and "page_down" are the same keys), "up",
// "down", "left", "right" and "f1" to "f24". Printing writes the platform
// modifier as "ctrl".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/events.h"

namespace ui {

struct ParsedKeystroke {
    Keystroke keystroke;
    // The stroke named its Control modifier "cmd".
    bool platform_modifier = false;
};

platform::Result<ParsedKeystroke> parse_keystroke(std::string_view text);
// Space-separated strokes; at least one.
platform::Result<std::vector<ParsedKeystroke>> parse_keystrokes(std::string_view text);
std::string keystroke_text(const Keystroke& k);
std::string keystrokes_text(const std::vector<Keystroke>& ks);
// The canonical spelling of a key name ("page_down" → "pagedown", "A" →
// "a"); empty when the name is not a key.
std::string canonical_key(std::string_view name);

}  // namespace ui
