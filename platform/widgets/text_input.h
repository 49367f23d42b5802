// The text input: a single-line or multi-line editable text with a caret,
// a selection, undo, the clipboard and input methods. Kinds: plain text,
// masked (passwords: shown as bullets, never copied, never exposed to the
// input method or through the element's text) and number (only characters
// that may appear in a number are taken).
//
// Editing keys are bindings in the key context "Input" (see
// `register_input_bindings`); typed and input-method text arrives through
// the input handler the input registers while it paints. Offsets are UTF-8
// byte offsets into `text()`.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"
#include "platform/widgets/caret_blink.h"

namespace widgets {

enum class InputKind : unsigned char { Text, Masked, Number };

struct TextInputOptions {
    InputKind kind = InputKind::Text;
    bool multi_line = false;
    bool read_only = false;
    std::string placeholder;
    // The element id of the input's box ("" for none).
    std::string id;
    // A number input's bounds and the step Up and Down move it by (a
    // single-line number input only; none: unbounded).
    std::optional<double> min;
    std::optional<double> max;
    double step = 1;
    // Without its own border and background: the surrounding box draws them.
    bool bare = false;
};

// Events a text input emits.
struct InputChanged {
    std::string text;
};
// Enter in a single-line input (or with the secondary modifier, Ctrl, in
// either kind).
struct InputEnter {
    bool secondary = false;
};
struct InputFocused {};
struct InputBlurred {};

// The background of a search match in a text or code input; the current
// match is stronger.
ui::Hsla search_match_background(bool active);

// Adds the editing bindings of the context "Input" to the app's keymap
// (once per app).
void register_input_bindings(ui::App& app);

class TextInput {
public:
    TextInput(ui::Context<TextInput>& cx, TextInputOptions options = {});

    const std::string& text() const { return text_; }
    const TextInputOptions& options() const { return options_; }
    size_t cursor() const { return cursor_; }
    std::optional<size_t> selection_anchor() const { return anchor_; }
    // The selection as a range (empty at the caret without one).
    ui::ByteRange selection() const;
    std::optional<ui::ByteRange> marked_range() const { return marked_; }
    const ui::FocusHandle& focus_handle() const { return focus_; }
    bool focused() const { return focused_; }
    // Whether the caret is shown in the current blink phase.
    bool caret_visible() const { return caret_on_; }
    // The text as painted and as the element reports it: bullets for a
    // masked input.
    std::string display_text() const;
    // The number a number input holds (nullopt when it does not parse).
    std::optional<double> number_value() const;
    // That number kept within the input's minimum and maximum.
    std::optional<double> clamped_number() const;
    // Moves a number input by `steps` steps within its bounds (from the
    // minimum, or 0, when the text holds no number), as an edit.
    void step_number(int steps, ui::Context<TextInput>& cx);

    // Replaces the text without an undo entry or a change event; the caret
    // goes to the end.
    void set_text(std::string text, ui::Context<TextInput>& cx);
    // Replaces a byte range (clamped, snapped to characters) as an edit:
    // undoable, with a change event.
    void replace_range(ui::ByteRange range, std::string_view text, ui::Context<TextInput>& cx);
    // Replaces the selection (or the composition) by typed text.
    void insert(std::string_view text, ui::Context<TextInput>& cx);
    void select(ui::ByteRange range, ui::Context<TextInput>& cx);
    void select_all(ui::Context<TextInput>& cx);
    // Moves the caret; `extend` keeps (or starts) the selection.
    void move_to(size_t offset, bool extend, ui::Context<TextInput>& cx);
    void set_highlights(std::vector<ui::TextHighlight> highlights, ui::Context<TextInput>& cx);
    // The matches of a search, painted over the other highlights, the one
    // at `active` stronger (none for a masked input). Ranges are byte
    // offsets in text order; an `active` past the list marks none.
    void set_search_highlights(std::vector<ui::ByteRange> ranges, size_t active, ui::Context<TextInput>& cx);
    void clear_search_highlights(ui::Context<TextInput>& cx);
    const std::vector<ui::ByteRange>& search_highlights() const { return search_; }
    size_t active_search_highlight() const { return search_active_; }
    // The next paint scrolls a single-line input so that `offset` is in
    // view, in place of the caret; a multi-line input is as tall as its
    // lines and shows every offset already.
    void scroll_to_offset(size_t offset, ui::Context<TextInput>& cx);
    // Shows the caret at once and starts the blink over; edits, motions and
    // selection changes do this themselves.
    void restart_blink(ui::Context<TextInput>& cx);
    void undo(ui::Context<TextInput>& cx);
    void redo(ui::Context<TextInput>& cx);
    void copy();
    void cut(ui::Context<TextInput>& cx);
    void paste(ui::Context<TextInput>& cx);

    // Runs an editing action ("input::Left", ...); false when it names none.
    bool run_action(std::string_view name, ui::Context<TextInput>& cx);

    // Input-method operations (byte offsets), as the input handler calls them.
    std::optional<ui::InputState> input_state() const;
    void ime_replace(std::optional<ui::ByteRange> range, std::string_view text, ui::Context<TextInput>& cx);
    void ime_mark(std::optional<ui::ByteRange> range, std::string_view text, std::optional<size_t> caret,
                  ui::Context<TextInput>& cx);
    void ime_unmark(ui::Context<TextInput>& cx);
    std::optional<ui::Bounds> caret_bounds() const;

    ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);

    // Elements drawn inside the box before and after the text (a swatch,
    // step buttons, a pick button), built anew every frame; an empty
    // builder leaves its slot out. A slot's own press listeners run before
    // the box's, so one that stops the press keeps the focus where it is.
    using SlotBuilder = std::function<ui::AnyElement(ui::Window&, ui::App&)>;
    void set_slots(SlotBuilder leading, SlotBuilder trailing) {
        leading_ = std::move(leading);
        trailing_ = std::move(trailing);
    }
    // The text's size in px; none: 0.875 of the window's rem size.
    void set_text_size(std::optional<float> px) { text_size_ = px; }

    // What the last paint laid out (shared with the painted elements).
    struct Painted;

private:
    struct Snapshot {
        std::string text;
        size_t cursor = 0;
        std::optional<size_t> anchor;
    };
    enum class EditKind : unsigned char { Other, Typing, Deleting };

    std::string accept(std::string_view text) const;
    void edit(ui::ByteRange range, std::string_view text, EditKind kind, ui::Context<TextInput>& cx);
    void push_undo(EditKind kind);
    void changed(ui::Context<TextInput>& cx);
    void schedule_blink(ui::Context<TextInput>& cx);
    void focus_in(ui::Context<TextInput>& cx);
    void focus_out(ui::Context<TextInput>& cx);
    void mouse_down(ui::Point p, int click_count, bool shift, ui::Context<TextInput>& cx);
    void mouse_drag(ui::Point p, ui::Context<TextInput>& cx);
    size_t index_at(ui::Point p) const;
    size_t vertical(size_t from, int lines) const;
    // Line starts of the text (multi-line: after each "\n").
    std::vector<size_t> line_starts() const;

    TextInputOptions options_;
    std::string text_;
    size_t cursor_ = 0;
    std::optional<size_t> anchor_;
    std::optional<ui::ByteRange> marked_;
    std::vector<ui::TextHighlight> highlights_;
    std::vector<ui::ByteRange> search_;
    size_t search_active_ = 0;
    // An offset the next paint brings into view (scroll_to_offset).
    std::optional<size_t> reveal_;
    std::vector<Snapshot> undo_, redo_;
    EditKind last_edit_ = EditKind::Other;
    ui::FocusHandle focus_;
    bool focused_ = false;
    bool caret_on_ = true;
    uint64_t blink_epoch_ = 0;
    bool selecting_ = false;
    std::shared_ptr<Painted> painted_;
    ui::Window* watched_ = nullptr;
    ui::Subscription focus_in_sub_, focus_out_sub_;
    SlotBuilder leading_, trailing_;
    std::optional<float> text_size_;
};

}  // namespace widgets
