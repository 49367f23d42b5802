// Delete and Cut over every selected range: the ranges in order, a cell in
// two ranges, spills they touch, the remembered cell, the report to a
// shared workbook, and Cut's copy before the clearing.
#include "datatable/data_table.h"
#include "datatable/selection/clipboard.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/solver_block.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

// The corners are stored as given, not sorted: range("A2", "A1") starts at row 1 and ends at row
// 0, which lets a test hand over a selection dragged upwards.
formula::CellRange range(std::string_view from, std::string_view to) {
    const Cell a = at(from);
    const Cell b = at(to);
    return formula::CellRange{a.row, a.col, b.row, b.col};
}

std::vector<std::string> cell_names(const std::vector<Cell>& cells) {
    std::vector<std::string> out;
    for (const Cell& c : cells) out.push_back(name_of(c));
    return out;
}

// The expected order is the extra ranges as they stand in the list, then the rectangle between
// anchor and cursor, each walked from its top left cell. The reversed A2:A1 therefore comes out as
// A1, A2. E1 was never typed into and is still listed and recorded, so the result names the cells
// covered, not just those that held text.
TEST(ClearSelectedRanges, ExtraRangesThenTheRectangleInOrder) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('A', {"1", "2"});
    s.type("C1", "c");
    s.type("E2", "=A1+A2");
    s.type("G1", "keep");
    drain(*s.queue, t);
    t.view.extra_ranges = {range("A2", "A1"), range("C1", "C1")};
    select(t, "E1", "E2");
    const size_t steps = t.history.undo_stack.size();
    const std::vector<Cell> cleared = t.clear_selected_ranges();
    EXPECT_EQ(cell_names(cleared), (std::vector<std::string>{"A1", "A2", "C1", "E1", "E2"}));
    // Three ranges make a single undo step, so one undo brings all of them back.
    ASSERT_EQ(t.history.undo_stack.size(), steps + 1);
    const HistoryEntry& e = t.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::Cells);
    ASSERT_EQ(e.cells.size(), 5u);
    // Index 4 is E2, the last cell in clearing order. The entry keeps the formula's source, not
    // its value 3; with the value alone, undo would bring back a constant.
    EXPECT_EQ(e.cells[4].previous, "=A1+A2");
    for (const char* c : {"A1", "A2", "C1", "E2"}) EXPECT_EQ(text_in(t, c), "") << c;
    EXPECT_EQ(text_in(t, "G1"), "keep");

    t.undo();
    // Undo restores the text, but E2's value comes from a recalculation that runs through the
    // queue, so the queue is drained before 1 + 2 = 3 is read.
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "A2"), "2");
    EXPECT_EQ(value_in(t, "E2"), "3");
}

// A1:B1 and B1:C1 share B1, so three distinct cells give four entries, in the returned list and in
// the history step alike. Undo has to end on "b": if a blank noted on the second visit to B1 won,
// the text would be lost.
TEST(ClearSelectedRanges, ACellInTwoRangesIsListedTwiceAndComesBack) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B1", "b");
    t.view.extra_ranges = {range("A1", "B1")};
    select(t, "B1", "C1");
    const std::vector<Cell> cleared = t.clear_selected_ranges();
    EXPECT_EQ(cell_names(cleared), (std::vector<std::string>{"A1", "B1", "B1", "C1"}));
    EXPECT_EQ(t.history.undo_stack.back().cells.size(), 4u);
    EXPECT_EQ(text_in(t, "B1"), "");
    t.undo();
    EXPECT_EQ(text_in(t, "B1"), "b");
}

TEST(ClearSelectedRanges, SpillsTheRangesTouch) {
    TypedSheet s;
    DataTable& t = s.table;
    // A solver's result block E1:E3 anchored outside every range.
    solver_block(t);
    // An ordinary spill C1:C3 whose body is cleared.
    s.column('A', {"1", "2", "3"});
    s.type("C1", "=A1:A3*10");
    drain(*s.queue, t);
    // Proves that the spill reached C3 (3 * 10) before anything is cleared. Otherwise C2 would be
    // an ordinary empty cell and the history kinds checked below would mean nothing.
    ASSERT_EQ(value_in(t, "C3"), "30");

    t.view.extra_ranges = {range("C2", "C2")};
    select(t, "E2", "E3");
    // Taken after the setup, so the loop below looks at the entries added by the clearing alone.
    const size_t steps = t.history.undo_stack.size();
    const std::vector<Cell> cleared = t.clear_selected_ranges();
    drain(*s.queue, t);
    // Each spill is taken out whole with the cells cleared inside it, in
    // the order of their anchors; no cell lies outside both.
    EXPECT_EQ(cell_names(cleared), (std::vector<std::string>{"C2", "E2", "E3"}));
    std::vector<HistoryKind> added;
    for (size_t i = steps; i < t.history.undo_stack.size(); ++i) added.push_back(t.history.undo_stack[i].kind);
    EXPECT_EQ(added, (std::vector<HistoryKind>{HistoryKind::SolverSpillBodyCleared,
                                               HistoryKind::SolverSpillBodyCleared}));
    // The second added entry belongs to the block at E1, after the one for C1. Only the cached
    // result of E1 is dropped; the anchors' own text, "goal" and the formula in C1, stays because
    // neither anchor was selected.
    EXPECT_EQ(t.history.undo_stack[steps + 1].anchor, at("E1"));
    EXPECT_FALSE(t.spill.formula_cache.count(at("E1")));
    EXPECT_EQ(text_in(t, "E1"), "goal");
    EXPECT_EQ(text_in(t, "C1"), "=A1:A3*10");
}

// The first clearing covers A1:B2 and misses D4, so the remembered cell survives. The second
// reaches D4 through an extra range and drops it, although D4 holds no text.
TEST(ClearSelectedRanges, ForgetsTheRememberedCellItClears) {
    TypedSheet s;
    DataTable& t = s.table;
    t.view.remembered_cell = at("D4");
    select(t, "A1", "B2");
    t.clear_selected_ranges();
    EXPECT_EQ(t.view.remembered_cell, at("D4"));
    t.view.extra_ranges = {range("D4", "D4")};
    t.clear_selected_ranges();
    EXPECT_FALSE(t.view.remembered_cell);
}

TEST(ClearSelectedRanges, NothingWithoutRangesOrOnAReadOnlySheet) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "x");
    // With no extra ranges set, resetting both cursor and anchor leaves nothing selected. The step
    // count is compared once at the end, so it covers this call and the read-only one.
    t.view.cursor.reset();
    t.view.selection_anchor.reset();
    const size_t steps = t.history.undo_stack.size();
    EXPECT_TRUE(t.clear_selected_ranges().empty());
    select(t, "A1", "A1");
    t.edit.view_only = true;
    EXPECT_TRUE(t.clear_selected_ranges().empty());
    EXPECT_TRUE(t.edit.read_only_notice);
    EXPECT_EQ(text_in(t, "A1"), "x");
    EXPECT_EQ(t.history.undo_stack.size(), steps);
}

TEST(ClearSelectedRanges, EachChangedCellIsReportedOnceWhileLive) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "x");
    std::vector<std::pair<Cell, std::optional<std::string>>> heard;
    // Id and listener are set after A1 is typed, so the typing is not in the list and what is
    // heard comes from the clearing.
    t.collab.collab_sheet_id = std::array<uint8_t, 16>{7};
    t.collab.change_listener = [&](const auto&, uint64_t r, uint64_t c, const std::optional<std::string>& text) {
        heard.emplace_back(Cell{r, c}, text);
    };
    t.view.extra_ranges = {range("A1", "A1")};
    select(t, "A1", "B1");
    t.clear_selected_ranges();
    // A1 lies in both ranges but is reported once, unlike in the returned list, where a shared
    // cell appears twice. B1 is reported although it was already empty. A cleared cell arrives as
    // nullopt, not as an empty string.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, at("A1"));
    EXPECT_EQ(heard[1].first, at("B1"));
    EXPECT_FALSE(heard[0].second);
}

TEST(Cut, CopiesThenClearsAndAPasteBringsTheStylesBack) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "1");
    s.type("A2", "=A1+1");
    s.type("B1", "=A2*2");
    drain(*s.queue, t);
    select(t, "A1", "A1");
    // Bold is applied while A1 is the only selected range, before A2 joins as an extra one.
    t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
    t.view.extra_ranges = {range("A2", "A2")};
    select(t, "A1", "A1");
    cut_selection_to_clipboard(t);
    drain(*s.queue, t);
    ASSERT_TRUE(s.queue->clipboard);
    // The text is the bounding box A1:A2, one line per row, with the formula as source instead of
    // its value 2.
    EXPECT_EQ(s.queue->clipboard->text, "1\n=A1+1");
    EXPECT_EQ(text_in(t, "A1"), "");
    EXPECT_EQ(text_in(t, "A2"), "");
    // B1 is outside the cut and keeps =A2*2; the emptied A2 counts as 0.
    EXPECT_EQ(value_in(t, "B1"), "0");

    t.view.extra_ranges.clear();
    select(t, "D1", "D1");
    t.paste();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "D1"), "1");
    // The paste moves the block three columns right, and the relative reference moves with it: A1
    // becomes D1.
    EXPECT_EQ(text_in(t, "D2"), "=D1+1");
    // A1's own style may be gone by now, so the bold found at D1 must come from the copy made
    // before the clearing. The lookup goes from cell to style id, to style, to font.
    auto id = t.format.cell_styles->find(at("D1"));
    ASSERT_NE(id, t.format.cell_styles->end());
    EXPECT_TRUE(t.format.style_sheet->font(t.format.style_sheet->style(id->second)->font)->bold);
}

// A cut with no selection leaves the clipboard unset. On a view-only sheet the copy half still
// runs and just the clearing is held back.
TEST(Cut, ReadOnlyStillCopiesAndNoSelectionTouchesNothing) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "x");
    t.view.cursor.reset();
    t.view.selection_anchor.reset();
    cut_selection_to_clipboard(t);
    EXPECT_FALSE(s.queue->clipboard);

    select(t, "A1", "A1");
    t.edit.view_only = true;
    cut_selection_to_clipboard(t);
    ASSERT_TRUE(s.queue->clipboard);
    EXPECT_EQ(s.queue->clipboard->text, "x");
    EXPECT_EQ(text_in(t, "A1"), "x");
}

// A clipboard that refuses the copy (another client holds it) must not
// cost the cells: they stay, nothing is recorded and the window is told.
TEST(Cut, ARefusedClipboardKeepsTheCellsAndReports) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "7");
    s.type("B1", "=A1*2");
    drain(*s.queue, t);
    // Counted after typing, so an unchanged size shows that the refused cut added no step.
    const size_t steps = t.history.undo_stack.size();
    s.queue->clipboard_refuses = true;
    select(t, "A1", "A1");
    cut_selection_to_clipboard(t);
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "A1"), "7");
    EXPECT_EQ(value_in(t, "B1"), "14");
    EXPECT_EQ(t.history.undo_stack.size(), steps);
    ASSERT_FALSE(s.queue->requests.empty());
    // get_if gives null when the last request is of another kind, and the assertion then stops the
    // test before the pointer is used.
    const auto* notice = std::get_if<sheet_request::Notify>(&s.queue->requests.back());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->error);
    // rfind with position 0 can match only at the very start, so this is a prefix test; the
    // wording after it is left open.
    EXPECT_EQ(notice->text.rfind("Cut: ", 0), 0u) << notice->text;

    // The selection outlived the refusal, so the same cut works on a second try without selecting
    // again.
    s.queue->clipboard_refuses = false;
    cut_selection_to_clipboard(t);
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "A1"), "");
}

// Copy outlines what it copied only when the clipboard took it; a refusal
// is reported instead of passing for a copy.
TEST(ClipboardCopy, ARefusedClipboardIsReportedAndOutlinesNothing) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "7");
    select(t, "A1", "A1");
    s.queue->clipboard_refuses = true;
    copy_selection_to_clipboard(t);
    EXPECT_FALSE(t.pointer.copy_marquee);
    ASSERT_FALSE(s.queue->requests.empty());
    const auto* notice = std::get_if<sheet_request::Notify>(&s.queue->requests.back());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->error);
    EXPECT_EQ(notice->text.rfind("Copy: ", 0), 0u) << notice->text;
    s.queue->clipboard_refuses = false;
    copy_selection_to_clipboard(t);
    EXPECT_TRUE(t.pointer.copy_marquee);
    ASSERT_TRUE(s.queue->clipboard);
    EXPECT_EQ(s.queue->clipboard->text, "7");
}

// A1 and C3 span a 3 by 3 box, so the text has three lines of two tabs each, with the seven cells
// between them copied as empty fields. Once cursor and anchor are gone, the extra range alone sets
// the box: the text is "c" and the origin moves to C3.
TEST(ClipboardCopy, ExtraRangesWidenTheCopyToTheirBoundingBox) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "a");
    s.type("C3", "c");
    t.view.extra_ranges = {range("C3", "C3")};
    select(t, "A1", "A1");
    auto item = selection_to_html(t);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "a\t\t\n\t\t\n\t\tc");
    t.view.cursor.reset();
    t.view.selection_anchor.reset();
    item = selection_to_html(t);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "c");
    EXPECT_EQ(t.clip.clipboard_origin, at("C3"));
}

// An extra range makes the merge return false and leave the map empty, even though A1:B2 could be
// merged by itself. Dropping the extra range lets the same call succeed, with the block found at
// row 0, column 0.
TEST(ExtraRanges, AMultiRangeSelectionIsNotMerged) {
    TypedSheet s;
    DataTable& t = s.table;
    t.view.extra_ranges = {range("D1", "D2")};
    select(t, "A1", "B2");
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    EXPECT_TRUE(t.format.merges->empty());
    t.view.extra_ranges.clear();
    EXPECT_TRUE(t.merge_selection(MergeMode::All, false));
    EXPECT_TRUE(t.format.merges->merge_at(0, 0));
}

}  // namespace
}  // namespace datatable::testing
