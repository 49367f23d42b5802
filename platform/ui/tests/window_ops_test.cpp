// Windows on the desktop, through the fake desktop of test windows: close
// requests and their handler, the closed observer, several windows and the
// quit after the last, window-manager requests, client-side decoration
// edges, size limits, rem size and scale per window; and the live window's
// close event.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Drives windows without a real desktop and checks what they ask of it, and finishes with a live
// Qt window for the native close event. The fixture gives tests an App on a test dispatcher and a
// quit handler that only counts. PromptTest builds on it with a drawn window whose content counts
// the presses and keys that reach it, so tests can tell input taken by a prompt from input passed
// through. Prompt answers come back through a receiver that is polled, not awaited.
class WindowOpsTest : public ::testing::Test {
protected:
    // The handler replaces quitting with a count, so a test can close its last window and go on
    // checking.
    void SetUp() override { set_quit_handler(app, [this] { ++quits; }); }
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    // App is built from the dispatcher, so the dispatcher has to be declared first: members are
    // initialised in declaration order.
    App app{dispatcher};
    int quits = 0;
};

TEST_F(WindowOpsTest, ACloseHandlerThatSaysNoKeepsTheWindow) {
    TestWindow win(app, {200, 100});
    std::vector<std::string> closed;
    // The subscription is held in a local so that the observer stays registered while the test
    // runs.
    Subscription sub = on_window_closed(app, [&](Window& w) { closed.push_back(w.title()); });
    win.set_title("doc");
    bool allow = false;
    int asked = 0;
    // The handler reads allow by reference, so one handler first refuses and later agrees.
    win.set_close_request_handler([&](Window&, App&) {
        ++asked;
        return allow;
    });
    EXPECT_FALSE(win.request_close());
    EXPECT_FALSE(win.closed());
    EXPECT_EQ(open_windows(app).size(), 1u);
    // A refused request leaves no trace: the window stays listed, no observer runs and nothing
    // quits.
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(quits, 0);
    allow = true;
    EXPECT_TRUE(win.request_close());
    EXPECT_TRUE(win.closed());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed, (std::vector<std::string>{"doc"}));
    EXPECT_TRUE(open_windows(app).empty());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(win.request_close());  // already closed: nothing again
    EXPECT_EQ(quits, 1);
    // Three calls to request_close leave one Close in the log. The refused one and the one made
    // after closing never reached the desktop.
    EXPECT_EQ(win.requests(), (std::vector<WindowRequest>{WindowRequest::Close}));
}

TEST_F(WindowOpsTest, ClosingTheLastOfSeveralWindowsQuits) {
    auto a = std::make_unique<TestWindow>(app, Size{100, 100});
    auto b = std::make_unique<TestWindow>(app, Size{100, 100});
    auto c = std::make_unique<TestWindow>(app, Size{100, 100});
    // The list follows creation order, and closing the middle window keeps the order of the
    // others.
    EXPECT_EQ(open_windows(app), (std::vector<Window*>{a.get(), b.get(), c.get()}));
    b->request_close();
    EXPECT_EQ(open_windows(app), (std::vector<Window*>{a.get(), c.get()}));
    c.reset();  // dropped without a close: just gone
    // One window is still open at this point. The quit comes only when that one is closed by
    // request.
    EXPECT_EQ(quits, 0);
    a->request_close();
    EXPECT_EQ(quits, 1);
}

TEST_F(WindowOpsTest, RequestsReachTheDesktopAndTheStateFollows) {
    TestWindow win(app, {200, 100});
    win.toggle_maximize();
    EXPECT_TRUE(win.state().maximized);
    // The same call gives a different request depending on the state: Maximize on a normal window,
    // Restore on a maximised one. Fullscreen works the same way with its enter and exit requests.
    win.toggle_maximize();
    EXPECT_FALSE(win.state().maximized);
    win.toggle_fullscreen();
    EXPECT_TRUE(win.state().fullscreen);
    win.toggle_fullscreen();
    win.minimize();
    EXPECT_TRUE(win.state().minimized);
    win.activate();
    EXPECT_FALSE(win.state().minimized);
    EXPECT_TRUE(win.state().active);
    win.start_move();
    // The log pins both the kind and the order of the requests, one for each call above.
    EXPECT_EQ(win.requests(),
              (std::vector<WindowRequest>{WindowRequest::Maximize, WindowRequest::Restore, WindowRequest::EnterFullscreen,
                                          WindowRequest::ExitFullscreen, WindowRequest::Minimize,
                                          WindowRequest::Activate, WindowRequest::StartMove}));
}

TEST_F(WindowOpsTest, ACustomTitleBarMovesTheWindowAndItsEdgesResizeIt) {
    TestWindow win(app, {300, 200});
    // The resize border is 6 wide, which decides the expected edges below. Point (2, 2) is within
    // 6 of both left and top and so is a corner, while (150, 1) is near the top alone.
    win.set_client_decorations(true, 6);
    int pressed = 0;
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { ++pressed; })
            .child(div().id("titlebar").w_full().h(px(30)).on_mouse_down(MouseButton::Left,
                                                                        [](const MouseDownEvent&, Window& w, App&) {
                                                                            w.start_move();
                                                                            // Without this the press would go on to the root's
                                                                            // handler and count in pressed, which the click on
                                                                            // the title bar must not do.
                                                                            w.stop_propagation();
                                                                        }))
            .into_any();
    });
    win.draw();
    struct Case {
        Point p;
        std::optional<ResizeEdge> edge;
    } cases[] = {
        {{2, 2}, ResizeEdge::TopLeft},    {{150, 1}, ResizeEdge::Top},         {{299, 100}, ResizeEdge::Right},
        {{298, 198}, ResizeEdge::BottomRight}, {{0, 100}, ResizeEdge::Left}, {{150, 100}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(win.resize_edge_at(c.p), c.edge) << c.p.x << "," << c.p.y;
    // At y = 1 the point lies over the title bar as well as the top edge. The edge wins: a resize
    // starts and the content sees no press.
    win.simulate_click({150, 1});
    EXPECT_EQ(win.requests().back(), WindowRequest::StartResize);
    EXPECT_EQ(pressed, 0);
    win.simulate_click({150, 15});
    EXPECT_EQ(win.requests().back(), WindowRequest::StartMove);
    win.simulate_click({150, 100});
    // Only the click at y = 100 counts. The one at y = 15 landed in the 30 high title bar, which
    // started a move and stopped the event.
    EXPECT_EQ(pressed, 1);
    // A maximised window has no edges to resize by.
    win.toggle_maximize();
    EXPECT_FALSE(win.resize_edge_at({0, 100}));
    // The same spot was the left edge before maximising. Now the press goes through to the content
    // and raises the count to 2.
    win.simulate_click({0, 100});
    EXPECT_EQ(pressed, 2);
}

TEST_F(WindowOpsTest, SizeLimitsRemSizeAndScalePerWindow) {
    TestWindow a(app, {300, 200}, 2);
    TestWindow b(app, {300, 200}, 1);
    a.set_size_limits(Size{200, 150}, Size{800, 600});
    // Each axis is clamped by itself: width 100 rises to the minimum of 200, height 1000 falls to
    // the maximum of 600.
    a.resize({100, 1000});
    EXPECT_EQ(a.viewport_size(), (Size{200, 600}));
    a.set_rem_size(20);
    EXPECT_FLOAT_EQ(a.rem_size(), 20);
    // Window b keeps the default of 16, so the rem size belongs to the window and not to the App.
    EXPECT_FLOAT_EQ(b.rem_size(), 16);
    EXPECT_FLOAT_EQ(a.scale_factor(), 2);
    EXPECT_FLOAT_EQ(b.scale_factor(), 1);
    // The image is in device pixels: 200 wide after the clamp, times the scale of 2.
    EXPECT_EQ(a.draw().width(), 400);
}

TEST(LiveWindowClose, TheDesktopsCloseEventAsksTheHandler) {
    ensure_platform();
    App app(make_qt_dispatcher(1));
    int quits = 0;
    set_quit_handler(app, [&] { ++quits; });
    WindowOptions options;
    options.size = {120, 80};
    options.min_size = Size{100, 60};
    options.frameless = true;
    options.force_raster = true;
    std::unique_ptr<Window> window = open_window(app, options);
    EXPECT_TRUE(window->client_decorations());
    QWindow* native = detail::native_window(*window);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(native->minimumSize(), QSize(100, 60));
    bool allow = false;
    window->set_close_request_handler([&](Window&, App&) { return allow; });
    QCloseEvent keep;
    // sendEvent delivers the event before it returns, so the handler's refusal can be checked on
    // the next line without running an event loop.
    QCoreApplication::sendEvent(native, &keep);
    EXPECT_FALSE(window->closed());
    EXPECT_TRUE(native->isVisible());
    allow = true;
    // A second event object keeps the accepted flag left on the first one out of this attempt.
    QCloseEvent close;
    QCoreApplication::sendEvent(native, &close);
    EXPECT_TRUE(window->closed());
    EXPECT_FALSE(native->isVisible());
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

class PromptTest : public WindowOpsTest {
protected:
    void SetUp() override {
        // The base SetUp installs the counting quit handler and has to be called by hand, because
        // this override hides it.
        WindowOpsTest::SetUp();
        win.set_root([this](Window&, App&) {
            return div()
                .size_full()
                .on_mouse_down(MouseButton::Left, [this](const MouseDownEvent&, Window&, App&) { ++content_presses; })
                .on_key_down([this](const KeyDownEvent&, Window&, App&) { ++content_keys; })
                .into_any();
        });
        // A drawn root means its handlers are in place before a prompt opens, so counters that
        // stay at zero show that the prompt held the input back.
        win.draw();
    }
    // Polls instead of suspending: await_resume is called only once await_ready says a result is
    // there. An empty result means either no answer yet or a prompt that went away, so tests that
    // care check await_ready themselves.
    static std::optional<size_t> answer(OneshotReceiver<size_t>& rx) {
        if (!rx.await_ready()) return std::nullopt;
        return rx.await_resume();
    }
    // Uses the base fixture's app, which is already built when this member is initialised.
    TestWindow win{app, {400, 300}};
    int content_presses = 0, content_keys = 0;
};

TEST_F(PromptTest, TheAnswerArrivesThroughTheReceiverAndEscapeCancels) {
    struct Case {
        std::vector<std::string> buttons;
        std::optional<size_t> cancel;
        size_t want;
    } cases[] = {
        {{"Save", "Don't Save", "Cancel"}, std::nullopt, 2},
        {{"Cancel", "Delete"}, std::nullopt, 0},
        {{"Retry", "Give Up"}, std::nullopt, 1},
        {{"Keep", "Discard", "Back"}, 2, 2},
    };
    for (const Case& c : cases) {
        OneshotReceiver<size_t> rx = win.prompt({PromptLevel::Warning, "Unsaved changes", "Save them?", c.buttons, c.cancel});
        win.draw();
        EXPECT_FALSE(rx.await_ready());
        ASSERT_TRUE(win.simulate_keystrokes("escape"));
        EXPECT_EQ(answer(rx), c.want);
        EXPECT_EQ(win.active_prompt(), nullptr);
    }
    // The counter runs across the whole loop, so no escape from any case leaked to the content.
    EXPECT_EQ(content_keys, 0);
}

// A user on the keyboard reaches every button: Tab and Right step forward,
// Shift+Tab and Left back, both wrapping, and Enter answers the button drawn
// highlighted. "Don't Save" is one Tab away.
TEST_F(PromptTest, TabAndArrowsMoveTheHighlightThatEnterAnswers) {
    struct Case {
        const char* keys;
        size_t want;
    } cases[] = {
        {"enter", 0},
        {"tab enter", 1},
        {"tab tab enter", 2},
        {"tab tab tab enter", 0},
        {"shift-tab enter", 2},
        {"right right left enter", 1},
        {"left enter", 2},
        {"tab ctrl-tab enter", 1},
    };
    for (const Case& c : cases) {
        OneshotReceiver<size_t> rx = win.prompt({PromptLevel::Warning, "Unsaved changes", std::nullopt,
                                                 {"Save", "Don't Save", "Cancel"}, std::nullopt});
        win.draw();
        ASSERT_TRUE(win.simulate_keystrokes(c.keys)) << c.keys;
        EXPECT_EQ(answer(rx), c.want) << c.keys;
        EXPECT_EQ(win.active_prompt(), nullptr) << c.keys;
    }
    // The highlight is what the user sees: the chosen button is the blue one.
    OneshotReceiver<size_t> rx = win.prompt({PromptLevel::Info, "Replace?", std::nullopt, {"Replace", "Keep Both", "Cancel"}, std::nullopt});
    win.draw();
    auto blue = [&](size_t i) {
        const auto b = win.bounds("prompt-button-" + std::to_string(i));
        EXPECT_TRUE(b);
        // Samples a point 5 pixels in from the left edge at mid height, which tests the button's
        // fill and stays clear of a centred label.
        const uint32_t px = win.image().pixel(static_cast<int>(b->left()) + 5, static_cast<int>(b->center().y));
        // #3b82f6 give or take rounding; the others are white.
        return (px >> 24) < 0x50 && ((px >> 8) & 0xff) > 0xe0;
    };
    EXPECT_TRUE(blue(0));
    EXPECT_FALSE(blue(1));
    win.simulate_keystrokes("tab");
    // The colours are read from the drawn image, so the moved highlight shows only after another
    // draw.
    win.draw();
    EXPECT_EQ(win.prompt_highlight(), 1u);
    EXPECT_FALSE(blue(0));
    EXPECT_TRUE(blue(1));
    win.simulate_keystrokes("escape");
    // Escape answers 2, the "Cancel" button, although the highlight stands on 1: cancelling
    // ignores the highlight.
    EXPECT_EQ(answer(rx), 2u);
    EXPECT_EQ(content_keys, 0);
}

TEST_F(PromptTest, ButtonsInOrderAndTheContentGetsNoInput) {
    OneshotReceiver<size_t> rx = win.prompt({PromptLevel::Info, "Replace the file?", std::nullopt, {"Replace", "Keep Both", "Cancel"}, std::nullopt});
    win.draw();
    auto b0 = win.bounds("prompt-button-0"), b1 = win.bounds("prompt-button-1"), b2 = win.bounds("prompt-button-2");
    ASSERT_TRUE(b0 && b1 && b2);
    EXPECT_LT(b0->left(), b1->left());
    EXPECT_LT(b1->left(), b2->left());
    EXPECT_EQ(win.text("prompt-button-1"), "Keep Both");
    win.simulate_click({5, 5});  // outside the card: the content sees nothing
    win.simulate_keystrokes("a");
    EXPECT_EQ(content_presses, 0);
    EXPECT_EQ(content_keys, 0);
    win.simulate_click(b1->center());
    // A click answers with the index of the button hit, here 1, whatever the highlight was.
    EXPECT_EQ(answer(rx), 1u);
    win.draw();
    win.simulate_click({5, 5});
    // The same click that was swallowed while the prompt was open now reaches the content, so the
    // block ends with the answer.
    EXPECT_EQ(content_presses, 1);
}

TEST_F(PromptTest, ASecondPromptWaitsItsTurn) {
    OneshotReceiver<size_t> first = win.prompt({PromptLevel::Info, "First", std::nullopt, {"OK", "Cancel"}, std::nullopt});
    // This prompt passes no buttons. It is shown with a single "OK", which is also what escape
    // answers, index 0.
    OneshotReceiver<size_t> second = win.prompt({PromptLevel::Critical, "Second", std::nullopt, {}, std::nullopt});
    win.draw();
    ASSERT_NE(win.active_prompt(), nullptr);
    EXPECT_EQ(win.active_prompt()->message, "First");
    // The count includes the prompt on show as well as the one waiting.
    EXPECT_EQ(win.pending_prompts(), 2u);
    win.simulate_keystrokes("enter");
    EXPECT_EQ(answer(first), 0u);
    // One enter answers one prompt. The key must not carry over to the next in the queue.
    EXPECT_FALSE(second.await_ready());
    win.draw();
    EXPECT_EQ(win.active_prompt()->message, "Second");
    EXPECT_EQ(win.text("prompt-button-0"), "OK");
    win.simulate_keystrokes("escape");
    EXPECT_EQ(answer(second), 0u);
}

TEST_F(PromptTest, APromptOfAWindowThatGoesAwayIsNeverAnswered) {
    auto other = std::make_unique<TestWindow>(app, Size{100, 100});
    OneshotReceiver<size_t> rx = other->prompt({PromptLevel::Info, "Gone", std::nullopt, {"OK"}, std::nullopt});
    other.reset();
    // The receiver becomes ready with an empty result, so a waiting caller is released instead of
    // hanging. Readiness is checked apart from the value because answer() would return empty in
    // both cases.
    ASSERT_TRUE(rx.await_ready());
    EXPECT_FALSE(rx.await_resume());
}

}  // namespace
}  // namespace ui
