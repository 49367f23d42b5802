// Tooltips on the fake clock, typed drags inside the application (threshold,
// preview, drag-over style, delivery by type) and files dragged in from the
// desktop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// Checks tooltips, typed drags between elements and file drags coming from the desktop. Most tests
// feed pointer events to a TestWindow, advance the dispatcher's clock where a delay matters, and
// redraw before they look up styles, texts or bounds, since those describe a drawn frame. One test
// sends real Qt drag events to a native window instead. Drop handlers append to a shared vector,
// so its content shows which target received what.
struct Card {
    std::string name;
};

Hsla red() { return Hsla{0, 1, 0.5f, 1}; }

// The root is a row of four boxes, each 50 px wide, in a window of 300 by 100: card at x 0 to 50,
// bin at 50 to 100, numbers at 100 to 150 and files at 150 to 200. The tests therefore aim at x
// 25, 75, 125 or 175 with y 25 to hit the middle of a box.
class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        win.set_root([this](Window&, App&) {
            return div()
                .size_full()
                .flex()
                .flex_row()
                .child(div().id("card").size(px(50)).tooltip("Drag me").on_drag<Card>(Card{"A"}, [](const Card& c) {
                    // Builds the element that follows the pointer from the payload, so its text is
                    // the card's name. Its id lets a test find it in the frame.
                    return div().id("preview").size(px(20)).child(c.name).into_any();
                }))
                .child(div()
                           .id("bin")
                           .size(px(50))
                           .drag_over<Card>([](StyleRefiner& r) { r.bg(red()); })
                           .on_drop_payload<Card>([this](const Card& c, Window&, App&) { dropped.push_back("bin:" + c.name); }))
                .child(div().id("numbers").size(px(50)).on_drop_payload<int>([this](const int&, Window&, App&) {
                    // Accepts int only, so a Card released here must leave no entry.
                    dropped.push_back("numbers");
                }))
                .child(div()
                           .id("files")
                           .size(px(50))
                           .drag_over<FileDrag>([](StyleRefiner& r) { r.bg(red()); })
                           .on_drop([this](const FileDropEvent& e, Window&, App&) {
                               for (const std::string& p : e.paths) dropped.push_back("file:" + p);
                           }))
                .into_any();
        });
        // Lays the boxes out once before any test sends pointer events at their positions.
        win.draw();
    }
    // Redraws first, so the answer reflects the present drag state. An id without a style gives
    // false, and red is set by the drag_over refiners alone, so it marks an active target. Tests
    // also rely on the redraw when they read the preview afterwards.
    bool styled(const char* id) {
        win.draw();
        const Style* s = win.style(id);
        return s && s->background && *s->background == red();
    }

    // The order of these members matters: app is built from dispatcher and win from app, and they
    // are destroyed in reverse.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {300, 100}};
    std::vector<std::string> dropped;
};

TEST_F(DragTest, ATooltipShowsAfterTheDelayAndHidesOnPressOrLeave) {
    win.simulate_mouse_move({25, 25});
    // Stops 1 ms short of the delay; the next step adds that millisecond, so the tooltip must
    // appear exactly when the delay is reached.
    dispatcher->advance_clock(kTooltipDelay - 1ms);
    EXPECT_FALSE(win.tooltip());
    dispatcher->advance_clock(1ms);
    ASSERT_TRUE(win.tooltip());
    win.draw();
    EXPECT_EQ(win.text("tooltip"), "Drag me");
    win.dispatch_mouse_down({{25, 25}, MouseButton::Left, {}, 1});
    win.dispatch_mouse_up({{25, 25}, MouseButton::Left, {}, 1});
    // The press hides the tooltip and the release does not bring it back. This state changes at
    // once, while the bounds below need a redraw to disappear.
    EXPECT_FALSE(win.tooltip());
    win.draw();
    EXPECT_FALSE(win.bounds("tooltip"));
    // Leaving before the delay shows nothing; leaving a shown one hides it.
    win.simulate_mouse_move({75, 25});
    // The pointer went to x 75 first, so this is a fresh entry onto the card and the delay starts
    // again after the press above.
    win.simulate_mouse_move({25, 25});
    dispatcher->advance_clock(200ms);
    win.simulate_mouse_move({75, 25});
    // Runs the clock on after the pointer has left, to show that the wait begun 200 ms earlier was
    // dropped and does not show a late tooltip.
    dispatcher->advance_clock(1s);
    EXPECT_FALSE(win.tooltip());
    win.simulate_mouse_move({25, 25});
    dispatcher->advance_clock(kTooltipDelay);
    EXPECT_TRUE(win.tooltip());
    // The pointer leaves the window itself, so no move onto another element is there to hide the
    // tooltip.
    win.dispatch_mouse_exited();
    EXPECT_FALSE(win.tooltip());
}

TEST_F(DragTest, APayloadDraggedOntoATargetShowsTheDragOverStyleAndArrives) {
    win.simulate_mouse_move({25, 25});
    win.dispatch_mouse_down({{25, 25}, MouseButton::Left, {}, 1});
    // The pointer is 2 px right and 1 px down from the press, about 2.2 px away.
    win.dispatch_mouse_move({{27, 26}, MouseButton::Left, {}});  // under the threshold
    EXPECT_EQ(win.active_drag(), nullptr);
    // Now 50 px from the press, so the drag starts, and the same move already places the pointer
    // over the bin.
    win.dispatch_mouse_move({{75, 25}, MouseButton::Left, {}});
    ASSERT_NE(win.active_drag(), nullptr);
    // The payload is looked up by type; a non-null result shows that the drag carries a Card.
    ASSERT_NE(win.active_drag()->get<Card>(), nullptr);
    EXPECT_TRUE(styled("bin"));
    EXPECT_EQ(win.text("preview"), "A");
    EXPECT_FALSE(styled("files"));
    // The release delivers the payload and ends the drag, so the style and the preview are both
    // gone in the next frame.
    win.dispatch_mouse_up({{75, 25}, MouseButton::Left, {}, 1});
    EXPECT_EQ(dropped, (std::vector<std::string>{"bin:A"}));
    EXPECT_EQ(win.active_drag(), nullptr);
    EXPECT_FALSE(styled("bin"));
    EXPECT_FALSE(win.bounds("preview"));
}

TEST_F(DragTest, ATargetOfAnotherTypeGetsNothing) {
    win.simulate_mouse_move({25, 25});
    win.dispatch_mouse_down({{25, 25}, MouseButton::Left, {}, 1});
    // Over the numbers box, 100 px from the press: far enough for a drag, but onto a target for
    // another type.
    win.dispatch_mouse_move({{125, 25}, MouseButton::Left, {}});
    win.draw();
    win.dispatch_mouse_up({{125, 25}, MouseButton::Left, {}, 1});
    EXPECT_TRUE(dropped.empty());
    // A press and release without moving is no drag.
    win.simulate_click({25, 25});
    // Moves as far as a real drag would, but after the button was released, so the earlier press
    // must not turn into a drag.
    win.simulate_mouse_move({75, 25});
    EXPECT_EQ(win.active_drag(), nullptr);
}

TEST_F(DragTest, FilesFromTheDesktopStyleTheirTargetAndDrop) {
    // Files from outside become the active drag as well, with FileDrag as the type that drag_over
    // refers to. No press is needed first.
    win.dispatch_file_drag(FileDropEvent{{175, 25}, {"/tmp/a.csv"}});
    ASSERT_NE(win.active_drag(), nullptr);
    EXPECT_TRUE(styled("files"));
    EXPECT_FALSE(styled("bin"));
    win.dispatch_file_drop({{175, 25}, {"/tmp/a.csv"}});
    EXPECT_EQ(dropped, (std::vector<std::string>{"file:/tmp/a.csv"}));
    EXPECT_FALSE(styled("files"));
    // Dragged in and out again: no style left behind.
    win.dispatch_file_drag(FileDropEvent{{175, 25}, {"/tmp/b.csv"}});
    // An empty optional means that the files left the window without a drop, which clears the
    // active drag.
    win.dispatch_file_drag(std::nullopt);
    EXPECT_EQ(win.active_drag(), nullptr);
    EXPECT_FALSE(styled("files"));
}

// Covers the path from Qt's native events to the same drag state and drop handler that the fixture
// tests reach by direct calls.
TEST(LiveWindowDrag, FilesFromTheDesktopThroughQtsDragEvents) {
    ensure_platform();
    App app(make_qt_dispatcher(1));
    WindowOptions options;
    options.size = {100, 60};
    options.force_raster = true;
    std::unique_ptr<Window> window = open_window(app, options);
    std::vector<std::string> dropped;
    window->set_root([&](Window&, App&) {
        return div()
            .id("zone")
            .size_full()
            .drag_over<FileDrag>([](StyleRefiner& r) { r.bg(red()); })
            .on_drop([&](const FileDropEvent& e, Window&, App&) { dropped = e.paths; })
            .into_any();
    });
    // Takes the place of the fixture's draw() for a real window: the zone must be laid out before
    // the drag enters. The second capture below brings the drag-over style into the frame before
    // it is read.
    capture_window(*window);
    QWindow* native = detail::native_window(*window);
    ASSERT_NE(native, nullptr);
    // Both Qt events keep only a pointer to this object, so it has to outlive them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/data.csv")});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and its effect can be checked on the next line.
    QCoreApplication::sendEvent(native, &enter);
    ASSERT_NE(window->active_drag(), nullptr);
    ASSERT_NE(window->active_drag()->get<FileDrag>(), nullptr);
    EXPECT_EQ(window->active_drag()->get<FileDrag>()->paths, (std::vector<std::string>{"/tmp/data.csv"}));
    capture_window(*window);
    ASSERT_NE(window->style("zone"), nullptr);
    EXPECT_EQ(window->style("zone")->background, red());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &drop);
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/data.csv"}));
    EXPECT_EQ(window->active_drag(), nullptr);
}

// The row's margins put its corner at (40, 10). Pressing at (70, 16) gives a grab point of (70 -
// 40, 16 - 10) = (30, 6), relative to the element. Measured from the later move to (90, 40) it
// would be (50, 30), so the check also shows that the press position counts.
TEST(DragGrab, ThePreviewIsToldWhereTheElementWasGrabbed) {
    auto dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {300, 100}};
    std::optional<Point> grab;
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .child(div().id("row").ml(px(40)).mt(px(10)).w(px(100)).h(px(20)).on_drag_at<Card>(
                Card{"A"}, [&](const Card&, Point g) {
                    // Kept outside the builder, because the grab point is only available as its
                    // argument. The optional stays empty if no preview is ever built.
                    grab = g;
                    return div().id("chip").size(px(10)).into_any();
                }))
            .into_any();
    });
    win.draw();
    win.simulate_mouse_move({70, 16});
    win.dispatch_mouse_down({{70, 16}, MouseButton::Left, {}, 1});
    win.dispatch_mouse_move({{90, 40}, MouseButton::Left, {}});
    win.draw();
    ASSERT_TRUE(grab);
    EXPECT_FLOAT_EQ(grab->x, 30);
    EXPECT_FLOAT_EQ(grab->y, 6);
    EXPECT_TRUE(win.bounds("chip"));
}

TEST(ViewTooltip, BuiltWhenShownTakesNoPointerAndHidesOnLeaveOrPress) {
    auto dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow win{app, {300, 100}};
    int builds = 0;
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .flex_row()
            .child(div().id("button").size(px(50)).tooltip_view([&](Window&, App&) {
                ++builds;
                return div().id("tip-box").padding_x(px(8)).child("Bold").into_any();
            }))
            .child(div().id("other").size(px(50)))
            .into_any();
    });
    win.draw();
    win.simulate_mouse_move({25, 25});
    // Hovering alone must not run the builder; the content is made once the delay has passed.
    EXPECT_EQ(builds, 0);
    dispatcher->advance_clock(kTooltipDelay);
    win.draw();
    EXPECT_EQ(win.text("tip-box"), "Bold");
    // Only a lower bound, so the test does not depend on how often the view is rebuilt while it is
    // shown.
    EXPECT_GE(builds, 1);
    // The pointer moved onto the tooltip's place still counts as over the
    // element beneath: the tooltip has no hitbox of its own.
    win.dispatch_mouse_down({{25, 25}, MouseButton::Left, {}, 1});
    win.dispatch_mouse_up({{25, 25}, MouseButton::Left, {}, 1});
    win.draw();
    EXPECT_FALSE(win.bounds("tip-box"));
    // Leaves and enters again, so that the tooltip hidden by the press can be shown a second time
    // and then hidden by leaving.
    win.simulate_mouse_move({75, 25});
    win.simulate_mouse_move({25, 25});
    dispatcher->advance_clock(kTooltipDelay);
    win.draw();
    EXPECT_TRUE(win.bounds("tip-box"));
    win.simulate_mouse_move({75, 25});
    win.draw();
    EXPECT_FALSE(win.bounds("tip-box"));
}

}  // namespace
}  // namespace ui
