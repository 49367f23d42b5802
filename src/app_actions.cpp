// Action bodies on the root object and their listeners.
#include "src/app_actions.h"

#include "src/actions.h"

namespace vantorix {

namespace {

void new_sheet_body(VantorApp& app, const ui::Action&, ui::Context<VantorApp>& cx) { app.add_sheet_tab(cx); }

void new_paper_body(VantorApp& app, const ui::Action&, ui::Context<VantorApp>& cx) { app.new_paper_tab(cx); }

// Closing the active tab from the menu or a key keeps the tab in the
// project, as "Close" on the tab does; only "Delete" and "Discard" remove
// a sheet for good.
void close_tab_body(VantorApp& app, const ui::Action&, ui::Context<VantorApp>& cx) {
    const Workspace& ws = app.workspace;
    app.close_tab_keep(ws.active_pane, ws.panes[ws.active_pane].active, cx);
}

void next_tab_body(VantorApp& app, const ui::Action&, ui::Context<VantorApp>& cx) { app.select_next_tab(cx); }

void previous_tab_body(VantorApp& app, const ui::Action&, ui::Context<VantorApp>& cx) {
    app.select_previous_tab(cx);
}

// Pairs an action's full name with the function that carries it out.
struct BodyEntry {
    std::string_view name;
    ActionBody body;
};

// Two names may share a body, as NewSheet and NewTab do. A new action needs a row here and its
// name in a list of action_routes(), since the installers below walk those lists.
constexpr BodyEntry kBodies[] = {
    {"zorbel::NewSheet", new_sheet_body},     {"zorbel::NewTab", new_sheet_body},
    {"zorbel::NewTypstTab", new_paper_body},  {"zorbel::CloseTab", close_tab_body},
    {"zorbel::NextTab", next_tab_body},       {"zorbel::PrevTab", previous_tab_body},
};

}  // namespace

// Names must match exactly. An unknown name gives nullptr, which both installers take as "install
// no listener".
ActionBody app_action_body(std::string_view name) {
    for (const BodyEntry& e : kBodies)
        if (e.name == name) return e.body;
    return nullptr;
}

// Returns false without touching the window when the name differs, the phase is not Bubble or
// there is no body. Otherwise the result is that of the update through the weak handle.
bool run_app_action(const ui::Action& action, std::string_view own_name, ui::DispatchPhase phase,
                    const WeakApp& app, ui::App& ui_app, ActionBody body) {
    if (action.name() != own_name || phase != ui::DispatchPhase::Bubble || !body) return false;
    return app.update(ui_app, [&](VantorApp& state, ui::Context<VantorApp>& cx) { body(state, action, cx); });
}

void attach_root_action_listeners(ui::Div& root, const WeakApp& app) {
    for (std::string_view name : action_routes().root_element) {
        ActionBody body = app_action_body(name);
        if (!body) continue;
        // The listener keeps `name` as a view, so the text behind action_routes() must outlive it.
        root.on_action(std::string(name), [app, name, body](const ui::Action& a, ui::Window&, ui::App& ui_app) {
            run_app_action(a, name, ui::DispatchPhase::Bubble, app, ui_app, body);
        });
    }
}

// These actions go to `launch_window`, whichever window is in front. The caller takes over the
// returned subscriptions.
std::vector<ui::Subscription> install_app_wide_handlers(ui::App& ui_app, const WeakApp& launch_window) {
    std::vector<ui::Subscription> out;
    for (std::string_view name : action_routes().app_wide) {
        ActionBody body = app_action_body(name);
        if (!body) continue;
        // Global handlers run after the bubbling pass.
        out.push_back(ui_app.on_action(std::string(name), [launch_window, name, body](const ui::Action& a, ui::App& app) {
            // A global handler is given no phase, so Bubble is passed to get through the check in
            // run_app_action.
            run_app_action(a, name, ui::DispatchPhase::Bubble, launch_window, app, body);
        }));
    }
    return out;
}

}  // namespace vantorix
