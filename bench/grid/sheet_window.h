// One sheet in an offscreen test window, as the grid benchmarks draw it:
// the built-in theme whatever the user's folder holds, the sheet filling
// the window, one frame drawn before the first measurement.
// Run with QT_QPA_PLATFORM=offscreen (set here unless the caller chose).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "platform/ui/window.h"

namespace bench_grid {

struct SheetWindow {
    // `focused`: the sheet holds the keyboard focus, as after a click.
    explicit SheetWindow(ui::Size size = {1280, 800}, bool focused = true) : window{app, size} {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::ensure_platform();
        configs::Config c = configs::Config::defaults();
        c.allow_builtin_override = false;
        c.apply_system_theme(false);
        configs::install_config(app, std::move(c));
        sheet = app.new_entity<datatable::DataTable>(datatable::DataTable::create);
        ui::Entity<datatable::DataTable> s = sheet;
        window.set_root(
            [s](ui::Window&, ui::App&) { return ui::div().size_full().flex_row().child(ui::view(s)).into_any(); });
        window.draw();
        if (focused) window.focus(sheet.read().frame.focus_handle);
    }
    // Runs the work queued by the last change, then draws a frame.
    void frame() {
        dispatcher->run_until_parked();
        window.refresh();
        benchmark::DoNotOptimize(window.draw());
    }
    template <class F>
    void change(F f) {
        sheet.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) { f(t); });
    }
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow window;
    ui::Entity<datatable::DataTable> sheet;
};

}  // namespace bench_grid
