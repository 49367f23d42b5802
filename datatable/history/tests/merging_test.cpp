// Merging and unmerging the selection: the modes, the confirmation when
// texts would go, ranges replaced whole, spilled cells refused, the centred
// anchor, and the Merge step's undo and redo.
#include "datatable/data_table.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace datatable::testing {
namespace {

using sheetcore::MergeRange;

std::vector<std::tuple<size_t, size_t, size_t, size_t>> ranges_of(const DataTable& t) {
    std::vector<std::tuple<size_t, size_t, size_t, size_t>> out;
    for (const MergeRange& m : t.format.merges->ranges()) out.emplace_back(m.row, m.col, m.row_span, m.col_span);
    std::sort(out.begin(), out.end());
    return out;
}

uint8_t align_of(const DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    return t.cell_style(c.row, c.col).align;
}

TEST(Merge, CenterMergesAtOnceWhenOnlyTheAnchorHoldsText) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B2", "title");
    select(t, "B2", "D4");
    EXPECT_TRUE(t.merge_selection(MergeMode::All, true));
    EXPECT_EQ(ranges_of(t), (decltype(ranges_of(t)){{1, 1, 3, 3}}));
    EXPECT_EQ(align_of(t, "B2"), 2);
    ASSERT_EQ(t.history.undo_stack.back().kind, HistoryKind::Merge);
    EXPECT_TRUE(t.history.undo_stack.back().cells.empty());
    EXPECT_EQ(text_in(t, "B2"), "title");

    // Undo gives the unstyled cell back alignment 0 and no merge.
    t.undo();
    EXPECT_TRUE(t.format.merges->empty());
    EXPECT_EQ(align_of(t, "B2"), 0);
    EXPECT_FALSE(t.format.cell_styles->count(at("B2")));
    t.redo();
    EXPECT_EQ(ranges_of(t).size(), 1u);
    EXPECT_EQ(align_of(t, "B2"), 2);
}

TEST(Merge, LostTextsWaitForConfirmationAndAreRecorded) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B2", "title");
    s.type("C3", "lost");
    s.type("E1", "=C3&\"!\"");
    drain(*s.queue, t);
    select(t, "B2", "D4");
    const size_t steps = t.history.undo_stack.size();
    EXPECT_FALSE(t.merge_selection(MergeMode::All, true));
    ASSERT_TRUE(t.format.pending_merge);
    EXPECT_TRUE(t.format.merges->empty());
    EXPECT_EQ(text_in(t, "C3"), "lost");
    EXPECT_EQ(t.history.undo_stack.size(), steps);

    t.merge_selection_confirmed(t.format.pending_merge->mode, t.format.pending_merge->center);
    drain(*s.queue, t);
    EXPECT_FALSE(t.format.pending_merge);
    EXPECT_FALSE(text_in(t, "C3"));
    // Recalculated: a covered cell reads as its merge's anchor.
    EXPECT_EQ(value_in(t, "E1"), "title!");
    const HistoryEntry& e = t.history.undo_stack.back();
    ASSERT_EQ(e.cells.size(), 1u);
    EXPECT_EQ(e.cells[0].previous, "lost");

    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "C3"), "lost");
    EXPECT_EQ(value_in(t, "E1"), "lost!");
    EXPECT_TRUE(t.format.merges->empty());
}

// A covered cell whose value a warning rule marked invalid loses the value
// to the merge, and its mark with it: after Unmerge the empty cell showed
// the invalid-value triangle. The anchor keeps its own mark; undoing the
// merge brings the value back marked, and redoing it takes both again.
TEST(Merge, ACoveredCellLosesItsInvalidMarkWithItsValue) {
    TypedSheet s;
    DataTable& t = s.table;
    ValidationRule rule;
    rule.range = {0, 0, 9, 3};  // A1:D10, whole numbers below 10
    rule.kind = "whole";
    rule.operator_ = "lessThan";
    rule.formula1 = "10";
    rule.error_style = "warning";
    add_validation_rule(t, rule);
    s.type("A2", "50");
    s.type("B2", "60");
    const auto marked = [&] { return names(*editing_state(t).validation.flagged); };
    ASSERT_EQ(marked(), (std::vector<std::string>{"A2", "B2"}));

    select(t, "A2", "B2");
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    t.merge_selection_confirmed(MergeMode::All, false);
    EXPECT_FALSE(text_in(t, "B2"));
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
    t.unmerge_selection();
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
    t.undo();
    t.undo();
    EXPECT_EQ(text_in(t, "B2"), "60");
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2", "B2"}));
    t.redo();
    EXPECT_FALSE(text_in(t, "B2"));
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
}

// A block's anchor merged under goes with its block, as clearing it would
// take it; Undo draws the block again.
TEST(Merge, AnAnchorMergedUnderTakesItsBlockAndUndoDrawsItAgain) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "title");
    s.type("B1", "=SEQUENCE(3)");
    drain(*s.queue, t);
    ASSERT_EQ(value_in(t, "B3"), "3");
    select(t, "A1", "B1");
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    ASSERT_TRUE(t.format.pending_merge);
    t.merge_selection_confirmed(t.format.pending_merge->mode, t.format.pending_merge->center);
    drain(*s.queue, t);
    for (const char* cell : {"B1", "B2", "B3"}) {
        EXPECT_FALSE(text_in(t, cell)) << cell;
        EXPECT_EQ(value_in(t, cell), "") << cell;
    }
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "B1"), "=SEQUENCE(3)");
    EXPECT_EQ(value_in(t, "B2"), "2");
    EXPECT_EQ(value_in(t, "B3"), "3");
    t.redo();
    drain(*s.queue, t);
    for (const char* cell : {"B1", "B2", "B3"}) {
        EXPECT_FALSE(text_in(t, cell)) << cell << " redone";
        EXPECT_EQ(value_in(t, cell), "") << cell << " redone";
    }
}

// A covered cell reads its block's anchor: a formula reading a cell that a
// merge covers shows the anchor's value as soon as the merge is made, and
// the cell's own (blank) again once it is unmerged, by the command as by
// Undo and Redo, with nothing else edited in between.
TEST(Merge, FormulasReadingACoveredCellFollowEveryMergeAndUnmerge) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "4");
    s.type("C1", "=A2*3");
    s.type("D1", "=C1+B3");
    s.type("E1", "=A9+1");
    drain(*s.queue, t);
    ASSERT_EQ(value_in(t, "C1"), "0");
    ASSERT_EQ(value_in(t, "D1"), "0");
    const struct {
        const char* step;
        const char* c1;  // =A2*3
        const char* d1;  // =C1+B3
    } steps[] = {
        {"merge A1:B3", "12", "16"}, {"undo", "0", "0"},  {"redo", "12", "16"},
        {"unmerge", "0", "0"},       {"undo", "12", "16"}, {"redo", "0", "0"},
    };
    for (const auto& step : steps) {
        const std::string_view what = step.step;
        if (what == "merge A1:B3") {
            select(t, "A1", "B3");
            ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        } else if (what == "unmerge") {
            select(t, "A1", "A1");
            t.unmerge_selection();
        } else if (what == "undo") {
            t.undo();
        } else {
            t.redo();
        }
        drain(*s.queue, t);
        EXPECT_EQ(value_in(t, "C1"), step.c1) << what;
        EXPECT_EQ(value_in(t, "D1"), step.d1) << what;
        // A formula reading outside the block is left as it was.
        EXPECT_EQ(value_in(t, "E1"), "1") << what;
    }
    // Edits of the anchor still reach the readers of its covered cells.
    t.undo();
    drain(*s.queue, t);
    s.type("A1", "5");
    drain(*s.queue, t);
    EXPECT_EQ(value_in(t, "C1"), "15");
    EXPECT_EQ(value_in(t, "D1"), "20");
}

TEST(Merge, ModesOverOneLineDoNothingAndRowsMergeOneByOne) {
    struct Case {
        MergeMode mode;
        const char* from;
        const char* to;
        size_t ranges;
    };
    const Case cases[] = {
        {MergeMode::Horizontal, "A1", "A5", 0},
        {MergeMode::Vertical, "A1", "C1", 0},
        {MergeMode::Horizontal, "A1", "C3", 3},
        {MergeMode::Vertical, "A1", "C3", 3},
        {MergeMode::All, "A1", "C3", 1},
    };
    for (const Case& c : cases) {
        TypedSheet s;
        select(s.table, c.from, c.to);
        EXPECT_TRUE(s.table.merge_selection(c.mode, false)) << c.from << c.to;
        EXPECT_EQ(s.table.format.merges->size(), c.ranges) << c.from << c.to;
        EXPECT_EQ(s.table.history.undo_stack.size(), c.ranges ? 1u : 0u);
    }
}

TEST(Merge, EveryRangeMeetingTheSelectionGoes) {
    TypedSheet s;
    DataTable& t = s.table;
    select(t, "A1", "B2");
    ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
    // A selection cutting the block grows over it.
    select(t, "B2", "C3");
    ASSERT_TRUE(t.merge_selection(MergeMode::Horizontal, false));
    EXPECT_EQ(ranges_of(t), (decltype(ranges_of(t)){{0, 0, 1, 3}, {1, 0, 1, 3}, {2, 0, 1, 3}}));
    // Every covered cell has one anchor: its own row's.
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) {
            auto a = t.format.merges->anchor_of(r, c);
            ASSERT_TRUE(a);
            EXPECT_EQ(*a, (std::pair<size_t, size_t>{r, 0}));
        }
    t.undo();
    EXPECT_EQ(ranges_of(t), (decltype(ranges_of(t)){{0, 0, 2, 2}}));
}

TEST(Merge, RefusalsChangeNothing) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "1");
    s.type("A2", "2");
    s.type("B1", "=A1:A2*2");  // spills into B2
    drain(*s.queue, t);
    ASSERT_TRUE(t.spill.spill_anchors->count(at("B2")));
    select(t, "B2", "C3");
    const size_t steps = t.history.undo_stack.size();
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    EXPECT_TRUE(t.format.merges->empty());
    // Header selections refuse.
    select(t, "D1", "E2");
    t.pointer.whole_cols_selected = true;
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    t.pointer.whole_cols_selected = false;
    EXPECT_EQ(t.history.undo_stack.size(), steps);
    // One cell has nothing to merge.
    select(t, "D1", "D1");
    EXPECT_TRUE(t.merge_selection(MergeMode::All, true));
    EXPECT_EQ(t.history.undo_stack.size(), steps);
}

TEST(Merge, CenteringKeepsTheColumnStyle) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B1", "x");
    t.view.cursor = at("B1");
    t.view.selection_anchor = at("B1");
    t.pointer.whole_cols_selected = true;
    t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
    t.pointer.whole_cols_selected = false;
    select(t, "B1", "C1");
    ASSERT_TRUE(t.merge_selection(MergeMode::All, true));
    const sheetcore::Style st = t.cell_style(0, 1);
    EXPECT_EQ(st.align, 2);
    const sheetcore::Font* f = t.format.style_sheet->font(st.font);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->bold);
}

TEST(Merge, UnmergeRemovesWholeRangesAndRecordsOnlyWhenOneMeets) {
    TypedSheet s;
    DataTable& t = s.table;
    select(t, "A1", "C3");
    ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
    const size_t steps = t.history.undo_stack.size();
    select(t, "E5", "E5");
    t.unmerge_selection();
    EXPECT_EQ(t.history.undo_stack.size(), steps);
    select(t, "B2", "B2");
    t.unmerge_selection();
    EXPECT_TRUE(t.format.merges->empty());
    EXPECT_EQ(t.history.undo_stack.size(), steps + 1);
    t.undo();
    EXPECT_EQ(t.format.merges->size(), 1u);
}

// A data set held in memory shows its records as cells. A merge over them
// asks first, as over typed texts, and covers each record with an empty
// text: unmerged, the cells stay empty, a record the user had retyped does
// not come back in its old value, and undo brings back what each cell
// showed.
TEST(Merge, RecordsOfADataSetInMemoryAreAskedForAndStayMergedAway) {
    TypedSheet s;
    DataTable& t = s.table;
    t.load_dataset(std::make_shared<Dataset>(
        Dataset::from_rows("t", {"name", "q1", "q2"}, {{"x", "5", "7"}, {"y", "1", "2"}})));
    s.type("C2", "9");  // retypes the record 7
    auto shown = [&](std::string_view a1) {
        const Cell c = at(a1);
        return t.cell_input_text(c.row, c.col);
    };
    select(t, "B3", "C3");
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    ASSERT_TRUE(t.format.pending_merge);
    EXPECT_TRUE(t.format.merges->empty());
    t.merge_selection_confirmed(MergeMode::All, false);
    select(t, "B2", "C2");
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    t.merge_selection_confirmed(MergeMode::All, false);
    EXPECT_EQ(t.format.merges->size(), 2u);
    EXPECT_EQ(shown("B2"), "5");
    EXPECT_EQ(shown("B3"), "1");
    select(t, "B2", "C3");
    t.unmerge_selection();
    EXPECT_TRUE(t.format.merges->empty());
    EXPECT_EQ(shown("C2"), "");
    EXPECT_EQ(shown("C3"), "");

    t.undo();  // the unmerge
    t.undo();  // the merge over the retyped record
    EXPECT_EQ(shown("C2"), "9");
    EXPECT_EQ(shown("C3"), "");
    t.undo();  // the merge over the record as loaded
    EXPECT_EQ(shown("C3"), "2");
    EXPECT_TRUE(t.format.merges->empty());
    t.redo();
    t.redo();
    EXPECT_EQ(shown("C2"), "");
    EXPECT_EQ(shown("C3"), "");
    EXPECT_EQ(t.format.merges->size(), 2u);
}

TEST(Merge, ReadOnlySheetRefuses) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "a");
    s.type("B1", "b");
    t.edit.view_only = true;
    select(t, "A1", "B1");
    EXPECT_FALSE(t.merge_selection(MergeMode::All, false));
    t.merge_selection_confirmed(MergeMode::All, false);
    EXPECT_TRUE(t.edit.read_only_notice);
    EXPECT_TRUE(t.format.merges->empty());
    EXPECT_EQ(text_in(t, "B1"), "b");
}

}  // namespace
}  // namespace datatable::testing
