// Deleting and inserting rows and columns on sheets typed through the commit
// path: formulas, styles, sizes, hidden sets, merges, spills and the cell
// store follow; shared sheets hear the runs.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/history/history.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

struct FormulaCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    bool rows;
    std::vector<uint64_t> deleted;
    const char* cell;  // where the formula is found afterwards
    const char* want;
};

TEST(StructuralEdit, DeletionRewritesFormulasByTheNetRule) {
    const FormulaCase cases[] = {
        {"refs into deleted rows become #REF!", {{"A6", "=A4+A3+A5"}}, true, {2, 3}, "A4", "=#REF!+#REF!+A3"},
        {"absolute refs move too", {{"A1", "=$B$10"}}, true, {3}, "A1", "=$B$9"},
        {"a range keeps its deleted end", {{"B20", "=SUM(A1:A10)"}}, true, {0}, "B19", "=SUM(#REF!:A9)"},
        {"an error literal no longer stops the rewrite", {{"B20", "=#REF!+A10"}}, true, {0}, "B19", "=#REF!+A9"},
        {"whole columns follow", {{"C1", "=SUM(B:B)"}}, false, {0}, "B1", "=SUM(A:A)"},
        {"columns by the net rule", {{"F1", "=A1+B1+D1+E1"}}, false, {1, 2}, "D1", "=A1+#REF!+B1+C1"},
        {"other sheets stay", {{"A5", "=Sheet2!A9+A9"}}, true, {1}, "A4", "=Sheet2!A9+A8"},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        for (auto [cell, text] : c.typed) s.type(cell, text);
        auto refused = c.rows ? s.table.delete_rows_with_history(c.deleted) : s.table.delete_cols_with_history(c.deleted);
        EXPECT_FALSE(refused);
        EXPECT_EQ(text_in(s.table, c.cell), std::optional<std::string>(c.want));
        EXPECT_EQ(s.table.history.undo_stack.size(), c.typed.size() + 1);
    }
}

TEST(StructuralEdit, ValuesFollowAndRecalculate) {
    TypedSheet s;
    s.column('A', {"10", "20", "30"});
    s.type("B5", "=SUM(A1:A3)");
    s.type("B6", "=A2*2");
    drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "B5"), "60");
    ASSERT_FALSE(s.table.delete_rows_with_history({1}));
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "B4"), "40");
    EXPECT_EQ(text_in(s.table, "B5"), std::optional<std::string>("=#REF!*2"));
    EXPECT_EQ(value_in(s.table, "B5"), "#REF!");
    // The cell store follows without an explicit rebuild.
    EXPECT_EQ(s.table.raw_cell_text(1, 0), "30");
    EXPECT_EQ(s.table.raw_cell_text(2, 0), "");
    // A commit after the edit reads the moved cells.
    s.type("A1", "11");
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "B4"), "41");
}

TEST(StructuralEdit, InsertMovesFormulasRowsAndColumnsAlike) {
    TypedSheet s;
    s.type("A1", "=A1+B1+$B$1+C1");  // a cycle is fine: only the text is read
    s.type("E1", "=A1+B1+$B$1+C1");
    s.type("A2", "=A5+$A$9");
    s.table.view.col_widths = {100.0f, 120.0f};
    s.table.view.hidden_cols = {3};
    s.table.view.hidden_rows = {6};
    auto merges = std::make_shared<sheetcore::MergeMap>();
    merges->add({0, 0, 1, 3});
    merges->add({0, 5, 2, 1});
    merges->add({3, 0, 2, 1});
    s.table.format.merges = merges;
    ASSERT_FALSE(s.table.insert_blank_col(1));
    EXPECT_EQ(text_in(s.table, "F1"), std::optional<std::string>("=A1+C1+$C$1+D1"));
    EXPECT_EQ(s.table.view.col_widths, (std::vector<float>{100.0f, 80.0f, 120.0f}));
    EXPECT_EQ(s.table.view.hidden_cols, (std::unordered_set<uint64_t>{4}));
    EXPECT_EQ(s.table.format.merges->merge_at(0, 0), (sheetcore::MergeRange{0, 0, 1, 4}));
    EXPECT_EQ(s.table.format.merges->merge_at(0, 6), (sheetcore::MergeRange{0, 6, 2, 1}));

    // Row insertion mirrors it: formulas, hidden rows and merges shift.
    ASSERT_FALSE(s.table.insert_blank_row(4));
    EXPECT_EQ(text_in(s.table, "A2"), std::optional<std::string>("=A6+$A$10"));
    EXPECT_EQ(s.table.view.hidden_rows, (std::unordered_set<uint64_t>{7}));
    EXPECT_EQ(s.table.format.merges->merge_at(3, 0), (sheetcore::MergeRange{3, 0, 3, 1}));
    EXPECT_EQ(s.table.history.undo_stack.size(), 5u);

    // A width list that ends at the insert point stays as it is.
    s.table.view.col_widths.assign(5, 90.0f);
    ASSERT_FALSE(s.table.insert_blank_col(5));
    EXPECT_EQ(s.table.view.col_widths.size(), 5u);
}

// A formula written with blanks, line breaks or ";" keeps its text when an
// edit elsewhere moves none of its references; one whose references move
// is written again from its tokens. Its value follows either way, and
// Undo gives the text back as typed.
TEST(StructuralEdit, AFormulaTheEditDoesNotTouchKeepsItsTextAsTyped) {
    struct Case {
        const char* name;
        bool rows;
        bool insert;
        uint64_t at;
        const char* cell;  // where the formula is found afterwards
        const char* want;
    };
    const char* typed = "=SUM( A1:A3 ;\n  B1 ) * 2";
    const Case cases[] = {
        {"a row inserted below", true, true, 5, "C1", typed},
        {"a row deleted below", true, false, 5, "C1", typed},
        {"a column inserted right", false, true, 4, "C1", typed},
        {"a row inserted inside the range", true, true, 1, "C1", "=SUM(A1:A4,B1)*2"},
        {"a column inserted before B", false, true, 1, "D1", "=SUM(A1:A3,C1)*2"},
        {"a row deleted inside the range", true, false, 1, "C1", "=SUM(A1:A2,B1)*2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        s.column('A', {"1", "2", "3"});
        s.type("B1", "10");
        s.type("C1", typed);
        drain(*s.queue, s.table);
        ASSERT_EQ(value_in(s.table, "C1"), "32");
        const auto refused = c.insert ? (c.rows ? s.table.insert_blank_row(c.at) : s.table.insert_blank_col(c.at))
                                      : (c.rows ? s.table.delete_rows_with_history({c.at}) : s.table.delete_cols_with_history({c.at}));
        ASSERT_FALSE(refused);
        drain(*s.queue, s.table);
        EXPECT_EQ(text_in(s.table, c.cell), std::optional<std::string>(c.want));
        const bool lost_two = c.rows && !c.insert && c.at == 1;
        EXPECT_EQ(value_in(s.table, c.cell), lost_two ? "28" : "32");
        s.table.undo();
        drain(*s.queue, s.table);
        EXPECT_EQ(text_in(s.table, "C1"), std::optional<std::string>(typed));
        EXPECT_EQ(value_in(s.table, "C1"), "32");
    }
}

TEST(StructuralEdit, KeyedMapsFollowOnePassEach) {
    DataTable t = make_sheet();
    auto styles = std::make_shared<CellStyleMap>();
    (*styles)[Cell{4, 0}] = 3;
    (*styles)[Cell{2, 1}] = 4;
    t.format.cell_styles = styles;
    t.format.row_styles = std::make_shared<AxisStyleMap>(AxisStyleMap{{9, 5}, {2, 6}});
    t.format.cell_type_flags = std::make_shared<CellFlagMap>(CellFlagMap{{Cell{9, 2}, 1}});
    t.view.row_heights = {{9, 30.0f}, {5, 40.0f}};
    t.view.hidden_rows = {9, 2};
    auto links = std::make_shared<HyperlinkMap>();
    (*links)[Cell{7, 0}] = Hyperlink{"https://example.org", std::nullopt};
    t.links.hyperlinks = links;
    ValidationRule rule;
    rule.range = {2, 0, 5, 0};
    rule.kind = "whole";
    ValidationRule gone;
    gone.range = {5, 1, 5, 1};
    gone.kind = "whole";
    set_validation_rules(t, {rule, gone});
    t.view.embedded_pivots.push_back(EmbeddedPivot{8, 3, 2, 2});

    ASSERT_FALSE(t.delete_rows({2, 5}));
    // Cell-keyed maps hash with their own seeds: compare them entry by entry.
    ASSERT_EQ(t.format.cell_styles->size(), 1u);
    EXPECT_EQ(t.format.cell_styles->at(Cell{3, 0}), 3);
    EXPECT_EQ(*t.format.row_styles, (AxisStyleMap{{7, 5}}));
    ASSERT_EQ(t.format.cell_type_flags->size(), 1u);
    EXPECT_EQ(t.format.cell_type_flags->at(Cell{7, 2}), 1);
    EXPECT_EQ(t.view.row_heights, (std::unordered_map<uint64_t, float>{{7, 30.0f}}));
    EXPECT_EQ(t.view.hidden_rows, (std::unordered_set<uint64_t>{7}));
    EXPECT_EQ(t.links.hyperlinks->count(Cell{5, 0}), 1u);
    const auto& rules = *editing_state(t).validation.rules;
    ASSERT_EQ(rules.size(), 1u);  // the rule of row 5 alone went with it
    EXPECT_EQ(rules[0].range, (formula::CellRange{2, 0, 3, 0}));
    EXPECT_EQ(t.view.embedded_pivots[0].anchor_row, 6u);
    // The visible rows keep a row past the last hidden one.
    EXPECT_EQ(t.view.visible_rows, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 8}));
}

// A validation rule's list source and bounds name cells of the sheet: they
// follow an inserted or deleted row as a formula's references do, so the
// dropdown still lists the same items and a bound still reads the same
// cell; a number or a literal list stays as written. Undo puts them back.
TEST(StructuralEdit, ValidationSourcesAndBoundsFollowTheCellsTheyName) {
    TypedSheet s;
    DataTable& t = s.table;
    s.column('D', {"x", "y", "z"});
    s.type("E4", "10");
    ValidationRule list;
    list.range = {5, 0, 6, 0};  // A6:A7
    list.kind = "list";
    list.formula1 = "=$D$1:$D$3";
    ValidationRule bound;
    bound.range = {5, 1, 6, 1};  // B6:B7
    bound.kind = "whole";
    bound.operator_ = "between";
    bound.formula1 = "1";
    bound.formula2 = "E4";  // a bound written without "="
    ValidationRule literal;
    literal.range = {5, 2, 6, 2};  // C6:C7
    literal.kind = "list";
    literal.formula1 = "a, b,c";
    set_validation_rules(t, {list, bound, literal});
    const auto rules = [&] { return *editing_state(t).validation.rules; };
    const auto accepts = [&](const char* a1, const char* text) {
        const Cell c = at(a1);
        return !validate_cell_input(t, c.row, c.col, text);
    };

    // A row above everything opens: the sources move down with their cells.
    t.view.cursor = at("A1");
    t.view.selection_anchor.reset();
    t.insert_row_above();
    ASSERT_EQ(rules().size(), 3u);
    EXPECT_EQ(rules()[0].range, (formula::CellRange{6, 0, 7, 0}));
    EXPECT_EQ(rules()[0].formula1, "=$D$2:$D$4");
    EXPECT_EQ(rule_list_items(t, rules()[0]), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_TRUE(accepts("A7", "z"));
    EXPECT_FALSE(accepts("A7", "w"));
    EXPECT_EQ(rules()[1].formula1, "1");
    EXPECT_EQ(rules()[1].formula2, "E5");
    EXPECT_TRUE(accepts("B7", "10"));
    EXPECT_FALSE(accepts("B7", "11"));
    EXPECT_EQ(rules()[2].formula1, "a, b,c");

    // Two rows go, one inside the list's source: it shrinks by the net rule.
    ASSERT_FALSE(t.delete_rows_with_history({0, 2}));
    EXPECT_EQ(rules()[0].formula1, "=$D$1:$D$2");
    EXPECT_EQ(rule_list_items(t, rules()[0]), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(rules()[1].formula2, "E3");
    EXPECT_TRUE(accepts("B5", "10"));

    for (int round = 0; round < 2; ++round) {
        t.undo();
        t.undo();
        EXPECT_EQ(rules()[0].formula1, "=$D$1:$D$3") << round;
        EXPECT_EQ(rules()[1].formula2, "E4") << round;
        t.redo();
        t.redo();
        EXPECT_EQ(rules()[0].formula1, "=$D$1:$D$2") << round;
        EXPECT_EQ(rules()[1].formula2, "E3") << round;
    }
}

// A link to a cell of the sheet keeps leading to the same cell when rows or
// columns open or go before it; links elsewhere stay as written.
TEST(StructuralEdit, LinksToCellsOfTheSheetFollowTheirCells) {
    TypedSheet s;
    DataTable& t = s.table;
    s.type("B6", "target");
    auto links = std::make_shared<HyperlinkMap>();
    (*links)[at("A1")] = Hyperlink{"#B6", std::nullopt};
    (*links)[at("A2")] = Hyperlink{"#Sheet2!B6", std::nullopt};
    (*links)[at("A3")] = Hyperlink{"https://example.org/#B6", std::nullopt};
    (*links)[at("A4")] = Hyperlink{"#C10:D12", std::nullopt};
    t.links.hyperlinks = links;
    const auto target = [&](const char* a1) { return t.links.hyperlinks->at(at(a1)).target; };

    t.view.cursor = at("A1");
    t.view.selection_anchor.reset();
    t.insert_row_above();
    EXPECT_EQ(target("A2"), "#B7");
    EXPECT_EQ(target("A3"), "#Sheet2!B6");
    EXPECT_EQ(target("A4"), "https://example.org/#B6");
    EXPECT_EQ(target("A5"), "#C11:D13");
    ASSERT_FALSE(t.insert_blank_col(0));
    EXPECT_EQ(target("B2"), "#C7");
    EXPECT_EQ(target("B5"), "#D11:E13");
    // Followed, the link lands on the cell it named.
    t.follow_hyperlink(target("B2"));
    EXPECT_EQ(t.view.cursor, at("C7"));
    EXPECT_EQ(t.cell_input_text(t.view.cursor->row, t.view.cursor->col), "target");

    ASSERT_FALSE(t.delete_rows_with_history({0, 1}));
    EXPECT_EQ(target("B3"), "#D9:E11");
    t.undo();
    t.undo();
    t.undo();
    EXPECT_EQ(target("A1"), "#B6");
    EXPECT_EQ(target("A4"), "#C10:D12");
    t.redo();
    EXPECT_EQ(target("A2"), "#B7");
}

TEST(StructuralEdit, PlotsHangFromTheirAnchorsThroughUndoAndRedo) {
    DataTable t = make_sheet();
    const auto plot = [](uint64_t id, uint64_t row, uint64_t col) {
        EmbeddedPlot p;
        p.id = id;
        p.anchor_row = row;
        p.anchor_col = col;
        return p;
    };
    t.plots.list = {plot(41, 5, 3), plot(42, 1, 1), plot(43, 4, 6)};
    const auto anchors = [&t] {
        std::vector<Cell> cells;
        for (const EmbeddedPlot& p : t.plots.list) cells.push_back(Cell{p.anchor_row, p.anchor_col});
        return cells;
    };
    ASSERT_FALSE(t.delete_rows_with_history({2, 4}));
    // Row 4 went: its plot hangs from the row that took its place.
    EXPECT_EQ(anchors(), (std::vector<Cell>{{3, 3}, {1, 1}, {3, 6}}));
    ASSERT_FALSE(t.insert_blank_col(0));
    EXPECT_EQ(anchors(), (std::vector<Cell>{{3, 4}, {1, 2}, {3, 7}}));
    t.undo();
    EXPECT_EQ(anchors(), (std::vector<Cell>{{3, 3}, {1, 1}, {3, 6}}));
    t.undo();
    EXPECT_EQ(anchors(), (std::vector<Cell>{{5, 3}, {1, 1}, {4, 6}}));
    t.redo();
    EXPECT_EQ(anchors(), (std::vector<Cell>{{3, 3}, {1, 1}, {3, 6}}));
    // Texts and sizes changed since the step stay as they are on undo.
    t.plots.list[0].source = "[plot]\n";
    t.plots.list[0].width = 321;
    t.undo();
    EXPECT_EQ(t.plots.list[0].source, "[plot]\n");
    EXPECT_EQ(t.plots.list[0].width, 321);
    EXPECT_EQ(anchors()[0], (Cell{5, 3}));
}

// The ranges quoted in a plot's text follow inserted and deleted rows and
// columns as a formula's references do; other strings stay, and Undo gives
// the text back.
TEST(StructuralEdit, RangesQuotedInPlotTextsFollowTheEdit) {
    struct Case {
        bool rows;
        bool insert;
        std::vector<uint64_t> at;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {false, true, {1}, R"(x = "A1:B10", mark = "points")", R"(x = "A1:C10", mark = "points")"},
        {false, true, {0}, R"(x = "A1:B10")", R"(x = "B1:C10")"},
        {false, false, {0}, R"(x = "B1:C10", y = "Sheet2!B1:B3")", R"(x = "A1:B10", y = "Sheet2!B1:B3")"},
        {false, false, {1}, R"(y = "B1:B10")", R"(y = "#REF!:#REF!")"},
        {true, true, {0}, R"(aes = { x = "A1:A10" })", R"(aes = { x = "A2:A11" })"},
        {true, false, {2, 3}, R"(x = "A1:A10", open = "A1)", R"(x = "A1:A8", open = "A1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        DataTable t = make_sheet();
        EmbeddedPlot p;
        p.id = 7;
        p.anchor_col = 2;
        p.source = c.before;
        t.plots.list = {p};
        if (c.insert) ASSERT_FALSE(c.rows ? t.insert_blank_row(c.at[0]) : t.insert_blank_col(c.at[0]));
        else ASSERT_FALSE(c.rows ? t.delete_rows_with_history(c.at) : t.delete_cols_with_history(c.at));
        EXPECT_EQ(t.plots.list[0].source, c.after);
        t.undo();
        EXPECT_EQ(t.plots.list[0].source, c.before);
        t.redo();
        EXPECT_EQ(t.plots.list[0].source, c.after);
    }
}

TEST(StructuralEdit, MergesShrinkOrGo) {
    struct Case {
        std::vector<uint64_t> rows;
        std::optional<sheetcore::MergeRange> want;
    };
    const Case cases[] = {
        {{3}, sheetcore::MergeRange{2, 0, 2, 1}},
        {{3, 4}, std::nullopt},
        {{2}, std::nullopt},
        {{0}, sheetcore::MergeRange{1, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        DataTable t = make_sheet();
        auto merges = std::make_shared<sheetcore::MergeMap>();
        merges->add({2, 0, 3, 1});
        t.format.merges = merges;
        ASSERT_FALSE(t.delete_rows(c.rows));
        std::vector<sheetcore::MergeRange> want;
        if (c.want) want.push_back(*c.want);
        EXPECT_EQ(t.format.merges->ranges(), want) << c.rows.size();
    }
}

TEST(StructuralEdit, SpillExtentsFollow) {
    struct Case {
        bool insert;
        uint64_t row;
        Cell anchor;
        uint64_t end_row;
    };
    // A three-row text spill anchored at B2 (rows 1..3, end row 4).
    const Case cases[] = {
        {false, 2, Cell{1, 1}, 3},  // a body row goes
        {false, 0, Cell{0, 1}, 3},  // a row above moves it up
        {true, 4, Cell{1, 1}, 4},   // inserting at the end row leaves it
        {true, 1, Cell{2, 1}, 5},   // inserting at the anchor moves and stretches it
        {true, 2, Cell{1, 1}, 5},   // inserting inside stretches it
    };
    for (const Case& c : cases) {
        DataTable t = make_sheet();
        t.history.record_spills = true;
        ASSERT_FALSE(t.apply_spill(1, 1, "=X()", {{"a"}, {"b"}, {"c"}}, false));
        ASSERT_FALSE(c.insert ? t.insert_blank_row(c.row) : t.delete_rows({c.row}));
        ASSERT_EQ(t.spill.formula_cache.size(), 1u);
        EXPECT_EQ(t.spill.formula_cache.begin()->first, c.anchor) << c.row;
        EXPECT_EQ(t.spill.formula_cache.begin()->second.end_row, c.end_row) << c.row;
        for (const auto& [cell, owner] : *t.spill.spill_anchors) {
            EXPECT_EQ(owner, c.anchor);
            EXPECT_LT(cell.row, c.end_row);
        }
        EXPECT_EQ(t.spill.spill_keys->size(), t.spill.spill_anchors->size());
    }
}

TEST(StructuralEdit, DeleteSelectedRowsAndColumnsSkipHiddenOnes) {
    {
        DataTable t = make_sheet();
        t.view.cursor = Cell{4, 0};
        t.view.selection_anchor = Cell{1, 0};
        for (uint64_t r = 0; r < 8; ++r) t.set_cell_text(r, 0, std::to_string(r));
        ASSERT_FALSE(t.delete_selected_rows());
        ASSERT_EQ(t.history.undo_stack.back().indexes, (std::vector<uint64_t>{1, 2, 3, 4}));
    }
    {
        DataTable t = make_sheet();
        t.view.hidden_rows = {2, 3, 4};
        t.rebuild_visible_rows();
        ASSERT_EQ(t.view.visible_rows, (std::vector<uint64_t>{0, 1, 5}));
        t.view.visible_rows = {0, 1, 5, 6};
        t.view.cursor = Cell{6, 0};
        t.view.selection_anchor = Cell{1, 0};
        ASSERT_FALSE(t.delete_selected_rows());
        EXPECT_EQ(t.history.undo_stack.back().indexes, (std::vector<uint64_t>{1, 5, 6}));
    }
    {
        // Column D hidden, the selection from C to E: C and E go.
        DataTable t = make_sheet();
        t.view.hidden_cols = {3};
        t.rebuild_visible_cols();
        t.set_cell_text(0, 5, "F");
        t.view.cursor = Cell{0, 4};
        t.view.selection_anchor = Cell{0, 2};
        ASSERT_FALSE(t.delete_selected_cols());
        EXPECT_EQ(t.history.undo_stack.back().indexes, (std::vector<uint64_t>{2, 4}));
        EXPECT_EQ(t.history.undo_stack.back().kind, HistoryKind::DeleteCols);
        EXPECT_EQ(t.raw_cell_text(0, 3), "F");
        EXPECT_EQ(t.view.hidden_cols, (std::unordered_set<uint64_t>{2}));
    }
    {
        DataTable t = make_sheet();
        t.edit.view_only = true;
        t.view.cursor = Cell{1, 1};
        EXPECT_FALSE(t.delete_selected_rows());
        EXPECT_TRUE(t.edit.read_only_notice);
        EXPECT_TRUE(t.history.undo_stack.empty());
    }
}

// Deleting the row or column of a block's anchor, by the Delete Row and
// Delete Column actions, takes the whole block: nothing of it is left as
// texts that read like typed ones, and Undo draws it back.
TEST(StructuralEdit, DeletingAnAnchorTakesItsBlockAndUndoBringsItBack) {
    struct Case {
        const char* anchor;
        const char* formula;
        bool rows;
        std::vector<const char*> block;  // the cells the block spills into
        size_t typed_left;               // the texts typed into column D that stay
    };
    const Case cases[] = {
        {"A1", "=SEQUENCE(3)", true, {"A1", "A2", "A3"}, 2},
        {"B2", "=SORT(D1:D3)", true, {"B2", "B3", "B4"}, 2},
        {"A1", "=SEQUENCE(1,3)", false, {"A1", "B1", "C1"}, 3},
        {"B5", "=D1:D3*2", true, {"B5", "B6", "B7"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        TypedSheet s;
        s.column('D', {"3", "1", "2"});
        s.type(c.anchor, c.formula);
        drain(*s.queue, s.table);
        std::vector<std::string> before;
        for (const char* cell : c.block) before.push_back(value_in(s.table, cell));
        ASSERT_NE(before.back(), "");
        s.table.view.cursor = at(c.anchor);
        s.table.view.selection_anchor.reset();
        ASSERT_FALSE(c.rows ? s.table.delete_selected_rows() : s.table.delete_selected_cols());
        drain(*s.queue, s.table);
        // Only the texts typed into column D are left; none of the block's.
        std::vector<std::string> left;
        for (const auto& [cell, text] : *s.table.content.cell_texts) left.push_back(name_of(cell) + " " + text);
        EXPECT_EQ(left.size(), c.typed_left) << ::testing::PrintToString(sorted(left));
        EXPECT_TRUE(s.table.spill.spill_anchors->empty());
        s.table.undo();
        drain(*s.queue, s.table);
        std::vector<std::string> after;
        for (const char* cell : c.block) after.push_back(value_in(s.table, cell));
        EXPECT_EQ(after, before);
    }
}

TEST(StructuralEdit, SharedSheetsHearTheRunsLastFirst) {
    TypedSheet s;
    std::vector<StructureOp> ops;
    s.table.collab.collab_sheet_id = std::array<uint8_t, 16>{1};
    s.table.collab.change_listener = [](const auto&, uint64_t, uint64_t, const std::optional<std::string>&) {};
    s.table.collab.structure_listener = [&](const auto&, const StructureOp& op) { ops.push_back(op); };
    ASSERT_FALSE(s.table.delete_rows_with_history({10, 5, 7, 6}));
    EXPECT_EQ(ops, (std::vector<StructureOp>{{StructureOpKind::RowDelete, 10, 1}, {StructureOpKind::RowDelete, 5, 3}}));
    ops.clear();
    ASSERT_FALSE(s.table.insert_blank_col(2));
    EXPECT_EQ(ops, (std::vector<StructureOp>{{StructureOpKind::ColInsert, 2, 1}}));

    // An index a shared sheet cannot carry is refused, not truncated.
    ops.clear();
    const size_t steps = s.table.history.undo_stack.size();
    auto refused = s.table.delete_rows_with_history({uint64_t{1} << 33});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("delete_rows:", 0), 0u) << *refused;
    EXPECT_TRUE(ops.empty());
    EXPECT_EQ(s.table.history.undo_stack.size(), steps);

    // Muted, nothing is heard.
    s.table.collab.changes_muted = true;
    ASSERT_FALSE(s.table.delete_rows_with_history({0}));
    EXPECT_TRUE(ops.empty());
}

TEST(StructuralEdit, TheWorkbookHearsEachEditForOtherSheets) {
    struct Host : NullHost {
        std::vector<formula::AxisEdit>* heard;
        explicit Host(std::vector<formula::AxisEdit>* h) : heard(h) {}
        void structure_edited(const formula::AxisEdit& edit, bool) override { heard->push_back(edit); }
    };
    std::vector<formula::AxisEdit> heard;
    DataTable t(std::make_unique<Host>(&heard));
    ASSERT_FALSE(t.delete_rows_with_history({4, 2}));
    ASSERT_FALSE(t.insert_blank_col(3));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].indexes, (std::vector<uint64_t>{2, 4}));
    EXPECT_TRUE(heard[0].rows);
    EXPECT_TRUE(heard[1].insert);
    // The workbook's rewrite of a formula on another sheet naming this one.
    EXPECT_EQ(formula::rewrite_for_axis_edit("=Data!A6+A6", heard[0], "Data"), "=Data!A4+A6");
}

TEST(StructuralEdit, AnInMemoryDatasetLosesTheRows) {
    DataTable t = make_sheet();
    t.load_dataset(std::make_shared<Dataset>(
        Dataset::from_rows("d", {"x", "y"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}})));
    ASSERT_EQ(t.raw_cell_text(2, 0), "2");
    ASSERT_FALSE(t.delete_rows_with_history({2}));
    EXPECT_EQ(t.raw_cell_text(2, 0), "3");
    EXPECT_EQ(t.data.dataset->rows.size(), 3u);  // the header row and two
    ASSERT_FALSE(t.delete_cols_with_history({0}));
    EXPECT_EQ(t.raw_cell_text(1, 0), "a");
    EXPECT_EQ(t.view.column_names, (std::vector<std::string>{"y"}));
    t.undo();
    t.undo();
    EXPECT_EQ(t.raw_cell_text(2, 0), "2");
    EXPECT_EQ(t.view.column_names, (std::vector<std::string>{"x", "y"}));
}

// What the cell store holds over a block of the sheet, cell by cell.
std::vector<std::string> stored_block(const DataTable& t, uint32_t rows, uint32_t cols) {
    std::vector<std::string> out;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) out.emplace_back(t.content.cell_store->text_at(r, c));
    return out;
}

// A sheet typed afresh with the texts a block holds.
std::vector<std::string> typed_afresh(const std::vector<std::string>& block, uint32_t cols) {
    TypedSheet fresh;
    for (size_t i = 0; i < block.size(); ++i)
        if (!block[i].empty())
            EXPECT_FALSE(enter_cell_text(fresh.table, i / cols, i % cols, block[i]));
    return stored_block(fresh.table, static_cast<uint32_t>(block.size() / cols), cols);
}

// Three rounds of undoing every step down to the first state and redoing
// them all again: after each step the sheet, as `read` gives it, is the
// state recorded for that point.
template <class State, class Read>
void undo_and_redo_rounds(TypedSheet& s, const std::vector<State>& states, Read&& read) {
    const size_t last = states.size() - 1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (size_t i = last; i-- > 0;) {
            s.table.undo();
            drain(*s.queue, s.table);
            ASSERT_EQ(read(), states[i]) << "undone to " << i;
        }
        for (size_t i = 1; i <= last; ++i) {
            s.table.redo();
            drain(*s.queue, s.table);
            ASSERT_EQ(read(), states[i]) << "redone to " << i;
        }
    }
}

// Sorts, row inserts and deletions share the cell store between the steps
// they record: undone and redone again and again, each state's store holds
// what typing its texts afresh gives, and an edit made after an undo shows
// in no other step.
TEST(StructuralEdit, SharedCellStoreStepsKeepTheirOwnTexts) {
    constexpr uint32_t kRows = 60, kCols = 4;
    TypedSheet s;
    for (uint32_t r = 0; r < 40; ++r) {
        const std::string n = std::to_string(r + 1);
        ASSERT_FALSE(enter_cell_text(s.table, r, 0, std::to_string((r * 37) % 41)));
        ASSERT_FALSE(enter_cell_text(s.table, r, 1, "t" + std::to_string(r % 6)));
        ASSERT_FALSE(enter_cell_text(s.table, r, 2, "=A" + n + "*2"));
        if (r % 3 == 0) ASSERT_FALSE(enter_cell_text(s.table, r, 3, "only " + n));
    }
    drain(*s.queue, s.table);
    std::vector<std::vector<std::string>> states{stored_block(s.table, kRows, kCols)};
    const std::function<void()> steps[] = {
        [&] { s.table.sort_by_column(0, true); },
        [&] { ASSERT_FALSE(s.table.insert_blank_row(5)); },
        [&] { ASSERT_FALSE(s.table.delete_rows_with_history({2, 9, 17, 30})); },
        [&] { s.table.sort_by_column(1, false); },
        [&] { ASSERT_FALSE(s.table.insert_blank_row(0)); },
        [&] { ASSERT_FALSE(s.table.delete_rows_with_history({0})); },
    };
    for (const auto& step : steps) {
        step();
        drain(*s.queue, s.table);
        states.push_back(stored_block(s.table, kRows, kCols));
    }
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        EXPECT_EQ(states[i], typed_afresh(states[i], kCols));
        if (i > 0) EXPECT_NE(states[i], states[i - 1]);
    }
    const size_t last = states.size() - 1;
    ASSERT_NO_FATAL_FAILURE(undo_and_redo_rounds(s, states, [&] { return stored_block(s.table, kRows, kCols); }));

    // Back three steps, an edit there: the states before it never see it,
    // and undoing it gives that state back.
    for (int i = 0; i < 3; ++i) s.table.undo();
    drain(*s.queue, s.table);
    const size_t at = last - 3;
    ASSERT_FALSE(enter_cell_text(s.table, 3, 1, "edited after undo"));
    ASSERT_FALSE(enter_cell_text(s.table, 50, 3, "a new row"));
    drain(*s.queue, s.table);
    std::vector<std::string> edited = states[at];
    edited[3 * kCols + 1] = "edited after undo";
    edited[50 * kCols + 3] = "a new row";
    EXPECT_EQ(stored_block(s.table, kRows, kCols), edited);
    s.table.undo();
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(stored_block(s.table, kRows, kCols), states[at]);
    for (size_t i = at; i-- > 0;) {
        s.table.undo();
        drain(*s.queue, s.table);
        ASSERT_EQ(stored_block(s.table, kRows, kCols), states[i]) << "undone to " << i;
    }
    // The first state's store never took the later texts, even shared.
    EXPECT_FALSE(s.table.content.cell_store->strings().find("edited after undo").has_value());
}

// Every text of the sheet with its cell, in sheet order, and what each cell
// of a block shows as its value.
struct SheetState {
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> texts;
    std::vector<std::string> values;
    friend bool operator==(const SheetState&, const SheetState&) = default;
};

SheetState state_of(DataTable& t, uint32_t rows, uint32_t cols) {
    SheetState out;
    for (const auto& [cell, text] : *t.content.cell_texts) out.texts.push_back({{cell.row, cell.col}, text});
    std::sort(out.texts.begin(), out.texts.end());
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) out.values.push_back(t.stored_value_text(r, c));
    return out;
}

// The state a sheet typed afresh with the same texts has.
SheetState state_typed_afresh(const SheetState& state, uint32_t rows, uint32_t cols) {
    TypedSheet fresh;
    for (const auto& [cell, text] : state.texts)
        EXPECT_FALSE(enter_cell_text(fresh.table, cell.first, cell.second, text));
    drain(*fresh.queue, fresh.table);
    return state_of(fresh.table, rows, cols);
}

// Deletions and blank inserts under a later structural step keep only what
// they changed, not the texts and registrations from before them: undone
// and redone again and again, every state holds the texts and values that
// typing its texts afresh gives, formulas read their moved inputs after an
// undo far down, and an edit made there shows in no other step.
TEST(StructuralEdit, StepsUnderAnotherKeepOnlyTheirChanges) {
    constexpr uint32_t kRows = 40, kCols = 6;
    TypedSheet s;
    for (uint32_t r = 0; r < 30; ++r) {
        const std::string n = std::to_string(r + 1), next = std::to_string(r + 2);
        ASSERT_FALSE(enter_cell_text(s.table, r, 0, std::to_string((r * 37) % 41)));
        ASSERT_FALSE(enter_cell_text(s.table, r, 1, "t" + std::to_string(r % 7)));
        ASSERT_FALSE(enter_cell_text(s.table, r, 2, "=A" + n + "*2+A" + next));
        if (r % 4 == 0) ASSERT_FALSE(enter_cell_text(s.table, r, 3, "=SUM(A$1:A" + n + ")"));
        if (r % 5 == 1) ASSERT_FALSE(enter_cell_text(s.table, r, 4, "=C" + n + "+D1"));
    }
    ASSERT_FALSE(enter_cell_text(s.table, 35, 5, "=A4+B11"));  // a reference into rows that go
    drain(*s.queue, s.table);
    std::vector<SheetState> states{state_of(s.table, kRows, kCols)};
    const std::function<void()> steps[] = {
        [&] { ASSERT_FALSE(s.table.delete_rows_with_history({3, 10})); },
        [&] { ASSERT_FALSE(s.table.insert_blank_row(7)); },
        [&] { s.table.sort_by_column(0, true); },
        [&] { ASSERT_FALSE(s.table.delete_cols_with_history({1})); },
        [&] { ASSERT_FALSE(s.table.insert_blank_col(0)); },
        [&] { ASSERT_FALSE(s.table.delete_rows_with_history({0})); },
        [&] { ASSERT_FALSE(s.table.insert_blank_row(20)); },
        [&] { ASSERT_FALSE(s.table.delete_cols_with_history({3})); },
    };
    for (const auto& step : steps) {
        step();
        drain(*s.queue, s.table);
        states.push_back(state_of(s.table, kRows, kCols));
    }
    // Every deletion and insert below the top holds its change list only.
    const auto& stack = s.table.history.undo_stack;
    ASSERT_EQ(stack.size(), 30 * 3 + 8 + 6 + 1 + std::size(steps));
    size_t compacted = 0;
    for (size_t i = stack.size() - std::size(steps); i + 1 < stack.size(); ++i)
        if (stack[i].kind != HistoryKind::Sort) {
            EXPECT_FALSE(stack[i].structure->cell_texts) << "step " << i;
            EXPECT_TRUE(stack[i].structure->graph.precedents.empty()) << "step " << i;
            ++compacted;
        }
    EXPECT_EQ(compacted, std::size(steps) - 2);
    EXPECT_TRUE(stack.back().structure->cell_texts);

    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        EXPECT_EQ(states[i], state_typed_afresh(states[i], kRows, kCols));
        if (i > 0) EXPECT_NE(states[i].texts, states[i - 1].texts);
    }
    const size_t last = states.size() - 1;
    ASSERT_NO_FATAL_FAILURE(undo_and_redo_rounds(s, states, [&] { return state_of(s.table, kRows, kCols); }));

    // Five steps down, an input edited: the formulas reading it follow, as
    // on a sheet typed afresh; undoing the edit gives that state back, and
    // the states below never see it.
    for (int i = 0; i < 5; ++i) s.table.undo();
    drain(*s.queue, s.table);
    const size_t at = last - 5;
    ASSERT_EQ(state_of(s.table, kRows, kCols), states[at]);
    ASSERT_FALSE(enter_cell_text(s.table, 4, 0, "1000"));
    drain(*s.queue, s.table);
    const SheetState edited = state_of(s.table, kRows, kCols);
    EXPECT_NE(edited.values, states[at].values);
    EXPECT_EQ(edited, state_typed_afresh(edited, kRows, kCols));
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(state_of(s.table, kRows, kCols), states[at]);
    for (size_t i = at; i-- > 0;) {
        s.table.undo();
        drain(*s.queue, s.table);
        ASSERT_EQ(state_of(s.table, kRows, kCols), states[i]) << "undone to " << i;
    }
}

// A two-cell cycle moved by a structural step, its undo and redo, or a
// sort, is still a cycle: a formula typed afterwards that reads it shows
// "#CIRCULAR", as the whole-sheet refresh of the same texts shows.
TEST(StructureCycles, AReaderTypedAfterTheCycleMovedShowsIt) {
    const auto shown = [](TypedSheet& s, std::string_view a1) {
        drain(*s.queue, s.table);
        const auto it = s.table.content.cell_values->find(at(a1));
        return it == s.table.content.cell_values->end() ? std::string("<none>")
                                                          : it->second.display(*s.table.content.formula_result_strings);
    };
    struct Case {
        const char* name;
        std::function<void(DataTable&)> edit;
        const char* reader;  // typed into D1 after the edit
    };
    const Case cases[] = {
        {"a row put in above", [](DataTable& t) { ASSERT_FALSE(t.insert_blank_row(0)); }, "=IFERROR(A3,0)"},
        {"a row deleted above", [](DataTable& t) { ASSERT_FALSE(t.delete_rows_with_history({0})); }, "=IFERROR(A1,0)"},
        {"a column put in before", [](DataTable& t) { ASSERT_FALSE(t.insert_blank_col(0)); }, "=IFERROR(B2,0)"},
        {"a row put in, then undone", [](DataTable& t) {
             ASSERT_FALSE(t.insert_blank_row(0));
             t.undo();
         }, "=IFERROR(A2,0)"},
        {"a row deleted, then undone", [](DataTable& t) {
             ASSERT_FALSE(t.delete_rows_with_history({0}));
             t.undo();
         }, "=IFERROR(A2,0)"},
        {"a row deleted, then undone and redone", [](DataTable& t) {
             ASSERT_FALSE(t.delete_rows_with_history({0}));
             t.undo();
             t.redo();
         }, "=IFERROR(A1,0)"},
        {"a column put in, then undone and redone", [](DataTable& t) {
             ASSERT_FALSE(t.insert_blank_col(0));
             t.undo();
             t.redo();
         }, "=IFERROR(B2,0)"},
        {"sorted on column C, descending", [](DataTable& t) { t.sort_by_column(2, false); }, "=IFERROR(A1,0)"},
        {"sorted, then undone", [](DataTable& t) {
             t.sort_by_column(2, false);
             t.undo();
         }, "=IFERROR(A2,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        s.type("A2", "=B2");
        s.type("B2", "=A2");
        s.type("C1", "1");
        s.type("C2", "2");
        drain(*s.queue, s.table);
        ASSERT_EQ(shown(s, "A2"), "#CIRCULAR");
        c.edit(s.table);
        drain(*s.queue, s.table);
        s.type("D1", c.reader);
        const std::string typed = shown(s, "D1");
        s.table.refresh_formula_cache();
        EXPECT_EQ(typed, shown(s, "D1")) << "typed, then after a whole-sheet refresh";
        EXPECT_EQ(typed, "#CIRCULAR");
    }
}


// A custom formula or a bound formula is read from its rule's first cell.
// Deleting that row or column makes the next one the first: the formulas
// are read from it, so each cell still checks its own neighbours instead
// of a #REF! that refuses everything (or a bound that is gone). B2:B6 hold
// 20..60 and C2:C6 2..6 before row 2 (or column A) goes.
TEST(StructuralEdit, ValidationFormulasKeepTheirCellsWhenTheFirstRowGoes) {
    const char* refused = "Value does not satisfy the cell's validation rule.";
    struct Check {
        const char* cell;  // after the deletion
        const char* input;
        std::optional<std::string> rejected;
    };
    struct Case {
        const char* name;
        ValidationRule rule;
        bool rows;
        uint64_t deleted;
        std::vector<Check> checks;
    };
    ValidationRule above_b;  // A2:A6, each above its B
    above_b.kind = "custom";
    above_b.formula1 = "=A2>B2";
    above_b.range = {1, 0, 5, 0};
    ValidationRule under_c;  // D2:D6, each at most its C, written without "="
    under_c.kind = "whole";
    under_c.operator_ = "lessThanOrEqual";
    under_c.formula1 = "C2";
    under_c.range = {1, 3, 5, 3};
    ValidationRule columns;  // A2:B2, each above the cell two rows down
    columns.kind = "custom";
    columns.formula1 = "=A2>A4";
    columns.range = {1, 0, 1, 1};
    const Case cases[] = {
        // Row 2 goes: A2 holds what was A3 and is checked against B2 (30).
        {"custom, first row", above_b, true, 1,
         {{"A2", "35", std::nullopt}, {"A2", "25", refused}, {"A5", "65", std::nullopt}, {"A5", "55", refused}}},
        {"bound, first row", under_c, true, 1,
         {{"D2", "3", std::nullopt}, {"D2", "4", "Value must be a whole number less than or equal to 3."}}},
        // Column A goes: A2 is the old B2, checked against the old B4 (40).
        {"custom, first column", columns, false, 0, {{"A2", "45", std::nullopt}, {"A2", "35", refused}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        for (int r = 2; r <= 6; ++r) {
            s.type("B" + std::to_string(r), std::to_string(r * 10));
            s.type("C" + std::to_string(r), std::to_string(r));
        }
        set_validation_rules(s.table, {c.rule});
        ASSERT_FALSE(c.rows ? s.table.delete_rows_with_history({c.deleted})
                            : s.table.delete_cols_with_history({c.deleted}));
        drain(*s.queue, s.table);
        // Undo gives the rule back as it was, redo the rule read anew.
        s.table.undo();
        drain(*s.queue, s.table);
        const ValidationRule& back = editing_state(s.table).validation.rules->front();
        EXPECT_EQ(back.range, c.rule.range);
        EXPECT_EQ(back.formula1, c.rule.formula1);
        s.table.redo();
        drain(*s.queue, s.table);
        for (const Check& k : c.checks) {
            SCOPED_TRACE(std::string(k.cell) + " " + k.input);
            const Cell cell = at(k.cell);
            EXPECT_EQ(enter_cell_text(s.table, cell.row, cell.col, k.input), k.rejected);
        }
    }
}

// Two heading rows and one label column frozen: a row or column inserted or
// deleted inside the band keeps the same rows and columns frozen (the band
// grows or shrinks), one outside it leaves the band as it was; Undo and
// Redo give each side's band back.
TEST(StructuralEdit, TheFrozenBandKeepsItsRowsAndColumns) {
    struct Case {
        const char* name;
        bool rows;
        bool insert;
        std::vector<uint64_t> indexes;
        std::vector<uint64_t> hidden_rows;
        uint64_t want_rows;
        uint64_t want_cols;
    };
    const Case cases[] = {
        {"a row inserted above the headings", true, true, {0}, {}, 3, 1},
        {"a row inserted between the headings", true, true, {1}, {}, 3, 1},
        {"a row inserted at the first scrolling row", true, true, {2}, {}, 2, 1},
        {"two rows inserted in the band", true, true, {0, 1}, {}, 4, 1},
        {"a heading row deleted", true, false, {0}, {}, 1, 1},
        {"a heading and a data row deleted", true, false, {1, 4}, {}, 1, 1},
        {"both heading rows deleted", true, false, {0, 1}, {}, 0, 1},
        {"a data row deleted", true, false, {5}, {}, 2, 1},
        {"a hidden row of the band deleted", true, false, {1}, {1}, 2, 1},
        {"a row inserted before a hidden row of the band", true, true, {1}, {1}, 3, 1},
        {"a column inserted before the labels", false, true, {0}, {}, 2, 2},
        {"a column inserted after the labels", false, true, {1}, {}, 2, 1},
        {"the label column deleted", false, false, {0}, {}, 2, 0},
        {"a data column deleted", false, false, {3}, {}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable t = make_sheet();
        for (uint64_t r = 0; r < 8; ++r) t.set_cell_text(r, 0, std::to_string(r));
        if (!c.hidden_rows.empty()) {
            t.view.hidden_rows = {c.hidden_rows.begin(), c.hidden_rows.end()};
            t.rebuild_visible_rows();
        }
        // With row 1 hidden, the two frozen rows are sheet rows 0 and 2.
        t.set_freeze(2, 1);
        std::optional<std::string> refused;
        if (c.insert)
            for (auto it = c.indexes.rbegin(); it != c.indexes.rend() && !refused; ++it)
                refused = c.rows ? t.insert_blank_row(*it) : t.insert_blank_col(*it);
        else
            refused = c.rows ? t.delete_rows_with_history(c.indexes) : t.delete_cols_with_history(c.indexes);
        ASSERT_FALSE(refused);
        EXPECT_EQ(t.view.frozen_rows, c.want_rows);
        EXPECT_EQ(t.view.frozen_cols, c.want_cols);
        const size_t steps = c.insert ? c.indexes.size() : 1;
        for (size_t i = 0; i < steps; ++i) t.undo();
        EXPECT_EQ(t.view.frozen_rows, 2u);
        EXPECT_EQ(t.view.frozen_cols, 1u);
        for (size_t i = 0; i < steps; ++i) t.redo();
        EXPECT_EQ(t.view.frozen_rows, c.want_rows);
        EXPECT_EQ(t.view.frozen_cols, c.want_cols);
        // The grid lists the scrolling rows only.
        EXPECT_EQ(t.view.grid_rows.item_count(), t.body_row_count());
    }
}

}  // namespace
}  // namespace datatable::testing
