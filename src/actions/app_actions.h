// How dispatched actions reach the window's root object: the frame every
// root-element listener and application-wide handler shares, the bodies of
// the actions, and their attachment to the root element and to the
// application. The root element listens for all 135 of its actions; an
// action whose handler is not built yet answers the Info card
// "… is not available yet".
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/events.h"
#include "src/app/app_state.h"

namespace vantorix {

// The window is the one whose listener runs the body; application-wide
// handlers pass none.
using ActionBody = void (*)(VantorApp&, const ui::Action&, ui::Window*, ui::Context<VantorApp>&);

// The body of an action, or null while its handler is not built.
ActionBody app_action_body(std::string_view name);
// The application-level bodies (app_actions_app.cpp): the pivot dialog,
// help, the next slide and leaving a presentation.
ActionBody app_level_action_body(std::string_view name);

// The body a root-element listener runs: the built one, else the card
// saying that the action is not available yet.
ActionBody root_action_body(std::string_view name);

// Runs `body` on the root object when the action is the handler's own, the
// pass is the bubbling one and the root object still exists; otherwise does
// nothing, silently. Returns whether the body ran.
bool run_app_action(const ui::Action& action, std::string_view own_name, ui::DispatchPhase phase,
                    const WeakApp& app, ui::App& ui_app, ActionBody body, ui::Window* window = nullptr);

// The root element's 135 action listeners, attached on every render of the
// root view in their fixed order; each holds the root object weakly.
void attach_root_action_listeners(ui::Div& root, const WeakApp& app);
// The presentation overlay's three listeners.
void attach_presentation_listeners(ui::Div& overlay, const WeakApp& app);

// The application-wide handlers, bound to the root object of the window the
// launch step opened: rows [first, last) of their installation order (the
// launch step installs the three theme handlers before the menus and the
// rest once the main window is open). They end with the returned
// subscriptions. Without the main root object every handler that needs it
// does nothing, except zorbel::QuitApp, which then quits at once.
std::vector<ui::Subscription> install_app_wide_handlers(ui::App& ui_app, const WeakApp& launch_window,
                                                        size_t first = 0, size_t last = 19);
// The nineteen action names in installation order.
std::span<const std::string_view> app_wide_handler_order();

}  // namespace vantorix
