// The modal host's frame: one dimmed backdrop over the window that takes
// the pointer, the dialog's card in its centre with a title row, its body
// and its button row; the labelled form row the dialogs' fields share; and
// the press handler that only stops a press.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/focus.h"
#include "platform/ui/window.h"
#include "platform/widgets/text_input.h"

namespace vantorix {

// What a frame does besides drawing: its width, the id of its title text
// (empty: "{id}-title"), the keys its card answers while the keyboard
// focus is inside it (Escape and Enter stop there; other keys pass, so the
// inputs keep working), and the focus handle the card tracks when it has no
// input to hold the focus. A movable dialog gives the card's top-left
// corner in window coordinates (none: centred), the left press of its
// title row, which starts the move, and the pointer moves and left
// releases over the backdrop, which covers the window and so carries the
// move.
struct ModalFrameOptions {
    float width = 280;
    std::string title_id;
    std::function<void(ui::App&)> on_escape;
    std::function<void(ui::App&)> on_enter;
    std::optional<ui::FocusHandle> focus;
    std::optional<ui::Point> position;
    std::function<void(const ui::MouseDownEvent&, ui::Window&, ui::App&)> on_title_press;
    std::function<void(const ui::MouseMoveEvent&, ui::Window&, ui::App&)> on_move;
    std::function<void(const ui::MouseUpEvent&, ui::Window&, ui::App&)> on_release;
};

// The backdrop "{id}-backdrop" over the whole window (it occludes: a press
// on it reaches nothing beneath), holding the card "{id}": its title row
// "{id}-title-bar" with `title`, then `body` in order, then `buttons`.
ui::Div modal_frame(const configs::ResolvedTheme& theme, const std::string& id, std::string title,
                    std::vector<ui::AnyElement> body, ui::Div buttons, ModalFrameOptions options = {});

// The one form row of the dialogs: `label` above its input, muted.
ui::Div modal_labeled_field(const std::string& label, ui::AnyElement input, const configs::ResolvedTheme& theme);

// A new single-line text input `id` holding `text`, with the widget
// library's defaults.
ui::Entity<widgets::TextInput> new_text_input(ui::App& app, std::string text, std::string id = "");

// A press handler that does nothing but stop the press where it is.
void consume_press(const ui::MouseDownEvent&, ui::Window& window, ui::App&);

}  // namespace vantorix
