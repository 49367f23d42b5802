/*
 * Builds the two layers that lie over a sheet's grid: the plot cards, and the card on which the
 * user picks a data range. The card layer also picks up a pending resize from the sheet's pointer
 * state and queues one redraw of that plot before it places the cards. The picker keeps its text
 * input, its position and its drag offset in the app's PlotEditor, so they last from frame to
 * frame while the elements are rebuilt. Its buttons and keys reach the app through a weak handle
 * and end in confirm_range_pick or cancel_range_pick.
 */
#include "src/plots/render_plot_editor.h"

#include "datatable/render/grid_geometry.h"
#include "datatable/render/plot_cards.h"
#include "datatable/render/plot_ids.h"
#include "src/plots/plot_render.h"
#include "platform/widgets/button.h"

namespace vantorix {

namespace {

using ui::px;

// Gives only the look: the accent fill with white text marks the primary choice. The caller has to
// add the press handler, as the picker does for OK and Cancel.
ui::Div button(const Palette& p, const std::string& id, std::string label, bool primary) {
    ui::Div b = ui::div();
    b.id(id)
        .h(px(24))
        .padding_x(px(8))
        .flex()
        .items_center()
        .rounded(4)
        .border(1)
        .border_color(p.theme.border_subtle)
        .cursor_pointer()
        .bg(primary ? p.theme.accent : p.theme.bg_tab)
        .text_color(primary ? ui::white() : p.theme.text_primary)
        .child(std::move(label));
    return b;
}

// The input is an entity that lives apart from the elements of a frame; whoever keeps the returned
// handle keeps its text and cursor.
ui::Entity<widgets::TextInput> new_input(ui::App& app, std::string id, bool multi_line) {
    return app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
        widgets::TextInputOptions options;
        options.id = std::move(id);
        options.multi_line = multi_line;
        return widgets::TextInput(icx, options);
    });
}

}  // namespace

ui::AnyElement render_plot_cards(VantorApp& state, const SheetHandle& sheet, ui::Window& window,
                                 const WeakApp& self, const Palette& p) {
    (void)self;
    const DataTable& t = sheet.read();
    ui::Div layer = ui::div();
    // The layer has no area of its own; it only gives the absolutely placed cards a corner to be
    // measured from, so it covers none of the grid between them.
    layer.absolute().top(px(0)).left(px(0)).w(px(0)).h(px(0));
    if (t.plots.list.empty()) return std::move(layer).into_any();
    // A resized plot is rendered at its new size once per frame, however
    // many motions the frame saw.
    if (const std::optional<uint64_t> resized = t.pointer.plot_resized) {
        // The waiting closure holds the sheet weakly, so a redraw still in the queue does not keep
        // a closed sheet alive.
        const WeakSheet weak = sheet.downgrade();
        std::shared_ptr<const PlotThemeSetting> setting = plot_theme_setting(window.app());
        // The sheet is only read while the frame is being built, so the redraw, which changes its
        // cache, is put off until after it.
        window.app().defer([weak, resized, setting, &app = window.app()]() {
            weak.update(app, [&](DataTable& s, ui::Context<DataTable>& scx) {
                // Several frames may queue a redraw before the first one runs. The first clears
                // the mark and draws; the later ones find it cleared, or set to another plot, and
                // leave. A mark for another plot is thus kept for the closure queued for it.
                if (s.pointer.plot_resized != resized) return;
                s.pointer.plot_resized.reset();
                if (setting) (void)render_embedded_plot(s, *resized, *setting);
                scx.notify();
            });
        });
    }
    (void)state;
    const datatable::render::PlotCardColors colors{p.theme.accent,   p.theme.text_muted, p.theme.text_primary,
                                                   p.theme.bg_panel, p.theme.bg_tab,     p.theme.border_subtle,
                                                   error_red()};
    // The pair of header sizes is the corner where the cells begin, right of the row headers and
    // below the column headers.
    for (ui::AnyElement& card :
         datatable::render::plot_cards(t, sheet.downgrade(), {t.row_header_width(), t.column_header_bottom()}, colors))
        layer.child(std::move(card));
    return std::move(layer).into_any();
}

// Does not check whether a pick is going on, so the caller decides when the picker is shown. The
// confirming handlers check pick_target themselves, as an event may arrive when no field is
// waiting any more.
ui::AnyElement render_range_picker(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx,
                                   const Palette& p) {
    PlotEditor& e = state.plot_editor;
    ui::App& app = cx.app();
    // Made on first use and kept for later frames and later picks; a new input in each frame would
    // lose the typed text. Its subscription is stored beside it and lasts as long.
    if (!e.range_picker_input) {
        e.range_picker_input = new_input(app, "plot-range-input", false);
        // Enter, with or without a modifier, confirms like OK.
        e.range_picker_enter = cx.subscribe<widgets::InputEnter>(
            *e.range_picker_input, [](VantorApp& a, const widgets::InputEnter&, ui::Context<VantorApp>& acx) {
                if (a.plot_editor.pick_target) a.confirm_range_pick(acx);
            });
    }
    // Text set from outside is handed over once and then cleared. If it stayed, each frame would
    // write it again over what the user types.
    if (e.pick_pending_text) {
        e.range_picker_input->update(app, [&](widgets::TextInput& input, ui::Context<widgets::TextInput>& icx) {
            input.set_text(*e.pick_pending_text, icx);
        });
        e.pick_pending_text.reset();
    }
    const WeakApp self = cx.weak_entity();
    // One handler serves both Cancel and the cross in the title bar, so the two cannot drift
    // apart.
    const auto cancel_on_press = [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { cancel_range_pick(s, acx); });
    };
    ui::Div ok = button(p, "range-picker-ok", "OK", true);
    ok.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.confirm_range_pick(acx); });
    });
    ui::Div cancel = button(p, "range-picker-cancel", "Cancel", false);
    cancel.on_mouse_down(ui::MouseButton::Left, cancel_on_press);
    ui::Div close = ui::div();
    close.id("range-picker-close")
        .size(px(20))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor_pointer()
        .text_size(px(12))
        .text_color(p.theme.text_muted)
        .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& st) { st.bg(c); })
        .child("\u2715")
        .on_mouse_down(ui::MouseButton::Left, cancel_on_press);
    ui::Div title_bar = ui::div();
    title_bar.id("range-picker-title-bar")
        .flex_row()
        .items_center()
        .justify_between()
        .pt(px(12))
        .pb(px(12))
        .padding_x(px(16))
        .border_b(1)
        .border_color(p.theme.border_subtle)
        .cursor(ui::Cursor::Grab)
        .child(ui::div().id("range-picker-title").text_size(px(13)).font_weight(500).child("Select a data range"))
        .child(std::move(close))
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
            // The picker follows the pointer from where it was held.
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                // Stores where on the card it was grabbed, measured from its top left corner. A
                // press at (450, 130) on a card at (400, 100) gives (50, 30); taking that off a
                // later pointer position gives the card's new corner.
                s.plot_editor.range_picker_grab = ui::Point{ev.position.x - s.plot_editor.range_picker_x,
                                                ev.position.y - s.plot_editor.range_picker_y};
                acx.notify();
            });
        });
    ui::Div modal = ui::div();
    modal.id("range-picker-modal")
        .absolute()
        .left(px(e.range_picker_x))
        .top(px(e.range_picker_y))
        .w(px(320))
        .flex_col()
        .rounded(6)
        .border(1)
        .border_color(p.theme.border_subtle)
        .bg(p.theme.bg_panel)
        .text_color(p.theme.text_primary)
        .text_size(px(12))
        .occlude()
        // Presses on the card stay on it.
        .on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .capture_key_down([self](const ui::KeyDownEvent& ev, ui::Window& w, ui::App& a) {
            // Keys are caught on the card before the input sees them, so Escape cancels even while
            // the user is typing. Keys other than Escape and Enter pass on to the input untouched.
            if (ev.keystroke.key == "escape") {
                w.stop_propagation();
                self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { cancel_range_pick(s, acx); });
                return;
            }
            // Enter confirms whatever modifier is held; the input itself
            // reports Enter only bare or with Control.
            if (ev.keystroke.key != "enter") return;
            w.stop_propagation();
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                if (s.plot_editor.pick_target) s.confirm_range_pick(acx);
            });
        })
        // The card hides the window's root from the pointer: while it is
        // held by its title bar, its own moves and release carry the drag.
        .on_mouse_move([self](const ui::MouseMoveEvent& ev, ui::Window& w, ui::App& a) {
            // Moves are passed on only during a drag; otherwise plain hovering over the card would
            // run the window's own move handling.
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                if (s.plot_editor.range_picker_grab) s.root_mouse_move(ev.position, w.viewport_size().width, acx);
            });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                if (s.plot_editor.range_picker_grab) s.root_mouse_up(acx);
            });
        })
        .child(std::move(title_bar))
        .child(ui::div()
                   .flex_col()
                   .gap(px(4))
                   .p(px(12))
                   .child(ui::div().text_size(px(11)).text_color(p.theme.text_muted).child("Range"))
                   .child(ui::view(*e.range_picker_input)))
        .child(ui::div()
                   .flex_row()
                   .justify_end()
                   .gap(px(8))
                   .p(px(12))
                   .border_t(1)
                   .border_color(p.theme.border_subtle)
                   .child(std::move(cancel))
                   .child(std::move(ok)));
    // The backdrop spans the window without taking the pointer: the sheet
    // under it stays usable while the picker is open.
    ui::Div backdrop = ui::div();
    // Unlike the card, the backdrop is not made to occlude, which lets presses beside the card
    // reach the cells.
    backdrop.id("range-picker-backdrop").absolute().top(px(0)).left(px(0)).right(px(0)).bottom(px(0)).child(std::move(modal));
    return std::move(backdrop).into_any();
}

}  // namespace vantorix
