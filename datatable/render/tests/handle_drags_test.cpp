// The fill handle and the drag handle worked by the pointer in an offscreen
// window, as a user works them: cells clicked and shift-clicked, the handle
// pressed, dragged over the grid and released; the texts, values and
// references read back afterwards, and undo.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {
namespace {

using testing::GridTest;

Cell handle_drags_cell(std::string_view s) {
    uint64_t col = 0;
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) col = col * 26 + (std::toupper(s[i++]) - 'A' + 1);
    return Cell{std::stoull(std::string(s.substr(i))) - 1, col - 1};
}

class HandleDragsTest : public GridTest {
protected:
    void type(std::string_view cell, std::string text) {
        const Cell c = handle_drags_cell(cell);
        change([&](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, c.row, c.col, std::move(text))); });
    }
    std::string id_of(std::string_view cell) const {
        const Cell c = handle_drags_cell(cell);
        return "e" + std::to_string((c.row << 32) | c.col);
    }
    // Clicks the first cell and shift-clicks the last one (a cell clicked
    // elsewhere first, so that the click selects rather than edits).
    void select(std::string_view from, std::string_view to) {
        click(center(id_of("N30")));
        click(center(id_of(from)));
        if (to != from) click(center(id_of(to)), ui::Modifiers{.shift = true});
    }
    void drag_handle(const char* handle, std::string_view drop) {
        press(center(handle));
        drag_to(center(id_of(drop)));
        release(center(id_of(drop)));
    }
    void fill(std::string_view from, std::string_view to, std::string_view drop) {
        select(from, to);
        drag_handle("fill-handle", drop);
    }
    void move(std::string_view from, std::string_view to, std::string_view drop) {
        select(from, to);
        drag_handle("drag-handle", drop);
    }
    void undo() { change([](DataTable& t) { t.undo(); }); }
    void redo() { change([](DataTable& t) { t.redo(); }); }
    std::optional<std::string> text(std::string_view cell) const {
        const auto it = t().content.cell_texts->find(handle_drags_cell(cell));
        if (it == t().content.cell_texts->end()) return std::nullopt;
        return it->second;
    }
    std::string value(std::string_view cell) {
        const Cell c = handle_drags_cell(cell);
        std::string out;
        change([&](DataTable& t) { out = t.stored_value_text(c.row, c.col); });
        return out;
    }
    std::vector<std::string> values(const std::vector<std::string_view>& cells) {
        std::vector<std::string> out;
        for (std::string_view c : cells) out.push_back(value(c));
        return out;
    }
};

// The handles stand over the corner and the edge they mark, so a press on
// one may land over the neighbouring cell already: a drag into that cell
// still reaches it, and a press released where it was changes nothing.
TEST_F(HandleDragsTest, APressOverTheNeighbourDragsIntoIt) {
    type("A1", "5");
    select("A1", "A1");
    const ui::Bounds h = bounds("fill-handle");
    const ui::Bounds a2 = bounds(id_of("A2"));
    const ui::Point over_a2{h.left() + 1, h.bottom() - 1};
    ASSERT_TRUE(a2.contains(over_a2));
    press(over_a2);
    drag_to(center(id_of("A2")));
    release(center(id_of("A2")));
    EXPECT_EQ(text("A2"), "5");

    type("C1", "1");
    type("C2", "2");
    type("C3", "3");
    select("C1", "C3");
    const ui::Point strip = center("drag-handle");
    press(strip);
    release(strip);
    EXPECT_EQ(text("C1"), "1");
    EXPECT_EQ(text("C3"), "3");
    EXPECT_FALSE(text("C5"));
    EXPECT_EQ(t().view.cursor, handle_drags_cell("C1"));
    EXPECT_EQ(t().view.selection_anchor, handle_drags_cell("C3"));
}

TEST_F(HandleDragsTest, NumbersRepeatAndUndoTakesThemBack) {
    type("A1", "1");
    type("A2", "2");
    fill("A1", "A2", "A6");
    EXPECT_EQ(values({"A3", "A4", "A5", "A6"}), (std::vector<std::string>{"1", "2", "1", "2"}));
    undo();
    EXPECT_FALSE(text("A3"));
    EXPECT_EQ(values({"A3", "A6"}), (std::vector<std::string>{"", ""}));
}

TEST_F(HandleDragsTest, FilledFormulasComputeAndFollowTheirInputs) {
    type("B1", "1");
    type("B2", "2");
    type("B3", "3");
    type("C1", "10");
    type("A1", "=B1*2+$C$1");
    fill("A1", "A1", "A3");
    EXPECT_EQ(text("A3"), "=B3*2+$C$1");
    EXPECT_EQ(values({"A1", "A2", "A3"}), (std::vector<std::string>{"12", "14", "16"}));
    type("B3", "30");
    EXPECT_EQ(value("A3"), "70");
    type("C1", "0");
    EXPECT_EQ(values({"A1", "A2", "A3"}), (std::vector<std::string>{"2", "4", "60"}));
    undo();  // C1
    undo();  // B3
    undo();  // the fill
    EXPECT_FALSE(text("A2"));
    EXPECT_EQ(value("A2"), "");
    EXPECT_EQ(value("A1"), "12");
}

TEST_F(HandleDragsTest, AFillOverFormulasAndTextsUndoesExactly) {
    type("B1", "4");
    type("A3", "=B1+100");
    type("A4", "old");
    type("D1", "=SUM(A1:A4)");
    type("A1", "7");
    fill("A1", "A1", "A4");
    EXPECT_EQ(values({"A2", "A3", "A4"}), (std::vector<std::string>{"7", "7", "7"}));
    EXPECT_EQ(value("D1"), "28");
    type("B1", "5");
    EXPECT_EQ(value("A3"), "7") << "the overwritten formula reads nothing any more";
    undo();  // B1
    undo();  // the fill
    EXPECT_EQ(text("A3"), "=B1+100");
    EXPECT_EQ(value("A3"), "104");
    EXPECT_EQ(text("A4"), "old");
    EXPECT_FALSE(text("A2"));
    EXPECT_EQ(value("D1"), "111");
}

TEST_F(HandleDragsTest, FormulasFilledUpAndLeft) {
    type("B5", "5");
    type("B4", "4");
    type("C5", "=B5+1");
    fill("C5", "C5", "C4");
    EXPECT_EQ(text("C4"), "=B4+1");
    EXPECT_EQ(value("C4"), "5");
    type("A7", "=B5");
    fill("A7", "A7", "A1");
    EXPECT_EQ(text("A2"), "=#REF!");
    EXPECT_EQ(text("A3"), "=B1");
}

TEST_F(HandleDragsTest, DatesAndTextsWithNumbers) {
    type("A1", "2024-01-31");
    type("A2", "2024-02-29");
    fill("A1", "A2", "A5");
    EXPECT_EQ(text("A5"), "2024-05-31");
    undo();
    EXPECT_FALSE(text("A3"));
    type("C1", "Item 1");
    fill("C1", "C1", "C3");
    EXPECT_EQ(text("C3"), "Item 1");
    type("E1", "2024-01-01");
    fill("E1", "E1", "E4");
    EXPECT_EQ(text("E4"), "2024-01-04");
}

TEST_F(HandleDragsTest, ASequenceGrowsByTheHandle) {
    type("A1", "=SEQ.STEPS(1,3,1)");
    fill("A1", "A3", "A6");
    EXPECT_EQ(text("A1"), "=SEQ.STEPS(1,6,1)");
    EXPECT_EQ(value("A6"), "6");
    undo();
    EXPECT_EQ(text("A1"), "=SEQ.STEPS(1,3,1)");
    EXPECT_EQ(value("A3"), "3");
    EXPECT_EQ(value("A4"), "");
}

TEST_F(HandleDragsTest, AMovedCellKeepsItsReadersAndInputs) {
    type("A1", "5");
    type("B1", "=A1*2");
    move("A1", "A1", "C3");
    EXPECT_FALSE(text("A1"));
    EXPECT_EQ(text("C3"), "5");
    EXPECT_EQ(text("B1"), "=C3*2");
    EXPECT_EQ(value("B1"), "10");
    type("C3", "6");
    EXPECT_EQ(value("B1"), "12");
    type("A1", "100");
    EXPECT_EQ(value("B1"), "12");
    undo();  // A1
    undo();  // C3
    undo();  // the move
    EXPECT_EQ(text("A1"), "5");
    EXPECT_FALSE(text("C3"));
    EXPECT_EQ(text("B1"), "=A1*2");
    EXPECT_EQ(value("B1"), "10");
    type("A1", "8");
    EXPECT_EQ(value("B1"), "16");
}

// A validation list source or bound and a link into the dragged block
// follow it as the formulas naming it do; literal lists, references beside
// the block and links elsewhere stay as written. One Undo takes the whole
// move back, one Redo brings it again.
TEST_F(HandleDragsTest, ValidationSourcesAndLinkTargetsFollowAMovedBlock) {
    type("D1", "a");
    type("D2", "b");
    type("D3", "c");
    type("E1", "z");
    auto rule = [](uint64_t row, const char* kind, const char* f1, std::optional<std::string> f2 = std::nullopt) {
        ValidationRule r;
        r.range = {row, 0, row, 0};
        r.kind = kind;
        r.formula1 = f1;
        r.formula2 = std::move(f2);
        if (r.kind == "whole") r.operator_ = "between";
        return r;
    };
    change([&](DataTable& t) {
        set_validation_rules(t, {rule(0, "list", "=$D$1:$D$3"), rule(1, "whole", "D2", "=$D$3*2"),
                                 rule(2, "list", "x, y"), rule(3, "list", "=$E$1:$E$3")});
        auto links = std::make_shared<HyperlinkMap>();
        (*links)[Cell{0, 1}] = Hyperlink{"#D2", std::nullopt};
        (*links)[Cell{1, 1}] = Hyperlink{"#D1:D3", std::nullopt};
        (*links)[Cell{2, 1}] = Hyperlink{"#E1", std::nullopt};
        (*links)[Cell{3, 1}] = Hyperlink{"https://example.com/D1", std::nullopt};
        t.links.hyperlinks = links;
    });
    const auto sources = [&] {
        std::vector<std::string> out;
        for (const ValidationRule& r : *editing_state(t()).validation.rules)
            out.push_back(*r.formula1 + (r.formula2 ? " " + *r.formula2 : ""));
        for (uint64_t row = 0; row < 4; ++row) out.push_back(t().links.hyperlinks->at(Cell{row, 1}).target);
        return out;
    };
    const std::vector<std::string> before = {"=$D$1:$D$3", "D2 =$D$3*2", "x, y", "=$E$1:$E$3",
                                             "#D2",        "#D1:D3",     "#E1",  "https://example.com/D1"};
    const std::vector<std::string> moved = {"=$F$1:$F$3", "F2 =$F$3*2", "x, y", "=$E$1:$E$3",
                                            "#F2",        "#F1:F3",     "#E1",  "https://example.com/D1"};
    ASSERT_EQ(sources(), before);
    move("D1", "D3", "F1");
    ASSERT_EQ(text("F3"), "c");
    EXPECT_EQ(sources(), moved);
    undo();
    EXPECT_EQ(sources(), before);
    EXPECT_EQ(text("D3"), "c");
    redo();
    EXPECT_EQ(sources(), moved);
    EXPECT_EQ(text("F3"), "c");
}

TEST_F(HandleDragsTest, AMovedFormulaReadsItsOldInputs) {
    type("A1", "3");
    type("B1", "=A1+1");
    move("B1", "B1", "D4");
    EXPECT_EQ(text("D4"), "=A1+1");
    EXPECT_EQ(value("D4"), "4");
    EXPECT_EQ(value("B1"), "");
    type("A1", "9");
    EXPECT_EQ(value("D4"), "10");
}

TEST_F(HandleDragsTest, AnOverlappingMoveAndAMoveOntoData) {
    type("A1", "1");
    type("A2", "2");
    type("A3", "3");
    type("C1", "keep");
    type("D1", "=SUM(A1:A3)");
    move("A1", "A3", "A2");
    EXPECT_FALSE(text("A1"));
    EXPECT_EQ(values({"A2", "A3", "A4"}), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(text("D1"), "=SUM(A2:A4)");
    EXPECT_EQ(value("D1"), "6");
    undo();
    EXPECT_EQ(values({"A1", "A2", "A3", "A4"}), (std::vector<std::string>{"1", "2", "3", ""}));
    EXPECT_EQ(text("D1"), "=SUM(A1:A3)");
    move("A1", "A1", "C1");
    EXPECT_EQ(text("C1"), "1");
    undo();
    EXPECT_EQ(text("C1"), "keep");
    EXPECT_EQ(text("A1"), "1");
}

TEST_F(HandleDragsTest, AMovedSequenceSpillsAtItsNewPlace) {
    type("A1", "=SEQ.STEPS(1,3,1)");
    type("C1", "=SUM(A1:A3)");
    move("A1", "A1", "E2");
    EXPECT_EQ(value("E4"), "3");
    EXPECT_EQ(value("A2"), "");
    undo();
    EXPECT_EQ(text("A1"), "=SEQ.STEPS(1,3,1)");
    EXPECT_EQ(value("A3"), "3");
    EXPECT_EQ(value("E4"), "");
    EXPECT_EQ(value("C1"), "6");
}

// A release the grid never saw ends the fill at the next move without the
// button.
TEST_F(HandleDragsTest, AReleaseOutsideEndsTheFillOnTheNextMove) {
    type("A1", "x");
    select("A1", "A1");
    press(center("fill-handle"));
    drag_to(center(id_of("A4")));
    window->dispatch_mouse_move({center(id_of("A4")), std::nullopt, {}});
    redraw();
    EXPECT_FALSE(t().pointer.filling);
    EXPECT_EQ(text("A4"), "x");
}

// Keys pressed while a handle is held: Delete and typing do not reach the
// cells the block or the fill is over, and Escape calls the drag off, so
// that its release changes nothing and the block is selected as pressed.
TEST_F(HandleDragsTest, KeysMidDragTouchNothingAndEscapeCallsTheDragOff) {
    type("A1", "1");
    type("A2", "2");
    type("C1", "=A1+A2");
    type("E6", "keep");
    type("E7", "=C1*2");
    const size_t steps = t().history.undo_stack.size();
    struct Case {
        const char* handle;
        const char* drop;
    } cases[] = {{"drag-handle", "E6"}, {"fill-handle", "A7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        select("A1", "A2");
        press(center(c.handle));
        drag_to(center(id_of(c.drop)));
        window->simulate_keystrokes("delete");
        redraw();
        window->simulate_keystrokes("x");
        redraw();
        EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << "no editor opens under the dragged block";
        EXPECT_EQ(text("E6"), "keep");
        window->simulate_keystrokes("escape");
        redraw();
        EXPECT_FALSE(t().pointer.moving_block);
        EXPECT_FALSE(t().pointer.filling);
        release(center(id_of(c.drop)));
        EXPECT_EQ(text("A1"), "1");
        EXPECT_EQ(text("A2"), "2");
        EXPECT_FALSE(text("A3"));
        EXPECT_FALSE(text("A7"));
        EXPECT_EQ(text("E6"), "keep");
        EXPECT_EQ(text("E7"), "=C1*2");
        EXPECT_EQ(text("C1"), "=A1+A2");
        EXPECT_EQ(values({"C1", "E7"}), (std::vector<std::string>{"3", "6"}));
        EXPECT_EQ(t().history.undo_stack.size(), steps);
        // The block is selected as at the press (a fill press puts the
        // cursor at its far corner).
        ASSERT_TRUE(t().view.cursor && t().view.selection_anchor);
        const Cell a = *t().view.cursor, b = *t().view.selection_anchor;
        EXPECT_EQ(a.row < b.row ? a : b, handle_drags_cell("A1"));
        EXPECT_EQ(a.row < b.row ? b : a, handle_drags_cell("A2"));
    }
    // Without Escape the block lands at the release as before.
    select("A1", "A2");
    press(center("drag-handle"));
    drag_to(center(id_of("G1")));
    window->simulate_keystrokes("delete");
    redraw();
    release(center(id_of("G1")));
    EXPECT_EQ(text("G1"), "1");
    EXPECT_EQ(text("G2"), "2");
    EXPECT_EQ(text("C1"), "=G1+G2");
}

// A right press on a cell or a header while a handle is dragged opens no
// menu and leaves the drop where the pointer takes it.
TEST_F(HandleDragsTest, ARightPressMidDragLeavesTheDropAlone) {
    type("A1", "1");
    type("A2", "2");
    struct Case {
        const char* handle;
        std::string right;
        const char* drop;
        std::vector<std::string_view> landed;
    } cases[] = {
        {"drag-handle", id_of("H2"), "E6", {"E6", "E7"}},
        {"drag-handle", "ecol-header-7", "C6", {"C6", "C7"}},
        {"drag-handle", "er9", "G3", {"G3", "G4"}},
        {"fill-handle", id_of("H2"), "G4", {"G1", "G4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        const std::string from = c.handle == std::string("fill-handle") ? "G1" : "A1";
        if (from == "G1") {
            type("G1", "1");
            type("G2", "2");
        }
        select(from, from == "G1" ? "G2" : "A2");
        press(center(c.handle));
        drag_to(center(id_of(c.drop)));
        // The pointer goes there with the left button still held.
        drag_to(center(c.right));
        window->dispatch_mouse_down({center(c.right), ui::MouseButton::Right, {}, 1});
        window->dispatch_mouse_up({center(c.right), ui::MouseButton::Right, {}, 1});
        redraw();
        EXPECT_FALSE(t().pointer.context_menu);
        drag_to(center(id_of(c.drop)));
        release(center(id_of(c.drop)));
        for (std::string_view cell : c.landed) EXPECT_TRUE(text(cell)) << cell;
        EXPECT_FALSE(text("H2"));
        EXPECT_FALSE(text("H3"));
        // The block goes back for the next case.
        if (from == "A1") undo();
    }
}

// Ranges added to the selection by Shift+F8 belong to that selection only:
// a plain press on a cell, a column or a row header, or a right press
// outside it, starts a new one, and Delete then clears only what the new
// selection holds. While ranges are being added, a press adds the next.
TEST_F(HandleDragsTest, AddedRangesGoWithANewSelection) {
    struct Case {
        const char* how;
        std::vector<std::string_view> cleared;
    } cases[] = {{"cell C5", {"C5"}}, {"column C", {"C5", "C9"}}, {"row 5", {"C5", "E5"}}, {"menu on C5", {"C5"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (const char* cell : {"A1", "A2", "C5", "C9", "E5"}) type(cell, std::string("v") + cell);
        click(center(id_of("N30")));
        click(center(id_of("A1")));
        window->simulate_keystrokes("shift-f8");
        click(center(id_of("A2")), ui::Modifiers{.shift = true});
        window->simulate_keystrokes("shift-f8");
        redraw();
        ASSERT_EQ(t().view.extra_ranges.size(), 1u);
        const std::string how = c.how;
        if (how == "cell C5") click(center(id_of("C5")));
        if (how == "column C") click(center("ecol-header-2"));
        if (how == "row 5") click(center("er4"));
        if (how == "menu on C5") {
            click(center(id_of("C5")), {}, ui::MouseButton::Right);
            window->simulate_keystrokes("escape");
            redraw();
        }
        EXPECT_TRUE(t().view.extra_ranges.empty());
        window->simulate_keystrokes("delete");
        redraw();
        EXPECT_EQ(text("A1"), "vA1");
        EXPECT_EQ(text("A2"), "vA2");
        for (std::string_view cell : c.cleared) EXPECT_EQ(text(cell).value_or(""), "") << cell;
    }
    // Adding: Shift+F8, a press on the next range, Shift+F8 again; Delete
    // clears both ranges.
    for (const char* cell : {"A1", "A2", "C5"}) type(cell, std::string("v") + cell);
    click(center(id_of("A1")));
    window->simulate_keystrokes("shift-f8");
    window->simulate_keystrokes("shift-f8");
    window->simulate_keystrokes("shift-f8");
    redraw();
    click(center(id_of("C5")));
    window->simulate_keystrokes("shift-f8");
    window->simulate_keystrokes("delete");
    redraw();
    EXPECT_EQ(text("A1").value_or(""), "");
    EXPECT_EQ(text("A2"), "vA2");
    EXPECT_EQ(text("C5").value_or(""), "");
}

// A sheet loaded into memory holds its rows in its data set: a block of
// them moved by the handle leaves its place and lands at the drop, over a
// typed text there, with the formulas reading it following; undo and redo
// put each side back exactly.
TEST_F(HandleDragsTest, LoadedRowsMoveWithTheBlock) {
    change([&](DataTable& t) {
        std::vector<TextRow> rows;
        for (int r = 1; r <= 6; ++r) rows.push_back({std::to_string(r * 10), "b" + std::to_string(r)});
        t.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("d", {"one", "two"}, rows)));
    });
    ASSERT_FALSE(t().is_data_view());
    const auto loaded_id = [&](std::string_view a1) { return "c" + id_of(a1).substr(1); };
    type("E3", "typed");
    type("G1", "=SUM(A2:A3)");
    ASSERT_EQ(values({"A2", "A3", "B2", "B3", "G1"}), (std::vector<std::string>{"10", "20", "b1", "b2", "30"}));
    click(center(loaded_id("H9")));
    click(center(loaded_id("A2")));
    click(center(loaded_id("B3")), ui::Modifiers{.shift = true});
    press(center("drag-handle"));
    drag_to(center(loaded_id("D2")));
    release(center(loaded_id("D2")));
    const std::vector<std::string_view> cells = {"A2", "A3", "B2", "B3", "D2", "D3", "E2", "E3", "A4", "G1"};
    const std::vector<std::string> moved = {"", "", "", "", "10", "20", "b1", "b2", "30", "30"};
    const std::vector<std::string> before = {"10", "20", "b1", "b2", "", "", "", "typed", "30", "30"};
    EXPECT_EQ(values(cells), moved);
    EXPECT_EQ(text("G1"), "=SUM(D2:D3)");
    undo();
    EXPECT_EQ(values(cells), before);
    EXPECT_EQ(text("G1"), "=SUM(A2:A3)");
    EXPECT_FALSE(text("A2")) << "the record shows again, no typed copy of it";
    redo();
    EXPECT_EQ(values(cells), moved);
    EXPECT_EQ(text("G1"), "=SUM(D2:D3)");
}

TEST_F(HandleDragsTest, RunningTotalsAndMixedAnchors) {
    type("A1", "1");
    type("A2", "2");
    type("A3", "3");
    type("B1", "=SUM($A$1:A1)");
    fill("B1", "B1", "B3");
    EXPECT_EQ(text("B3"), "=SUM($A$1:A3)");
    EXPECT_EQ(values({"B1", "B2", "B3"}), (std::vector<std::string>{"1", "3", "6"}));
    type("D1", "=$A1*A$1");
    fill("D1", "D1", "E2");
    EXPECT_EQ(text("E1"), "=$A1*B$1");
    EXPECT_EQ(text("D2"), "=$A2*A$1");
    EXPECT_EQ(text("E2"), "=$A2*B$1");
    EXPECT_EQ(value("D2"), "2");
}

TEST_F(HandleDragsTest, FillAndMoveRedoAsTheyWere) {
    type("A1", "=B1+1");
    type("B1", "1");
    type("B2", "2");
    fill("A1", "A1", "A2");
    undo();
    redo();
    EXPECT_EQ(text("A2"), "=B2+1");
    EXPECT_EQ(value("A2"), "3");
    type("C1", "=A2*10");
    select("A2", "A2");
    drag_handle("drag-handle", "A5");
    EXPECT_EQ(text("C1"), "=A5*10");
    undo();
    EXPECT_EQ(text("C1"), "=A2*10");
    EXPECT_EQ(value("C1"), "30");
    redo();
    EXPECT_EQ(text("A5"), "=B2+1");
    EXPECT_EQ(text("C1"), "=A5*10");
    EXPECT_EQ(value("C1"), "30");
    EXPECT_EQ(value("A2"), "");
}

TEST_F(HandleDragsTest, AbsoluteReferencesFollowAMovedCell) {
    type("A1", "4");
    type("B1", "=$A$1+A$1+$A1");
    move("A1", "A1", "C3");
    EXPECT_EQ(text("B1"), "=$C$3+C$3+$C3");
    EXPECT_EQ(value("B1"), "12");
}

TEST_F(HandleDragsTest, AWholeColumnPickedByItsHeaderMoves) {
    type("B1", "4");
    type("B2", "5");
    type("F1", "=SUM(B:B)");
    click(center("ecol-header-1"));
    drag_handle("drag-handle", "D1");
    EXPECT_EQ(text("D2"), "5");
    EXPECT_FALSE(text("B1"));
    EXPECT_EQ(text("F1"), "=SUM(D:D)");
    EXPECT_EQ(value("F1"), "9");
}

TEST_F(HandleDragsTest, AnArrayInTheSourceRepeatsAndUndoes) {
    type("B1", "3");
    type("B2", "1");
    type("B3", "2");
    type("B4", "9");
    type("B5", "7");
    type("B6", "8");
    type("A1", "=SORT(B1:B3)");
    fill("A1", "A3", "A6");
    EXPECT_EQ(text("A4"), "=SORT(B4:B6)");
    EXPECT_EQ(values({"A4", "A5", "A6"}), (std::vector<std::string>{"7", "8", "9"}));
    undo();
    EXPECT_FALSE(text("A4"));
    EXPECT_EQ(values({"A4", "A5", "A6"}), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(value("A3"), "3");
}

TEST_F(HandleDragsTest, DatesOverDataUndoAndValidationFollows) {
    type("A3", "old");
    type("A1", "2024-03-01");
    fill("A1", "A1", "A4");
    EXPECT_EQ(text("A3"), "2024-03-03");
    EXPECT_EQ(text("A4"), "2024-03-04");
    undo();
    EXPECT_EQ(text("A3"), "old");
    EXPECT_FALSE(text("A2"));
}

TEST_F(HandleDragsTest, GeneratedBlocksGrowWithTheirFormulas) {
    struct Case {
        const char* formula;
        const char* grown;
        const char* last;
    };
    const std::vector<Case> cases = {
        {"=SEQ.LINEAR(0, 1, 5)", "=SEQ.LINEAR(0,1,9)", "1"},
        {"=SEQ.STEPS(2,6,2)", "=SEQ.STEPS(2,18,2)", "18"},
        {"=SAMPLE.NORMAL(0,1,5)", "=SAMPLE.NORMAL(0,1,9)", ""},
    };
    for (const Case& c : cases) {
        change([](DataTable& t) { t.undo(); });
        type("A1", c.formula);
        fill("A1", "A3", "A9");
        EXPECT_EQ(text("A1"), c.grown) << c.formula;
        if (*c.last) EXPECT_EQ(value("A9"), c.last) << c.formula;
        else EXPECT_NE(value("A9"), "") << c.formula;
        undo();
        EXPECT_EQ(text("A1"), c.formula);
        EXPECT_EQ(value("A9"), "") << c.formula;
    }
}

TEST_F(HandleDragsTest, ADoubleClickFillsDownBesideTheData) {
    for (int r = 1; r <= 5; ++r) type("A" + std::to_string(r), std::to_string(r));
    type("B1", "=A1*2");
    select("B1", "B1");
    const ui::Point h = center("fill-handle");
    press(h);
    release(h);
    window->dispatch_mouse_down({h, ui::MouseButton::Left, {}, 2});
    window->dispatch_mouse_up({h, ui::MouseButton::Left, {}, 2});
    redraw();
    EXPECT_EQ(text("B5"), "=A5*2");
    EXPECT_EQ(values({"B2", "B5"}), (std::vector<std::string>{"4", "10"}));
    EXPECT_FALSE(text("B6"));
    undo();
    EXPECT_FALSE(text("B2"));
    EXPECT_EQ(value("B5"), "");
}

// A second click opens the editor on the selected cell; a handle pressed
// then commits the edit first, so the editor writes nothing back after the
// move or fill, and the typed text is what moves or fills.
TEST_F(HandleDragsTest, AHandlePressedWhileEditingCommitsTheEditFirst) {
    type("A1", "x");
    select("A1", "A1");
    click(center(id_of("A1")));
    ASSERT_EQ(t().edit.edit_mode, EditMode::Editing);
    drag_handle("drag-handle", "C1");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    click(center(id_of("E5")));
    EXPECT_FALSE(text("A1")) << "the moved cell stays empty";
    EXPECT_EQ(text("C1"), "x");
    undo();
    EXPECT_EQ(text("A1"), "x");
    EXPECT_FALSE(text("C1"));

    select("B3", "B3");
    click(center(id_of("B3")));
    ASSERT_EQ(t().edit.edit_mode, EditMode::Editing);
    window->dispatch_text_input("7");
    redraw();
    ASSERT_EQ(t().edit.edit_buffer, "7");
    drag_handle("fill-handle", "B5");
    EXPECT_EQ(text("B3"), "7");
    EXPECT_EQ(text("B5"), "7");
    click(center(id_of("E5")));
    EXPECT_EQ(text("B4"), "7");
}

TEST_F(HandleDragsTest, AMoveUpOverItselfAndAReleaseOutsideTheGrid) {
    type("A2", "2");
    type("A3", "3");
    type("B2", "b");
    type("C1", "=A2+A3");
    move("A2", "B3", "A1");
    EXPECT_EQ(text("A1"), "2");
    EXPECT_EQ(text("A2"), "3");
    EXPECT_EQ(text("B1"), "b");
    EXPECT_FALSE(text("A3"));
    EXPECT_FALSE(text("B2"));
    EXPECT_EQ(text("C1"), "=A1+A2");
    EXPECT_EQ(value("C1"), "5");
    undo();
    EXPECT_EQ(text("A3"), "3");
    EXPECT_EQ(text("B2"), "b");
    EXPECT_FALSE(text("B1"));
    EXPECT_EQ(text("C1"), "=A2+A3");
    // Released outside, ended by a move back without the button.
    select("A2", "A3");
    press(center("drag-handle"));
    drag_to(center(id_of("E6")));
    window->dispatch_mouse_move({center(id_of("E6")), std::nullopt, {}});
    redraw();
    EXPECT_FALSE(t().pointer.moving_block);
    EXPECT_EQ(text("E6"), "2");
    EXPECT_EQ(text("E7"), "3");
    EXPECT_EQ(text("C1"), "=E6+E7");
    // A click inside a larger selection opens no editor.
    select("G1", "G3");
    click(center(id_of("G2")));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
}

TEST_F(HandleDragsTest, SpillsUnderAMoveOrAFillComeBackOnUndo) {
    type("A1", "=SEQ.STEPS(1,4,1)");
    type("G1", "=SUM(A1:A4)");
    type("C1", "typed");
    move("C1", "C1", "A3");
    EXPECT_EQ(value("A1"), "#SPILL!");
    undo();
    EXPECT_EQ(text("C1"), "typed");
    EXPECT_FALSE(text("A3"));
    EXPECT_EQ(value("A3"), "3");
    EXPECT_EQ(value("A4"), "4");
    type("E1", "x");
    select("E1", "E1");
    drag_handle("fill-handle", "A1");
    EXPECT_EQ(text("B1"), "x");
    EXPECT_EQ(value("A1"), "x");
    EXPECT_EQ(values({"A2", "A4"}), (std::vector<std::string>{"", ""})) << "the overwritten anchor took its block";
    EXPECT_EQ(value("G1"), "0");
    undo();
    EXPECT_EQ(text("A1"), "=SEQ.STEPS(1,4,1)");
    EXPECT_EQ(value("A2"), "2");
    EXPECT_EQ(value("A4"), "4");
    EXPECT_EQ(value("G1"), "10");
    redo();
    EXPECT_EQ(text("A1"), "x");
    EXPECT_EQ(value("A2"), "");
    EXPECT_EQ(value("A4"), "");
    undo();
    // A block dropped on the anchor.
    type("I1", "y");
    move("I1", "I1", "A1");
    EXPECT_EQ(text("A1"), "y");
    EXPECT_EQ(values({"A2", "A4"}), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(value("G1"), "0");
    undo();
    EXPECT_EQ(text("A1"), "=SEQ.STEPS(1,4,1)");
    EXPECT_EQ(value("A3"), "3");
    EXPECT_EQ(value("G1"), "10");
}

TEST_F(HandleDragsTest, ATextFilledIntoASpillBlocksItsAnchor) {
    type("A1", "=SEQ.STEPS(1,4,1)");
    type("B3", "z");
    fill("B3", "B3", "A3");
    EXPECT_EQ(text("A3"), "z");
    EXPECT_EQ(value("A1"), "#SPILL!");
    undo();
    EXPECT_FALSE(text("A3"));
    EXPECT_EQ(value("A3"), "3");
    EXPECT_EQ(value("A1"), "1");
}


// A merged pair filled down over a block merged across two columns: the
// repeated pairs take the old block's place instead of lying over it, so
// that no cell is covered twice (a workbook with overlapping merged ranges
// is one other programs have to repair); Undo brings the old ranges back.
TEST_F(HandleDragsTest, RepeatedMergedRangesReplaceTheRangesTheyCut) {
    type("A1", "x");
    type("A4", "y");
    auto merge = [&](std::string_view from, std::string_view to) {
        change([&](DataTable& t) {
            t.view.cursor = handle_drags_cell(from);
            t.view.selection_anchor = handle_drags_cell(to);
            ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        });
    };
    merge("A1", "A2");
    merge("A4", "B4");
    click(center(id_of("N30")));
    click(center(id_of("A1")));
    drag_handle("fill-handle", "A6");
    ASSERT_EQ(text("A5"), "x") << "the fill ran over both columns of the grown target";
    std::vector<std::pair<uint64_t, uint64_t>> anchors;
    std::map<std::pair<uint64_t, uint64_t>, int> covers;
    for (const sheetcore::MergeRange& m : t().format.merges->ranges()) {
        anchors.emplace_back(m.row, m.col);
        EXPECT_EQ(m.row_span, 2u);
        EXPECT_EQ(m.col_span, 1u);
        for (uint64_t r = m.row; r <= m.last_row(); ++r)
            for (uint64_t c = m.col; c <= m.last_col(); ++c) ++covers[{r, c}];
    }
    std::sort(anchors.begin(), anchors.end());
    EXPECT_EQ(anchors, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {0, 1}, {2, 0}, {2, 1}, {4, 0}, {4, 1}}));
    for (const auto& [cell, n] : covers) EXPECT_EQ(n, 1) << "row " << cell.first << " column " << cell.second;
    undo();
    EXPECT_EQ(t().format.merges->size(), 2u);
    ASSERT_TRUE(t().format.merges->merge_at(3, 1));
    EXPECT_EQ(t().format.merges->merge_at(3, 1)->col_span, 2u);
    EXPECT_EQ(text("A4"), "y");
}

// A selection made upward or leftward keeps its cells when its fill
// handle is pressed and released in place (a click on the handle): the
// handle stays at the block's corner, for the next drag to fill from all
// of it, and nothing is filled.
TEST_F(HandleDragsTest, AClickOnTheHandleOfAnUpwardSelectionKeepsIt) {
    type("A1", "1");
    type("A2", "2");
    type("B1", "x");
    const struct Case {
        const char* from;
        const char* to;
    } cases[] = {{"B2", "A1"}, {"A2", "B1"}, {"B1", "A2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ":" + c.to);
        select(c.from, c.to);
        const size_t steps = t().history.undo_stack.size();
        const ui::Bounds before = bounds("fill-handle");
        const ui::Point h = center("fill-handle");
        press(h);
        release(h);
        ASSERT_TRUE(t().view.cursor && t().view.selection_anchor);
        const Cell a = *t().view.cursor, b = *t().view.selection_anchor;
        EXPECT_EQ(std::min(a.row, b.row), 0u);
        EXPECT_EQ(std::max(a.row, b.row), 1u);
        EXPECT_EQ(std::min(a.col, b.col), 0u);
        EXPECT_EQ(std::max(a.col, b.col), 1u);
        const ui::Bounds after = bounds("fill-handle");
        EXPECT_EQ(after.left(), before.left());
        EXPECT_EQ(after.top(), before.top());
        EXPECT_EQ(t().history.undo_stack.size(), steps);
        EXPECT_FALSE(text("A3"));
        EXPECT_FALSE(text("B2"));
    }
}

// The double press clears what stands below the guide's run in the filled
// column. An array anchored there goes with its whole block, as Delete on
// the anchor takes it: its spilled cells and their readers show nothing;
// Undo gives the block back, a random one as it was drawn.
TEST_F(HandleDragsTest, ADoubleClickClearsAnArrayBelowTheGuideWithItsBlock) {
    const struct Case {
        char guide;         // the guide column; the filled one is next to it
        const char* below;  // typed under the guide's run of five rows
        const char* sum;    // the block's sum, when it is not random
    } cases[] = {
        {'A', "=SEQ.STEPS(1,3,1)", "6"},
        {'F', "=SAMPLE.NORMAL(0,1,3)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        auto at = [&](int offset, int row) { return std::string(1, static_cast<char>(c.guide + offset)) + std::to_string(row); };
        for (int r = 1; r <= 5; ++r) type(at(0, r), std::to_string(r));
        type(at(1, 1), "=" + at(0, 1) + "*2");
        type(at(1, 6), c.below);
        type(at(3, 1), "=SUM(" + at(1, 6) + ":" + at(1, 8) + ")");
        type(at(3, 2), "=COUNT(" + at(1, 6) + ":" + at(1, 8) + ")");
        const std::vector<std::string> names{at(1, 6), at(1, 7), at(1, 8)};
        const std::vector<std::string_view> block(names.begin(), names.end());
        const std::vector<std::string> drawn = values(block);
        const std::vector<std::string> none{"", "", ""};
        const std::string sum = value(at(3, 1));
        if (c.sum) EXPECT_EQ(sum, c.sum);
        ASSERT_EQ(value(at(3, 2)), "3");
        select(at(1, 1), at(1, 1));
        const ui::Point h = center("fill-handle");
        press(h);
        release(h);
        window->dispatch_mouse_down({h, ui::MouseButton::Left, {}, 2});
        window->dispatch_mouse_up({h, ui::MouseButton::Left, {}, 2});
        redraw();
        EXPECT_EQ(text(at(1, 5)), "=" + at(0, 5) + "*2");
        EXPECT_EQ(value(at(1, 5)), "10");
        EXPECT_EQ(values(block), none);
        EXPECT_EQ(value(at(3, 1)), "0");
        EXPECT_EQ(value(at(3, 2)), "0");
        undo();
        EXPECT_FALSE(text(at(1, 2)));
        EXPECT_EQ(text(at(1, 6)), c.below);
        EXPECT_EQ(values(block), drawn);
        EXPECT_EQ(value(at(3, 1)), sum);
        EXPECT_EQ(value(at(3, 2)), "3");
        redo();
        EXPECT_EQ(values(block), none);
        EXPECT_EQ(value(at(3, 1)), "0");
    }
}

// On a sheet whose rows came from a file into memory, the texts below the
// guide's run that a double press clears are the file's own: each is
// hidden by an empty text, as Delete hides it, and Undo shows it again.
TEST_F(HandleDragsTest, ADoubleClickClearsTheLoadedRowsBelowTheGuide) {
    auto d = std::make_shared<Dataset>();
    d->column_names = {"n", "m"};
    d->rows = {{"1", "old"}, {"2", ""}, {"3", ""}, {"", "stale"}, {"", "more"}, {"", ""}, {"", "kept"}};
    d->total_rows = d->rows.size();
    d->first_window_row = 1;
    change([&](DataTable& t) { t.load_dataset(d); });
    ASSERT_FALSE(t().is_data_view());
    type("B2", "=A2*2");
    change([](DataTable& t) { t.select_cell(1, 1, false); });
    const ui::Point h = center("fill-handle");
    press(h);
    release(h);
    window->dispatch_mouse_down({h, ui::MouseButton::Left, {}, 2});
    window->dispatch_mouse_up({h, ui::MouseButton::Left, {}, 2});
    redraw();
    EXPECT_EQ(values({"B2", "B3", "B4"}), (std::vector<std::string>{"2", "4", "6"}));
    EXPECT_EQ(text("B4"), "=A4*2");
    auto shown = [&](std::string_view cell) {
        const Cell c = handle_drags_cell(cell);
        return t().cell_input_text(c.row, c.col);
    };
    EXPECT_EQ(shown("B5"), "");
    EXPECT_EQ(shown("B6"), "");
    EXPECT_EQ(values({"B5", "B6"}), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(shown("B8"), "kept") << "the run below stops at the first empty cell";
    undo();
    EXPECT_EQ(shown("B2"), "=A2*2");
    EXPECT_EQ(shown("B3"), "");
    EXPECT_EQ(shown("B5"), "stale");
    EXPECT_EQ(shown("B6"), "more");
    EXPECT_EQ(value("B5"), "stale");
    redo();
    EXPECT_EQ(shown("B5"), "");
    EXPECT_EQ(value("B6"), "");
}

// Dates a month or a year apart continue by months or years also when
// month ends make each step look shorter or longer than the one before:
// the 31st of January, the 29th of February and the 31st of March go on
// at the end of every month, each step counted from the first date.
TEST_F(HandleDragsTest, MonthEndsAndLeapDaysContinueByMonthsAndYears) {
    const struct Case {
        char col;
        std::vector<std::string> typed;
        std::vector<std::string> continued;
    } cases[] = {
        {'A', {"2024-01-31", "2024-02-29", "2024-03-31"}, {"2024-04-30", "2024-05-31", "2024-06-30"}},
        {'C',
         {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"},
         {"2029-02-28", "2030-02-28"}},
        // Each one month after the one before, the pair's rule as it was.
        {'D', {"2024-01-30", "2024-02-29", "2024-03-29"}, {"2024-04-30", "2024-05-30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.front());
        auto cell = [&](size_t row) { return std::string(1, c.col) + std::to_string(row); };
        for (size_t i = 0; i < c.typed.size(); ++i) type(cell(i + 1), c.typed[i]);
        const size_t last = c.typed.size() + c.continued.size();
        fill(cell(1), cell(c.typed.size()), cell(last));
        std::vector<std::string> got;
        for (size_t r = c.typed.size() + 1; r <= last; ++r) got.push_back(text(cell(r)).value_or("-"));
        EXPECT_EQ(got, c.continued);
        undo();
        EXPECT_FALSE(text(cell(last)));
    }
}
// RANDOMARRAY leaves numbers, not a formula: each of its cells holds its
// own text. The handle repeats those numbers as it repeats any typed one,
// where it had filled the target with empty texts, the block's other
// numbers under it too; and Undo of a fill or of typing over one of them
// puts the number back, where it had left the cell empty.
TEST_F(HandleDragsTest, NumbersLeftByRandomArrayRepeatLikeTypedOnes) {
    type("A1", "=RANDOMARRAY(3,2)");
    const std::optional<std::string> a1 = text("A1"), b1 = text("B1"), b2 = text("B2"), a3 = text("A3");
    ASSERT_TRUE(a1 && b1 && b2 && a3);
    ASSERT_NE(a1->front(), '=');
    type("B2", "typed");
    undo();
    EXPECT_EQ(text("B2"), b2);
    EXPECT_EQ(value("B2"), *b2);
    type("D1", "=COUNT(B1:B6)");
    type("D2", "=MAX(B1:B6)-MIN(B1:B6)");
    fill("B1", "B1", "B6");
    for (const char* cell : {"B2", "B3", "B4", "B5", "B6"}) EXPECT_EQ(text(cell), b1) << cell;
    EXPECT_EQ(value("B6"), value("B1"));
    EXPECT_EQ(value("D1"), "6");
    EXPECT_EQ(value("D2"), "0");
    fill("A1", "B1", "B3");
    EXPECT_EQ(text("A3"), a1);
    EXPECT_EQ(text("B3"), b1);
    undo();
    undo();
    EXPECT_EQ(text("B2"), b2);
    EXPECT_EQ(value("B2"), *b2);
    EXPECT_EQ(text("A3"), a3);
    EXPECT_EQ(text("B1"), b1);
    EXPECT_FALSE(text("B4"));
    EXPECT_EQ(value("D1"), "3");
}
}  // namespace
}  // namespace datatable
