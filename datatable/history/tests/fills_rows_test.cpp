// Copy fills, repeating the last step, unhiding and fitting rows, zoom, the
// cell under a point, AutoSum texts, inserting rows and columns at the
// cursor (into the display order on sheets with hidden rows), Delete Row
// across a spill, and resolved cell styles.
#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

using sheetcore::StyleChange;
using K = StyleChange::Kind;

// The fills return the cells they wrote. This passes them on to recalculation and then drains the
// queue, so that value_in afterwards reads results computed from the new formulas.
void recalc(TypedSheet& s, const std::vector<Cell>& cells) {
    s.table.recalc_after_change(cells, false);
    drain(*s.queue, s.table);
}

// Fill Right over rows with a hidden one between them leaves that row as
// it was.
TEST(FillRight, ARowHiddenInsideTheSelectionKeepsItsCells) {
    // If the fill also wrote the hidden row, B2 would hold "x" instead of "kept". =ROW() has no
    // reference to move, so its text is copied as it stands and B3 computes 3 * 2 = 6.
    TypedSheet s;
    s.column('A', {"=ROW()", "x", "=ROW()*2"});
    s.column('B', {"", "kept", ""});
    select(s.table, "A2", "A2");
    s.table.hide_selected_rows();
    // Row 2 is hidden through a selection of its own first; this second selection then spans it.
    select(s.table, "A1", "B3");
    s.table.recalc_after_change(s.table.fill_right(), false);
    drain(*s.queue, s.table);
    EXPECT_EQ(filled_cells(s.table, 3, 1, 2), (std::vector<std::string>{"B1 '=ROW()' = 1", "B2 'kept' = kept", "B3 '=ROW()*2' = 6"}));
}

// Fill Down of one cell copies the row shown above it: with that row hidden
// it is the one above the hidden row, whose formula then reads its own row
// where it lands.
TEST(FillDown, OneCellTakesTheShownRowAbove) {
    // B3 takes its formula from B1, not from the hidden B2. The reference moves by the distance in
    // sheet rows, two, and not by the one row shown between them: A1 becomes A3, and 3 * 10 gives
    // 30.
    TypedSheet s;
    s.column('A', {"1", "2", "3"});
    s.column('B', {"=A1*10", "hidden", ""});
    select(s.table, "B2", "B2");
    s.table.hide_selected_rows();
    select(s.table, "B3", "B3");
    s.table.recalc_after_change(s.table.fill_down_copy(), false);
    drain(*s.queue, s.table);
    EXPECT_EQ(text_in(s.table, "B3"), "=A3*10");
    EXPECT_EQ(value_in(s.table, "B3"), "30");
    EXPECT_EQ(text_in(s.table, "B2"), "hidden");
}

// The first row of the selection is the source and is not reported as changed, so A1:A3 yields two
// cells. Each target moves the reference by its own distance from A1: A3 reads B3 and gives 6.
TEST(CopyFill, FormulaMovesDownWithItsTargets) {
    TypedSheet s;
    s.column('B', {"1", "2", "3"});
    s.type("A1", "=B1*2");
    select(s.table, "A1", "A3");
    auto changed = s.table.fill_down_copy();
    ASSERT_EQ(changed.size(), 2u);
    recalc(s, changed);
    EXPECT_EQ(text_in(s.table, "A2"), "=B2*2");
    EXPECT_EQ(text_in(s.table, "A3"), "=B3*2");
    EXPECT_EQ(value_in(s.table, "A3"), "6");
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_FALSE(text_in(s.table, "A2"));
}

TEST(CopyFill, EdgeCases) {
    {  // One row takes the row above; "=" alone is copied unchanged.
        TypedSheet s;
        s.type("A4", "plain");
        s.type("B4", "=");
        select(s.table, "A5", "B5");
        // Both cells are reported, the lone "=" included, although it has no reference to move.
        ASSERT_EQ(s.table.fill_down_copy().size(), 2u);
        EXPECT_EQ(text_in(s.table, "A5"), "plain");
        EXPECT_EQ(text_in(s.table, "B5"), "=");
    }
    {  // Row 0 alone: nothing, no step.
        TypedSheet s;
        select(s.table, "A1", "A1");
        EXPECT_TRUE(s.table.fill_down_copy().empty());
        EXPECT_TRUE(s.table.history.undo_stack.empty());
    }
    {  // An empty source empties the targets, as one undoable step.
        TypedSheet s;
        s.type("A2", "old");
        select(s.table, "A1", "A2");
        ASSERT_EQ(s.table.fill_down_copy().size(), 1u);
        // The target now holds an empty text, which differs from a cell without any: for that one
        // text_in returns nothing.
        EXPECT_EQ(text_in(s.table, "A2"), "");
        s.table.undo();
        EXPECT_EQ(text_in(s.table, "A2"), "old");
    }
    {  // Fill right moves columns; a read-only sheet refuses.
        TypedSheet s;
        s.column('A', {"5"});
        s.type("B1", "=A1+1");
        select(s.table, "B1", "D1");
        // Each filled cell refers to its left neighbour, so the values build up along the row: B1
        // is 5 + 1 = 6, C1 is 7 and D1 is 8.
        recalc(s, s.table.fill_right());
        EXPECT_EQ(text_in(s.table, "D1"), "=C1+1");
        EXPECT_EQ(value_in(s.table, "D1"), "8");
        s.table.edit.view_only = true;
        // A refused fill returns an empty list, so a caller passing it on to recalculation has no
        // cells to recalculate.
        EXPECT_TRUE(s.table.fill_right().empty());
        EXPECT_TRUE(s.table.edit.read_only_notice);
    }
}

TEST(CopyFill, FilledCellsAreCheckedAgainstTheirRules) {
    TypedSheet s;
    ValidationRule list;
    // The range is given as first row, first column, last row, last column, counted from 0: A1:A5.
    // A4 is thus under the rule but outside the fill, which is why it must not be flagged below.
    list.range = formula::CellRange{0, 0, 4, 0};
    list.kind = "list";
    list.formula1 = "\"red, green\"";
    // The warning style lets the refused "blue" stay in A1; the fill needs it there as its source.
    list.error_style = "warning";
    set_validation_rules(s.table, {list});
    s.type("A1", "blue");  // flagged, kept as a warning
    select(s.table, "A1", "A3");
    (void)s.table.fill_down_copy();
    const CellSet& flagged = *editing_state(s.table).validation.flagged;
    EXPECT_TRUE(flagged.count(at("A2")));
    EXPECT_TRUE(flagged.count(at("A3")));
    EXPECT_FALSE(flagged.count(at("A4")));
}

// A repeated cell step is moved to the cursor, whereas a repeated style step goes to the cells it
// was first applied to.
TEST(Repeat, CellsReplayAtTheCursorAndStylesWhereTheyWere) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B2", "hello");
    t.view.cursor = at("D5");
    t.view.selection_anchor.reset();
    t.repeat_last_action();
    EXPECT_EQ(text_in(t, "D5"), "hello");
    // This takes back the repetition alone. The original "hello" in B2 is an earlier step and
    // stays, and is what the next repeat replays.
    t.undo();
    EXPECT_FALSE(text_in(t, "D5"));
    EXPECT_EQ(text_in(t, "B2"), "hello");
    // Undo left a redo step: repeating empties the redo stack.
    ASSERT_EQ(t.history.redo_stack.size(), 1u);
    t.repeat_last_action();
    EXPECT_TRUE(t.history.redo_stack.empty());

    // A fill replayed: formulas keep their references.
    s.type("A1", "=B1");
    select(t, "A1", "A3");
    (void)t.fill_down_copy();
    t.view.cursor = at("D10");
    t.view.selection_anchor.reset();
    t.repeat_last_action();
    // The recorded block begins at A2, the first cell the fill wrote, not at its source A1. D10
    // therefore gets the text of A2 and D11 that of A3, with no further move of the references.
    EXPECT_EQ(text_in(t, "D10"), "=B2");
    EXPECT_EQ(text_in(t, "D11"), "=B3");

    select(t, "A1", "B2");
    t.apply_style_to_selection(StyleChange::with_flag(K::Bold, true));
    // Undo followed by redo puts the style step back on top of the undo stack, showing that a
    // redone step can be repeated like a fresh one.
    t.undo();
    t.redo();
    const size_t steps = t.history.undo_stack.size();
    t.repeat_last_action();
    EXPECT_EQ(t.history.undo_stack.size(), steps + 1);
    EXPECT_EQ(t.history.undo_stack.back().kind, HistoryKind::Style);
    EXPECT_TRUE(t.format.style_sheet->font(t.cell_style(1, 1).font)->bold);
    // The repetition set bold on cells that were bold already, so undoing it returns to the state
    // after the first application and B2 stays bold.
    t.undo();
    EXPECT_TRUE(t.format.style_sheet->font(t.cell_style(1, 1).font)->bold);
}

// With nothing to repeat, the redo stack must survive; only a repetition that really takes place
// empties it. The blank entry serves just to be counted.
TEST(Repeat, EmptyHistoryChangesNothing) {
    TypedSheet s;
    s.table.history.redo_stack.push_back(HistoryEntry{});
    s.table.repeat_last_action();
    EXPECT_EQ(s.table.history.redo_stack.size(), 1u);
}

TEST(Rows, UnhideAndFitHeights) {
    TypedSheet s;
    DataTable& t = s.table;
    t.view.hidden_rows = {3, 4};
    // hidden_rows is written directly here, so the list of shown rows has to be rebuilt before
    // anything relies on it.
    t.rebuild_visible_rows();
    t.view.cursor = Cell{2, 0};
    // The hidden rows 3 and 4 lie inside the span from row 5 to row 2; the selection's ends are
    // themselves visible rows.
    t.view.selection_anchor = Cell{5, 0};
    t.unhide_selected_rows();
    EXPECT_TRUE(t.view.hidden_rows.empty());
    // With nothing hidden the list is empty instead of naming every row.
    EXPECT_TRUE(t.view.visible_rows.empty());

    t.view.row_heights = {{1, 50.0f}};
    t.view.cursor = Cell{0, 0};
    t.view.selection_anchor = Cell{2, 0};
    t.autofit_row_heights();
    const HistoryEntry& e = t.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::RowHeights);
    // Only row 1 had a height of its own, so only it is recorded as the state before. Undo must
    // drop the entries for rows 0 and 2 again rather than give them some default height.
    EXPECT_EQ(e.heights_before, (std::unordered_map<uint64_t, float>{{1, 50.0f}}));
    EXPECT_EQ(e.heights_after.size(), 3u);
    EXPECT_EQ(t.view.row_heights.at(1), 24.0f);
    t.undo();
    EXPECT_EQ(t.view.row_heights, (std::unordered_map<uint64_t, float>{{1, 50.0f}}));
    t.redo();
    EXPECT_EQ(t.view.row_heights.size(), 3u);
}

TEST(Rows, ScaleSheet) {
    TypedSheet s;
    DataTable& t = s.table;
    t.view.col_widths = {30.0f, 100.0f};
    t.scale_sheet(1.0f);
    EXPECT_EQ(t.view.col_widths, (std::vector<float>{30.0f, 100.0f}));
    EXPECT_TRUE(t.view.row_heights.empty());
    t.scale_sheet(0.5f);
    // Half of 30 is 15, which is raised to 20; 100 simply becomes 50. The default row height is
    // scaled as well, while the map of custom heights was left empty by the factor of 1.
    EXPECT_EQ(t.view.col_widths, (std::vector<float>{20.0f, 50.0f}));
    EXPECT_EQ(t.view.row_height, 12.0f);
}

TEST(Rows, CellAtPoint) {
    struct Case {
        float x, y;
        uint64_t col;
        float x_off;
        uint64_t row;
        float y_off;
    };
    // At x = 85 the first column's 80 px are passed, leaving 5 in column 1, and y = 45 is two rows
    // of 20 plus 5. x = 500 lies past both columns (180 px) and gives the last one, with x itself
    // as the offset.
    const Case cases[] = {
        {85, 45, 1, 5, 2, 5},
        {500, 0, 1, 500, 0, 0},
        {0, 10'000'000, 0, 0, 500'000, 0},  // far below row 10,000 still its own row
        {0, 200'005, 0, 0, 10'000, 5},
    };
    for (const Case& c : cases) {
        const CellAtPoint p = cell_at_point({80.0f, 100.0f}, {}, c.x, c.y, 20.0f);
        EXPECT_EQ(p.col, c.col) << c.x;
        EXPECT_EQ(p.x_offset, c.x_off) << c.x;
        EXPECT_EQ(p.row, c.row) << c.y;
        EXPECT_EQ(p.y_offset, c.y_off) << c.y;
    }
    // Custom heights count.
    const CellAtPoint p = cell_at_point({}, {{0, 50.0f}}, 10, 55, 20.0f);
    // Without any widths the answer is column 0 with x as its offset. Row 0 takes 50 px, so y = 55
    // falls 5 px into row 1.
    EXPECT_EQ(p.col, 0u);
    EXPECT_EQ(p.x_offset, 10.0f);
    EXPECT_EQ(p.row, 1u);
    EXPECT_EQ(p.y_offset, 5.0f);
    // Custom heights far down count as well: rows 0 .. 19,999 at 20 px,
    // row 20,000 at 100 px.
    const CellAtPoint q = cell_at_point({}, {{20'000, 100.0f}, {5, 40.0f}}, 0, 20.0f * 20'001 + 100 + 3, 20.0f);
    // Row 5 is 40 px high instead of 20, so rows 0 to 19,999 take 20 * 20,001 px. Adding the 100
    // px of row 20,000 leaves 3 px within row 20,001.
    EXPECT_EQ(q.row, 20'001u);
    EXPECT_FLOAT_EQ(q.y_offset, 3.0f);
}

// The scan runs upwards from the cell above until it meets a blank one, and turns to the left only
// if that first cell is blank already. For E8 it passes D8, C8 and B8 and stops at the empty A8.
// Text such as "x" counts as filled.
TEST(AutoSum, Texts) {
    TypedSheet s;
    s.column('B', {"", "2", "3", "4", "=B3+B4"});
    s.column('C', {"1", "2", "3", "4", "5", "6"});
    s.type("B2", "  ");  // only spaces counts as blank
    s.type("B8", "x");
    s.type("C8", "x");
    s.type("D8", "x");
    const DataTable& t = s.table;
    EXPECT_EQ(autosum_formula_text(t, 5, 1), "=SUM(B3:B5)");  // B6: the formula cell counts, B2 holds spaces
    EXPECT_EQ(autosum_formula_text(t, 6, 2), "=SUM(C1:C6)");  // the scan stops at the top row
    EXPECT_EQ(autosum_formula_text(t, 7, 4), "=SUM(B8:D8)");  // E8: nothing above, run to the left
    EXPECT_EQ(autosum_formula_text(t, 0, 0), "=SUM()");
    EXPECT_EQ(autosum_formula_text(t, 9, 5), "=SUM()");  // a blank cell above, none left
}

// Turns the first n display positions into sheet row indexes from 0, so a hidden row shows as a
// gap in the numbers and an inserted one as a number out of sequence.
std::vector<uint64_t> shown_rows(const DataTable& t, size_t n) {
    std::vector<uint64_t> out;
    for (size_t p = 0; p < n; ++p) out.push_back(data_row_at(t.view, p));
    return out;
}

TEST(InsertAtCursor, RowsGoIntoTheDisplayOrderWhenRowsAreHidden) {
    TypedSheet s;
    DataTable& t = s.table;
    for (int r = 1; r <= 10; ++r) s.type("A" + std::to_string(r), "r" + std::to_string(r));
    t.view.hidden_rows = {2};
    t.rebuild_visible_rows();
    t.view.cursor = Cell{3, 0};
    t.view.selection_anchor.reset();
    t.insert_row_below();
    // The new row is sheet row 10, the first after the ten with data, placed in the display order
    // behind row 3. No text moves, so A4 still holds "r4"; row 2 is absent because it is hidden.
    EXPECT_EQ(shown_rows(t, 11), (std::vector<uint64_t>{0, 1, 3, 10, 4, 5, 6, 7, 8, 9, 11}));
    EXPECT_EQ(t.view.cursor, (Cell{10, 0}));
    EXPECT_EQ(text_in(t, "A4"), "r4");
    EXPECT_EQ(t.history.undo_stack.back().kind, HistoryKind::InsertRow);
    // Unhiding row 2 keeps row 10 right after row 3.
    t.view.cursor = Cell{2, 0};
    t.unhide_selected_rows();
    EXPECT_EQ(shown_rows(t, 6), (std::vector<uint64_t>{0, 1, 2, 3, 10, 4}));
    t.view.hidden_rows = {2};
    t.rebuild_visible_rows();
    t.undo();
    // Undo returns to an empty order, meaning the sheet's own sequence, not to a written-out list
    // of it. Row 2 is still missing from the shown rows, as hiding is kept apart from the order.
    EXPECT_TRUE(t.view.row_order.empty());
    EXPECT_EQ(shown_rows(t, 4), (std::vector<uint64_t>{0, 1, 3, 4}));
    t.redo();
    EXPECT_EQ(shown_rows(t, 4), (std::vector<uint64_t>{0, 1, 3, 10}));
}

// Row 9 is hidden but holds "r10". Counting only the shown rows would suggest 9 as the next free
// row and overwrite that text, so the insert has to take row 10.
TEST(InsertAtCursor, NeverTakesAHiddenRowWithData) {
    TypedSheet s;
    DataTable& t = s.table;
    for (int r = 1; r <= 10; ++r) s.type("A" + std::to_string(r), "r" + std::to_string(r));
    t.view.hidden_rows = {9};
    t.rebuild_visible_rows();
    t.view.cursor = Cell{4, 0};
    t.insert_row_above();
    EXPECT_EQ(t.view.cursor, (Cell{10, 0}));
    EXPECT_EQ(text_in(t, "A10"), "r10");
    EXPECT_EQ(shown_rows(t, 6), (std::vector<uint64_t>{0, 1, 2, 3, 10, 4}));
}

TEST(InsertAtCursor, PlainSheetShiftsAndColumnsOfADataSetGoIntoTheList) {
    {
        TypedSheet s;
        s.type("A5", "five");
        s.table.view.cursor = at("A5");
        s.table.insert_row_below();
        EXPECT_EQ(s.table.view.cursor, at("A6"));
        s.table.insert_row_above();
        EXPECT_EQ(text_in(s.table, "A5"), "five");
        EXPECT_EQ(text_in(s.table, "A6"), std::nullopt);
        // With no hidden rows the insert really shifts the cells below, and is recorded under a
        // different kind than the display-order insert, InsertRow.
        EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::InsertBlankRow);
    }
    TypedSheet s;
    DataTable& t = s.table;
    auto d = std::make_shared<Dataset>();
    d->column_names = {"a", "b", "c", "d", "e"};
    d->rows = {{"1", "2", "3", "4", "5"}};
    d->total_rows = 1;
    // The header takes sheet row 0, so the single data row is row 1, where the cursor is placed
    // below.
    d->first_window_row = 1;
    t.load_dataset(d);
    t.rebuild_visible_cols();
    t.view.cursor = Cell{1, 2};
    t.insert_col_left();
    ASSERT_GE(t.view.visible_cols.size(), 6u);
    EXPECT_EQ(std::vector<uint64_t>(t.view.visible_cols.begin(), t.view.visible_cols.begin() + 6),
              (std::vector<uint64_t>{0, 1, 5, 2, 3, 4}));
    // The cursor holds the new column's index in the data, 5, not its place in the display, 2.
    // Existing cells keep their indexes, so column 2 still reads "3".
    EXPECT_EQ(t.view.cursor, (Cell{1, 5}));
    EXPECT_EQ(t.raw_cell_text(1, 2), "3");
    t.undo();
    EXPECT_EQ(std::vector<uint64_t>(t.view.visible_cols.begin(), t.view.visible_cols.begin() + 3),
              (std::vector<uint64_t>{0, 1, 2}));
    t.redo();
    EXPECT_EQ(t.view.visible_cols[2], 5u);
    EXPECT_EQ(t.view.used_cols, 6u);
    t.undo();
    // Undo gives the column index back: used_cols returns to 5, and the next insert takes index 5
    // again.
    EXPECT_EQ(t.view.used_cols, 5u);
    t.view.cursor = Cell{1, 2};
    t.insert_col_right();
    EXPECT_EQ(t.view.visible_cols[3], 5u);
    // Read-only sheets refuse every insert.
    t.edit.view_only = true;
    const size_t steps = t.history.undo_stack.size();
    t.insert_row_above();
    t.insert_col_left();
    EXPECT_TRUE(t.edit.read_only_notice);
    EXPECT_EQ(t.history.undo_stack.size(), steps);
}

TEST(DeleteRow, AcrossASpillOneUndoBringsRowsAndSpillBack) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"1", "2", "3"});
    s.type("C1", "=A1:A3*10");
    s.type("A6", "tail");
    // The spilled values must have arrived before C3 can be checked.
    drain(*s.queue, t);
    ASSERT_EQ(value_in(t, "C3"), "30");
    select(t, "A2", "A2");
    t.delete_selection_rows();
    drain(*s.queue, t);
    // The cut block goes before the rows do; its anchor, now =A1:A2*10,
    // draws its own block as typed.
    EXPECT_EQ(text_in(t, "C1"), "=A1:A2*10");
    ASSERT_TRUE(t.spill.formula_cache.count(at("C1")));
    // end_row is one past the block's last row: the two remaining rows, 0 and 1, give 2. C2 is now
    // 3 * 10, as the "3" moved up from A3, and C3 is empty.
    EXPECT_EQ(t.spill.formula_cache.at(at("C1")).end_row, 2u);
    EXPECT_EQ(value_in(t, "C1"), "10");
    EXPECT_EQ(value_in(t, "C2"), "30");
    EXPECT_EQ(value_in(t, "C3"), "");
    EXPECT_EQ(text_in(t, "A5"), "tail");
    EXPECT_FALSE(t.view.cursor);
    // A single undo must bring back the deleted row, the formula's longer range and its third
    // spilled value.
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "A6"), "tail");
    EXPECT_TRUE(t.spill.formula_cache.count(at("C1")));
    EXPECT_EQ(value_in(t, "C3"), "30");
}

TEST(CellStyle, ResolvesCellThenColumnThenRow) {
    TypedSheet s;
    DataTable& t = s.table;
    auto sheet = std::make_shared<sheetcore::StyleSheet>();
    sheetcore::Style left, right, center;
    left.align = 1;
    right.align = 3;
    center.align = 2;
    const uint16_t l = *sheet->intern(left), r = *sheet->intern(right), c = *sheet->intern(center);
    sheetcore::Style percent;
    percent.number_format = *sheet->intern_number_format(std::make_shared<const std::string>("0%"));
    const uint16_t pct = *sheet->intern(percent);
    t.format.style_sheet = sheet;
    t.format.row_styles = std::make_shared<AxisStyleMap>(AxisStyleMap{{0, r}});
    t.format.col_styles = std::make_shared<AxisStyleMap>(AxisStyleMap{{0, l}, {2, pct}});
    // 999 was not returned by any intern call above, so B1 has an id that leads to no style, while
    // B2 is centred through its own valid id.
    t.format.cell_styles = std::make_shared<CellStyleMap>(CellStyleMap{{Cell{0, 1}, 999}, {Cell{1, 1}, c}});
    EXPECT_EQ(t.cell_style(0, 0).align, 1);  // column beats row
    EXPECT_EQ(t.cell_style(0, 1).align, 0);  // a dead own id: the default, row not tried
    EXPECT_EQ(t.cell_style(1, 1).align, 2);
    // D1 has neither a cell style nor a column style, so the row's right alignment is reached.
    EXPECT_EQ(t.cell_style(0, 3).align, 3);
    const sheetcore::Style none = t.cell_style(5, 5);
    EXPECT_EQ(none.align, 0);
    EXPECT_EQ(none.font, 0);
    EXPECT_EQ(none.number_format, 0);
    s.type("C2", "0.25");
    s.type("D2", "0.25");
    s.type("E2", "=1/0.5");
    // Column C carries the percent format, so 0.25 is shown as 25%; D2 has no style in its cell,
    // column or row and shows the text as typed.
    EXPECT_EQ(t.styled_cell(1, 2), "25%");
    EXPECT_EQ(t.styled_cell(1, 3), "0.25");
    // E2 is a formula, so its result has to be drained from the queue before its styled text can
    // be read.
    drain(*s.queue, t);
    EXPECT_EQ(t.styled_cell(1, 4), "2");
}

}  // namespace
}  // namespace datatable::testing
