// Overlays (deferred painting, anchored placement), keyed state across
// frames, animations on the fake clock, and the clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/animation.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Checks where floating elements land, which of them paints on top and gets the mouse first, how
// long keyed state lives, and when an animation stops asking for frames. OverlayTest gives each
// test a 400 x 300 window on a dispatcher whose clock the test advances itself. A test sets a root
// closure, draws, and then reads bounds, styles or pixels back; where the closure reads the test's
// own locals, changing one and refreshing gives the next frame other content. Plain placement and
// the clipboard are tested without a window.
Hsla red() { return rgb(0xff0000).to_hsla(); }
Hsla green() { return rgb(0x00ff00).to_hsla(); }
Hsla blue() { return rgb(0x0000ff).to_hsla(); }

class OverlayTest : public ::testing::Test {
protected:
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {400, 300}};
};

TEST_F(OverlayTest, ContextMenuNearTheCornerLandsEightPixelsInside) {
    const Size vp = win.viewport_size();
    // The first case asks for (350, 270), where a 160 x 120 menu would run off both edges, and
    // expects (232, 172). The last starts above the top and 2 px from the left, and is pushed in
    // to the margin on both axes.
    struct Case {
        Point at;
        Bounds expected;
    } cases[] = {
        {{vp.width - 50, vp.height - 30}, {{vp.width - 8 - 160, vp.height - 8 - 120}, {160, 120}}},
        {{20, 40}, {{20, 40}, {160, 120}}},
        {{2, -10}, {{8, 8}, {160, 120}}},
    };
    for (const Case& c : cases) {
        win.set_root([&](Window&, App&) {
            return div()
                .size_full()
                .overflow_hidden()
                .child(div().id("cell").size(px(40)))
                .child(deferred(anchored().position(c.at).snap_to_window_with_margin(8).child(
                    div().id("context-menu").w(px(160)).flex_col().child(div().h(px(120))))))
                .into_any();
        });
        win.draw();
        EXPECT_EQ(win.bounds("context-menu"), c.expected) << c.at.x << "," << c.at.y;
    }
}

TEST(Anchored, SwitchAnchorFlipsToTheOtherSide) {
    const Size window{400, 300};
    const Size menu{100, 80};
    // The gap of {2, 4} between point and menu is mirrored by a flip. At x = 350 the menu would
    // reach 350 + 2 + 100 = 452, so it goes to 350 - 2 - 100 = 248; at y = 280 it goes to 280 - 4
    // - 80 = 196.
    struct Case {
        Point at;
        Point expected;
    } cases[] = {
        {{10, 10}, {12, 14}},      // fits below right of the point
        {{350, 10}, {248, 14}},    // flipped left
        {{10, 280}, {12, 196}},    // flipped up
        {{350, 280}, {248, 196}},  // both
    };
    for (const Case& c : cases) {
        Point o = Anchored::place(c.at, menu, window, Corner::TopLeft, {2, 4}, AnchoredFit::SwitchAnchor, 0);
        EXPECT_EQ(o, c.expected) << c.at.x << "," << c.at.y;
    }
    // Larger than the window: kept at the margin.
    EXPECT_EQ(Anchored::place({50, 50}, {500, 400}, window, Corner::TopLeft, {}, AnchoredFit::SnapToWindow, 8),
              (Point{8, 8}));
}

TEST_F(OverlayTest, DeferredElementsPaintAboveLaterSiblingsByPriority) {
    std::vector<std::string> pressed;
    auto note = [&](std::string who) {
        // The name is copied because the handler outlives this call, while pressed is the test's
        // own list, filled in the order the handlers run.
        return [&pressed, who](const MouseDownEvent&, Window&, App&) { pressed.push_back(who); };
    };
    win.set_root([&](Window&, App&) {
        // All three boxes cover the same 50 x 50 px, so a pixel shows only the topmost one and a
        // click falls on each of them.
        auto box = [](const char* id, Hsla color) -> Div {
            return div().id(id).absolute().left(px(0)).top(px(0)).size(px(50)).bg(color);
        };
        return div()
            .size_full()
            .relative()
            .child(deferred(box("red", red()).on_mouse_down(MouseButton::Left, note("red"))).priority(1))
            .child(deferred(box("green", green()).on_mouse_down(MouseButton::Left, note("green"))))
            .child(box("blue", blue()).on_mouse_down(MouseButton::Left, note("blue")))
            .into_any();
    });
    const Image& img = win.draw();
    // Blue is last in the tree but not deferred, so it lies lowest; red has the higher priority
    // and lies over green.
    EXPECT_EQ(img.pixel(25, 25), 0xff0000ffu);
    EXPECT_EQ(win.bounds("red"), (Bounds{{0, 0}, {50, 50}}));
    win.simulate_click({25, 25});
    // The press goes from the topmost box down and reaches all three, since no handler stops it.
    EXPECT_EQ(pressed, (std::vector<std::string>{"red", "green", "blue"}));
}

TEST_F(OverlayTest, KeyedStateLivesWhileAFrameAsksForIt) {
    bool ask = true;
    win.set_root([&](Window& w, App&) {
        // The initial value is made only when the key has no state yet, so two frames take the
        // count from 0 to 2.
        if (ask) ++*w.keyed_state<int>("clicks", [] { return 0; });
        return div().into_any();
    });
    win.draw();
    win.refresh();
    win.draw();
    // The state exists already, so the initial 100 is not used.
    EXPECT_EQ(*win.keyed_state<int>("clicks", [] { return 100; }), 2);
    ask = false;
    // One frame that does not ask for the key is enough to drop its state.
    win.refresh();
    win.draw();
    EXPECT_EQ(win.keyed_state_count(), 0u);
}

TEST_F(OverlayTest, AnimationRunsOnTheDispatcherClock) {
    std::vector<float> seen;
    bool repeat = false;
    win.set_root([&](Window&, App&) {
        Animation a(std::chrono::milliseconds(160));
        if (repeat) a.repeating();
        return with_animation("fade", a, [&](float t) {
                   seen.push_back(t);
                   return div().id("fader").size(px(10)).opacity(t).into_any();
               })
            .into_any();
    });
    win.draw();
    EXPECT_FLOAT_EQ(seen.back(), 0);
    // The window asks for frames while the animation runs.
    for (int i = 0; i < 5; ++i) {
        // Five steps of 16 ms make 80 of the 160 ms, half way. Finding the window dirty at each
        // step shows that the frame before asked for another.
        dispatcher->advance_clock(std::chrono::milliseconds(16));
        EXPECT_TRUE(win.draw_if_dirty());
    }
    EXPECT_NEAR(seen.back(), 0.5f, 1e-4);
    // 280 ms in all is past the end, so t stops at 1 instead of going on to 1.75.
    dispatcher->advance_clock(std::chrono::milliseconds(200));
    win.draw_if_dirty();
    EXPECT_FLOAT_EQ(seen.back(), 1);
    dispatcher->advance_clock(std::chrono::milliseconds(16));
    // The frame that reached 1 asked for no more, so nothing is left to draw.
    EXPECT_FALSE(win.draw_if_dirty());

    EXPECT_FLOAT_EQ(ease_in_out(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ease_out_quint(1), 1);
    EXPECT_NEAR(pulsating_between(0.2f, 1)(0.5f), 1, 1e-5);
}

TEST(Clipboard, TextAndHtmlRoundTrip) {
    // This test makes no App, so the platform has to be set up before the clipboard is used.
    ensure_platform();
    ClipboardItem item;
    item.text = "a\tb\n1\t2";
    item.html = "<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>";
    // The offscreen platform's clipboard takes every item.
    EXPECT_TRUE(write_to_clipboard(item));
    auto back = read_from_clipboard();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, item.text);
    ASSERT_TRUE(back->html);
    // Looks for one cell instead of comparing the whole string, so markup added around the table
    // does not matter.
    EXPECT_NE(back->html->find("<td>a</td>"), std::string::npos);

    EXPECT_TRUE(write_to_clipboard({"plain ünïcode", std::nullopt, std::nullopt}));
    back = read_from_clipboard();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "plain ünïcode");
    // The table written before must be gone: a write replaces the whole item, not just the parts
    // it carries.
    EXPECT_FALSE(back->html);

    Image img(4, 3);
    img.fill(red());
    write_to_clipboard({"", std::nullopt, img});
    back = read_from_clipboard();
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->image);
    EXPECT_EQ(back->image->width(), 4);
    EXPECT_EQ(back->image->pixel(1, 1), 0xff0000ffu);

    clear_clipboard();
    EXPECT_FALSE(read_from_clipboard());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(OverlayTest, AnElementUnderAnOverlayShowsNoHoverStyle) {
    // The cell covers 0 to 100 both ways and the menu lies on its upper right quarter. The menu
    // has no background, so it is occlude() that takes the hover from the cell and not anything
    // painted over it.
    win.set_root([](Window&, App&) {
        return div()
            .size_full()
            .relative()
            .child(div().id("cell").absolute().size(px(100)).bg(red()).hover([](StyleRefiner& s) { s.bg(blue()); }))
            .child(deferred(div().id("menu").absolute().left(px(50)).top(px(0)).size(px(50)).occlude()))
            .into_any();
    });
    win.simulate_mouse_move({20, 20});
    win.draw();
    EXPECT_EQ(win.style("cell")->background, blue());
    EXPECT_EQ(win.image().pixel(20, 20), 0x0000ffffu);
    win.simulate_mouse_move({70, 20});  // over the menu
    win.draw();
    EXPECT_EQ(win.style("cell")->background, red());
    EXPECT_FALSE(win.element("cell")->hovered);
    // Read outside the menu, to see that the uncovered part of the cell went back to red too.
    EXPECT_EQ(win.image().pixel(20, 20), 0xff0000ffu);
}

}  // namespace
}  // namespace ui
