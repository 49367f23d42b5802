// Input methods: what a focused input shows to the platform's input method
// (its text, caret, selection, composition and caret rectangle) and how
// committed and composed (pre-edit) text reaches it.
//
// An input handler speaks UTF-8 byte offsets into its own text. Input
// methods speak UTF-16 code units; the window converts between the two
// (through `Utf16Offsets`) and nothing else does. A UTF-16 offset that falls
// inside a surrogate pair lands after that character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

namespace ui {

class Window;
class App;

// A half-open byte range [start, end).
struct ByteRange {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const ByteRange& a, const ByteRange& b) = default;
};

// A half-open range of UTF-16 code units.
struct Utf16Range {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const Utf16Range& a, const Utf16Range& b) = default;
};

// Conversions for handlers that speak to an input method in UTF-16 units:
// the byte range of a UTF-16 range (ends clamped to the text, the end not
// before the start, offsets inside a surrogate pair landing after it), the
// UTF-16 range of a byte range, and the text of a UTF-16 range with the
// range it really covers.
ByteRange byte_range_of_utf16(std::string_view text, Utf16Range r);
Utf16Range utf16_range_of_bytes(std::string_view text, ByteRange r);
std::string text_for_utf16_range(std::string_view text, Utf16Range r, Utf16Range* adjusted = nullptr);

// Hints for the input method (and the accessibility layer).
struct InputHints {
    bool hidden_text = false;  // masked input: nothing of the text leaves it
    bool digits_only = false;  // number input
    bool multi_line = false;
    friend bool operator==(const InputHints& a, const InputHints& b) = default;
};

// The text of an input as the input method sees it.
struct InputState {
    std::string text;
    size_t cursor = 0;  // bytes
    size_t anchor = 0;  // the other end of the selection; == cursor without one
    std::optional<ByteRange> marked;  // the composition in progress
};

// What receives typed text (and input-method text) while its focus handle
// has focus. Registered by an element for the frame it paints in.
//
// A handler that reports no `input_state` gets only `insert_text` for
// commits and `set_marked_text` for compositions.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    // Typed text: replaces the selection (or the composition).
    virtual void insert_text(std::string_view text, Window& window, App& app) = 0;
    // Input-method composition in progress; empty text ends it.
    virtual void set_marked_text(std::string_view text, Window& window, App& app) {
        (void)text;
        (void)window;
        (void)app;
    }

    // Whether the input takes text now (a read-only input does not).
    virtual bool accepts_text_input(Window&, App&) { return true; }
    virtual std::optional<InputState> input_state(Window&, App&) { return std::nullopt; }
    virtual InputHints input_hints(Window&, App&) { return {}; }
    // Commits `text` over `range` (nullopt: the composition, else the
    // selection); the caret goes after it and the composition ends.
    virtual void replace_text(std::optional<ByteRange> range, std::string_view text, Window& window, App& app) {
        (void)range;
        insert_text(text, window, app);
    }
    // Replaces `range` (as above) by `text` and marks it as the composition
    // with the caret `caret` bytes into it (its end when nullopt); an empty
    // text removes the composition.
    virtual void replace_and_mark_text(std::optional<ByteRange> range, std::string_view text,
                                       std::optional<size_t> caret, Window& window, App& app) {
        (void)range;
        (void)caret;
        set_marked_text(text, window, app);
    }
    // Ends the composition, keeping its text.
    virtual void unmark_text(Window&, App&) {}
    // The caret rectangle in window coordinates, as last painted.
    virtual std::optional<Bounds> caret_bounds(Window&, App&) { return std::nullopt; }
};

// One input-method event, in the platform's UTF-16 units: the commit string
// replaces the replacement range (relative to the caret, in the text without
// the composition; empty: the composition or the selection), then the
// pre-edit string becomes the composition with its caret at
// `preedit_caret`.
struct InputMethodEdit {
    std::string commit;
    long replacement_start = 0;
    long replacement_length = 0;
    std::string preedit;
    std::optional<long> preedit_caret;
};

// The answers to the input method's queries, in UTF-16 units over the text
// without the composition. A masked input reports no text.
struct InputMethodAnswer {
    bool enabled = false;
    InputHints hints;
    std::string surrounding_text;
    long cursor = 0;
    long anchor = 0;
    std::string selected_text;
    std::optional<Bounds> cursor_rectangle;
};

namespace detail {
// The window's input-method steps on the focused input's handler.
void apply_input_method(InputHandler& handler, const InputMethodEdit& e, Window& window, App& app);
InputMethodAnswer answer_input_method(InputHandler& handler, Window& window, App& app);
}  // namespace detail

}  // namespace ui
