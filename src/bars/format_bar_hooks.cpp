// The pickers' hooks over the root object and the bar's sheet.
#include "src/bars/format_bar_hooks.h"

#include "src/app/app_state.h"

namespace vantorix {

// The closures hold the root weakly and the sheet by handle, both by value, so they can run after
// the call that made them has returned.
ui_components::SharedHooks format_bar_hooks(const ui::WeakEntity<VantorApp>& app, const SheetHandle& sheet) {
    auto h = std::make_shared<ui_components::FormatBarHooks>();
    h->apply_style = [sheet](ui::App& a, const sheetcore::StyleChange& c) { apply_style(sheet, c, a); };
    // Closes the popup together with the custom-colour part, whereas `close_sub_popup` ends only
    // the latter and leaves the popup open.
    h->close_popup = [app](ui::App& a) { set_format_popup(app, a); };
    h->close_sub_popup = [app](ui::App& a) { close_format_popup(app, a); };
    h->set_border_color = [app](ui::App& a, sheetcore::Rgba c) { set_format_color(app, c, a); };
    // Choosing a style only records it; borders change when `draw_borders` next reads it together
    // with the recorded colour.
    h->set_border_style = [app](ui::App& a, sheetcore::BorderLineStyle style) {
        app.update(a, [style](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.bars.format_bar.current_border_style = style;
            cx.notify();
        });
    };
    h->set_custom_color_open = [app](ui::App& a, bool open) {
        app.update(a, [open](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.bars.format_bar.custom_color_open = open;
            cx.notify();
        });
    };
    h->draw_borders = [app, sheet](ui::App& a, sheetcore::BorderKind kind) { style_selection_with(app, sheet, kind, a); };
    return h;
}

}  // namespace vantorix
