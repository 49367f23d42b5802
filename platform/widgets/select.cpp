// The select state, its key bindings and its trigger and drop-down list.
#include "platform/widgets/select.h"

#include <tuple>

#include "platform/ui/action.h"
#include "platform/ui/overlay.h"
#include "platform/widgets/theme.h"

namespace widgets {

void register_select_bindings(ui::App& app) {
    ui::Keymap& km = app.keymap();
    for (const ui::KeyBinding& b : km.bindings())
        if (b.action.name() == "ui::SelectUp") return;
    const std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table = {
        {"up", ui::Action("ui::SelectUp"), "Select"},
        {"down", ui::Action("ui::SelectDown"), "Select"},
        {"enter", ui::Action("ui::Confirm"), "Select"},
        {"escape", ui::Action("ui::Cancel"), "Select"},
    };
    (void)km.add_bindings(table);
}

SelectState::SelectState(ui::Context<SelectState>& cx, std::string id, std::vector<SelectItem> items,
                         std::optional<size_t> selected)
    : id_(std::move(id)), focus_(cx.app().focus_handle()) {
    register_select_bindings(cx.app());
    items_ = std::move(items);
    selected_ = selected && *selected < items_.size() ? selected : std::nullopt;
}

std::string SelectState::selected_value() const {
    return selected_ && *selected_ < items_.size() ? items_[*selected_].value : std::string();
}

void SelectState::set_items(std::vector<SelectItem> items, std::optional<size_t> selected,
                            ui::Context<SelectState>& cx) {
    items_ = std::move(items);
    selected_ = selected && *selected < items_.size() ? selected : std::nullopt;
    if (highlighted_ && !enabled(*highlighted_)) highlighted_ = selected_ ? selected_ : step(std::nullopt, 1);
    cx.notify();
}

void SelectState::set_selected_index(std::optional<size_t> index, ui::Context<SelectState>& cx) {
    selected_ = index && *index < items_.size() ? index : std::nullopt;
    cx.notify();
}

bool SelectState::set_selected_value(std::string_view value, ui::Context<SelectState>& cx) {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].value == value) {
            set_selected_index(i, cx);
            return true;
        }
    return false;
}

std::optional<size_t> SelectState::step(std::optional<size_t> from, int dir) const {
    const long n = static_cast<long>(items_.size());
    long i = from ? static_cast<long>(*from) : (dir > 0 ? -1 : n);
    for (i += dir; i >= 0 && i < n; i += dir)
        if (enabled(static_cast<size_t>(i))) return static_cast<size_t>(i);
    return from;
}

void SelectState::open(ui::Context<SelectState>& cx) {
    if (open_) return;
    open_ = true;
    highlighted_ = selected_ && enabled(*selected_) ? selected_ : step(std::nullopt, 1);
    cx.notify();
}

void SelectState::close(ui::Context<SelectState>& cx) {
    if (!open_) return;
    open_ = false;
    highlighted_.reset();
    revealed_.reset();
    cx.notify();
}

void SelectState::select_up(ui::Context<SelectState>& cx) {
    if (!open_) return open(cx);
    highlighted_ = step(highlighted_, -1);
    cx.notify();
}

void SelectState::select_down(ui::Context<SelectState>& cx) {
    if (!open_) return open(cx);
    highlighted_ = step(highlighted_, 1);
    cx.notify();
}

void SelectState::confirm(ui::Context<SelectState>& cx) {
    if (!open_) return open(cx);
    if (highlighted_ && enabled(*highlighted_)) return choose(*highlighted_, cx);
    close(cx);
}

void SelectState::choose(size_t index, ui::Context<SelectState>& cx) {
    if (!enabled(index)) return;
    selected_ = index;
    close(cx);
    cx.notify();
    cx.emit(SelectConfirm{items_[index].value, index});
}

void SelectState::cancel(ui::Context<SelectState>& cx) {
    if (!open_) return;
    close(cx);
    cx.emit(SelectCancel{});
}

ui::AnyElement SelectState::render(ui::Window& window, ui::Context<SelectState>& cx) {
    const Theme& t = theme(cx.app());
    const ThemeColors& c = t.colors;
    ui::WeakEntity<SelectState> self = cx.weak_entity();
    auto on = [self](auto f) {
        return [self, f](const ui::Action&, ui::Window& w, ui::App& app) {
            bool handled = true;
            self.update(app, [&](SelectState& s, ui::Context<SelectState>& cx) { handled = f(s, cx); });
            if (!handled) w.propagate();
        };
    };
    const std::string label = selected_ && *selected_ < items_.size()
                                  ? (items_[*selected_].label.empty() ? items_[*selected_].value : items_[*selected_].label)
                                  : placeholder_;
    ui::Div trigger = ui::div()
                          .id(id_)
                          .flex_row()
                          .items_center()
                          .justify_between()
                          .gap(ui::px(8))
                          .h(ui::px(30))
                          .padding_x(ui::px(10))
                          .border(1)
                          .border_color(window.focused() == focus_.id() ? c.ring : c.input_border)
                          .rounded(t.radius)
                          .bg(c.background)
                          .cursor_pointer()
                          .child(ui::div()
                                     .id(id_ + "-label")
                                     .flex_1()
                                     .min_w_0()
                                     .truncate()
                                     .text_color(selected_ ? c.foreground : c.muted_foreground)
                                     .child(ui::text(label)))
                          .child(ui::div().text_color(c.muted_foreground).child(ui::text(open_ ? "▴" : "▾")));
    const ui::FocusHandle focus = focus_;
    trigger.on_mouse_down(ui::MouseButton::Left, [self, focus](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
        w.focus(focus);
        self.update(app, [](SelectState& s, ui::Context<SelectState>& cx) {
            if (s.open_) s.close(cx);
            else s.open(cx);
        });
        w.stop_propagation();
    });

    ui::Div root = ui::div()
                       .flex_col()
                       .key_context("Select")
                       .track_focus(focus_)
                       .on_action("ui::SelectUp", on([](SelectState& s, ui::Context<SelectState>& cx) { s.select_up(cx); return true; }))
                       .on_action("ui::SelectDown", on([](SelectState& s, ui::Context<SelectState>& cx) { s.select_down(cx); return true; }))
                       .on_action("ui::Confirm", on([](SelectState& s, ui::Context<SelectState>& cx) { s.confirm(cx); return true; }))
                       .on_action("ui::Cancel", on([](SelectState& s, ui::Context<SelectState>& cx) {
                           if (!s.open_) return false;
                           s.cancel(cx);
                           return true;
                       }))
                       .child(std::move(trigger));
    if (open_) {
        // Below the trigger as the last frame laid it out.
        float width = 0;
        ui::Point at;
        if (auto b = window.bounds(id_)) {
            width = b->width();
            at = {b->left(), b->bottom()};
        }
        // Scroll a newly highlighted row into the list's 300 px (the wheel
        // may move the list away from it afterwards).
        constexpr float kRow = 26, kPad = 4, kMaxHeight = 300;
        if (highlighted_ && highlighted_ != revealed_) {
            revealed_ = highlighted_;
            const float top = kRow * static_cast<float>(*highlighted_);
            const float visible = kMaxHeight - 2 * kPad - 2;
            ui::Point o = scroll_.offset();
            if (top < o.y) o.y = top;
            else if (top + kRow > o.y + visible) o.y = top + kRow - visible;
            scroll_.set_offset(o);
        }
        ui::Div menu = ui::div()
                           .id(id_ + "-menu")
                           .flex_col()
                           .max_h(ui::px(kMaxHeight))
                           .overflow_y_scroll()
                           .track_scroll(scroll_)
                           .min_w(ui::px(width))
                           .mt(ui::px(4))
                           .p(ui::px(kPad))
                           .bg(c.popover)
                           .text_color(c.popover_foreground)
                           .border(1)
                           .border_color(c.border)
                           .rounded(t.radius)
                           .shadow(ui::BoxShadow{ui::hsla(0, 0, 0, 0.16f), {0, 4}, 12, 0})
                           .occlude();
        const std::string trigger_id = id_;
        menu.on_mouse_down_out([self, trigger_id](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
            // The trigger's own press toggles the list.
            if (auto b = w.bounds(trigger_id); b && b->contains(e.position)) return;
            self.update(app, [](SelectState& s, ui::Context<SelectState>& cx) { s.cancel(cx); });
        });
        for (size_t i = 0; i < items_.size(); ++i) {
            const SelectItem& it = items_[i];
            const bool hl = highlighted_ == i;
            ui::Div row = ui::div()
                              .id(ui::ElementId(id_ + "-item-", i))
                              .flex_row()
                              .items_center()
                              .h(ui::px(kRow))
                              .flex_none()
                              .padding_x(ui::px(8))
                              .rounded(t.radius - 2)
                              .whitespace_nowrap()
                              .text_color(it.disabled ? c.muted_foreground : c.popover_foreground)
                              .child(ui::text(it.label.empty() ? it.value : it.label));
            if (hl) row.bg(c.list_active);
            else if (selected_ == i) row.bg(c.list_hover);
            if (!it.disabled) {
                row.cursor_pointer().hover([h = c.list_hover, hl](ui::StyleRefiner& s) {
                    if (!hl) s.bg(h);
                });
                row.on_mouse_down(ui::MouseButton::Left, [self, i](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                    self.update(app, [i](SelectState& s, ui::Context<SelectState>& cx) { s.choose(i, cx); });
                    w.stop_propagation();
                });
            }
            menu.child(std::move(row));
        }
        root.child(ui::deferred(ui::anchored().position(at).snap_to_window_with_margin(4).child(std::move(menu))).priority(50));
    }
    return std::move(root).into_any();
}

}  // namespace widgets
