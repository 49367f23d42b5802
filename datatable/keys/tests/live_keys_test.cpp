// A real Qt key event reaches the grid's bindings: Ctrl+Shift+4 arrives as
// "$" with Shift held and applies the currency format.
#include "datatable/data_table.h"
#include "datatable/keys/grid_keys.h"
#include "datatable/model/sheet_format.h"

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace datatable {
namespace {

TEST(LiveKeys, QtControlShiftFourAppliesTheCurrencyFormat) {
    ui::ensure_platform();
    ui::App app(ui::make_qt_dispatcher(1));
    bind_grid_keys(app.keymap());
    ui::WindowOptions options;
    options.size = {640, 400};
    options.force_raster = true;
    std::unique_ptr<ui::Window> window = ui::open_window(app, options);
    ui::Entity<DataTable> sheet = app.new_entity<DataTable>(DataTable::create);
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.select_cell(1, 1, false); });
    window->set_root([sheet](ui::Window&, ui::App&) { return ui::div().size_full().flex_row().child(ui::view(sheet)).into_any(); });
    ui::capture_window(*window);
    window->focus(sheet.read().frame.focus_handle);
    QWindow* native = ui::detail::native_window(*window);
    ASSERT_NE(native, nullptr);
    QKeyEvent dollar(QEvent::KeyPress, Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, "$");
    QCoreApplication::sendEvent(native, &dollar);
    const DataTable& t = sheet.read();
    const uint16_t id = effective_style_id(t.format, 1, 1);
    ASSERT_NE(id, 0) << "the cell got a style";
    const sheetcore::Style* s = t.format.style_sheet->style(id);
    ASSERT_TRUE(s);
    EXPECT_NE(s->number_format, 0) << "a currency format, not General";
    EXPECT_EQ(t.edit.edit_mode, EditMode::Idle) << "no editor opened on the typed $";
}

}  // namespace
}  // namespace datatable
