/*
 * Builds the chart export dialog as an element tree: a backdrop over the window with a fixed-width
 * card placed inside it. The card's position and the drag offset live in the app's plot editor, so
 * they outlast the tree, which is made afresh on each call. Handlers hold a weak handle to the app
 * and change that state through its update call. A drag begins on the title bar, is followed by
 * the backdrop's move handler and ends in its release handler.
 */
#include "src/plots/modal_plot.h"

#include <algorithm>

#include "src/core/theme_in_force.h"
#include "src/plots/chart_export.h"

namespace vantorix::modal_plot {

namespace {

using ui::px;

// In pixels. It sets the card's width and also enters the centring sum, so both must keep using
// this one value.
constexpr float kCardWidth = 500;


}  // namespace

// The colours come from `primary`: accent with white text, or the tab background with the theme's
// text colour. The button comes back without an id or a press handler, so the caller has to attach
// both.
ui::Div export_format_button(const std::string& label, const configs::ResolvedTheme& theme, bool primary,
                             float text_size) {
    ui::Div b = ui::div();
    b.w(px(90))
        .pt(px(6))
        .pb(px(6))
        .rounded(4)
        .flex()
        .justify_center()
        .cursor_pointer()
        .text_size(px(text_size))
        .bg(primary ? theme.accent : theme.bg_tab)
        .text_color(primary ? ui::hsla(0, 0, 1, 1) : theme.text_primary)
        .hover([](ui::StyleRefiner& s) { s.opacity(0.85f); })
        .child(label);
    return b;
}

ui::AnyElement render_export_dialog(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float text_size) {
    PlotEditor& e = app.plot_editor;
    const configs::ResolvedTheme& t = theme_of(cx.app());
    const WeakApp self = cx.weak_entity();
    // Taken once per build and copied into both export handlers, which run after this function has
    // returned. With no plot chosen it is a default request, and the dialog is still drawn.
    const ChartExportRequest request = e.chart_export_plot ? chart_export_request(app, *e.chart_export_plot)
                                                           : ChartExportRequest{};
    // Runs only while no position is stored, so later builds keep the place the user dragged the
    // card to. A 1280 × 800 window gives (1280 - 500) / 2 = 390 and 800 * 0.2 = 160; a 400 wide
    // one gives -50, raised to 0.
    if (!e.chart_export_pos) {
        const ui::Size view = window.viewport_size();
        e.chart_export_pos = ui::Point{std::max(0.0f, (view.width - kCardWidth) / 2), std::max(0.0f, view.height * 0.2f)};
    }
    const ui::Point pos = *e.chart_export_pos;

    // Shared by the cross, both footer buttons and the backdrop. Propagation stops first because
    // the cross sits in the title bar, where the same press would otherwise also begin a drag.
    const auto closes = [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.close_chart_export(acx); });
    };
    ui::Div cross = ui::div();
    cross.id("plot-export-modal-close")
        .size(px(20))
        .flex()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor_pointer()
        .text_size(px(12))
        .text_color(t.text_muted)
        .hover([c = t.text_muted.opacity(0.1f)](ui::StyleRefiner& s) { s.bg(c); })
        .child("\u2715")
        .on_mouse_down(ui::MouseButton::Left, closes);
    ui::Div title_bar = ui::div();
    title_bar.id("plot-export-title-bar")
        .flex_row()
        .items_center()
        .justify_between()
        .padding_x(px(16))
        .pt(px(12))
        .pb(px(12))
        .border_b(1)
        .border_color(t.border_subtle)
        .cursor(ui::Cursor::Grab)
        .child(ui::div().id("plot-export-title").text_size(px(13)).font_weight(500).text_color(t.text_primary).child(
            "Export Chart"))
        .child(std::move(cross))
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { s.begin_chart_export_drag(ev.position, acx); });
        });

    ui::Div svg = export_format_button("SVG", t, true, text_size);
    // Doesn't stop the press itself: the card's own handler does, which keeps the backdrop from
    // closing the dialog.
    svg.id("plot-export-svg").on_mouse_down(ui::MouseButton::Left, [self, request](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { s.export_chart_svg(request, acx); });
    });
    ui::Div png = export_format_button("PNG", t, false, text_size);
    png.id("plot-export-png").on_mouse_down(ui::MouseButton::Left, [self, request](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { s.export_chart_png(request, acx); });
    });
    // `accent` changes only the colours; both footer buttons run the same closing handler.
    const auto footer_button = [&](const char* id, const char* label, bool accent) {
        ui::Div b = ui::div();
        b.id(id)
            .h(px(28))
            .padding_x(px(12))
            .flex()
            .items_center()
            .rounded(4)
            .cursor_pointer()
            .text_size(px(text_size));
        if (accent) b.bg(t.accent).text_color(ui::hsla(0, 0, 1, 1));
        else b.bg(t.bg_panel).border(1).border_color(t.border_subtle).text_color(t.text_primary);
        b.on_mouse_down(ui::MouseButton::Left, closes);
        return b;
    };

    // The backdrop starts at the window's top left corner, so the stored window coordinates serve
    // directly as the card's offsets.
    ui::Div card = ui::div();
    card.id("plot-export-modal")
        .absolute()
        .left(px(pos.x))
        .top(px(pos.y))
        .w(px(kCardWidth))
        .flex_col()
        .bg(t.bg_panel)
        .border(1)
        .border_color(t.border_subtle)
        .rounded(6)
        .text_color(t.text_primary)
        // Presses inside the card never reach the backdrop.
        .on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .child(std::move(title_bar))
        .child(ui::div()
                   .flex_col()
                   .gap(px(12))
                   .padding_x(px(16))
                   .pt(px(12))
                   .child(ui::div().id("plot-export-description").text_size(px(12)).text_color(t.text_muted).child(
                       "Choose a format to save the chart to a file."))
                   .child(ui::div().flex_row().gap(px(8)).child(std::move(svg)).child(std::move(png))))
        .child(ui::div()
                   .flex_row()
                   .justify_end()
                   .gap(px(8))
                   .p(px(16))
                   .child(footer_button("plot-export-cancel-btn", "Cancel", false))
                   .child(footer_button("plot-export-close-btn", "Close", true)));

    ui::Div backdrop = ui::div();
    backdrop.id("plot-export-backdrop")
        .absolute()
        .top(px(0))
        .left(px(0))
        .right(px(0))
        .bottom(px(0))
        .bg(ui::hsla(0, 0, 0, 0.2f))
        .occlude()
        .on_mouse_down(ui::MouseButton::Left, closes)
        .on_scroll_wheel([](const ui::ScrollWheelEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        // The backdrop covers the window, so it carries the card's drag.
        .on_mouse_move([self](const ui::MouseMoveEvent& ev, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                PlotEditor& pe = s.plot_editor;
                // Moves arrive without a drag too; leaving here avoids a needless redraw.
                if (!pe.chart_export_drag) return;
                // The stored drag value is the pointer's offset from the card's corner: with an
                // offset of (40, 10), a pointer at (500, 300) puts the card at (460, 290).
                pe.chart_export_pos = ui::Point{ev.position.x - pe.chart_export_drag->x, ev.position.y - pe.chart_export_drag->y};
                acx.notify();
            });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                if (!s.plot_editor.chart_export_drag) return;
                // Clearing the offset ends the drag, while the position stays, so the card remains
                // where it was dropped.
                s.plot_editor.chart_export_drag.reset();
                acx.notify();
            });
        })
        .child(std::move(card));
    return std::move(backdrop).into_any();
}

}  // namespace vantorix::modal_plot
