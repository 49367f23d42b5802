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

// Arrow keys point at the cells the grid's cursor reaches: right of the
// sheet's used columns they stopped at Z, so that "=" and Left typed in
// AE1 wrote z1, and "=" and Right typed in Z1 wrote z1, the edited cell
// itself, and went no further.
TEST_F(GridTest, ArrowPointingReachesTheColumnsPastZ) {
    const struct Case {
        uint64_t col;
        std::vector<const char*> keys;
        const char* buffer;
    } cases[] = {
        {30, {"left"}, "=ad1"},
        {30, {"right"}, "=af1"},
        {25, {"right"}, "=aa1"},
        {25, {"right", "right"}, "=ab1"},
        {25, {"right", "shift-right"}, "=aa1:ab1"},
        {30, {"left", "left", "left", "left", "left"}, "=z1"},
    };
    // The cursor goes where the arrows take it.
    const auto go = [&](uint64_t col) {
        window->simulate_keystrokes("ctrl-home");
        for (uint64_t i = 0; i < col; ++i) window->simulate_keystrokes("right");
        redraw();
        ASSERT_EQ(t().view.cursor, (Cell{0, col}));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        go(c.col);
        window->simulate_input("=");
        redraw();
        for (const char* k : c.keys) {
            window->simulate_keystrokes(k);
            redraw();
        }
        EXPECT_EQ(t().edit.edit_buffer, c.buffer);
        window->simulate_keystrokes("escape");
        redraw();
    }
    // The pointed reference is what the cell keeps.
    change([](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, 0, 29, "7")); });
    go(30);
    window->simulate_input("=");
    redraw();
    window->simulate_keystrokes("left");
    redraw();
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    const auto v = t().content.cell_values->find(Cell{0, 30});
    ASSERT_NE(v, t().content.cell_values->end());
    EXPECT_EQ(v->second.display(*t().content.formula_result_strings), "7");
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

// An arrow that leaves a merged block goes on to the next shown row or
// column: with column D hidden after B1:C1 and row 5 after A3:A4 the
// cursor lands on E1 and A6 under the user's eyes, never on the hidden D1
// or A5, where the next arrow would have started from a cell nobody sees.
TEST_F(GridTest, ArrowsOutOfAMergedBlockPassOverHiddenRowsAndColumns) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 1, "wide"));
        ASSERT_FALSE(enter_cell_text(t, 2, 0, "tall"));
    });
    // B1:C1 and A3:A4 merged, column D and row 5 hidden, all through keys.
    change([](DataTable& t) {
        t.select_cell(0, 1, false);
        t.select_cell(0, 2, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(2, 0, false);
        t.select_cell(3, 0, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(0, 3, false);
    });
    window->simulate_keystrokes("ctrl-0");
    redraw();
    change([](DataTable& t) { t.select_cell(4, 0, false); });
    window->simulate_keystrokes("ctrl-9");
    redraw();
    ASSERT_TRUE(t().view.hidden_cols.contains(3));
    ASSERT_TRUE(t().view.hidden_rows.contains(4));

    const struct Case {
        Cell from;
        const char* keys;
        Cell to;
    } cases[] = {
        {{0, 1}, "right", {0, 4}},        // B1:C1 → E1 past the hidden D
        {{0, 1}, "shift-right", {0, 4}},  // the selection grows to E1 alike
        {{0, 1}, "tab", {0, 4}},
        {{2, 0}, "down", {5, 0}},         // A3:A4 → A6 past the hidden row 5
        {{2, 0}, "shift-down", {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        change([&](DataTable& t) {
            t.view.cursor = c.from;
            t.view.selection_anchor.reset();
            t.view.cursor_view_row = c.from.row;
            t.view.cursor_view_col = c.from.col;
        });
        window->simulate_keystrokes(c.keys);
        redraw();
        EXPECT_EQ(t().view.cursor, c.to);
        EXPECT_FALSE(t().view.hidden_cols.contains(t().view.cursor->col));
        EXPECT_FALSE(t().view.hidden_rows.contains(t().view.cursor->row));
        // The cursor's display place is the shown cell's: one row or column
        // before it is hidden.
        EXPECT_EQ(t().view.cursor_view_col, c.to.col == 4 ? 3u : c.to.col);
        EXPECT_EQ(t().view.cursor_view_row, c.to.row == 5 ? 4u : c.to.row);
    }
    // Typed into the merged block, Enter commits and moves on past it too.
    change([](DataTable& t) { t.select_cell(2, 0, false); });
    window->simulate_input("x");
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(text_at(t(), 2, 0), "x");
    EXPECT_EQ(t().view.cursor, (Cell{5, 0}));
}

// The editor's caret and deletions take an emoji, a flag or a letter with
// its accent as the one character the cell shows: Left never stops between
// a thumb and its skin tone or inside a flag (where a typed letter split it
// into two unknown regional letters), Backspace and Delete take the whole
// emoji; a last accent still goes alone under Backspace, as it was typed.
TEST_F(GridTest, EditorCaretAndDeletionsKeepEmojiWhole) {
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                   // U+1F44D U+1F3FD
    const std::string de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                      // regional D E
    const std::string fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                      // regional F R
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string keycap = "1\xEF\xB8\x8F\xE2\x83\xA3";                         // 1 U+FE0F U+20E3
    const std::string accent = "e\xCC\x81";                                         // e U+0301
    const struct Case {
        std::string cell;
        const char* keys;  // pressed after F2, the caret at the end
        std::string typed;
        std::string after;
    } cases[] = {
        {"a" + thumb, "backspace", "", "a"},
        {de + fr, "left", "x", de + "x" + fr},
        {de + fr, "left left", "x", "x" + de + fr},
        {family, "left", "x", "x" + family},
        {"ab" + thumb, "shift-left", "c", "abc"},
        {thumb + "z", "home delete", "", "z"},
        {thumb + "z", "home right", "y", thumb + "yz"},
        {"k" + keycap, "backspace", "", "k"},
        {"caf" + accent, "backspace", "", "cafe"},
        {"caf" + accent + "s", "left left", "x", "cafx" + accent + "s"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + std::string(" on ") + c.cell);
        change([&](DataTable& t) {
            ASSERT_FALSE(enter_cell_text(t, row, 0, c.cell));
            t.select_cell(row, 0, false);
        });
        window->simulate_keystrokes("f2");
        redraw();
        ASSERT_EQ(t().edit.edit_mode, EditMode::Editing);
        ASSERT_EQ(t().edit.edit_cursor, c.cell.size());
        window->simulate_keystrokes(c.keys);
        if (!c.typed.empty()) window->simulate_input(c.typed);
        redraw();
        window->simulate_keystrokes("enter");
        redraw();
        EXPECT_EQ(text_at(t(), row, 0).value_or("<none>"), c.after);
        ++row;
    }
}

// Home on a row that a merged block covers at its start goes to the
// block's own cell: from C5 beside a merged A4:B6 it put the cursor on the
// covered A5, where the next typed text went into a cell the grid never
// shows.
TEST_F(GridTest, HomeBesideAMergedBlockLandsOnItsShownCell) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 3, 0, "block"));
        t.select_cell(3, 0, false);
        t.select_cell(5, 1, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(4, 2, false);
    });
    window->simulate_keystrokes("home");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{3, 0}));
    EXPECT_EQ(t().view.cursor_view_row, 3u);
    // What is typed now lands in the block, never in the covered cell.
    window->simulate_input("typed");
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(text_at(t(), 3, 0), "typed");
    EXPECT_FALSE(text_at(t(), 4, 0).has_value());
    EXPECT_EQ(t().view.cursor, (Cell{6, 0})) << "Enter goes on below the block";
}

// Typing never goes into a cell a merged block covers, however the cursor
// came to stand there: Shift+Space on row 5 beside a merged A4:B6 puts the
// cursor at the row's start, the covered A5.
// The text lands in the block's own cell, the one the grid shows.
TEST_F(GridTest, TypingOnACoveredCellWritesTheMergedBlock) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 3, 0, "block"));
        t.select_cell(3, 0, false);
        t.select_cell(5, 1, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(4, 2, false);
    });
    window->simulate_keystrokes("shift-space");
    redraw();
    ASSERT_TRUE(t().view.cursor);
    window->simulate_input("row");
    redraw();
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_TRUE(has("edit-line")) << "the editor is drawn where the user sees it";
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(text_at(t(), 3, 0), "row");
    EXPECT_FALSE(text_at(t(), 4, 0).has_value());
    // F2 there edits the block's text too.
    change([](DataTable& t) { t.select_cell(4, 2, false); });
    window->simulate_keystrokes("shift-space f2");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "row");
    window->simulate_keystrokes("escape");
    redraw();
    EXPECT_EQ(text_at(t(), 3, 0), "row");
    // Down from the covered cell goes on below the block, not back up to
    // the block's cell.
    change([](DataTable& t) { t.select_cell(4, 2, false); });
    window->simulate_keystrokes("shift-space down");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{6, 0}));
}

// Ctrl+Enter fills a selection over a merged block once per block: the
// text goes into the block's own cell and its covered cells stay empty,
// where it wrote them all, texts the grid never showed that came back on
// Unmerge and reached the saved file.
TEST_F(GridTest, CtrlEnterFillsAMergedBlockOnce) {
    change([](DataTable& t) {
        t.select_cell(0, 0, false);
        t.select_cell(0, 1, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(0, 0, false);
        t.select_cell(2, 1, true);
    });
    window->simulate_input("x");
    window->simulate_keystrokes("ctrl-enter");
    redraw();
    for (const Cell c : {Cell{0, 0}, Cell{1, 0}, Cell{1, 1}, Cell{2, 0}, Cell{2, 1}})
        EXPECT_EQ(text_at(t(), c.row, c.col), "x") << c.row << "," << c.col;
    EXPECT_FALSE(text_at(t(), 0, 1).has_value()) << "B1 lies under the block";
    // The same through the grid's own fill key, from the cursor's text.
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 0, "y"));
        t.select_cell(1, 1, false);
        t.select_cell(0, 0, true);
    });
    window->simulate_keystrokes("ctrl-enter");
    redraw();
    EXPECT_EQ(text_at(t(), 1, 1), "y");
    EXPECT_FALSE(text_at(t(), 0, 1).has_value());
    change([](DataTable& t) {
        t.select_cell(0, 0, false);
        t.unmerge_selection();
    });
    EXPECT_FALSE(text_at(t(), 0, 1).has_value()) << "nothing comes back from under the block";
}

// Ctrl+Home with frozen rows and columns shows the sheet's start: the
// cursor went to A1 in the frozen band, where it is always in view, and the
// body stayed scrolled hundreds of rows down and columns right, so the rows
// and columns right after the frozen ones were not on screen.
TEST_F(GridTest, CtrlHomeWithFrozenPanesScrollsTheBodyBackToItsStart) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 2, 1, "first"));
        ASSERT_FALSE(enter_cell_text(t, 600, 25, "far"));
        t.apply_freeze(2, 1);
        t.select_cell(2, 1, false);
    });
    for (int i = 0; i < 30; ++i) window->simulate_keystrokes("pagedown");
    window->simulate_keystrokes("ctrl-right");
    redraw();
    ASSERT_GT(t().row_list().scroll_offset(), 0.0);
    ASSERT_GT(t().view.scroll_offset[0], 0.0f);
    ASSERT_FALSE(has("er2")) << "the body is scrolled past its first row";
    window->simulate_keystrokes("ctrl-home");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 0}));
    EXPECT_EQ(t().row_list().scroll_offset(), 0.0);
    EXPECT_EQ(t().view.scroll_offset[0], 0.0f);
    // Row 3 and column B, the first ones after the frozen band, are shown
    // right below and beside it (past the band's 2 px divider).
    EXPECT_NEAR(bounds("er2").top(), bounds("efr1").bottom(), 2.0f);
    EXPECT_NEAR(bounds("ecol-header-1").left(), bounds("efrozen-col-header-0").right(), 2.0f);
    // Ctrl+Shift+Home selects back to the start the same way.
    change([](DataTable& t) { t.select_cell(400, 20, false); });
    window->simulate_keystrokes("ctrl-shift-home");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 0}));
    EXPECT_EQ(t().row_list().scroll_offset(), 0.0);
}

// A jump or a page from the scrolled body into the frozen band brings the
// body back to its start: Ctrl+Up in a column filled from its frozen
// header down to row 700 landed on the header and left the body at row
// 680, the rows under the header out of sight; Home onto a frozen column
// left the body scrolled right. Moves inside the frozen band scroll
// nothing.
TEST_F(GridTest, MovesFromTheBodyIntoTheFrozenBandShowTheBodysStart) {
    change([](DataTable& t) {
        for (uint64_t r = 0; r < 700; ++r) ASSERT_FALSE(enter_cell_text(t, r, 1, std::to_string(r)));
        ASSERT_FALSE(enter_cell_text(t, 0, 0, "name"));
        t.apply_freeze(1, 1);
        t.select_cell(0, 1, false);
    });
    window->simulate_keystrokes("ctrl-down");
    redraw();
    ASSERT_EQ(t().view.cursor, (Cell{699, 1}));
    ASSERT_GT(t().row_list().scroll_offset(), 0.0);
    window->simulate_keystrokes("ctrl-up");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 1}));
    EXPECT_EQ(t().row_list().scroll_offset(), 0.0);
    EXPECT_TRUE(has("er1")) << "the row under the header is shown";

    // Page Up from the scrolled body into the band.
    change([](DataTable& t) { t.select_cell(600, 1, false); });
    window->simulate_keystrokes("ctrl-down up");  // to row 699, the body scrolled there
    redraw();
    for (int i = 0; i < 40; ++i) window->simulate_keystrokes("pageup");
    redraw();
    EXPECT_EQ(t().view.cursor->row, 0u);
    EXPECT_EQ(t().row_list().scroll_offset(), 0.0);

    // Home onto the frozen column A from far right.
    change([](DataTable& t) { t.select_cell(3, 1, false); });
    window->simulate_keystrokes("ctrl-right ctrl-right");
    redraw();
    ASSERT_GT(t().view.scroll_offset[0], 0.0f);
    window->simulate_keystrokes("home");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{3, 0}));
    EXPECT_EQ(t().view.scroll_offset[0], 0.0f);

    // Inside the band, nothing scrolls: Right along the frozen header row.
    change([](DataTable& t) { t.select_cell(0, 1, false); });
    window->simulate_keystrokes("ctrl-down");
    redraw();
    const double scrolled = t().row_list().scroll_offset();
    ASSERT_GT(scrolled, 0.0);
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    window->simulate_keystrokes("right right");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 2}));
    EXPECT_EQ(t().row_list().scroll_offset(), scrolled);
}

// A jump that ends on a covered cell of a merged block puts the cursor on
// the block's cell and at its place: Ctrl+Left from E80 beside a merged
// A4:C80 ended on A4 while the cursor's place stayed on row 80, so the view
// stayed down there with the block's own cell and text out of sight.
TEST_F(GridTest, AJumpOntoAMergedBlockStandsOnTheBlocksCell) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 3, 0, "block"));
        ASSERT_FALSE(enter_cell_text(t, 79, 4, "e80"));
        t.select_cell(3, 0, false);
        t.select_cell(79, 2, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(3, 4, false);
    });
    window->simulate_keystrokes("ctrl-down");
    redraw();
    ASSERT_EQ(t().view.cursor, (Cell{79, 4}));
    ASSERT_FALSE(has("er3")) << "row 4 is scrolled out of view";
    window->simulate_keystrokes("ctrl-left");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{3, 0}));
    EXPECT_EQ(t().view.cursor_view_row, 3u);
    EXPECT_TRUE(has("er3")) << "the block's own row is brought into view";
}

// A press in the editor over a Hebrew word puts the caret where it was
// pressed: the word runs from the right, and a press at its right end put
// the caret after its last letter, one at its left end before its first,
// so a letter typed there landed at the word's other end.
TEST_F(GridTest, APressInAHebrewWordPutsTheCaretWhereItWasPressed) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shin lamed vav mem
    change([&](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 1, 1, hebrew));
        t.select_cell(1, 1, false);
    });
    window->simulate_keystrokes("f2");
    redraw();
    ASSERT_EQ(t().edit.edit_mode, EditMode::Editing);
    const ui::Bounds word = bounds("edit-text");
    ASSERT_GT(word.width(), 4);
    click({word.right() - 1, word.top() + word.height() / 2});
    EXPECT_EQ(t().edit.edit_cursor, 0u) << "before the first letter, drawn at the right";
    window->simulate_input("x");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "x" + hebrew);
    window->simulate_keystrokes("backspace");
    redraw();
    const ui::Bounds again = bounds("edit-text");
    click({again.left() + 1, again.top() + again.height() / 2});
    EXPECT_EQ(t().edit.edit_cursor, hebrew.size()) << "after the last letter, drawn at the left";
}

}  // namespace
}  // namespace datatable
