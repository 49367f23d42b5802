// A sheet alone in an offscreen live window on Qt's dispatcher, with the
// grid's key bindings: the cursor placed, one frame drawn, the keyboard focus
// on the grid, and the native window that Qt's own events are sent to.
#pragma once

#include "datatable/data_table.h"
#include "datatable/keys/grid_keys.h"

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/window.h"

#include <QWindow>

#include <cstdint>
#include <memory>

namespace datatable::testing {

struct LiveSheetWindow {
    LiveSheetWindow(uint64_t row, uint64_t col) {
        bind_grid_keys(app.keymap());
        ui::WindowOptions options;
        options.size = {640, 400};
        options.force_raster = true;
        window = ui::open_window(app, options);
        sheet = app.new_entity<DataTable>(DataTable::create);
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.select_cell(row, col, false); });
        window->set_root(
            [s = sheet](ui::Window&, ui::App&) { return ui::div().size_full().flex_row().child(ui::view(s)).into_any(); });
        ui::capture_window(*window);  // draws a frame
        window->focus(sheet.read().frame.focus_handle);
        native = ui::detail::native_window(*window);
    }

    // The Qt application object comes before the app's dispatcher.
    bool platform = (ui::ensure_platform(), true);
    ui::App app{ui::make_qt_dispatcher(1)};
    std::unique_ptr<ui::Window> window;
    ui::Entity<DataTable> sheet;
    QWindow* native = nullptr;  // none: the window did not open natively
};

}  // namespace datatable::testing
