// The window's notification cards, drawn in the overlay layer at the bottom
// right, newest at the bottom: each coloured by its kind, with its message,
// Copy ("Copied" for a second after a click), the chevron that shows or
// hides its detail in monospace, and the dismiss button.
#pragma once

#include <cstdint>

#include "platform/ui/element.h"
#include "src/app/app_state.h"

namespace vantorix {

// The colour that marks a card of `kind`; Info takes the theme's accent.
ui::Hsla notification_color(NotificationKind kind, ui::Hsla accent);

// The chevron's press: expands a collapsed card, collapses an expanded one.
ui::Listener<ui::MouseDownEvent> toggle_notification_detail(uint64_t id, WeakApp app);
// The dismiss button's press: the card leaves with its marks and timers.
ui::Listener<ui::MouseDownEvent> dismiss_notification(uint64_t id, WeakApp app);

// Nothing when there are no cards. Ids: "notif-stack", "notif-card-<id>",
// "notif-copy-<id>", "notif-chevron-<id>", "notif-dismiss-<id>" and, while
// expanded, "notif-detail-<id>".
ui::AnyElement render_notification_cards(const VantorApp& state, WeakApp app, const configs::ResolvedTheme& theme,
                                         float font_size);

}  // namespace vantorix
