// Input methods through Qt's own events on an offscreen live window:
// composition (pre-edit) and its caret, commits replacing the composition or
// a range around the caret, queries in UTF-16 units, the caret rectangle,
// refusals, masked inputs and focus changes ending a composition.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QRectF>
#include <QWindow>

#include <memory>
#include <string>

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/element.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// A minimal editor over byte offsets.
struct Editor {
    std::string text;
    // A byte offset into `text`, as are the anchor and the composition range. Conversion from
    // UTF-16 units happens before the handler is called.
    size_t cursor = 0;
    // The other end of the selection; unset means that nothing is selected and counts as equal to
    // the cursor.
    std::optional<size_t> anchor;
    // Where the composition lies inside `text`, which contains the composed characters while they
    // are still provisional.
    std::optional<ByteRange> marked;
    bool read_only = false;
    bool masked = false;
    // Origin, then size, reported unchanged by caret_bounds.
    Bounds caret{{10, 4}, {1, 18}};
};

// Holds no state but the pointer, since the fixture registers a new handler whenever the canvas is
// painted; the text and the composition live on in the Editor.
struct EditorHandler final : InputHandler {
    Editor* ed;
    explicit EditorHandler(Editor* e) : ed(e) {}
    // Picks what an edit replaces: a given range cut to the text's length, else the composition,
    // else the selection. With none of these the result is empty at the cursor, so in "ab" with
    // the cursor at 1 it is {1, 1} and the edit inserts.
    ByteRange resolve(std::optional<ByteRange> r) const {
        if (r) return {std::min(r->start, ed->text.size()), std::min(r->end, ed->text.size())};
        if (ed->marked) return *ed->marked;
        const size_t a = ed->anchor.value_or(ed->cursor);
        return {std::min(a, ed->cursor), std::max(a, ed->cursor)};
    }
    void insert_text(std::string_view t, Window& w, App& app) override { replace_text(std::nullopt, t, w, app); }
    bool accepts_text_input(Window&, App&) override { return !ed->read_only; }
    std::optional<InputState> input_state(Window&, App&) override {
        return InputState{ed->text, ed->cursor, ed->anchor.value_or(ed->cursor), ed->marked};
    }
    InputHints input_hints(Window&, App&) override { return {ed->masked, false, false}; }
    // Ends a composition as well as replacing text. With {1, 13} marked and nine bytes committed,
    // the cursor lands at 1 + 9 = 10. The range is resolved first, because `marked` is cleared
    // below.
    void replace_text(std::optional<ByteRange> r, std::string_view t, Window&, App&) override {
        const ByteRange b = resolve(r);
        ed->text.replace(b.start, b.end - b.start, t);
        ed->cursor = b.start + t.size();
        ed->anchor.reset();
        ed->marked.reset();
    }
    // `caret` is a byte offset inside the new text, and none means its end. Composing the nine
    // bytes of "にほん" at 1 with caret 3 marks {1, 10} and puts the cursor at 4.
    void replace_and_mark_text(std::optional<ByteRange> r, std::string_view t, std::optional<size_t> caret, Window&,
                               App&) override {
        const ByteRange b = resolve(r);
        ed->text.replace(b.start, b.end - b.start, t);
        ed->anchor.reset();
        // An empty composition leaves nothing to mark, so `marked` is cleared rather than set to
        // an empty range.
        if (t.empty()) {
            ed->marked.reset();
            ed->cursor = b.start;
        } else {
            ed->marked = ByteRange{b.start, b.start + t.size()};
            ed->cursor = b.start + std::min(caret.value_or(t.size()), t.size());
        }
    }
    void unmark_text(Window&, App&) override { ed->marked.reset(); }
    std::optional<Bounds> caret_bounds(Window&, App&) override { return ed->caret; }
};

class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_platform();
        WindowOptions options;
        options.size = {200, 60};
        options.force_raster = true;
        window = open_window(app, options);
        field = app.focus_handle();
        window->set_root([this](Window&, App&) {
            return div()
                .size_full()
                .track_focus(field)
                .child(canvas<int>(
                    [this](const Bounds&, FrameCx& cx) {
                        cx.handle_input(field, std::make_shared<EditorHandler>(&ed));
                        return 0;
                    },
                    [](const Bounds&, int&, FrameCx&) {}))
                .into_any();
        });
        // Draws the frame in which the canvas registers the editor's handler; before it the window
        // has no handler for this field.
        capture_window(*window);
        window->focus(field);
        native = detail::native_window(*window);
        // A fatal failure here keeps the test body from running, so the helpers below can use
        // `native` unchecked.
        ASSERT_NE(native, nullptr);
    }
    // `caret` counts UTF-16 units inside the composition. Without it no cursor attribute is sent,
    // and the tests expect the caret at the composition's end.
    void compose(const char* preedit, std::optional<int> caret) {
        QList<QInputMethodEvent::Attribute> attrs;
        if (caret) attrs.push_back({QInputMethodEvent::Cursor, *caret, 1});
        QInputMethodEvent e(QString::fromUtf8(preedit), attrs);
        QCoreApplication::sendEvent(native, &e);
    }
    // `from` is relative to the caret and `length` counts from there, both in UTF-16 units.
    // sendEvent returns after delivery, so the editor can be checked at once.
    void commit(const char* text, int from = 0, int length = 0) {
        QInputMethodEvent e;
        e.setCommitString(QString::fromUtf8(text), from, length);
        QCoreApplication::sendEvent(native, &e);
    }
    QVariant query(Qt::InputMethodQuery q) {
        QInputMethodQueryEvent e(q);
        QCoreApplication::sendEvent(native, &e);
        return e.value(q);
    }

    // Built before the window that uses it and destroyed after it.
    App app{make_qt_dispatcher(1)};
    std::unique_ptr<Window> window;
    FocusHandle field;
    Editor ed;
    QWindow* native = nullptr;
};

TEST(Utf16OffsetsTest, AnOffsetInsideASurrogatePairLandsAfterItsCharacter) {
    const Utf16Offsets o("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b: 6 bytes, 4 units
    EXPECT_EQ(o.utf16_len(), 4u);
    struct Case {
        // The emoji takes bytes 1 to 5 and units 1 and 2. Unit 2 falls inside the pair, so to_utf8
        // goes back to byte 1 and to_utf8_after on to byte 5. Unit 9 is past the end and gives 6
        // from both.
        size_t u16, start, after;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 5}, {3, 5, 5}, {4, 6, 6}, {9, 6, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(o.to_utf8(c.u16), c.start) << c.u16;
        EXPECT_EQ(o.to_utf8_after(c.u16), c.after) << c.u16;
    }
    EXPECT_EQ(o.to_utf16(6), 4u);
}

TEST(Utf16RangesTest, TextForARangeReportsTheRangeItCovers) {
    // The literal is split before the b because b is a hex digit and would be read as part of the
    // \x80 escape.
    const std::string text = "a\xF0\x9F\x98\x80" "b";
    struct Case {
        Utf16Range asked;
        const char* want;
        Utf16Range adjusted;
    } cases[] = {
        {{1, 3}, "\xF0\x9F\x98\x80", {1, 3}},
        {{2, 3}, "", {3, 3}},   // the start falls inside the surrogate pair
        {{0, 9}, "a\xF0\x9F\x98\x80" "b", {0, 4}},
        {{3, 1}, "", {3, 3}},   // an end before the start
    };
    for (const Case& c : cases) {
        Utf16Range adjusted;
        EXPECT_EQ(text_for_utf16_range(text, c.asked, &adjusted), c.want) << c.asked.start << "," << c.asked.end;
        EXPECT_EQ(adjusted, c.adjusted) << c.asked.start << "," << c.asked.end;
    }
    EXPECT_EQ(utf16_range_of_bytes(text, {6, 6}), (Utf16Range{4, 4}));
    EXPECT_EQ(byte_range_of_utf16(text, {4, 4}), (ByteRange{6, 6}));
}

TEST_F(InputMethodTest, QueriesCountUtf16UnitsOverTheText) {
    ed.text = "a\xF0\x9F\x98\x80" "b";
    ed.cursor = 6;
    EXPECT_TRUE(query(Qt::ImEnabled).toBool());
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 4);
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 4);
    EXPECT_EQ(query(Qt::ImSurroundingText).toString().toStdString(), ed.text);
    // Selects bytes 1 to 6, the emoji and the b. The anchor's byte 1 is also unit 1, since only
    // the one-byte a precedes it.
    ed.anchor = 1;
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 1);
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString().toStdString(), "\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(query(Qt::ImTextBeforeCursor).toString().size(), 4);
}

TEST_F(InputMethodTest, CjkPreeditMarksTheTextAndACommitReplacesIt) {
    ed.text = "ab";
    ed.cursor = 1;
    compose("にほん", 1);
    EXPECT_EQ(ed.text, "aにほんb");
    ASSERT_TRUE(ed.marked);
    EXPECT_EQ(*ed.marked, (ByteRange{1, 10}));
    EXPECT_EQ(ed.cursor, 4u);  // after the first character of the composition
    // Queries see the text without the composition, the caret where it starts.
    EXPECT_EQ(query(Qt::ImSurroundingText).toString().toStdString(), "ab");
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 1);
    // The composition grows, then is committed.
    compose("にほんご", std::nullopt);
    EXPECT_EQ(ed.text, "aにほんごb");
    // The second composition takes the place of the first, and its four characters of three bytes
    // end at 1 + 12 = 13.
    EXPECT_EQ(ed.cursor, 13u);
    commit("日本語");
    EXPECT_EQ(ed.text, "a日本語b");
    EXPECT_FALSE(ed.marked);
    EXPECT_EQ(ed.cursor, 10u);
}

TEST_F(InputMethodTest, AnEmptyPreeditRemovesTheComposition) {
    ed.text = "x";
    ed.cursor = 1;
    compose("한", std::nullopt);
    EXPECT_EQ(ed.text, "x한");
    compose("", std::nullopt);
    EXPECT_EQ(ed.text, "x");
    EXPECT_FALSE(ed.marked);
    EXPECT_EQ(ed.cursor, 1u);
}

TEST_F(InputMethodTest, ACommitReplacesARangeRelativeToTheCaret) {
    struct Case {
        const char* name;
        int from, length;
        const char* commit;
        const char* want;
    } cases[] = {
        {"replace the emoji before b", -3, 2, "E", "aEb"},
        {"start inside the surrogate pair lands after it", -2, 1, "X", "a\xF0\x9F\x98\x80Xb"},
        {"delete the last character", -1, 1, "", "a\xF0\x9F\x98\x80"},
        {"past the start is clamped", -10, 1, "Z", "Z\xF0\x9F\x98\x80" "b"},
    };
    for (const Case& c : cases) {
        ed.text = "a\xF0\x9F\x98\x80" "b";
        ed.cursor = 6;
        // The caret at byte 6 is unit 4. From -3 for 2 covers units 1 to 3, the whole emoji. From
        // -2 starts inside the pair and moves to byte 5, which leaves an empty range, so X is
        // inserted. From -10 is cut to 0 and the length counts from there, so the a is replaced.
        commit(c.commit, c.from, c.length);
        EXPECT_EQ(ed.text, c.want) << c.name;
    }
    // With a composition in progress the range counts over the text without it.
    ed.text = "ab";
    ed.cursor = 2;
    compose("か", std::nullopt);
    // Without the composition the text is "ab" with the caret at 2, so -1 for 1 names the b. Both
    // the b and the composed character go, which leaves "aC".
    commit("C", -1, 1);
    EXPECT_EQ(ed.text, "aC");
    EXPECT_FALSE(ed.marked);
}

TEST_F(InputMethodTest, TheCaretRectangleIsTheOneLastPainted) {
    const QRectF r = query(Qt::ImCursorRectangle).toRectF();
    EXPECT_EQ(r, QRectF(10, 4, 1, 18));
    ed.caret = Bounds{{42, 4}, {1, 18}};
    // The answer comes from the last frame, so a changed caret shows only after another paint.
    capture_window(*window);
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF(), QRectF(42, 4, 1, 18));
}

TEST_F(InputMethodTest, AReadOnlyOrUnfocusedInputRefusesText) {
    ed.read_only = true;
    EXPECT_FALSE(query(Qt::ImEnabled).toBool());
    // Sent although the query said disabled, so the window itself has to refuse the text.
    commit("x");
    EXPECT_EQ(ed.text, "");
    // Made writable again first, so that the refusals below come from the missing focus alone.
    ed.read_only = false;
    window->blur();
    EXPECT_FALSE(query(Qt::ImEnabled).toBool());
    EXPECT_FALSE(window->input_method_answer().enabled);
    commit("x");
    EXPECT_EQ(ed.text, "");
}

TEST_F(InputMethodTest, AMaskedInputShowsNoTextToTheInputMethod) {
    ed.masked = true;
    ed.text = "secret";
    ed.cursor = 6;
    const int hints = query(Qt::ImHints).toInt();
    EXPECT_TRUE(hints & Qt::ImhHiddenText);
    EXPECT_TRUE(hints & Qt::ImhSensitiveData);
    EXPECT_TRUE(query(Qt::ImSurroundingText).toString().isEmpty());
    EXPECT_TRUE(query(Qt::ImCurrentSelection).toString().isEmpty());
    // The real cursor is at 6; reporting that would tell the input method how long the hidden text
    // is.
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 0);
}

TEST_F(InputMethodTest, AFocusChangeCommitsTheComposition) {
    compose("中", std::nullopt);
    ASSERT_TRUE(ed.marked);
    // Losing focus keeps the composed character as ordinary text and ends only its marking.
    window->blur();
    EXPECT_EQ(ed.text, "中");
    EXPECT_FALSE(ed.marked);
}

}  // namespace
}  // namespace ui
