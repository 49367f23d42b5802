// The sharing card, opened from the status bar's sharing entry: starting,
// hosting, connected or idle, in that order of precedence. From it the user
// starts and stops sharing, chooses the address a hosted server listens
// on, copies the invite link, connects to another server or leaves.
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/element.h"

namespace vantorix {

class VantorApp;

enum class SharingCardState { Starting, Hosting, Connected, Idle };
SharingCardState sharing_card_state(const VantorApp& app);

// The card at the window's bottom left (30 px up, 8 px in), drawn while
// `sharing_popover_open` is set.
ui::AnyElement render_sharing_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float text_size);

// Picks bind address `value`: written once when it differs from the
// setting; a failed write is told, the choice stays for the run.
void pick_bind_address(VantorApp& app, const std::string& value, ui::Context<VantorApp>& cx);

}  // namespace vantorix
