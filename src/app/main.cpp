// The program entry: reads the command line, installs the logger, and
// either answers --server or starts the desktop application with its
// configuration, the desktop's colour scheme and the assistant
// registrations. After the event loop it ends cleanly: windows and their
// root objects (macro threads, query databases, a hosted server) first,
// the last saves of stopped servers, then the shared
// runtime's workers, then the UI.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "icons/icon_assets.h"
#include "platform/core/log.h"
#include "platform/ui/app.h"
#include "platform/ui/executor.h"
#include "platform/ui/window.h"
#include "src/app/app_windows.h"
#include "src/app/embedded_server.h"
#include "src/app/headless_server.h"
#include "src/app/launch.h"
#include "src/app/launch_options.h"
#include "src/app/startup.h"
#include "src/core/workspace_runtime.h"

namespace {

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

int run_desktop(const vantorix::LaunchOptions&) {
    if (!has_display()) {
        std::fprintf(stderr, "vantorix: no display found (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)\n");
        return 1;
    }
    vantorix::StartupConfig startup = vantorix::load_startup_config();
    configs::Config config = std::move(startup.config);
    vantorix::sync_assistant_registrations(config);

    ui::ensure_platform();
    int status = 0;
    {
        ui::App app(ui::make_qt_dispatcher(2));
        icons::IconAssets::install(app.assets());
        vantorix::Launched launched = vantorix::on_launch(std::move(config), app, std::move(startup.problem));
        status = ui::run_event_loop();
        launched.handlers.clear();
        vantorix::AppWindows::of(app).clear();
        // A hosted server stopped with its window leaves its last save on a
        // thread of its own: the edits since the last autosave are written
        // before the process ends.
        vantorix::join_server_flushes();
        if (app.has_global<vantorix::SharedRuntime>()) app.global<vantorix::SharedRuntime>()->shutdown();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    auto args = vantorix::arguments_as_text(argc, argv);
    if (!args) {
        std::fprintf(stderr, "%s\n", args.message().c_str());
        return vantorix::kExitBadArgument;
    }
    auto parsed = vantorix::parse_launch_options(*args);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.message().c_str());
        return vantorix::kExitMissingValue;
    }
    const vantorix::LaunchOptions options = std::move(*parsed);
    platform::log::set_level(vantorix::log_level_for(options));
    // Standard output and error may go to a reader that goes away (a log
    // pipe, a pager the user quits): a write there fails and is dropped,
    // rather than ending the process with its unsaved work and a server's
    // last save.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.server) {
        const int status = vantorix::run_headless_server(options, vantorix::collab_serve);
        std::fflush(stderr);
        return status;
    }
    return run_desktop(options);
}
