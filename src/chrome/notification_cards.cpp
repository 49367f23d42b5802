// Drawing the notification cards and their buttons' presses.
#include "src/chrome/notification_cards.h"

#include "configs/theme.h"
#include "icons/icon_name.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"
#include "ui-components/format_bar/colors.h"

namespace vantorix {

using ui::px;
using ui_components::hover_overlay;

// Turns the window's notification stack into a column of cards and routes their button presses
// back to the application object. Drawing only reads the state; each button's listener carries the
// card's id and a weak handle, and goes through VantorApp's methods, which look up or change the
// stack by that id. Whether a card is expanded or marked as copied comes from the stack on each
// render, so a press shows its effect in the next drawing.
ui::Hsla notification_color(NotificationKind kind, ui::Hsla accent) {
    switch (kind) {
    case NotificationKind::Info: return accent;
    case NotificationKind::Success: return ui::hsla(0.33f, 0.6f, 0.45f, 1);
    case NotificationKind::Warning: return ui::hsla(0.1f, 0.75f, 0.5f, 1);
    case NotificationKind::Error: return ui::hsla(0, 0.7f, 0.55f, 1);
    }
    // Reached only when kind holds a value outside the four enumerators; such a card gets the
    // accent, like Info.
    return accent;
}

ui::Listener<ui::MouseDownEvent> toggle_notification_detail(uint64_t id, WeakApp app) {
    return [id, app](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        // Keeps the press from travelling on to other mouse handlers once the button has taken it.
        w.stop_propagation();
        app.update(a, [id](VantorApp& s, ui::Context<VantorApp>& cx) { s.toggle_notification_detail(id, cx); });
    };
}

ui::Listener<ui::MouseDownEvent> dismiss_notification(uint64_t id, WeakApp app) {
    return [id, app](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        app.update(a, [id](VantorApp& s, ui::Context<VantorApp>& cx) { s.dismiss_notification(id, cx); });
    };
}

namespace {

ui::Div card_button(ui::ElementId id, const configs::ResolvedTheme& theme) {
    ui::Div d = ui::div();
    // Computed up front and captured by value, because the hover callback may run after theme, a
    // reference, has gone out of scope.
    const ui::Hsla hover = hover_overlay(theme);
    d.id(std::move(id))
        .h(px(20))
        .min_w(px(20))
        .padding_x(px(4))
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink(0)
        .rounded(4)
        .cursor_pointer()
        .text_color(theme.text_muted)
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); });
    return d;
}

}  // namespace

ui::AnyElement render_notification_cards(const VantorApp& state, WeakApp app, const configs::ResolvedTheme& theme,
                                         float font_size) {
    const NotificationStack& stack = state.notices;
    // An empty stack gives a null element, so no overlay is laid out at all.
    if (stack.notifications.empty()) return nullptr;
    ui::Div column = ui::div();
    column.id("notif-stack").flex_col().gap(px(8)).w(px(340));
    // The stack is ordered oldest first and the column runs downwards, which puts the newest card
    // at the bottom.
    for (const Notification& n : stack.notifications) {
        const uint64_t id = n.id;
        const bool expanded = stack.expanded(id);
        ui::Div head = ui::div();
        head.flex_row().items_start().gap(px(6));
        ui::Div message = ui::div();
        // Element ids are built from the card's id and not its position, so they stay the same
        // when an older card leaves. The message takes the free width and may shrink below its
        // content's width, while the buttons refuse to shrink; a long message therefore cannot
        // push them out of the row.
        message.id(ui::ElementId("notif-message-", id))
            .flex_1()
            .min_w_0()
            .text_size(px(font_size))
            .text_color(theme.text_primary)
            .child(n.message);
        // Expanding swaps the line limit for a height limit with scrolling. The scroll handle
        // belongs to the notification, so the position carries over from one render to the next.
        if (expanded) message.max_h(px(kExpandedMessageHeight)).overflow_y_scroll().track_scroll(n.message_scroll);
        else message.line_clamp(kCollapsedMessageLines).text_ellipsis();
        head.child(std::move(message));
        ui::Div copy = card_button(ui::ElementId("notif-copy-", id), theme);
        // The text to copy is composed at render time and stored in the listener, so a press needs
        // no lookup of the card. At a font size of 14 the label is drawn at 12.6.
        copy.text_size(px(font_size * 0.9f))
            .child(stack.copied(id) ? "Copied" : "Copy")
            .on_mouse_down(ui::MouseButton::Left, [id, app, text = notification_copy_text(n)](
                                                      const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                w.stop_propagation();
                app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { s.copy_notification(id, text, cx); });
            });
        head.child(std::move(copy));
        // Drawn for cards without a detail too, since expanding also lifts the line limit on the
        // message.
        ui::Div chevron = card_button(ui::ElementId("notif-chevron-", id), theme);
        chevron.tooltip(expanded ? "Collapse" : "Expand")
            .child(icons::icon(expanded ? icons::IconName::ChevronUp : icons::IconName::ChevronDown)
                       .size(px(12))
                       .text_color(theme.text_muted))
            .on_mouse_down(ui::MouseButton::Left, toggle_notification_detail(id, app));
        head.child(std::move(chevron));
        ui::Div dismiss = card_button(ui::ElementId("notif-dismiss-", id), theme);
        dismiss.tooltip("Dismiss")
            .text_size(px(font_size))
            .child("\u2715")
            .on_mouse_down(ui::MouseButton::Left, dismiss_notification(id, app));
        head.child(std::move(dismiss));

        ui::Div card = ui::div();
        card.id(ui::ElementId("notif-card-", id))
            .flex_col()
            .gap(px(6))
            .p(px(10))
            .rounded(6)
            .bg(theme.bg_panel)
            .border(1)
            .border_color(theme.border_subtle)
            .border_l(4)
            .occlude()
            .child(std::move(head));
        // The kind shows as the card's left edge.
        card.border_color(notification_color(n.kind, theme.accent));
        // The pointer-like test comes first because detail may be absent; an empty string adds no
        // box either.
        if (expanded && n.detail && !n.detail->empty()) {
            card.child(ui::div()
                           .id(ui::ElementId("notif-detail-", id))
                           .font_family(theme.mono_font_family)
                           .text_size(px(font_size * 0.9f))
                           .text_color(theme.text_muted)
                           .max_h(px(kExpandedDetailHeight))
                           .overflow_y_scroll()
                           .track_scroll(n.detail_scroll)
                           .child(*n.detail));
        }
        column.child(std::move(card));
    }
    // Above the footer, at the window's bottom right corner.
    return ui::deferred(ui::div().absolute().right(px(16)).bottom(px(40)).child(std::move(column)))
        .priority(40)
        .into_any();
}

}  // namespace vantorix
