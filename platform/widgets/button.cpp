// Buttons, button groups and switches built from themed divs.
#include "platform/widgets/button.h"

#include <algorithm>
#include <memory>

namespace widgets {

namespace {
// Builds themed buttons, button groups and switches as trees of divs, and supplies the click logic
// they share. Each build picks its colours from the theme and lays out the element; enabled
// buttons and switches then go through make_clickable, while a group leaves that to the buttons it
// creates. The pressed flag is kept by the window under the control's id, so ids must be distinct
// within a window.
struct PressState {
    bool pressed = false;
};
}  // namespace

void make_clickable(ui::Div& d, ui::Window& window, const std::string& key, ClickHandler f) {
    // Looked up by key, not stored in the div, so a press survives if the element is rebuilt
    // before the release. Two controls with the same key would share one flag.
    auto state = window.keyed_state<PressState>("widgets::press:" + key, [] { return PressState{}; });
    d.on_mouse_down(ui::MouseButton::Left, [state](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
        state->pressed = true;
        w.stop_propagation();
    });
    // Forgets a press that is released elsewhere. Otherwise a later release over this control,
    // after a press somewhere else, would count as a click.
    d.on_mouse_up_out(ui::MouseButton::Left, [state](const ui::MouseUpEvent&, ui::Window&, ui::App&) {
        state->pressed = false;
    });
    d.on_mouse_up(ui::MouseButton::Left, [state, f = std::move(f)](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
        // The flag is copied and cleared before the handler runs, so the handler finds the control
        // already released. A release without a press here is left to propagate.
        const bool was = state->pressed;
        state->pressed = false;
        if (!was) return;
        w.stop_propagation();
        if (f) f(w, app);
        w.refresh();
    });
}

// Colours are settled in layers, each overriding the last: variant, then selected, then disabled.
// A disabled primary button is therefore muted, not primary.
ui::AnyElement Button::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    const ThemeColors& c = t.colors;
    ui::Hsla bg = c.secondary, fg = c.secondary_foreground, hover = c.secondary_hover;
    switch (variant_) {
        case ButtonVariant::Primary: bg = c.primary; fg = c.primary_foreground; hover = c.primary.opacity(0.9f); break;
        case ButtonVariant::Ghost: bg = ui::transparent_black(); fg = c.foreground; hover = c.list_hover; break;
        case ButtonVariant::Danger: bg = c.danger; fg = ui::white(); hover = c.danger.opacity(0.9f); break;
        case ButtonVariant::Secondary: break;
    }
    if (selected_) {
        bg = c.accent;
        fg = c.accent_foreground;
        // The same colour as the background, so a selected button does not change under the
        // pointer.
        hover = c.accent;
    }
    if (disabled_) {
        bg = c.muted;
        fg = c.muted_foreground;
        hover = bg;
    }
    const float height = size_ == ButtonSize::Small ? 24 : 30;
    ui::Div d = ui::div()
                    .id(id_)
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .gap(ui::px(6))
                    .h(ui::px(height))
                    .padding_x(ui::px(size_ == ButtonSize::Small ? 8 : 12))
                    .bg(bg)
                    .text_color(fg)
                    .text_size(ui::px(size_ == ButtonSize::Small ? t.font_size - 1 : t.font_size))
                    .whitespace_nowrap();
    // The other variants have no border, and a selected button drops it.
    if (variant_ == ButtonVariant::Secondary && !selected_) d.border(1).border_color(c.border);
    const float r = t.radius;
    d.rounded_tl(round_left_ ? r : 0).rounded_bl(round_left_ ? r : 0);
    d.rounded_tr(round_right_ ? r : 0).rounded_br(round_right_ ? r : 0);
    if (full_width_) d.w_full();
    if (!icon_.empty()) d.child(ui::svg().path(icon_).size(ui::px(14)).flex_none());
    if (!label_.empty()) d.child(ui::text(label_));
    // Disabled buttons explain themselves too.
    if (!tooltip_.empty()) d.tooltip(tooltip_);
    if (!disabled_) {
        d.cursor_pointer().hover([hover](ui::StyleRefiner& s) { s.bg(hover); });
        // The handler is moved out, so a Button can be built only once.
        make_clickable(d, window, id_, std::move(on_click_));
    }
    return std::move(d).into_any();
}

ui::AnyElement ButtonGroup::build(ui::Window& window, ui::App& app) {
    (void)window;
    (void)app;
    ui::Div row = ui::div().id(id_).flex_row().items_center();
    const size_t n = items_.size();
    for (size_t i = 0; i < n; ++i) {
        // Indices beyond the last item match nothing and are ignored.
        const bool sel = std::find(selected_.begin(), selected_.end(), i) != selected_.end();
        Button b(id_ + "-" + std::to_string(i), items_[i].label);
        // Only the outer ends are rounded: of three buttons the first on the left, the last on the
        // right, the middle one not at all. A single button gets both.
        b.selected(sel).disabled(items_[i].disabled).rounded_sides(i == 0, i + 1 == n);
        if (small_) b.small();
        // Each button takes its own copy of the callback along with its index.
        if (on_click_) b.on_click([f = on_click_, i](ui::Window& w, ui::App& a) { f(i, w, a); });
        // Neighbours share one border line.
        ui::Div cell = ui::div().flex_none();
        if (i > 0) cell.ml(ui::px(-1));
        cell.child(std::move(b));
        row.child(std::move(cell));
    }
    return std::move(row).into_any();
}

ui::AnyElement Switch::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    const ThemeColors& c = t.colors;
    ui::Hsla track = checked_ ? c.accent : c.switch_off;
    if (disabled_) track = track.opacity(0.5f);
    // The thumb keeps 2 px clear on each side: 2 + 16 + 2 fills the height of 20, and when on it
    // starts at 36 - 16 - 2 = 18.
    ui::Div thumb = ui::div()
                        .id(id_ + "-thumb")
                        .absolute()
                        .top(ui::px(2))
                        .left(ui::px(checked_ ? 18 : 2))
                        .size(ui::px(16))
                        .rounded(8)
                        .bg(c.switch_thumb);
    ui::Div trk = ui::div()
                      .id(id_ + "-track")
                      .relative()
                      .flex_none()
                      .w(ui::px(36))
                      .h(ui::px(20))
                      .rounded(10)
                      .bg(track)
                      .child(std::move(thumb));
    ui::Div d = ui::div().id(id_).flex_row().items_center().gap(ui::px(8)).child(std::move(trk));
    if (!label_.empty()) d.child(ui::div().text_color(disabled_ ? c.muted_foreground : c.foreground).child(ui::text(label_)));
    if (!disabled_) {
        d.cursor_pointer();
        // The new value is fixed at build time as the opposite of the one shown. The switch does
        // not flip itself: the callback's owner has to store the value and pass it to checked() in
        // the next build.
        make_clickable(d, window, id_, [f = std::move(on_change_), v = !checked_](ui::Window& w, ui::App& a) {
            if (f) f(v, w, a);
        });
    }
    return std::move(d).into_any();
}

}  // namespace widgets
