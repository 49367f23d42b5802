// The validation rules' popups in an offscreen window: chevrons of list
// cells by the last rule covering them and by row height, the dropdown's
// size, keys and item presses, the refused value's card, and the flag
// markers with the card of the flagged cell under the pointer.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

ValidationRule rule(std::string kind, formula::CellRange range, std::optional<std::string> f1,
                    std::optional<std::string> f2 = std::nullopt, std::optional<std::string> style = std::nullopt) {
    ValidationRule r;
    r.range = range;
    r.kind = std::move(kind);
    r.formula1 = std::move(f1);
    r.formula2 = std::move(f2);
    if (r.kind != "list") r.operator_ = "between";
    r.error_style = std::move(style);
    return r;
}

std::string chevron(uint64_t row, uint64_t col) { return "dv-chevron-" + std::to_string(row) + "-" + std::to_string(col); }

class ValidationPopupsTest : public testing::GridTest {
protected:
    void add(ValidationRule r) {
        change([&](DataTable& t) { add_validation_rule(t, std::move(r)); });
    }
    const SheetEditState& state() { return editing_state(t()); }
    void keys(const std::string& k) {
        window->simulate_keystrokes(k);
        redraw();
    }
};

// Only the last rule covering a cell counts; a hidden dropdown shows none;
// the chevron is 16, 14 and 10 px in rows of 20, 18 and 14 px; none while
// a cell is edited.
TEST_F(ValidationPopupsTest, ChevronsFollowTheLastRuleAndTheRowHeight) {
    ValidationRule hidden = rule("list", {1, 3, 1, 3}, "\"x,y\"");
    hidden.hide_dropdown = true;
    const ValidationRules rules = {rule("list", {1, 1, 6, 1}, "\"a,b,c\""), rule("whole", {2, 1, 2, 1}, "1", "10"),
                                   hidden};
    change([&](DataTable& t) {
        set_validation_rules(t, rules);
        t.view.row_heights[4] = 18;
        t.view.row_heights[5] = 14;
        t.rebuild_row_offsets();
    });
    EXPECT_TRUE(has(chevron(1, 1)));
    EXPECT_FALSE(has(chevron(2, 1))) << "a later non-list rule";
    EXPECT_FALSE(has(chevron(1, 3))) << "hide_dropdown";
    EXPECT_EQ(bounds(chevron(1, 1)).width(), 16);
    EXPECT_EQ(bounds(chevron(4, 1)).width(), 14);
    EXPECT_EQ(bounds(chevron(5, 1)).width(), 10);
    const ui::Bounds cell = bounds("e" + std::to_string((uint64_t{1} << 32) | 1));
    EXPECT_EQ(bounds(chevron(1, 1)).right(), cell.right() - 2);
    change([](DataTable& t) { t.pointer.filling = true; });
    EXPECT_FALSE(has(chevron(1, 1))) << "while the fill handle is dragged";
    change([](DataTable& t) { t.pointer.filling = false; });
    change([](DataTable& t) { t.view.frozen_cols = 1; t.view.scroll_offset[0] = 90; });
    EXPECT_FALSE(has(chevron(1, 1))) << "scrolled under the frozen column";
}

// A merged block under a list rule is one box with one chevron, the
// anchor's, at the box's right edge and centred on its rows; its press
// opens the anchor's list. Cells outside the block keep their own.
TEST_F(ValidationPopupsTest, MergedBlockHasOneChevronAtItsRightEdge) {
    add(rule("list", {1, 1, 6, 4}, "\"a,b,c\""));
    const auto merge = [&](uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        change([&](DataTable& t) {
            t.view.cursor = Cell{r0, c0};
            t.view.selection_anchor = Cell{r1, c1};
            ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        });
    };
    merge(1, 1, 3, 2);  // B2:C4
    merge(5, 1, 5, 3);  // B6:D6, one row
    change([](DataTable& t) {
        t.view.cursor = Cell{10, 8};
        t.view.selection_anchor.reset();
    });
    const auto cell_id = [](const char* name, uint64_t row, uint64_t col) {
        return name + std::to_string((row << 32) | col);
    };
    struct Case {
        Cell anchor;
        Cell last;
        std::string box;
    } cases[] = {{{1, 1}, {3, 2}, cell_id("merged-block", 1, 1)}, {{5, 1}, {5, 3}, cell_id("e", 5, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        for (uint64_t r = c.anchor.row; r <= c.last.row; ++r)
            for (uint64_t col = c.anchor.col; col <= c.last.col; ++col)
                if (Cell{r, col} != c.anchor) EXPECT_FALSE(has(chevron(r, col))) << r << "," << col;
        ASSERT_TRUE(has(chevron(c.anchor.row, c.anchor.col)));
        const ui::Bounds box = bounds(c.box);
        const ui::Bounds b = bounds(chevron(c.anchor.row, c.anchor.col));
        EXPECT_EQ(b.right(), box.right() - 2);
        EXPECT_NEAR(b.top() + b.height() / 2, box.top() + box.height() / 2, 1);
        EXPECT_EQ(b.width(), 16);
    }
    EXPECT_TRUE(has(chevron(4, 1))) << "a cell below the block";
    EXPECT_TRUE(has(chevron(1, 3))) << "a cell right of the block";
    EXPECT_TRUE(window->frame().duplicate_ids.empty());

    click(center(chevron(1, 1)));
    ASSERT_TRUE(state().validation.dropdown);
    EXPECT_EQ(state().validation.dropdown->row, 1u);
    EXPECT_EQ(state().validation.dropdown->col, 1u);
    EXPECT_FALSE(has(chevron(1, 1))) << "the open block's chevron goes";
    for (uint64_t r = 1; r <= 3; ++r)
        for (uint64_t col = 1; col <= 2; ++col) EXPECT_FALSE(has(chevron(r, col)));
}

// A chevron press opens the cell's list; 12 items make it 194 px high in a
// list that scrolls the highlight into view; a narrow column gives 120 px;
// Up and Down stop at the ends; an item press writes it and unflags.
TEST_F(ValidationPopupsTest, DropdownSizesKeysAndItems) {
    change([](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, 1, 1, "nothing")); });
    add(rule("list", {1, 1, 3, 1}, "\"i0,i1,i2,i3,i4,i5,i6,i7,i8,i9,i10,i11\""));
    change([](DataTable& t) {
        t.view.cursor = Cell{8, 8};
        flag_cell(t, Cell{1, 1});
        t.set_col_widths({1}, 40);
    });
    click(center(chevron(1, 1)));
    ASSERT_TRUE(state().validation.dropdown);
    EXPECT_EQ(t().view.cursor, (Cell{1, 1}));
    EXPECT_EQ(state().validation.dropdown->highlighted, 0u) << "an unmatched text highlights the first";
    EXPECT_FALSE(has(chevron(1, 1))) << "the open cell's chevron goes";
    EXPECT_EQ(bounds("dv-dropdown").height(), 194);
    EXPECT_EQ(bounds("dv-dropdown").width(), 120);
    keys("up");
    EXPECT_EQ(state().validation.dropdown->highlighted, 0u);
    for (int i = 0; i < 12; ++i) keys("down");
    EXPECT_EQ(state().validation.dropdown->highlighted, 11u);
    EXPECT_TRUE(has("dv-dd-item-11")) << "scrolled to the highlight";
    EXPECT_FALSE(has("dv-dd-item-0"));
    click(center("dv-dd-item-10"));
    EXPECT_FALSE(state().validation.dropdown);
    EXPECT_EQ(t().cell_input_text(1, 1), "i10");
    EXPECT_FALSE(state().validation.flagged->count(Cell{1, 1}));

    // A list without items is 2 px high.
    add(rule("list", {5, 1, 5, 1}, "\"\""));
    change([](DataTable& t) { open_validation_dropdown(t, 5, 1); });
    if (state().validation.dropdown) EXPECT_EQ(bounds("dv-dropdown").height(), 2);
}

// The refused value's card under its cell; flag markers on flagged cells in
// view (none in a hidden row) and the card of the one under the pointer.
TEST_F(ValidationPopupsTest, RejectCardFlagsAndTheFlagCard) {
    change([](DataTable& t) { editing_state(t).validation_popup = ValidationPopup{2, 2, "Value must be 1 to 10."}; });
    ASSERT_TRUE(has("dv-reject-popup"));
    EXPECT_EQ(window->text("dv-reject-message"), "Value must be 1 to 10.");
    EXPECT_EQ(bounds("dv-reject-popup").top(), bounds("e" + std::to_string((uint64_t{2} << 32) | 2)).bottom());
    change([](DataTable& t) { editing_state(t).validation_popup.reset(); });

    add(rule("whole", {1, 4, 3, 4}, "1", "10", "warning"));
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 1, 4, "70"));
        ASSERT_FALSE(enter_cell_text(t, 3, 4, "80"));
    });
    ASSERT_TRUE(state().validation.flagged->count(Cell{1, 4}));
    const std::string flag = "dv-flag-1-4";
    ASSERT_TRUE(has(flag));
    EXPECT_EQ(bounds(flag).width(), 10);
    EXPECT_FALSE(has("dv-flag-popup"));
    window->simulate_mouse_move(center(flag));
    redraw();
    ASSERT_TRUE(has("dv-flag-popup"));
    EXPECT_FALSE(window->text("dv-flag-message").value_or("").empty());
    window->simulate_mouse_move({900, 700});
    redraw();
    EXPECT_FALSE(has("dv-flag-popup"));
    change([](DataTable& t) {
        t.view.hidden_rows = {3};
        t.rebuild_visible_rows();
    });
    EXPECT_FALSE(has("dv-flag-3-4")) << "a hidden row has no marker";
    EXPECT_TRUE(has(flag));
}

}  // namespace
}  // namespace datatable
