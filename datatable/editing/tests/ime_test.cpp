// Input methods on the in-cell editor through Qt's own events on an
// offscreen live window: queries in UTF-16 units over the buffer, the
// composition and its caret, commits, a composition or a typed key on an
// idle active cell opening the editor, text after pointing, refusals and
// the candidate window's rectangle.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/ime.h"
#include "datatable/keys/grid_keys.h"

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRectF>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace datatable {
namespace {

class SheetImeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        bind_grid_keys(app.keymap());
        ui::WindowOptions options;
        options.size = {800, 400};
        options.force_raster = true;
        window = ui::open_window(app, options);
        sheet = app.new_entity<DataTable>(DataTable::create);
        window->set_root(
            [s = sheet](ui::Window&, ui::App&) { return ui::div().size_full().flex_row().child(ui::view(s)).into_any(); });
        draw();
        window->focus(sheet.read().frame.focus_handle);
        draw();
        native = ui::detail::native_window(*window);
        ASSERT_NE(native, nullptr);
    }
    void draw() { ui::capture_window(*window); }
    void change(const std::function<void(DataTable&)>& f) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
        draw();
    }
    const DataTable& t() const { return sheet.read(); }
    void compose(const char* preedit, std::optional<int> caret) {
        QList<QInputMethodEvent::Attribute> attrs;
        if (caret) attrs.push_back({QInputMethodEvent::Cursor, *caret, 1});
        QInputMethodEvent e(QString::fromUtf8(preedit), attrs);
        QCoreApplication::sendEvent(native, &e);
        draw();
    }
    void commit(const char* text) {
        QInputMethodEvent e;
        e.setCommitString(QString::fromUtf8(text));
        QCoreApplication::sendEvent(native, &e);
        draw();
    }
    QVariant query(Qt::InputMethodQuery q) {
        QInputMethodQueryEvent e(q);
        QCoreApplication::sendEvent(native, &e);
        return e.value(q);
    }

    ui::App app{ui::make_qt_dispatcher(1)};
    std::unique_ptr<ui::Window> window;
    ui::Entity<DataTable> sheet;
    QWindow* native = nullptr;
};

const char* const kEmojiText = "a\xF0\x9F\x98\x80" "b";  // 6 bytes, 4 UTF-16 units

TEST_F(SheetImeTest, QueriesCountUtf16UnitsOverTheBuffer) {
    change([](DataTable& t) { t.begin_edit(1, 1, std::string(kEmojiText), false, false); });
    EXPECT_EQ(t().edit.edit_cursor, 6u);
    EXPECT_TRUE(query(Qt::ImEnabled).toBool());
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 4);
    EXPECT_EQ(query(Qt::ImSurroundingText).toString().toStdString(), kEmojiText);
    // The handler speaks bytes; the ranges an input method asks for convert.
    const std::optional<ui::InputState> s = ime_input_state(t());
    ASSERT_TRUE(s);
    ui::Utf16Range adjusted;
    EXPECT_EQ(ui::text_for_utf16_range(s->text, {1, 3}, &adjusted), "\xF0\x9F\x98\x80");
    EXPECT_EQ(adjusted, (ui::Utf16Range{1, 3}));
    EXPECT_EQ(ui::text_for_utf16_range(s->text, {2, 3}, &adjusted), "");
    EXPECT_EQ(adjusted, (ui::Utf16Range{3, 3})) << "a start inside the pair lands after it";
    // A selection reports its ends in units.
    change([](DataTable& t) { t.edit.edit_anchor = 1; });
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 1);
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString().toStdString(), "\xF0\x9F\x98\x80" "b");
    // The candidate window goes to the caret rectangle last painted.
    ASSERT_TRUE(t().edit.editor_bounds);
    const EditorRect r = *t().edit.editor_bounds;
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF(), QRectF(r.x, r.y, r.width, r.height));
}

TEST_F(SheetImeTest, CompositionMarksItsTextAndPlacesTheCaret) {
    change([](DataTable& t) { t.begin_edit(0, 0, std::string("=1+"), false, false); });
    compose("xyz", 1);
    EXPECT_EQ(t().edit.edit_buffer, "=1+xyz");
    ASSERT_TRUE(t().edit.marked_range);
    EXPECT_EQ(*t().edit.marked_range, (std::pair<uint64_t, uint64_t>{3, 6}));
    EXPECT_EQ(t().edit.edit_cursor, 4u) << "after the composition's first character";
    // Queries see the text without the composition.
    EXPECT_EQ(query(Qt::ImSurroundingText).toString().toStdString(), "=1+");
    // An empty pre-edit removes it.
    compose("", std::nullopt);
    EXPECT_EQ(t().edit.edit_buffer, "=1+");
    EXPECT_FALSE(t().edit.marked_range);
    EXPECT_EQ(t().edit.edit_cursor, 3u);
    // A composition grows and is committed in its place.
    compose("\xE3\x81\x8B", std::nullopt);
    commit("\xE5\x8A\xA0");
    EXPECT_EQ(t().edit.edit_buffer, "=1+\xE5\x8A\xA0");
    EXPECT_FALSE(t().edit.marked_range);
    EXPECT_EQ(t().edit.edit_cursor, 6u);
}

TEST_F(SheetImeTest, ACompositionOnTheIdleActiveCellOpensTheEditor) {
    change([](DataTable& t) { t.select_cell(2, 2, false); });
    EXPECT_TRUE(query(Qt::ImEnabled).toBool()) << "the idle active cell takes text";
    compose("ka", std::nullopt);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "ka");
    ASSERT_TRUE(t().edit.marked_range);
    commit("\xE3\x81\x8B");  // か
    EXPECT_EQ(t().edit.edit_buffer, "\xE3\x81\x8B");
    // Committed through the grid's Tab, the cell holds it.
    change([](DataTable& t) { t.tab_key(false, 800); });
    EXPECT_EQ(t().content.cell_texts->at(Cell{2, 2}), "\xE3\x81\x8B");
    EXPECT_EQ(t().view.cursor, (Cell{2, 3}));
    // A committed text alone opens the editor holding it; a typed key
    // reaches the sheet once.
    commit("=");
    EXPECT_EQ(t().edit.edit_buffer, "=");
    EXPECT_FALSE(t().edit.arrow_keys_commit);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QCoreApplication::sendEvent(native, &key);
    draw();
    EXPECT_EQ(t().edit.edit_buffer, "=1");
}

TEST_F(SheetImeTest, TextAfterPointingEndsPointingFirst) {
    change([](DataTable& t) {
        t.select_cell(0, 6, false);
        t.begin_edit(0, 6, std::string("=SUM("), false, false);
        t.click_cell(2, 1, false, false, 1);
    });
    ASSERT_EQ(t().edit.edit_mode, EditMode::Point);
    ASSERT_EQ(t().edit.edit_buffer, "=SUM(B3");
    commit("+");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B3+");
    EXPECT_FALSE(t().edit.point_span);
    EXPECT_EQ(t().view.cursor, (Cell{0, 6}));
    EXPECT_TRUE(t().edit.point_ready);
}

TEST_F(SheetImeTest, ARefusedOrReadOnlyEditTakesNothing) {
    // A read-only editor shows its text but takes none.
    change([](DataTable& t) {
        t.set_cell_text(1, 1, "fixed");
        t.begin_edit(1, 1, std::nullopt, false, true);
    });
    EXPECT_FALSE(query(Qt::ImEnabled).toBool());
    commit("x");
    EXPECT_EQ(t().edit.edit_buffer, "fixed");
    // A view-only sheet refuses the edit a composition would open.
    change([](DataTable& t) {
        reset_edit_state(t);
        t.edit.view_only = true;
        t.select_cell(3, 3, false);
    });
    compose("ka", std::nullopt);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_TRUE(t().edit.view_only_notice);
    // Range picking belongs to the window: no text.
    change([](DataTable& t) {
        t.edit.view_only = false;
        t.edit.edit_mode = EditMode::Picking;
    });
    EXPECT_FALSE(query(Qt::ImEnabled).toBool());
}

// While the Go To Cell box or a column filter's search is open, an input
// method's text goes there, as typed keys' text does, and no cell editor
// opens over the active cell.
TEST_F(SheetImeTest, TextGoesToAnOpenGoToBoxOrFilterSearch) {
    change([](DataTable& t) {
        t.set_cell_text(0, 0, "Name");
        t.set_cell_text(1, 0, "keep");
        t.set_cell_text(2, 0, "other");
        t.select_cell(1, 0, false);
    });
    auto press = [&](Qt::Key k, Qt::KeyboardModifiers m, const char* text) {
        QKeyEvent key(QEvent::KeyPress, k, m, QString::fromUtf8(text));
        QCoreApplication::sendEvent(native, &key);
        draw();
    };
    press(Qt::Key_G, Qt::ControlModifier, "");
    ASSERT_TRUE(t().keys.goto_open);
    compose("b", std::nullopt);
    commit("b5");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(t().keys.goto_text, "b5");
    press(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(t().keys.goto_open);
    EXPECT_EQ(t().view.cursor, (Cell{4, 1}));
    EXPECT_EQ(t().cell_input_text(1, 0), "keep");

    change([](DataTable& t) {
        t.select_cell(0, 0, false);
        t.create_filter();
        t.select_cell(1, 0, false);
        t.toggle_filter_popup(0);
    });
    commit("\xC3\xA9");  // é
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(t().filter.filter_popup_query, "\xC3\xA9");
    EXPECT_EQ(t().cell_input_text(1, 0), "keep");
    // Closed, the active cell takes text again.
    press(Qt::Key_Escape, Qt::NoModifier, "");
    ASSERT_FALSE(t().filter.filter_popup);
    commit("x");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "x");
}

}  // namespace
}  // namespace datatable
