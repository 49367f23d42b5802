// BM_SettingsFrame: render, layout and paint of the settings window (700 ×
// 560, offscreen) on its Collaboration page with the collaboration-server
// switch on: four info rows and the bind-address select, whose choices
// enumerate the interfaces (getifaddrs) on every frame. In ms against the
// 16.7 ms frame budget. BM_SettingValueInvite: µs per
// setting_value("collab.server_invite"), which reads tokens.json and learns
// the LAN address. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "configs/config_global.h"
#include "configs/setting_values.h"
#include "icons/icon_assets.h"
#include "src/app/app_windows.h"
#include "src/core/actions.h"
#include "src/dialogs/settings_window.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One frame at 60 Hz. The budget_ratio counter divides by it, so a value below 1 means the frame
// fits.
constexpr double kFrameBudgetMs = 16.7;

// A served folder with an editor token, under a private HOME.
struct ServedFolder {
    // The process id keeps benchmark processes running side by side apart. Two of these objects in
    // one process would share the path, and the first to be destroyed would delete the other's
    // files, so their lifetimes must not overlap.
    fs::path home = fs::temp_directory_path() / ("vx-bench-settings-" + std::to_string(::getpid()));
    ServedFolder() {
        fs::create_directories(home / "share");
        ::setenv("HOME", home.c_str(), 1);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. Both benchmarks look for the editor's key e-1, so the key must change
        // together with those checks.
        std::ofstream(home / "share" / "tokens.json")
            << R"({"v-1": {"user_id": "u1", "display_name": "Viewer", "role": "viewer"},)"
               R"( "e-1": {"user_id": "u2", "display_name": "Editor", "role": "editor"}})";
    }
    ~ServedFolder() {
        std::error_code ec;
        // The error_code form reports failure without throwing, since an exception leaving a
        // destructor would end the process.
        fs::remove_all(home, ec);
    }
    std::string share() const { return (home / "share").string(); }
};

// Member order matters. The folder comes first, so HOME points at it before the app exists, and it
// is destroyed last, after the window, the app and the dispatcher.
struct Settings {
    ServedFolder folder;
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::shared_ptr<AppWindow> main;
    Settings() {
        // The final 0 keeps a platform already chosen in the environment. The variable has to be
        // set before the platform starts on the next line.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        configs::Config c = configs::Config::defaults();
        c.apply_system_theme(false);
        c.collab.server_home = folder.share();
        c.collab.server_enabled = true;
        // The configuration goes in before any window opens, so the settings page is drawn with
        // the server already switched on.
        configs::install_config(app, std::move(c));
        // Both openers hand out test windows, the main one here and the settings one below. The
        // cast in win() relies on the second.
        AppWindows::of(app).set_opener([](ui::App& a) -> std::unique_ptr<ui::Window> {
            return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800});
        });
        ui::set_quit_handler(app, [] {});
        main = AppWindows::of(app).open(app);
        main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) {
            open_settings_window(app, a, [](ui::App& ap, const ui::WindowOptions& o) -> std::unique_ptr<ui::Window> {
                return std::make_unique<ui::TestWindow>(ap, o.size);
            });
        });
        dispatcher->run_until_parked();
        // The navigation item is looked up by its drawn bounds, so the pending work has to finish
        // and a frame has to be drawn before the click can be aimed at its middle.
        win().draw();
        // The Collaboration page.
        const ui::Bounds nav = *win().bounds("vantor-settings-nav-1");
        win().simulate_click({nav.left() + nav.width() / 2, nav.top() + nav.height() / 2});
        dispatcher->run_until_parked();
        win().draw();
        win().draw();
    }
    // The windows are cleared in the destructor body, while the app they belong to is still alive.
    ~Settings() { AppWindows::of(app).clear(); }
    ui::TestWindow& win() { return static_cast<ui::TestWindow&>(*main->state.read().chrome.settings_window); }
};

void BM_SettingsFrame(benchmark::State& state) {
    Settings s;
    // Checked before timing, so that a failed click does not end up measuring another page. The
    // comparison with e-1 also shows that the token was read from the folder's file.
    if (!s.win().bounds("settings-bind-addr") || !s.win().bounds("settings-info-collab.server_token") ||
        s.win().text("settings-info-collab.server_token") != "e-1") {
        state.SkipWithError("the Collaboration page does not show the server's rows");
        return;
    }
    double ns = 0;
    long frames = 0;
    for (auto _ : state) {
        s.win().refresh();
        // Only draw() lies between the two clock readings. The refresh before it counts towards
        // the library's own time but not towards ms_per_frame.
        const auto t0 = Clock::now();
        s.win().draw();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++frames;
    }
    // For example, 334,000,000 ns over 100 frames is 3.34 ms a frame, a budget_ratio of 0.2.
    const double ms = ns / 1e6 / static_cast<double>(frames);
    state.counters["ms_per_frame"] = ms;
    state.counters["budget_ratio"] = ms / kFrameBudgetMs;
}
BENCHMARK(BM_SettingsFrame)->Unit(benchmark::kMillisecond);

void BM_SettingValueInvite(benchmark::State& state) {
    // No app or window is needed here, as the value is computed from the configuration alone. The
    // folder must outlive the loop because each call works from its files.
    ServedFolder folder;
    configs::Config c = configs::Config::defaults();
    c.collab.server_home = folder.share();
    double ns = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::string link = configs::setting_value(c, "collab.server_invite");
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(link);
        ++runs;
        // The check comes after the clock has been read, so it adds nothing to us_per_value.
        if (!link.ends_with("/#e-1")) state.SkipWithError("no invite link");
    }
    state.counters["us_per_value"] = ns / 1e3 / static_cast<double>(runs);
}
BENCHMARK(BM_SettingValueInvite)->Unit(benchmark::kMicrosecond);

}  // namespace
