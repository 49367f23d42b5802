/*
 * Assembles a whole modal from parts the caller has already built: title, body elements and
 * buttons go into a card, and the card onto a dimmed backdrop. The optional handlers are moved to
 * the element they serve, keys to the card, the title press to the title row, moves and releases
 * to the backdrop; an empty one is not attached. No state is kept here, so the position of a moved
 * dialog has to be passed in again for each frame that is built.
 */
#include "src/dialogs/modal_frame.h"

#include <utility>

#include "src/dialogs/dialog_card.h"

namespace vantorix {

using ui::px;

ui::Div modal_frame(const configs::ResolvedTheme& theme, const std::string& id, std::string title,
                    std::vector<ui::AnyElement> body, ui::Div buttons, ModalFrameOptions options) {
    ui::Div card = dialog_card(theme, id, options.width);
    const std::string title_id = options.title_id.empty() ? id + "-title" : options.title_id;
    // Absolute placement takes the card out of the backdrop's centring. Window coordinates fit
    // because the backdrop is inset by 0 on all sides.
    if (options.position) card.absolute().left(px(options.position->x)).top(px(options.position->y));
    ui::Div title_bar = ui::div();
    title_bar.id(id + "-title-bar")
        .flex_row()
        .items_center()
        .child(ui::div().id(title_id).text_size(px(15)).font_weight(600).child(std::move(title)));
    if (options.on_title_press) title_bar.on_mouse_down(ui::MouseButton::Left, std::move(options.on_title_press));
    card.child(std::move(title_bar));
    for (ui::AnyElement& e : body) card.child(std::move(e));
    card.child(std::move(buttons));
    if (options.focus) card.track_focus(*options.focus);
    if (options.on_escape || options.on_enter) {
        card.on_key_down([escape = std::move(options.on_escape), enter = std::move(options.on_enter)](
                             const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            // A key with any modifier passes untouched: Shift+Enter neither runs `on_enter` nor is
            // stopped.
            if (e.keystroke.modifiers.any()) return;
            const std::string& key = e.keystroke.key;
            // The handler is attached when just one callback is set, so each is tested again here;
            // calling an empty std::function would throw.
            if (key == "escape" && escape) {
                w.stop_propagation();
                escape(a);
            } else if (key == "enter" && enter) {
                w.stop_propagation();
                enter(a);
            }
        });
    }
    // The backdrop takes the pointer: nothing beneath the dialog reacts.
    ui::Div backdrop = dialog_backdrop(id + "-backdrop");
    // A press beside the card is swallowed and leaves the dialog open, whereas dialog_modal closes
    // on it.
    backdrop.on_mouse_down(ui::MouseButton::Left, consume_press).on_mouse_down(ui::MouseButton::Right, consume_press);
    if (options.on_move) backdrop.on_mouse_move(std::move(options.on_move));
    if (options.on_release) backdrop.on_mouse_up(ui::MouseButton::Left, std::move(options.on_release));
    backdrop.child(std::move(card));
    return backdrop;
}

ui::Div modal_labeled_field(const std::string& label, ui::AnyElement input, const configs::ResolvedTheme& theme) {
    ui::Div f = ui::div();
    f.flex_col().gap(px(4)).child(ui::div().text_size(px(12)).text_color(theme.text_muted).child(label)).child(std::move(input));
    return f;
}

ui::Entity<widgets::TextInput> new_text_input(ui::App& app, std::string text, std::string id) {
    // The builder holds `id` and `text` by reference and moves them out, so it can run only once
    // and only before this function returns.
    return app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& cx) {
        widgets::TextInputOptions o;
        o.id = std::move(id);
        widgets::TextInput input(cx, o);
        input.set_text(std::move(text), cx);
        return input;
    });
}

void consume_press(const ui::MouseDownEvent&, ui::Window& window, ui::App&) { window.stop_propagation(); }

}  // namespace vantorix
