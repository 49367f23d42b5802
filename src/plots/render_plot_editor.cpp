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

ui::AnyElement render_plot_editor_panel(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx,
                                        const Palette& p, float width) {
    PlotEditor& e = state.plot_editor;
    ui::App& app = cx.app();
    if (!e.source_input) {
        widgets::CodeInputOptions o;
        o.id = "plot-source-input";
        o.indent = "  ";
        e.source_input = app.new_entity<widgets::CodeInput>(
            [o](ui::Context<widgets::CodeInput>& icx) { return widgets::CodeInput(icx, o); });
        const PlotLspHandle lsp = e.lsp;
        e.source_input->update(app, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>&) {
            install_plot_lsp_providers(input, lsp);
        });
        e.source_events = cx.subscribe<widgets::CodeInputChanged>(
            *e.source_input, [](VantorApp& a, const widgets::CodeInputChanged&, ui::Context<VantorApp>& acx) {
                on_plot_source_change(a, acx);
            });
    }
    for (std::optional<std::string>* text : {&e.pending_source, &e.queued_source}) {
        if (!*text) continue;
        e.source_input->update(app, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_text(**text, icx);
        });
        text->reset();
    }
    e.form_reload = false;
    e.scroll_builder_to_bottom = false;
    const WeakApp self = cx.weak_entity();

    ui::Div panel = ui::div();
    panel.id("plot-editor-panel")
        .w(px(width))
        .h_full()
        .flex_shrink_0()
        .flex_col()
        .gap(px(8))
        .p(px(10))
        .overflow_hidden()
        .bg(p.theme.bg_panel)
        .border_color(p.theme.border_subtle)
        .border_l(1)
        .text_color(p.theme.text_primary)
        .text_size(px(12));
    ui::Div close = button(p, "plot-editor-close", "\u00d7", false);
    close.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.close_plot_editor(acx); });
    });
    panel.child(ui::div()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .child(ui::div().id("plot-editor-title").child("Plot Editor"))
                    .child(std::move(close)));

    ui::Div layers = ui::div();
    layers.id("plot-builder-scroll").flex_col().gap(px(4));
    for (size_t i = 0; i < e.builder.layers.size(); ++i) {
        const plotdsl::LayerState& layer = e.builder.layers[i];
        layers.child(ui::div().text_color(p.theme.text_muted).child("Layer " + std::to_string(i + 1) + ": " + layer.mark));
        for (const plotdsl::PlotMapping& m : layer.aes) {
            const std::string key = "aes." + m.key;
            const std::string id = "plot-field-" + std::to_string(i) + "-" + m.key;
            ui::Div pick = button(p, id + "-pick", "Pick", false);
            pick.on_mouse_down(ui::MouseButton::Left, [self, key, i](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { s.request_range_pick(key, i, acx); });
            });
            layers.child(ui::div()
                             .id(id)
                             .flex_row()
                             .items_center()
                             .gap(px(6))
                             .child(ui::div().w(px(48)).child(m.key))
                             .child(ui::div().flex_1().child(m.value))
                             .child(std::move(pick)));
        }
    }
    panel.child(std::move(layers));
    // The pointer over the source asks for the documentation under it.
    const ui::Entity<widgets::CodeInput> source = *e.source_input;
    panel.child(ui::div()
                    .flex_1()
                    .min_h(px(120))
                    .border(1)
                    .border_color(p.theme.border_subtle)
                    .on_mouse_move([source](const ui::MouseMoveEvent& ev, ui::Window&, ui::App& a) {
                        if (ev.pressed_button) return;
                        source.update(a, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
                            input.request_hover(input.offset_at(ev.position), icx);
                        });
                    })
                    .child(ui::view(*e.source_input)));
    ui::Div apply = button(p, "plot-editor-apply", "Apply", true);
    widgets::make_clickable(apply, window, "plot-editor-apply", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
            s.commit_source_to_plot(acx);
            const std::string text = s.plot_editor.source_input ? s.plot_editor.source_input->read().text() : std::string();
            s.plot_editor.builder = plotdsl::PlotState::from_toml(text);
            s.plot_editor.parse_note.reset();
            for (const std::string& n : s.plot_editor.builder.errors)
                s.plot_editor.parse_note = s.plot_editor.parse_note ? *s.plot_editor.parse_note + "; " + n : n;
            acx.notify();
        });
    });
    panel.child(ui::div().flex_row().justify_end().child(std::move(apply)));
    if (e.render_error) panel.child(ui::div().id("plot-render-error").text_color(error_red()).child(*e.render_error));
    if (e.parse_note) panel.child(ui::div().id("plot-parse-note").text_color(p.theme.text_muted).child(*e.parse_note));
    return std::move(panel).into_any();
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
