// The Macros tab's panel: the toolbar with Run, the script editor over the
// OUTPUT log in a stacked split, and a running script's question box.
#include "src/macros/render_macro_panel.h"

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/ui/list.h"
#include "platform/widgets/resizable.h"
#include "src/core/theme_in_force.h"

namespace vantorix {

namespace {

using ui::px;

// The configuration is an app global that may not be set; reading it is guarded here and in
// text_size_of, each with its own fallback, so the panel can be drawn without one.
std::string mono_family(ui::App& app) {
    return app.has_global<configs::Config>() ? configs::current_config(app).typography.mono_font_family
                                             : std::string("Source Code Pro");
}

float text_size_of(ui::App& app) {
    return app.has_global<configs::Config>() ? configs::current_config(app).typography.font_size : 12.0f;
}

// Makes the mouse listener for both buttons of the question box; ok tells answer_macro_question
// which one was pressed. The event is stopped first, so that the click is not also handled by
// elements further up. The listener holds the app weakly and so does not keep it alive.
ui::Listener<ui::MouseDownEvent> answer(WeakApp self, bool ok) {
    return [self, ok](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [ok](VantorApp& s, ui::Context<VantorApp>& cx) { s.answer_macro_question(ok, cx); });
    };
}

}  // namespace

// Builds one row of the log for the virtual list. The index makes the row's id distinct among its
// siblings, so two lines with equal text still have different ids.
ui::AnyElement render_macro_output_line(const std::string& text, size_t index, const configs::ResolvedTheme& t) {
    return ui::div()
        .id("macro-output-line-" + std::to_string(index))
        .flex_shrink_0()
        .text_size(px(11.5f))
        .text_color(t.text_primary)
        .child(text)
        .into_any();
}

// Builds the element tree anew from the macro state on each call. The state is const here, and
// clicks change it only later, through listeners that go back to the app by its weak handle. What
// outlives a call is the list state with its scroll position and the count of lines last listed;
// both are mutable fields of MacroState, which is why this const path may update them.
ui::AnyElement render_macro_panel(const VantorApp& state, const WeakApp& self, ui::Window&, ui::App& app) {
    const configs::ResolvedTheme t = theme_of(app);
    const MacroState& m = state.macros;
    const float text_size = text_size_of(app);
    const float rem = 16;

    ui::Div run = ui::div();
    run.id("macro-run-btn")
        .flex_row()
        .items_center()
        .gap(px(4))
        .h(px(24))
        .padding_x(px(8))
        .rounded(4)
        .border(1)
        .border_color(t.border_subtle)
        .bg(t.bg_panel)
        .cursor_pointer()
        .text_size(px(text_size))
        .child(icons::icon(icons::IconName::Code).size(px(12)).text_color(t.text_muted));
    if (m.running) {
        run.text_color(t.text_muted).child("Running...");
    } else {
        // Listened to only while nothing runs; run_macro checks the flag too.
        run.text_color(t.text_primary)
            .child("Run")
            .hover([c = t.border_subtle](ui::StyleRefiner& r) { r.bg(c); })
            .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) { s.run_macro(cx); });
            });
    }
    ui::Div toolbar = ui::div();
    toolbar.id("macro-toolbar")
        .flex_row()
        .flex_shrink_0()
        .items_center()
        .h(px(36))
        .padding_x(px(0.75f * rem))
        .gap(px(6))
        .bg(t.bg_panel)
        .border_b(1)
        .border_color(t.border_subtle)
        .child(std::move(run));
    // Each edit reloads the script for formulas; while it does not load, the
    // toolbar says why instead of a card per keystroke.
    if (const std::optional<std::string> refused = formula_load_error_detail(m))
        toolbar.child(ui::div()
                          .id("macro-formula-status")
                          .flex_1()
                          .min_w_0()
                          .overflow_hidden()
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .text_size(px(text_size))
                          .text_color(t.negative)
                          .child("Load macros for formulas: " + *refused));

    ui::Div editor = ui::div();
    // An existing editor keeps the family it was made with, so the area around it uses the stored
    // name and not the current setting; the two can differ once the setting has changed. The
    // current setting applies only while there is no editor.
    editor.id("macro-editor").flex_col().size_full().overflow_hidden().font_family(
        m.script_editor ? m.script_font_family : mono_family(app));
    if (m.script_input) {
        const ui::Entity<widgets::CodeInput> input = *m.script_input;
        ui::Div area = ui::div();
        // The listener keeps its own handle to the input, since it runs after this call has
        // returned. Moves with a button held, as in a drag selection, ask for no help.
        area.flex_1().min_h(px(0)).overflow_hidden().on_mouse_move([input](const ui::MouseMoveEvent& ev, ui::Window&, ui::App& a) {
            // The pointer over the script asks for the help under it.
            if (ev.pressed_button) return;
            input.update(a, [&](widgets::CodeInput& in, ui::Context<widgets::CodeInput>& icx) {
                in.request_hover(in.offset_at(ev.position), icx);
            });
        });
        // The full editor is shown when there is one, otherwise the bare text input. The hover
        // request above goes to the input in both cases, because it is the one that maps a
        // position to a text offset.
        editor.child(area.child(m.script_editor ? ui::into_any(ui::view(*m.script_editor)) : ui::into_any(ui::view(input))));
    }

    // The log follows its end while the end was shown, so the last line of
    // a failed run ("Aborted: …") stays in sight. Only the lines in view are
    // built: a runaway loop can log millions of lines within its time limit.
    if (!m.output_list) {
        // The list is made once and keeps this row builder across frames, so the builder must not
        // hold references to this call's locals. It looks the lines up through the weak handle
        // each time a row is built; a strong handle would form a cycle, as the app owns the list
        // through its macro state.
        m.output_list.emplace(0, 16.0f, [self](size_t index, ui::Window&, ui::App& a) -> ui::AnyElement {
            const std::optional<ui::Entity<VantorApp>> app_state = self.upgrade();
            const std::vector<std::string>* lines = app_state ? &app_state->read().macros.output : nullptr;
            static const std::string kNone;
            // The index is checked against the present log, because the list's count is only
            // brought in line below and may be stale. The static empty string lets both branches
            // yield a reference, so a long line is not copied here.
            const std::string& text = lines && index < lines->size() ? (*lines)[index] : kNone;
            return render_macro_output_line(text, index, theme_of(a));
        });
    }
    ui::ListState& list = *m.output_list;
    // With both counts unchanged the list is left alone, which keeps the reader's scroll position
    // from frame to frame. The second test also catches a list whose own count differs from the
    // log.
    if (m.output.size() != m.output_followed || list.item_count() != m.output.size()) {
        // This has to be read before the list changes: added rows raise the maximum offset, so a
        // view that stood at the end would no longer seem to be there. Half a pixel of slack
        // absorbs rounding.
        const bool at_end = list.scroll_offset() >= list.max_scroll_offset() - 0.5f;
        // A shorter log means that its lines were replaced, so the list starts over. Growth only
        // appends: from 100 to 130 lines, splice(100, 0, 30) removes nothing and adds 30 rows
        // after the old ones.
        if (m.output.size() < list.item_count()) list.reset(m.output.size());
        else list.splice(list.item_count(), 0, m.output.size() - list.item_count());
        // A log that shrank is shown from its end even if the reader had scrolled up: after 130
        // lines, a new log of 3 reveals row 2. A log that only grew moves the view just when it
        // stood at the end. The test for an empty log is needed because size() - 1 would wrap
        // around to a huge index.
        if ((m.output.size() < m.output_followed || at_end) && !m.output.empty())
            list.scroll_to_reveal_item(m.output.size() - 1);
        m.output_followed = m.output.size();
    }
    ui::List listed = ui::list(list);
    listed.id("macro-output-lines").size_full();
    ui::Div lines = ui::div();
    // The zero minimum height lets this box shrink below its content, so that the list scrolls
    // inside the split instead of stretching it.
    lines.flex_col().flex_1().min_h(px(0)).padding_x(px(0.75f * rem)).child(std::move(listed));
    ui::Div output = ui::div();
    output.id("macro-output")
        .flex_col()
        .size_full()
        .border_t(1)
        .border_color(t.border_subtle)
        .bg(t.bg_app)
        .overflow_hidden()
        .child(ui::div()
                   .flex_shrink_0()
                   .padding_x(px(0.75f * rem))
                   .padding_y(px(4))
                   .text_size(px(10.5f))
                   .font_weight(600)
                   .text_color(t.text_muted)
                   .child("OUTPUT"))
        .child(std::move(lines));

    ui::Div panel = ui::div();
    // The relative position makes the panel the frame that the absolutely placed question overlay
    // fills, toolbar included.
    panel.id("macro-panel")
        .relative()
        .flex_col()
        .flex_1()
        .min_h(px(0))
        .text_color(t.text_primary)
        .child(std::move(toolbar))
        .child(ui::div().flex_1().min_h(px(0)).child(widgets::v_resizable("macro-v-split")
                                                          .fill(0)
                                                          .panel(std::move(editor), 300, 100)
                                                          .panel(std::move(output), 120, 60, 400)
                                                          .into_any()));

    // The box is present exactly while a question is pending; its buttons send the answer, and it
    // goes once the question is cleared from the state.
    if (m.question) {
        ui::Div cancel = ui::div();
        cancel.id("macro-ask-cancel")
            .h(px(28))
            .padding_x(px(12))
            .rounded(4)
            .flex()
            .items_center()
            .cursor_pointer()
            .text_size(px(text_size))
            .text_color(t.text_muted)
            .border(1)
            .border_color(t.border_subtle)
            .hover([c = t.border_subtle](ui::StyleRefiner& r) { r.bg(c); })
            .child("Cancel")
            .on_mouse_down(ui::MouseButton::Left, answer(self, false));
        ui::Div ok = ui::div();
        ok.id("macro-ask-ok")
            .h(px(28))
            .padding_x(px(12))
            .rounded(4)
            .flex()
            .items_center()
            .cursor_pointer()
            .text_size(px(text_size))
            .bg(t.accent)
            .text_color(t.text_primary)
            .hover([](ui::StyleRefiner& r) { r.opacity(0.85f); })
            .child("OK")
            .on_mouse_down(ui::MouseButton::Left, answer(self, true));
        // Added after the toolbar and the split, so it is drawn over them. It occludes what lies
        // beneath, so Run and the script take no mouse input while the script waits for its
        // answer.
        panel.child(ui::div()
                        .id("macro-ask-overlay")
                        .absolute()
                        .inset(px(0))
                        .flex()
                        .items_center()
                        .justify_center()
                        .bg(ui::hsla(0, 0, 0, 0.4f))
                        .occlude()
                        .child(ui::div()
                                   .id("macro-question")
                                   .w(px(360))
                                   .flex_col()
                                   .gap(px(12))
                                   .p(px(rem))
                                   .rounded(0.75f * rem)
                                   .bg(t.bg_panel)
                                   .border(1)
                                   .border_color(t.border_subtle)
                                   .child(ui::div()
                                              .text_size(px(text_size))
                                              .text_color(t.text_primary)
                                              .child(m.question->prompt))
                                   .child(ui::div()
                                              .flex_row()
                                              .gap(px(8))
                                              .justify_end()
                                              .child(std::move(cancel))
                                              .child(std::move(ok)))));
    }
    return std::move(panel).into_any();
}

}  // namespace vantorix
