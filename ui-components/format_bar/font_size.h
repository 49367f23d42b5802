// The font-size input of the format bar: a small box of its own (not the
// widget library's text input) that takes digits and one point and, on
// Enter, reports a size from 1 to 400 as FontSizeCommitted. The bar shows
// it in place of the size label while `editing` is set; the window's root
// object subscribes to its event.
#pragma once

#include <string>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/events.h"
#include "platform/ui/focus.h"
#include "platform/ui/keystroke.h"
#include "platform/ui/window.h"

namespace ui_components {

// Always within 1 to 400 points.
struct FontSizeCommitted {
    float size = 12.0f;
};

class FontSizeInput {
public:
    static FontSizeInput create(ui::Context<FontSizeInput>& cx);

    std::string text;
    ui::FocusHandle focus_handle;
    bool editing = false;

    // Starts an edit showing `initial`; the caller focuses the input.
    void begin(std::string initial, ui::Context<FontSizeInput>& cx);
    // Drawn without focus, the edit ends.
    ui::AnyElement render(ui::Window& window, ui::Context<FontSizeInput>& cx);
    void on_key_down(const ui::Keystroke& key, ui::Context<FontSizeInput>& cx);
};

}  // namespace ui_components
