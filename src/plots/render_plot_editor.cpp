#include "src/plots/render_plot_editor.h"

#include "datatable/render/grid_geometry.h"
#include "datatable/render/plot_cards.h"
#include "datatable/render/plot_ids.h"
#include "src/plots/plot_render.h"
#include "platform/widgets/button.h"

namespace vantorix {

namespace {

using ui::px;

// The grid's column header row above the cells, px.
constexpr float kHeaderRowHeight = 24;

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
    layer.absolute().top(px(0)).left(px(0)).w(px(0)).h(px(0));
    if (t.plots.list.empty()) return std::move(layer).into_any();
    // A resized plot is rendered at its new size once per frame, however
    // many motions the frame saw.
    if (const std::optional<uint64_t> resized = t.pointer.plot_resized) {
        const WeakSheet weak = sheet.downgrade();
        std::shared_ptr<const PlotThemeSetting> setting = plot_theme_setting(window.app());
        window.app().defer([weak, resized, setting, &app = window.app()]() {
            weak.update(app, [&](DataTable& s, ui::Context<DataTable>& scx) {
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
    for (ui::AnyElement& card :
         datatable::render::plot_cards(t, sheet.downgrade(), {t.row_header_width(), kHeaderRowHeight}, colors))
        layer.child(std::move(card));
    return std::move(layer).into_any();
}

ui::AnyElement render_range_picker(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx,
                                   const Palette& p) {
    PlotEditor& e = state.plot_editor;
    ui::App& app = cx.app();
    if (!e.range_picker_input) e.range_picker_input = new_input(app, "plot-range-input", false);
    if (e.pick_pending_text) {
        e.range_picker_input->update(app, [&](widgets::TextInput& input, ui::Context<widgets::TextInput>& icx) {
            input.set_text(*e.pick_pending_text, icx);
        });
        e.pick_pending_text.reset();
    }
    const WeakApp self = cx.weak_entity();
    ui::Div ok = button(p, "plot-range-ok", "OK", true);
    widgets::make_clickable(ok, window, "plot-range-ok", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.confirm_range_pick(acx); });
    });
    ui::Div cancel = button(p, "plot-range-cancel", "Cancel", false);
    widgets::make_clickable(cancel, window, "plot-range-cancel", [self](ui::Window&, ui::App& a) {
        // The target goes first, so nothing is written into the field.
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
            s.plot_editor.pick_target.reset();
            s.clear_plot_focus(acx);
            s.apply_picked_range(std::string(), acx);
        });
    });
    ui::Div box = ui::div();
    box.id("plot-range-picker")
        .absolute()
        .left(px(e.range_picker_x))
        .top(px(e.range_picker_y))
        .w(px(320))
        .flex_col()
        .gap(px(8))
        .p(px(12))
        .rounded(8)
        .border(1)
        .border_color(p.theme.border_subtle)
        .bg(p.theme.bg_panel)
        .text_color(p.theme.text_primary)
        .text_size(px(12))
        .occlude()
        // The picker hides the window's root from the pointer: while it is
        // held by its title bar, its own moves and release carry the drag.
        .on_mouse_move([self](const ui::MouseMoveEvent& ev, ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                if (s.range_picker_grab) s.root_mouse_move(ev.position, w.viewport_size().width, acx);
            });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                if (s.range_picker_grab) s.root_mouse_up(acx);
            });
        })
        .child(ui::div()
                   .id("range-picker-title-bar")
                   .cursor(ui::Cursor::Grab)
                   .on_mouse_down(ui::MouseButton::Left,
                                  [self](const ui::MouseDownEvent& ev, ui::Window&, ui::App& a) {
                                      // The picker follows the pointer from where it was held.
                                      self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                                          s.range_picker_grab = ui::Point{ev.position.x - s.plot_editor.range_picker_x,
                                                                          ev.position.y - s.plot_editor.range_picker_y};
                                          acx.notify();
                                      });
                                  })
                   .child(ui::div().id("plot-range-title").child("Select a data range")))
        .child(ui::view(*e.range_picker_input))
        .child(ui::div().flex_row().justify_end().gap(px(8)).child(std::move(cancel)).child(std::move(ok)));
    return std::move(box).into_any();
}

}  // namespace vantorix
