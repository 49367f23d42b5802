// Windows: root and embedded views, dirty tracking through notify, and the
// answers of the test window.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Follows a change from an entity to the drawn window. Label counts its renders and Panel embeds a
// Label as a view, so tests can tell a needed redraw from a wasted one. The fixture's set_text
// changes a label inside App::update and notifies, which marks windows showing it as dirty, and
// draw_if_dirty then renders again. The other tests query elements by id, check pixel sizes under
// scaling, and paint a live window with the raster backend.
struct Label {
    std::string text = "zero";
    int renders = 0;

    AnyElement render(Window&, Context<Label>&) {
        ++renders;
        return div().id("label").text_size(px(12)).child(text).into_any();
    }
};

struct Panel {
    // The handle shares the entity with the test, so a change made through the test's own copy
    // shows up in the panel.
    Entity<Label> inner;
    AnyElement render(Window&, Context<Panel>&) {
        return div().id("panel").flex_col().p(px(4)).child(view(inner)).into_any();
    }
};

class WindowTest : public ::testing::Test {
protected:
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {300, 100}};

    Entity<Label> label(std::string s) {
        return app.new_entity<Label>([&](Context<Label>&) { return Label{s, 0}; });
    }
    static void set_text(App& app, const Entity<Label>& l, std::string s) {
        app.update(l, [&](Label& v, Context<Label>& cx) {
            v.text = s;
            // Changing the text alone tells nobody. The notify is what makes a window showing this
            // label dirty.
            cx.notify();
        });
    }
};

TEST_F(WindowTest, RootViewRedrawsOnlyWhenDirty) {
    Entity<Label> l = label("zero");
    win.set_root_view(l);
    EXPECT_TRUE(win.draw_if_dirty());
    EXPECT_EQ(win.text("label"), "zero");
    // Nothing changed since the last draw, so the call returns false and does not render; the
    // count of 1 on the next line confirms it.
    EXPECT_FALSE(win.draw_if_dirty());
    EXPECT_EQ(l.read().renders, 1);

    Entity<Label> unrelated = label("other");
    set_text(app, unrelated, "changed");
    // The window does not show this entity, so its notify must not cost a redraw.
    EXPECT_FALSE(win.dirty());

    set_text(app, l, "one");
    EXPECT_TRUE(win.dirty());
    EXPECT_TRUE(win.draw_if_dirty());
    EXPECT_EQ(win.text("label"), "one");
    EXPECT_EQ(l.read().renders, 2);
}

TEST_F(WindowTest, EmbeddedViewNotifiesTheWindow) {
    Entity<Label> inner = label("inner");
    Entity<Panel> panel = app.new_entity<Panel>([&](Context<Panel>&) { return Panel{inner}; });
    win.set_root_view(panel);
    win.draw();
    ASSERT_TRUE(win.bounds("label"));
    // The label sits 4 from the left because of the panel's padding; a flex column adds no offset
    // of its own.
    EXPECT_FLOAT_EQ(win.bounds("label")->left(), 4);
    EXPECT_EQ(win.text("panel"), "inner");
    set_text(app, inner, "changed");
    // The root is the panel, yet the notify came from the label inside it: a window follows the
    // views it embeds as well as its root.
    EXPECT_TRUE(win.dirty());
    win.draw();
    EXPECT_EQ(win.text("panel"), "changed");
}

TEST_F(WindowTest, ResolvedStyleAndUnknownIds) {
    win.set_root([](Window&, App&) {
        return div().id("box").w(px(40)).h(px(10)).bg(hsla(0.1f, 0.5f, 0.5f, 1)).border_b(2).into_any();
    });
    win.draw();
    const Style* s = win.style("box");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->border_widths.bottom, 2);
    EXPECT_EQ(s->background, hsla(0.1f, 0.5f, 0.5f, 1));
    // An id that was not drawn gives an empty answer from each query instead of failing.
    EXPECT_EQ(win.bounds("nope"), std::nullopt);
    EXPECT_EQ(win.style("nope"), nullptr);
    EXPECT_EQ(win.text("nope"), std::nullopt);
}

TEST_F(WindowTest, ResizeAndScaleFactor) {
    TestWindow hi(app, {50, 20}, 2);
    hi.set_root([](Window&, App&) { return div().size_full().bg(black()).into_any(); });
    const Image& img = hi.draw();
    EXPECT_EQ(img.width(), 100);
    EXPECT_EQ(img.height(), 40);
    // Pixel (99, 39) is the last one of a 50 by 20 window at scale 2, so size_full covers the
    // window to its corner. The value is opaque black in RGBA order.
    EXPECT_EQ(img.pixel(99, 39), 0x000000ffu);
    hi.resize({30, 10});
    EXPECT_TRUE(hi.dirty());
    EXPECT_EQ(hi.draw().width(), 60);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(LiveWindow, RasterFallbackPaintsTheRootView) {
    ensure_platform();
    App app(make_qt_dispatcher(1));
    WindowOptions options;
    options.size = {120, 80};
    options.force_raster = true;
    std::unique_ptr<Window> window = open_window(app, options);
    EXPECT_FALSE(window_uses_opengl(*window));
    window->set_root([](Window&, App&) {
        return div().size_full().bg(rgb(0xff0000).to_hsla()).child(div().id("inner").size(px(10))).into_any();
    });
    // A live window paints from the event loop, so the test pumps events until the window is no
    // longer dirty, for up to five seconds.
    ASSERT_TRUE(pump_events_until([&] { return !window->dirty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(window->bounds("inner"), (Bounds{{0, 0}, {10, 10}}));
    Image shot = capture_window(*window);
    ASSERT_FALSE(shot.empty());
    // The point is outside the 10 by 10 child, so it shows the root's own red background.
    EXPECT_EQ(shot.pixel(60, 40), 0xff0000ffu);
}

}  // namespace
}  // namespace ui
