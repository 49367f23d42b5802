// Input events as elements' listeners receive them, and the listener lists
// an element carries. The window dispatches them (see window.h): mouse
// events to the hitboxes under the pointer, key events along the focus path.
//
// Keystrokes are written in the binding syntax of keystroke.h ("cmd-shift-n",
// "ctrl-,", "shift-tab"). "cmd" is Ctrl on Linux (Super belongs to the
// desktop).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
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
    bool function = false;

    bool any() const { return control || alt || shift || super || function; }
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

// A wheel line scrolls this many pixels.
inline constexpr float kScrollLineHeight = 20;

struct ScrollWheelEvent {
    Point position;
    // Pixels when `precise`, else lines. Positive y is the wheel turned
    // away from the user: the view moves towards the start.
    Point delta;
    bool precise = false;
    Modifiers modifiers;

    Point pixel_delta(float line_height = kScrollLineHeight) const {
        return precise ? delta : Point{delta.x * line_height, delta.y * line_height};
    }
};

// A key with its modifiers. `key` is a name of the binding syntax; the
// text the key types is not part of a binding's match.
struct Keystroke {
    Modifiers modifiers;
    std::string key;                      // "a", "enter", "pagedown", ...
    std::optional<std::string> key_char;  // the text the key types

    // Same key and modifiers (the typed text aside).
    bool matches(const Keystroke& o) const { return key == o.key && modifiers == o.modifiers; }
    // The text the key types into an input: none while Control is held.
    std::optional<std::string> typed_text() const {
        if (modifiers.control || !key_char || key_char->empty()) return std::nullopt;
        return key_char;
    }
};

struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held = false;
};

struct KeyUpEvent {
    Keystroke keystroke;
};

struct ModifiersChangedEvent {
    Modifiers modifiers;
};

// Files dropped on the window.
struct FileDropEvent {
    Point position;
    std::vector<std::string> paths;
};

// Files dragged over the window from the desktop, as a drag payload.
struct FileDrag {
    std::vector<std::string> paths;
};

// What a drag inside the application carries: a value of one type.
struct DragPayload {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> value;

    template <class T>
    static DragPayload of(T v) {
        return {typeid(T), std::make_shared<const T>(std::move(v))};
    }
    template <class T>
    const T* get() const {
        return type == typeid(T) ? static_cast<const T*>(value.get()) : nullptr;
    }
};

// A drag starts once the pointer moves this far with the button held.
inline constexpr float kDragThreshold = 4;

class Element;

template <class E>
using Listener = std::function<void(const E&, Window&, App&)>;
using HoverListener = std::function<void(bool hovered, Window&, App&)>;

class Action;
using ActionListener = std::function<void(const Action&, Window&, App&)>;

// The listeners of one element. Mouse listeners run while the element's
// hitbox is under the pointer (the outside lists while it is not); key,
// modifier and action listeners run while the element is on the focus path.
struct Listeners {
    template <class E>
    struct Phased {
        DispatchPhase phase = DispatchPhase::Bubble;
        Listener<E> fn;
    };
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
    struct OnAction {
        std::string name;
        DispatchPhase phase = DispatchPhase::Bubble;
        ActionListener fn;
    };
    std::vector<MouseDown> mouse_down;
    std::vector<MouseUp> mouse_up;
    // A press or release anywhere but on this element.
    std::vector<MouseDown> mouse_down_out;
    std::vector<MouseUp> mouse_up_out;
    std::vector<Phased<MouseMoveEvent>> mouse_move;
    std::vector<Phased<ScrollWheelEvent>> scroll_wheel;
    std::vector<Phased<FileDropEvent>> drop;
    std::vector<Phased<KeyDownEvent>> key_down;
    std::vector<Phased<KeyUpEvent>> key_up;
    std::vector<Listener<ModifiersChangedEvent>> modifiers_changed;
    std::vector<OnAction> actions;
    std::vector<HoverListener> hover;
    // Where a drag starts: the payload and the preview that follows the
    // pointer (may give null).
    struct DragSource {
        std::function<DragPayload()> payload;
        // The preview gets the grab offset: the press's position within
        // the dragged element.
        std::function<std::unique_ptr<Element>(const DragPayload&, Point grab)> preview;
    };
    std::optional<DragSource> drag_source;
    struct DropTarget {
        std::type_index type = typeid(void);
        std::function<void(const DragPayload&, Window&, App&)> fn;
    };
    std::vector<DropTarget> drop_targets;

    bool has_mouse() const {
        return !mouse_down.empty() || !mouse_up.empty() || !mouse_down_out.empty() || !mouse_up_out.empty() ||
               !mouse_move.empty() || !scroll_wheel.empty() || !drop.empty() || !hover.empty() || drag_source ||
               !drop_targets.empty();
    }
    bool has_keyboard() const {
        return !key_down.empty() || !key_up.empty() || !modifiers_changed.empty() || !actions.empty();
    }
    bool empty() const { return !has_mouse() && !has_keyboard(); }
};

}  // namespace ui
