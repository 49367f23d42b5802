// Opening a large project in a live window over the Qt event loop (the
// offscreen platform): the window goes on painting while the file is read
// and its sheets are restored on a worker, and the status row says what is
// being opened until the project replaces the old one.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "platform/ui/probe.h"
#include "sheetcore/color.h"
#include "platform/ui/window.h"
#include "src/app/app_windows.h"
#include "src/core/actions.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

// A project of one sheet "Big" holding rows x cols texts.
projectdef::Project big_project(uint64_t rows, uint64_t cols) {
    projectdef::Project p = projectdef::Project::single_sheet("big.vantor");
    p.name = "Big";
    p.sheets.clear();
    p.tabs.clear();
    projectdef::ProjectSheet s;
    for (uint64_t c = 0; c < cols; ++c) s.column_names.push_back(sheetcore::column_letters(c));
    s.rows.reserve(rows);
    for (uint64_t r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        row.reserve(cols);
        for (uint64_t c = 0; c < cols; ++c) row.push_back(c % 2 ? std::to_string(r * cols + c) : "text " + std::to_string(r));
        s.rows.push_back(std::move(row));
    }
    p.sheets.push_back(std::move(s));
    projectdef::TabMeta meta;
    meta.name = "Big";
    meta.sheet_index = 0;
    p.tabs.push_back(meta);
    return p;
}

// The probe's records of painted frames: per frame, whether the status row
// shows `status` and whether the tab strip's first tab is `tab`.
struct PaintedFrames {
    int with_status_before_tab = 0;
    int with_tab = 0;
};
PaintedFrames read_probe(const std::filesystem::path& probe, const std::string& status, const std::string& tab) {
    PaintedFrames out;
    std::ifstream in(probe);
    std::string line;
    bool has_status = false, has_tab = false;
    while (std::getline(in, line)) {
        if (line.rfind("frame ", 0) == 0) {
            has_status = has_tab = false;
        } else if (line.rfind("frame-end ", 0) == 0) {
            if (has_tab) ++out.with_tab;
            else if (has_status) ++out.with_status_before_tab;
        } else if (line.rfind("status-inline ", 0) == 0 && line.find(status) != std::string::npos) {
            has_status = true;
        } else if (line.rfind("ptab-0-0 ", 0) == 0 && line.size() >= tab.size() &&
                   line.compare(line.size() - tab.size(), tab.size(), tab) == 0) {
            has_tab = true;
        }
    }
    return out;
}

TEST(ProjectOpenLive, FramesArePaintedWhileALargeProjectLoads) {
    TestFolder home{"vx-live-home-"};
    TestFolder folder{"vx-live-files-"};
    const std::filesystem::path probe = folder.path / "probe.txt";
    // The probe opens its file at the first live frame of the process.
    // HOME (the recent projects land there) and the probe, put back
    // however the test ends; programs started later inherit neither.
    struct Environment {
        bool own_probe = !std::getenv("VANTORIX_UI_PROBE");
        std::optional<std::string> old_home;
        ~Environment() {
            if (old_home) ::setenv("HOME", old_home->c_str(), 1);
            if (own_probe) ::unsetenv("VANTORIX_UI_PROBE");
        }
    } environment;
    if (environment.own_probe) ::setenv("VANTORIX_UI_PROBE", probe.c_str(), 1);
    const std::filesystem::path probe_file = std::getenv("VANTORIX_UI_PROBE");
    if (const char* h = std::getenv("HOME")) environment.old_home = h;
    ::setenv("HOME", home.path.c_str(), 1);

    // 40,000 rows of 10 texts: long enough to read and restore that a
    // window that waited for it would miss many frames.
    const std::filesystem::path path = folder.path / "big.vantor";
    save_fixture(big_project(40'000, 10), path);
    if (HasFatalFailure()) return;

    ui::ensure_platform();
    {
        ui::App app(ui::make_qt_dispatcher(2));
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        configs::Config config = configs::Config::defaults();
        config.apply_system_theme(false);
        configs::install_config(app, std::move(config));
        ui::WindowOptions options;
        options.force_raster = true;
        AppWindows::of(app).set_opener([options](ui::App& a) { return ui::open_window(a, options); });
        ui::set_quit_handler(app, [] {});
        struct CloseWindows {
            ui::App& app;
            ~CloseWindows() { AppWindows::of(app).clear(); }
        } close_windows{app};
        std::shared_ptr<AppWindow> main = AppWindows::of(app).open(app);
        ASSERT_TRUE(main);
        ASSERT_TRUE(ui::probe_enabled()) << "the probe was switched off before this test";
        const auto first_tab = [&] { return main->state.read().workspace.panes.at(0).tabs.at(0).name; };
        ASSERT_TRUE(ui::pump_events_until([&] { return !main->window->dirty(); }, std::chrono::seconds(10)));
        ASSERT_EQ(first_tab(), "Sheet 1");

        main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(path, std::nullopt, cx); });
        ASSERT_TRUE(ui::pump_events_until([&] { return first_tab() == "Big"; }, std::chrono::seconds(60)));
        // A painted frame of the applied project.
        ASSERT_TRUE(ui::pump_events_until([&] { return read_probe(probe_file, "", "Big").with_tab > 0; },
                                          std::chrono::seconds(10)));
        const PaintedFrames painted = read_probe(probe_file, "Opening big.vantor\u2026", "Big");
        EXPECT_GE(painted.with_status_before_tab, 3)
            << "frames painted with the opening's status while the project loaded";
        EXPECT_FALSE(main->state.read().chrome.status_message) << "the status goes with the applied project";
        EXPECT_EQ(main->state.read().workspace.active_tab()->sheet()->read().cell_input_text(39'999, 1), "399991");
    }
}

}  // namespace
}  // namespace vantorix::testing
