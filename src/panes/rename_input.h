// The one-line field in which a label is renamed in place (a tab's name).
// It edits only at the end of its text and reports its outcome once as a
// RenameInputEvent: the trimmed text on Enter, an empty text on Escape or
// when it loses the keyboard focus. The client that created it subscribes,
// applies or drops the name, and lets the input go.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/events.h"
#include "platform/ui/focus.h"
#include "platform/ui/window.h"

namespace vantorix {

// Empty: the rename was abandoned.
struct RenameInputEvent {
    std::string text;
};

class RenameInput {
public:
    // Selected, with its own focus target; the creator focuses it.
    static RenameInput create(ui::Context<RenameInput>& cx, std::string initial);

    std::string text;
    // The whole text counts as selected until the first key edits it.
    bool selected = true;
    ui::FocusHandle focus_handle;
    // Watches the loss of focus from the first render on.
    std::optional<ui::Subscription> blur_subscription;

    ui::AnyElement render(ui::Window& window, ui::Context<RenameInput>& cx);
    // Backspace, Enter, Escape and typed characters; everything else, and
    // every key with Control (but Escape), changes nothing.
    void on_key_down(const ui::Keystroke& key, ui::Context<RenameInput>& cx);
};

}  // namespace vantorix
