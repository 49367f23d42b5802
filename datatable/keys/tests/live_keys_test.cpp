// Real Qt key events reach the grid's bindings: Ctrl+Shift+4 arrives as
// "$" with Shift held and applies the currency format; the Scroll Lock key
// toggles the grid's scroll lock.
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/model/sheet_format.h"
#include "datatable/tests/live_sheet_window.h"

#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace datatable {
namespace {

TEST(LiveKeys, QtControlShiftFourAppliesTheCurrencyFormat) {
    testing::LiveSheetWindow live(1, 1);
    QWindow* native = live.native;
    ASSERT_NE(native, nullptr);
    QKeyEvent dollar(QEvent::KeyPress, Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, "$");
    QCoreApplication::sendEvent(native, &dollar);
    const DataTable& t = live.sheet.read();
    const uint16_t id = effective_style_id(t.format, 1, 1);
    ASSERT_NE(id, 0) << "the cell got a style";
    const sheetcore::Style* s = t.format.style_sheet->style(id);
    ASSERT_TRUE(s);
    EXPECT_NE(s->number_format, 0) << "a currency format, not General";
    EXPECT_EQ(t.edit.edit_mode, EditMode::Idle) << "no editor opened on the typed $";
}

// Scroll Lock pressed on the keyboard: Right then scrolls the view a column
// instead of moving the cursor; pressed again, Right moves the cursor.
TEST(LiveKeys, QtScrollLockKeyMakesTheArrowsScroll) {
    testing::LiveSheetWindow live(1, 1);
    QWindow* native = live.native;
    ASSERT_NE(native, nullptr);
    auto send = [&](int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(native, &press);
    };
    send(Qt::Key_ScrollLock);
    ASSERT_TRUE(live.sheet.read().keys.scroll_lock);
    send(Qt::Key_Right);
    EXPECT_EQ(live.sheet.read().view.cursor, (Cell{1, 1})) << "the view scrolls instead";
    EXPECT_FLOAT_EQ(live.sheet.read().view.scroll_offset[0], 80.0f);
    send(Qt::Key_ScrollLock);
    EXPECT_FALSE(live.sheet.read().keys.scroll_lock);
    send(Qt::Key_Right);
    EXPECT_EQ(live.sheet.read().view.cursor, (Cell{1, 2}));
}

// With vim mode on, the letters real Qt key events type are vim's keys:
// "j" moves the cursor down and types nothing, "i" opens the editor on the
// cell's own text without an "i" in it, and Escape commits what was typed.
TEST(LiveKeys, QtLettersAreVimKeysWithVimModeOn) {
    testing::LiveSheetWindow live(1, 1);
    QWindow* native = live.native;
    ASSERT_NE(native, nullptr);
    configs::Config config = configs::Config::defaults();
    config.spreadsheet_vim_mode = true;
    configs::install_config(live.app, std::move(config));
    live.sheet.update(live.app, [](DataTable& t, ui::Context<DataTable>&) {
        ASSERT_FALSE(enter_cell_text(t, 2, 1, "ab"));
    });
    auto send = [&](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(native, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(native, &release);
    };
    send(Qt::Key_J, "j");
    EXPECT_EQ(live.sheet.read().view.cursor, (Cell{2, 1}));
    EXPECT_EQ(live.sheet.read().edit.edit_mode, EditMode::Idle) << "j typed nothing";
    send(Qt::Key_I, "i");
    ASSERT_EQ(live.sheet.read().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(live.sheet.read().edit.edit_buffer, "ab");
    send(Qt::Key_X, "x");
    EXPECT_EQ(live.sheet.read().edit.edit_buffer, "abx");
    send(Qt::Key_Escape, QString());
    EXPECT_EQ(live.sheet.read().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(live.sheet.read().cell_input_text(2, 1), "abx");
}

}  // namespace
}  // namespace datatable
