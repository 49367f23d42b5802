// Clear Contents: texts emptied as one step, spills the cleared cells touch
// taken out whole and put back by undo, solver results kept for undo, whole
// columns clipped to the used extent, read-only sheets and the report to a
// shared workbook.
#include <string>
#include "datatable/data_table.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/solver_block.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <tuple>
#include <vector>

namespace datatable::testing {
namespace {

// A1:A3 = 1, 2, 3 and C1 = A1:A3*10, spilling down C1:C3.
void spilled_sheet(TypedSheet& s) {
    s.column('A', {"1", "2", "3"});
    s.type("C1", "=A1:A3*10");
    drain(*s.queue, s.table);
    ASSERT_TRUE(s.table.spill.formula_cache.count(at("C1")));
    ASSERT_EQ(value_in(s.table, "C3"), "30");
}

// A value accepted under a warning rule is marked invalid; Clear Contents
// empties the cell, and an empty cell breaks no rule, so the mark goes with
// the value (its triangle stayed on the empty cell before). Undo brings the
// value back with its mark, Redo takes both again.
TEST(ClearContents, AClearedCellLosesItsInvalidMark) {
    TypedSheet s;
    DataTable& t = s.table;
    ValidationRule rule;
    rule.range = {0, 0, 9, 1};  // A1:B10, whole numbers below 10
    rule.kind = "whole";
    rule.operator_ = "lessThan";
    rule.formula1 = "10";
    rule.error_style = "warning";
    add_validation_rule(t, rule);
    s.type("A1", "50");
    s.type("A2", "70");
    s.type("B1", "60");
    const auto marked = [&] { return names(*editing_state(t).validation.flagged); };
    ASSERT_EQ(marked(), (std::vector<std::string>{"A1", "A2", "B1"}));

    select(t, "A1", "A2");
    t.clear_selection_contents();
    EXPECT_EQ(text_in(t, "A1"), "");
    EXPECT_EQ(marked(), (std::vector<std::string>{"B1"}));
    t.undo();
    EXPECT_EQ(text_in(t, "A1"), "50");
    EXPECT_EQ(marked(), (std::vector<std::string>{"A1", "A2", "B1"}));
    t.redo();
    EXPECT_EQ(marked(), (std::vector<std::string>{"B1"}));
}

// The rows hidden inside the selection keep their cells, and a formula
// reading them still sees them; one step clears the shown rows and gives
// them back.
TEST(ClearContents, TheRowsHiddenInsideTheSelectionKeepTheirCells) {
    TypedSheet s;
    s.column('A', {"1", "2", "3", "4"});
    s.column('B', {"a", "b", "c", "d"});
    s.type("D1", "=SUM(A1:A4)");
    select(s.table, "A2", "A2");
    s.table.hide_selected_rows();
    select(s.table, "A1", "B4");
    s.table.clear_selection_contents();
    drain(*s.queue, s.table);
    EXPECT_EQ(filled_cells(s.table, 4, 0, 2), (std::vector<std::string>{"A2 '2' = 2", "B2 'b' = b"}));
    EXPECT_EQ(value_in(s.table, "D1"), "2");
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::Cells);
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "D1"), "10");
    EXPECT_EQ(text_in(s.table, "B4"), "d");
}

TEST(ClearContents, OneEmptyCellRecordsOneStepWithAnExplicitEmptyText) {
    TypedSheet s;
    select(s.table, "B2", "B2");
    s.table.clear_selection_contents();
    ASSERT_EQ(s.table.history.undo_stack.size(), 1u);
    const HistoryEntry& e = s.table.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::Cells);
    ASSERT_EQ(e.cells.size(), 1u);
    EXPECT_FALSE(e.cells[0].previous);
    EXPECT_EQ(text_in(s.table, "B2"), "");
}

TEST(ClearContents, AnAnchorInsideRemovesTheSpillAndUndoBringsItBack) {
    TypedSheet s;
    spilled_sheet(s);
    DataTable& t = s.table;
    select(t, "C1", "C1");
    t.clear_selection_contents();
    drain(*s.queue, t);
    EXPECT_FALSE(t.spill.formula_cache.count(at("C1")));
    EXPECT_TRUE(t.spill.spill_anchors->empty());
    EXPECT_EQ(value_in(t, "C2"), "");
    EXPECT_EQ(text_in(t, "C1"), "");
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(text_in(t, "C1"), "=A1:A3*10");
    EXPECT_EQ(value_in(t, "C3"), "30");
    EXPECT_TRUE(t.spill.formula_cache.count(at("C1")));
}

TEST(ClearContents, BodyCellsOnlyRemoveTheSpillKeepTheAnchorAndUndoWhole) {
    TypedSheet s;
    spilled_sheet(s);
    DataTable& t = s.table;
    select(t, "C2", "C3");
    const size_t steps = t.history.undo_stack.size();
    t.clear_selection_contents();
    drain(*s.queue, t);
    EXPECT_FALSE(t.spill.formula_cache.count(at("C1")));
    EXPECT_TRUE(t.spill.spill_anchors->empty());
    EXPECT_EQ(text_in(t, "C1"), "=A1:A3*10");
    EXPECT_EQ(value_in(t, "C2"), "");
    EXPECT_EQ(value_in(t, "C3"), "");
    // The body lay wholly inside the spill: one step, which puts it back.
    ASSERT_EQ(t.history.undo_stack.size(), steps + 1);
    EXPECT_EQ(t.history.undo_stack.back().kind, HistoryKind::SolverSpillBodyCleared);
    t.undo();
    drain(*s.queue, t);
    EXPECT_TRUE(t.spill.formula_cache.count(at("C1")));
    EXPECT_EQ(value_in(t, "C2"), "20");
    EXPECT_EQ(value_in(t, "C3"), "30");
    EXPECT_EQ(t.spill.spill_anchors->size(), 2u);
    t.redo();
    drain(*s.queue, t);
    EXPECT_FALSE(t.spill.formula_cache.count(at("C1")));
    EXPECT_EQ(value_in(t, "C3"), "");
}

TEST(ClearContents, SolverBodyIsKeptForUndo) {
    TypedSheet s;
    DataTable& t = s.table;
    solver_block(t);
    select(t, "E2", "E3");
    t.clear_selection_contents();
    drain(*s.queue, t);
    ASSERT_EQ(t.history.undo_stack.size(), 1u);
    const HistoryEntry& e = t.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::SolverSpillBodyCleared);
    EXPECT_EQ(e.cells.size(), 2u);
    EXPECT_EQ(e.spill_values.size(), 3u);
    EXPECT_FALSE(t.spill.formula_cache.count(at("E1")));
    EXPECT_EQ(text_in(t, "E1"), "goal");
    EXPECT_FALSE(t.content.cell_values->count(at("E2")));
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(value_in(t, "E2"), "8");
    EXPECT_EQ(value_in(t, "E3"), "9");
    EXPECT_EQ(t.spill.formula_cache.at(at("E1")).kind, "SOLVER");
    EXPECT_FALSE(t.spill.cleared_spill_anchors.count(at("E1")));
}

TEST(ClearContents, WholeColumnStopsAtTheUsedExtent) {
    TypedSheet s;
    DataTable& t = s.table;
    for (int r = 1; r <= 10; ++r) s.type("B" + std::to_string(r), std::to_string(r));
    const size_t steps = t.history.undo_stack.size();
    t.view.cursor = Cell{t.last_used_row(), 1};
    t.view.selection_anchor = Cell{0, 1};
    t.pointer.whole_cols_selected = true;
    t.clear_selection_contents();
    ASSERT_EQ(t.history.undo_stack.size(), steps + 1);
    EXPECT_EQ(t.history.undo_stack.back().cells.size(), 10u);
    EXPECT_TRUE(t.content.cell_texts->empty());
    t.undo();
    EXPECT_EQ(text_in(t, "B10"), "10");
    EXPECT_EQ(t.content.cell_texts->size(), 10u);
}

TEST(ClearContents, WholeColumnOverADataSetHidesItsTextsOnly) {
    TypedSheet s;
    DataTable& t = s.table;
    auto d = std::make_shared<Dataset>();
    d->column_names = {"a", "b"};
    d->rows = {{"1", "x"}, {"2", "y"}};
    d->total_rows = 2;
    d->first_window_row = 1;
    t.load_dataset(d);
    s.type("B5", "typed");
    t.view.cursor = Cell{t.last_used_row(), 1};
    t.view.selection_anchor = Cell{0, 1};
    t.pointer.whole_cols_selected = true;
    t.clear_selection_contents();
    // Over the data set's texts an empty text hides them; past them the
    // keys go.
    EXPECT_EQ(text_in(t, "B2"), "");
    EXPECT_EQ(t.cell_input_text(1, 1), "");
    EXPECT_FALSE(text_in(t, "B5"));
    EXPECT_FALSE(text_in(t, "B4"));
    EXPECT_EQ(t.history.undo_stack.back().cells.size(), 5u);
    t.undo();
    EXPECT_EQ(t.cell_input_text(1, 1), "x");
    EXPECT_EQ(text_in(t, "B5"), "typed");
}

TEST(ClearContents, ReadOnlyClearsNothing) {
    TypedSheet s;
    s.type("A1", "keep");
    s.table.edit.view_only = true;
    select(s.table, "A1", "A1");
    const size_t steps = s.table.history.undo_stack.size();
    s.table.clear_selection_contents();
    EXPECT_TRUE(s.table.edit.read_only_notice);
    EXPECT_EQ(text_in(s.table, "A1"), "keep");
    EXPECT_EQ(s.table.history.undo_stack.size(), steps);
}

TEST(ClearContents, EachCellIsReportedOnceWhileLive) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "x");
    std::vector<std::tuple<uint64_t, uint64_t, std::optional<std::string>>> heard;
    t.collab.collab_sheet_id = std::array<uint8_t, 16>{3};
    t.collab.change_listener = [&heard](const auto&, uint64_t r, uint64_t c, const std::optional<std::string>& text) {
        heard.emplace_back(r, c, text);
    };
    select(t, "A1", "B2");
    t.clear_selection_contents();
    EXPECT_EQ(heard, (decltype(heard){{0, 0, std::nullopt}, {0, 1, std::nullopt}, {1, 0, std::nullopt},
                                      {1, 1, std::nullopt}}));
    heard.clear();
    t.collab.changes_muted = true;
    t.clear_selection_contents();
    EXPECT_TRUE(heard.empty());
}

// What a user sees of a block: each cell's text (none and an empty one
// alike), the text the cell store holds for it, and its value.
struct BlockView {
    std::vector<std::string> texts;
    std::vector<std::string> stored;
    std::vector<std::string> values;
    bool operator==(const BlockView&) const = default;
};

BlockView view_of(DataTable& t, uint64_t rows, uint64_t cols) {
    BlockView v;
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = 0; c < cols; ++c) {
            const Cell cell{r, c};
            auto it = t.content.cell_texts->find(cell);
            v.texts.push_back(it == t.content.cell_texts->end() ? std::string() : it->second);
            v.stored.push_back(t.content.cell_store ? std::string(t.content.cell_store->text_at(r, c)) : std::string());
            v.values.push_back(t.stored_value_text(r, c));
        }
    }
    return v;
}

// A block large enough to be undone in one pass: numbers, one text repeated
// in many cells, empty cells, formulas over the block and a reader beside
// it. Clearing it and stepping back and forth gives exactly the sheet
// before, or the cleared one, texts, cell store and values alike.
TEST(ClearContents, ALargeBlockComesBackExactlyThroughUndoAndRedo) {
    constexpr uint64_t kRows = 60, kCols = 20;
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "undo", "redo", or "A1=text" typed
        bool cleared;                    // the block as cleared, else as before
    };
    const std::vector<Case> cases = {
        {"undo", {"undo"}, false},
        {"undo then redo", {"undo", "redo"}, true},
        {"undo, redo, undo", {"undo", "redo", "undo"}, false},
        {"a text typed beside it, then both undone", {"W1=new", "undo", "undo"}, false},
        {"undo, a new text typed into the block, undone", {"undo", "A1=fresh", "undo"}, false},
        {"twice through", {"undo", "redo", "undo", "redo", "undo"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        DataTable& t = s.table;
        for (uint64_t r = 0; r < kRows; ++r) {
            const std::string row = std::to_string(r + 1);
            for (uint64_t col = 0; col + 1 < kCols; ++col) {
                if ((r + col) % 7 == 3) continue;
                std::string text = (r * col) % 5 == 1 ? "same" : std::to_string(r * kCols + col) + ".5";
                ASSERT_FALSE(enter_cell_text(t, r, col, text));
            }
            ASSERT_FALSE(enter_cell_text(t, r, kCols - 1, "=A" + row + "*2+B" + row));
        }
        s.type("V1", "=SUM(A1:T60)");
        drain(*s.queue, t);
        const BlockView before = view_of(t, kRows, kCols + 3);
        select(t, "A1", "T60");
        t.clear_selection_contents();
        drain(*s.queue, t);
        const BlockView cleared = view_of(t, kRows, kCols + 3);
        ASSERT_EQ(cleared.values[21], "0");  // V1 reads the cleared block
        for (const std::string& step : c.steps) {
            if (step == "undo") t.undo();
            else if (step == "redo") t.redo();
            else {
                const auto eq = step.find('=');
                s.type(step.substr(0, eq), step.substr(eq + 1));
            }
            drain(*s.queue, t);
        }
        EXPECT_TRUE(view_of(t, kRows, kCols + 3) == (c.cleared ? cleared : before));
    }
}

// A block whose cells below its anchor were cleared shows nothing, and
// keeps showing nothing when every formula is registered again (as adding
// a sheet tab does) or the sheet refreshes; typing into the anchor or
// undoing the clearing brings the block back, and a refresh keeps that.
TEST(ClearContents, ABlockClearedFromOutsideItsAnchorStaysClearedThroughARebuild) {
    const auto column = [](DataTable& t) {
        return std::vector<std::string>{value_in(t, "A1"), value_in(t, "A2"), value_in(t, "A3")};
    };
    using Texts = std::vector<std::string>;
    TypedSheet s;
    DataTable& t = s.table;
    s.type("A1", "=SEQUENCE(3)");
    s.type("C1", "=COUNT(A1:A3)");
    drain(*s.queue, t);
    ASSERT_EQ(column(t), (Texts{"1", "2", "3"}));
    select(t, "A2", "A3");
    t.clear_selection_contents();
    drain(*s.queue, t);
    const Texts cleared = column(t);
    EXPECT_EQ(cleared, (Texts{"", "", ""}));
    EXPECT_EQ(text_in(t, "A1"), "=SEQUENCE(3)");
    const std::string count = value_in(t, "C1");
    for (const char* step : {"rebuilt", "refreshed", "rebuilt again"}) {
        SCOPED_TRACE(step);
        if (std::string_view(step) == "refreshed") {
            t.refresh_formula_cache();
        } else {
            t.rebuild_formulas();
        }
        drain(*s.queue, t);
        EXPECT_EQ(column(t), cleared);
        EXPECT_EQ(value_in(t, "C1"), count);
    }
    t.undo();
    drain(*s.queue, t);
    EXPECT_EQ(column(t), (Texts{"1", "2", "3"}));
    t.rebuild_formulas();
    drain(*s.queue, t);
    EXPECT_EQ(column(t), (Texts{"1", "2", "3"}));

    t.redo();
    drain(*s.queue, t);
    EXPECT_EQ(column(t), cleared);
    s.type("A1", "=SEQUENCE(2)");
    drain(*s.queue, t);
    t.rebuild_formulas();
    drain(*s.queue, t);
    EXPECT_EQ(column(t), (Texts{"1", "2", ""}));
}


// Delete over a cell with a text and a link is one command: one Undo gives
// back both, one Redo takes both away again.
TEST(ClearContents, ALinkedCellComesBackWholeWithOneUndo) {
    TypedSheet s;
    s.type("B2", "docs");
    s.type("C3", "kept");
    s.table.load_hyperlinks(std::vector<HyperlinkRecord>{{1, 1, "https://example.com", std::string("tip")},
                                                         {2, 2, "#A1", std::nullopt}});
    select(s.table, "A1", "B2");
    s.table.clear_selection_contents();
    EXPECT_EQ(text_in(s.table, "B2"), "");
    EXPECT_FALSE(s.table.links.hyperlinks->contains(Cell{1, 1}));
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(text_in(s.table, "B2"), "docs");
    ASSERT_TRUE(s.table.links.hyperlinks->contains(Cell{1, 1}));
    EXPECT_EQ(s.table.links.hyperlinks->at(Cell{1, 1}).tooltip, std::optional<std::string>("tip"));
    EXPECT_EQ(text_in(s.table, "C3"), "kept") << "the typing before the Delete is not undone with it";
    s.table.redo();
    drain(*s.queue, s.table);
    EXPECT_EQ(text_in(s.table, "B2").value_or(""), "");
    EXPECT_FALSE(s.table.links.hyperlinks->contains(Cell{1, 1}));
    EXPECT_TRUE(s.table.links.hyperlinks->contains(Cell{2, 2}));
}
}  // namespace
}  // namespace datatable::testing
