// The cursor and the gestures' ends: moving the cursor through the display
// lists, the bottom row of a column selection, the release's ten steps in
// their order, and Tab in each editor mode, typed through the commit path.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using testing::make_sheet;

// The cases run in order on one sheet, so each starts from the cursor and anchor the one before it
// left. The fourth case expects the third's cell as its anchor, and the fifth expects that anchor
// unchanged, so reordering or inserting cases changes the expected values.
TEST(Cursor, SelectCellClampsAndMapsThroughTheDisplayLists) {
    DataTable sheet = make_sheet();
    sheet.view.visible_rows = {0, 1, 5, 6};
    sheet.view.hidden_cols = {1};
    // The column list is derived from hidden_cols and has to be rebuilt after the change, while
    // visible_rows is itself the list and takes effect as assigned. With column 1 hidden, display
    // column 1 is sheet column 2, as the first case expects.
    sheet.rebuild_visible_cols();
    struct Case {
        // The request is in display positions, while cursor and anchor are sheet cells. Display
        // row 5 lies two places past the list's last entry, row 6 at index 3, so it is sheet row
        // 8. From there on the sheet row is the display row plus 3, which takes the last display
        // row 99,999 to 100,002.
        uint64_t view_row, view_col;
        bool extend;
        Cell cursor;
        std::optional<Cell> anchor;
        uint64_t shown_row, shown_col;
    } cases[] = {
        {2, 1, false, {5, 2}, std::nullopt, 2, 1},           // through both lists
        {5, 0, false, {8, 0}, std::nullopt, 5, 0},           // past visible_rows the rows follow one by one
        {200'000, 99, false, {100'002, 25}, std::nullopt, 99'999, 24},  // clamped to the last row and column
        {3, 3, true, {6, 4}, Cell{100'002, 25}, 3, 3},       // extending takes the old cursor as anchor
        {0, 0, true, {0, 0}, Cell{100'002, 25}, 0, 0},       // and keeps it
    };
    for (const Case& c : cases) {
        sheet.select_cell(c.view_row, c.view_col, c.extend);
        EXPECT_EQ(sheet.view.cursor, c.cursor) << c.view_row;
        EXPECT_EQ(sheet.view.selection_anchor, c.anchor) << c.view_row;
        EXPECT_EQ(sheet.view.cursor_view_row, c.shown_row);
        EXPECT_EQ(sheet.view.cursor_view_col, c.shown_col);
    }
    // The last case left the cursor on the first cell, so both steps would go below zero.
    sheet.move_cursor(-5, -5, false);
    EXPECT_EQ(sheet.view.cursor, (Cell{0, 0})) << "a step before the first cell stops there";
}

// Visible rows, when there are any, set the answer, and a last text above them lowers it, even to
// a row that isn't in the list (4 for 0, 2, 9). Without them the lower of the last text and the
// last data row wins. With nothing at all the padding decides.
TEST(Cursor, LastUsedRow) {
    struct Case {
        const char* name;
        std::vector<uint64_t> visible_rows;
        std::vector<uint64_t> text_rows;
        // A count and not an index: 10 used rows end at row 9.
        uint64_t used_rows;
        bool exact;
        uint64_t expected;
    } cases[] = {
        {"visible rows alone", {0, 2, 9}, {}, 0, false, 9},
        {"visible rows cut at the last text", {0, 2, 9}, {4}, 0, false, 4},
        {"texts past the data", {}, {40}, 10, false, 40},
        {"data past the texts", {}, {3}, 10, false, 9},
        {"data alone", {}, {}, 10, false, 9},
        {"nothing on a padded sheet", {}, {}, 0, false, 99'999},
        {"nothing on an exact sheet", {}, {}, 0, true, 0},
    };
    for (const Case& c : cases) {
        // A fresh sheet for each case, since the texts set below would otherwise count in the next
        // one.
        DataTable sheet = make_sheet();
        sheet.view.visible_rows = c.visible_rows;
        sheet.view.used_rows = c.used_rows;
        sheet.view.exact_extent = c.exact;
        for (uint64_t r : c.text_rows) sheet.set_cell_text(r, 0, "x");
        EXPECT_EQ(sheet.last_used_row(), c.expected) << c.name;
    }
}

// The cursor goes to the top of the column and the anchor to its bottom, so the anchor holds the
// row that the selection's extent is read from.
TEST(Headers, ShiftPressWithoutAColumnSelectionSelectsTheColumn) {
    DataTable sheet = make_sheet();
    sheet.press_column_header(4, true);
    EXPECT_TRUE(sheet.pointer.whole_cols_selected);
    EXPECT_EQ(sheet.view.cursor, (Cell{0, 4}));
    EXPECT_EQ(sheet.view.selection_anchor, (Cell{99'999, 4}));
    sheet.handle_mouse_up();
    // On a data set a Shift press starts the widened selection under the
    // frozen rows.
    std::vector<TextRow> rows(5, TextRow{"1", "2", "3"});
    sheet.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("d", {"a", "b", "c"}, rows)));
    sheet.view.frozen_rows = 2;
    sheet.press_column_header(0, false);
    // Five data rows end at row 5 and not at 4, since the column names take row 0.
    EXPECT_EQ(sheet.view.selection_anchor, (Cell{5, 0})) << "to the data's last row";
    sheet.handle_mouse_up();
    // This press finds column 0 already selected, so it widens that selection: the anchor stays in
    // column 0 and only the cursor moves, to column 2 at the first row below the two frozen ones.
    sheet.press_column_header(2, true);
    EXPECT_EQ(sheet.view.cursor, (Cell{2, 2}));
    EXPECT_EQ(sheet.view.selection_anchor, (Cell{5, 0}));
}

TEST(Headers, ColumnHeaderPressCommitsAnOpenEdit) {
    DataTable sheet = make_sheet();
    open_cell_editor(sheet, 3, 3, "typed");
    sheet.press_column_header(1, false);
    EXPECT_EQ(sheet.edit.edit_mode, EditMode::Idle);
    // The text lands in the cell that was being edited, although the press has moved the selection
    // to column 1.
    EXPECT_EQ(sheet.content.cell_texts->at(Cell{3, 3}), "typed");
}

// ---------------------------------------------------------------------------
// The release

TEST(Release, EveryGestureEndsAndAClickOnTheSelectedCellOpensItsEditor) {
    // All gestures are set at once, so a single release has to end each of them; one that was
    // skipped would keep drag_active() true.
    DataTable sheet = make_sheet();
    sheet.set_cell_text(4, 2, "kept");
    GridPointer& p = sheet.pointer;
    sheet.view.cursor = Cell{4, 2};
    // Anchor and cursor on the same cell make a selection of one cell, which together with the
    // pending click on it opens the editor.
    sheet.view.selection_anchor = Cell{4, 2};
    p.pending_edit_click = Cell{4, 2};
    p.h_scroll_drag = ThumbDrag{};
    p.v_scroll_drag = ThumbDrag{};
    p.moving_block = true;
    p.filling = true;
    p.selecting = true;
    p.row_header_drag = true;
    p.col_header_drag = true;
    p.plot_drag.mode = 3;
    p.col_resize_drag = ColResizeDrag{1, 5};
    p.row_resize_drag = RowResizeDrag{2, 5};
    sheet.handle_mouse_up();
    EXPECT_FALSE(p.drag_active());
    EXPECT_FALSE(p.pending_edit_click);
    EXPECT_EQ(sheet.edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(sheet.edit.edit_buffer, "kept");
    EXPECT_TRUE(sheet.edit.meta_changed);
    EXPECT_TRUE(sheet.edit.modified);
    // The report comes last: the click already dropped the anchor.
    ASSERT_TRUE(p.pending_selection_report);
    // With no anchor left, the report gives the cursor's cell for both ends.
    EXPECT_EQ(*p.pending_selection_report, (SelectionReport{Cell{4, 2}, Cell{4, 2}}));
    EXPECT_FALSE(sheet.view.selection_anchor);
}

// The click is on the cursor's cell, but the anchor at 6, 3 makes the selection larger than that
// cell. The pending click is still cleared, so a later release can't act on it.
TEST(Release, ClickInsideALargerSelectionOpensNothing) {
    DataTable sheet = make_sheet();
    sheet.view.cursor = Cell{4, 2};
    sheet.view.selection_anchor = Cell{6, 3};
    sheet.pointer.pending_edit_click = Cell{4, 2};
    sheet.pointer.h_scroll_drag = ThumbDrag{};
    sheet.handle_mouse_up();
    EXPECT_EQ(sheet.edit.edit_mode, EditMode::Idle);
    EXPECT_FALSE(sheet.pointer.pending_edit_click);
    EXPECT_FALSE(sheet.edit.meta_changed) << "a thumb drag changes no metadata";
    EXPECT_EQ(*sheet.pointer.pending_selection_report, (SelectionReport{Cell{4, 2}, Cell{6, 3}}));
    // A report already waiting is left alone.
    sheet.view.cursor = Cell{9, 9};
    // Nothing has taken the first report, so this release must not replace it with one for 9, 9.
    sheet.handle_mouse_up();
    EXPECT_EQ(sheet.pointer.pending_selection_report->cursor, (Cell{4, 2}));
}

TEST(Release, PointingEndsBackOnTheEditedCellUnlessAHeaderPickGoesOn) {
    for (bool header_pick : {false, true}) {
        DataTable sheet = make_sheet();
        open_cell_editor(sheet, 1, 1, "=A1");
        sheet.edit.edit_mode = EditMode::Point;
        sheet.edit.point_span = std::pair<uint64_t, uint64_t>{1, 3};
        sheet.edit.point_whole_column = header_pick;
        // The cursor and anchor stand away from the edited cell 1, 1, as they do while a reference
        // is being pointed at, so a return to it can be seen.
        sheet.view.cursor = Cell{5, 5};
        sheet.view.selection_anchor = Cell{6, 6};
        sheet.handle_mouse_up();
        if (header_pick) {
            EXPECT_EQ(sheet.edit.edit_mode, EditMode::Point);
            EXPECT_TRUE(sheet.edit.point_span);
            // While the header pick goes on, the report still carries the pointed range.
            EXPECT_EQ(sheet.pointer.pending_selection_report->anchor, (Cell{6, 6}));
        } else {
            EXPECT_EQ(sheet.edit.edit_mode, EditMode::Editing);
            EXPECT_FALSE(sheet.edit.point_span);
            EXPECT_EQ(sheet.view.cursor, (Cell{1, 1}));
            EXPECT_FALSE(sheet.view.selection_anchor);
            // Pointing ended before the report was taken.
            EXPECT_EQ(*sheet.pointer.pending_selection_report, (SelectionReport{Cell{1, 1}, Cell{1, 1}}));
        }
    }
}

// ---------------------------------------------------------------------------
// Tab

ValidationRule whole_number_rule(uint64_t col) {
    ValidationRule r;
    // Rows 0 to 99 of the one column. With the limits below, 7 is accepted and 70 is refused.
    r.range = formula::CellRange{0, col, 99, col};
    r.kind = "whole";
    r.operator_ = "between";
    r.formula1 = "1";
    r.formula2 = "10";
    r.error_style = "stop";
    return r;
}

TEST(Tab, MovesOneColumnAndCommitsWhatWasTyped) {
    struct Case {
        const char* name;
        EditMode mode;
        const char* typed;
        bool backwards;
        Cell cursor;
        const char* stored;  // the text of B3 afterwards, "" for none
    } cases[] = {
        {"idle", EditMode::Idle, "", false, {2, 2}, ""},
        {"idle, backwards", EditMode::Idle, "", true, {2, 0}, ""},
        {"editing commits", EditMode::Editing, "7", false, {2, 2}, "7"},
        {"a refused value keeps the editor", EditMode::Editing, "70", false, {2, 1}, ""},
        {"pointing ends, then commits", EditMode::Point, "=A1", true, {2, 0}, "=A1"},
    };
    for (const Case& c : cases) {
        DataTable sheet = make_sheet();
        set_validation_rules(sheet, {whole_number_rule(1)});
        sheet.select_cell(2, 1, false);
        if (c.mode != EditMode::Idle) {
            open_cell_editor(sheet, 2, 1, c.typed);
            sheet.edit.edit_mode = c.mode;
            // The step must count from the edited cell: backwards from 2, 1 gives 2, 0, whereas
            // counting from the pointed cell would give 7, 6.
            if (c.mode == EditMode::Point) sheet.view.cursor = Cell{7, 7};  // the pointed cell
        }
        sheet.tab_key(c.backwards, 1280);
        EXPECT_EQ(sheet.view.cursor, c.cursor) << c.name;
        // A cell without an entry reads as "", which is how the idle and refused cases show that
        // no text was stored.
        auto text = sheet.content.cell_texts->find(Cell{2, 1});
        EXPECT_EQ(text == sheet.content.cell_texts->end() ? "" : text->second, c.stored) << c.name;
    }
}

TEST(Tab, AtTheLastColumnTheCursorStays) {
    DataTable sheet = make_sheet();
    // Tab moves on through the 26 blank columns after the data columns and
    // stays on the last of them.
    const uint64_t last = sheet.view.visible_cols.size() + 25;
    // A move far past the end is clamped, which puts the cursor on the last column whatever the
    // sheet's width up to 1,000.
    sheet.move_cursor(0, 1'000, false);
    EXPECT_EQ(sheet.view.cursor, (Cell{0, last}));
    sheet.tab_key(false, 1280);
    // The row is checked too: Tab doesn't wrap to the start of row 1.
    EXPECT_EQ(sheet.view.cursor, (Cell{0, last}));
    sheet.select_cell(0, 0, false);
    sheet.tab_key(true, 1280);
    EXPECT_EQ(sheet.view.cursor, (Cell{0, 0}));
}

}  // namespace
}  // namespace datatable
