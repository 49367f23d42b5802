// The project's unsaved-changes check, saving, the auto-save loop's step and
// the reaction to configuration changes.
#include <chrono>

#include "configs/config_global.h"
#include "src/app_state.h"

namespace vantorix {

bool VantorApp::has_unsaved_changes(ui::App&) const {
    if (project.dirty) return true;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            if (!tab.sheet()) continue;
            auto saved = project.saved_change_counters.find(tab.sheet()->id());
            if (saved == project.saved_change_counters.end() || saved->second != tab.sheet()->read().content.change_counter)
                return true;
        }
    return false;
}

ui::Task<bool> VantorApp::do_save_task(ui::Context<VantorApp>& cx) {
    // Writing project files is not built yet: the save fails, visibly, so
    // nothing that waits for it (the quit prompt) takes it for done.
    notify(NotificationKind::Error, "Saving projects is not available yet", std::nullopt, cx);
    return []() -> ui::Task<bool> { co_return false; }();
}

void VantorApp::auto_save_tick(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const bool enabled = !app.has_global<configs::Config>() || configs::current_config(app).auto_save_enabled;
    if (!enabled || !project.project_path || !has_unsaved_changes(app)) {
        project.dirty_since.reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!project.dirty_since) project.dirty_since = now;
    if (now - *project.dirty_since < std::chrono::seconds(30)) return;
    bool idle = false;
    if (!project.save_in_progress->compare_exchange_strong(idle, true)) return;
    project.dirty_since.reset();
    std::shared_ptr<std::atomic<bool>> flag = project.save_in_progress;
    cx.spawn([flag](ui::WeakEntity<VantorApp> self, ui::App& a) -> ui::Task<void> {
        ui::Task<bool> save;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { save = s.do_save_task(scx); });
        if (save.valid()) co_await std::move(save);
        flag->store(false);
    }).detach();
}

void VantorApp::notify_not_available(std::string_view what, ui::Context<VantorApp>& cx) {
    notify(NotificationKind::Info, std::string(what) + " is not available yet", std::nullopt, cx);
}

void VantorApp::on_config_changed(ui::Context<VantorApp>& cx) {
    // The collaboration server follows its settings here once it is built.
    apply_plot_theme(cx);
    settle_mcp_server(cx);
}

}  // namespace vantorix
