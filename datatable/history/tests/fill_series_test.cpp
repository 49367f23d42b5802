// The fill handle pressed on a selection, dragged and released: patterns
// repeated with moved formulas, ISO date series, grown sequences, merged
// ranges and validation rules following the fill, one undo step.
#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

void drag_fill(TypedSheet& s, std::string_view from, std::string_view to, std::string_view drop) {
    s.table.view.selection_anchor = at(from);
    s.table.view.cursor = at(to);
    s.table.on_fill_handle_down(1);
    const Cell d = at(drop);
    s.table.drag_over_cell(d.row, d.col);
    s.table.handle_mouse_up();
    drain(*s.queue, s.table);
}

void undo(TypedSheet& s) {
    s.table.undo();
    drain(*s.queue, s.table);
}

std::vector<std::string> fill_series_column_texts(const DataTable& t, char col, int from, int to) {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r)
        out.push_back(text_in(t, std::string(1, col) + std::to_string(r)).value_or("-"));
    return out;
}

TEST(FillHandle, NumbersRepeatAndUndoAsOneStep) {
    TypedSheet s;
    s.column('A', {"1", "2"});
    drag_fill(s, "A1", "A2", "A6");
    EXPECT_EQ(fill_series_column_texts(s.table, 'A', 3, 6), (std::vector<std::string>{"1", "2", "1", "2"}));
    undo(s);
    EXPECT_EQ(fill_series_column_texts(s.table, 'A', 1, 4), (std::vector<std::string>{"1", "2", "-", "-"}));
}

TEST(FillHandle, FormulasMoveTheirRelativeReferences) {
    TypedSheet s;
    s.column('B', {"1"});
    s.column('C', {"10"});
    s.type("A1", "=B1+$C$1");
    drag_fill(s, "A1", "A1", "C1");
    EXPECT_EQ(text_in(s.table, "B1"), "=C1+$C$1");
    EXPECT_EQ(text_in(s.table, "C1"), "=D1+$C$1");
    s.type("A2", "=A1");
    drag_fill(s, "A2", "A2", "A1");
    EXPECT_EQ(text_in(s.table, "A1"), "=#REF!");
}

TEST(FillHandle, IsoDatesContinueDown) {
    struct Case {
        std::vector<std::string> source;
        int to;
        std::vector<std::string> filled;
    };
    const std::vector<Case> cases = {
        {{"2024-01-31", "2024-02-29"}, 5, {"2024-03-31", "2024-04-30", "2024-05-31"}},
        {{"2024-01-01", "2024-01-03"}, 4, {"2024-01-05", "2024-01-07"}},
        {{"2024-01-01", "2024-01-02", "2024-01-05"}, 5, {"2024-01-07", "2024-01-09"}},
        {{"2024-01-01"}, 3, {"2024-01-02", "2024-01-03"}},
        {{"2023-02-28", "2024-02-28"}, 3, {"2025-02-28"}},
        {{"2024-02-29", "2025-02-28"}, 3, {"2026-02-28"}},
        {{"2024-03-01", "2024-02-28"}, 4, {"2024-02-26", "2024-02-24"}},
        // The calendar's end stops the series.
        {{"+262142-12-30"}, 4, {"+262142-12-31", "-", "-"}},
    };
    for (const Case& c : cases) {
        TypedSheet s;
        s.column('A', c.source);
        const int n = static_cast<int>(c.source.size());
        drag_fill(s, "A1", "A" + std::to_string(n), "A" + std::to_string(c.to));
        EXPECT_EQ(fill_series_column_texts(s.table, 'A', n + 1, c.to), c.filled) << c.source.front();
    }
}

TEST(FillHandle, DatesSidewaysRepeat) {
    TypedSheet s;
    s.type("A1", "2024-01-01");
    drag_fill(s, "A1", "A1", "C1");
    EXPECT_EQ(text_in(s.table, "C1"), "2024-01-01");
    s.type("A3", "2024-01-01");
    s.type("B3", "2024-01-02");
    drag_fill(s, "A3", "B3", "B5");
    EXPECT_EQ(text_in(s.table, "A5"), "2024-01-01");
}

TEST(FillHandle, MergedRangesRepeatAtEachHeight) {
    TypedSheet s;
    s.type("A1", "head");
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("A2");
    auto merges = std::make_shared<sheetcore::MergeMap>(*s.table.format.merges);
    merges->add(sheetcore::MergeRange{0, 0, 2, 1});
    s.table.format.merges = merges;
    drag_fill(s, "A1", "A2", "A6");
    EXPECT_TRUE(s.table.format.merges->merge_at(2, 0));
    EXPECT_EQ(s.table.format.merges->merge_at(4, 0)->row_span, 2u);
    EXPECT_EQ(text_in(s.table, "A5"), "head");
    undo(s);
    EXPECT_FALSE(s.table.format.merges->merge_at(2, 0));
    EXPECT_FALSE(text_in(s.table, "A5"));
}

TEST(FillHandle, ASequenceGrowsWithTheDrag) {
    TypedSheet s;
    s.type("A1", "=SEQ.STEPS(1,5,1)");
    ASSERT_EQ(value_in(s.table, "A5"), "5");
    drag_fill(s, "A1", "A5", "A8");
    EXPECT_EQ(text_in(s.table, "A1"), "=SEQ.STEPS(1,8,1)");
    EXPECT_EQ(value_in(s.table, "A8"), "8");
    EXPECT_FALSE(text_in(s.table, "A8")) << "the values are the spill's, not texts";
}

TEST(FillHandle, ASpillGrownIntoATextShowsSpill) {
    TypedSheet s;
    s.type("A1", "=SEQ.STEPS(1,3,1)");
    s.type("A6", "typed");
    drag_fill(s, "A1", "A3", "A8");
    EXPECT_EQ(value_in(s.table, "A1"), "#SPILL!");
    EXPECT_EQ(text_in(s.table, "A6"), "typed");
}

TEST(FillHandle, ReleasedOnTheSourceKeepsIt) {
    TypedSheet s;
    s.type("A1", "1");
    const size_t steps = s.table.history.undo_stack.size();
    drag_fill(s, "A1", "A1", "A1");
    EXPECT_EQ(s.table.pointer.fill_source, (formula::CellRange{0, 0, 0, 0}));
    EXPECT_EQ(s.table.history.undo_stack.size(), steps);
}

ValidationRule whole_rule(formula::CellRange range, std::string low) {
    ValidationRule r;
    r.kind = "whole";
    r.operator_ = "between";
    r.formula1 = std::move(low);
    r.formula2 = "100";
    r.range = range;
    return r;
}

TEST(FillValidations, RulesFollowTheFill) {
    {  // No rules: no step beyond the Cells step.
        TypedSheet s;
        s.type("A1", "1");
        const size_t steps = s.table.history.undo_stack.size();
        drag_fill(s, "A1", "A1", "A10");
        EXPECT_EQ(s.table.history.undo_stack.size(), steps + 1);
    }
    {  // A1's rule grows to A1:A10; one undo takes texts and rule back.
        TypedSheet s;
        set_validation_rules(s.table, {whole_rule({0, 0, 0, 0}, "0")});
        s.type("A1", "1");
        drag_fill(s, "A1", "A1", "A10");
        const ValidationRules& rules = *editing_state(s.table).validation.rules;
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].range, (formula::CellRange{0, 0, 9, 0}));
        undo(s);
        EXPECT_EQ(editing_state(s.table).validation.rules->front().range, (formula::CellRange{0, 0, 0, 0}));
        EXPECT_FALSE(text_in(s.table, "A2"));
    }
    {  // A1:B1 right to D1: C1 copies A1's rule and D1 B1's.
        TypedSheet s;
        set_validation_rules(s.table, {whole_rule({0, 0, 0, 0}, "0"), whole_rule({0, 1, 0, 1}, "5")});
        drag_fill(s, "A1", "B1", "D1");
        const ValidationRules& rules = *editing_state(s.table).validation.rules;
        ASSERT_EQ(rules.size(), 4u);
        EXPECT_EQ(rules[2].range, (formula::CellRange{0, 2, 0, 2}));
        EXPECT_EQ(rules[2].formula1, "0");
        EXPECT_EQ(rules[3].range, (formula::CellRange{0, 3, 0, 3}));
        EXPECT_EQ(rules[3].formula1, "5");
        EXPECT_EQ(rules[3].id, rules[2].id + 1);
    }
    {  // A target already under an equal rule is left alone.
        TypedSheet s;
        set_validation_rules(s.table, {whole_rule({0, 0, 0, 0}, "0"), whole_rule({4, 0, 9, 0}, "0")});
        drag_fill(s, "A1", "A1", "A1");
        s.table.extend_validations_for_fill({0, 0, 0, 0}, {5, 0, 9, 0});
        EXPECT_EQ(editing_state(s.table).validation.rules->size(), 2u);
    }
    {  // Upward: rows map to the source with a non-negative remainder.
        TypedSheet s;
        set_validation_rules(s.table, {whole_rule({4, 0, 4, 0}, "1"), whole_rule({5, 0, 5, 0}, "2")});
        s.table.extend_validations_for_fill({4, 0, 5, 0}, {1, 0, 5, 0});
        const ValidationRules& rules = *editing_state(s.table).validation.rules;
        // Rows 3, 2 and 1 take the rules of rows 5, 4 and 5.
        EXPECT_EQ(rule_of_cell(s.table, 3, 0)->formula1, "2");
        EXPECT_EQ(rule_of_cell(s.table, 2, 0)->formula1, "1");
        EXPECT_EQ(rule_of_cell(s.table, 1, 0)->formula1, "2");
        EXPECT_GE(rules.size(), 2u);
    }
}

// A fill over cells under another, later rule: the filled cells are
// validated as their source is, though the source's rule touches them, and
// the values the fill wrote are not marked invalid by the rule they left.
TEST(FillValidations, FilledCellsUnderALaterRuleTakeTheSourcesRule) {
    TypedSheet s;
    ValidationRule high = whole_rule({1, 0, 4, 0}, "500");  // A2:A5, 500 to 600
    high.formula2 = "600";
    high.error_style = "warning";
    set_validation_rules(s.table, {whole_rule({0, 0, 0, 0}, "0"), high});
    s.type("A1", "7");
    drag_fill(s, "A1", "A1", "A5");
    for (const char* a1 : {"A2", "A3", "A5"}) {
        SCOPED_TRACE(a1);
        EXPECT_EQ(text_in(s.table, a1), "7");
        const Cell c = at(a1);
        ASSERT_TRUE(rule_of_cell(s.table, c.row, c.col));
        EXPECT_EQ(rule_of_cell(s.table, c.row, c.col)->formula1, "0");
    }
    EXPECT_TRUE(editing_state(s.table).validation.flagged->empty());
    EXPECT_EQ(enter_cell_text(s.table, 2, 0, "50"), std::nullopt) << "A3 takes what A1 takes";
    EXPECT_EQ(rule_of_cell(s.table, 0, 0)->range, (formula::CellRange{0, 0, 0, 0}));
    // Undo (past the typed 50) puts both rules back as they were.
    undo(s);
    undo(s);
    const ValidationRules& rules = *editing_state(s.table).validation.rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].range, (formula::CellRange{0, 0, 0, 0}));
    EXPECT_EQ(rules[1].range, (formula::CellRange{1, 0, 4, 0}));
}

// A custom formula or a bound formula is read from its rule's first cell,
// each cell's relative references moved by its distance from it. A fill
// that grows a rule upwards, or copies it to cells apart from it, keeps
// every cell reading its own neighbours: B holds 10, 20, ... 60 and C2 50.
TEST(FillValidations, FormulasKeepToTheirCellsWhenTheFirstCellChanges) {
    const char* refused = "Value does not satisfy the cell's validation rule.";
    struct Check {
        const char* cell;
        const char* input;
        std::optional<std::string> rejected;
    };
    struct Case {
        const char* name;
        ValidationRule rule;
        const char* from;
        const char* to;
        const char* drop;
        std::vector<Check> checks;
    };
    ValidationRule above_b;  // A5 must exceed B5
    above_b.kind = "custom";
    above_b.formula1 = "=A5>B5";
    above_b.range = {4, 0, 4, 0};
    ValidationRule below_next;  // A1 at most A2, written without "="
    below_next.kind = "whole";
    below_next.operator_ = "lessThanOrEqual";
    below_next.formula1 = "A2";
    below_next.range = {0, 0, 0, 0};
    const Case cases[] = {
        {"grown upwards", above_b, "A5", "A5", "A2",
         {{"A2", "25", std::nullopt}, {"A2", "15", refused}, {"A3", "35", std::nullopt}, {"A3", "25", refused},
          {"A5", "60", std::nullopt}, {"A5", "45", refused}}},
        {"copied to the right", below_next, "A1", "B1", "D1",
         {{"A1", "5", std::nullopt}, {"A1", "6", "Value must be a whole number less than or equal to 5."},
          {"C1", "50", std::nullopt}, {"C1", "51", "Value must be a whole number less than or equal to 50."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        for (int r = 1; r <= 6; ++r) s.type("B" + std::to_string(r), std::to_string(r * 10));
        s.type("A2", "5");
        s.type("C2", "50");
        set_validation_rules(s.table, {c.rule});
        drag_fill(s, c.from, c.to, c.drop);
        for (const Check& k : c.checks) {
            SCOPED_TRACE(std::string(k.cell) + " " + k.input);
            const Cell cell = at(k.cell);
            EXPECT_EQ(enter_cell_text(s.table, cell.row, cell.col, k.input), k.rejected);
        }
    }
    // Filled twice over the same cells, the copy is found equal: no more
    // rules.
    TypedSheet s;
    s.type("A2", "5");
    set_validation_rules(s.table, {below_next});
    drag_fill(s, "A1", "B1", "D1");
    const size_t rules = editing_state(s.table).validation.rules->size();
    drag_fill(s, "A1", "B1", "D1");
    EXPECT_EQ(editing_state(s.table).validation.rules->size(), rules);
}

// Filled cells are marked invalid as typed ones are: a literal its rule
// refuses is marked, a formula is no typed value and never is (typed into
// the cell it is not checked either). By the fill handle and by Ctrl+D.
TEST(FillValidations, FilledFormulasAreNotMarkedInvalid) {
    {  // Typed over a marked value, a formula takes the mark away.
        TypedSheet s;
        ValidationRule rule = whole_rule({0, 0, 4, 0}, "0");
        rule.error_style = "warning";
        set_validation_rules(s.table, {rule});
        s.type("A1", "500");
        ASSERT_EQ(editing_state(s.table).validation.flagged->size(), 1u);
        s.type("A1", "=50*2");
        EXPECT_TRUE(editing_state(s.table).validation.flagged->empty());
    }
    for (const bool by_handle : {true, false}) {
        SCOPED_TRACE(by_handle ? "fill handle" : "fill down");
        for (const char* typed : {"=B1*2", "500"}) {
            SCOPED_TRACE(typed);
            TypedSheet s;
            for (int r = 1; r <= 5; ++r) s.type("B" + std::to_string(r), std::to_string(r));
            ValidationRule rule = whole_rule({0, 0, 4, 0}, "0");  // 0 to 100
            rule.error_style = "warning";
            set_validation_rules(s.table, {rule});
            s.type("A1", typed);
            if (by_handle) {
                drag_fill(s, "A1", "A1", "A5");
            } else {
                s.table.view.selection_anchor = at("A1");
                s.table.view.cursor = at("A5");
                s.table.fill_down_copy();
                drain(*s.queue, s.table);
            }
            ASSERT_EQ(text_in(s.table, "A5"), typed[0] == '=' ? "=B5*2" : "500");
            const size_t marked = typed[0] == '=' ? 0u : 5u;
            EXPECT_EQ(editing_state(s.table).validation.flagged->size(), marked);
        }
    }
}

}  // namespace
}  // namespace datatable::testing
