// The application's main window drawn offscreen at 1280 x 800, as the
// window benchmarks meet it: the default settings with the light theme, the
// default key bindings, a quit that does nothing, and a home folder of its
// own in the temporary folder for the recent projects and settings.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "src/actions/default_keys.h"
#include "src/app/app_windows.h"
#include "src/core/actions.h"

namespace bench_window {

struct OffscreenWindow {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::shared_ptr<vantorix::AppWindow> main;

    // `name` names the home folder: "vx-bench-<name>-<pid>".
    explicit OffscreenWindow(const std::string& name) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::filesystem::path home =
            std::filesystem::temp_directory_path() / ("vx-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        vantorix::ensure_actions_registered(app);
        (void)vantorix::bind_default_keys(app);
        configs::Config c = configs::Config::defaults();
        c.apply_system_theme(false);
        configs::install_config(app, std::move(c));
        vantorix::AppWindows::of(app).set_opener(
            [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
        ui::set_quit_handler(app, [] {});
        main = vantorix::AppWindows::of(app).open(app);
        settle();
    }
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;
    ~OffscreenWindow() { vantorix::AppWindows::of(app).clear(); }

    ui::TestWindow& win() { return static_cast<ui::TestWindow&>(*main->window); }
    // Runs the window until it is idle, then paints its frame.
    void settle() {
        for (int i = 0; i < 50 && dispatcher->run_until_parked(); ++i) {
        }
        win().draw();
    }
    // The sheet of the first pane's tab at `index`.
    vantorix::SheetHandle tab_sheet(size_t index) { return *main->state.read().workspace.panes[0].tabs[index].sheet(); }
};

}  // namespace bench_window
