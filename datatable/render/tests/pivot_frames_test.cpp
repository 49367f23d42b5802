// The frames of embedded pivots in an offscreen window: the extent of a
// pivot's output block (keys, value fields, totals, layout, the empty
// pivot's placeholder), the frame where the cells are on sheets with frozen
// and hidden rows, and the pencil button 2 px below asking for the editor.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/model/pivots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace datatable {
namespace {

using testing::GridTest;

std::string pivot_frames_cid(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }

// 3 row keys, 2 column keys, 2 value fields, a grand-total row and a
// row-totals column, in the compact layout: 5 rows × 7 columns.
std::shared_ptr<PivotState> compact_state() {
    auto s = std::make_shared<PivotState>();
    s->fields = {"region", "year", "sales", "units"};
    s->value_names = {"Sales", "Units"};
    s->row_field_names = {"region"};
    s->row_keys = {{"North"}, {"South"}, {"West"}};
    s->col_keys = {{"2023"}, {"2024"}};
    s->grand_totals = {1, 2};
    for (const auto& r : s->row_keys) s->row_totals[r] = {1, 2};
    s->layout = 0;
    return s;
}

class PivotFrames : public GridTest {
protected:
    void add(const std::string& id, uint64_t row, uint64_t col, std::shared_ptr<PivotState> state) {
        change([&](DataTable& t) {
            ASSERT_FALSE(t.add_pivot(id, row, col, "Sheet 1", PivotConfig{}));
            t.set_pivot_state(id, std::move(state));
        });
    }
    // The frame's bounds against the cells' from (r0, c0) to (r1, c1).
    void expect_encloses(const std::string& frame, uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        const ui::Bounds f = bounds(frame), a = bounds(pivot_frames_cid(r0, c0)), b = bounds(pivot_frames_cid(r1, c1));
        EXPECT_FLOAT_EQ(f.left(), a.left()) << frame;
        EXPECT_FLOAT_EQ(f.top(), a.top()) << frame;
        EXPECT_FLOAT_EQ(f.right(), b.right()) << frame;
        EXPECT_FLOAT_EQ(f.bottom(), b.bottom()) << frame;
    }
};

TEST_F(PivotFrames, TheFrameEnclosesTheOutputBlock) {
    add("p1", 2, 1, compact_state());
    expect_encloses("pivot-frame-0", 2, 1, 6, 7);
    const ui::Bounds frame = bounds("pivot-frame-0"), button = bounds("pivot-edit-0");
    EXPECT_FLOAT_EQ(button.left(), frame.left());
    EXPECT_FLOAT_EQ(button.top(), frame.bottom() + 2);
    EXPECT_FLOAT_EQ(button.width(), 24);
    EXPECT_FLOAT_EQ(button.height(), 20);
}

// An empty pivot is framed 4 × 2 while it shows its placeholder, and not
// at all without it.
TEST_F(PivotFrames, AnEmptyPivotIsFramedOnlyWithItsPlaceholder) {
    auto placeholder = std::make_shared<PivotState>();
    placeholder->fields = {"a", "b"};
    add("with", 1, 1, placeholder);
    add("without", 1, 6, std::make_shared<PivotState>());
    expect_encloses("pivot-frame-0", 1, 1, 4, 2);
    EXPECT_FALSE(has("pivot-frame-1"));
    EXPECT_FALSE(has("pivot-edit-1"));
}

// Frozen rows, a hidden row and a hidden column inside the block: the
// frame still lies over the cells as the rows draw them.
TEST_F(PivotFrames, FrozenAndHiddenRowsKeepTheFrameOnItsCells) {
    add("p1", 4, 2, compact_state());
    change([](DataTable& t) {
        t.apply_freeze(2, 0);
        t.view.hidden_rows = {6};
        t.rebuild_visible_rows();
        t.view.hidden_cols = {3};
        t.rebuild_visible_cols();
    });
    expect_encloses("pivot-frame-0", 4, 2, 8, 8);
}

TEST_F(PivotFrames, TwoEditButtonsInTurnLeaveTheSecondId) {
    add("first", 1, 1, compact_state());
    add("second", 12, 1, compact_state());
    click(center("pivot-edit-0"));
    EXPECT_EQ(t().requests.pivot_edit_request, std::optional<std::string>("first"));
    click(center("pivot-edit-1"));
    EXPECT_EQ(t().requests.pivot_edit_request, std::optional<std::string>("second"));
}

}  // namespace
}  // namespace datatable
