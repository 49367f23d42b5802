// Interpreting the binding strings of the key-binding tables: whether a
// keystroke triggers a binding list, and the menu label of a list's first
// binding ("cmd+shift+s" → "Ctrl+Shift+S").
//
// A binding is split at every "+" (nothing trimmed, empty tokens count);
// tokens compare without regard to ASCII case. "ctrl" and "cmd" are the
// Control modifier, "alt" and "opt" Alt, "shift" Shift; "plus", "equal" /
// "equals" and "minus" stand for "+", "=" and "-"; any other token is a key
// name and the last one is the key. There is no Super or Fn modifier: such
// words are key names. The two spellings of each page key ("page_down" and
// "pagedown", "page_up" and "pageup") are one key.
//
// These strings use "+"; the UI layer's own keymap syntax ("ctrl-s") is a
// different one (platform/ui/keystroke.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/events.h"

namespace configs {

// True when a binding of `bindings` has the key `key` (the UI layer's key
// text) and exactly the Control, Shift and Alt states given. Allocates
// nothing: it runs on every key press for every list a handler tests.
bool keystroke_matches_binding(std::span<const std::string> bindings, std::string_view key, bool ctrl, bool shift,
                               bool alt);
// The same for a keystroke of the UI layer (its Super and Fn states play no
// part).
bool keystroke_matches_binding(std::span<const std::string> bindings, const ui::Keystroke& keystroke);

// The grid's form of the match: key names compared through the UI layer's
// canonical spelling ("page_down" is "pagedown"), and a binding whose key
// is a symbol typed with Shift ("$", "%", "+", ":", ...) matches with or
// without Shift, since the UI layer reports Ctrl+Shift+4 as "$" with Shift
// held. Letters, digits and named keys compare Shift exactly; a keystroke
// with Super never matches.
bool keystroke_matches_grid_binding(std::span<const std::string> bindings, const ui::Keystroke& keystroke);

// The label of the first binding, or nothing for an empty list, a blank
// first binding or one without a key.
std::optional<std::string> binding_label(std::span<const std::string> bindings);

}  // namespace configs
