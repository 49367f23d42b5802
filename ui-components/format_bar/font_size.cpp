// The font-size input.
#include "ui-components/format_bar/font_size.h"

#include <charconv>

#include "configs/config_global.h"

namespace ui_components {

// Takes a focus handle from the app for the new input. The text starts empty and `editing` false,
// so the bar shows its size label until begin is called.
FontSizeInput FontSizeInput::create(ui::Context<FontSizeInput>& cx) {
    FontSizeInput f;
    f.focus_handle = cx.app().focus_handle();
    return f;
}

// Replaces whatever an earlier edit left in `text`. Typed digits are appended to `initial`: after
// begin("12"), a 5 gives "125".
void FontSizeInput::begin(std::string initial, ui::Context<FontSizeInput>& cx) {
    text = std::move(initial);
    editing = true;
    cx.notify();
}

namespace {

// The byte length of the last code point of a non-empty UTF-8 text.
size_t last_char_length(const std::string& s) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: for "é" (C3 A9) A9 is
    // passed, C3 stops the loop and the result is 2. An empty text would give 1, hence the check
    // before the erase.
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) ++n;
    return n;
}

// The whole text as a decimal number, or nothing.
std::optional<float> parse_size(const std::string& s) {
    if (s.empty()) return std::nullopt;
    float v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so the end is compared too: "12x"
    // parses 12 but is refused. A lone "." fails as well.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

void FontSizeInput::on_key_down(const ui::Keystroke& key, ui::Context<FontSizeInput>& cx) {
    if (key.modifiers.control) return;
    if (key.key == "backspace") {
        if (!text.empty()) text.erase(text.size() - last_char_length(text));
        cx.notify();
        return;
    }
    if (key.key == "escape") {
        editing = false;
        cx.notify();
        return;
    }
    if (key.key == "enter") {
        const std::optional<float> v = parse_size(text);
        editing = false;
        // A size that doesn't parse or lies outside 1 to 400, such as 0.5 or 401, ends the edit
        // without an event.
        if (v && *v >= 1.0f && *v <= 400.0f) cx.emit(FontSizeCommitted{*v});
        cx.notify();
        return;
    }
    const std::optional<std::string> typed = key.typed_text();
    if (!typed || typed->empty()) return;
    const char c = (*typed)[0];
    if ((c >= '0' && c <= '9') || (c == '.' && text.find('.') == std::string::npos)) {
        text += c;
        cx.notify();
    }
}

ui::AnyElement FontSizeInput::render(ui::Window& window, ui::Context<FontSizeInput>& cx) {
    ui::App& app = cx.app();
    const bool focused = window.focused() == focus_handle.id();
    // The bar reads `editing` when it picks between this input and the label, so clearing it here
    // brings the label back at a later draw.
    if (!focused) editing = false;
    configs::ResolvedTheme theme = configs::default_resolved_theme();
    float size = 12;
    if (app.has_global<configs::Config>()) {
        theme = configs::current_config(app).theme;
        size = configs::current_config(app).typography.font_size;
    }
    const ui::WeakEntity<FontSizeInput> self = cx.weak_entity();
    return ui::div()
        .id("fmt-font-size-input")
        .track_focus(focus_handle)
        .on_key_down([self](const ui::KeyDownEvent& e, ui::Window&, ui::App& a) {
            self.update(a, [&](FontSizeInput& f, ui::Context<FontSizeInput>& fcx) { f.on_key_down(e.keystroke, fcx); });
        })
        .w(ui::px(34))
        .h(ui::px(22))
        .flex()
        .items_center()
        .justify_center()
        .padding_x(ui::px(2))
        .rounded(4)
        .border(1)
        .bg(focused ? theme.cell_bg : theme.bg_panel)
        .border_color(focused ? theme.accent : theme.border_subtle)
        .text_color(theme.text_primary)
        .text_size(ui::px(size))
        .cursor(ui::Cursor::IBeam)
        .whitespace_nowrap()
        .child(focused ? text + "\u258F" : text)
        .into_any();
}

}  // namespace ui_components
