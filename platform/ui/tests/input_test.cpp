// Input dispatch: key order along the focus path, actions and bindings,
// focus, mouse phases, outside listeners, occlusion, hover and clicks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/detail/qt_input.h"
#include "platform/ui/element.h"
#include "platform/ui/keystroke.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Sends keys, mouse presses, wheel steps and drops into windows and compares what the listeners
// report with an expected order. Tests on the InputTest fixture set a root, draw it, and then
// focus or click, because focus paths, hitboxes and input handlers come from a drawn frame. Their
// listeners append to a shared log, so one comparison checks both who ran and in what order. The
// LiveWindowInput tests send real Qt events to a native window and draw through capture_window
// instead. Typed text is collected in strings through small input handlers such as TextSink.
struct TextSink final : InputHandler {
    std::string* out;
    explicit TextSink(std::string* o) : out(o) {}
    void insert_text(std::string_view t, Window&, App&) override { *out += t; }
};

// Registers the input handler of a focused text field while it paints.
AnyElement text_field(const FocusHandle& focus, std::string* typed) {
    // Only the first callback matters: it runs within a frame and registers the handler for
    // `focus`. The int is the value a canvas hands to its second callback, and nothing here needs
    // one. `typed` is a bare pointer and must outlive the frames that use it.
    return canvas<int>(
               [focus, typed](const Bounds&, FrameCx& cx) {
                   cx.handle_input(focus, std::make_shared<TextSink>(typed));
                   return 0;
               },
               [](const Bounds&, int&, FrameCx&) {})
        .into_any();
}

class InputTest : public ::testing::Test {
protected:
    // The dispatcher, the app and the window each need the one before, so their declaration order
    // is also their construction order.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    // The size matters to tests that reason in coordinates, such as the hit-testing scan that
    // treats 400 by 300 as the window's edge.
    TestWindow win{app, {400, 300}};
    std::vector<std::string> log;

    // Without a context the binding applies wherever the focus is. A binding that does not parse
    // fails the test with its message, but the assertion leaves only this helper, not the calling
    // test.
    void bind(const char* keys, const char* action, std::optional<std::string> ctx = std::nullopt) {
        auto b = KeyBinding::make(keys, Action(action), ctx);
        ASSERT_TRUE(b) << b.message();
        app.keymap().add(std::move(*b));
    }
    // Builds a listener that logs "who:stroke", for example "grid:x". With `stop` it also ends the
    // dispatch, after logging, so the listener that stopped a key still appears in the log.
    Listener<KeyDownEvent> note_key(std::string who, bool stop = false) {
        return [this, who, stop](const KeyDownEvent& e, Window& w, App&) {
            log.push_back(who + ":" + keystroke_text(e.keystroke));
            if (stop) w.stop_propagation();
        };
    }
    // Logs "who:action", which sets an element's own handler apart from the "global:" entries of
    // app-wide ones.
    ActionListener note_action(std::string who) {
        return [this, who](const Action& a, Window&, App&) { log.push_back(who + ":" + a.name()); };
    }
};

// ---- Keys

struct GridScene {
    FocusHandle grid;
    FocusHandle dropdown;
    // Read while the root is built, so a change takes effect at the next draw and not before.
    bool dropdown_open = false;
};

TEST_F(InputTest, TabGoesToAnOpenDropdownElseToTheGridBinding) {
    bind("tab", "datatable::TableTab", "DataTable");
    bind("shift-tab", "datatable::TableTabPrev", "DataTable");
    GridScene s{app.focus_handle(), app.focus_handle()};
    win.set_root([&](Window&, App&) {
        // Kept as a named Div because the dropdown is added to it only when open, after the rest
        // of the chain.
        Div grid = div();
        grid.id("data-table")
            .size_full()
            .key_context("DataTable")
            .track_focus(s.grid)
            .on_action("datatable::TableTab", note_action("grid"))
            .on_action("datatable::TableTabPrev", note_action("grid"));
        // The dropdown floats above the grid but sits inside it on the
        // focus path.
        if (s.dropdown_open)
            grid.child(deferred(anchored().position({40, 40}).child(
                div()
                    .id("dropdown")
                    .w(px(80))
                    .h(px(60))
                    .track_focus(s.dropdown)
                    .on_key_down([&](const KeyDownEvent& e, Window& w, App&) {
                        // Takes the plain Tab alone. Any other key, Shift-Tab included, returns
                        // without being stopped and so goes on to the grid's bindings.
                        if (e.keystroke.key != "tab" || e.keystroke.modifiers.any()) return;
                        log.push_back("dropdown:accept");
                        s.dropdown_open = false;
                        // Moves the focus back before the next draw removes the dropdown, so the
                        // keyboard is never left on an element that is gone.
                        w.focus(s.grid);
                        // Key listeners run before bindings. Left unstopped, the same Tab would
                        // also fire the grid's TableTab.
                        w.stop_propagation();
                    }))));
        return div().id("root").size_full().child(std::move(grid)).into_any();
    });
    s.dropdown_open = true;
    win.draw();
    win.focus(s.dropdown);
    // The path runs from the outermost element inward. Deferred drawing lifts the dropdown above
    // the grid but does not take it out of the grid's subtree.
    EXPECT_EQ(win.focus_path(), (std::vector<FocusId>{s.grid.id(), s.dropdown.id()}));
    // Shift-Tab is not the dropdown's: it reaches the grid's binding.
    EXPECT_TRUE(win.simulate_keystrokes("shift-tab"));
    EXPECT_TRUE(win.simulate_keystrokes("tab"));
    win.draw();
    EXPECT_FALSE(win.bounds("dropdown"));
    // With the dropdown gone and the grid focused, the same key now reaches the binding.
    EXPECT_TRUE(win.simulate_keystrokes("tab"));
    EXPECT_EQ(log, (std::vector<std::string>{"grid:datatable::TableTabPrev", "dropdown:accept",
                                             "grid:datatable::TableTab"}));
    // Without the grid's context on the focus path the binding is silent.
    log.clear();
    win.blur();
    win.simulate_keystrokes("tab");
    EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, AKeyContextThatDoesNotParseDeclaresNone) {
    bind("tab", "datatable::TableTab", "DataTable");
    FocusHandle f = app.focus_handle();
    // An app-wide handler, so the log shows whether the binding matched without an action listener
    // on the element.
    auto sub = app.on_action("datatable::TableTab", [&](const Action&, App&) { log.push_back("tab"); });
    // Captured by reference: the root reads this pointer anew in each render, so assigning another
    // string changes the context of the next frame.
    const char* context = "DataTable!";
    win.set_root([&](Window&, App&) { return div().size_full().key_context(context).track_focus(f).into_any(); });
    win.draw();
    win.focus(f);
    win.simulate_keystrokes("tab");
    // The bad string yields no context at all, not the part of it that looks valid, so the
    // DataTable binding cannot match.
    EXPECT_TRUE(win.context_stack().empty());
    EXPECT_TRUE(log.empty());
    context = "DataTable mode=edit";
    // The window cannot see that a captured local changed, so the test asks for a new render
    // itself.
    win.refresh();
    win.draw();
    win.simulate_keystrokes("tab");
    EXPECT_EQ(log, std::vector<std::string>{"tab"});
    // The lookup follows the current focus path as well: the binding is found now that DataTable
    // is on it.
    EXPECT_EQ(win.bindings_for_action(Action("datatable::TableTab")).size(), 1u);
}

struct FormScene {
    FocusHandle input;
    std::string typed;
    bool root_stops = false;
};

// Nests root, dialog and field, with the focus on the field. Root and field listen in both phases
// and the dialog only in the bubble phase, so the log shows the whole way of a key down and back
// up.
class KeyOrderTest : public InputTest {
protected:
    FormScene s;
    void SetUp() override {
        // The handle must exist before the first draw, because the root's elements are built
        // around it.
        s.input = app.focus_handle();
        bind("backspace", "input::Backspace", "Input");
        win.set_root([this](Window&, App&) {
            return div()
                .id("root")
                .size_full()
                .capture_key_down([this](const KeyDownEvent& e, Window& w, App&) {
                    log.push_back("root-capture:" + keystroke_text(e.keystroke));
                    // The root's capture listener is the first to hear a key, so stopping here
                    // ends the key before the field, the bindings or the typing see it.
                    if (s.root_stops) w.stop_propagation();
                })
                .on_key_down(note_key("root-bubble"))
                .child(div()
                           .id("dialog")
                           .on_key_down(note_key("dialog-bubble"))
                           .child(div()
                                      .id("field")
                                      .key_context("Input")
                                      .track_focus(s.input)
                                      .capture_key_down(note_key("field-capture"))
                                      .on_key_down(note_key("field-bubble"))
                                      .on_action("input::Backspace", note_action("field"))
                                      .child(text_field(s.input, &s.typed))))
                .into_any();
        });
        win.draw();
        win.focus(s.input);
    }
};

TEST_F(KeyOrderTest, CaptureRootToFocusThenBubbleThenBindingsThenTyping) {
    // Shift-A matches no binding, so after its five listeners it is typed as "A". Backspace makes
    // the same five stops and then fires the field's action, adding nothing to the typed text.
    win.simulate_keystrokes("shift-a backspace");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "root-capture:shift-a", "field-capture:shift-a", "field-bubble:shift-a",
                       "dialog-bubble:shift-a", "root-bubble:shift-a",
                       "root-capture:backspace", "field-capture:backspace", "field-bubble:backspace",
                       "dialog-bubble:backspace", "root-bubble:backspace", "field:input::Backspace"}));
    EXPECT_EQ(s.typed, "A");
    // The root's listener fires while focus is in the text input.
    log.clear();
    win.simulate_input("hi there");
    EXPECT_EQ(s.typed, "Ahi there");
    // The input holds a single space, sent as a key named "space", so exactly one such entry is
    // expected among those of the letters.
    EXPECT_EQ(std::count(log.begin(), log.end(), "root-bubble:space"), 1);
}

TEST_F(KeyOrderTest, AStoppedKeyNeitherReachesBindingsNorTypes) {
    s.root_stops = true;
    win.simulate_keystrokes("backspace x");
    // One entry for each key: no bubble listener ran, the bound Backspace gave no action, and x
    // was not typed.
    EXPECT_EQ(log, (std::vector<std::string>{"root-capture:backspace", "root-capture:x"}));
    EXPECT_EQ(s.typed, "");
}

TEST_F(KeyOrderTest, ControlKeysDoNotType) {
    win.simulate_keystrokes("ctrl-a cmd-b alt-c");
    // Ctrl and Cmd turn a letter into a command even when nothing is bound to it, while Alt leaves
    // it typing, so only the c arrives.
    EXPECT_EQ(s.typed, "c");
}

TEST_F(InputTest, ActionsQueueUntilTheEventEndsThenGlobalHandlersRun) {
    FocusHandle f = app.focus_handle();
    // Captured by reference, so the same rendered handler changes its behaviour between the two
    // halves of the test.
    bool propagate = false;
    auto sub = app.on_action("zorbel::SaveProject", [&](const Action& a, App&) { log.push_back("global:" + a.name()); });
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .on_action("zorbel::SaveProject", [&](const Action&, Window& w, App&) {
                log.push_back("root:save");
                // An element's action handler ends the action unless it calls propagate, so the
                // global handler stays silent while this is false.
                if (propagate) w.propagate();
            })
            .child(div().track_focus(f).on_key_down([&](const KeyDownEvent&, Window& w, App&) {
                // Queued rather than run on the spot: "listener-done" is logged before
                // "root:save", so a listener always finishes before its action begins.
                w.dispatch_action(Action("zorbel::SaveProject"));
                log.push_back("listener-done");
            }))
            .into_any();
    });
    win.draw();
    win.focus(f);
    win.simulate_keystrokes("z");
    EXPECT_EQ(log, (std::vector<std::string>{"listener-done", "root:save"}));
    log.clear();
    propagate = true;
    // Outside an event there is nothing to wait for; the handlers have run by the time the call
    // returns.
    win.dispatch_action(Action("zorbel::SaveProject"));
    EXPECT_EQ(log, (std::vector<std::string>{"root:save", "global:zorbel::SaveProject"}));
    // Nothing focused: the path is the window root.
    log.clear();
    win.blur();
    win.dispatch_action(Action("zorbel::SaveProject"));
    EXPECT_EQ(log, (std::vector<std::string>{"root:save", "global:zorbel::SaveProject"}));
}

TEST_F(InputTest, MultiStrokeBindingsWaitForTheirSecondStroke) {
    bind("ctrl-k ctrl-s", "a::SaveAll");
    auto sub = app.on_action("a::SaveAll", [&](const Action&, App&) { log.push_back("save-all"); });
    win.set_root([](Window&, App&) { return div().size_full().into_any(); });
    win.draw();
    win.simulate_keystrokes("ctrl-k");
    // The first stroke matches only the start of the binding, so the window holds it back and
    // waits.
    EXPECT_EQ(win.pending_keystrokes().size(), 1u);
    win.simulate_keystrokes("ctrl-s");
    EXPECT_EQ(log, std::vector<std::string>{"save-all"});
    // The prefix lapses after a second.
    win.simulate_keystrokes("ctrl-k");
    // The 1500 ms pass the one-second limit and the held prefix is dropped. The Ctrl-S that
    // follows then stands alone and matches nothing, which keeps the log at one entry.
    dispatcher->advance_clock(std::chrono::milliseconds(1500));
    win.simulate_keystrokes("ctrl-s");
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(InputTest, FocusPathWatchersAndTabOrder) {
    FocusHandle outer = app.focus_handle(), a = app.focus_handle(), b = app.focus_handle();
    // Element a comes first in the tree but gets the higher index, so the order found below can
    // only come from the indexes.
    a.tab_stop(true).tab_index(2);
    b.tab_stop(true).tab_index(1);
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .child(div().track_focus(outer).child(div().id("a").track_focus(a)).child(div().id("b").track_focus(b)))
            .into_any();
    });
    win.draw();
    // The returned subscriptions are kept in locals so that the watchers stay registered through
    // the focus changes below.
    auto in = win.on_focus_in(outer, [&](Window&, App&) { log.push_back("outer-in"); });
    auto out = win.on_focus_out(outer, [&](Window&, App&) { log.push_back("outer-out"); });
    auto a_out = win.on_focus_out(a, [&](Window&, App&) { log.push_back("a-out"); });
    // Focusing a also enters `outer`, since a lies inside it; an element counts as entered when
    // the focus reaches any of its descendants.
    win.focus(a);
    EXPECT_EQ(win.focus_path(), (std::vector<FocusId>{outer.id(), a.id()}));
    EXPECT_TRUE(outer.contains_focused(win));
    EXPECT_FALSE(outer.is_focused(win));
    // Moves within `outer`, so only a's own watcher fires. The blur after it leaves `outer` and
    // gives the last entry.
    win.focus(b);
    win.blur();
    EXPECT_EQ(log, (std::vector<std::string>{"outer-in", "a-out", "outer-out"}));
    // Tab stops in tab-index order: b (1), then a (2), wrapping.
    win.focus_next();
    // With nothing focused, the first step goes to the lowest index.
    EXPECT_TRUE(b.is_focused(win));
    win.focus_next();
    EXPECT_TRUE(a.is_focused(win));
    win.focus_next();
    EXPECT_TRUE(b.is_focused(win));
    win.focus_prev();
    // Stepping back from b, the first stop, wraps round to a, the last.
    EXPECT_TRUE(a.is_focused(win));
}

// The keyboard is never left with an element nobody sees: a focus that the
// next frame does not draw goes back to the grid, and keys from a focus
// whose element left the tree reach the default focus.
TEST_F(InputTest, AFocusThatIsNotDrawnGivesTheKeyboardBack) {
    // As the grid does: the input handler is registered while focused.
    const auto field = [](const FocusHandle& focus, std::string* out) {
        return canvas<int>(
                   [focus, out](const Bounds&, FrameCx& cx) {
                       // Unlike text_field, this registers only when the element is focused at the
                       // time of the frame. After the focus moves, one more draw is needed before
                       // typed text arrives.
                       if (focus.is_focused(cx.window())) cx.handle_input(focus, std::make_shared<TextSink>(out));
                       return 0;
                   },
                   [](const Bounds&, int&, FrameCx&) {})
            .into_any();
    };
    FocusHandle grid = app.focus_handle(), find = app.focus_handle(), panel = app.focus_handle();
    std::string typed, panel_typed;
    bool show_panel = true, name_default = false;
    win.set_root([&](Window& w, App&) {
        // The default focus is named during rendering. It stays off in the first half, where the
        // grid has to get the focus back without it.
        if (name_default) w.set_default_focus(grid);
        Div root = div().size_full();
        root.child(div().id("grid").track_focus(grid).on_key_down(note_key("grid")).child(field(grid, &typed)));
        if (show_panel) root.child(div().id("panel").track_focus(panel).child(field(panel, &panel_typed)));
        return root.into_any();
    });
    win.draw();
    win.focus(grid);
    // Draws the grid while it holds the focus, which makes it the last focus seen on screen and so
    // the one to return to.
    win.draw();
    // `find` is never drawn: the frame gives the focus back to the grid,
    // which takes the typing again.
    win.focus(find);
    EXPECT_EQ(win.focused(), find.id()) << "until a frame is drawn";
    win.draw();
    EXPECT_EQ(win.focused(), grid.id());
    // The previous draw moved the focus to the grid; this one registers the grid's input handler,
    // without which "ab" would go nowhere.
    win.draw();
    win.simulate_input("ab");
    EXPECT_EQ(typed, "ab");
    // A focused panel that stops being drawn: its keys go to the default
    // focus at once, and the next frame moves the focus there.
    name_default = true;
    win.focus(panel);
    // The panel has to be drawn with the focus once, so that its later absence is a loss and not a
    // focus that was never shown.
    win.draw();
    ASSERT_EQ(win.focused(), panel.id());
    show_panel = false;
    win.draw();
    EXPECT_EQ(win.focused(), grid.id());
    win.draw();
    log.clear();
    // The key must show up in both places: the grid's listener logs it and the grid's text grows
    // from "ab" to "abx", while the panel receives nothing.
    win.simulate_keystrokes("x");
    EXPECT_EQ(log, std::vector<std::string>{"grid:x"});
    EXPECT_EQ(typed, "abx");
    EXPECT_EQ(panel_typed, "");
}

TEST(QtInput, KeyEventsConvertToBindingKeys) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* stroke;
        // What the key should type. No value means that it is a command or a named key, even where
        // Qt supplies a text for it.
        std::optional<std::string> typed;
    } cases[] = {
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "shift-tab", std::nullopt},
        {Qt::Key_Backtab, Qt::NoModifier, "", "shift-tab", std::nullopt},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "tab", std::nullopt},
        {Qt::Key_A, Qt::ShiftModifier, "A", "shift-a", "A"},
        {Qt::Key_S, Qt::ControlModifier, "\x13", "ctrl-s", std::nullopt},
        {Qt::Key_Comma, Qt::ControlModifier, ",", "ctrl-,", std::nullopt},
        {Qt::Key_PageDown, Qt::NoModifier, "", "pagedown", std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, "\r", "enter", std::nullopt},
        {Qt::Key_F12, Qt::AltModifier, "", "alt-f12", std::nullopt},
        {Qt::Key_Space, Qt::NoModifier, " ", "space", " "},
        {Qt::Key_Adiaeresis, Qt::NoModifier, "ä", "ä", "ä"},
        {Qt::Key_Escape, Qt::MetaModifier, "", "super-escape", std::nullopt},
    };
    for (const Case& c : cases) {
        // Backtab becomes "shift-tab" with or without the Shift flag. Tab and Return carry "\t"
        // and "\r" yet type nothing. Ctrl with a comma types nothing either, although its text is
        // printable, because the modifier decides.
        Keystroke k = detail::keystroke_from_qt(c.key, c.mods, QString::fromUtf8(c.text));
        EXPECT_EQ(keystroke_text(k), c.stroke);
        EXPECT_EQ(k.typed_text(), c.typed) << c.stroke;
    }
    // A modifier pressed alone has no key name, so it cannot be taken for a stroke of its own.
    EXPECT_TRUE(detail::keystroke_from_qt(Qt::Key_Shift, Qt::ShiftModifier, "").key.empty());
}

TEST(LiveWindowInput, QtBacktabReachesTheShiftTabBinding) {
    ensure_platform();
    App app(make_qt_dispatcher(1));
    app.keymap().add(*KeyBinding::make("shift-tab", Action("datatable::TableTabPrev"), "DataTable"));
    app.keymap().add(*KeyBinding::make("tab", Action("datatable::TableTab"), "DataTable"));
    WindowOptions options;
    options.size = {120, 80};
    options.force_raster = true;
    std::unique_ptr<Window> window = open_window(app, options);
    FocusHandle grid = app.focus_handle();
    std::vector<std::string> got;
    window->set_root([&](Window&, App&) {
        return div()
            .size_full()
            .key_context("DataTable")
            .track_focus(grid)
            .on_action("datatable::TableTab", [&](const Action& a, Window&, App&) { got.push_back(a.name()); })
            .on_action("datatable::TableTabPrev", [&](const Action& a, Window&, App&) { got.push_back(a.name()); })
            .into_any();
    });
    capture_window(*window);  // draws a frame
    window->focus(grid);
    QWindow* native = detail::native_window(*window);
    ASSERT_NE(native, nullptr);
    // Qt reports Shift with Tab as the separate key Backtab, so the window has to turn it back
    // into "shift-tab" for the binding to match.
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and `got` can be read straight afterwards.
    QCoreApplication::sendEvent(native, &backtab);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QCoreApplication::sendEvent(native, &tab);
    EXPECT_EQ(got, (std::vector<std::string>{"datatable::TableTabPrev", "datatable::TableTab"}));
}

TEST(LiveWindowInput, QtMouseAndWheelEventsReachListeners) {
    ensure_platform();
    App app(make_qt_dispatcher(1));
    WindowOptions options;
    options.size = {200, 100};
    options.force_raster = true;
    std::unique_ptr<Window> window = open_window(app, options);
    ScrollHandle scroll;
    std::vector<std::string> got;
    window->set_root([&](Window&, App&) {
        Div content = div();
        content.flex_col();
        // A hundred rows of 20 px make 2000 px of content in a 100 px window. Were the rows
        // allowed to shrink, they would be squeezed to fit and nothing could scroll.
        for (int i = 0; i < 100; ++i) content.child(div().h(px(20)).flex_shrink_0());
        return div()
            .size_full()
            .overflow_y_scroll()
            .track_scroll(scroll)
            .on_mouse_down(MouseButton::Right, [&](const MouseDownEvent& e, Window&, App&) {
                got.push_back("right-down " + std::to_string(static_cast<int>(e.position.x)) +
                              (e.modifiers.shift ? " shift" : ""));
            })
            .on_mouse_up(MouseButton::Right, [&](const MouseUpEvent&, Window&, App&) { got.push_back("right-up"); })
            .child(std::move(content))
            .into_any();
    });
    capture_window(*window);
    QWindow* native = detail::native_window(*window);
    ASSERT_NE(native, nullptr);
    // The two button arguments differ in meaning: first the button that caused the event, then the
    // ones held. The release below names Right as the cause and none as held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), QPointF(30, 40), Qt::RightButton, Qt::RightButton,
                      Qt::ShiftModifier);
    QCoreApplication::sendEvent(native, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 40), QPointF(30, 40), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(native, &release);
    EXPECT_EQ(got, (std::vector<std::string>{"right-down 30 shift", "right-up"}));

    // One notch down: the desktop's lines per notch at 20 px a line.
    QWheelEvent notch(QPointF(30, 40), QPointF(30, 40), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(native, &notch);
    const float lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
    // The step is read from the desktop's setting, which varies between machines; with 3 lines a
    // notch it is 60 px.
    EXPECT_FLOAT_EQ(scroll.offset().y, 20 * lines);
    // Carries both a pixel and an angle delta, and the pixel one must win. Its 7 px upwards take 7
    // off the offset, for example from 60 to 53.
    QWheelEvent touchpad(QPointF(30, 40), QPointF(30, 40), QPoint(0, 7), QPoint(0, 56), Qt::NoButton, Qt::NoModifier,
                         Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(native, &touchpad);
    EXPECT_FLOAT_EQ(scroll.offset().y, 20 * lines - 7);
}

// Keeps committed text and composition apart: insert_text appends to one string, while
// set_marked_text replaces the whole of the other.
struct MarkedSink final : InputHandler {
    std::string* typed;
    std::string* marked;
    MarkedSink(std::string* t, std::string* m) : typed(t), marked(m) {}
    void insert_text(std::string_view t, Window&, App&) override { *typed += t; }
    void set_marked_text(std::string_view t, Window&, App&) override { *marked = t; }
};

TEST(LiveWindowInput, InputMethodTextReachesTheFocusedInput) {
    ensure_platform();
    App app(make_qt_dispatcher(1));
    WindowOptions options;
    options.size = {120, 40};
    options.force_raster = true;
    std::unique_ptr<Window> window = open_window(app, options);
    FocusHandle field = app.focus_handle();
    std::string typed, marked;
    window->set_root([&](Window&, App&) {
        return div()
            .size_full()
            .track_focus(field)
            .child(canvas<int>(
                [&](const Bounds&, FrameCx& cx) {
                    cx.handle_input(field, std::make_shared<MarkedSink>(&typed, &marked));
                    return 0;
                },
                [](const Bounds&, int&, FrameCx&) {}))
            .into_any();
    });
    // The handler is registered by this frame, so the query below is refused for want of focus and
    // not for want of a handler.
    capture_window(*window);
    QWindow* native = detail::native_window(*window);
    ASSERT_NE(native, nullptr);
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(native, &query);
    EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());  // not focused yet
    window->focus(field);
    // The same query event is sent again, and the new answer overwrites the stored one.
    QCoreApplication::sendEvent(native, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());

    QInputMethodEvent compose(QString::fromUtf8("にほ"), {});
    QCoreApplication::sendEvent(native, &compose);
    EXPECT_EQ(marked, "にほ");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QCoreApplication::sendEvent(native, &commit);
    EXPECT_EQ(typed, "日本");
    // `marked` held the composition and changes only through set_marked_text, so the commit must
    // have passed an empty text there too.
    EXPECT_EQ(marked, "");
    // A typed key goes the same way.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
    QCoreApplication::sendEvent(native, &key);
    EXPECT_EQ(typed, "日本A");
}

TEST_F(InputTest, ModifierChangesKeyUpsAndInputMethodTextFollowTheFocusPath) {
    FocusHandle f = app.focus_handle();
    std::string typed;
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .on_modifiers_changed([&](const ModifiersChangedEvent& e, Window&, App&) {
                // The entry lists the modifiers held after the change, so letting go of all of
                // them logs a bare "mods".
                log.push_back(std::string("mods") + (e.modifiers.shift ? " shift" : "") + (e.modifiers.control ? " ctrl" : ""));
            })
            .on_key_up([&](const KeyUpEvent& e, Window&, App&) { log.push_back("up:" + keystroke_text(e.keystroke)); })
            .child(div().track_focus(f).child(text_field(f, &typed)))
            .into_any();
    });
    win.draw();
    Modifiers shift;
    shift.shift = true;
    // Nothing is focused yet, and the root hears the change all the same.
    win.dispatch_modifiers_changed({shift});
    win.dispatch_modifiers_changed({shift});  // no change, no event
    win.dispatch_modifiers_changed({});
    win.focus(f);
    // A simulated stroke includes the release, which the root hears as "up:ctrl-x". It logs no
    // modifier change, so the expected list has none for Ctrl.
    win.simulate_keystrokes("ctrl-x");
    EXPECT_TRUE(win.dispatch_text_input("日本"));
    EXPECT_EQ(typed, "日本");
    win.blur();
    // The return value tells whether a handler took the text; without focus there is none, and
    // `typed` keeps its value.
    EXPECT_FALSE(win.dispatch_text_input("x"));
    EXPECT_EQ(log, (std::vector<std::string>{"mods shift", "mods", "up:ctrl-x"}));
}

// ---- Mouse

struct Box {
    const char* id;
    Bounds b;
};

TEST_F(InputTest, CapturePhaseHidesAPressFromTheElementBelow) {
    bool capture_stops = true;
    win.set_root([&](Window&, App&) {
        return div()
            .id("panel")
            .size_full()
            .capture_any_mouse_down([&](const MouseDownEvent&, Window& w, App&) {
                log.push_back("panel-capture");
                // Capture runs from the outside in, so stopping here keeps the press from the cell
                // and from the panel's own bubble listener.
                if (capture_stops) w.stop_propagation();
            })
            .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { log.push_back("panel-bubble"); })
            .child(div().id("cell").size(px(50)).on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) {
                log.push_back("cell-bubble");
            }))
            .into_any();
    });
    win.draw();
    win.simulate_click({10, 10});
    EXPECT_EQ(log, std::vector<std::string>{"panel-capture"});
    log.clear();
    capture_stops = false;
    win.simulate_click({10, 10});
    // Bubble runs topmost first.
    EXPECT_EQ(log, (std::vector<std::string>{"panel-capture", "cell-bubble", "panel-bubble"}));
    log.clear();
    // The capture listener hears any button, while both bubble listeners ask for the left one, so
    // a right click leaves a single entry.
    win.simulate_click({10, 10}, MouseButton::Right);
    EXPECT_EQ(log, std::vector<std::string>{"panel-capture"});
}

TEST_F(InputTest, OverlappingSiblingsClippingAndOcclusion) {
    bool occlude = false;
    auto note = [&](const char* who) {
        return [this, who](const MouseDownEvent&, Window&, App&) { log.push_back(who); };
    };
    win.set_root([&](Window&, App&) {
        Div top = div();
        // Covers the same square as "under" and is added after it, which puts it on top.
        top.id("top").absolute().left(px(0)).top(px(0)).size(px(100)).on_mouse_down(MouseButton::Left, note("top"));
        // Occluding hides what lies beneath from the pointer. Without it, overlapping siblings
        // both receive a press.
        if (occlude) top.occlude();
        return div()
            .size_full()
            .relative()
            .child(div().id("under").absolute().left(px(0)).top(px(0)).size(px(100)).on_mouse_down(MouseButton::Left, note("under")))
            .child(std::move(top))
            .child(div()
                       .absolute()
                       .left(px(200))
                       .top(px(0))
                       .size(px(50))
                       .overflow_hidden()
                       .child(div().id("clipped").w(px(200)).h(px(50)).cursor(Cursor::Crosshair).on_mouse_down(MouseButton::Left, note("clipped"))))
            .into_any();
    });
    win.draw();
    win.simulate_click({50, 50});
    // Both squares hear the click, the topmost first, though neither is the other's parent.
    EXPECT_EQ(log, (std::vector<std::string>{"top", "under"}));
    // Outside the clip the child is not under the pointer.
    log.clear();
    // The child asks for 200 px from x = 200, but its parent clips it to 50. So x = 280 lies
    // within the child's own width and outside the visible part, and neither its listener nor its
    // cursor applies.
    win.simulate_click({280, 10});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(win.cursor(), Cursor::Default);
    win.simulate_mouse_move({220, 10});
    EXPECT_EQ(win.cursor(), Cursor::Crosshair);
    occlude = true;
    win.refresh();
    win.draw();
    win.simulate_click({50, 50});
    EXPECT_EQ(log, std::vector<std::string>{"top"});
}

TEST_F(InputTest, HitTestingMatchesAScanOfEveryHitbox) {
    // A fixed seed gives the same boxes and points on every run, so a mismatch can be reproduced.
    std::mt19937 rng(3);
    // Yields whole numbers from -20 up to range - 21. With 440 that is -20 to 419, so some boxes
    // and points lie beyond the window's edges.
    auto coord = [&](int range) { return static_cast<float>(static_cast<int>(rng() % static_cast<unsigned>(range)) - 20); };
    win.set_root([&](Window&, App&) {
        Div root = div();
        root.size_full().relative();
        for (int i = 0; i < 300; ++i) {
            Div d = div();
            // Adding 21 to the size draws gives widths of 1 to 120 and heights of 1 to 90, so no
            // box is empty.
            d.absolute().left(px(coord(440))).top(px(coord(340))).w(px(coord(120) + 21)).h(px(coord(90) + 21));
            // Does nothing when called; it is there to give the box a part in mouse dispatch, and
            // the count of 300 hitboxes is checked below.
            d.on_mouse_move([](const MouseMoveEvent&, Window&, App&) {});
            // Nine of the boxes occlude, the first at index 0 and the last at 296, so the scan
            // meets both stacks that are cut short and stacks that are not.
            if (i % 37 == 0) d.occlude();
            root.child(std::move(d));
        }
        return root.into_any();
    });
    win.draw();
    const auto& hb = win.frame().hitboxes;
    ASSERT_EQ(hb.size(), 300u);
    for (int k = 0; k < 2000; ++k) {
        // The half pixel keeps each point off the boxes' whole-number edges, so the comparison
        // does not hang on which edges count as inside.
        Point p{coord(440) + 0.5f, coord(340) + 0.5f};
        std::vector<size_t> expected;
        if (p.x >= 0 && p.y >= 0 && p.x < 400 && p.y < 300)
            for (size_t i = hb.size(); i-- > 0;) {
                // The scan runs from the last hitbox to the first, since later ones lie on top;
                // the expected indexes are therefore ordered topmost first.
                if (!hb[i].bounds.contains(p)) continue;
                expected.push_back(i);
                // The occluding box is itself hit, so it is added before the scan stops.
                if (hb[i].occludes) break;
            }
        EXPECT_EQ(win.hit_test(p), expected) << p.x << "," << p.y;
    }
}

TEST_F(InputTest, APressOutsideClosesAPopupWithoutBeingStopped) {
    bool popup_open = true;
    int button_presses = 0;
    win.set_root([&](Window&, App&) {
        Div root = div();
        root.size_full().relative().child(
            div().id("button").absolute().left(px(200)).top(px(200)).size(px(40)).on_mouse_down(
                MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { ++button_presses; }));
        if (popup_open)
            root.child(div()
                           .id("filter-popup")
                           .absolute()
                           .left(px(10))
                           .top(px(10))
                           .size(px(100))
                           .on_mouse_down_out([&](const MouseDownEvent&, Window& w, App&) {
                               // Hears only presses outside the popup's bounds. It does not stop
                               // them, so the click that closes the popup also presses the button,
                               // as the count of 1 shows.
                               popup_open = false;
                               w.refresh();
                           }));
        return root.into_any();
    });
    win.draw();
    win.simulate_click({50, 50});  // inside: stays open
    EXPECT_TRUE(popup_open);
    win.simulate_click({210, 210});
    EXPECT_FALSE(popup_open);
    EXPECT_EQ(button_presses, 1);
    win.draw();
    // The flag changed at the click, but the popup leaves the tree only with the draw above.
    EXPECT_FALSE(win.bounds("filter-popup"));
}

TEST_F(InputTest, HoverEnterAndLeaveStayStableOverReRenders) {
    int renders = 0;
    win.set_root([&](Window&, App&) {
        ++renders;
        Div row = div();
        // Puts the cells side by side, at x from 0 to 50, 50 to 100 and 100 to 150.
        row.flex_row();
        for (int i = 0; i < 3; ++i)
            row.child(div().id(ElementId("cell-", static_cast<uint64_t>(i))).w(px(50)).h(px(20)).on_hover(
                [this, i](bool h, Window&, App&) { log.push_back((h ? "enter-" : "leave-") + std::to_string(i)); }));
        return row.into_any();
    });
    win.draw();
    win.simulate_mouse_move({10, 10});
    // Still inside the first cell, so no second "enter-0" is logged.
    win.simulate_mouse_move({20, 12});
    // Each pass builds new elements and new closures. The hover state has to be matched by element
    // id, or every frame would log another leave and enter.
    for (int i = 0; i < 3; ++i) {
        win.refresh();
        win.draw();
    }
    // One first draw and three refreshed ones: moving and hovering caused no render of their own.
    EXPECT_EQ(renders, 4);
    EXPECT_TRUE(win.is_hovered("cell-0"));
    win.simulate_mouse_move({60, 10});
    win.draw();
    // Leaving the window ends the hover as moving to another cell does; without it "leave-1" would
    // never come.
    win.dispatch_mouse_exited();
    EXPECT_EQ(log, (std::vector<std::string>{"enter-0", "leave-0", "enter-1", "leave-1"}));
}

TEST_F(InputTest, ClickCountFollowsTheIntervalAndTheSlop) {
    std::vector<int> counts;
    win.set_root([&](Window&, App&) {
        return div().size_full().on_mouse_down(MouseButton::Left, [&](const MouseDownEvent& e, Window&, App&) {
            counts.push_back(e.click_count);
        }).into_any();
    });
    win.draw();
    win.simulate_click({10, 10});
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    win.simulate_click({13, 12});  // within 4 px
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    // Close to the previous press in both time and place, so the count goes on to 3; it does not
    // stop at a double click.
    win.simulate_click({11, 10});
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    win.simulate_click({20, 10});  // moved too far
    dispatcher->advance_clock(std::chrono::seconds(2));
    win.simulate_click({20, 10});  // too late
    // Breaking either limit starts again at 1. The fourth press is 9 px from the third, and the
    // fifth is at the same spot but two seconds late.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 1}));
}

TEST_F(InputTest, WheelLinesScrollTwentyPixelsAndScrollAreasKeepTheirWheel) {
    ScrollHandle scroll;
    int outer_wheels = 0;
    win.set_root([&](Window&, App&) {
        Div inner = div();
        inner.flex_col();
        // Fifty rows of 20 px that may not shrink give 1000 px of content in an area 100 px high.
        for (int i = 0; i < 50; ++i) inner.child(div().h(px(20)).flex_shrink_0());
        return div()
            .size_full()
            .on_scroll_wheel([&](const ScrollWheelEvent&, Window&, App&) { ++outer_wheels; })
            .child(div().id("area").h(px(100)).overflow_y_scroll().track_scroll(scroll).child(std::move(inner)))
            .into_any();
    });
    win.draw();
    // The flag after the delta tells lines (false) from pixels (true). A negative delta scrolls
    // down, so -3 lines give 3 × 20 = 60.
    win.dispatch_scroll_wheel({{10, 10}, {0, -3}, false, {}});
    EXPECT_FLOAT_EQ(scroll.offset().y, 60);
    win.dispatch_scroll_wheel({{10, 10}, {0, 25}, true, {}});
    // Pixels count one to one, and a positive delta scrolls back up: 60 - 25 = 35.
    EXPECT_FLOAT_EQ(scroll.offset().y, 35);
    win.dispatch_scroll_wheel({{10, 10}, {0, -1000}, false, {}});
    EXPECT_FLOAT_EQ(scroll.offset().y, 900);  // 50 × 20 − 100
    // The area keeps even the step that ran into its end, so the outer listener has heard nothing
    // so far.
    EXPECT_EQ(outer_wheels, 0);
    // At y = 200 the pointer is below the area, which ends at 100, so the root's listener gets the
    // wheel.
    win.dispatch_scroll_wheel({{10, 200}, {0, -1}, false, {}});
    EXPECT_EQ(outer_wheels, 1);
}

TEST_F(InputTest, FileDropsReachTheElementUnderThePointer) {
    std::vector<std::string> paths;
    win.set_root([&](Window&, App&) {
        return div().size_full().on_drop([&](const FileDropEvent& e, Window&, App&) { paths = e.paths; }).into_any();
    });
    win.draw();
    // The position picks the element and the paths reach its listener in the order given.
    win.dispatch_file_drop({{5, 5}, {"/tmp/a.csv", "/tmp/b.parquet"}});
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a.csv", "/tmp/b.parquet"}));
}

}  // namespace
}  // namespace ui
