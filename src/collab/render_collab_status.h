// The collaboration status card, opened from the user's own avatar in the
// title bar: who the user is and where, the link state, who else is on the
// document, "Copy invite link" and "Disconnect". Also the buttons both
// collaboration cards share.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configs/theme.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;

// A card button acting on the press of the left button: primary (filled
// with the highlight colour, white label) or secondary (outlined).
ui::Div collab_button(const std::string& id, const std::string& label, bool primary,
                      const configs::ResolvedTheme& theme, float text_size, std::function<void(ui::App&)> pressed);

// The press that closed the status card from outside, kept by the window:
// when it lands on the own avatar, that avatar's click does not open the
// card again (a second click on the avatar closes it).
struct StatusCardPress {
    std::optional<ui::Point> closed_at;
    bool swallow_release = false;
};
std::shared_ptr<StatusCardPress> status_card_press(ui::Window& window);

// The card at the window's top right (44 px down, 8 px in), drawn while
// `collab_status_open` is set and the window has a session.
ui::AnyElement render_collab_status_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                                            float text_size);

// What the status card's "Copy invite link" and the sharing card's do: the
// link on the clipboard and "Invite link copied".
void copy_invite_link(VantorApp& app, const std::string& link, ui::Context<VantorApp>& cx);

}  // namespace vantorix
