// The vim help card and its table.
#include "src/panes/render_vim_help.h"

#include <string>

#include "configs/config_global.h"

namespace vantorix {

// Builds the vim help card from the key table that the datatable code supplies, so a binding is
// added or reworded there and not here. A fixed header with the close button sits above a body
// that scrolls through the sections. The close button clears `requests.vim_help_open` and asks for
// a redraw; drawing does not read that flag, so the caller decides whether the card appears.
const std::vector<VimHelpSection>& vim_help_sections() { return datatable::vim_reference(); }

ui::AnyElement render_vim_help(VantorApp& state, ui::Context<VantorApp>& cx, const Palette& p) {
    using ui::px;
    const WeakApp self = cx.weak_entity();
    ui::Div close = ui::div();
    close.id("vim-help-close")
        .text_size(px(13))
        .text_color(p.theme.text_muted)
        .cursor(ui::Cursor::PointingHand)
        .hover([c = p.theme.text_primary](ui::StyleRefiner& r) { r.text_color(c); })
        .child(ui::text("\u2715"))
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                s.requests.vim_help_open = false;
                scx.notify();
            });
        });
    ui::Div header = ui::div();
    header.flex_row()
        .items_center()
        .justify_between()
        .h(px(32))
        .flex_shrink_0()
        .padding_x(px(12))
        .border_b(1)
        .border_color(p.theme.border_subtle)
        .child(ui::div().text_size(px(12)).font_weight(600).text_color(p.theme.text_primary).child(ui::text("Vim Keybindings")))
        .child(std::move(close));

    ui::Div body = ui::div();
    // The zero minimum height lets the body shrink below its content and scroll, where it would
    // otherwise push past the panel. The scroll handle lives in the app state because the elements
    // are built anew on each call.
    body.id("vim-help-body").flex_1().min_h(px(0)).overflow_y_scroll().track_scroll(state.side_panels.vim_help_scroll);
    body.padding_x(px(12)).padding_y(px(10)).flex_col();
    // The configuration may not be set as a global yet, so the font falls back to a fixed name.
    const std::string mono = cx.app().has_global<configs::Config>() ? configs::current_config(cx.app()).typography.mono_font_family
                                                                    : std::string("Source Code Pro");
    // Counts rows across all sections to keep the element ids distinct: sections of 3 and 2 rows
    // get 0 to 2 and then 3 and 4.
    size_t n = 0;
    for (size_t si = 0; si < vim_help_sections().size(); ++si) {
        const VimHelpSection& sec = vim_help_sections()[si];
        ui::Div section = ui::div();
        section.id(ui::ElementId("vim-help-section-", si)).flex_col().mb(px(12));
        section.child(ui::div().text_size(px(10)).font_weight(600).text_color(p.theme.text_muted).mb(px(4)).child(ui::text(std::string(sec.title))));
        for (const VimHelpRow& r : sec.rows) {
            ui::Div keys = ui::div();
            // The fixed width that may not shrink lines up the descriptions of all rows.
            keys.id(ui::ElementId("vim-help-keys-", n)).w(px(110)).flex_shrink_0().text_size(px(11)).text_color(p.theme.accent).whitespace_nowrap();
            // An empty family in the configuration leaves the inherited font in place.
            if (!mono.empty()) keys.font_family(mono);
            keys.child(ui::text(std::string(r.keys)));
            section.child(ui::div()
                              .id(ui::ElementId("vim-help-row-", n))
                              .flex_row()
                              .items_start()
                              .gap(px(8))
                              .padding_y(px(2))
                              .child(std::move(keys))
                              .child(ui::div().flex_1().min_w_0().text_size(px(11)).text_color(p.theme.text_primary).child(
                                  ui::text(std::string(r.description)))));
            ++n;
        }
        body.child(std::move(section));
    }
    ui::Div panel = ui::div();
    panel.id("vim-help-panel")
        .w(px(340))
        .flex_shrink_0()
        .h_full()
        .flex_col()
        .bg(p.theme.bg_panel)
        .border_l(1)
        .border_color(p.theme.border_subtle)
        .overflow_hidden()
        .child(std::move(header))
        .child(std::move(body));
    return std::move(panel).into_any();
}

}  // namespace vantorix
