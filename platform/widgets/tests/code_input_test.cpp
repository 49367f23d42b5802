// The code input in an offscreen test window on the fake clock: grouped
// undo and redo with the selection, selection direction under Shift+arrows,
// the switch between "Input" and "VimNormal", visible rows after scrolling,
// highlight and decoration lists, block highlights and the completion host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/doc_text.h"
#include "platform/widgets/text_input.h"

namespace widgets {
namespace {

// Drives a code input, drawn as the root of a 400 by 200 test window, through simulated keys,
// typing, clicks and clock steps, then checks its state, window texts and pixels. The fixture owns
// the app, window and input. make() comes first in a test that uses it, since the other helpers
// act on the input it creates. Changes go through the entity's update with a context, while c()
// only reads. The helpers draw after each change because layout answers such as visible rows,
// caret bounds and fold markers come from a drawn frame.
class CodeInputTest : public ::testing::Test {
protected:
    // Builds a fresh input, shows it as the window's root, gives it the text and the focus, and
    // draws the first frame. A test may call it again to start over: the new entity replaces the
    // old one in input, and its subscription is added to subs.
    void make(std::string_view text, CodeInputOptions o = {}) {
        // Other element ids derive from this one: the tests look up "code-hover",
        // "code-completions" and "code-completion-docs" for an input called "code".
        if (o.id.empty()) o.id = "code";
        input = app.new_entity<CodeInput>([&](ui::Context<CodeInput>& cx) { return CodeInput(cx, o); });
        subs.push_back(app.subscribe<CodeInputChanged>(input.id(), [this](const CodeInputChanged&) { ++changes; }));
        win.set_root([this](ui::Window&, ui::App&) { return ui::div().size_full().child(ui::view(input)).into_any(); });
        with([&](CodeInput& c, ui::Context<CodeInput>& cx) { c.set_text(text, cx); });
        win.focus(c().focus_handle());
        win.draw();
        // Setting the text above may itself report a change, so the count is cleared last and a
        // test counts only its own edits.
        changes = 0;
    }
    const CodeInput& c() const { return input.read(); }
    // Runs f on the input inside one app update, then draws one frame. Calls made together in one
    // f therefore have no frame between them; use separate with() calls when a later step needs
    // the new layout.
    template <class F>
    void with(F&& f) {
        app.update(input, [&](CodeInput& ci, ui::Context<CodeInput>& cx) { f(ci, cx); });
        win.draw();
    }
    // Sends text as typed input, unlike keys(), which sends named keystrokes that go through the
    // key bindings.
    void type(std::string_view s) {
        win.simulate_input(s);
        win.draw();
    }
    void keys(std::string_view s) {
        // A list of keystrokes is separated by spaces. A failed ASSERT returns from this helper
        // only, so the test body that called it goes on.
        ASSERT_TRUE(win.simulate_keystrokes(s)) << s;
        win.draw();
    }
    // Sets both ends as given. An anchor greater than the head makes a backwards selection.
    void select(size_t anchor, size_t head) {
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.select({anchor, head}, cx); });
    }

    // Members are built in this order and destroyed in reverse. The app needs the dispatcher and
    // the window needs the app, so the input and the subscriptions, declared last, go away while
    // both still exist.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {400, 200}};
    ui::Entity<CodeInput> input;
    std::vector<ui::Subscription> subs;
    int changes = 0;
};

TEST_F(CodeInputTest, ReplacingARangeIsOneUndoStepAndUndoRedoRestoreTextAndSelection) {
    make("alpha beta\ngamma");
    select(10, 6);  // "beta", selected backwards
    // The range starts at 6 and the new text has 7 bytes, four letters and three line breaks, so
    // the caret lands at 6 + 7 = 13.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.replace_range({6, 10}, "B\nE\nT\nA", cx); });
    EXPECT_EQ(c().text(), "alpha B\nE\nT\nA\ngamma");
    EXPECT_EQ(c().selection(), (CodeSelection{13, 13}));
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.undo(cx); });
    EXPECT_EQ(c().text(), "alpha beta\ngamma");
    // Undo brings back the direction too: anchor 10 and head 6, not just the range 6 to 10.
    EXPECT_EQ(c().selection(), (CodeSelection{10, 6}));
    // The text given by make() is not a step, so one undo empties the history.
    EXPECT_FALSE(c().can_undo());
    keys("ctrl-shift-z");
    EXPECT_EQ(c().text(), "alpha B\nE\nT\nA\ngamma");
    EXPECT_EQ(c().selection(), (CodeSelection{13, 13}));
    // One change each for the replace, the undo and the redo. Selecting reported none.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(c().rope().line_count(), 5u);
}

// Builds three steps, the run "hey", the "!" after a move and the replace, and takes them back one
// at a time.
TEST_F(CodeInputTest, TypingRunsUndoTogetherButAReplaceOrAMoveStartsANewStep) {
    make("");
    type("h");
    type("e");
    type("y");
    // The caret goes from 3 to 2, which ends the typing run. The "!" then lands between "e" and
    // "y".
    keys("left");
    type("!");
    // The caret stands at 3, away from this range. The replace works on the range it is given and
    // becomes its own step even though typing came just before it.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.replace_range({0, 1}, "H", cx); });
    EXPECT_EQ(c().text(), "He!y");
    keys("ctrl-z");
    EXPECT_EQ(c().text(), "he!y");
    keys("ctrl-z");
    EXPECT_EQ(c().text(), "hey");
    // The caret returns to 2, where it stood before the "!" was typed, not to the end of "hey".
    EXPECT_EQ(c().cursor(), 2u);
    keys("ctrl-z");
    EXPECT_EQ(c().text(), "");
    EXPECT_FALSE(c().can_undo());
    // An explicit group of several replaces undoes at once.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        // The new text also drops the history of the old one, as the final can_undo check after
        // the second set_text shows.
        ci.set_text("a\nb\nc", cx);
        ci.begin_undo_group();
        // The lines are prefixed from the last to the first, at 4, 2 and 0. Each insert moves only
        // what follows it, so the smaller offsets still to come stay right. Going forwards, the
        // second would have to be 4 and the third 8.
        ci.replace_range({4, 4}, "> ", cx);
        ci.replace_range({2, 2}, "> ", cx);
        ci.replace_range({0, 0}, "> ", cx);
        ci.end_undo_group();
    });
    EXPECT_EQ(c().text(), "> a\n> b\n> c");
    keys("ctrl-z");
    EXPECT_EQ(c().text(), "a\nb\nc");
    keys("ctrl-y");
    EXPECT_EQ(c().text(), "> a\n> b\n> c");
    // An undo inside a group takes its step away: the group's next edit is a
    // step of its own, even with nothing left to undo before it.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_text("abc", cx);
        ci.begin_undo_group();
        ci.replace_range({0, 1}, "", cx);
        // Brings "abc" back, so the next range, 1 to 2, is the "b" of the full text and the result
        // is "ac".
        ci.undo(cx);
        ci.replace_range({1, 2}, "", cx);
        ci.end_undo_group();
    });
    EXPECT_EQ(c().text(), "ac");
    keys("ctrl-z");
    EXPECT_EQ(c().text(), "abc");
    EXPECT_FALSE(c().can_undo());
}

// Each case places the caret, which drops the selection left by the case before, then extends it
// by keys. The text is 16 bytes: "one two" at 0 to 7, the line break at 7, and the second line
// from 8. Shift+Down from 4 keeps column 4 and reaches 8 + 4 = 12, and the word move from 4 stops
// at 7, the end of "two".
TEST_F(CodeInputTest, ShiftArrowsMoveTheHeadInBothDirections) {
    struct Case {
        size_t cursor;
        const char* keys;
        CodeSelection want;
    } cases[] = {
        {4, "shift-right shift-right", {4, 6}},
        {4, "shift-left shift-left", {4, 2}},
        {4, "shift-left shift-right shift-right", {4, 5}},
        {4, "shift-down", {4, 12}},
        {12, "shift-up", {12, 4}},
        {12, "shift-up shift-right", {12, 5}},
        {4, "ctrl-shift-right", {4, 7}},
        {9, "ctrl-shift-left", {9, 8}},
        {0, "ctrl-shift-end", {0, 16}},
    };
    make("one two\nthree fo");
    for (const Case& k : cases) {
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_cursor(k.cursor, cx); });
        keys(k.keys);
        EXPECT_EQ(c().selection(), k.want) << k.keys << " from " << k.cursor;
        EXPECT_EQ(c().cursor(), k.want.head);
        // A head equal to the anchor does not count as reversed, hence the strict comparison.
        EXPECT_EQ(c().selection().reversed(), k.want.head < k.want.anchor);
    }
    // A plain arrow collapses to the side it points to.
    select(6, 2);
    keys("right");
    EXPECT_EQ(c().selection(), (CodeSelection{6, 6}));
}

// The mode is a key context: bindings made for "VimNormal" apply while it is on, and the input's
// own keys and typed text do nothing.
TEST_F(CodeInputTest, VimNormalStopsTheInputBindingsAndTyping) {
    make("abc");
    std::vector<std::string> vim_actions;
    (void)app.keymap().add_bindings({{"h", ui::Action("test::VimLeft"), "VimNormal"}});
    subs.push_back(app.on_action("test::VimLeft", [&](const ui::Action&, ui::App&) { vim_actions.push_back("h"); }));
    // The return value says whether the mode changed, so the second call with the same value gives
    // false.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { EXPECT_TRUE(ci.set_vim_normal(true, cx)); });
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { EXPECT_FALSE(ci.set_vim_normal(true, cx)); });
    // None of these may edit, move or select, so the selection is still the caret at 0 that make()
    // left.
    keys("left backspace shift-left ctrl-a");
    type("x");
    keys("h");
    EXPECT_EQ(c().text(), "abc");
    EXPECT_EQ(c().selection(), (CodeSelection{0, 0}));
    EXPECT_EQ(vim_actions, std::vector<std::string>{"h"});
    // The text stays editable through the replace entry.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.replace_range({0, 1}, "A", cx); });
    EXPECT_EQ(c().text(), "Abc");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_vim_normal(false, cx); });
    keys("end");
    // With the mode off, the same letter is text again and the binding stays quiet, which is why
    // the action count below is still 1.
    type("h");
    EXPECT_EQ(c().text(), "Abch");
    EXPECT_EQ(vim_actions.size(), 1u);
}

TEST_F(CodeInputTest, FirstAndLastVisibleRowsFollowScrollingAtOnce) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "row " + std::to_string(i) + "\n";
    // Without this, the last line break would add an empty row 1000 and the last row would not be
    // 999.
    text.pop_back();
    {
        // Before any layout there are no visible rows.
        auto e = app.new_entity<CodeInput>([](ui::Context<CodeInput>& cx) { return CodeInput(cx); });
        // The rows are optional values and empty before layout, so callers must check them before
        // use. The count is a plain 0.
        EXPECT_FALSE(e.read().first_visible_row());
        EXPECT_EQ(e.read().visible_row_count(), 0u);
    }
    make(text);
    const float lh = c().line_height();
    // Whole rows only, while the last visible row below counts a row that is partly cut off. With
    // a line height of 18, say, 200 / 18 is 11.1: 11 whole rows, and rows 0 to 11 at least partly
    // in view.
    const size_t rows = static_cast<size_t>(200 / lh);
    ASSERT_EQ(c().first_visible_row(), 0u);
    const size_t last0 = *c().last_visible_row();
    EXPECT_EQ(last0 + 1, static_cast<size_t>(std::ceil(200 / lh)));
    app.update(input, [&](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.scroll_rows(10, cx);
        // No frame in between.
        EXPECT_EQ(ci.first_visible_row(), 10u);
        EXPECT_EQ(ci.last_visible_row(), last0 + 10);
        // Scrolling past the end stops where the last row meets the bottom of the view, at 1000 *
        // lh - 200 pixels. With a line height of 18 that is 17800, so the first row is 17800 / 18,
        // rounded down to 988.
        ci.scroll_rows(100000, cx);
        EXPECT_EQ(ci.last_visible_row(), 999u);
        EXPECT_EQ(ci.first_visible_row(), static_cast<size_t>((1000 * lh - 200) / lh));
    });
    win.draw();
    EXPECT_EQ(c().visible_row_count(), rows);
    keys("ctrl-home");
    EXPECT_EQ(c().first_visible_row(), 0u);
    // Moving the cursor below the view scrolls just enough.
    for (size_t i = 0; i < last0 + 3; ++i) keys("down");
    EXPECT_EQ(c().last_visible_row(), last0 + 3);
    // Row 0 has left the view by now, yet the window's text for the input still starts with it:
    // that text is not cut to the visible rows.
    EXPECT_EQ(win.text("code")->substr(0, 5), "row 0");
    // The wheel scrolls by pixels; a text that shrinks pulls the view back.
    const size_t before = *c().first_visible_row();
    // A negative vertical delta moves down through the text. Three line heights shift the first
    // row by exactly three.
    win.dispatch_scroll_wheel({{100, 100}, {0, -3 * lh}, true, {}});
    win.draw();
    EXPECT_EQ(c().first_visible_row(), before + 3);
    // Keeps the first 20 bytes: three lines of 6 bytes, then "ro", four lines in all. They fit in
    // the view, so the scroll offset falls back to 0.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.replace_range({20, ci.rope().size()}, "", cx); });
    EXPECT_EQ(c().first_visible_row(), 0u);
    EXPECT_EQ(c().last_visible_row(), c().rope().line_count() - 1);
}

TEST_F(CodeInputTest, HighlightsComeFromTheProviderAndDecorationListsOverTheVisibleRange) {
    make("let x = 1;\nlet y = 2;");
    // A range that the 21 byte text can't produce, so the check below proves that the provider was
    // called.
    ui::ByteRange asked{99, 99};
    with([&](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_highlight_provider(
            [&](const rope::Rope&, ui::ByteRange visible) {
                asked = visible;
                ui::TextHighlight kw;
                kw.start = 0;
                kw.end = 3;
                kw.color = ui::black();
                // Lies beyond the text. The input must leave it out, which is why only two
                // highlights are counted below.
                ui::TextHighlight far;
                far.start = 500;
                far.end = 510;
                return CodeHighlights{kw, far};
            },
            cx);
        ui::TextHighlight diag;
        // Offset 15 is the "y": the second line starts at 11 and "let " takes four bytes.
        diag.start = 15;
        diag.end = 16;
        diag.underline = ui::Decoration{};
        ci.set_decorations("diagnostics", {diag}, cx);
        ci.set_block_highlights({{4, 5}, {15, 99}}, cx);
    });
    EXPECT_EQ(asked, (ui::ByteRange{0, 21}));  // the frame asked for its rows
    const CodeHighlights hs = c().highlights_for({0, 21});
    ASSERT_EQ(hs.size(), 2u);
    // The provider's highlight comes first and the decoration after it.
    EXPECT_EQ(hs[0].end, 3u);
    EXPECT_EQ(hs[1].start, 15u);
    // The keyword at 0 to 3 lies outside this range, so only the decoration on the second line is
    // left.
    EXPECT_EQ(c().highlights_for({11, 21}).size(), 1u);
    // Block highlights are clamped to the text.
    EXPECT_EQ(c().block_highlights()[1], (ui::ByteRange{15, 21}));
    // Decoration lists are kept under a name. Clearing this one leaves the provider's highlights
    // alone.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.clear_decorations("diagnostics", cx); });
    EXPECT_EQ(c().highlights_for({0, 21}).size(), 1u);
}

TEST_F(CodeInputTest, CompletionHostReplacesTheWordAsOneStep) {
    make("pri");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_cursor(3, cx);
        ci.set_completion_provider([](const rope::Rope&, size_t cursor) -> std::optional<CompletionState> {
            // The state holds the range to replace, the items and the selected index. An item's
            // second text is what gets inserted, with the label used for matching nothing here but
            // the list: "prime" puts in "prime()".
            return CompletionState{{0, cursor}, {{"print", "", ""}, {"private", "", ""}, {"prime", "prime()", ""}}, 0};
        });
    });
    keys("ctrl-space");
    ASSERT_TRUE(c().completions());
    keys("down down");  // the list takes up and down
    EXPECT_EQ(c().completions()->selected, 2u);
    // The arrows moved the choice from item 0 to item 2 and left the caret where it was.
    EXPECT_EQ(c().cursor(), 3u);
    keys("enter");
    EXPECT_EQ(c().text(), "prime()");
    EXPECT_FALSE(c().completions());
    keys("ctrl-z");
    // The word's removal and the insert come back together: one undo restores "pri".
    EXPECT_EQ(c().text(), "pri");
    keys("ctrl-space");
    ASSERT_TRUE(c().completions());
    keys("escape");
    EXPECT_FALSE(c().completions());
    keys("enter");  // Enter is a new line again
    EXPECT_EQ(c().text(), "pri\n");
}

TEST_F(CodeInputTest, HoverHostAndGutter) {
    make("x");
    const float narrow = c().gutter_width();
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_hover_provider([](const rope::Rope& r, size_t at) -> std::optional<std::string> {
            // Offsets at or past the end have no byte to read, so this check must come before
            // byte_at.
            if (at >= r.size()) return std::nullopt;
            return std::string("symbol ") + r.byte_at(at);
        });
        ci.request_hover(0, cx);
    });
    ASSERT_TRUE(c().hover());
    EXPECT_EQ(c().hover()->text, "symbol x");
    EXPECT_EQ(win.text("code-hover"), "symbol x");
    type("y");  // an edit hides it
    EXPECT_FALSE(c().hover());
    std::string many;
    // These line breaks make 12346 lines. Their numbers need five digits instead of one, so the
    // gutter has to widen.
    for (int i = 0; i < 12345; ++i) many += "\n";
    with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_text(many, cx); });
    EXPECT_GT(c().gutter_width(), narrow);
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_gutter_visible(false, cx); });
    // A hidden gutter takes no width at all, so the text starts further left.
    EXPECT_EQ(c().gutter_width(), 0.0f);
}

// Steps the fake clock by exact amounts. With a blink interval of T, the caret goes off at T, the
// move at that same moment turns it on, and it then goes off at 2T and on again at 3T.
TEST_F(CodeInputTest, CaretBlinksAndAnyMoveShowsItAtOnce) {
    using namespace std::chrono_literals;
    make("abc");
    EXPECT_TRUE(c().caret_visible());
    dispatcher->advance_clock(kCaretBlinkInterval);
    win.draw();
    EXPECT_FALSE(c().caret_visible());
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_cursor(1, cx); });
    EXPECT_TRUE(c().caret_visible());
    // The tick scheduled before the move is void; the new one comes a full period later.
    dispatcher->advance_clock(kCaretBlinkInterval - 10ms);
    EXPECT_TRUE(c().caret_visible());
    dispatcher->advance_clock(10ms);
    EXPECT_FALSE(c().caret_visible());
    dispatcher->advance_clock(kCaretBlinkInterval);
    EXPECT_TRUE(c().caret_visible());
}

// The input method gets only the caret's line, with offsets counted from that line's start, while
// marked_range() counts from the start of the text. The second line starts at 6, so the caret at 7
// is reported as 1 and the mark 7 to 9 as 1 to 3.
TEST_F(CodeInputTest, InputMethodSeesTheCaretLineAndACompositionUndoesAsOneStep) {
    make("first\nab");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_cursor(7, cx); });
    std::optional<ui::InputState> st = c().input_state();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->text, "ab");
    EXPECT_EQ(st->cursor, 1u);
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.ime_mark(std::nullopt, "n", std::nullopt, cx);
        // With no range given, the second mark takes the place of the first, so the text has "ni"
        // and not "nni".
        ci.ime_mark(std::nullopt, "ni", std::nullopt, cx);
    });
    EXPECT_EQ(c().text(), "first\nanib");
    EXPECT_EQ(c().marked_range(), (ui::ByteRange{7, 9}));
    EXPECT_EQ(c().input_state()->marked, (ui::ByteRange{1, 3}));
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.ime_replace(std::nullopt, "你", cx); });
    EXPECT_EQ(c().text(), "first\na你b");
    EXPECT_FALSE(c().marked_range());
    // The committed character is 3 bytes long in UTF-8, and 7 + 3 = 10.
    EXPECT_EQ(c().cursor(), 10u);
    keys("ctrl-z");
    // One undo goes back past both marks and the commit, to the text before the composition.
    EXPECT_EQ(c().text(), "first\nab");
    EXPECT_EQ(c().cursor(), 7u);
    // A relative range lands on the caret's line.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.ime_replace(ui::ByteRange{0, 1}, "A", cx); });
    EXPECT_EQ(c().text(), "first\nAb");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_vim_normal(true, cx); });
    // No input state in this mode: the input method has nothing to compose into.
    EXPECT_FALSE(c().input_state());
}

// Offsets are bytes and "é" takes two, so the lines start at 0, 8, 16 and 19 and the text ends at
// 28. Moving down from 14, column 6, stops at 18 on the two-letter line, but the goal column is
// kept and the next Down gives 19 + 6 = 25. In the last case the first word move ends at 2, after
// the whole "é", and the second at 7.
TEST_F(CodeInputTest, MotionsKeepTheGoalColumnAndHomeTogglesToTheFirstNonBlank) {
    struct Case {
        size_t cursor;
        const char* keys;
        size_t want;
    } cases[] = {
        {14, "down down", 25},     // column 6 through the short line below
        {14, "down", 18},          // the short line's end
        {25, "up up", 14},
        {14, "home", 10},          // first non-blank
        {10, "home", 8},           // then the line start
        {14, "end", 15},
        {3, "up", 0},              // above the first line: the start
        {24, "down", 28},          // below the last: the end
        {0, "ctrl-right ctrl-right", 7},
    };
    make("é abcd\n  xyzab\nqq\nmnopqrstu");
    for (const Case& k : cases) {
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_cursor(k.cursor, cx); });
        keys(k.keys);
        EXPECT_EQ(c().cursor(), k.want) << k.keys << " from " << k.cursor;
    }
}

TEST_F(CodeInputTest, ReadOnlyInputTakesNoEdits) {
    CodeInputOptions o;
    o.read_only = true;
    // set_text still works on a read-only input; typing, editing keys and replace_range do not.
    make("keep", o);
    type("x");
    keys("backspace enter tab");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.replace_range({0, 4}, "gone", cx); });
    EXPECT_EQ(c().text(), "keep");
    EXPECT_EQ(changes, 0);
    keys("shift-right");
    EXPECT_EQ(c().selection(), (CodeSelection{0, 1}));  // moving and selecting still work
}

// Checks drawn pixels. Lines are 9 bytes with their break, so row 2 starts at 18 and the range 20
// to 23 covers its columns 2 to 5.
TEST_F(CodeInputTest, BlockHighlightsPaintLikeTheSelectionOnlyWhereListed) {
    make("abcdefgh\nabcdefgh\nabcdefgh");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_gutter_visible(false, cx);
        ci.set_block_highlights({{2, 5}, {20, 23}}, cx);  // columns 2..5 of rows 0 and 2
    });
    const float lh = c().line_height();
    const ui::Bounds caret = *c().caret_bounds();  // row 0
    // Columns are found from the caret at their offsets.
    auto x_of = [&](size_t offset) {
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_cursor(offset, cx); });
        return c().caret_bounds()->left();
    };
    // Halfway between two caret positions is the middle of a letter's cell: column 3 is inside the
    // listed ranges and column 6 outside.
    const float x3 = (x_of(3) + x_of(4)) / 2;
    const float x6 = (x_of(6) + x_of(7)) / 2;
    // Nothing may be drawn between here and the last check, because the pixels are read through a
    // reference to the window's image.
    const ui::Image& shot = win.draw();
    const uint32_t selection = 0xb6d7ffff;
    auto at = [&](float x, size_t row) {
        // Rows are counted from the caret's top on row 0, and the extra pixel keeps the sample
        // just inside the row.
        return shot.pixel(static_cast<int>(x), static_cast<int>(caret.top() + static_cast<float>(row) * lh + 1));
    };
    EXPECT_EQ(at(x3, 0), selection);
    EXPECT_NE(at(x3, 1), selection);
    EXPECT_EQ(at(x3, 2), selection);
    EXPECT_NE(at(x6, 0), selection);
}

TEST_F(CodeInputTest, EnterKeepsIndentationAndTabIndents) {
    make("    if x:");
    keys("end enter");
    // The new line copies the four leading spaces and gets no more for the colon.
    EXPECT_EQ(c().text(), "    if x:\n    ");
    keys("tab");
    type("y");
    EXPECT_EQ(c().text(), "    if x:\n        y");
    // The caret is at the end of the line, after the "y". Shift+Tab still takes four spaces from
    // the line's start, and the caret moves back with the text.
    keys("shift-tab");
    EXPECT_EQ(c().text(), "    if x:\n    y");
    EXPECT_EQ(c().cursor(), c().text().size());
}

// No delay is set here, so a triggering letter asks the provider at once. The trigger decides only
// whether a closed list opens.
TEST_F(CodeInputTest, ATriggerOpensAndTypingRefreshesTheCompletionList) {
    make("");
    int asked = 0;
    with([&](CodeInput& ci, ui::Context<CodeInput>&) {
        ci.set_completion_provider([&asked](const rope::Rope& text, size_t cursor) -> std::optional<CompletionState> {
            ++asked;
            // The text is "1a19" by the time this applies. An answer without a state closes the
            // open list.
            if (text.to_string().ends_with("9")) return std::nullopt;
            return CompletionState{{0, cursor}, {{"alpha", "", "", 5, "**alpha**"}}, 0};
        });
        ci.set_completion_trigger([](std::string_view typed) { return typed != "1"; });
    });
    type("1");
    EXPECT_EQ(asked, 0);  // no trigger, no list open
    EXPECT_FALSE(c().completions());
    type("a");
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(c().completions());
    EXPECT_EQ(c().completions()->items[0].kind, 5);
    EXPECT_EQ(c().completions()->items[0].documentation, "**alpha**");
    type("1");  // the open list is asked again though "1" does not trigger
    EXPECT_EQ(asked, 2);
    type("9");  // an empty answer closes it
    EXPECT_FALSE(c().completions());
}

// A trigger starts a wait instead of a request. The table covers what cancels the wait; the parts
// after it cover the exact moment, a restart and a request by hand.
TEST_F(CodeInputTest, ADelayedTriggerOpensTheListOnlyWhenTheCursorRestsForTheDelay) {
    using namespace std::chrono_literals;
    int asked = 0;
    // Starts over with a new input, since the provider, trigger and delay belong to the entity.
    // The caret goes to the end of the text so that the typed letters follow it.
    auto setup = [&](std::string_view text) {
        make(text);
        asked = 0;
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) {
            ci.set_completion_provider([&asked](const rope::Rope&, size_t cursor) -> std::optional<CompletionState> {
                ++asked;
                return CompletionState{{0, cursor}, {{"alpha"}, {"beta"}}, 0};
            });
            ci.set_completion_trigger([](std::string_view typed) { return typed != "1"; });
            ci.set_completion_delay(kCompletionDelay);
            ci.set_cursor(ci.rope().size(), cx);
        });
    };
    // What happens between a triggering keystroke and the end of the delay,
    // and whether the list opens at its end.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, true},
        {"a move", [&] { keys("left"); }, false},
        {"an edit that does not trigger", [&] { type("1"); }, false},
        {"Escape", [&] { with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.run_action("codeinput::Dismiss", cx); }); }, false},
        {"losing the focus", [&] { win.blur(); win.draw(); }, false},
        {"a new text", [&] { with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_text("y", cx); }); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setup("x");
        type("a");
        k.meanwhile();
        // The full delay passes in each case, so a wait that was not cancelled would show up as a
        // request.
        dispatcher->advance_clock(kCompletionDelay);
        win.draw();
        EXPECT_EQ(asked, k.opens ? 1 : 0);
        EXPECT_EQ(c().completions().has_value(), k.opens);
        // Nothing is left waiting, whether the wait was used up or cancelled.
        EXPECT_FALSE(c().completion_pending());
    }

    setup("x");
    type("a");
    EXPECT_TRUE(c().completion_pending());
    dispatcher->advance_clock(kCompletionDelay - 1ms);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(c().completions());
    dispatcher->advance_clock(1ms);
    win.draw();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(c().completions());
    // The text is "xa" and the caret stands at 2. The provider sees the caret as it is when the
    // wait ends.
    EXPECT_EQ(c().completions()->replace.end, 2u);  // at the cursor after the typed letter
    // The open list follows typing at once.
    type("b");
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(c().completion_pending());

    // A second keystroke within the delay starts it over: one request, at
    // the end of the second pause, at the new cursor.
    setup("x");
    type("a");
    // These steps fit a delay above 200 ms and up to 300 ms. The second letter comes at 200,
    // nothing has been asked at 400, and the request is due by 500. Without the restart, the first
    // wait would have ended before 400. Change them along with kCompletionDelay if it leaves that
    // range.
    dispatcher->advance_clock(200ms);
    type("b");
    dispatcher->advance_clock(200ms);
    EXPECT_EQ(asked, 0);
    dispatcher->advance_clock(100ms);
    win.draw();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(c().completions());
    EXPECT_EQ(c().completions()->replace.end, 3u);

    // Ctrl+Space does not wait.
    setup("x");
    keys("ctrl-space");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(c().completions());
}

// doc_lines() turns markdown into plain lines, each with a kind. A first line that begins in bold
// is a heading, like one with "#". Several blank lines become one gap, and blank lines at the
// start or end give none.
TEST(DocText, MarkdownLinesAsACardShowsThem) {
    using K = DocLine::Kind;
    struct Case {
        const char* markdown;
        std::vector<DocLine> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"plain", {{K::Text, "plain"}}},
        {"**bins** · number of bins\nUsed by `histogram`.",
         {{K::Heading, "bins · number of bins"}, {K::Text, "Used by histogram."}}},
        {"# Title\n\n\n\ntext\n\n", {{K::Heading, "Title"}, {K::Gap, ""}, {K::Text, "text"}}},
        {"\n\nlead", {{K::Text, "lead"}}},
        {"- `a` one\n* b", {{K::Bullet, "• a one"}, {K::Bullet, "• b"}}},
        // Fenced lines stay as written, markers and blank lines included.
        {"```toml\n  fill = \"**x**\"\n\n```\nafter", {{K::Code, "  fill = \"**x**\""}, {K::Code, ""}, {K::Text, "after"}}},
        // An unclosed fence runs to the end; a lone star and underscores stay.
        {"scale_*_discrete\n```\ncode", {{K::Text, "scale_*_discrete"}, {K::Code, "code"}}},
        {"a\r\nb", {{K::Text, "a"}, {K::Text, "b"}}},
    };
    for (const Case& k : cases) EXPECT_EQ(doc_lines(k.markdown), k.lines) << k.markdown;
}

// Shows the list directly, without a provider, so the items and their documentation are fixed by
// the test.
TEST_F(CodeInputTest, TheSelectedItemsDocumentationShowsBesideTheList) {
    make("");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.show_completions({{0, 0}, {{"alpha", "", "", 5, "**alpha**\nThe first."}, {"beta", "", "", 5, ""}, {"gamma", "", "", 5, "`g` only"}}, 0}, cx);
    });
    ASSERT_TRUE(win.text("code-completions"));
    // The card's lines are joined with nothing between them: the heading "alpha", then "The
    // first.".
    EXPECT_EQ(win.text("code-completion-docs"), "alphaThe first.");
    keys("down");  // no documentation: no card
    // The choice moved although the card is gone. The missing value below means that no such
    // element was drawn.
    EXPECT_EQ(c().completions()->selected, 1u);
    EXPECT_FALSE(win.text("code-completion-docs"));
    keys("down");
    EXPECT_EQ(win.text("code-completion-docs"), "g only");
    // The card sits to the right of the list, level with its top.
    const auto list = win.bounds("code-completions");
    const auto docs = win.bounds("code-completion-docs");
    ASSERT_TRUE(list && docs);
    EXPECT_GE(docs->left(), list->right());
    EXPECT_EQ(docs->top(), list->top());
    keys("escape");
    EXPECT_FALSE(win.text("code-completion-docs"));
}

TEST_F(CodeInputTest, AGutterClickFoldsARegionDownToItsFirstLine) {
    make("l0\nl1\nl2\nl3\nl4\nl5");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_fold_regions({{0, 2, "A"}, {3, 9, "B"}, {5, 5, "one line"}}, cx); });
    // Markers beside the first lines of the regions that span lines only.
    ASSERT_TRUE(c().fold_marker_bounds(0));
    ASSERT_TRUE(c().fold_marker_bounds(3));
    EXPECT_FALSE(c().fold_marker_bounds(5));
    EXPECT_FALSE(c().fold_marker_bounds(1));
    const ui::Bounds marker = *c().fold_marker_bounds(0);
    EXPECT_LT(marker.right(), c().caret_bounds()->left());  // in the gutter
    // The strip after the first line's text, where the collapsed text goes.
    auto ink_after_line0 = [&] {
        const float lh = c().line_height();
        for (int x = static_cast<int>(marker.right() + 40); x < static_cast<int>(marker.right() + 120); ++x)
            for (int y = static_cast<int>(marker.top() + 3); y < static_cast<int>(marker.top() + lh - 3); ++y)
                if ((win.image().pixel(x, y) >> 8) != 0xffffff) return true;
        return false;
    };
    EXPECT_FALSE(ink_after_line0());

    win.simulate_click({marker.left() + marker.width() / 2, marker.top() + marker.height() / 2});
    win.draw();
    ASSERT_EQ(c().folded_regions().size(), 1u);
    EXPECT_EQ(c().folded_regions()[0], (FoldRegion{0, 2, "A"}));
    EXPECT_EQ(c().cursor(), 0u);  // the click folds, it does not move the cursor
    EXPECT_TRUE(ink_after_line0());
    struct Row {
        size_t line;
        bool hidden;
        size_t row;
    };
    for (const Row& r : std::vector<Row>{{0, false, 0}, {1, true, 0}, {2, true, 0}, {3, false, 1}, {5, false, 3}})
        EXPECT_TRUE(c().line_hidden(r.line) == r.hidden && c().row_of_line(r.line) == r.row) << r.line;
    EXPECT_EQ(c().row_count(), 4u);
    EXPECT_EQ(c().line_of_row(1), 3u);
    // The second row on screen is line 3; Down and Up step over the block.
    EXPECT_EQ(c().offset_at({c().caret_bounds()->left() + 1, marker.top() + c().line_height() * 1.5f}), 9u);
    keys("down");
    EXPECT_EQ(c().cursor(), 9u);
    keys("up");
    EXPECT_EQ(c().cursor(), 0u);

    // A region running past the last line ends at it; folding both leaves two rows.
    win.simulate_click({c().fold_marker_bounds(3)->left() + 2, c().fold_marker_bounds(3)->top() + 2});
    win.draw();
    EXPECT_EQ(c().row_count(), 2u);
    EXPECT_EQ(c().folded_regions()[1], (FoldRegion{3, 5, "B"}));
    // Only two rows are left, yet the answer is 3: it is the number of a text line, not a row on
    // screen.
    EXPECT_EQ(*c().last_visible_row(), 3u);
    // Clicking the marker again opens the region.
    win.simulate_click({marker.left() + 2, marker.top() + 2});
    win.draw();
    ASSERT_EQ(c().folded_regions().size(), 1u);
    EXPECT_EQ(c().folded_regions()[0].start_line, 3u);
    EXPECT_FALSE(c().line_hidden(1));
}

TEST_F(CodeInputTest, FoldsMoveWithEditsAboveAndOpenWhenReached) {
    const std::string text = "a\nb\nH\nc\nd\ne";  // the region is lines 2 to 4
    struct Case {
        const char* name;
        std::function<void(CodeInput&, ui::Context<CodeInput>&)> act;
        std::optional<FoldRegion> folded;
    };
    const std::vector<Case> cases = {
        {"typing above", [](CodeInput& ci, auto& cx) { ci.replace_range({0, 0}, "x", cx); }, FoldRegion{2, 4, "H"}},
        {"new lines above", [](CodeInput& ci, auto& cx) { ci.replace_range({0, 0}, "\n\n", cx); }, FoldRegion{4, 6, "H"}},
        {"joining lines above", [](CodeInput& ci, auto& cx) { ci.replace_range({1, 2}, "", cx); }, FoldRegion{1, 3, "H"}},
        {"typing on the first line", [](CodeInput& ci, auto& cx) { ci.replace_range({4, 4}, "x", cx); }, FoldRegion{2, 4, "H"}},
        {"an edit below", [](CodeInput& ci, auto& cx) { ci.replace_range({11, 11}, "\nf", cx); }, FoldRegion{2, 4, "H"}},
        {"an edit that reaches a hidden line", [](CodeInput& ci, auto& cx) { ci.replace_range({6, 7}, "C", cx); }, std::nullopt},
        {"a line break on the first line", [](CodeInput& ci, auto& cx) { ci.replace_range({5, 5}, "\n", cx); }, std::nullopt},
        {"the cursor put on a hidden line", [](CodeInput& ci, auto& cx) { ci.set_cursor(8, cx); }, std::nullopt},
        {"undo of new lines above", [](CodeInput& ci, auto& cx) {
             ci.replace_range({0, 0}, "\n\n", cx);
             ci.undo(cx);
         }, FoldRegion{2, 4, "H"}},
        {"a new text", [](CodeInput& ci, auto& cx) { ci.set_text("a\nb\nH\nc\nd\ne", cx); }, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new input for each case, so edits and folds of one case can't reach the next.
        make(text);
        with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
            ci.set_fold_regions({{2, 4, "H"}}, cx);
            // Folding comes first, in a frame of its own, so each action meets a region that is
            // already closed.
            ASSERT_TRUE(ci.toggle_fold(2, cx));
        });
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { k.act(ci, cx); });
        if (k.folded) {
            ASSERT_EQ(c().folded_regions().size(), 1u);
            EXPECT_EQ(c().folded_regions()[0], *k.folded);
        } else {
            // No value in the table means the fold must be open afterwards.
            EXPECT_TRUE(c().folded_regions().empty());
        }
    }
}

// Folds are matched to a new list by first line only, so the end and the text may change.
TEST_F(CodeInputTest, NewRegionListsKeepFoldsThatStartOnTheSameLine) {
    make("a\nb\nH\nc\nd\ne");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_fold_regions({{0, 1, "A"}, {2, 4, "H"}}, cx);
        ci.toggle_fold(0, cx);
        ci.toggle_fold(2, cx);
        // The owner's new list after an edit: the second region grew and was renamed.
        ci.set_fold_regions({{2, 9, "H2"}}, cx);
    });
    ASSERT_EQ(c().folded_regions().size(), 1u);
    EXPECT_EQ(c().folded_regions()[0], (FoldRegion{2, 5, "H2"}));
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_fold_regions({{3, 5, "moved"}}, cx); });
    EXPECT_TRUE(c().folded_regions().empty());
    // Without regions there is no marker and no room for one.
    const float with_room = c().gutter_width();
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_fold_regions({}, cx); });
    EXPECT_LT(c().gutter_width(), with_room);
    EXPECT_FALSE(c().fold_marker_bounds(3));
}

// The caret decides which region a key works on. Closing picks the innermost open region around
// it, opening the innermost closed one.
TEST_F(CodeInputTest, FoldKeysActOnTheInnermostRegionAroundTheCursor) {
    make("top\n  a\n  b\n  c\nend");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_fold_regions({{0, 4, "all"}, {1, 3, "inner"}}, cx);
        ci.set_cursor(ci.rope().line_start(2) + 2, cx);  // on "b"
    });
    keys("ctrl-shift-[");
    ASSERT_EQ(c().folded_regions().size(), 1u);
    EXPECT_EQ(c().folded_regions()[0].collapsed_text, "inner");
    // The cursor left the hidden lines for the end of the region's first.
    EXPECT_EQ(c().cursor(), c().rope().line_end(1));
    keys("ctrl-shift-[");
    EXPECT_EQ(c().folded_regions().size(), 2u);
    EXPECT_EQ(c().row_count(), 1u);
    EXPECT_EQ(c().cursor(), c().rope().line_end(0));
    keys("ctrl-shift-]");
    ASSERT_EQ(c().folded_regions().size(), 1u);
    EXPECT_EQ(c().folded_regions()[0].collapsed_text, "inner");
    keys("ctrl-shift-]");  // line 0 is outside the inner region
    EXPECT_EQ(c().folded_regions().size(), 1u);
    keys("down");  // to the inner region's first line, the next row
    EXPECT_EQ(c().rope().line_of(c().cursor()), 1u);
    keys("ctrl-shift-]");
    EXPECT_TRUE(c().folded_regions().empty());
    keys("ctrl-shift-]");  // nothing folded: nothing happens
    EXPECT_EQ(c().row_count(), 5u);
}

// Each action comes paired with the position of its provider, in the order they were added. That
// number sends the action back to the right provider.
TEST_F(CodeInputTest, CodeActionProvidersListAndPerformInOrder) {
    make("teh cat");
    int performed = -1;
    with([&](CodeInput& ci, ui::Context<CodeInput>&) {
        CodeActionProvider first;
        first.id = "first";
        first.actions = [](const CodeInput&, ui::ByteRange r) {
            // Offers its action only for ranges that start inside the first word, so the range at
            // 5 gets just the other provider's.
            return r.start < 3 ? std::vector<CodeAction>{{"Fix teh", "quickfix", 7}} : std::vector<CodeAction>{};
        };
        first.perform = [&performed](CodeInput& in, const CodeAction& a, ui::Context<CodeInput>& cx) {
            performed = static_cast<int>(a.index);
            in.replace_range({0, 3}, "the", cx);
            return true;
        };
        ci.add_code_action_provider(first);
        CodeActionProvider second;
        second.id = "second";
        second.actions = [](const CodeInput&, ui::ByteRange) { return std::vector<CodeAction>{{"Other", "refactor", 0}}; };
        ci.add_code_action_provider(second);
    });
    auto actions = c().code_actions({1, 1});
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].first, 0u);
    EXPECT_EQ(actions[0].second.title, "Fix teh");
    EXPECT_EQ(actions[1].first, 1u);
    EXPECT_EQ(c().code_actions({5, 5}).size(), 1u);
    with([&](CodeInput& ci, ui::Context<CodeInput>& cx) {
        EXPECT_TRUE(ci.perform_code_action(actions[0].first, actions[0].second, cx));
        // A provider may list actions without being able to perform them. That and a provider
        // number out of range both give false and leave the text alone.
        EXPECT_FALSE(ci.perform_code_action(1, actions[1].second, cx));  // it has no perform
        EXPECT_FALSE(ci.perform_code_action(9, actions[1].second, cx));
    });
    // The 7 set in the listed action comes back unchanged: the input hands the provider's own
    // index through.
    EXPECT_EQ(performed, 7);
    EXPECT_EQ(c().text(), "the cat");
}

// Each setter swaps its whole list and leaves the others as they were. Offset 5 is the end of the
// first line, and the marks cover the digits at 4 and 10.
TEST_F(CodeInputTest, HintsFoldsAndColourMarksAreReplacedWhole) {
    make("a = 1\nb = 2\n");
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_inline_hints({{5, "← one"}}, cx);
        ci.set_fold_regions({{0, 2, "two lines"}}, cx);
        ci.set_color_marks({{4, 5, 0xff0000}, {10, 11, std::nullopt}}, cx);
    });
    EXPECT_EQ(c().inline_hints(), (std::vector<InlineHint>{{5, "← one"}}));
    EXPECT_EQ(c().fold_regions().size(), 1u);
    EXPECT_EQ(c().color_marks().size(), 2u);
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_inline_hints({}, cx); });
    EXPECT_TRUE(c().inline_hints().empty());
    EXPECT_EQ(c().fold_regions().size(), 1u);
}

TEST_F(CodeInputTest, AnOffsetsPositionIsWhereTheCaretWouldStandWhileItsRowIsLaidOut) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    make(text);
    // Each offset stands where the caret is drawn when placed there.
    for (const size_t offset : {size_t{0}, size_t{3}, size_t{7}, size_t{16}, size_t{20}}) {
        with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_cursor(offset, cx); });
        const std::optional<ui::Point> at = c().offset_position(offset);
        ASSERT_TRUE(at) << offset;
        EXPECT_FLOAT_EQ(at->x, c().caret_bounds()->left()) << offset;
        EXPECT_FLOAT_EQ(at->y, c().caret_bounds()->top()) << offset;
    }
    // One past the end has no position, unlike the end of the text, which is a valid caret offset.
    EXPECT_FALSE(c().offset_position(text.size() + 1));
    const size_t last_line = text.rfind("line 39");
    EXPECT_FALSE(c().offset_position(last_line)) << "a row below the view is not laid out";
    // Scrolled: the rows move up by the scroll, and the first row leaves.
    const float y1 = c().offset_position(7)->y;
    with([&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_scroll_y(c().line_height() * 3, cx); });
    EXPECT_FALSE(c().offset_position(0));
    const size_t line5 = text.find("line 5");
    ASSERT_TRUE(c().offset_position(line5));
    // Line 5 is four rows below line 1, less the three scrolled away.
    EXPECT_FLOAT_EQ(c().offset_position(line5)->y, y1 + c().line_height() * (4 - 3));
}

// The painter runs as part of each frame and may ask the input for positions, so it can place
// marks on the text.
TEST_F(CodeInputTest, TheOverlayPainterPaintsOverTheTextAtLaidOutOffsets) {
    make("abcdef\nghijkl");
    int calls = 0;
    std::optional<ui::Point> seen;
    with([&](CodeInput& ci, ui::Context<CodeInput>& cx) {
        ci.set_overlay_painter(
            [&](const CodeInput& in, ui::FrameCx& fx) {
                ++calls;
                // Offset 10 is the "j": the second line starts at 7. The answer can be empty while
                // the row is not laid out, so a painter has to check it.
                seen = in.offset_position(10);
                if (!seen) return;
                ui::Quad q;
                q.bounds = {*seen, {4, 4}};
                q.background = ui::rgb(0xff0000).to_hsla();
                fx.painter().paint_quad(q);
            },
            cx);
    });
    ASSERT_GT(calls, 0);
    ASSERT_TRUE(seen);
    const ui::Image& shot = win.draw();
    // Two pixels in from the corner is the middle of the 4 by 4 square.
    EXPECT_EQ(shot.pixel(static_cast<int>(seen->x) + 2, static_cast<int>(seen->y) + 2), 0xff0000ffu);
    // Cleared, it paints nothing more.
    with([](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.set_overlay_painter({}, cx); });
    // Taken after with() has drawn its frame, so the count covers only the draw below. The old
    // position stays in seen and says where to look.
    const int before = calls;
    EXPECT_NE(win.draw().pixel(static_cast<int>(seen->x) + 2, static_cast<int>(seen->y) + 2), 0xff0000ffu);
    EXPECT_EQ(calls, before);
}

}  // namespace
}  // namespace widgets
