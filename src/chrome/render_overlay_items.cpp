// The plot context menu and the pivot dialog's pick strips, with their
// click callbacks.
#include "src/chrome/render_overlay_items.h"

#include "platform/widgets/button.h"
#include "src/app/app_state.h"
#include "src/chrome/render_menu_bar.h"
#include "src/core/palette.h"

#include <algorithm>

namespace vantorix {

using ui::px;

void open_plot_editor_from_menu(VantorApp& state, size_t pane, uint64_t plot_id, ui::Context<VantorApp>& cx) {
    state.open_plot_editor(pane, plot_id, cx);
}

// Both buttons of either strip end here: `range` says which pick was running, and `keep` is true
// for "Done" and false for "✕". Only the state of that one pick is touched, so cancelling the
// anchor pick leaves a range chosen earlier as it was.
void VantorApp::end_pivot_pick(bool range, bool keep, ui::Context<VantorApp>& cx) {
    // The pick may have begun on a sheet the user then left for another tab.
    leave_pivot_pick_mode(cx);
    modal_pivot::PivotDialogState& d = pivot_dialog;
    if (range) {
        d.range_picking = false;
        // Keeping needs no work, since the picked values already lie in the dialog's state.
        // Cancelling empties the text and the picked value together, so neither outlives the
        // other.
        if (!keep) {
            d.range_text.clear();
            d.picked_range.clear();
        }
    } else {
        d.anchor_picking = false;
        if (!keep) {
            d.picked_anchor.reset();
            d.anchor.reset();
        }
    }
    // The dialog comes back after a cancel as well as after "Done", because the strip only stands
    // in for it during the pick.
    d.open = true;
    cx.notify();
}

ui::AnyElement render_plot_context_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    // The caller must make sure `plot_context_menu` is set, as it is dereferenced unchecked. The
    // handlers below need their own copy: they run after this function has returned, and two of
    // them reset the optional before or while using the pane and plot id.
    const PlotContextMenu menu = *state.plot_editor.plot_context_menu;
    const WeakApp self = cx.weak_entity();
    const Palette p = palette_of(cx.app());
    ui::Div list = ui::div();
    list.id("plot-context-menu")
        .absolute()
        .left(px(menu.x))
        .top(px(menu.y))
        .w(px(160))
        .flex_col()
        .padding_y(px(4))
        .rounded(6)
        .border(1)
        .border_color(p.theme.border_subtle)
        .bg(p.theme.bg_panel);
    ui::Div edit = ui::div();
    edit.id("plot-ctx-edit").h(px(26)).padding_x(px(10)).flex().items_center().cursor_pointer().text_size(px(12)).child("Edit");
    edit = menu_row_hover_style(std::move(edit), p.theme.text_muted);
    // The menu is closed first and the editor opened second; `menu` is the captured copy, so its
    // pane and plot id survive the reset.
    widgets::make_clickable(edit, window, "plot-ctx-edit", [self, menu](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.plot_editor.plot_context_menu.reset();
            open_plot_editor_from_menu(s, menu.pane, menu.plot_id, scx);
            scx.notify();
        });
    });
    list.child(std::move(edit));
    // "Theme…" acts on the press: the picker opens over the plot at once.
    ui::Div theme = ui::div();
    theme.id("plot-ctx-theme").h(px(26)).padding_x(px(10)).flex().items_center().cursor_pointer().text_size(px(12)).child("Theme…");
    theme = menu_row_hover_style(std::move(theme), p.theme.text_muted);
    theme.on_mouse_down(ui::MouseButton::Left, [self, menu](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        // Keeps the press from travelling on to handlers further out, such as those of the plot
        // beneath the menu.
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.open_plot_theme_picker_for_plot(menu.pane, menu.plot_id, &w, scx);
        });
    });
    list.child(std::move(theme));
    ui::Div exporting = ui::div();
    exporting.id("plot-ctx-export").h(px(26)).padding_x(px(10)).flex().items_center().cursor_pointer().text_size(px(12)).child("Export");
    exporting = menu_row_hover_style(std::move(exporting), p.theme.text_muted);
    exporting.on_mouse_down(ui::MouseButton::Left, [self, menu](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.plot_editor.plot_context_menu.reset();
            // Nothing is exported here. The handler only records which plot is meant, closes the
            // menu and asks for a new draw.
            s.plot_editor.chart_export_plot = menu.plot_id;
            scx.notify();
        });
    });
    list.child(std::move(exporting));
    // A press anywhere outside the list dismisses the menu without choosing an entry.
    list.on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.plot_editor.plot_context_menu.reset();
            scx.notify();
        });
    });
    return std::move(list).into_any();
}

std::optional<ui::AnyElement> render_pivot_pick_strip(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    const bool range = state.pivot_dialog.range_picking;
    if (!range && !state.pivot_dialog.anchor_picking) return std::nullopt;
    const WeakApp self = cx.weak_entity();
    const Palette p = palette_of(cx.app());
    // The prefix keeps the ids of the two strips apart, for example "pivot-range-done" and
    // "pivot-anchor-done".
    const std::string prefix = range ? "pivot-range-" : "pivot-anchor-";
    const auto button = [&](const std::string& id, const char* label, bool keep, bool accent) {
        ui::Div b = ui::div();
        b.id(id).h(px(24)).padding_x(px(10)).flex().items_center().rounded(4).cursor_pointer().text_size(px(12)).child(label);
        if (accent) b.bg(p.theme.accent).text_color(ui::hsla(0, 0, 1, 1));
        else b.text_color(p.theme.text_muted);
        // `range` and `keep` are captured by value because the click comes long after this
        // function's locals are gone; the enclosing lambda may use references since it runs only
        // while the strip is built.
        widgets::make_clickable(b, window, id, [self, range, keep](ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.end_pivot_pick(range, keep, scx); });
        });
        return b;
    };
    // Centred under the title row, over the tab strip: the sheet below stays
    // free for the pick.
    const float left = std::max(0.0f, window.viewport_size().width / 2 - 150);
    // The strip sets no width of its own, so `left` allows for half of an assumed 300 pixels: a
    // viewport 1000 wide gives 350, and one 200 wide gives -50, which is raised to 0 to keep the
    // left edge in view.
    ui::Div card = ui::div();
    card.id(prefix + "strip")
        .absolute()
        .top(px(44))
        .left(px(left))
        .flex()
        .items_center()
        .gap(px(8))
        .padding_x(px(12))
        .padding_y(px(6))
        .rounded(6)
        .border(1)
        .border_color(p.theme.border_subtle)
        .bg(p.theme.bg_panel)
        .text_color(p.theme.text_primary)
        .text_size(px(12))
        .child(range ? "Select a range…" : "Select an anchor cell…")
        .child(button(prefix + "done", "Done", true, true))
        .child(button(prefix + "cancel", "✕", false, false));
    return std::move(card).into_any();
}

}  // namespace vantorix
