// A selected block dragged by its drag handle and released on another cell:
// texts, references in and into the block, whole columns, validation
// ranges, links, plot texts, foreign spills, samples elsewhere, and one
// undo step for the whole move.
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

// Presses the drag handle of the selection from..to, drags to `drop` and
// releases, as the pointer does.
void drag_block(TypedSheet& s, std::string_view from, std::string_view to, std::string_view drop) {
    // The anchor is the corner the selection started from and the cursor its other end; both are
    // set before the press, because the block dragged is the selection as it stands at that
    // moment.
    s.table.view.selection_anchor = at(from);
    s.table.view.cursor = at(to);
    s.table.on_drag_handle_down();
    const Cell d = at(drop);
    s.table.drag_over_cell(d.row, d.col);
    s.table.handle_mouse_up();
    // The queued work is run here, so that a test can read texts and values as soon as the helper
    // returns.
    drain(*s.queue, s.table);
}

// The same gesture for a block given as a rectangle, such as a whole column whose last row depends
// on the sheet's row count.
void drag_range(TypedSheet& s, const formula::CellRange& block, Cell drop) {
    s.table.view.selection_anchor = Cell{block.row0, block.col0};
    s.table.view.cursor = Cell{block.row1, block.col1};
    s.table.on_drag_handle_down();
    // This has to come after the press and before the drag: it puts exactly `block` in place as
    // the source, whatever the press has chosen.
    s.table.pointer.move_source = block;
    s.table.drag_over_cell(drop.row, drop.col);
    s.table.handle_mouse_up();
    drain(*s.queue, s.table);
}

// Takes back exactly one undo step. A test that calls it once and finds everything restored thus
// shows that the move was a single step.
void block_move_undo(TypedSheet& s) {
    s.table.undo();
    drain(*s.queue, s.table);
}

// Source A1:A2 and target A2:A3 overlap in A2. Both texts have to be read before either is
// written: a plain copy from the top would put "x" in A2 and then carry that "x" on to A3.
TEST(BlockMove, DownOneRowIsOneStepOfThreeCells) {
    TypedSheet s;
    s.type("A1", "x");
    s.type("A2", "y");
    s.type("E1", "=SUM(A1:A2)");
    // A1 becomes A2 and A2 becomes A3, each mapped once from its old place; mapping one after the
    // other would turn A1 into A3. A5 is in neither source nor target and stays.
    s.type("E2", "=A1+A2+A5");
    s.type("E3", "=SUM(A2:A4)");
    s.type("E4", "=SUM(E1:E5)");
    // Counted after the typing, so that the difference is the move alone.
    const size_t steps = s.table.history.undo_stack.size();
    drag_block(s, "A1", "A2", "A2");
    EXPECT_FALSE(text_in(s.table, "A1"));
    EXPECT_EQ(text_in(s.table, "A2"), "x");
    EXPECT_EQ(text_in(s.table, "A3"), "y");
    EXPECT_EQ(text_in(s.table, "E1"), "=SUM(A2:A3)");
    EXPECT_EQ(text_in(s.table, "E2"), "=A2+A3+A5") << "single references into the block follow it";
    EXPECT_EQ(text_in(s.table, "E3"), "=SUM(A2:A4)") << "one corner inside: the range stays";
    EXPECT_EQ(text_in(s.table, "E4"), "=SUM(E1:E5)");
    ASSERT_EQ(s.table.history.undo_stack.size(), steps + 1) << "one Cells step, the rewritten formulas in it";
    // After the drop the cursor is on the block's top left cell and the anchor on its bottom
    // right, although the drag began with them the other way round.
    EXPECT_EQ(s.table.view.cursor, at("A2"));
    EXPECT_EQ(s.table.view.selection_anchor, at("A3"));

    block_move_undo(s);
    EXPECT_EQ(text_in(s.table, "A1"), "x");
    EXPECT_EQ(text_in(s.table, "A2"), "y");
    EXPECT_FALSE(text_in(s.table, "A3"));
    EXPECT_EQ(text_in(s.table, "E1"), "=SUM(A1:A2)") << "one undo takes the whole move back";
}

// The three cells are A1 (emptied), A2 (overwritten) and A3 (filled); A2 is in source and target
// but is recorded once. With no formula on the sheet, no rewritten text adds to the count.
TEST(BlockMove, TheCellsStepHoldsTheThreeCells) {
    TypedSheet s;
    s.type("A1", "x");
    s.type("A2", "y");
    drag_block(s, "A1", "A2", "A2");
    ASSERT_FALSE(s.table.history.undo_stack.empty());
    const HistoryEntry& e = s.table.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::Cells);
    EXPECT_EQ(e.cells.size(), 3u);
}

TEST(BlockMove, TheBlockKeepsItsOwnReferences) {
    TypedSheet s;
    s.type("A1", "5");
    s.type("A2", "=A1*2");
    s.type("B1", "=A1 + 1");
    drag_block(s, "A1", "A2", "C1");
    EXPECT_EQ(text_in(s.table, "C2"), "=C1*2");
    EXPECT_EQ(value_in(s.table, "C2"), "10");
    // A rewritten formula is written out anew, so the spaces around the plus sign are lost.
    EXPECT_EQ(text_in(s.table, "B1"), "=C1+1");
    EXPECT_FALSE(text_in(s.table, "A2"));
}

// The counterpart for a formula the move doesn't concern: E1:E5 touches neither A1 nor A3, so its
// text, inner spaces included, is left as typed.
TEST(BlockMove, FormulasWhoseReferencesStayKeepTheirSpacing) {
    TypedSheet s;
    s.type("A1", "1");
    s.type("B5", "=SUM( E1:E5 )");
    drag_block(s, "A1", "A1", "A3");
    EXPECT_EQ(text_in(s.table, "B5"), "=SUM( E1:E5 )");
}

TEST(BlockMove, DroppedOnItselfSelectsTheBlockAndChangesNothing) {
    TypedSheet s;
    s.type("A1", "x");
    s.type("B2", "y");
    const size_t steps = s.table.history.undo_stack.size();
    // The anchor is the bottom right corner and the cursor the top left, which is also how a drop
    // leaves them. The release on row 0, column 0 gives the block A1:B2 no offset.
    s.table.view.selection_anchor = at("B2");
    s.table.view.cursor = at("A1");
    s.table.on_drag_handle_down();
    s.table.drag_over_cell(0, 0);
    s.table.handle_mouse_up();
    EXPECT_EQ(s.table.history.undo_stack.size(), steps);
    EXPECT_EQ(s.table.view.cursor, at("A1"));
    EXPECT_EQ(s.table.view.selection_anchor, at("B2"));
    EXPECT_EQ(text_in(s.table, "A1"), "x");
    // The drag has ended even though nothing moved; a source left behind would still count as a
    // drag in progress.
    EXPECT_FALSE(s.table.pointer.move_source);
}

TEST(BlockMove, WholeColumnsRewriteColumnReferencesAndValidationRanges) {
    TypedSheet s;
    s.type("B1", "4");
    s.type("F1", "=SUM(B:B)");
    s.type("F2", "=SUM(b:b)");
    s.type("F3", "=SUM(A:C)");
    ValidationRule rule;
    rule.kind = "whole";
    rule.operator_ = "between";
    rule.formula1 = "0";
    rule.formula2 = "9";
    auto with = [&](formula::CellRange r, uint32_t id) {
        ValidationRule x = rule;
        x.range = r;
        x.id = id;
        return x;
    };
    // Ranges are first row, first column, last row, last column, from zero: rule 3 covers B1:B10,
    // rule 7 A1:C10 and rule 5 D1:D5.
    set_validation_rules(s.table, {with({0, 1, 9, 1}, 3), with({0, 0, 9, 2}, 7), with({0, 3, 4, 3}, 5)});
    drag_range(s, formula::CellRange{0, 1, s.table.row_count() - 1, 1}, at("D1"));
    EXPECT_EQ(text_in(s.table, "D1"), "4");
    EXPECT_EQ(text_in(s.table, "F1"), "=SUM(D:D)");
    EXPECT_EQ(text_in(s.table, "F2"), "=SUM(D:D)");
    EXPECT_EQ(text_in(s.table, "F3"), "=SUM(A:C)");
    const ValidationRules& rules = *editing_state(s.table).validation.rules;
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].range, (formula::CellRange{0, 3, 9, 3}));
    EXPECT_EQ(rules[0].id, 3u);
    // Rule 7 is cut in three by the move of column B. The moved piece, now D1:D10, keeps id 7; the
    // pieces left in A and C get new ids above the highest in use, 8 and 9, so that ids stay
    // unique.
    EXPECT_EQ(rules[1].range, (formula::CellRange{0, 3, 9, 3}));
    EXPECT_EQ(rules[1].id, 7u);
    EXPECT_EQ(rules[2].range, (formula::CellRange{0, 0, 9, 0}));
    EXPECT_EQ(rules[2].id, 8u);
    EXPECT_EQ(rules[3].range, (formula::CellRange{0, 2, 9, 2}));
    EXPECT_EQ(rules[3].id, 9u);
    // D1:D5 lay under the dropped column and is gone.
    block_move_undo(s);
    // The rules come back with the same single undo as the texts and formulas.
    EXPECT_EQ(editing_state(s.table).validation.rules->size(), 3u);
    EXPECT_EQ(text_in(s.table, "F1"), "=SUM(B:B)");
}

TEST(BlockMove, LinksMoveAndALinkUnderTheTargetGoes) {
    TypedSheet s;
    s.type("A1", "x");
    // Row and column count from zero, so the links are on A1, C1 and F6.
    std::vector<HyperlinkRecord> records{{0, 0, "https://a.example", std::nullopt},
                                         {0, 2, "https://c.example", std::nullopt},
                                         {5, 5, "https://f.example", std::nullopt}};
    s.table.load_hyperlinks(records);
    drag_block(s, "A1", "A1", "C1");
    const HyperlinkMap& links = *s.table.links.hyperlinks;
    EXPECT_EQ(links.size(), 2u);
    ASSERT_TRUE(links.count(at("C1")));
    EXPECT_EQ(links.at(at("C1")).target, "https://a.example");
    EXPECT_TRUE(links.count(at("F6")));
    block_move_undo(s);
    EXPECT_EQ(s.table.links.hyperlinks->at(at("C1")).target, "https://c.example");
    EXPECT_EQ(s.table.links.hyperlinks->at(at("A1")).target, "https://a.example");
    EXPECT_EQ(text_in(s.table, "A1"), "x");
}

TEST(BlockMove, PlotRangesFollowAndOneUndoRestoresThem) {
    TypedSheet s;
    s.type("A1", "1");
    s.type("A2", "2");
    EmbeddedPlot plot;
    plot.id = 41;
    // The title holds an escaped quote. A scan that took it for the end of the string would pair
    // the later quotes wrongly and treat the note's bare A1:A2 as quoted text.
    plot.source = "[data]\nsource = \"A1:A2\"\ntitle = \"A1 \\\" A2\"\nnote = A1:A2\n";
    s.table.plots.list.push_back(plot);
    drag_block(s, "A1", "A2", "C1");
    const std::string& now = s.table.plots.list.front().source;
    EXPECT_NE(now.find("source = \"C1:C2\""), std::string::npos) << now;
    EXPECT_NE(now.find("note = A1:A2"), std::string::npos) << "unquoted text stays";
    block_move_undo(s);
    // Read from the list again, not through `now`, since the undo may have replaced what that
    // reference names.
    EXPECT_EQ(s.table.plots.list.front().source, plot.source);
    EXPECT_EQ(text_in(s.table, "A1"), "1");
}

TEST(BlockMove, AForeignSpillsValuesAreNotCopied) {
    TypedSheet s;
    s.type("A1", "=SEQ.STEPS(1,4,1)");
    // Makes sure the spill reaches A3; without it the checks below would prove nothing.
    ASSERT_EQ(value_in(s.table, "A3"), "3");
    // A3:A4 lie in A1's spill; moving them copies no texts.
    drag_block(s, "A3", "A4", "C3");
    EXPECT_FALSE(text_in(s.table, "C3"));
    EXPECT_FALSE(text_in(s.table, "C4"));
    EXPECT_EQ(value_in(s.table, "A3"), "3") << "the spill stays where its anchor is";
}

TEST(BlockMove, ATextLandingInAForeignSpillBlocksItsAnchor) {
    TypedSheet s;
    s.type("A1", "=SEQ.STEPS(1,4,1)");
    s.type("C1", "typed");
    drag_block(s, "C1", "C1", "A3");
    EXPECT_EQ(text_in(s.table, "A3"), "typed");
    // A1 needs A1:A4 free for its four values, and the text now in A3 is in the way.
    EXPECT_EQ(value_in(s.table, "A1"), "#SPILL!");
}

TEST(BlockMove, AnUnseededSampleElsewhereKeepsItsDraw) {
    TypedSheet s;
    s.type("H1", "=SAMPLE.NORMAL(0,1,5)");
    // Without a seed a new calculation would draw other numbers, so an unchanged H3 shows that
    // neither the typing nor the move recalculated H1.
    const std::string before = value_in(s.table, "H3");
    s.type("A1", "1");
    s.type("A2", "=A1+1");
    drag_block(s, "A1", "A2", "B4");
    EXPECT_EQ(text_in(s.table, "B5"), "=B4+1");
    EXPECT_EQ(value_in(s.table, "B5"), "2");
    EXPECT_EQ(value_in(s.table, "H3"), before);
}

TEST(BlockMove, AMovedArrayIsDrawnAtItsNewAnchor) {
    TypedSheet s;
    s.type("A1", "=SEQ.STEPS(1,3,1)");
    drag_block(s, "A1", "A1", "D2");
    EXPECT_FALSE(text_in(s.table, "A1"));
    EXPECT_EQ(value_in(s.table, "A2"), "");
    EXPECT_EQ(text_in(s.table, "D2"), "=SEQ.STEPS(1,3,1)");
    // Only the anchor was dragged; from D2 the three values run to D4, and the old spill cell A2
    // is empty.
    EXPECT_EQ(value_in(s.table, "D4"), "3");
}


// A custom rule's formula is read from its rule's first cell. Moving the
// lower part of the rule's cells, the moved cells keep checking what they
// checked (the cell beside their old place, as a moved formula keeps its
// references), and the part left behind keeps its own: A1:A6 must each be
// above their B (10..60); A4:A6 go to D4:D6.
TEST(BlockMove, ValidationFormulasOfAMovedPieceKeepTheirCells) {
    const char* refused = "Value does not satisfy the cell's validation rule.";
    TypedSheet s;
    for (int r = 1; r <= 6; ++r) s.type("B" + std::to_string(r), std::to_string(r * 10));
    ValidationRule rule;
    rule.kind = "custom";
    rule.formula1 = "=A1>B1";
    rule.range = {0, 0, 5, 0};
    set_validation_rules(s.table, {rule});
    // The moved piece has D4 as its first cell and must still compare with B4, so D4 needs more
    // than 40 and D6 more than 60. A formula shifted as in a copy would look at column E instead.
    // A5 no longer has a rule and takes 1, though B5 is 50.
    drag_block(s, "A4", "A6", "D4");
    const struct {
        const char* cell;
        const char* input;
        std::optional<std::string> rejected;
    } checks[] = {
        {"A2", "25", std::nullopt}, {"A2", "15", refused}, {"D4", "45", std::nullopt}, {"D4", "35", refused},
        {"D6", "65", std::nullopt}, {"D6", "55", refused}, {"A5", "1", std::nullopt},
    };
    for (const auto& k : checks) {
        SCOPED_TRACE(std::string(k.cell) + " " + k.input);
        const Cell cell = at(k.cell);
        // Accepted entries stay in the sheet for the next check, which does no harm: each check
        // compares its own cell with column B, which none of them changes.
        EXPECT_EQ(enter_cell_text(s.table, cell.row, cell.col, k.input), k.rejected);
    }
}

}  // namespace
}  // namespace datatable::testing
