// The text input in an offscreen test window on the fake clock: typing,
// selection by keys and clicks, editing bindings, events, the clipboard,
// undo, masked and number inputs, input methods and the caret blink.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/text_input.h"

namespace widgets {
namespace {

using namespace std::chrono_literals;

// Drives one text input through an offscreen window and checks its text, caret, selection, events
// and painted pixels. Tests on this fixture set their options and call make(), which builds the
// input, listens to it, puts it in the window and focuses it. User actions then go through the
// window by type(), keys() and mouse calls, while with() changes the input directly as a program
// would. These helpers redraw at the end, so bounds and pixels read afterwards belong to the new
// state. Text changes collect in `changes`, and enter, focus and blur in `events`, both in order
// of arrival.
class TextInputTest : public ::testing::Test {
protected:
    // The subscriptions come before the focus, so "focus" is the first entry of `events` in tests
    // that use make(). The default id "input" is the name that win.text() and win.bounds() look up
    // later.
    void make(TextInputOptions o = {}) {
        if (o.id.empty()) o.id = "input";
        input = app.new_entity<TextInput>([&](ui::Context<TextInput>& cx) { return TextInput(cx, o); });
        subs.push_back(app.subscribe<InputChanged>(input.id(), [this](const InputChanged& e) { changes.push_back(e.text); }));
        subs.push_back(app.subscribe<InputEnter>(input.id(), [this](const InputEnter& e) {
            events.push_back(e.secondary ? "enter+secondary" : "enter");
        }));
        subs.push_back(app.subscribe<InputFocused>(input.id(), [this](const InputFocused&) { events.push_back("focus"); }));
        subs.push_back(app.subscribe<InputBlurred>(input.id(), [this](const InputBlurred&) { events.push_back("blur"); }));
        win.set_root([this](ui::Window&, ui::App&) {
            return ui::div().size_full().p(ui::px(10)).child(ui::view(input)).into_any();
        });
        win.draw();
        win.focus(t().focus_handle());
        win.draw();
    }
    const TextInput& t() const { return input.read(); }
    template <class F>
    void with(F&& f) {
        app.update(input, [&](TextInput& ti, ui::Context<TextInput>& cx) { f(ti, cx); });
        win.draw();
    }
    void type(std::string_view s) {
        win.simulate_input(s);
        win.draw();
    }
    void keys(std::string_view s) {
        // A failed ASSERT leaves only this helper, not the calling test, so the keystrokes go into
        // the message to show which call failed.
        ASSERT_TRUE(win.simulate_keystrokes(s)) << s;
        win.draw();
    }
    // Relies on the selection's start never lying after its end, even when the caret is at the
    // left end; otherwise the unsigned length would wrap round and substr would return the rest of
    // the text.
    std::string selected() const {
        const ui::ByteRange r = t().selection();
        return t().text().substr(r.start, r.end - r.start);
    }
    // The window point of the caret before byte `i`.
    ui::Point point_of(size_t i) {
        // Really moves the caret to byte `i` and redraws, since the bounds are read from the
        // input's own caret. A caller must expect its caret to have moved, and so takes all its
        // points before it starts a gesture.
        with([&](TextInput& ti, ui::Context<TextInput>& cx) { ti.move_to(i, false, cx); });
        const ui::Bounds b = *t().caret_bounds();
        return {b.left() + 1, b.top() + b.height() / 2};
    }

    // Members are destroyed in reverse order: the subscriptions and the input go before the
    // window, and the window before the app it refers to.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {300, 120}};
    ui::Entity<TextInput> input;
    std::vector<ui::Subscription> subs;
    std::vector<std::string> changes, events;
};

TEST_F(TextInputTest, TypingInsertsAtTheCaretAndReportsEachChange) {
    make();
    type("héllo");
    EXPECT_EQ(t().text(), "héllo");
    // Offsets count bytes, not characters: é takes two bytes in UTF-8, so five characters end at
    // 6.
    EXPECT_EQ(t().cursor(), 6u);
    // Each step crosses a whole character, 6 to 5 to 4, which puts the X between the two l's.
    keys("left left");
    type("X");
    EXPECT_EQ(t().text(), "hélXlo");
    // One change for each character typed, five and then the X, not one for each call of type().
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes.back(), "hélXlo");
    EXPECT_EQ(win.text("input"), "hélXlo");
    EXPECT_EQ(events, (std::vector<std::string>{"focus"}));
}

// Two inputs in one frame: the focused one types, whichever is painted last;
// a bare input draws no border or background of its own.
TEST_F(TextInputTest, TheFocusedOfTwoInputsTypesAndABareOneHasNoBox) {
    make();
    TextInputOptions o;
    o.id = "second";
    o.bare = true;
    ui::Entity<TextInput> second = app.new_entity<TextInput>([&](ui::Context<TextInput>& cx) { return TextInput(cx, o); });
    win.set_root([&](ui::Window&, ui::App&) {
        return ui::div().size_full().p(ui::px(10)).bg(ui::rgb(0x102030).to_hsla()).child(ui::view(input)).child(ui::view(second)).into_any();
    });
    win.draw();
    win.focus(t().focus_handle());
    win.draw();
    type("ab");
    EXPECT_EQ(t().text(), "ab");
    EXPECT_EQ(second.read().text(), "");
    win.focus(second.read().focus_handle());
    win.draw();
    type("cd");
    EXPECT_EQ(t().text(), "ab");
    EXPECT_EQ(second.read().text(), "cd");
    const ui::Bounds b = *win.bounds("second");
    // Samples just inside the top right corner, where a border or fill of the input's own would
    // show. The shift drops the lowest byte of the pixel, leaving three colour bytes to compare
    // with the root's background.
    EXPECT_EQ(win.image().pixel(static_cast<int>(b.right()) - 2, static_cast<int>(b.top()) + 1) >> 8, 0x102030u);
}

TEST_F(TextInputTest, ShiftArrowsSelectAndTypingReplacesTheSelection) {
    make();
    type("hello world");
    // The anchor stays at byte 11 while the caret moves: 8 selects "rld", 9 leaves "ld", the word
    // step goes to 6 and shift-home to 0.
    keys("shift-left shift-left shift-left");
    EXPECT_EQ(selected(), "rld");
    keys("shift-right");
    EXPECT_EQ(selected(), "ld");
    keys("ctrl-shift-left");
    EXPECT_EQ(selected(), "world");
    keys("shift-home");
    EXPECT_EQ(selected(), "hello world");
    keys("left");  // collapses to the start
    EXPECT_EQ(t().cursor(), 0u);
    EXPECT_FALSE(t().selection_anchor());
    keys("shift-end");
    type("bye");
    EXPECT_EQ(t().text(), "bye");
}

TEST_F(TextInputTest, DoubleClickSelectsAWordAndTripleClickAll) {
    make();
    type("foo bar, baz");
    // Byte 5 lies inside "bar", which covers bytes 4 to 7, so the word has to be found in both
    // directions from the click.
    const ui::Point in_bar = point_of(5);
    win.simulate_click(in_bar);
    EXPECT_EQ(t().cursor(), 5u);
    // The fake clock has not moved since the first click, so this one at the same point counts as
    // the second of a double click. The word ends before the comma.
    win.simulate_click(in_bar);
    win.draw();
    EXPECT_EQ(selected(), "bar");
    win.simulate_click(in_bar);
    win.draw();
    EXPECT_EQ(selected(), "foo bar, baz");
    // A later single click places the caret again.
    dispatcher->advance_clock(1s);
    win.simulate_click(point_of(9));
    EXPECT_FALSE(t().selection_anchor());
    EXPECT_EQ(t().cursor(), 9u);
}

TEST_F(TextInputTest, DraggingSelects) {
    make();
    type("abcdef");
    const ui::Point a = point_of(1), b = point_of(4);
    // A move with no button held brings the pointer over the input before the press. The press at
    // byte 1 then fixes one end of the selection and the held move to byte 4 sets the other.
    win.dispatch_mouse_move({a, std::nullopt, {}});
    win.dispatch_mouse_down({a, ui::MouseButton::Left, {}, 1});
    win.dispatch_mouse_move({b, ui::MouseButton::Left, {}});
    win.dispatch_mouse_up({b, ui::MouseButton::Left, {}, 1});
    win.draw();
    EXPECT_EQ(selected(), "bcd");
}

TEST_F(TextInputTest, EnterIsAnEventOfASingleLineAndANewLineOfAMultiLineInput) {
    make();
    type("a");
    keys("enter ctrl-enter");
    EXPECT_EQ(t().text(), "a");
    EXPECT_EQ(events, (std::vector<std::string>{"focus", "enter", "enter+secondary"}));
}

TEST_F(TextInputTest, AMultiLineInputMovesBetweenLines) {
    TextInputOptions o;
    o.multi_line = true;
    make(o);
    type("abc");
    keys("enter");
    type("de");
    EXPECT_EQ(t().text(), "abc\nde");
    // The caret is two bytes into "de", so it lands two bytes into "abc".
    keys("up");
    EXPECT_EQ(t().cursor(), 2u);
    // From the end of "abc" at byte 3 the line below is too short for the same column, so the
    // caret stops at its end, 6. The selection takes in the line break.
    keys("end shift-down");
    EXPECT_EQ(selected(), "\nde");
    // A plain enter went into the text and raised no event; only the secondary one below is
    // reported.
    EXPECT_EQ(events, (std::vector<std::string>{"focus"}));
    keys("ctrl-enter");
    EXPECT_EQ(events.back(), "enter+secondary");
}

TEST_F(TextInputTest, SetTextAndReplaceRange) {
    make();
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.set_text("one two", cx); });
    // A program's set_text is not reported as a change, whereas replace_range below is reported
    // like typing.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(t().cursor(), 7u);
    struct Case {
        ui::ByteRange range;
        const char* text;
        const char* want;
    } cases[] = {
        {{4, 7}, "three", "one three"},
        {{0, 0}, ">", ">one three"},
        {{4, 1}, "", "> three"},          // reversed ends
        {{1, 100}, "x", ">x"},            // clamped
    };
    // The cases build on each other, each starting from the text the one before left. The reversed
    // {4, 1} cuts bytes 1 to 4, "one", out of ">one three"; {1, 100} is cut to the seven bytes of
    // "> three" and leaves only ">" before the x.
    for (const Case& c : cases) {
        with([&](TextInput& ti, ui::Context<TextInput>& cx) { ti.replace_range(c.range, c.text, cx); });
        EXPECT_EQ(t().text(), c.want);
    }
    EXPECT_EQ(changes.size(), 4u);
    // Inside a character the range snaps to its start.
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.set_text("aé", cx); });
    // é covers bytes 1 to 3, so a range starting at 2 is widened to take the whole character.
    // Cutting at 2 would leave half of it behind as broken UTF-8.
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.replace_range({2, 3}, "e", cx); });
    EXPECT_EQ(t().text(), "ae");
}

TEST_F(TextInputTest, UndoAndRedo) {
    make();
    type("abc");
    keys("space");
    // A replacement by the program is an undo step of its own, apart from the typing before it, so
    // the first ctrl-z takes back only the X.
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.replace_range({0, 1}, "X", cx); });
    EXPECT_EQ(t().text(), "Xbc ");
    keys("ctrl-z");
    EXPECT_EQ(t().text(), "abc ");
    keys("ctrl-z");  // the typed run undoes as one
    EXPECT_EQ(t().text(), "");
    keys("ctrl-shift-z");
    EXPECT_EQ(t().text(), "abc ");
    keys("ctrl-y");
    EXPECT_EQ(t().text(), "Xbc ");
}

TEST_F(TextInputTest, CopyCutAndPaste) {
    make();
    type("hello");
    // The end key drops the selection made by ctrl-a; without it the paste would replace the text
    // with itself instead of doubling it.
    keys("ctrl-a ctrl-c end ctrl-v");
    EXPECT_EQ(t().text(), "hellohello");
    keys("shift-left shift-left ctrl-x");
    EXPECT_EQ(t().text(), "hellohel");
    ASSERT_TRUE(ui::read_from_clipboard());
    EXPECT_EQ(ui::read_from_clipboard()->text, "lo");
    // Pasted line breaks become blanks in a single line.
    ui::write_to_clipboard({"a\nb", std::nullopt, std::nullopt});
    keys("ctrl-a ctrl-v");
    EXPECT_EQ(t().text(), "a b");
}

TEST_F(TextInputTest, AMaskedInputNeverShowsItsText) {
    TextInputOptions o;
    o.kind = InputKind::Masked;
    make(o);
    type("pässword");
    EXPECT_EQ(t().text(), "pässword");
    // One bullet for each character, not each byte: the text has eight characters in nine bytes.
    EXPECT_EQ(win.text("input"), "••••••••");
    // A known clipboard content shows that copy and cut write nothing at all, not even an empty
    // text or the bullets.
    ui::write_to_clipboard({"before", std::nullopt, std::nullopt});
    keys("ctrl-a ctrl-c");
    EXPECT_EQ(ui::read_from_clipboard()->text, "before");
    keys("ctrl-x");
    EXPECT_EQ(t().text(), "pässword");
    EXPECT_EQ(ui::read_from_clipboard()->text, "before");
    // Input methods still work here, but they are told that the text is hidden and get no part of
    // it. The ctrl-a above selected everything, so an empty selected_text is not for want of a
    // selection.
    const ui::InputMethodAnswer a = win.input_method_answer();
    EXPECT_TRUE(a.enabled);
    EXPECT_TRUE(a.hints.hidden_text);
    EXPECT_TRUE(a.surrounding_text.empty());
    EXPECT_TRUE(a.selected_text.empty());
}

TEST_F(TextInputTest, ANumberInputTakesOnlyNumberCharacters) {
    TextInputOptions o;
    o.kind = InputKind::Number;
    make(o);
    // Unfit characters are dropped one by one and the rest of the same input is kept.
    type("1a2.5x");
    EXPECT_EQ(t().text(), "12.5");
    ASSERT_TRUE(t().number_value());
    EXPECT_DOUBLE_EQ(*t().number_value(), 12.5);
    // The filter looks at characters, not at the whole: a minus is accepted even after the digits,
    // and "12.5-" then has no number value.
    type("-");
    EXPECT_FALSE(t().number_value());
    EXPECT_TRUE(win.input_method_answer().hints.digits_only);
}

TEST_F(TextInputTest, ANumberInputStepsWithinItsBounds) {
    TextInputOptions o;
    o.kind = InputKind::Number;
    o.min = 6;
    o.max = 48;
    make(o);
    keys("up");
    EXPECT_EQ(t().text(), "7") << "from the minimum when the text holds no number";
    // Bounds do not limit what is typed: 70 stays in the text above the maximum of 48, and only
    // clamped_number() and the next step bring it back.
    type("0");
    EXPECT_EQ(t().text(), "70");
    EXPECT_EQ(t().clamped_number(), 48.0);
    keys("up");
    EXPECT_EQ(t().text(), "48");
    keys("up");
    EXPECT_EQ(t().text(), "48");
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.set_text("6.5", cx); });
    // The first step from 6.5 would reach 5.5 and stops at the minimum, 6; the second has nowhere
    // to go.
    keys("down down");
    EXPECT_EQ(t().text(), "6");
    EXPECT_EQ(changes.back(), "6");
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.set_text("-3", cx); });
    EXPECT_EQ(t().clamped_number(), 6.0);
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.set_text("x", cx); });
    // Text without a number has no clamped value, rather than the minimum that a step starts from.
    EXPECT_EQ(t().clamped_number(), std::nullopt);
}

TEST(TextInputPair, TypingGoesToTheFocusedOneOfTwoInputs) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {300, 120}};
    auto make = [&](const char* id) {
        TextInputOptions o;
        o.id = id;
        return app.new_entity<TextInput>([&](ui::Context<TextInput>& cx) { return TextInput(cx, o); });
    };
    ui::Entity<TextInput> first = make("first"), second = make("second");
    win.set_root([&](ui::Window&, ui::App&) {
        return ui::div().size_full().flex_col().child(ui::view(first)).child(ui::view(second)).into_any();
    });
    win.draw();
    // The first input is painted before the second, so the text must follow the focus and not the
    // painting order.
    win.focus(first.read().focus_handle());
    win.draw();
    win.simulate_input("ab");
    win.draw();
    EXPECT_EQ(first.read().text(), "ab");
    EXPECT_EQ(second.read().text(), "");
}

TEST_F(TextInputTest, InputMethodCompositionAndCommit) {
    make();
    type("ab");
    keys("left");
    ui::InputMethodEdit compose;
    compose.preedit = "にほん";
    // The caret within the composition counts characters: one kana of three bytes after the start
    // at byte 1 gives 4. All three kana take nine bytes, hence the marked range 1 to 10.
    compose.preedit_caret = 1;
    EXPECT_TRUE(win.dispatch_input_method(compose));
    win.draw();
    EXPECT_EQ(t().text(), "aにほんb");
    ASSERT_TRUE(t().marked_range());
    EXPECT_EQ(*t().marked_range(), (ui::ByteRange{1, 10}));
    EXPECT_EQ(t().cursor(), 4u);
    ui::InputMethodEdit commit;
    // The commit replaces the marked text instead of adding to it, and clears the mark.
    commit.commit = "日本";
    win.dispatch_input_method(commit);
    win.draw();
    EXPECT_EQ(t().text(), "a日本b");
    EXPECT_FALSE(t().marked_range());
    keys("ctrl-z");  // the composition and its commit undo as one step
    EXPECT_EQ(t().text(), "ab");
}

TEST_F(TextInputTest, ReadOnlyRefusesEdits) {
    TextInputOptions o;
    o.read_only = true;
    make(o);
    // Read-only stops the user's edits, not the program's own set_text.
    with([](TextInput& ti, ui::Context<TextInput>& cx) { ti.set_text("fixed", cx); });
    type("x");
    keys("backspace");
    EXPECT_EQ(t().text(), "fixed");
    EXPECT_FALSE(win.accepts_text_input());
}

TEST_F(TextInputTest, TheCaretBlinksAndTypingRestartsIt) {
    make();
    EXPECT_TRUE(t().caret_visible());
    dispatcher->advance_clock(kCaretBlinkInterval);
    EXPECT_FALSE(t().caret_visible());
    dispatcher->advance_clock(kCaretBlinkInterval);
    EXPECT_TRUE(t().caret_visible());
    dispatcher->advance_clock(400ms);
    type("a");  // shown again, a full interval from now
    EXPECT_TRUE(t().caret_visible());
    // Typing came 400 ms into a shown phase. Had it not restarted the phase, the caret would be
    // hidden by now, 900 ms in; counted from the typing it is still shown at 500 ms and hidden at
    // 530 ms.
    dispatcher->advance_clock(500ms);
    EXPECT_TRUE(t().caret_visible());
    dispatcher->advance_clock(30ms);
    EXPECT_FALSE(t().caret_visible());
    // Blurred: no blinking, and the caret is not painted.
    win.blur();
    win.draw();
    EXPECT_EQ(events, (std::vector<std::string>{"focus", "blur"}));
    dispatcher->advance_clock(2s);
    // Losing the focus leaves no blink timer behind, which would otherwise keep waking the app for
    // an unseen caret.
    EXPECT_EQ(dispatcher->pending_timers(), 0u);
}

TEST_F(TextInputTest, TheCaretIsPaintedOnlyInItsShownPhase) {
    make();
    const ui::Bounds c = *t().caret_bounds();
    const ui::Point at{c.left() + 0.5f, c.top() + c.height() / 2};
    // Draws anew on each call so that the pixel shows the current phase. The input is empty, so
    // there is no text to darken the sampled point.
    auto dark = [&] {
        const ui::Image& img = win.draw();
        const ui::Rgba p = img.pixel_rgba(static_cast<int>(at.x), static_cast<int>(at.y));
        return p.a > 0.5f && p.r + p.g + p.b < 0.9f;
    };
    EXPECT_TRUE(dark());
    dispatcher->advance_clock(kCaretBlinkInterval);
    EXPECT_FALSE(dark());
}

}  // namespace
}  // namespace widgets

namespace widgets {
namespace {

TEST_F(TextInputTest, TheInputMethodHearsOfCaretMovesAndFocusChanges) {
    make();
    const int before = win.input_method_updates();
    type("abc");
    EXPECT_GT(win.input_method_updates(), before);
    // Counts are compared with earlier ones because focusing and drawing may already have sent
    // updates.
    const int moved = win.input_method_updates();
    win.draw();  // nothing moved
    EXPECT_EQ(win.input_method_updates(), moved);
    ui::InputMethodEdit compose;
    compose.preedit = "n";
    win.dispatch_input_method(compose);
    win.draw();
    win.blur();  // the composition is kept as text and the input method reset
    EXPECT_EQ(win.input_method_resets(), 1);
    EXPECT_EQ(t().text(), "abcn");
    EXPECT_FALSE(t().marked_range());
}

TEST_F(TextInputTest, FocusMovedFromInsideTheInputsOwnUpdateEndsTheComposition) {
    make();
    ui::InputMethodEdit compose;
    compose.preedit = "ka";
    win.dispatch_input_method(compose);
    win.draw();
    ASSERT_TRUE(t().marked_range());
    // The blur arrives while the input is itself being updated, yet the composition must be over
    // once update() returns. No draw follows here, so its end must not wait for one.
    app.update(input, [&](TextInput&, ui::Context<TextInput>&) { win.blur(); });
    EXPECT_FALSE(t().marked_range());
    EXPECT_EQ(t().text(), "ka");
}

TEST_F(TextInputTest, HighlightsPaintTheirRange) {
    make();
    with([](TextInput& ti, ui::Context<TextInput>& cx) {
        ti.set_text("find me here", cx);
        ui::TextHighlight h;
        h.start = 5;
        h.end = 7;
        h.background = ui::Hsla{0.15f, 1, 0.5f, 1};  // yellow
        ti.set_highlights({h}, cx);
    });
    // The points are taken while the input is focused, since point_of() needs the caret's bounds.
    // The blur that follows keeps the caret itself out of the sampled image.
    const ui::Point a = point_of(5), b = point_of(7), outside = point_of(2);
    win.blur();
    const ui::Image& img = win.draw();
    // Samples half the width of "me" to the right of the given point: from byte 5 that is the
    // middle of the highlight, and from byte 2 it is still within "find".
    auto yellow = [&](ui::Point p) {
        const ui::Rgba c = img.pixel_rgba(static_cast<int>(p.x + (b.x - a.x) / 2), static_cast<int>(p.y));
        return c.r > 0.8f && c.g > 0.8f && c.b < 0.3f;
    };
    EXPECT_TRUE(yellow({a.x, a.y - 6}));
    EXPECT_FALSE(yellow({outside.x, outside.y - 6}));
}

}  // namespace
}  // namespace widgets
