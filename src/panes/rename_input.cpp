// The in-place rename field.
#include "src/panes/rename_input.h"

#include "configs/config_global.h"
#include "sheetcore/text_space.h"

namespace vantorix {

// Edits a short text from key presses and draws it as a bordered box. create makes the field with
// its text selected and a focus handle of its own; render draws that state and, on its first run,
// starts watching for the loss of focus; on_key_down changes the state and notifies so the box is
// drawn again. Enter, Escape and blur only emit an event and leave the text as it is.
RenameInput RenameInput::create(ui::Context<RenameInput>& cx, std::string initial) {
    RenameInput r;
    r.text = std::move(initial);
    r.focus_handle = cx.app().focus_handle();
    return r;
}

namespace {

// The byte length of the last code point of a non-empty UTF-8 text.
size_t last_char_length(const std::string& s) {
    // Steps back over UTF-8 continuation bytes to the lead byte: in "aé" (61 C3 A9) A9 continues
    // and C3 does not, so n stops at 2. An empty text would still give 1, hence the caller's test.
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

void RenameInput::on_key_down(const ui::Keystroke& key, ui::Context<RenameInput>& cx) {
    if (key.key == "escape") {
        cx.emit(RenameInputEvent{});
        return;
    }
    // Stands before the tests below, so Control+Backspace deletes nothing and Control+Enter does
    // not submit.
    if (key.modifiers.control) return;
    if (key.key == "backspace") {
        if (selected) {
            text.clear();
            selected = false;
        } else if (!text.empty()) {
            text.erase(text.size() - last_char_length(text));
        }
        cx.notify();
        return;
    }
    if (key.key == "enter") {
        // A name of spaces alone trims to an empty text, which counts as an abandoned rename.
        cx.emit(RenameInputEvent{std::string(sheetcore::trim(text))});
        return;
    }
    const std::optional<std::string> typed = key.typed_text();
    if (!typed) return;
    // Cursor keys, Tab and the like type nothing but may carry a control
    // character; only printable text edits the name.
    if (typed->size() == 1 && static_cast<unsigned char>((*typed)[0]) < 0x20) return;
    if (selected) {
        text = *typed;
        selected = false;
    } else {
        text += *typed;
    }
    cx.notify();
}

ui::AnyElement RenameInput::render(ui::Window& window, ui::Context<RenameInput>& cx) {
    ui::App& app = cx.app();
    const ui::WeakEntity<RenameInput> self = cx.weak_entity();
    // Render runs many times; the test keeps it to one subscription.
    if (!blur_subscription) {
        blur_subscription = window.on_focus_out(focus_handle, [self](ui::Window& w, ui::App& a) {
            self.update(a, [&](RenameInput& r, ui::Context<RenameInput>& rcx) {
                // If the focus is already back on this field, the rename goes on.
                if (w.focused() != r.focus_handle.id()) rcx.emit(RenameInputEvent{});
            });
        });
    }
    configs::ResolvedTheme theme = configs::default_resolved_theme();
    float size = 12;
    if (app.has_global<configs::Config>()) {
        theme = configs::current_config(app).theme;
        size = configs::current_config(app).typography.font_size;
    }
    const bool focused = window.focused() == focus_handle.id();
    ui::Div d = ui::div();
    d.id("rename-input")
        .track_focus(focus_handle)
        .flex_row()
        .items_center()
        .flex_grow(1)
        .min_w(ui::px(140))
        .bg(theme.cell_bg)
        .text_color(theme.text_primary)
        .text_size(ui::px(size))
        .border(1)
        .border_color(focused ? theme.accent : theme.border_subtle)
        .rounded(4)
        .padding_y(ui::px(4))
        .padding_x(ui::px(6))
        .whitespace_nowrap()
        .on_key_down([self](const ui::KeyDownEvent& e, ui::Window&, ui::App& a) {
            self.update(a, [&](RenameInput& r, ui::Context<RenameInput>& rcx) { r.on_key_down(e.keystroke, rcx); });
        });
    // The bar after the text is only drawn, never stored; it marks the end, where typing goes.
    if (selected)
        d.child(ui::div().id("rename-input-selection").rounded(2).bg(theme.accent.opacity(0.3f)).child(text));
    else
        d.child(text + "\u258F");
    return std::move(d).into_any();
}

}  // namespace vantorix
