// Virtual lists: the height tree against plain sums, a 100,000-row list of
// mixed heights (reveal, scroll by, scroll to offset, re-measure, splice,
// wheel), and the uniform list.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/ui/list.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Exercises many-row layouts against numbers that can be worked out by hand. The tree test keeps a
// plain vector beside the tree and compares the two after random edits. ListTest draws a 400 x 300
// window once in SetUp, with a 50 px header above the list; its tests then change the ListState
// and read row bounds back from the window by id after a redraw. A row has a measured height only
// once a frame has laid it out, so offsets mix real heights with the 20 px estimate. The uniform
// list has no such mix, since its rows share one height.
TEST(HeightTree, PrefixSumsAndSearchMatchPlainSums) {
    std::mt19937 rng(7);
    for (size_t n : {1u, 2u, 7u, 64u, 1000u}) {
        std::vector<float> h(n);
        // Whole heights from 0 to 49 add up exactly in a double, so the sums can be compared for
        // equality.
        for (float& v : h) v = static_cast<float>(rng() % 50);
        HeightTree t;
        t.assign(h);
        for (int k = 0; k < 50; ++k) {
            size_t i = rng() % n;
            h[i] = static_cast<float>(rng() % 50);
            t.set(i, h[i]);
        }
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(t.prefix(i), sum);
            // A row of height 0 covers no offset: the place where it starts belongs to the next
            // row with a height. Any other row is at least 1 px high, so its end less 0.5 is still
            // inside it.
            if (h[i] > 0) {
                EXPECT_EQ(t.find(sum), i) << n;
                EXPECT_EQ(t.find(sum + h[i] - 0.5), i) << n;
            }
            sum += h[i];
        }
        EXPECT_DOUBLE_EQ(t.total(), sum);
        // An offset beyond the total gives the last row, not an index out of range.
        EXPECT_EQ(t.find(sum + 100), n - 1);
    }
}

// Rows of 20, 30 and 40 px, estimated at 20 px.
class ListTest : public ::testing::Test {
protected:
    static constexpr size_t kRows = 100000;
    // Declared first because app is built from it, and win from app.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {400, 300}};
    // Shared with the row builder, so a test that writes here changes what the next layout of that
    // row measures.
    std::shared_ptr<std::vector<float>> heights = std::make_shared<std::vector<float>>(kRows);
    std::unique_ptr<ListState> state;
    int rendered = 0;

    void SetUp() override {
        for (size_t i = 0; i < kRows; ++i) (*heights)[i] = 20.0f + static_cast<float>(i % 3) * 10.0f;
        auto h = heights;
        state = std::make_unique<ListState>(kRows, 20.0f, [h, this](size_t i, Window&, App&) {
            ++rendered;
            return div().id(ElementId("row-", i)).h(px((*h)[i])).into_any();
        });
        win.set_root([this](Window&, App&) {
            return div()
                .size_full()
                .flex_col()
                .child(div().h(px(50)).flex_shrink_0())
                .child(list(*state).id("rows").flex_1())
                .into_any();
        });
        win.draw();
    }
    void redraw() {
        win.refresh();
        win.draw();
    }
    float real_top(size_t i) const {
        float y = 0;
        for (size_t k = 0; k < i; ++k) y += (*heights)[k];
        return y;
    }
    // Reads the last drawn frame, so a frame with the list in it must come first.
    Bounds list_bounds() { return *win.bounds("rows"); }
};

TEST_F(ListTest, RendersOnlyTheRowsInView) {
    EXPECT_LT(rendered, 30);
    EXPECT_EQ(list_bounds(), (Bounds{{0, 50}, {400, 250}}));
    // 20 + 30 + 40 + ... : rows 0..8 fill 250 px.
    EXPECT_TRUE(win.bounds("row-8"));
    // Row 12 starts at 4 * 90 = 360 px, well past the 250 px view.
    EXPECT_FALSE(win.bounds("row-12"));
    EXPECT_EQ(state->measured_height(1), 30.0f);
    EXPECT_EQ(state->measured_height(500), std::nullopt);
    EXPECT_FLOAT_EQ(state->item_top(3), 90);
    ASSERT_TRUE(state->bounds());
    EXPECT_EQ(*state->bounds(), list_bounds());
}

TEST_F(ListTest, RevealPlacesTheItemFullyInView) {
    // Far down, three rows on, back up, near the start, and the very last row. They are 40, 40,
    // 30, 30 and 20 px high, so most are taller than the estimate.
    for (size_t target : {size_t{50000}, size_t{50003}, size_t{49990}, size_t{7}, kRows - 1}) {
        state->scroll_to_reveal_item(target);
        redraw();
        auto b = win.bounds(ElementId("row-", target).to_string());
        ASSERT_TRUE(b) << target;
        EXPECT_GE(b->top(), list_bounds().top() - 0.01f) << target;
        EXPECT_LE(b->bottom(), list_bounds().bottom() + 0.01f) << target;
        EXPECT_FLOAT_EQ(b->height(), (*heights)[target]);
        EXPECT_EQ(state->item_bounds(target), b);
    }
    // Revealing a row below the view puts it at the bottom edge.
    state->scroll_to({1000, 0});
    // Rows 1000 to 1020 take at least 21 * 20 = 420 px, so the target lies below the 250 px view.
    state->scroll_to_reveal_item(1020);
    redraw();
    EXPECT_FLOAT_EQ(win.bounds("row-1020")->bottom(), list_bounds().bottom());
}

TEST_F(ListTest, ScrollByAndScrollToOffsetMoveTheTopItem) {
    state->scroll_by(95);  // 20 + 30 + 40 = 90: row 3, 5 px in
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{3, 5}));
    redraw();
    EXPECT_FLOAT_EQ(win.bounds("row-3")->top(), 50 - 5);
    // Goes back further than the 95 px scrolled, and stops at the start.
    state->scroll_by(-200);
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{0, 0}));

    // Offsets count unmeasured rows at the estimate.
    state->scroll_to_offset(state->item_top(300) + 12);
    redraw();
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{300, 12}));
    ASSERT_TRUE(win.bounds("row-300"));
    EXPECT_FLOAT_EQ(win.bounds("row-300")->top(), 50 - 12);

    // Past the end: the last row sits on the bottom edge once measured.
    state->scroll_to_offset(1e9f);
    redraw();
    auto last = win.bounds(ElementId("row-", kRows - 1).to_string());
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->bottom(), list_bounds().bottom(), 0.5f);
    EXPECT_NEAR(state->scroll_offset(), state->max_scroll_offset(), 0.5f);
}

TEST_F(ListTest, RemeasureTakesTheNewHeight) {
    const float before = state->total_height();
    (*heights)[2] = 100;
    state->remeasure(2);
    EXPECT_FLOAT_EQ(state->total_height(), before - 40 + 20);  // the estimate until laid out
    redraw();
    EXPECT_EQ(state->measured_height(2), 100.0f);
    EXPECT_FLOAT_EQ(state->total_height(), before - 40 + 100);
    EXPECT_FLOAT_EQ(win.bounds("row-3")->top(), 50 + 20 + 30 + 100);
    // Off-screen rows keep the estimate until they are shown.
    state->remeasure(90000);
    EXPECT_EQ(state->measured_height(90000), std::nullopt);
}

TEST_F(ListTest, SpliceKeepsTheViewOnItsItem) {
    state->scroll_to({1000, 5});
    // Five rows go and two come, so the top row 1000 becomes 997 and keeps its 5 px.
    state->splice(10, 5, 2);  // above the view
    EXPECT_EQ(state->item_count(), kRows - 3);
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{997, 5}));
    state->splice(5000, 0, 10);  // below
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{997, 5}));
    // Rows 990 to 1009 go, the top row 997 among them, so the view falls back to the start of the
    // change with no offset into it.
    state->splice(990, 20, 1);  // replaces the top item
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{990, 0}));
    EXPECT_EQ(state->item_count(), kRows - 3 + 10 - 19);
    EXPECT_EQ(state->measured_height(990), std::nullopt);
    EXPECT_EQ(state->measured_height(1), 30.0f);  // kept
    state->splice(0, state->item_count(), 0);
    EXPECT_EQ(state->item_count(), 0u);
    EXPECT_EQ(state->logical_scroll_top(), (ListOffset{0, 0}));
    state->reset(50);
    EXPECT_FLOAT_EQ(state->total_height(), 50 * 20);
}

TEST_F(ListTest, WheelScrollsTwentyPixelsALine) {
    // A negative delta scrolls down: 3 lines of 20 px make 60, and one line back leaves 40.
    win.dispatch_scroll_wheel({{100, 100}, {0, -3}, false, {}});
    EXPECT_FLOAT_EQ(state->scroll_offset(), 60);
    win.dispatch_scroll_wheel({{100, 100}, {0, 1}, false, {}});
    EXPECT_FLOAT_EQ(state->scroll_offset(), 40);
    // With the flag set the delta counts in pixels, so 40 + 7.5 = 47.5.
    win.dispatch_scroll_wheel({{100, 100}, {0, -7.5f}, true, {}});
    EXPECT_FLOAT_EQ(state->scroll_offset(), 47.5f);
    EXPECT_TRUE(win.dirty());
    // Over the header above the list the wheel does nothing to it.
    win.dispatch_scroll_wheel({{100, 10}, {0, -3}, false, {}});
    EXPECT_FLOAT_EQ(state->scroll_offset(), 47.5f);
}

TEST(UniformList, RendersTheVisibleRangeAndScrollsToItems) {
    auto dispatcher = std::make_shared<TestDispatcher>();
    App app(dispatcher);
    TestWindow win(app, {200, 100});
    ScrollHandle scroll;
    std::pair<size_t, size_t> asked{0, 0};
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .child(uniform_list(10000,
                                [&](size_t first, size_t last, Window&, App&) {
                                    // A request for row 0 alone is answered but not recorded, so
                                    // that it cannot replace the range asked for the view.
                                    if (first > 0 || last > 1) asked = {first, last};
                                    std::vector<AnyElement> out;
                                    for (size_t i = first; i < last; ++i)
                                        out.push_back(div().id(ElementId("item-", i)).h(px(24)).into_any());
                                    return out;
                                })
                       .track_scroll(scroll)
                       .id("items")
                       .size_full())
            .into_any();
    });
    win.draw();
    // 100 / 24 is a little over 4, so five rows reach into the view.
    EXPECT_EQ(asked, (std::pair<size_t, size_t>{0, 5}));
    EXPECT_FLOAT_EQ(scroll.content_size().height, 240000);
    scroll.scroll_to_item(5000);
    win.refresh();
    win.draw();
    auto b = win.bounds("item-5000");
    ASSERT_TRUE(b);
    // Coming from above, the row ends on the bottom edge: the offset is 5001 * 24 - 100 = 119924,
    // and one line of the wheel adds 20.
    EXPECT_FLOAT_EQ(b->bottom(), 100);
    win.dispatch_scroll_wheel({{10, 10}, {0, -1}, false, {}});
    EXPECT_FLOAT_EQ(scroll.offset().y, 5001 * 24 - 100 + 20);
    scroll.set_offset({0, 1e9f});
    EXPECT_FLOAT_EQ(scroll.offset().y, 240000 - 100);
}

}  // namespace
}  // namespace ui
