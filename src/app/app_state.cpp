// The window root object's constructor and its view operations: finding
// sheets, keeping the formula bars in step, the plot theme and the Errors tab.
#include "src/app/app_state.h"
#include "src/project/new_project.h"
#include "src/bars/plot_builder_input.h"
#include "src/plots/plot_render.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "configs/config_global.h"
#include "plotdsl/geo/user_geo.h"
#include "projectdef/recent.h"
#include "src/core/actions.h"

namespace vantorix {

namespace {

// Fatal start-up failures end the process with their message.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

std::shared_ptr<QueryConnection> open_query_conn() {
    auto db = platform::duck::Database::open();
    if (!db) fatal("Failed to open DuckDB connection for query_conn: " + db.message());
    auto con = platform::duck::Connection::open(*db);
    if (!con) fatal("Failed to open DuckDB connection for query_conn: " + con.message());
    return std::shared_ptr<QueryConnection>(new QueryConnection{{}, std::move(*db), std::move(*con)});
}

ui::Task<void> auto_save_loop(ui::WeakEntity<VantorApp> self, ui::App& app) {
    for (;;) {
        co_await app.foreground().timer(std::chrono::seconds(5));
        if (!self.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.auto_save_tick(cx); })) co_return;
    }
}

}  // namespace

VantorApp VantorApp::create(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    ensure_actions_registered(app);
    register_sql_bar_bindings(app);
    // The user's map boundary files, read once per process while the first
    // window is built.
    plotdsl::geo::preload_user_geo_sets();

    VantorApp state;
    auto bar = app.new_entity<FxBar>(FxBar::create);
    SheetHandle sheet = new_sheet(app);
    bar.update(app, [&](FxBar& b, ui::Context<FxBar>& bcx) { b.set_table(sheet, bcx); });
    state.bars.fx_bars.push_back(bar);

    state.workspace = first_sheet_workspace(sheet);

    state.project.project_id = uuid_v4();
    state.project.recent_projects = projectdef::load_recent_projects();

    auto runner = javascript::macros::MacroRunner::spawn();
    if (!runner) fatal("failed to spawn macro thread: " + runner.message());
    state.macros.runner = std::move(*runner);
    state.query.query_conn = open_query_conn();

    state.watch_sheet(sheet, cx);
    // The keyboard starts on the first sheet's grid: typing before any
    // click fills A1.
    state.focus_active_sheet = true;
    // Papers drawing from a sheet follow its edits and its plots' sources.
    state.observer_hooks.refresh_papers_using_sheet = [](VantorApp& a, const std::string& name, ui::Context<VantorApp>& acx) {
        a.refresh_papers_using_sheet(name, acx);
    };
    state.plot_editor.refresh_papers = state.observer_hooks.refresh_papers_using_sheet;
    state.project.auto_save_task = cx.spawn(auto_save_loop);
    state.refresh_file_tree(cx);
    init_format_bar(state, cx);
    install_plot_builder_inputs(state);
    ui::WeakEntity<VantorApp> self = cx.weak_entity();
    // A pool task that threw reaches the user on the first window, which is
    // the one whose closing ends the program.
    if (!app.background().has_failure_handler()) {
        app.background().set_failure_handler([self, &app](const ui::BackgroundFailure& failure) {
            self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
                a.notify(NotificationKind::Error, fmt::format("Background task '{}' failed", failure.task),
                         failure.what, acx);
                acx.notify();
            });
        });
    }
    state.config_observer = configs::observe_config(app, [self, &app] {
        self.update(app, [](VantorApp& a, ui::Context<VantorApp>& acx) { a.on_config_changed(acx); });
    });
    if (app.has_global<configs::Config>() && configs::current_config(app).ai.mcp_enabled) state.launch_mcp_server(cx);
    // The hosting rules' first look: sharing is off after every start, so
    // this only records the settings (another window's server, if any,
    // stays that window's).
    if (app.has_global<configs::Config>())
        state.hosting.applied_hosting = HostingSettings::from(configs::current_config(app).collab);
    return state;
}

std::optional<SheetHandle> VantorApp::active_sheet() const {
    const Tab* tab = workspace.active_tab();
    if (!tab || !tab->sheet()) return std::nullopt;
    return *tab->sheet();
}

std::optional<SheetHandle> VantorApp::find_sheet_by_name(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.name == name && tab.sheet()) return *tab.sheet();
    return std::nullopt;
}

std::optional<SheetHandle> VantorApp::sheet_by_name(std::string_view name) const {
    if (auto found = find_sheet_by_name(name)) return found;
    return active_sheet();
}

void VantorApp::sync_fx_bars(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const size_t panes = workspace.panes.size();
    while (bars.fx_bars.size() < panes) bars.fx_bars.push_back(app.new_entity<FxBar>(FxBar::create));
    bars.fx_bars.resize(panes);
    for (size_t i = 0; i < panes; ++i) {
        const Pane& pane = workspace.panes[i];
        std::optional<SheetHandle> sheet;
        if (pane.active < pane.tabs.size() && pane.tabs[pane.active].sheet()) sheet = *pane.tabs[pane.active].sheet();
        bars.fx_bars[i].update(app, [&](FxBar& bar, ui::Context<FxBar>& bcx) { bar.set_table(sheet, bcx); });
    }
}

void VantorApp::apply_plot_theme(ui::Context<VantorApp>& cx) {
    // The resolved plot theme comes from the configuration; each sheet with
    // plots keeps its copy in its plot refresh, installed again here, and
    // its plots redraw with it.
    const std::shared_ptr<const PlotThemeSetting> theme = plot_theme_setting(cx.app());
    std::vector<SheetHandle> sheets;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.sheet()) sheets.push_back(*tab.sheet());
    for (const Tab& tab : workspace.closed_tabs)
        if (tab.sheet()) sheets.push_back(*tab.sheet());
    for (const SheetHandle& sheet : sheets)
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            if (!t.recalc.refresh_plots && t.plots.list.empty()) return;
            t.recalc.refresh_plots = embedded_plot_refresh(theme);
            t.recalc.refresh_plots(t);
            scx.notify();
        });
    // The Papers showing plots draw them again too.
    std::vector<ui::Entity<TypstTab>> papers_with_plots;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const ui::Entity<TypstTab>* paper = tab.paper()) {
                const TypstTab& t = paper->read();
                const std::string text = t.editor ? t.editor->read().text() : t.text;
                if (text.find("#plot(") != std::string::npos &&
                    std::find(papers_with_plots.begin(), papers_with_plots.end(), *paper) == papers_with_plots.end())
                    papers_with_plots.push_back(*paper);
            }
    for (const ui::Entity<TypstTab>& paper : papers_with_plots) schedule_paper_refresh(paper, cx);
    cx.notify();
}

void VantorApp::show_error(std::string message, ui::Context<VantorApp>& cx) {
    notify(NotificationKind::Error, std::move(message), std::nullopt, cx);
    const size_t pane_before = workspace.active_pane;
    for (size_t p = 0; p < workspace.panes.size(); ++p) {
        Pane& pane = workspace.panes[p];
        for (size_t i = 0; i < pane.tabs.size(); ++i) {
            if (!std::holds_alternative<tab_kind::Errors>(pane.tabs[i].kind)) continue;
            workspace.active_pane = p;
            pane.active = i;
            sync_fx_bars(cx);
            cx.notify();
            return;
        }
    }
    Tab errors;
    errors.kind = tab_kind::Errors{};
    errors.name = "Errors";
    errors.id = workspace.take_tab_id();
    errors.category = TabCategory::Errors;
    workspace.tab_names.insert("Errors", errors.id);
    Pane& pane = workspace.panes[pane_before];
    pane.tabs.push_back(std::move(errors));
    pane.active = pane.tabs.size() - 1;
    sync_fx_bars(cx);
    refresh_file_tree(cx);
    cx.notify();
}

}  // namespace vantorix
