// Merge & Center, the Clear actions, row and column insertion and deletion
// and Insert Cells (shift down) dispatched through the root element on the
// active sheet, with contents typed through the commit path; and in the
// drawn window the "Merge Cells" confirmation and the menu entries chosen
// while a cell edit is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/dataset/dataset.h"
#include "datatable/conditional/conditional_format.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/solver_block.h"
#include "sheetcore/style_change.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/actions/sheet_actions_structure.h"
#include "src/tests/app_fixture.h"
#include "src/tests/sheet_action_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::HistoryKind;
using K = sheetcore::StyleChange::Kind;

constexpr const char* kViewOnly =
    "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.";

class StructureActions : public testing::SheetActionFixture {
protected:
    // Typed and committed, as the user enters it; A1 names.
    void type(const char* a1, std::string text) {
        const Cell c = datatable::testing::at(a1);
        edit([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, std::move(text))); });
    }
    void select(const char* anchor, const char* cursor) {
        const Cell a = datatable::testing::at(anchor), c = datatable::testing::at(cursor);
        edit([&](DataTable& t) {
            t.view.selection_anchor = a;
            t.view.cursor = c;
        });
    }
    void select(const char* cell) { select(cell, cell); }
    std::string text(const char* a1) const {
        auto it = sheet().content.cell_texts->find(datatable::testing::at(a1));
        return it == sheet().content.cell_texts->end() ? std::string() : it->second;
    }
    bool has_entry(const char* a1) const { return sheet().content.cell_texts->count(datatable::testing::at(a1)) > 0; }
    std::string shown(const char* a1) const {
        const Cell c = datatable::testing::at(a1);
        return sheet().styled_cell(c.row, c.col);
    }
    size_t undo_depth() const { return sheet().history.undo_stack.size(); }
    const datatable::HistoryEntry& last_step() const { return sheet().history.undo_stack.back(); }
    bool bold(const char* a1) const {
        const Cell c = datatable::testing::at(a1);
        const sheetcore::Font* f = sheet().format.style_sheet->font(sheet().cell_style(c.row, c.col).font);
        return f && f->bold;
    }
    void make_bold(const char* from, const char* to) {
        select(from, to);
        edit([](DataTable& t) { t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Bold, true)); });
    }
    std::vector<std::string> card_texts() const {
        std::vector<std::string> out;
        for (const auto& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    void clear_cards() {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    }
    void hide_rows(std::unordered_set<uint64_t> rows) {
        edit([&](DataTable& t) {
            t.view.hidden_rows = std::move(rows);
            t.rebuild_visible_rows();
        });
    }
};

// --- Merge & Center --------------------------------------------------------------------

TEST_F(StructureActions, MergeCellsMergesAtOnceWhenOnlyTheFirstCellHoldsTextAndCentresIt) {
    type("B2", "title");
    edit([](DataTable& t) { t.write_texts({datatable::CellWrite{Cell{2, 2}, std::string()}}, false); });
    ASSERT_TRUE(has_entry("C3"));  // an empty text is no text
    select("B2", "C3");
    act(zorbel::MergeCells);
    ASSERT_EQ(sheet().format.merges->size(), 1u);
    const auto region = sheet().format.merges->merge_at(2, 2);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->row, 1u);
    EXPECT_EQ(region->col, 1u);
    EXPECT_EQ(region->last_row(), 2u);
    EXPECT_EQ(region->last_col(), 2u);
    EXPECT_EQ(sheet().cell_style(1, 1).align, 2);
    EXPECT_EQ(text("B2"), "title");
    EXPECT_FALSE(has_entry("C3"));
    EXPECT_EQ(last_step().kind, HistoryKind::Merge);
    EXPECT_FALSE(state().dialogs.merge_confirmation);

    // A selection over part of the region grows to hold it: the old region
    // gives way to the larger one.
    select("C3", "D4");
    act(zorbel::MergeCells);
    ASSERT_EQ(sheet().format.merges->size(), 1u);
    EXPECT_EQ(sheet().format.merges->merge_at(3, 3)->row, 1u);
    EXPECT_EQ(sheet().format.merges->merge_at(3, 3)->last_row(), 3u);

    // One undo puts the first region and the alignment back.
    act(zorbel::UndoAction);
    EXPECT_EQ(sheet().format.merges->merge_at(2, 2)->last_row(), 2u);
    act(zorbel::UndoAction);
    EXPECT_TRUE(sheet().format.merges->empty());
    EXPECT_EQ(sheet().cell_style(1, 1).align, 0);
}

TEST_F(StructureActions, MergeCellsDoesNothingOnSpillsWholeLinesExtraRangesOneCellOrAPaper) {
    type("A1", "=SEQUENCE(3)");
    ASSERT_EQ(shown("A3"), "3");
    type("D1", "x");
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        void (*prepare)(DataTable&);
    };
    const Case cases[] = {
        {"a spilled cell inside", "A2", "B3", [](DataTable&) {}},
        {"whole rows", "D1", "E2", [](DataTable& t) { t.pointer.whole_rows_selected = true; }},
        {"whole columns", "D1", "E2", [](DataTable& t) { t.pointer.whole_cols_selected = true; }},
        {"an extra range", "D1", "E2", [](DataTable& t) { t.view.extra_ranges.push_back(formula::CellRange{5, 5, 6, 6}); }},
        {"one cell", "D1", "D1", [](DataTable&) {}},
    };
    const size_t depth = undo_depth();
    for (const Case& c : cases) {
        select(c.from, c.to);
        edit(c.prepare);
        act(zorbel::MergeCells);
        EXPECT_TRUE(sheet().format.merges->empty()) << c.name;
        EXPECT_EQ(undo_depth(), depth) << c.name;
        EXPECT_FALSE(state().dialogs.merge_confirmation) << c.name;
        EXPECT_TRUE(card_texts().empty()) << c.name;
        edit([](DataTable& t) {
            t.pointer.whole_rows_selected = t.pointer.whole_cols_selected = false;
            t.view.extra_ranges.clear();
        });
    }
    select("D1", "E2");
    add_paper();
    act(zorbel::MergeCells);
    EXPECT_TRUE(sheet().format.merges->empty());
    EXPECT_EQ(undo_depth(), depth);
}

// --- Clear -------------------------------------------------------------------------------

TEST_F(StructureActions, ClearContentsEmptiesKeepsTheLookReportsEveryCellAndRecalculates) {
    type("A1", "12");
    type("B1", "words");
    type("C1", "=A1*2");
    type("A3", "=SUM(A1:C1)");
    ASSERT_EQ(shown("A3"), "36");
    make_bold("A1", "C2");
    edit([](DataTable& t) { t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 1, "https://example.org", {}}}); });
    std::vector<Cell> reported;
    edit([&](DataTable& t) {
        t.collab.collab_sheet_id = std::array<uint8_t, 16>{};
        t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                       const std::optional<std::string>&) { reported.push_back(Cell{row, col}); };
    });
    select("A1", "C2");
    const size_t depth = undo_depth();
    act(zorbel::ClearContents);
    for (const char* c : {"A1", "B1", "C1", "A2"}) {
        EXPECT_TRUE(has_entry(c)) << c;
        EXPECT_EQ(text(c), "") << c;
    }
    EXPECT_EQ(shown("A3"), "0");
    EXPECT_TRUE(bold("A1"));
    EXPECT_TRUE(bold("C1"));
    EXPECT_FALSE(sheet().links.hyperlinks->count(Cell{0, 1}));
    ASSERT_EQ(undo_depth(), depth + 2);  // the cells, then the links
    EXPECT_EQ(sheet().history.undo_stack[depth].kind, HistoryKind::Cells);
    EXPECT_EQ(sheet().history.undo_stack[depth].cells.size(), 6u);
    // Row by row, the cells that were empty as well.
    EXPECT_EQ(reported, (std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
}

// A selection of several ranges (one added with Ctrl) is cleared whole:
// Clear Contents and Clear All empty every range, as Delete does, and their
// formulas' readers recalculate; one Undo brings every range back.
TEST_F(StructureActions, ClearContentsAndClearAllEmptyEveryRangeOfTheSelection) {
    for (const char* action : {zorbel::ClearContents, zorbel::ClearAll}) {
        SCOPED_TRACE(action);
        type("A1", "1");
        type("A2", "2");
        type("C1", "10");
        type("C2", "20");
        type("E1", "=SUM(A1:C2)");
        make_bold("A1", "C2");
        ASSERT_EQ(shown("E1"), "33");
        edit([](DataTable& t) { t.view.extra_ranges = {formula::CellRange{0, 0, 1, 0}}; });
        select("C1", "C2");
        act(action);
        for (const char* c : {"A1", "A2", "C1", "C2"}) EXPECT_EQ(text(c), "") << c;
        EXPECT_EQ(shown("E1"), "0");
        EXPECT_EQ(bold("A1"), action == std::string(zorbel::ClearContents));
        while (last_step().kind != HistoryKind::Cells) act(zorbel::UndoAction);
        act(zorbel::UndoAction);
        for (auto [c, want] : {std::pair{"A1", "1"}, {"A2", "2"}, {"C1", "10"}, {"C2", "20"}}) EXPECT_EQ(text(c), want) << c;
        EXPECT_EQ(shown("E1"), "33");
        edit([](DataTable& t) { t.view.extra_ranges.clear(); });
    }
}

TEST_F(StructureActions, ClearContentsOnASpillsAnchorTakesTheWholeSpillAndASolverBodyKeepsItsAnchor) {
    type("A1", "=SEQUENCE(4)");
    ASSERT_EQ(shown("A4"), "4");
    select("A1", "B1");
    act(zorbel::ClearContents);
    EXPECT_EQ(text("A1"), "");
    EXPECT_EQ(shown("A4"), "");
    EXPECT_TRUE(sheet().spill.formula_cache.empty());

    edit([](DataTable& t) { datatable::testing::solver_block(t); });
    ASSERT_EQ(shown("E3"), "9");
    const size_t depth = undo_depth();
    select("E2", "F3");
    act(zorbel::ClearContents);
    EXPECT_EQ(text("E1"), "goal");  // the solver's own cell keeps its formula
    EXPECT_EQ(shown("E2"), "");
    EXPECT_EQ(shown("E3"), "");
    ASSERT_EQ(undo_depth(), depth + 2);
    EXPECT_EQ(sheet().history.undo_stack[depth].kind, HistoryKind::SolverSpillBodyCleared);
    act(zorbel::UndoAction);
    act(zorbel::UndoAction);
    EXPECT_EQ(shown("E2"), "8");
    EXPECT_EQ(shown("E3"), "9");
}

TEST_F(StructureActions, ClearFormatsHidesAColumnsBoldInTheCellAloneAndKeepsTextsMergesAndLinks) {
    type("B1", "head");
    type("B2", "x");
    type("B3", "y");
    edit([](DataTable& t) {
        t.view.cursor = Cell{0, 1};
        t.view.selection_anchor.reset();
        t.pointer.whole_cols_selected = true;
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Bold, true));
        t.pointer.whole_cols_selected = false;
        t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{1, 1, "https://example.org", {}}});
    });
    ASSERT_TRUE(bold("B2"));
    select("C5", "D5");
    act(zorbel::MergeCells);
    select("B2");
    const size_t depth = undo_depth();
    act(zorbel::ClearFormats);
    EXPECT_FALSE(bold("B2"));
    EXPECT_TRUE(bold("B1"));
    EXPECT_TRUE(bold("B3"));
    EXPECT_EQ(text("B2"), "x");
    EXPECT_TRUE(sheet().links.hyperlinks->count(Cell{1, 1}));
    ASSERT_EQ(undo_depth(), depth + 1);
    EXPECT_EQ(last_step().kind, HistoryKind::Style);
    // A cell of a merged region clears the whole region and leaves it merged.
    select("D5");
    act(zorbel::ClearFormats);
    EXPECT_EQ(sheet().format.merges->size(), 1u);
    EXPECT_EQ(sheet().cell_style(4, 2).align, 0);

    // Whole columns: the column's style and its cells' go, a row style
    // shows again in them.
    make_bold("A7", "C7");
    edit([](DataTable& t) {
        t.view.cursor = Cell{6, 0};
        t.view.selection_anchor.reset();
        t.pointer.whole_rows_selected = true;
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Italic, true));
        t.pointer.whole_rows_selected = false;
        t.view.cursor = Cell{0, 1};
        t.pointer.whole_cols_selected = true;
    });
    act(zorbel::ClearFormats);
    EXPECT_FALSE(bold("B1"));
    EXPECT_FALSE(bold("B7"));
    EXPECT_TRUE(bold("A7"));
    EXPECT_TRUE(sheet().format.col_styles->empty());
    const sheetcore::Font* f = sheet().format.style_sheet->font(sheet().cell_style(6, 1).font);
    EXPECT_TRUE(f && f->italic);
}

TEST_F(StructureActions, ClearAllThenOneUndoBringsTheFormatsBackAndASecondTheContents) {
    type("A1", "5");
    type("A2", "=A1+1");
    make_bold("A1", "A2");
    edit([](DataTable& t) { t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 0, "https://example.org", {}}}); });
    select("A1", "A2");
    act(zorbel::ClearAll);
    EXPECT_EQ(text("A1"), "");
    EXPECT_EQ(text("A2"), "");
    EXPECT_FALSE(bold("A1"));
    EXPECT_FALSE(sheet().links.hyperlinks->count(Cell{0, 0}));
    EXPECT_EQ(last_step().kind, HistoryKind::Style);

    act(zorbel::UndoAction);
    EXPECT_TRUE(bold("A1"));
    EXPECT_TRUE(bold("A2"));
    EXPECT_EQ(text("A1"), "");
    EXPECT_EQ(shown("A2"), "");
    act(zorbel::UndoAction);  // the texts and the link, as one step
    EXPECT_EQ(text("A1"), "5");
    EXPECT_EQ(shown("A2"), "6");
    EXPECT_TRUE(sheet().links.hyperlinks->count(Cell{0, 0}));
}

TEST_F(StructureActions, ClearOnAViewOnlySheetWarnsAndKeepsTheContentsButNotTheFormats) {
    type("A1", "keep");
    make_bold("A1", "A1");
    select("A1");
    edit([](DataTable& t) { t.edit.view_only = true; });
    act(zorbel::ClearContents);
    EXPECT_EQ(text("A1"), "keep");
    ASSERT_EQ(card_texts(), std::vector<std::string>{kViewOnly});
    EXPECT_FALSE(sheet().edit.view_only_notice);

    clear_cards();
    act(zorbel::ClearAll);
    EXPECT_EQ(text("A1"), "keep");
    EXPECT_FALSE(bold("A1"));
    EXPECT_EQ(card_texts(), std::vector<std::string>{kViewOnly});
}

// --- Rows and columns -----------------------------------------------------------------------

TEST_F(StructureActions, InsertsAndDeletesMoveTheCellsFormulasFollowAndTheSheetRepaints) {
    type("A1", "1");
    type("A2", "2");
    type("B1", "10");
    type("D5", "=A2+B1");
    ASSERT_EQ(shown("D5"), "12");
    int repaints = 0;
    ui::Subscription watch = app.observe(sheet_handle().id(), [&] { ++repaints; });
    struct Case {
        const char* action;
        const char* cursor;
        const char* formula_at;
        const char* formula;
        const char* new_cursor;
    };
    const Case cases[] = {
        {zorbel::InsertRowBelow, "A1", "D6", "=A3+B1", "A2"},
        {zorbel::InsertColLeft, "A3", "E6", "=B3+C1", "A3"},
        {zorbel::InsertColRight, "B3", "F6", "=B3+D1", "C3"},
        {zorbel::EditDeleteRow, "A2", "F5", "=B2+D1", nullptr},
        {zorbel::EditDeleteColumn, "C1", "E5", "=B2+C1", nullptr},
    };
    size_t depth = undo_depth();
    for (const Case& c : cases) {
        select(c.cursor);
        repaints = 0;
        act(c.action);
        EXPECT_EQ(text(c.formula_at), c.formula) << c.action;
        EXPECT_EQ(shown(c.formula_at), "12") << c.action;
        EXPECT_GT(repaints, 0) << c.action;
        EXPECT_EQ(undo_depth(), depth + 1) << c.action;
        depth = undo_depth();
        if (c.new_cursor) {
            EXPECT_EQ(sheet().view.cursor, datatable::testing::at(c.new_cursor)) << c.action;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) act(zorbel::UndoAction);
    EXPECT_EQ(text("D5"), "=A2+B1");
    EXPECT_EQ(shown("D5"), "12");
}

// A lookup or counting function whose range lost a corner to a deleted row
// shows "#REF!", as a sum does; IFERROR still takes it for an error.
TEST_F(StructureActions, FunctionsOverARangeWithADeletedCornerShowRef) {
    for (int r = 1; r <= 5; ++r) {
        type(("A" + std::to_string(r)).c_str(), std::to_string(r));
        type(("B" + std::to_string(r)).c_str(), std::to_string(10 * r));
    }
    const std::pair<const char*, const char*> cases[] = {
        {"D10", "=SUM(A1:A5)"},
        {"D11", "=INDEX(A1:A5,2)"},
        {"D12", "=VLOOKUP(3,A1:B5,2,FALSE)"},
        {"D13", "=MATCH(3,A1:A5,0)"},
        {"D14", "=COUNTIF(A1:A5,\">1\")"},
        {"D15", "=IFERROR(INDEX(A1:A5,2),\"gone\")"},
    };
    for (const auto& [cell, formula] : cases) type(cell, formula);
    select("A1");
    act(zorbel::EditDeleteRow);
    const char* want[] = {"#REF!", "#REF!", "#REF!", "#REF!", "#REF!", "gone"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string moved = "D" + std::to_string(9 + i);
        EXPECT_EQ(shown(moved.c_str()), want[i]) << text(moved.c_str());
    }
}

// Conditional formatting stays on its cells: a rule's range follows a
// deleted row and an inserted column as the cells' contents do, a rule whose
// cells all go goes with them, and Undo puts every range back.
TEST_F(StructureActions, ConditionalRulesFollowTheirCellsThroughInsertsAndDeletes) {
    for (int r = 1; r <= 6; ++r) type(("A" + std::to_string(r)).c_str(), std::to_string(r));
    auto rule = [](uint32_t id, formula::CellRange range) {
        datatable::ConditionalRule r;
        r.id = id;
        r.range = range;
        r.condition.kind = datatable::Condition::GreaterThan;
        r.condition.value = 3;
        return r;
    };
    const datatable::ConditionalRules rules = {rule(1, {1, 0, 5, 0}), rule(2, {2, 2, 3, 2})};
    edit([&](DataTable& t) { t.install_conditional_rules(std::make_shared<datatable::ConditionalRules>(rules)); });
    auto ranges = [&] {
        std::vector<std::pair<uint32_t, formula::CellRange>> out;
        for (const auto& r : *sheet().conditional.conditional_rules) out.emplace_back(r.id, r.range);
        return out;
    };
    using Ranges = std::vector<std::pair<uint32_t, formula::CellRange>>;
    select("A1");
    act(zorbel::EditDeleteRow);
    EXPECT_EQ(ranges(), (Ranges{{1, {0, 0, 4, 0}}, {2, {1, 2, 2, 2}}}));
    ASSERT_EQ(text("A1"), "2");
    act(zorbel::InsertColLeft);
    EXPECT_EQ(ranges(), (Ranges{{1, {0, 1, 4, 1}}, {2, {1, 3, 2, 3}}}));
    select("D1");
    act(zorbel::EditDeleteColumn);
    EXPECT_EQ(ranges(), (Ranges{{1, {0, 1, 4, 1}}}));
    act(zorbel::UndoAction);
    act(zorbel::UndoAction);
    act(zorbel::UndoAction);
    EXPECT_EQ(ranges(), (Ranges{{1, {1, 0, 5, 0}}, {2, {2, 2, 3, 2}}}));
    act(zorbel::RedoAction);
    EXPECT_EQ(ranges(), (Ranges{{1, {0, 0, 4, 0}}, {2, {1, 2, 2, 2}}}));
}

// Through the actions: deleting an array formula's row takes its block, a
// plot's quoted range and the filter follow an inserted and a deleted
// column, and Undo puts everything back.
TEST_F(StructureActions, BlocksPlotRangesAndTheFilterFollowTheActions) {
    type("A1", "=SEQUENCE(3)");
    type("C1", "k");
    type("C2", "x");
    type("C3", "y");
    type("C4", "x");
    edit([](DataTable& t) {
        datatable::EmbeddedPlot p;
        p.id = 91;
        p.anchor_col = 5;
        p.source = R"([[layer]]
mark = "points"
x = "C1:C4")";
        t.plots.list = {p};
    });
    ASSERT_EQ(shown("A3"), "3");
    select("A1");
    act(zorbel::EditDeleteRow);
    EXPECT_FALSE(has_entry("A1"));
    EXPECT_FALSE(has_entry("A2"));
    EXPECT_EQ(shown("A2"), "");
    act(zorbel::UndoAction);
    EXPECT_EQ(shown("A3"), "3");

    select("C1");
    edit([](DataTable& t) { t.create_filter(); });
    edit([](DataTable& t) {
        t.refill_filter_values(2);
        datatable::filter_select_all_click(t, 2, true, "");
        datatable::filter_value_click(t, 2, "x", false);
    });
    ASSERT_TRUE(sheet().filter.column_active(2));
    select("B1");
    act(zorbel::InsertColLeft);
    EXPECT_NE(sheet().plots.list[0].source.find(R"(x = "D1:D4")"), std::string::npos) << sheet().plots.list[0].source;
    EXPECT_TRUE(sheet().filter.column_active(3));
    select("A1");
    act(zorbel::EditDeleteColumn);
    EXPECT_NE(sheet().plots.list[0].source.find(R"(x = "C1:C4")"), std::string::npos) << sheet().plots.list[0].source;
    EXPECT_TRUE(sheet().filter.column_active(2));
    EXPECT_EQ(text("C1"), "k");
    act(zorbel::UndoAction);
    act(zorbel::UndoAction);
    EXPECT_NE(sheet().plots.list[0].source.find(R"(x = "C1:C4")"), std::string::npos);
    EXPECT_TRUE(sheet().filter.column_active(2));
    EXPECT_EQ(text("C1"), "k");
}

// A plot's quoted ranges follow an inserted or deleted column; its other
// quoted texts (a title with spaces, punctuation and a word that reads
// like a cell) are the user's words and stay as written.
TEST_F(StructureActions, APlotsTitleStaysAsWrittenWhileItsRangesFollow) {
    type("C1", "1");
    const std::string title = R"(title = "Revenue  (USD) FY2024")";
    edit([&](DataTable& t) {
        datatable::EmbeddedPlot p;
        p.id = 92;
        p.anchor_col = 5;
        p.source = title + "\n[[layer]]\nmark = \"points\"\nx = \"C1:C4\"\ny = \"Sheet1!$D$1:D4\"";
        t.plots.list = {p};
    });
    select("A1");
    act(zorbel::InsertColLeft);
    const std::string& source = sheet().plots.list[0].source;
    EXPECT_NE(source.find(title), std::string::npos) << source;
    EXPECT_NE(source.find(R"(x = "D1:D4")"), std::string::npos) << source;
    EXPECT_NE(source.find(R"(mark = "points")"), std::string::npos) << source;
    act(zorbel::EditDeleteColumn);
    EXPECT_NE(sheet().plots.list[0].source.find(title), std::string::npos) << sheet().plots.list[0].source;
    EXPECT_NE(sheet().plots.list[0].source.find(R"(x = "C1:C4")"), std::string::npos);
}

TEST_F(StructureActions, InsertRowBelowGoesIntoTheDisplayOrderWhileRowsAreHidden) {
    type("A1", "a");
    type("A4", "d");
    hide_rows({1, 2});
    select("A1");
    act(zorbel::InsertRowBelow);
    ASSERT_TRUE(sheet().view.cursor);
    const uint64_t fresh = sheet().view.cursor->row;
    EXPECT_GT(fresh, 3u);  // a number no row ever had: hidden rows keep theirs
    ASSERT_GE(sheet().view.visible_rows.size(), 2u);
    EXPECT_EQ(sheet().view.visible_rows[0], 0u);
    EXPECT_EQ(sheet().view.visible_rows[1], fresh);
    EXPECT_EQ(text("A4"), "d");
    EXPECT_EQ(last_step().kind, HistoryKind::InsertRow);
}

TEST_F(StructureActions, HideRowsAfterAnInsertTakesTheShownSpanNotTheNumbersBetween) {
    type("A1", "a");
    type("A4", "d");
    hide_rows({1, 2});
    select("A1");
    act(zorbel::InsertRowBelow);
    ASSERT_TRUE(sheet().view.cursor);
    const uint64_t fresh = sheet().view.cursor->row;
    ASSERT_GT(fresh, 3u);
    // Row 1 and the fresh row under it, shown one after the other; the "d"
    // row 4 (number 3) is shown below them though its number lies between.
    edit([&](DataTable& t) {
        t.view.selection_anchor = Cell{0, 0};
        t.view.cursor = Cell{fresh, 0};
    });
    act(zorbel::HideRows);
    EXPECT_EQ(sheet().view.hidden_rows, (std::unordered_set<uint64_t>{0, 1, 2, fresh}));
    ASSERT_FALSE(sheet().view.visible_rows.empty());
    EXPECT_EQ(sheet().view.visible_rows[0], 3u) << "the row numbered between them stays shown";
    EXPECT_EQ(text("A4"), "d");
}

TEST_F(StructureActions, EveryStructureActionRefusesAViewOnlySheetWithTheWarning) {
    type("A1", "a");
    type("A2", "b");
    const size_t depth = undo_depth();
    for (const char* name : {zorbel::InsertRowBelow, zorbel::InsertColLeft, zorbel::InsertColRight, zorbel::EditDeleteRow,
                             zorbel::EditDeleteColumn, zorbel::InsertCellShiftDown, zorbel::MergeCells}) {
        select("A1", "B1");
        edit([](DataTable& t) { t.edit.view_only = true; });
        clear_cards();
        act(name);
        EXPECT_EQ(undo_depth(), depth) << name;
        EXPECT_EQ(card_texts(), std::vector<std::string>{kViewOnly}) << name;
    }
    EXPECT_EQ(text("A1"), "a");
    EXPECT_EQ(text("A2"), "b");
    EXPECT_TRUE(sheet().format.merges->empty());
}

TEST_F(StructureActions, WithAPaperActiveTheActionsDoNothing) {
    type("A1", "a");
    select("A1", "B2");
    const size_t depth = undo_depth();
    add_paper();
    for (const char* name : {zorbel::MergeCells, zorbel::ClearContents, zorbel::ClearFormats, zorbel::ClearAll,
                             zorbel::InsertRowBelow, zorbel::InsertColLeft, zorbel::InsertColRight,
                             zorbel::EditDeleteRow, zorbel::EditDeleteColumn, zorbel::InsertCellShiftDown})
        act(name);
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(text("A1"), "a");
    EXPECT_TRUE(card_texts().empty());
}

// --- Insert Cells, shift down -------------------------------------------------------------

TEST_F(StructureActions, ShiftDownMovesTheColumnOneRowThroughTheWritePath) {
    type("A2", "a");
    type("A3", "b");
    type("A4", "c");
    type("C1", "=A5&\"!\"");
    ASSERT_EQ(shown("C1"), "!");
    std::vector<Cell> reported;
    edit([&](DataTable& t) {
        t.collab.collab_sheet_id = std::array<uint8_t, 16>{};
        t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                       const std::optional<std::string>&) { reported.push_back(Cell{row, col}); };
    });
    select("A2");
    const size_t depth = undo_depth();
    act(zorbel::InsertCellShiftDown);
    EXPECT_TRUE(has_entry("A2"));
    EXPECT_EQ(text("A2"), "");
    EXPECT_EQ(text("A3"), "a");
    EXPECT_EQ(text("A4"), "b");
    EXPECT_EQ(text("A5"), "c");
    EXPECT_EQ(shown("C1"), "c!");  // the formula reading A5 follows
    ASSERT_EQ(undo_depth(), depth + 1);
    const auto& records = last_step().cells;
    ASSERT_EQ(records.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(records[i].row, 4u - i);  // rows 5, 4, 3, 2
    EXPECT_FALSE(records[0].previous);
    EXPECT_EQ(records[3].previous, "a");
    EXPECT_EQ(reported, (std::vector<Cell>{{4, 0}, {3, 0}, {2, 0}, {1, 0}}));

    act(zorbel::UndoAction);
    EXPECT_EQ(text("A2"), "a");
    EXPECT_EQ(text("A4"), "c");
    EXPECT_FALSE(has_entry("A5"));
    EXPECT_EQ(shown("C1"), "!");

    // A column empty from the cursor down records nothing.
    select("B3");
    act(zorbel::InsertCellShiftDown);
    EXPECT_EQ(undo_depth(), depth);
}

TEST_F(StructureActions, ShiftDownPassesHiddenRowsAndMovesTheLastShownTextOneFurther) {
    for (const char* c : {"B2", "B3", "B4", "B5", "B6", "B7"}) type(c, std::string("t") + c);
    hide_rows({2, 3});
    // The list stops after the hidden rows; the rows below it show all the
    // same and move with the rest.
    ASSERT_EQ(sheet().view.visible_rows, (std::vector<uint64_t>{0, 1, 4}));
    select("B2");
    act(zorbel::InsertCellShiftDown);
    EXPECT_EQ(text("B2"), "");
    EXPECT_EQ(text("B3"), "tB3");  // hidden: kept
    EXPECT_EQ(text("B4"), "tB4");
    EXPECT_EQ(text("B5"), "tB2");
    EXPECT_EQ(text("B6"), "tB5");
    EXPECT_EQ(text("B7"), "tB6");
    EXPECT_EQ(text("B8"), "tB7");  // past the last row holding text, nothing lost
    const auto& records = last_step().cells;
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].row, 7u);
    EXPECT_EQ(records[4].row, 1u);

    // The cursor on the last listed row: its text moves one further.
    const uint64_t last = sheet().view.visible_rows.back();
    edit([&](DataTable& t) {
        t.write_texts({datatable::CellWrite{Cell{last, 2}, std::string("end")}}, false);
        t.view.cursor = Cell{last, 2};
        t.view.selection_anchor.reset();
    });
    act(zorbel::InsertCellShiftDown);
    auto at = [&](uint64_t row) {
        auto it = sheet().content.cell_texts->find(Cell{row, 2});
        return it == sheet().content.cell_texts->end() ? std::string() : it->second;
    };
    EXPECT_EQ(at(last), "");
    EXPECT_EQ(at(last + 1), "end");
    EXPECT_EQ(last_step().cells.size(), 2u);
    act(zorbel::UndoAction);
    EXPECT_EQ(at(last), "end");
    EXPECT_EQ(at(last + 1), "");
}

TEST_F(StructureActions, ShiftDownMovesADataSetsTextsAndUndoShowsThemAgain) {
    auto data = std::make_shared<datatable::Dataset>();
    data->name = "rows";
    data->column_names = {"name"};
    data->column_widths = {80};
    data->rows = {{"name"}, {"x"}, {"y"}};
    data->total_rows = 3;
    edit([&](DataTable& t) {
        t.load_dataset(data);
        t.view.cursor = Cell{1, 0};
    });
    ASSERT_FALSE(sheet().is_data_view());
    act(zorbel::InsertCellShiftDown);
    EXPECT_EQ(text("A2"), "");
    EXPECT_EQ(text("A3"), "x");
    EXPECT_EQ(text("A4"), "y");
    act(zorbel::UndoAction);
    EXPECT_FALSE(has_entry("A3"));
    EXPECT_EQ(shown("A3"), "y");
    EXPECT_EQ(shown("A2"), "x");
    EXPECT_FALSE(has_entry("A4"));

    // A Data View's cells are its file's: the shift refuses with the card.
    edit([](DataTable& t) {
        t.load_dataset(datatable::testing::dataset_over(datatable::testing::make_source(true), true));
        t.view.cursor = Cell{1, 0};
    });
    ASSERT_TRUE(sheet().is_data_view());
    const size_t depth = undo_depth();
    clear_cards();
    act(zorbel::InsertCellShiftDown);
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(card_texts(),
              std::vector<std::string>{"Data View mode \u2014 this sheet is read-only. Load it into memory to edit."});
}

TEST_F(StructureActions, ShiftDownAndShiftRightShareOneWalk) {
    type("A1", "1");
    type("B1", "2");
    type("A2", "3");
    struct Case {
        ShiftDirection direction;
        const char* emptied;
        const char* moved_to;
        const char* moved;
    };
    for (const Case& c : {Case{ShiftDirection::Down, "A1", "A2", "1"}, Case{ShiftDirection::Right, "A1", "B1", "1"}}) {
        const size_t depth = undo_depth();
        select("A1");
        edit([&](DataTable& t) { shift_cells(t, c.direction); });
        EXPECT_EQ(text(c.emptied), "");
        EXPECT_EQ(text(c.moved_to), c.moved);
        EXPECT_EQ(undo_depth(), depth + 1);
        act(zorbel::UndoAction);
        EXPECT_EQ(text("A1"), "1");
        EXPECT_EQ(text("B1"), "2");
        EXPECT_EQ(text("A2"), "3");
    }
}

// Cells shifted inside an array formula's result push the array aside, as
// typing there does; one Undo gives the array back, drawn whole, and so
// does Undo after Redo.
TEST_F(StructureActions, AShiftInsideAnArrayResultUndoesToTheWholeArray) {
    struct Case {
        const char* action;
        const char* cursor;
        std::vector<const char*> cells;
    };
    const Case cases[] = {
        {zorbel::InsertCellShiftDown, "A3", {"A1", "A2", "A3", "A4", "A5", "A6"}},
        {zorbel::InsertCellShiftRight, "C1", {"B1", "C1", "D1", "E1", "F1"}},
    };
    type("A1", "=SEQUENCE(5)");
    type("B1", "=SEQUENCE(1,4)");
    type("H1", "=SUM(A1:A5)+SUM(B1:E1)");
    ASSERT_EQ(shown("H1"), "25");
    auto row_of = [&](const Case& c) {
        std::vector<std::string> out;
        for (const char* cell : c.cells) out.push_back(shown(cell));
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = row_of(c);
        select(c.cursor);
        act(c.action);
        ASSERT_NE(row_of(c), before) << c.action;
        act(zorbel::UndoAction);
        EXPECT_EQ(row_of(c), before) << c.action;
        EXPECT_EQ(shown("H1"), "25") << c.action;
        act(zorbel::RedoAction);
        act(zorbel::UndoAction);
        EXPECT_EQ(row_of(c), before) << c.action << ", after Redo";
        EXPECT_EQ(shown("H1"), "25") << c.action << ", after Redo";
    }
}

// --- The confirmation in the drawn window --------------------------------------------------

class MergeConfirm : public testing::WindowFixture {
protected:
    SheetHandle sheet() { return *state().workspace.panes.at(0).tabs.at(0).sheet(); }
    void type(uint64_t row, uint64_t col, const char* text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(t, row, col, text));
        });
    }
    void merge_a1_b2() {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.selection_anchor = Cell{0, 0};
            t.view.cursor = Cell{1, 1};
        });
        win().dispatch_action(ui::Action(zorbel::MergeCells));
        draw();
    }
};

TEST_F(MergeConfirm, BottomRightTextAsksFirstAndTheMergeKeepsItInItsUndoStep) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        if (a.workspace.panes.empty() || a.workspace.panes[0].tabs.empty()) a.add_sheet_tab(cx);
    });
    draw();
    type(0, 0, "keep");
    type(1, 1, "lost");
    merge_a1_b2();
    ASSERT_TRUE(state().dialogs.merge_confirmation);
    EXPECT_TRUE(win().bounds("mc-modal"));
    EXPECT_TRUE(sheet().read().format.merges->empty());
    click("mc-modal-cancel");
    EXPECT_FALSE(state().dialogs.merge_confirmation);
    EXPECT_FALSE(win().bounds("mc-modal"));
    EXPECT_TRUE(sheet().read().format.merges->empty());

    merge_a1_b2();
    click("mc-modal-ok");
    EXPECT_FALSE(state().dialogs.merge_confirmation);
    const DataTable& t = sheet().read();
    ASSERT_EQ(t.format.merges->size(), 1u);
    EXPECT_FALSE(t.content.cell_texts->count(Cell{1, 1}));
    EXPECT_EQ(t.content.cell_texts->at(Cell{0, 0}), "keep");
    EXPECT_EQ(t.cell_style(0, 0).align, 2);
    const datatable::HistoryEntry& step = t.history.undo_stack.back();
    EXPECT_EQ(step.kind, HistoryKind::Merge);
    ASSERT_EQ(step.cells.size(), 1u);
    EXPECT_EQ(step.cells[0].previous, "lost");

    win().dispatch_action(ui::Action(zorbel::UndoAction));
    draw();
    EXPECT_TRUE(sheet().read().format.merges->empty());
    EXPECT_EQ(sheet().read().content.cell_texts->at(Cell{1, 1}), "lost");
}

// A data set held in memory: Merge & Center over its records asks as over
// typed texts, and the covered record stays merged away after Unmerge.
TEST_F(MergeConfirm, RecordsOfADataSetInMemoryAskFirstAndDoNotComeBackOnUnmerge) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        if (a.workspace.panes.empty() || a.workspace.panes[0].tabs.empty()) a.add_sheet_tab(cx);
    });
    draw();
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(std::make_shared<datatable::Dataset>(
            datatable::Dataset::from_rows("t", {"region", "sales"}, {{"North", "120"}})));
    });
    merge_a1_b2();
    ASSERT_TRUE(state().dialogs.merge_confirmation);
    EXPECT_TRUE(win().bounds("mc-modal"));
    EXPECT_TRUE(sheet().read().format.merges->empty());
    click("mc-modal-ok");
    ASSERT_EQ(sheet().read().format.merges->size(), 1u);
    EXPECT_EQ(sheet().read().cell_input_text(0, 0), "region");
    win().dispatch_action(ui::Action(zorbel::UnmergeCells));
    draw();
    EXPECT_TRUE(sheet().read().format.merges->empty());
    for (const Cell c : {Cell{0, 1}, Cell{1, 0}, Cell{1, 1}}) EXPECT_EQ(sheet().read().cell_input_text(c.row, c.col), "");
    win().dispatch_action(ui::Action(zorbel::UndoAction));
    win().dispatch_action(ui::Action(zorbel::UndoAction));
    draw();
    EXPECT_EQ(sheet().read().cell_input_text(0, 1), "sales");
    EXPECT_EQ(sheet().read().cell_input_text(1, 0), "North");
    EXPECT_EQ(sheet().read().cell_input_text(1, 1), "120");
}

// --- Other sheets' formulas follow ----------------------------------------------------

// Three tabs, "Sheet1" with the formulas, "Sheet2" and "My Data" with the
// data they name; the structural actions run on the tab made active.
class OtherSheetFormulas : public testing::SheetActionFixture {
protected:
    // A rule of one cell (row, col) with its first formula.
    static datatable::ValidationRule rule_at(uint32_t row, uint32_t col, std::string kind, std::string formula1,
                                             std::optional<std::string> op = std::nullopt) {
        datatable::ValidationRule r;
        r.range = {row, col, row, col};
        r.kind = std::move(kind);
        r.operator_ = std::move(op);
        r.formula1 = std::move(formula1);
        return r;
    }
    void SetUp() override {
        SheetActionFixture::SetUp();
        add_sheet();
        add_sheet();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.rename_tab(0, 0, "Sheet1", cx);
            a.rename_tab(0, 1, "Sheet2", cx);
            a.rename_tab(0, 2, "My Data", cx);
        });
        dispatcher->run_until_parked();
        for (size_t t : {1u, 2u}) {
            type(t, "A1", "1");
            type(t, "A2", "2");
            type(t, "A3", "3");
            type(t, "B1", "10");
            type(t, "B2", "20");
            type(t, "B3", "30");
            type(t, "C1", "100");
            type(t, "C2", "200");
            type(t, "C3", "300");
        }
    }
    const SheetHandle& handle(size_t t) const { return *tab(0, t).sheet(); }
    template <class F>
    void edit_tab(size_t t, F&& f) {
        handle(t).update(app, [&](DataTable& s, ui::Context<DataTable>&) { f(s); });
        dispatcher->run_until_parked();
    }
    void type(size_t t, const char* a1, std::string text) {
        const Cell c = datatable::testing::at(a1);
        edit_tab(t, [&](DataTable& s) { ASSERT_FALSE(datatable::enter_cell_text(s, c.row, c.col, std::move(text))); });
    }
    // The tab active, its cursor on `a1`.
    void activate(size_t t, const char* a1) {
        with([t](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.active_pane = 0;
            a.workspace.panes[0].active = t;
            cx.notify();
        });
        const Cell c = datatable::testing::at(a1);
        edit_tab(t, [&](DataTable& s) {
            s.view.selection_anchor = c;
            s.view.cursor = c;
        });
    }
    std::string text(size_t t, const char* a1) const {
        const auto& texts = *handle(t).read().content.cell_texts;
        auto it = texts.find(datatable::testing::at(a1));
        return it == texts.end() ? std::string() : it->second;
    }
    std::string shown(size_t t, const char* a1) const {
        const Cell c = datatable::testing::at(a1);
        return handle(t).read().styled_cell(c.row, c.col);
    }
};

TEST_F(OtherSheetFormulas, StructuralEditsMoveFormulasOnOtherSheetsThatNameTheSheetAndUndoTakesThemBack) {
    struct Case {
        size_t edited;  // 1: Sheet2, 2: My Data
        const char* cursor;
        const char* action;
        const char* formula;
        const char* before_shown;
        const char* moved;
        const char* moved_shown;  // none: an error
    };
    const auto shows_moved = [&](const Case& c) {
        const std::string got = shown(0, "D4");
        if (c.moved_shown) EXPECT_EQ(got, c.moved_shown);
        else EXPECT_EQ(got.substr(0, 1), "#") << got;
    };
    const Case cases[] = {
        // A cell, a range and a whole column follow a deleted column.
        {1, "A1", zorbel::EditDeleteColumn, "=Sheet2!B3", "30", "=Sheet2!A3", "30"},
        {1, "A1", zorbel::EditDeleteColumn, "=SUM(Sheet2!B1:C3)", "660", "=SUM(Sheet2!A1:B3)", "660"},
        {1, "A1", zorbel::EditDeleteColumn, "=SUM(Sheet2!B:B)", "60", "=SUM(Sheet2!A:A)", "60"},
        // Inserted columns and rows; the formula's own references stay.
        {1, "A1", zorbel::InsertColLeft, "=SUM(Sheet2!A1:B3)+B1", "66", "=SUM(Sheet2!B1:C3)+B1", "66"},
        {1, "A2", zorbel::InsertRowAbove, "=Sheet2!B3*2", "60", "=Sheet2!B4*2", "60"},
        {1, "A2", zorbel::InsertRowAbove, "=SUM(Sheet2!C:C)", "600", "=SUM(Sheet2!C:C)", "600"},
        // A deleted row inside a range shrinks it.
        {1, "A2", zorbel::EditDeleteRow, "=SUM(Sheet2!C1:C3)", "600", "=SUM(Sheet2!C1:C2)", "400"},
        // A reference into the deleted part: "#REF!" in its place, and the
        // cell shows an error (never a number of other cells).
        {1, "B1", zorbel::EditDeleteColumn, "=Sheet2!B3", "30", "=Sheet2!#REF!", "#REF!"},
        {1, "B1", zorbel::EditDeleteColumn, "=SUM(Sheet2!B:B)", "60", "=SUM(Sheet2!#REF!:#REF!)", "#REF!"},
        // A quoted name, in any letter case; other sheets' references stay.
        {2, "A1", zorbel::EditDeleteColumn, "=SUM('My Data'!C:C)+Sheet2!C1", "700", "=SUM('My Data'!B:B)+Sheet2!C1",
         "700"},
        {2, "A1", zorbel::InsertColLeft, "='my data'!A1+SUM('My Data'!A2:A3)", "6",
         "='my data'!B1+SUM('My Data'!B2:B3)", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        type(0, "D4", c.formula);
        ASSERT_EQ(shown(0, "D4"), c.before_shown);
        activate(c.edited, c.cursor);
        const size_t depth = handle(c.edited).read().history.undo_stack.size();
        act(c.action);
        EXPECT_EQ(handle(c.edited).read().history.undo_stack.size(), depth + 1);
        EXPECT_EQ(text(0, "D4"), c.moved);
        shows_moved(c);
        // One Undo on the edited sheet puts both sheets back; Redo moves
        // the formula again.
        act(zorbel::UndoAction);
        EXPECT_EQ(text(0, "D4"), c.formula);
        EXPECT_EQ(shown(0, "D4"), c.before_shown);
        act(zorbel::RedoAction);
        EXPECT_EQ(text(0, "D4"), c.moved);
        shows_moved(c);
        act(zorbel::UndoAction);
        EXPECT_EQ(text(0, "D4"), c.formula);
        EXPECT_EQ(shown(0, "D4"), c.before_shown);
        EXPECT_EQ(text(c.edited, "B3"), "30");
    }
}

TEST_F(OtherSheetFormulas, TheEditedSheetsReferencesQualifiedByItsOwnNameFollowAsItsOthersDo) {
    type(1, "E5", "=Sheet2!C1+C2");
    ASSERT_EQ(shown(1, "E5"), "300");
    activate(1, "A1");
    act(zorbel::EditDeleteColumn);
    EXPECT_EQ(text(1, "D5"), "=Sheet2!B1+B2");
    EXPECT_EQ(shown(1, "D5"), "300");
    act(zorbel::UndoAction);
    EXPECT_EQ(text(1, "E5"), "=Sheet2!C1+C2");
    EXPECT_EQ(shown(1, "E5"), "300");
    act(zorbel::RedoAction);
    EXPECT_EQ(text(1, "D5"), "=Sheet2!B1+B2");
    EXPECT_EQ(shown(1, "D5"), "300");
}

// The project's defined names are saved with it: a name over the edited
// sheet's cells keeps naming the same cells, as the workbook writes it
// (without "=") or with its "=", and Undo and Redo take it back and again.
TEST_F(OtherSheetFormulas, DefinedNamesOverTheEditedSheetFollowAndUndoTakesThemBack) {
    const std::vector<projectdef::DefinedName> before = {
        {"Amounts", "Sheet2!$B$2:$B$3"},
        {"Rate", "=Sheet2!$C$3"},
        {"Sheet2!Local", "SUM(Sheet2!A3,'My Data'!A3)"},
        {"Elsewhere", "'My Data'!$A$3"},
        {"Tax", "0.2"},
    };
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.project.kept.defined_names = before; });
    const auto names = [&] { return state().project.kept.defined_names; };
    const std::vector<projectdef::DefinedName> moved = {
        {"Amounts", "Sheet2!$B$1:$B$2"},
        {"Rate", "=Sheet2!$C$2"},
        {"Sheet2!Local", "SUM(Sheet2!A2,'My Data'!A3)"},
        {"Elsewhere", "'My Data'!$A$3"},
        {"Tax", "0.2"},
    };
    activate(1, "A1");
    act(zorbel::EditDeleteRow);
    EXPECT_EQ(names(), moved);
    for (int round = 0; round < 2; ++round) {
        act(zorbel::UndoAction);
        EXPECT_EQ(names(), before) << round;
        act(zorbel::RedoAction);
        EXPECT_EQ(names(), moved) << round;
    }
    // A deleted column the name covers leaves "#REF!" in its place.
    activate(1, "B1");
    act(zorbel::EditDeleteColumn);
    EXPECT_EQ(names()[0].formula, "Sheet2!#REF!:#REF!");
    EXPECT_EQ(names()[1].formula, "=Sheet2!$B$2");
    act(zorbel::UndoAction);
    EXPECT_EQ(names(), moved);
}

// Another sheet's validation rules, links and plot ranges into the edited
// sheet follow it as its formulas do, and Undo and Redo of the edit take them back and
// again; a rule or link naming another sheet, or no cell, stays.
TEST_F(OtherSheetFormulas, OtherSheetsRulesLinksAndPlotsFollowTheEditedSheetAndUndoTakesThemBack) {
    const datatable::ValidationRule list = rule_at(4, 3, "list", "=Sheet2!$A$1:$A$3");
    const datatable::ValidationRule bound = rule_at(5, 3, "whole", "'My Data'!B3", "lessThan");
    const datatable::ValidationRule literal = rule_at(6, 3, "list", "a, b");
    edit_tab(0, [&](DataTable& s) {
        datatable::set_validation_rules(s, {list, bound, literal});
        auto links = std::make_shared<datatable::HyperlinkMap>();
        (*links)[Cell{4, 4}] = datatable::Hyperlink{"#Sheet2!B3", std::nullopt};
        (*links)[Cell{5, 4}] = datatable::Hyperlink{"#B3", std::nullopt};
        s.links.hyperlinks = links;
        datatable::EmbeddedPlot plot;
        plot.id = 9001;
        plot.source = "x = \"Sheet2!A1:A3\", y = \"B1:B3\"";
        s.plots.list = {plot};
    });
    const auto sources = [&] {
        std::vector<std::string> out;
        for (const auto& r : *datatable::editing_state(handle(0).read()).validation.rules) out.push_back(*r.formula1);
        const auto& links = *handle(0).read().links.hyperlinks;
        out.push_back(links.at(Cell{4, 4}).target);
        out.push_back(links.at(Cell{5, 4}).target);
        out.push_back(handle(0).read().plots.list.at(0).source);
        return out;
    };
    const std::vector<std::string> before = {"=Sheet2!$A$1:$A$3", "'My Data'!B3", "a, b", "#Sheet2!B3", "#B3",
                                             "x = \"Sheet2!A1:A3\", y = \"B1:B3\""};
    const std::vector<std::string> moved = {"=Sheet2!$A$2:$A$4", "'My Data'!B3", "a, b", "#Sheet2!B4", "#B3",
                                            "x = \"Sheet2!A2:A4\", y = \"B1:B3\""};
    ASSERT_EQ(sources(), before);
    activate(1, "A1");
    act(zorbel::InsertRowAbove);
    EXPECT_EQ(sources(), moved);
    for (int round = 0; round < 2; ++round) {
        act(zorbel::UndoAction);
        EXPECT_EQ(sources(), before) << round;
        act(zorbel::RedoAction);
        EXPECT_EQ(sources(), moved) << round;
    }
}

// The edited sheet's own validation sources and bounds and its links that
// name it by its own name follow an insert or delete as its unqualified
// ones do, and Undo and Redo take them back and again.
TEST_F(OtherSheetFormulas, TheEditedSheetsOwnQualifiedRulesAndLinksFollowItsEdits) {
    const datatable::ValidationRule list = rule_at(4, 4, "list", "=Sheet2!$D$1:$D$3");
    const datatable::ValidationRule bound = rule_at(5, 4, "whole", "Sheet2!B3", "lessThan");
    const datatable::ValidationRule plain = rule_at(6, 4, "list", "=$C$1:$C$3");
    const auto sources = [&] {
        std::vector<std::string> out;
        for (const auto& r : *datatable::editing_state(handle(1).read()).validation.rules) out.push_back(*r.formula1);
        std::vector<std::string> links;
        for (const auto& [cell, link] : *handle(1).read().links.hyperlinks) links.push_back(link.target);
        std::sort(links.begin(), links.end());
        out.insert(out.end(), links.begin(), links.end());
        return out;
    };
    const std::vector<std::string> before = {"=Sheet2!$D$1:$D$3", "Sheet2!B3", "=$C$1:$C$3", "#B6", "#Sheet2!B6"};
    struct Case {
        const char* name;
        const char* action;
        std::vector<std::string> moved;
    };
    const Case cases[] = {
        {"insert row", zorbel::InsertRowAbove, {"=Sheet2!$D$2:$D$4", "Sheet2!B4", "=$C$2:$C$4", "#B7", "#Sheet2!B7"}},
        {"delete column", zorbel::EditDeleteColumn, {"=Sheet2!$C$1:$C$3", "Sheet2!A3", "=$B$1:$B$3", "#A6", "#Sheet2!A6"}},
    };
    for (const Case& c : cases) {
        edit_tab(1, [&](DataTable& s) {
            datatable::set_validation_rules(s, {list, bound, plain});
            auto links = std::make_shared<datatable::HyperlinkMap>();
            (*links)[Cell{4, 5}] = datatable::Hyperlink{"#Sheet2!B6", std::nullopt};
            (*links)[Cell{5, 5}] = datatable::Hyperlink{"#B6", std::nullopt};
            s.links.hyperlinks = links;
        });
        ASSERT_EQ(sources(), before) << c.name;
        activate(1, "A1");
        act(c.action);
        EXPECT_EQ(sources(), c.moved) << c.name;
        act(zorbel::UndoAction);
        EXPECT_EQ(sources(), before) << c.name;
        act(zorbel::RedoAction);
        EXPECT_EQ(sources(), c.moved) << c.name;
        act(zorbel::UndoAction);
    }
}

// A closed tab is still in the project: its formulas follow as an open
// tab's do, so that it reopens with references to the same cells.
TEST_F(OtherSheetFormulas, AClosedTabsFormulasFollowAndUndoTakesThemBack) {
    type(0, "D4", "=Sheet2!C3");
    const SheetHandle closed = handle(0);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, 0, cx); });
    dispatcher->run_until_parked();
    ASSERT_EQ(tab(0, 0).name, "Sheet2");
    const auto formula = [&] { return closed.read().content.cell_texts->at(datatable::testing::at("D4")); };
    activate(0, "A1");
    act(zorbel::EditDeleteColumn);
    EXPECT_EQ(formula(), "=Sheet2!B3");
    act(zorbel::UndoAction);
    EXPECT_EQ(formula(), "=Sheet2!C3");
}

TEST_F(OtherSheetFormulas, UndoLeavesAFormulaTheUserRewroteSince) {
    type(0, "D4", "=Sheet2!C1");
    activate(1, "A1");
    act(zorbel::EditDeleteColumn);
    ASSERT_EQ(text(0, "D4"), "=Sheet2!B1");
    type(0, "D4", "=Sheet2!A1");
    activate(1, "A1");
    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, "D4"), "=Sheet2!A1");
    EXPECT_EQ(shown(0, "D4"), "1");
}



// --- The drawn window's menus and keys ----------------------------------------------------

// The window with one sheet, driven by the menu bar and the sheet's keys.
class SheetWindow : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            if (a.workspace.panes.empty() || a.workspace.panes[0].tabs.empty()) a.add_sheet_tab(cx);
        });
        draw();
    }
    SheetHandle sheet() { return *state().workspace.active_tab()->sheet(); }
    const DataTable& table() { return sheet().read(); }
    void put(uint64_t row, uint64_t col, const char* text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            ASSERT_FALSE(datatable::enter_cell_text(t, row, col, text));
            scx.notify();
        });
        draw();
    }
    // Opens the menu, hovers each submenu on the way and clicks the entry.
    void choose(const std::vector<std::string>& path) {
        click(path.front());
        for (size_t i = 1; i + 1 < path.size(); ++i) move_to(centre(path[i]));
        click(path.back());
    }
    std::vector<std::string> column(uint64_t col) {
        std::vector<std::string> out;
        for (uint64_t r = 0; r < 3; ++r) out.push_back(table().cell_input_text(r, col));
        return out;
    }
};

// The typed text goes into its cell before the cells move, so it moves (or
// goes) with its row or column and lands over nobody's data; the commit
// and the action are one undo step each, and two undos give the sheet back.
TEST_F(SheetWindow, TheTypedTextIsStoredBeforeTheEntryMovesCells) {
    using Column = std::vector<std::string>;
    struct Case {
        const char* entry;
        std::vector<std::string> path;
        Column a, b;
        bool copy_b2 = false;  // B2 copied before the typing starts
    };
    const Case cases[] = {
        {"Edit > Delete Row", {"titlebar-menu-1", "menu-item-[1, 9]"}, {"one", "three", ""}, {"", "", ""}},
        {"Edit > Delete Column", {"titlebar-menu-1", "menu-item-[1, 10]"}, {"", "b2", ""}, {"", "", ""}},
        {"Insert > Columns > Insert Column Left",
         {"titlebar-menu-3", "menu-sub-[3, 2]", "menu-item-[3, 2, 0]"},
         {"", "", ""},
         {"one", "new", "three"}},
        {"Insert > Cells > Shift Cells Down",
         {"titlebar-menu-3", "menu-sub-[3, 0]", "menu-item-[3, 0, 0]"},
         {"one", "", "new"},
         {"", "b2", ""}},
        {"Data > Sort Z \u2192 A", {"titlebar-menu-4", "menu-item-[4, 1]"}, {"three", "one", "new"}, {"", "", "b2"}},
        {"Edit > Paste Special", {"titlebar-menu-1", "menu-item-[1, 3]"}, {"one", "b2", "three"}, {"", "b2", ""}, true},
    };
    for (const Case& c : cases) {
        put(0, 0, "one");
        put(1, 0, "two");
        put(2, 0, "three");
        put(1, 1, "b2");
        if (c.copy_b2) {
            cursor_at(1, 1);
            keys("ctrl-c");
        }
        cursor_at(1, 0);
        keys("n e w");
        ASSERT_EQ(table().edit.edit_mode, datatable::EditMode::Editing);
        choose(c.path);
        EXPECT_EQ(table().edit.edit_mode, datatable::EditMode::Idle) << c.entry;
        EXPECT_EQ(column(0), c.a) << c.entry;
        EXPECT_EQ(column(1), c.b) << c.entry;
        win().focus(table().frame.focus_handle);
        keys("ctrl-z ctrl-z");
        EXPECT_EQ(column(0), (Column{"one", "two", "three"})) << c.entry;
        EXPECT_EQ(column(1), (Column{"", "b2", ""})) << c.entry;
    }
}

// Undo picked while typing takes back the typing alone, and Redo brings it
// back into its own cell: the deleted row's neighbours are never written.
TEST_F(SheetWindow, UndoFromTheMenuTakesBackTheTypingAloneAndRedoBringsItBack) {
    using Column = std::vector<std::string>;
    put(0, 0, "one");
    put(1, 0, "two");
    put(2, 0, "three");
    cursor_at(0, 0);
    choose({"titlebar-menu-1", "menu-item-[1, 9]"});
    ASSERT_EQ(column(0), (Column{"two", "three", ""}));
    cursor_at(0, 0);
    keys("n e w");
    ASSERT_EQ(table().edit.edit_mode, datatable::EditMode::Editing);
    choose({"titlebar-menu-1", "menu-item-[1, 0]"});
    EXPECT_EQ(table().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(column(0), (Column{"two", "three", ""}));
    choose({"titlebar-menu-1", "menu-item-[1, 0]"});
    EXPECT_EQ(column(0), (Column{"one", "two", "three"}));
    choose({"titlebar-menu-1", "menu-item-[1, 1]"});
    choose({"titlebar-menu-1", "menu-item-[1, 1]"});
    EXPECT_EQ(column(0), (Column{"new", "three", ""}));
}

// A shared sheet whose editor seat is taken refuses the grid's own keys
// with the view-only card, as it refuses the menu entries: the user reads
// why, not the Data View card.
TEST_F(SheetWindow, TheGridsKeysOnAViewOnlySheetShowTheViewOnlyCard) {
    put(0, 0, "one");
    put(1, 0, "two");
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    for (const char* stroke : {"delete", "ctrl-z", "ctrl-d"}) {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        cursor_at(0, 0);
        if (std::string_view(stroke) == "ctrl-d") keys("shift-down");
        keys(stroke);
        std::vector<std::string> cards;
        for (const auto& n : state().notices.notifications) cards.push_back(n.message);
        EXPECT_EQ(cards, std::vector<std::string>{kViewOnly}) << stroke;
        EXPECT_EQ(column(0), (std::vector<std::string>{"one", "two", ""})) << stroke;
    }
}

// The same from the grid's own context menu: a right-click on the cell
// being typed and Delete Row or Insert Row Above store the typing first.
TEST_F(SheetWindow, TheContextMenuStoresTheTypedTextBeforeItMovesCells) {
    using Column = std::vector<std::string>;
    struct Case {
        const char* item;
        Column a;
    };
    const Case cases[] = {
        {"ctx-del-row", {"one", "three", ""}},
        {"ctx-insert-row", {"one", "", "new"}},
    };
    for (const Case& c : cases) {
        put(0, 0, "one");
        put(1, 0, "two");
        put(2, 0, "three");
        cursor_at(1, 0);
        keys("n e w");
        ASSERT_EQ(table().edit.edit_mode, datatable::EditMode::Editing);
        const ui::Point at = centre("e" + std::to_string(uint64_t{1} << 32));
        win().dispatch_mouse_down(ui::MouseDownEvent{at, ui::MouseButton::Right, {}, 1});
        win().dispatch_mouse_up(ui::MouseUpEvent{at, ui::MouseButton::Right, {}, 1});
        draw();
        click(c.item);
        EXPECT_EQ(table().edit.edit_mode, datatable::EditMode::Idle) << c.item;
        EXPECT_EQ(column(0), c.a) << c.item;
        win().focus(table().frame.focus_handle);
        keys("ctrl-z ctrl-z");
        EXPECT_EQ(column(0), (Column{"one", "two", "three"})) << c.item;
    }
}


// Ranges added to the selection with Shift+F8 are deleted with the range
// at the cursor, as one step: Delete Row (Column) over A2:A3 and A5:A6
// takes all four rows, a sum over them reads what is left, the added
// range does not stay behind over the rows that moved into its place, and
// one Undo brings every row back.
TEST_F(SheetWindow, DeleteRowAndColumnTakeEveryRangeAddedToTheSelection) {
    struct Case {
        const char* entry;
        std::string path;
        Cell first;        // where the keys start
        const char* keys;  // an added range, then the range at the cursor
        bool rows;
    };
    const Case cases[] = {
        {"Edit > Delete Row", "menu-item-[1, 9]", Cell{1, 0},
         "shift-f8 shift-down shift-f8 down down shift-down", true},
        {"Edit > Delete Column", "menu-item-[1, 10]", Cell{9, 1},
         "shift-f8 shift-right shift-right shift-f8 right right shift-right", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // 1..6 down column A (across row 10), their sum beside them over
        // two empty cells more.
        auto cell = [&](uint64_t i) { return c.rows ? Cell{i, 0} : Cell{9, i}; };
        const Cell sum = c.rows ? Cell{0, 7} : Cell{11, 0};
        for (uint64_t i = 0; i < 6; ++i) put(cell(i).row, cell(i).col, std::to_string(i + 1).c_str());
        put(sum.row, sum.col, c.rows ? "=SUM(A1:A8)" : "=SUM(A10:H10)");
        ASSERT_EQ(table().stored_value_text(sum.row, sum.col), "21");
        cursor_at(c.first.row, c.first.col);
        keys(c.keys);
        ASSERT_EQ(table().view.extra_ranges.size(), 1u);
        const size_t depth = table().history.undo_stack.size();
        choose({"titlebar-menu-1", c.path});
        auto line = [&] {
            std::vector<std::string> out;
            for (uint64_t i = 0; i < 6; ++i) out.push_back(table().cell_input_text(cell(i).row, cell(i).col));
            return out;
        };
        // Rows 2, 3 (the added range), 5 and 6 (the cursor's) go; the
        // columns case adds B:D and deletes F:G with it.
        const std::vector<std::string> left =
            c.rows ? std::vector<std::string>{"1", "4", "", "", "", ""} : std::vector<std::string>{"1", "5", "", "", "", ""};
        EXPECT_EQ(line(), left);
        EXPECT_TRUE(table().view.extra_ranges.empty());
        EXPECT_EQ(table().history.undo_stack.size(), depth + 1);
        EXPECT_EQ(table().stored_value_text(sum.row, sum.col), c.rows ? "5" : "6");
        win().focus(table().frame.focus_handle);
        keys("ctrl-z");
        EXPECT_EQ(line(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
        EXPECT_EQ(table().stored_value_text(sum.row, sum.col), "21");
        EXPECT_EQ(table().history.undo_stack.size(), depth);
    }
}

// A range added to the selection keeps to its cells when a row or column
// is inserted before it: Delete then empties the cells the user selected,
// not those that moved into their place.
TEST_F(SheetWindow, ARangeAddedToTheSelectionFollowsAnInsertBeforeIt) {
    using Path = std::vector<std::string>;
    struct Case {
        const char* entry;
        Path path;
        bool rows;
    };
    const Case cases[] = {
        {"Insert Row Above", {"titlebar-menu-3", "menu-sub-[3, 1]", "menu-item-[3, 1, 0]"}, true},
        {"Insert Column Left", {"titlebar-menu-3", "menu-sub-[3, 2]", "menu-item-[3, 2, 0]"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto cell = [&](uint64_t i) { return c.rows ? Cell{i, 0} : Cell{0, i}; };
        auto line = [&] {
            std::vector<std::string> out;
            for (uint64_t i = 0; i < 7; ++i) out.push_back(table().cell_input_text(cell(i).row, cell(i).col));
            return out;
        };
        for (uint64_t i = 0; i < 6; ++i) put(cell(i).row, cell(i).col, std::to_string(i + 1).c_str());
        // A5:A6 (E1:F1) added, then the cursor back on A1.
        cursor_at(cell(4).row, cell(4).col);
        keys(c.rows ? "shift-f8 shift-down shift-f8 up up up up up" : "shift-f8 shift-right shift-f8 left left left left left");
        ASSERT_EQ(table().view.extra_ranges.size(), 1u);
        ASSERT_EQ(table().view.cursor, (Cell{0, 0}));
        choose(c.path);
        win().focus(table().frame.focus_handle);
        keys("delete");
        EXPECT_EQ(line(), (std::vector<std::string>{"", "1", "2", "3", "4", "", ""}));
        keys("ctrl-z ctrl-z");
        EXPECT_EQ(line(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", ""}));
        // Undone, the insert takes the added range along rather than leave
        // it over the cells that moved back under it.
        EXPECT_TRUE(table().view.extra_ranges.empty());
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.extra_ranges.clear(); });
    }
}

// In a project of two sheets Insert ▸ Chart names the selection with its
// sheet's name. A row or column inserted or deleted before the data moves
// those ranges with it, as it moves unqualified ones (a range into the
// other sheet stays), so the plot goes on drawing the same cells; Undo and
// Redo put the plot's text back exactly.
TEST_F(SheetWindow, PlotRangesNamingTheirOwnSheetFollowInsertsAndDeletes) {
    using Path = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* own;  // the sheet as the chart's ranges name it
        Path insert, remove;
        const char *x, *y;  // the ranges after the insert
        Cell first;         // where A1's value goes
    };
    const Case cases[] = {
        {"Sheet1", "Sheet1!", {"titlebar-menu-3", "menu-sub-[3, 1]", "menu-item-[3, 1, 0]"},
         {"titlebar-menu-1", "menu-item-[1, 9]"}, "A2:A4", "B2:B4", Cell{1, 0}},
        {"My sheet", "'My sheet'!", {"titlebar-menu-3", "menu-sub-[3, 2]", "menu-item-[3, 2, 0]"},
         {"titlebar-menu-1", "menu-item-[1, 10]"}, "B1:B3", "C1:C3", Cell{0, 1}},
    };
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.rename_tab(0, 1, "Other", cx);
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    draw();
    const SheetHandle other = *state().workspace.panes.at(0).tabs.at(1).sheet();
    for (uint64_t r = 0; r < 3; ++r)
        other.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(5 * (r + 1))));
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, c.name, cx); });
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.plots.list.clear(); });
        const std::string own = c.own;
        put(0, 0, "1");
        put(1, 0, "2");
        put(2, 0, "4");
        put(0, 1, "10");
        put(1, 1, "30");
        put(2, 1, "20");
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.selection_anchor = Cell{0, 0};
            t.view.cursor = Cell{2, 1};
            scx.notify();
        });
        win().focus(table().frame.focus_handle);
        draw();
        choose({"titlebar-menu-3", "menu-item-[3, 4]"});
        ASSERT_EQ(table().plots.list.size(), 1u);
        const uint64_t id = table().plots.list[0].id;
        ASSERT_EQ(table().plots.list[0].source, "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"" + own +
                                                    "A1:A3\"\ny = \"" + own + "B1:B3\"\n");
        // The user adds a size column from the other sheet in the editor.
        const std::string written = "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"" + own + "A1:A3\"\ny = \"" +
                                    own + "B1:B3\"\nsize = \"Other!A1:A3\"\n";
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.commit_source_str_to_plot(written, cx);
            a.close_plot_editor(cx);
        });
        draw();
        const auto plot_text = [&] { return table().plots.list.at(0).source; };
        // The plot drawn afresh from its text and the cells as they stand.
        const auto drawn = [&] {
            sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
                t.plots.render_cache.clear();
                t.recalc.refresh_plots(t);
            });
            const datatable::PlotRender& r = table().plots.render_cache.at(id);
            EXPECT_FALSE(r.error) << *r.error;
            return r.svg.value_or("");
        };
        const std::string picture = drawn();
        ASSERT_FALSE(picture.empty());
        const std::string moved = "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"" + own + c.x + "\"\ny = \"" + own +
                                  c.y + "\"\nsize = \"Other!A1:A3\"\n";

        cursor_at(0, 0);
        choose(c.insert);
        ASSERT_EQ(table().cell_input_text(c.first.row, c.first.col), "1");
        EXPECT_EQ(plot_text(), moved);
        EXPECT_TRUE(drawn() == picture) << "drawn from other cells";
        win().focus(table().frame.focus_handle);
        for (int round = 0; round < 2; ++round) {
            keys("ctrl-z");
            EXPECT_EQ(plot_text(), written) << round;
            EXPECT_EQ(table().cell_input_text(0, 0), "1") << round;
            EXPECT_TRUE(drawn() == picture) << "drawn from other cells, round " << round;
            keys("ctrl-y");
            EXPECT_EQ(plot_text(), moved) << round;
            EXPECT_TRUE(drawn() == picture) << "drawn from other cells, round " << round;
        }
        // Deleting the blank line before it brings the data and the ranges
        // back.
        cursor_at(0, 0);
        choose(c.remove);
        EXPECT_EQ(plot_text(), written);
        EXPECT_TRUE(drawn() == picture) << "drawn from other cells";
        win().focus(table().frame.focus_handle);
        keys("ctrl-z");
        EXPECT_EQ(plot_text(), moved);
        EXPECT_TRUE(drawn() == picture) << "drawn from other cells";
        keys("ctrl-z");
        EXPECT_EQ(plot_text(), written);
        EXPECT_TRUE(drawn() == picture) << "drawn from other cells";
    }
}

}  // namespace
}  // namespace vantorix
