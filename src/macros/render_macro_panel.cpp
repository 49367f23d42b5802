#include "src/macros/render_macro_panel.h"

#include "configs/config_global.h"
#include "platform/widgets/button.h"

namespace vantorix {

namespace {

using ui::px;

configs::ResolvedTheme theme_of(ui::App& app) {
    return app.has_global<configs::Config>() ? configs::current_config(app).theme : configs::default_resolved_theme();
}

ui::Div panel_button(const char* id, std::string label, const configs::ResolvedTheme& t) {
    ui::Div b = ui::div();
    b.id(id)
        .flex_shrink_0()
        .padding_x(px(10))
        .padding_y(px(4))
        .rounded(4)
        .bg(t.bg_tab)
        .text_color(t.text_primary)
        .cursor_pointer()
        .child(std::move(label));
    return b;
}

}  // namespace

ui::AnyElement render_macro_panel(const VantorApp& state, const WeakApp& self, ui::Window& window, ui::App& app) {
    const configs::ResolvedTheme t = theme_of(app);
    const MacroState& m = state.macros;

    ui::Div run = panel_button("macro-run-btn", m.running ? "Running..." : "Run", t);
    // Attached only while nothing runs; run_macro checks the flag itself too.
    if (!m.running) {
        run.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) { s.run_macro(cx); });
        });
    }

    ui::Div panel = ui::div();
    panel.id("macro-panel").flex_col().gap(px(6)).p(px(8)).bg(t.bg_panel).text_color(t.text_primary);
    panel.child(ui::div().flex_row().items_center().child(std::move(run)));

    if (m.question) {
        auto answer = [self](bool ok) {
            return [self, ok](ui::Window&, ui::App& a) {
                self.update(a, [ok](VantorApp& s, ui::Context<VantorApp>& cx) { s.answer_macro_question(ok, cx); });
            };
        };
        ui::Div ok = panel_button("macro-question-ok", "OK", t);
        widgets::make_clickable(ok, window, "macro-question-ok", answer(true));
        ui::Div cancel = panel_button("macro-question-cancel", "Cancel", t);
        widgets::make_clickable(cancel, window, "macro-question-cancel", answer(false));
        panel.child(ui::div()
                        .id("macro-question")
                        .flex_col()
                        .gap(px(4))
                        .child(m.question->prompt)
                        .child(ui::div().flex_row().gap(px(6)).child(std::move(ok)).child(std::move(cancel))));
    }

    panel.child(ui::div().text_color(t.text_muted).child("OUTPUT"));
    ui::Div output = ui::div();
    output.id("macro-output").flex_col();
    for (size_t i = 0; i < m.output.size(); ++i)
        output.child(ui::div().id("macro-output-line-" + std::to_string(i)).child(m.output[i]));
    panel.child(std::move(output));
    return std::move(panel).into_any();
}

}  // namespace vantorix
