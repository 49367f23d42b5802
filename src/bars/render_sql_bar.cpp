// The least form of the SQL bar: a row with the run button and the button to
// the latest result over the active query tab's editor.
#include <tuple>

#include "configs/config_global.h"
#include "platform/widgets/button.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {
// Marks an app whose keymap holds the bar's bindings.
struct SqlBarBindings {};
}  // namespace

void register_sql_bar_bindings(ui::App& app) {
    if (app.has_global<SqlBarBindings>()) return;
    app.set_global<SqlBarBindings>(SqlBarBindings{});
    ui::Keymap& km = app.keymap();
    // The editor binds Enter and Ctrl+Enter itself; with Shift held the
    // bar's binding is the only match, and the bar's capture listener turns
    // it into a run before the editor would add a line.
    const std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table = {
        {"shift-enter", ui::Action("input::Enter"), kSqlBarContext},
        {"cmd-shift-enter", ui::Action("input::Enter"), kSqlBarContext},
    };
    (void)km.add_bindings(table);
}

ui::AnyElement render_sql_bar(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    using ui::px;
    const WeakApp self = cx.weak_entity();
    configs::ResolvedTheme theme = cx.app().has_global<configs::Config>() ? configs::current_config(cx.app()).theme
                                                                          : configs::default_resolved_theme();
    const float height = state.sql.bar_height > 0 ? state.sql.bar_height : 200.0f;
    QueryTab& tab = state.ensure_query_tab(cx);
    const std::optional<uint64_t> result_tab = tab.result_tab;

    auto button = [&](const char* id, const char* label) {
        ui::Div b = ui::div();
        b.id(id)
            .h(px(24))
            .padding_x(px(10))
            .flex()
            .items_center()
            .rounded(4)
            .cursor_pointer()
            .text_size(px(12))
            .text_color(theme.text_primary)
            .bg(theme.bg_tab)
            .hover([theme](ui::StyleRefiner& r) { r.bg(theme.border_subtle); })
            .child(label);
        return b;
    };
    ui::Div run = button("sql-run-btn", "Run query");
    widgets::make_clickable(run, window, "sql-run-btn", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.run_query(scx);
            scx.notify();
        });
    });
    ui::Div go = button("sql-bar-goto-result", "Go to result sheet");
    widgets::make_clickable(go, window, "sql-bar-goto-result", [self, result_tab](ui::Window&, ui::App& a) {
        if (!result_tab) return;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.go_to_tab_id(*result_tab, scx); });
    });

    ui::Div bar = ui::div();
    bar.id("sql-bar")
        .key_context(kSqlBarContext)
        .flex_col()
        .w_full()
        .h(px(height))
        .flex_shrink_0()
        .bg(theme.bg_panel)
        .border_t(1)
        .border_color(theme.border_subtle)
        .capture_action("input::Enter",
                        [self](const ui::Action&, ui::Window& w, ui::App& a) {
                            if (!w.modifiers().shift) return;
                            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                                s.run_query(scx);
                                scx.notify();
                            });
                            w.stop_propagation();
                        })
        .child(ui::div()
                   .id("sql-bar-toolbar")
                   .flex_row()
                   .items_center()
                   .gap(px(6))
                   .h(px(32))
                   .padding_x(px(8))
                   .flex_shrink_0()
                   .child(std::move(run))
                   .child(std::move(go)))
        .child(ui::div().flex_1().min_h(px(0)).padding_x(px(8)).pb(px(8)).child(ui::view(tab.editor)));
    return std::move(bar).into_any();
}

}  // namespace vantorix
