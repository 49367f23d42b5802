// Row lists: the sparse prefix sums against plain sums, ten million rows in
// f64 pixels, and the element (items in view, reveal, scroll, re-measure,
// the wheel kept or passed on, the last bounds).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/ui/row_list.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Compares the state with a plain array of heights, across row counts from a single row to 300.
// The heights are whole numbers or 7.5, so the running sums are exact in a double and a row's top
// edge can be used as an exact probe.
TEST(RowListState, SparsePrefixSumsMatchPlainSums) {
    std::mt19937 rng(11);
    for (size_t n : {1u, 2u, 9u, 300u}) {
        for (double d : {20.0, 7.5}) {
            RowListState s(n, d);
            std::vector<double> h(n, d);
            for (int k = 0; k < 40; ++k) {
                const size_t i = rng() % n;
                // About one write in four puts the default back, so a row can also return to it
                // after holding another height.
                h[i] = static_cast<double>(rng() % 4 == 0 ? d : rng() % 60);  // zero heights too
                s.set_height(i, h[i]);
            }
            double sum = 0;
            for (size_t i = 0; i < n; ++i) {
                ASSERT_DOUBLE_EQ(s.item_top(i), sum) << n << " " << i;
                ASSERT_DOUBLE_EQ(s.height(i), h[i]);
                // A zero-height row covers no pixels, so item_at can't be expected to find it: at
                // its top edge the next row with a height answers instead.
                if (h[i] > 0) {
                    EXPECT_EQ(s.item_at(sum), i) << n << " " << i;
                    EXPECT_EQ(s.item_at(sum + h[i] * 0.999), i) << n << " " << i;
                }
                sum += h[i];
            }
            EXPECT_DOUBLE_EQ(s.total_height(), sum);
            // Offsets outside the content clamp to the last and first rows, even when those rows
            // have zero height.
            EXPECT_EQ(s.item_at(sum + 100), n - 1);
            EXPECT_EQ(s.item_at(-5), 0u);
        }
    }
}

TEST(RowListState, TenMillionRowsKeepWholePixelsAndHoldNoPerRowState) {
    constexpr size_t kRows = 10'000'000;
    RowListState s(kRows, 20);
    s.set_height(5, 45);
    s.set_height(9'999'500, 12);
    // An f32 offset past 2^24 px would step by 16 px here.
    const double top = 9'999'000.0 * 20 + 25;
    EXPECT_DOUBLE_EQ(s.item_top(9'999'000), top);
    s.scroll_to_offset(top + 10.5);
    EXPECT_EQ(s.logical_scroll_top(), (RowListTop{9'999'000, 10.5}));
    EXPECT_DOUBLE_EQ(s.scroll_offset(), top + 10.5);
    EXPECT_DOUBLE_EQ(s.total_height(), kRows * 20.0 + 25 - 8);
    EXPECT_EQ(s.item_at(s.item_top(9'999'501)), 9'999'501u);
    EXPECT_LT(s.memory_bytes(), 1024u) << "nothing is stored per row";

    s.scroll_by(1e12);
    EXPECT_DOUBLE_EQ(s.scroll_offset(), s.total_height()) << "never laid out: the end is the total";
    s.set_item_count(9'999'000);
    EXPECT_EQ(s.exception_count(), 1u) << "the exception past the end went";
    // Row 9,999,000 is itself cut off by the new count, so the scroll top falls back to the last
    // row left.
    EXPECT_EQ(s.logical_scroll_top().item, 9'998'999u);
}

TEST(RowListState, HeightsReplacedTogether) {
    RowListState s(100, 20);
    s.set_heights(30, {{2, 50}, {3, 30}, {400, 10}});
    EXPECT_EQ(s.exception_count(), 1u) << "an exception at the default and one past the end are dropped";
    // Rows 0, 1 and 3 are 30 and row 2 is 50, so row 4 starts at 140.
    EXPECT_DOUBLE_EQ(s.item_top(4), 30 * 3 + 50);
    s.scroll_to({10, 5});
    // Row 10's top moves from 320 to 230 px here, but the position is kept as a row and an offset
    // within it.
    s.set_heights(20, {{2, 50}});
    EXPECT_EQ(s.logical_scroll_top(), (RowListTop{10, 5})) << "the top item stays when heights above it change";
}

class RowListElement : public ::testing::Test {
protected:
    static constexpr size_t kRows = 10'000'000;
    // Declaration order matters: the app is built from the dispatcher, and the window from the
    // app.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {400, 300}};
    RowListState state{kRows, 20};
    // What each item renders at (the state's height unless a test says).
    std::map<size_t, float> drawn;
    int rendered = 0;
    bool pass_wheel = false;
    int parent_wheels = 0;

    void SetUp() override {
        win.set_root([this](Window&, App&) {
            RowList l = row_list(state, [this](size_t i, Window&, App&) {
                ++rendered;
                auto it = drawn.find(i);
                const float h = it != drawn.end() ? it->second : static_cast<float>(state.height(i));
                return div().id(ElementId("row-", i)).h(px(h)).into_any();
            });
            l.id("rows").flex_1();
            // The flag is read while the tree is built, so a test that changes it must redraw
            // before sending a wheel event.
            if (pass_wheel) l.pass_wheel();
            return div()
                .size_full()
                .flex_col()
                .on_scroll_wheel([this](const ScrollWheelEvent&, Window&, App&) { ++parent_wheels; })
                .child(div().h(px(50)).flex_shrink_0())
                .child(std::move(l))
                .into_any();
        });
        win.draw();
    }
    void redraw() {
        win.refresh();
        // Zeroed just before drawing, so the count covers this draw alone.
        rendered = 0;
        win.draw();
    }
};

TEST_F(RowListElement, RendersOnlyTheRowsInViewAndKeepsItsBounds) {
    EXPECT_EQ(state.bounds(), (Bounds{{0, 50}, {400, 250}}));
    // The list is 250 px tall, which is 12.5 rows of 20; the half row counts, and the range's end
    // is exclusive. Row 12 spans 290 to 310, running past the window's bottom at 300.
    EXPECT_EQ(state.laid_out_range(), (std::pair<size_t, size_t>{0, 13}));
    EXPECT_EQ(win.bounds("row-12"), (Bounds{{0, 290}, {400, 20}}));
    EXPECT_FALSE(win.bounds("row-13"));
    redraw();
    EXPECT_EQ(rendered, 13);
}

TEST_F(RowListElement, RevealsARowNearTheEndInFull) {
    state.scroll_to_reveal_item(9'999'000);
    redraw();
    auto b = win.bounds("row-9999000");
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->bottom(), 300) << "the least scroll: the row sits at the bottom";
    EXPECT_LE(rendered, 14);
    // Already in view: revealing again scrolls nothing.
    const double off = state.scroll_offset();
    // The view now starts at 199,979,770 px and this row at 199,979,900, so it is already wholly
    // visible.
    state.scroll_to_reveal_item(9'998'995);
    redraw();
    EXPECT_DOUBLE_EQ(state.scroll_offset(), off);
    // The last row at the very end.
    state.scroll_to_reveal_item(kRows - 1);
    redraw();
    // Once laid out, the end is the total less the 250 px viewport, unlike the state that was
    // never laid out.
    EXPECT_DOUBLE_EQ(state.scroll_offset(), state.max_scroll_offset());
    EXPECT_FLOAT_EQ(win.bounds("row-9999999")->bottom(), 300);
}

TEST_F(RowListElement, RemeasuresOneRowOutOfView) {
    state.scroll_to_offset(1000);  // rows 50 ..
    redraw();
    drawn[3] = 35;  // a row above the view changes height
    // Row 3 is out of view and wouldn't be rendered otherwise, so its new height would go
    // unnoticed. Afterwards row 50 starts at 1015 px instead of 1000, yet stays at the top.
    state.remeasure(3);
    redraw();
    EXPECT_DOUBLE_EQ(state.height(3), 35);
    EXPECT_EQ(state.logical_scroll_top(), (RowListTop{50, 0})) << "the view stays on its row";
    EXPECT_EQ(rendered, 13 + 1) << "the rows in view and the one re-measured";
    EXPECT_TRUE(state.remeasure_pending().empty());
}

TEST_F(RowListElement, WheelScrollsTheListOrGoesOnToItsParent) {
    // The point lies inside the list, below the 50 px header. A negative delta scrolls down, here
    // 20 px per unit.
    win.dispatch_scroll_wheel({{200, 100}, {0, -3}, false, {}});
    EXPECT_DOUBLE_EQ(state.scroll_offset(), 60);
    EXPECT_EQ(parent_wheels, 0) << "the list keeps its wheel";

    pass_wheel = true;
    redraw();
    win.dispatch_scroll_wheel({{200, 100}, {0, -3}, false, {}});
    EXPECT_DOUBLE_EQ(state.scroll_offset(), 60) << "a passing list leaves scrolling to its parent";
    EXPECT_EQ(parent_wheels, 1);
}

}  // namespace
}  // namespace ui
