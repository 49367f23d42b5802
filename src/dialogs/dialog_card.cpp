/*
 * Builds the pieces that dialogs are put together from, as ui::Div values handed on by move: a
 * caller makes buttons, moves them into a row, the row into a card and the card onto a backdrop.
 * Nothing is kept between calls, and the colours are read from the theme passed in, so a piece
 * shows another theme only once it is built again. Presses are sorted out by where they are
 * stopped: an inner part stops its own before it reaches a handler further out, such as the
 * backdrop that closes the dialog. Plain buttons come without an action, which the caller attaches
 * before moving them on.
 */
#include "src/dialogs/dialog_card.h"

#include <utility>

#include "src/app/app_state.h"

namespace vantorix {

using ui::px;

ui::Div dialog_backdrop(std::string id) {
    ui::Div d = ui::div();
    // The flex settings centre whatever card is added; a card that is itself `absolute()` with a
    // left and top, as modal_frame makes for a moved dialog, is placed by those instead.
    d.id(std::move(id)).absolute().inset(px(0)).flex().items_center().justify_center().bg(ui::hsla(0, 0, 0, 0.35f)).occlude();
    return d;
}

ui::Div dialog_modal(std::string backdrop_id, ui::Div card, std::function<void(ui::App&)> close) {
    // Without this stop a press on the card would go on to the backdrop, whose handler closes the
    // dialog.
    card.on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_key_down([close](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            // Other keys return before the stop, so they travel on, for instance to handlers
            // outside the card.
            if (e.keystroke.key != "escape") return;
            w.stop_propagation();
            close(a);
        });
    ui::Div d = dialog_backdrop(std::move(backdrop_id));
    d.on_mouse_down(ui::MouseButton::Left, [close](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        close(a);
    });
    d.child(std::move(card));
    return d;
}

ui::Div dialog_card(const configs::ResolvedTheme& theme, std::string id, float width, float padding) {
    ui::Div d = ui::div();
    d.id(std::move(id))
        .w(px(width))
        .flex_col()
        .gap(px(10))
        .p(px(padding))
        .rounded(8)
        .border(1)
        .border_color(theme.border_subtle)
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .text_size(px(13));
    return d;
}

ui::Div dialog_button(const configs::ResolvedTheme& theme, std::string id, std::string label, bool primary,
                      DialogButtonLook look, float text_size) {
    ui::Div b = ui::div();
    b.id(std::move(id)).cursor_pointer().text_color(primary ? ui::white() : theme.text_primary);
    // Zero or less sets nothing, and the label keeps the size it inherits, 13 px inside a
    // dialog_card.
    if (text_size > 0) b.text_size(px(text_size));
    if (look == DialogButtonLook::Floating) {
        // The primary one has no border.
        b.rounded(6).padding_y(px(8)).padding_x(px(16)).bg(primary ? theme.accent : theme.bg_panel);
        if (!primary) b.border(1).border_color(theme.border_subtle);
    } else if (look == DialogButtonLook::Confirmation) {
        // Both kinds have the border, the primary one in its own fill colour, so the two buttons
        // of a row come out equally high.
        b.border(1)
            .rounded(6)
            .padding_y(px(6))
            .padding_x(px(14))
            .bg(primary ? theme.accent : theme.bg_panel)
            .border_color(primary ? theme.accent : theme.border_subtle);
    } else {
        // Form and TallForm share this branch. A fixed height takes the place of vertical padding,
        // 28 px with 12 px at the sides or 26 px with 10 px, and the flex settings centre the
        // label in it.
        const bool tall = look == DialogButtonLook::TallForm;
        b.border(1)
            .h(px(tall ? 28 : 26))
            .padding_x(px(tall ? 12 : 10))
            .flex()
            .items_center()
            .rounded(4)
            .border_color(theme.border_subtle)
            .bg(primary ? theme.accent : theme.bg_tab);
    }
    b.child(std::move(label));
    return b;
}

ui::Div dialog_action_button(const configs::ResolvedTheme& theme, ui::WeakEntity<VantorApp> app, std::string id,
                             std::string label, bool primary, void (*act)(VantorApp&, ui::Context<VantorApp>&)) {
    ui::Div b = dialog_button(theme, std::move(id), std::move(label), primary, DialogButtonLook::Confirmation);
    // `act` is a plain function pointer and carries no captures, so it has to find what it needs
    // in the VantorApp it is given. `app` is a weak handle: the button does not keep the root
    // object alive.
    b.on_mouse_down(ui::MouseButton::Left, [app, act](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { act(s, scx); });
    });
    return b;
}

ui::Div dialog_button_row(ui::Div cancel, ui::Div primary) {
    ui::Div row = ui::div();
    row.flex_row().justify_end().gap(px(8)).child(std::move(cancel)).child(std::move(primary));
    return row;
}

// `close` has to stop its own press, or that press would also start the drag the caller puts on
// the bar.
ui::Div dialog_title_bar(const configs::ResolvedTheme& theme, std::string id, std::string title, ui::Div close) {
    ui::Div bar = ui::div();
    bar.id(std::move(id))
        .flex_row()
        .items_center()
        .justify_between()
        .padding_y(px(12))
        .padding_x(px(16))
        .border_b(1)
        .border_color(theme.border_subtle)
        .cursor(ui::Cursor::Grab)
        .child(ui::div().text_size(px(13)).font_weight(500).text_color(theme.text_primary).child(std::move(title)))
        .child(std::move(close));
    return bar;
}

ui::Div dialog_close_button(const configs::ResolvedTheme& theme, std::string id) {
    ui::Div close = ui::div();
    close.id(std::move(id))
        .w(px(20))
        .h(px(20))
        .rounded(4)
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_size(px(12))
        .text_color(theme.text_muted)
        .child("\u2715");
    return close;
}

ui::Div dialog_footer(ui::Div cancel, ui::Div primary) {
    // No top padding is added: the gap above the buttons is the bottom padding of the body before
    // them, 16 px in the pivot dialog.
    ui::Div row = dialog_button_row(std::move(cancel), std::move(primary));
    row.padding_x(px(16)).pb(px(16));
    return row;
}

ui::Div floating_dialog_card(const configs::ResolvedTheme& theme, std::string id, float x, float y, float width,
                             std::vector<ui::BoxShadow> shadow) {
    ui::Div card = ui::div();
    // The card has no padding, unlike dialog_card, so the title bar's bottom line reaches both
    // edges and each section insets itself.
    card.id(std::move(id))
        .absolute()
        .left(px(x))
        .top(px(y))
        .w(px(width))
        .rounded(6)
        .border(1)
        .border_color(theme.border_subtle)
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .shadow(std::move(shadow))
        .flex_col()
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_mouse_down(ui::MouseButton::Right, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_scroll_wheel([](const ui::ScrollWheelEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    return card;
}

}  // namespace vantorix
