// Scroll-area bars: thumb size and position, dragging the thumb, presses on
// the track, hidden while the content fits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/window.h"
#include "platform/widgets/scrollbar.h"

namespace widgets {
namespace {

// The expected length is track * visible / content, and the start is the free track times offset /
// max. With a track of 200 and content of 400 the length is 200 * 200 / 400 = 100, and offset 100
// of 200 starts it at 100 * 100 / 200 = 50.
TEST(ThumbSpan, FollowsTheOffsetAndKeepsAMinimumLength) {
    struct Case {
        float track, visible, content, offset, max;
        float start, length;
    };
    // For content of 100000 the proportional length would be 0.4, so the minimum applies, and the
    // travel shrinks to 200 - kMinThumb to let the thumb still end exactly at the track's end. The
    // last row has max 0, which must not lead to a division by zero.
    const Case cases[] = {
        {200, 200, 400, 0, 200, 0, 100},
        {200, 200, 400, 200, 200, 100, 100},
        {200, 200, 400, 100, 200, 50, 100},
        {200, 200, 100000, 0, 99800, 0, kMinThumb},  // the minimum
        {200, 200, 100000, 99800, 99800, 200 - kMinThumb, kMinThumb},
        {200, 200, 200, 0, 0, 0, 200},  // fits: the whole track
    };
    for (const Case& c : cases) {
        const auto [s, l] = thumb_span(c.track, c.visible, c.content, c.offset, c.max);
        EXPECT_FLOAT_EQ(s, c.start);
        EXPECT_FLOAT_EQ(l, c.length);
    }
}

class ScrollbarTest : public ::testing::Test {
protected:
    // Rows are 20 pixels high in a 200 pixel box: 5 rows take 100 and fit, 20 rows take 400 and
    // leave 200 to scroll. The column is moved into the scroll area, so it has to be built again
    // for each frame.
    void show(int items) {
        win.set_root([this, items](ui::Window& w, ui::App& a) {
            ui::Div col = ui::div().flex_col();
            for (int i = 0; i < items; ++i) col.child(ui::div().h(ui::px(20)).child(ui::text("row " + std::to_string(i))));
            return widget_root(w, a, ui::div().size(ui::px(200)).child(scroll_area("area", scroll, std::move(col).into_any())).into_any());
        });
        win.draw();
        win.draw();
    }
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {400, 400}};
    // Passed to the scroll area on each build, which lets tests both set the offset and read what
    // the bar did to it.
    ui::ScrollHandle scroll;
};

TEST_F(ScrollbarTest, HiddenWhileTheContentFits) {
    show(5);
    EXPECT_FALSE(win.bounds("area-bar"));
}

TEST_F(ScrollbarTest, ThumbFollowsTheViewAndDragsIt) {
    show(20);  // 400 px of content in a 200 px box
    ASSERT_TRUE(win.bounds("area-bar"));
    EXPECT_EQ(win.bounds("area-bar")->left(), 200 - kScrollbarWidth);
    EXPECT_EQ(win.bounds("area-bar-thumb")->height(), 100);
    EXPECT_EQ(win.bounds("area-bar-thumb")->top(), 0);
    scroll.set_offset({0, 100});
    win.draw();
    EXPECT_EQ(win.bounds("area-bar-thumb")->top(), 50);
    // Drag the thumb 25 px down, moving off the bar and outside the box.
    const ui::Bounds th = *win.bounds("area-bar-thumb");
    // Grabs the thumb 10 pixels below its top, so a drag that snapped the thumb's edge to the
    // pointer would give a wrong offset.
    const ui::Point p{th.left() + 3, th.top() + 10};
    win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
    win.draw();
    win.dispatch_mouse_move({{p.x + 100, p.y + 25}, ui::MouseButton::Left, {}});
    win.draw();
    // The thumb has 100 pixels of travel for 200 of scrolling, so 25 pixels of drag add 50 to the
    // starting offset of 100.
    EXPECT_FLOAT_EQ(scroll.offset().y, 150);
    win.dispatch_mouse_move({{p.x + 100, p.y + 300}, ui::MouseButton::Left, {}});
    win.dispatch_mouse_up({{p.x + 100, p.y + 300}, ui::MouseButton::Left, {}, 1});
    win.draw();
    EXPECT_FLOAT_EQ(scroll.offset().y, 200);  // clamped at the end
    // After the release, moves no longer scroll.
    win.dispatch_mouse_move({{p.x, p.y}, std::nullopt, {}});
    win.draw();
    EXPECT_FLOAT_EQ(scroll.offset().y, 200);
}

TEST_F(ScrollbarTest, TrackPressCentresTheThumbThere) {
    show(20);
    const ui::Bounds bar = *win.bounds("area-bar");
    win.simulate_click({bar.left() + 3, 150});
    win.draw();
    EXPECT_FLOAT_EQ(scroll.offset().y, 200);  // thumb 100..200: the end
    // Centring the 100 pixel thumb on 50 puts it at 0..100, the start of the track, hence offset
    // 0.
    win.simulate_click({bar.left() + 3, 50});
    win.draw();
    EXPECT_FLOAT_EQ(scroll.offset().y, 0);
}

}  // namespace
}  // namespace widgets
