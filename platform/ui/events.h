// Input events as elements' listeners receive them. Listeners are attached
// to elements now and dispatched by the window's input handling.
//
// Key names in bindings: "cmd" means Ctrl on Linux (Super belongs to the
// desktop); where a table binds the same stroke with "ctrl" explicitly, that
// binding wins. "pagedown" and "page_down" name the same key, as do "pageup"
// and "page_up".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

class Window;
class App;

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    friend bool operator==(const Modifiers& a, const Modifiers& b) = default;
};

enum class MouseButton : unsigned char { Left, Right, Middle, Back, Forward };
enum class DispatchPhase : unsigned char { Capture, Bubble };

struct MouseDownEvent {
    Point position;
    MouseButton button = MouseButton::Left;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseUpEvent {
    Point position;
    MouseButton button = MouseButton::Left;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseMoveEvent {
    Point position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
};

struct ScrollWheelEvent {
    Point position;
    // Pixels when `precise`, else lines.
    Point delta;
    bool precise = false;
    Modifiers modifiers;
};

struct Keystroke {
    Modifiers modifiers;
    std::string key;                      // "a", "enter", "pagedown", ...
    std::optional<std::string> key_char;  // the text the key types
};

struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held = false;
};

struct KeyUpEvent {
    Keystroke keystroke;
};

template <class E>
using Listener = std::function<void(const E&, Window&, App&)>;
using HoverListener = std::function<void(bool hovered, Window&, App&)>;

// The listeners of one element.
struct Listeners {
    struct MouseDown {
        std::optional<MouseButton> button;  // any button when unset
        DispatchPhase phase = DispatchPhase::Bubble;
        Listener<MouseDownEvent> fn;
    };
    struct MouseUp {
        std::optional<MouseButton> button;
        DispatchPhase phase = DispatchPhase::Bubble;
        Listener<MouseUpEvent> fn;
    };
    std::vector<MouseDown> mouse_down;
    std::vector<MouseUp> mouse_up;
    std::vector<Listener<MouseMoveEvent>> mouse_move;
    std::vector<Listener<ScrollWheelEvent>> scroll_wheel;
    std::vector<Listener<KeyDownEvent>> key_down;
    std::vector<Listener<KeyUpEvent>> key_up;
    std::vector<HoverListener> hover;

    bool empty() const {
        return mouse_down.empty() && mouse_up.empty() && mouse_move.empty() && scroll_wheel.empty() &&
               key_down.empty() && key_up.empty() && hover.empty();
    }
};

}  // namespace ui
