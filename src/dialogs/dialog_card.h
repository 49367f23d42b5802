// The dialog card that the window's dialogs share: the dimmed backdrop that
// takes the pointer, the card's frame, its buttons and the row they stand
// in at the card's end. Each dialog fills the card with its own title and
// fields and wires its own buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"

namespace vantorix {

class VantorApp;

// The backdrop `id` over the whole window, holding its card in the centre
// on a dimmed layer that takes the pointer: nothing beneath the dialog
// reacts. The caller adds the card (and any press listener).
ui::Div dialog_backdrop(std::string id);

// `card` on the backdrop `backdrop_id`: the backdrop closes on a left press
// outside the card; the card keeps its presses and closes on Escape (from
// the focus inside it).
ui::Div dialog_modal(std::string backdrop_id, ui::Div card, std::function<void(ui::App&)> close);

// The card `id`, `width` px wide: a column with 10 px between its children,
// `padding` px inside, on the panel's colours with a subtle border, 13 px text.
ui::Div dialog_card(const configs::ResolvedTheme& theme, std::string id, float width, float padding = 16);

// How a dialog's buttons look: the form dialogs' buttons on the tab colour,
// 26 px high (`Form`) or 28 px (`TallForm`, the project dialogs); the
// confirmation cards' padded buttons on the panel colour (`Confirmation`);
// the floating dialogs' larger padded ones (`Floating`, the pivot and power
// dialogs). A primary button is on the accent colour with white text.
enum class DialogButtonLook : uint8_t { Form, TallForm, Confirmation, Floating };

// A button `id` showing `label`, its text `text_size` px (0: the card's);
// the caller makes it clickable.
ui::Div dialog_button(const configs::ResolvedTheme& theme, std::string id, std::string label, bool primary,
                      DialogButtonLook look = DialogButtonLook::Form, float text_size = 0);

// A confirmation card's button (`Confirmation` look): a left press stops
// there and runs `act` on the window's root object while it lives.
ui::Div dialog_action_button(const configs::ResolvedTheme& theme, ui::WeakEntity<VantorApp> app, std::string id,
                             std::string label, bool primary, void (*act)(VantorApp&, ui::Context<VantorApp>&));

// The card's last row: its buttons at the end, 8 px apart, `cancel` first.
ui::Div dialog_button_row(ui::Div cancel, ui::Div primary);

// The floating dialogs (placed where they were dragged to): their title bar
// `id`, which the caller makes the drag handle, with `title` and the close
// button; the ✕ close button `id`; and their footer, the button row inset
// by the card's 16 px.
ui::Div dialog_title_bar(const configs::ResolvedTheme& theme, std::string id, std::string title, ui::Div close);
ui::Div dialog_close_button(const configs::ResolvedTheme& theme, std::string id);
ui::Div dialog_footer(ui::Div cancel, ui::Div primary);
// A floating dialog's card `id` at (x, y), `width` px wide, casting
// `shadow`: a column on the panel's colours that keeps the presses and wheel
// turns over it from the window beneath. The caller adds its keys.
ui::Div floating_dialog_card(const configs::ResolvedTheme& theme, std::string id, float x, float y, float width,
                             std::vector<ui::BoxShadow> shadow);

}  // namespace vantorix
