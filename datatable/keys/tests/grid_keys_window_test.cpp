// The grid's keys and listeners in an offscreen window: keys through the
// window's dispatch (typing opens the editor once, keys the grid leaves
// reach the window), the fill handle's double press filling down beside the
// guide column, a press of another button, the wheel's dead zone and
// horizontal clamp, Shift+Space after the cursor moved, a plain arrow
// leaving whole rows or columns, and a sheet used far to the right.
#include "datatable/editing/commit.h"
#include "datatable/model/sheet_format.h"
#include "datatable/render/tests/grid_fixture.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/selection.h"
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>

namespace datatable {
namespace {

using testing::GridTest;

std::optional<std::string> text_at(const DataTable& t, uint64_t row, uint64_t col) {
    auto it = t.content.cell_texts->find(Cell{row, col});
    if (it == t.content.cell_texts->end()) return std::nullopt;
    return it->second;
}

TEST_F(GridTest, TypedKeysThroughTheWindowOpenTheEditorOnce) {
    change([](DataTable& t) { t.select_cell(1, 1, false); });
    window->simulate_input("42");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "42") << "each key goes in once";
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(text_at(t(), 1, 1), "42");
    EXPECT_EQ(t().view.cursor, (Cell{2, 1}));
    // Tab still reaches the grid's action.
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{2, 2}));
}

// Tab in the cell editor with the caret inside a function or sheet name
// commits the text as typed and moves right, where the rest of another name
// would have gone into the middle of it; at a name's end it still completes.
TEST_F(GridTest, TabInsideANameInTheCellEditorCommitsWhatWasTyped) {
    change([](DataTable& t) {
        t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Sheet2"});
    });
    const struct Case {
        const char* typed;
        int lefts;
    } cases[] = {
        {"=SUM(A1)", 5},       // =SU|M(A1)
        {"=a.b+1", 4},         // =a|.b+1
        {"=Sheet2!A1+1", 8},   // =She|et2!A1+1
    };
    uint64_t col = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        change([&](DataTable& t) { t.select_cell(1, col, false); });
        window->simulate_input(c.typed);
        redraw();
        for (int i = 0; i < c.lefts; ++i) window->simulate_keystrokes("left");
        redraw();
        ASSERT_EQ(t().edit.edit_buffer, c.typed);
        window->simulate_keystrokes("tab");
        redraw();
        EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << t().edit.edit_buffer;
        EXPECT_EQ(text_at(t(), 1, col), c.typed);
        EXPECT_EQ(t().view.cursor, (Cell{1, col + 1}));
        ++col;
    }
    change([&](DataTable& t) { t.select_cell(1, col, false); });
    window->simulate_input("=1+Sh");
    redraw();
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "=1+Sheet2!") << "at the end of a name Tab completes it";
}

// Enter and Tab in the cell editor with the caret at the end of a name that
// goes on as a reference (a|$1, a|:a, S|!A1) or is already a call (SUM|(1))
// commit the formula as typed: the completion list does not open there, so
// no other name and "(" are written into the middle of it ("=ABS($1",
// "=SUMIFS((1)").
TEST_F(GridTest, EnterAtTheEndOfANameInsideAFormulaCommitsIt) {
    const struct Case {
        const char* typed;
        int lefts;
        const char* key;
    } cases[] = {
        {"=SUM(1)", 3, "enter"}, {"=SUM(1)", 3, "tab"}, {"=a$1", 2, "enter"},
        {"=a:a", 2, "enter"},    {"=S!A1", 3, "enter"}, {"=1+b$2*2", 4, "tab"},
    };
    uint64_t row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.key);
        change([&](DataTable& t) { t.select_cell(row, 1, false); });
        window->simulate_input(c.typed);
        redraw();
        for (int i = 0; i < c.lefts; ++i) window->simulate_keystrokes("left");
        redraw();
        ASSERT_EQ(t().edit.edit_buffer, c.typed);
        EXPECT_EQ(t().edit.assist.completion_mode, CompletionMode::None);
        window->simulate_keystrokes(c.key);
        redraw();
        EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << t().edit.edit_buffer;
        EXPECT_EQ(text_at(t(), row, 1), c.typed);
        ++row;
    }
    // F4 on a1 with the caret after its column letter: =$a$1, then =a$1;
    // Enter commits that.
    change([&](DataTable& t) { t.select_cell(row, 1, false); });
    window->simulate_input("=a1");
    window->simulate_keystrokes("left f4 f4 enter");
    redraw();
    EXPECT_EQ(text_at(t(), row, 1), "=a$1");
}

// The visible-row list ends a little past the last hidden row; the rows
// after it are shown and filled as any other. Ctrl+arrows and End mode see
// their data: with row 2 hidden, Ctrl+Down from A1 lands on the column's
// last filled cell A25 (it stopped on A3), Ctrl+Up from A23 on A21 (it went
// to A1), and Ctrl+Right in row 21 stops at the end of its block.
TEST_F(GridTest, JumpsSeeTheRowsAfterAHiddenRow) {
    change([](DataTable& t) {
        for (uint64_t r = 0; r < 10; ++r) ASSERT_FALSE(enter_cell_text(t, r, 0, std::to_string(r + 1)));
        for (uint64_t r = 20; r < 25; ++r) ASSERT_FALSE(enter_cell_text(t, r, 0, std::to_string(r + 1)));
        ASSERT_FALSE(enter_cell_text(t, 20, 1, "b21"));
        ASSERT_FALSE(enter_cell_text(t, 20, 2, "c21"));
        ASSERT_FALSE(enter_cell_text(t, 20, 5, "f21"));
        t.view.hidden_rows = {1};
        t.rebuild_visible_rows();
    });
    const struct Case {
        Cell from;
        const char* keys;
        Cell lands;
    } cases[] = {
        {{0, 0}, "ctrl-down", {24, 0}},
        {{0, 0}, "end down", {24, 0}},
        {{22, 0}, "ctrl-up", {20, 0}},
        {{22, 0}, "ctrl-up ctrl-up", {9, 0}},
        {{22, 0}, "ctrl-up ctrl-up ctrl-up", {0, 0}},
        {{20, 0}, "ctrl-right", {20, 2}},
        {{20, 0}, "ctrl-right ctrl-right", {20, 5}},
        {{20, 5}, "ctrl-left", {20, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        change([&](DataTable& t) {
            t.view.cursor = c.from;
            t.view.selection_anchor.reset();
            t.view.cursor_view_row = display_position(t.view.visible_rows, c.from.row).value();
            t.view.cursor_view_col = c.from.col;
        });
        window->simulate_keystrokes(c.keys);
        redraw();
        EXPECT_EQ(t().view.cursor, c.lands);
    }
    // Shift takes in the rows between, the hidden one aside.
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    window->simulate_keystrokes("ctrl-shift-down");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{24, 0}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{0, 0}));
}

// Ctrl+V in the cell editor of one cell copied from another program, which
// comes with a line break at its end, inserts the text at the caret: the
// formula being typed goes on ("=SUM(" + "a1:a3" + ")"). It used to commit
// the half-typed formula and paste the cell over it. Texts of several cells
// still go to the grid.
TEST_F(GridTest, ControlVOfOneCopiedCellInTheEditorInsertsItsText) {
    change([](DataTable& t) {
        for (uint64_t r = 0; r < 3; ++r) ASSERT_FALSE(enter_cell_text(t, r, 0, std::to_string(r + 1)));
    });
    for (const char* copied : {"a1:a3\n", "a1:a3\r\n", "a1:a3"}) {
        SCOPED_TRACE(copied);
        change([](DataTable& t) { t.select_cell(4, 0, false); });
        window->simulate_input("=SUM(");
        ASSERT_TRUE(ui::write_to_clipboard(ui::ClipboardItem{copied, std::nullopt, std::nullopt}));
        window->simulate_keystrokes("ctrl-v");
        redraw();
        EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
        EXPECT_EQ(t().edit.edit_buffer, "=SUM(a1:a3");
        window->simulate_input(")");
        window->simulate_keystrokes("enter");
        redraw();
        EXPECT_EQ(text_at(t(), 4, 0), "=SUM(a1:a3)");
        EXPECT_EQ(t().stored_value_text(4, 0), "6");
    }
    // Two lines are two cells: the edit is committed and they are pasted.
    change([](DataTable& t) { t.select_cell(6, 0, false); });
    window->simulate_input("x");
    ASSERT_TRUE(ui::write_to_clipboard(ui::ClipboardItem{"p\nq\n", std::nullopt, std::nullopt}));
    window->simulate_keystrokes("ctrl-v");
    redraw();
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(text_at(t(), 6, 0), "p");
    EXPECT_EQ(text_at(t(), 7, 0), "q");
}

TEST_F(GridTest, FillHandleDoublePressFillsDownBesideTheGuide) {
    change([](DataTable& t) {
        for (uint64_t r = 0; r < 10; ++r) (void)enter_cell_text(t, r, 0, std::to_string(r));
        (void)enter_cell_text(t, 0, 1, "=A1*2");
        t.select_cell(0, 1, false);
    });
    const ui::Point h = center("fill-handle");
    press(h);
    release(h);
    press(h);
    release(h);
    for (uint64_t r = 1; r < 10; ++r) EXPECT_EQ(text_at(t(), r, 1), "=A" + std::to_string(r + 1) + "*2") << r;
    EXPECT_FALSE(text_at(t(), 10, 1).has_value());
    EXPECT_FALSE(t().pointer.filling);

    // Another button does nothing to the handle: no fill drag, no step.
    const size_t steps = t().history.undo_stack.size();
    const ui::Point moved = center("fill-handle");
    press(moved, ui::MouseButton::Right);
    EXPECT_FALSE(t().pointer.filling);
    EXPECT_EQ(t().history.undo_stack.size(), steps);
}

TEST_F(GridTest, WheelDeadZoneAndUnsizedColumnsInTheClamp) {
    window->dispatch_scroll_wheel({{400, 300}, {-0.5f, 0.1f}, true, {}});
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 0) << "half a pixel does not scroll";
    window->dispatch_scroll_wheel({{400, 300}, {-0.6f, 0.1f}, true, {}});
    redraw();
    EXPECT_GT(t().view.scroll_offset[0], 0);

    change([](DataTable& t) { t.view.col_widths = {200, 200}; });
    window->dispatch_scroll_wheel({{400, 300}, {-100'000, 0}, true, {}});
    redraw();
    const float unsized = t().view.scroll_offset[0];
    change([](DataTable& t) {
        t.view.col_widths = {200, 200, 80};
        t.view.scroll_offset[0] = 0;
    });
    window->dispatch_scroll_wheel({{400, 300}, {-100'000, 0}, true, {}});
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], unsized) << "a column without a width counts as 80 px";
}

// Go To reaches every column the grid shows, the 26 blank ones after the
// sheet's columns too, and lands a column beyond them on the last visible
// column; the cell it lands on is scrolled into view with its header lit.
TEST_F(GridTest, GoToReachesTheBlankColumnsTheGridShows) {
    struct Case {
        std::string typed;
        Cell lands;
        uint64_t header;  // display position of the lit header
    };
    const Case cases[] = {
        {"aa12", {11, 26}, 26},  // the first blank column of a fresh sheet
        {"az3", {2, 51}, 51},    // the last one the grid shows
        {"ba3", {2, 25}, 25},    // beyond them: the last visible column
        {"c4", {3, 2}, 2},
    };
    for (const Case& c : cases) {
        change([](DataTable& t) { t.select_cell(0, 0, false); });
        window->simulate_keystrokes("ctrl-g");
        redraw();
        ASSERT_TRUE(t().keys.goto_open);
        window->simulate_input(c.typed);
        window->simulate_keystrokes("enter");
        redraw();
        EXPECT_FALSE(t().keys.goto_open) << c.typed;
        EXPECT_EQ(t().view.cursor, c.lands) << c.typed;
        const std::string header = "ecol-header-" + std::to_string(c.header);
        ASSERT_TRUE(has(header)) << c.typed << " is scrolled into view";
        EXPECT_LE(bounds(header).right(), 1280) << c.typed;
        EXPECT_EQ(window->style(header)->background, theme.cursor_bg) << c.typed;
    }
    // With column B hidden the blank columns follow Z at one position less.
    change([](DataTable& t) {
        t.view.hidden_cols = {1};
        t.rebuild_visible_cols();
    });
    window->simulate_keystrokes("ctrl-g");
    window->simulate_input("ab7");
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{6, 27}));
    EXPECT_EQ(t().view.cursor_view_col, 26u);
}

// Shift+Space selects the cursor's row; pressed again after a plain arrow
// it selects the row the arrow went to, and after Shift+arrow it takes in
// the rows between.
TEST_F(GridTest, ShiftSpaceSelectsTheRowTheCursorIsOn) {
    const struct Case {
        const char* keys;
        uint64_t first_row, last_row;
    } cases[] = {
        {"shift-space", 2, 2},
        {"shift-space down shift-space", 3, 3},
        {"shift-space up up shift-space", 0, 0},
        {"shift-space down down shift-space down shift-space", 5, 5},
        {"shift-space shift-down shift-space", 2, 3},
    };
    const uint64_t last_col = t().view.visible_cols.back() + 26;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        change([](DataTable& t) { t.select_cell(2, 3, false); });
        window->simulate_keystrokes(c.keys);
        redraw();
        EXPECT_TRUE(t().pointer.whole_rows_selected);
        const auto rect = selection_rect(t().view);
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->row0, c.first_row);
        EXPECT_EQ(rect->row1, c.last_row);
        EXPECT_EQ(rect->col0, 0u);
        EXPECT_EQ(rect->col1, last_col);
    }
}

// A plain arrow after Shift+Space or Ctrl+Space leaves the whole rows or
// columns: Ctrl+- then clears the one cell the cursor went to and Ctrl+B
// bolds that cell alone. Shift+arrow still extends the rows, so Ctrl+-
// deletes them.
TEST_F(GridTest, PlainArrowAfterWholeRowsOrColumnsSelectsOneCell) {
    // Ctrl+- deletes here; with the default keys the sheet's font shrink
    // takes it first.
    configs::Config config = testing::light_config();
    config.keybindings.table.font_size_down_sheet.clear();
    configs::install_config(app, std::move(config));
    const auto label = [](uint64_t r, uint64_t c) { return "r" + std::to_string(r) + "c" + std::to_string(c); };
    const struct Case {
        const char* keys;
        std::optional<Cell> cleared;
        uint64_t deleted_rows;  // from row 2 on
    } cases[] = {
        {"shift-space down ctrl--", Cell{3, 0}, 0},
        {"shift-space right ctrl--", Cell{2, 1}, 0},
        {"ctrl-space down ctrl--", Cell{1, 3}, 0},
        {"ctrl-space left ctrl--", Cell{0, 2}, 0},
        {"shift-space shift-down ctrl--", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        change([&](DataTable& t) {
            for (uint64_t r = 0; r < 6; ++r)
                for (uint64_t col = 0; col < 5; ++col) ASSERT_FALSE(enter_cell_text(t, r, col, label(r, col)));
            t.select_cell(2, 3, false);
        });
        window->simulate_keystrokes(c.keys);
        redraw();
        for (uint64_t r = 0; r < 6; ++r)
            for (uint64_t col = 0; col < 5; ++col) {
                const uint64_t from = r >= 2 ? r + c.deleted_rows : r;
                const std::string want = from < 6 && !(c.cleared == Cell{r, col}) ? label(from, col) : "";
                EXPECT_EQ(text_at(t(), r, col).value_or(""), want) << r << "," << col;
            }
    }

    change([](DataTable& t) { t.select_cell(2, 3, false); });
    window->simulate_keystrokes("shift-space down ctrl-b");
    redraw();
    EXPECT_TRUE(t().format.row_styles->empty()) << "the row the cursor went to is not bolded";
    const sheetcore::Style* s = t().format.style_sheet->style(effective_style_id(t().format, 3, 0));
    ASSERT_TRUE(s);
    EXPECT_TRUE(t().format.style_sheet->font(s->font)->bold);
}

// The heap's bytes in use, small blocks and mapped ones.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Cells written at columns in the billions (as a macro or the assistant
// writes them) leave the grid as light as a narrow sheet: frames, the
// wheel, the jumps to and from the far cell and a whole-row selection hold
// only the columns on screen, whatever the last used column, and the far
// cell is brought whole into view.
TEST_F(GridTest, FarColumnCostsOnlyTheColumnsOnScreen) {
    constexpr uint64_t kFar = 4'000'000'123, kLast = kFar + 200'000'000;
    const size_t heap_before = heap_in_use();
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 0, "near"));
        ASSERT_FALSE(enter_cell_text(t, 0, kFar, "far"));
        ASSERT_FALSE(enter_cell_text(t, 1, kLast, "last"));
        t.select_cell(0, 0, false);
    });
    EXPECT_EQ(t().view.visible_cols.size(), kLast + 1) << "every column up to the last used one is shown";
    EXPECT_EQ(t().view.visible_cols.runs().size(), 1u);
    EXPECT_LE(t().grid_columns().widths.size(), 26u) << "only columns with a width of their own are listed";
    EXPECT_EQ(window->text("ecol-header-0"), "A");

    window->dispatch_scroll_wheel({{400, 300}, {-800, 0}, true, {}});
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 800);
    EXPECT_FALSE(has("ecol-header-9"));
    EXPECT_EQ(window->text("ecol-header-10"), "K");

    window->simulate_keystrokes("ctrl-right");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, kFar}));
    EXPECT_EQ(t().view.cursor_view_col, kFar);
    const std::string far_header = "ecol-header-" + std::to_string(kFar);
    ASSERT_TRUE(has(far_header)) << "the far cell is scrolled into view";
    EXPECT_EQ(window->text(far_header), column_label(kFar));
    const ui::Bounds far = bounds(far_header);
    EXPECT_LE(far.right(), 1280) << "the far column shows whole";
    EXPECT_GE(far.left(), 48);

    window->simulate_keystrokes("shift-space");
    redraw();
    EXPECT_TRUE(t().pointer.whole_rows_selected);
    ASSERT_TRUE(t().view.selection_anchor);
    EXPECT_EQ(t().view.selection_anchor->col, kLast + 26) << "the row up to the last column and the blank ones after it";
    EXPECT_EQ(t().view.cursor, (Cell{0, 0}));

    window->simulate_keystrokes("ctrl-right ctrl-left");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 0})) << "Ctrl+Left from the far cell comes back to A1";
    EXPECT_EQ(window->text("ecol-header-0"), "A");

    // A list of the columns alone would take 33 GB.
    EXPECT_LT(heap_in_use() - std::min(heap_in_use(), heap_before), size_t{64} << 20);
}

// Shift+Space and Ctrl+C on a sheet used far to the right copy the cells
// the row holds, not a blank cell per column up to the far one; a row that
// itself reaches that far (chosen by its header) is refused with a message
// instead of exhausting the memory.
TEST_F(GridTest, CopyingAWholeRowOfAFarSheetCopiesWhatTheRowHolds) {
    constexpr uint64_t kFar = 20'000'000;
    std::vector<std::string> notices;
    auto sub = app.subscribe<SheetRequest>(sheet.id(), [&](const SheetRequest& r) {
        if (const auto* n = std::get_if<sheet_request::Notify>(&r)) notices.push_back(n->text);
    });
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, kFar, "far"));
        ASSERT_FALSE(enter_cell_text(t, 1, 5, "mid"));
        ASSERT_FALSE(enter_cell_text(t, 1, 20'000, "wide"));
        t.select_cell(1, 0, false);
    });
    const size_t heap_before = heap_in_use();
    window->simulate_keystrokes("shift-space");
    window->simulate_keystrokes("ctrl-c");
    redraw();
    const std::string& copied = t().clip.copied_text;
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\t'), 20'000) << "A2 up to the row's last used cell";
    EXPECT_EQ(copied.rfind("\t\t\t\t\tmid\t", 0), 0u);
    EXPECT_TRUE(copied.ends_with("\twide"));
    EXPECT_TRUE(notices.empty());
    // Twenty million blank cells would take gigabytes.
    EXPECT_LT(heap_in_use() - std::min(heap_in_use(), heap_before), size_t{64} << 20);

    const uint64_t serial = t().clip.copy_serial;
    // The first row, chosen by its header.
    click(center("er0"));
    ASSERT_TRUE(t().pointer.whole_rows_selected);
    EXPECT_EQ(t().view.cursor->row, 0u);
    window->simulate_keystrokes("ctrl-c");
    redraw();
    EXPECT_EQ(t().clip.copy_serial, serial) << "the earlier copy stays";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Copy: ", 0), 0u) << notices[0];
    EXPECT_LT(heap_in_use() - std::min(heap_in_use(), heap_before), size_t{64} << 20);
}

// Growing the font of a cell billions of columns to the right fits its row
// to that font by the cells the row holds, not by measuring every column up
// to it (which would not end).
TEST_F(GridTest, FontSizeOfAFarCellFitsItsRow) {
    constexpr uint64_t kFar = 4'000'000'123;
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 0, "near"));
        ASSERT_FALSE(enter_cell_text(t, 0, kFar, "far"));
        t.select_cell(0, 0, false);
    });
    window->simulate_keystrokes("ctrl-right");
    redraw();
    ASSERT_EQ(t().view.cursor, (Cell{0, kFar}));
    for (int i = 0; i < 10; ++i) window->simulate_keystrokes("ctrl->");
    redraw();
    const sheetcore::StyleSheet& styles = *t().format.style_sheet;
    const sheetcore::Style* style = styles.style(effective_style_id(t().format, 0, kFar));
    ASSERT_TRUE(style);
    const float size = styles.font(style->font)->size;
    EXPECT_GT(size, 20.0f);
    EXPECT_FLOAT_EQ(t().view.row_heights.at(0), size + 12.0f);
    EXPECT_FALSE(t().view.row_heights.contains(1));
    EXPECT_EQ(effective_style_id(t().format, 0, 0), 0u) << "only the far cell changed";
}

// Hidden and frozen columns keep their place on a sheet used far to the
// right: Go To lands on the far cell behind the hidden ones, its header
// names it, the frozen column stays at the left and Ctrl+Left comes back.
TEST_F(GridTest, FarColumnBehindHiddenAndFrozenColumns) {
    constexpr uint64_t kFar = 100'000'000;
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 0, "near"));
        ASSERT_FALSE(enter_cell_text(t, 0, kFar, "far"));
        t.view.hidden_cols = {1, 2};
        t.rebuild_visible_cols();
        t.view.frozen_cols = 1;
        t.select_cell(0, 0, false);
    });
    EXPECT_EQ(t().view.visible_cols.size(), kFar - 1);
    EXPECT_EQ(t().view.visible_cols.runs().size(), 2u);
    EXPECT_EQ(window->text("efrozen-col-header-0"), "A");
    EXPECT_EQ(window->text("ecol-header-1"), "D") << "B and C are hidden";

    window->simulate_keystrokes("ctrl-g");
    window->simulate_input(column_label(kFar) + "1");
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, kFar}));
    EXPECT_EQ(t().view.cursor_view_col, kFar - 2);
    const std::string far_header = "ecol-header-" + std::to_string(kFar - 2);
    ASSERT_TRUE(has(far_header)) << "the far cell is scrolled into view";
    EXPECT_EQ(window->text(far_header), column_label(kFar));
    EXPECT_EQ(window->text("efrozen-col-header-0"), "A");
    EXPECT_GE(bounds(far_header).left(), bounds("efrozen-col-header-0").right());

    window->simulate_keystrokes("ctrl-left");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 0}));
}

}  // namespace
}  // namespace datatable
