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

// A pivot in scrolled columns that slide under frozen ones is cut at the
// frozen divider as its cells are: its frame's left side and its pencil
// button were drawn over the frozen B column. The button of a block whose
// left edge is behind the frozen columns takes no press there either.
TEST_F(PivotFrames, ABlockScrolledUnderFrozenColumnsIsCutAtThem) {
    add("p1", 2, 3, compact_state());  // D3:J7
    change([](DataTable& t) {
        t.view.frozen_cols = 2;
        t.select_cell(20, 0, false);
    });
    const ui::Bounds pane{{48, 21}, {162, 200}};  // A and B over the block's rows and the button
    const auto pixels = [&] {
        std::vector<uint32_t> px;
        const ui::Image& img = window->draw();
        for (int y = int(pane.top()); y < int(pane.bottom()); ++y)
            for (int x = int(pane.left()); x < int(pane.right()); ++x) px.push_back(img.pixel(x, y));
        return px;
    };
    const std::vector<uint32_t> clean = pixels();
    // D's left edge at x = 190, 160 and 0, left of the frozen pane's right
    // edge at 210; at 700 px the whole block is behind the pane.
    for (const float scroll : {100.0f, 130.0f, 290.0f, 700.0f}) {
        SCOPED_TRACE(scroll);
        change([&](DataTable& t) { t.view.scroll_offset[0] = scroll; });
        ASSERT_TRUE(has("pivot-frame-0"));
        EXPECT_LT(bounds("pivot-frame-0").left(), pane.right()) << "the block reaches behind B";
        EXPECT_TRUE(pixels() == clean) << "nothing of the frame or the button over A and B";
        click(center("pivot-edit-0"));
        EXPECT_FALSE(t().requests.pivot_edit_request) << "the button is behind the frozen columns";
        change([](DataTable& t) {
            t.requests.pivot_edit_request.reset();
            t.select_cell(20, 0, false);
        });
    }
    // Scrolled back, the button in view takes its press.
    change([](DataTable& t) { t.view.scroll_offset[0] = 0; });
    click(center("pivot-edit-0"));
    EXPECT_EQ(t().requests.pivot_edit_request, std::optional<std::string>("p1"));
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
