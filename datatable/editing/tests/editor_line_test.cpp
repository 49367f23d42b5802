// The in-cell editor line on a live sheet entity in an offscreen window:
// caret and selection geometry in a pinned font, offsets under the pointer,
// the cell font, formula colours, input-handler registration, reference
// pointing by clicks, drags and column headers, caret placement and word
// selection by pointer, and the grid's cell gestures.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/editing/editor_text.h"
#include "datatable/editing/point_mode.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/render/editor_line.h"

#include "platform/ui/input_method.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::GridTest;

std::string editor_line_cid(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }

class EditorLineTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        configs::change_config(app, [](configs::Config& c) { c.typography.font_family = "Inter"; });
        redraw();
    }
    const ui::Font inter{"Inter", 400, false};
    float width_of(std::string_view s) { return app.text_system().line_width(s, inter, t().edit.editor_font.size); }
    void open(uint64_t row, uint64_t col, const std::string& text, uint64_t caret) {
        change([&](DataTable& t) {
            t.set_cell_text(row, col, text);
            t.select_cell(row, col, false);
            t.begin_edit(row, col, std::nullopt, false, false);
            t.edit.edit_cursor = caret;
        });
    }
    // Typed text through the window, as the keyboard's last step gives it.
    void type(std::string_view s) {
        for (char ch : s) window->dispatch_text_input(std::string(1, ch));
        redraw();
    }
    // A new gesture: `clicks` presses in quick succession at p.
    void press_at(ui::Point p, int clicks, ui::Modifiers m = {}) {
        later();
        window->dispatch_mouse_move({p, std::nullopt, {}});
        for (int i = 0; i < clicks; ++i) {
            window->dispatch_mouse_down({p, ui::MouseButton::Left, m, 1});
            window->dispatch_mouse_up({p, ui::MouseButton::Left, m, 1});
        }
        redraw();
    }
    // Past the double-click interval.
    void later() { dispatcher->advance_clock(std::chrono::seconds(1)); }
    std::string shown(uint64_t row, uint64_t col) const {
        auto v = t().content.cell_values->find(Cell{row, col});
        return v == t().content.cell_values->end() ? std::string() : v->second.display(*t().content.formula_result_strings);
    }
};

TEST_F(EditorLineTest, CaretAndSelectionComeFromTheShapedLine) {
    open(0, 1, "Amount", 3);
    ASSERT_TRUE(has("edit-line"));
    const float origin = bounds("edit-line").left();
    ASSERT_TRUE(t().edit.editor_text_origin_x);
    EXPECT_FLOAT_EQ(*t().edit.editor_text_origin_x, origin);
    EXPECT_EQ(t().edit.editor_font.family, "Inter");
    ASSERT_TRUE(t().edit.editor_bounds);
    EXPECT_FLOAT_EQ(t().edit.editor_bounds->x, std::round(origin + width_of("Amo")));
    EXPECT_FLOAT_EQ(t().edit.editor_bounds->width, 1.0f);
    EXPECT_FLOAT_EQ(t().edit.editor_bounds->height, bounds("edit-line").height());
    EXPECT_FALSE(has("edit-selection")) << "no selection, no highlight canvas";
    // A caret past the end stands at the end.
    ui::TextRun run;
    run.font = inter;
    const ui::ShapedLine line = app.text_system().shape_line("Amount", t().edit.editor_font.size, run);
    change([](DataTable& t) { t.edit.edit_cursor = 99; });
    EXPECT_FLOAT_EQ(t().edit.editor_bounds->x, std::round(origin + line.x_for_index(6)));
    // A selection "mount" is drawn behind it; an empty one is 0 wide.
    change([](DataTable& t) {
        t.edit.edit_anchor = 1;
        t.edit.edit_cursor = 6;
    });
    EXPECT_TRUE(has("edit-selection"));
    const ui::Bounds box{{10, 4}, {80, 15}};
    const ui::Bounds sel = selection_highlight_bounds(box, line, 1, 6);
    EXPECT_FLOAT_EQ(sel.left(), 10 + line.x_for_index(1));
    EXPECT_FLOAT_EQ(sel.width(), line.x_for_index(6) - line.x_for_index(1));
    EXPECT_FLOAT_EQ(sel.height(), 15);
    EXPECT_FLOAT_EQ(selection_highlight_bounds(box, line, 3, 3).width(), 0);
    EXPECT_FLOAT_EQ(caret_bounds_for(box, ui::ShapedLine(), 0).left(), 10) << "an empty text's caret at the edge";
}

TEST_F(EditorLineTest, IndexForX) {
    ui::TextSystem& ts = app.text_system();
    const std::string text = "abc";
    ui::TextRun run;
    run.font = inter;
    const ui::ShapedLine line = ts.shape_line(text, 12, run);
    const float x1 = line.x_for_index(1), x2 = line.x_for_index(2);
    const float mid = (x1 + x2) / 2;
    struct Case {
        float x;
        size_t want;
    } cases[] = {{-4, 0}, {0, 0}, {x1 * 0.4f, 0}, {x1 * 0.6f, 1}, {mid - 0.2f, 1}, {mid + 0.2f, 2},
                 {line.width() - 0.1f, 3}, {line.width(), 3}, {line.width() + 30, 3}};
    for (const Case& c : cases) EXPECT_EQ(index_for_x(text, inter, 12, c.x, ts), c.want) << c.x;
    // One character: the nearer edge.
    const float w = ts.line_width("W", inter, 12);
    EXPECT_EQ(index_for_x("W", inter, 12, w * 0.4f, ts), 0u);
    EXPECT_EQ(index_for_x("W", inter, 12, w * 0.6f, ts), 1u);
    // Never inside a character.
    EXPECT_EQ(index_for_x("\xC3\xA9\xC3\xA9", inter, 12, ts.line_width("\xC3\xA9", inter, 12) + 0.1f, ts), 2u);
    // Nor inside what reads as one: a thumb with its skin tone, an e with
    // its accent. A click anywhere puts the caret before or after it.
    const std::string emoji = "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "e\xCC\x81" "b";
    const float width = ts.line_width(emoji, inter, 12);
    for (float x = 0; x <= width; x += 0.25f) {
        const size_t at = index_for_x(emoji, inter, 12, x, ts);
        EXPECT_TRUE(at == 0 || at == 1 || at == 9 || at == 12 || at == 13) << x << " gave " << at;
    }
    // A Hebrew word runs from the right: a press at its right edge puts the
    // caret before its first letter, one at its left edge after its last,
    // and each press lands on the boundary drawn nearest to it.
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shin lamed vav mem
    ui::TextRun hrun;
    hrun.font = inter;
    const ui::ShapedLine hline = ts.shape_line(hebrew, 12, hrun);
    ASSERT_GT(hline.x_for_index(0), hline.x_for_index(hebrew.size())) << "drawn right to left";
    EXPECT_EQ(index_for_x(hebrew, inter, 12, hline.width() + 5, ts), 0u);
    EXPECT_EQ(index_for_x(hebrew, inter, 12, -5, ts), hebrew.size());
    for (size_t i = 0; i <= hebrew.size(); i += 2)
        EXPECT_EQ(index_for_x(hebrew, inter, 12, hline.x_for_index(i), ts), i) << i;
}

TEST_F(EditorLineTest, CellFont) {
    EXPECT_EQ(cell_font(std::string("Source Code Pro"), true, false, app), (ui::Font{"Source Code Pro", 700, false}));
    EXPECT_EQ(cell_font(std::nullopt, false, true, app), (ui::Font{"Inter", 400, true}));
    configs::change_config(app, [](configs::Config& c) { c.typography.font_family.reset(); });
    EXPECT_EQ(cell_font(std::nullopt, false, false, app).family, ".SystemUIFont");
    // The editor line is shaped in it.
    redraw();
    open(2, 2, "x", 1);
    EXPECT_EQ(t().edit.editor_font.family, ".SystemUIFont");
}

TEST_F(EditorLineTest, FormulaColoursByRun) {
    EditorLine l;
    l.text = "=SUM(A1,B2)+1&\"x\"";
    l.spans = formula::lsp::reference_colors(l.text);
    l.palette = {ui::hsla(0.1f, 1, 0.5f, 1), ui::hsla(0.2f, 1, 0.5f, 1)};
    l.colors = EditorColors{ui::black(), ui::hsla(0.7f, 1, 0.4f, 1), ui::hsla(0.0f, 0, 0.3f, 1),
                            ui::hsla(0.4f, 1, 0.3f, 1), ui::white(), ui::black()};
    auto colour_at = [&](size_t byte) -> std::optional<ui::Hsla> {
        for (const ui::TextHighlight& h : editor_highlights(l))
            if (h.start <= byte && byte < h.end) return h.color;
        return std::nullopt;
    };
    EXPECT_EQ(colour_at(1), l.colors.function);  // S
    EXPECT_EQ(colour_at(5), l.palette[0]);       // A1
    EXPECT_EQ(colour_at(4), l.colors.plain);     // (
    EXPECT_EQ(colour_at(12), l.colors.literal);  // 1
    EXPECT_EQ(colour_at(15), l.colors.literal);  // the string
    // Every byte is coloured once, in order.
    size_t at = 0;
    for (const ui::TextHighlight& h : editor_highlights(l)) {
        EXPECT_EQ(h.start, at);
        at = h.end;
    }
    EXPECT_EQ(at, l.text.size());
    // A literal is one run in the text colour; an untokenizable tail is red.
    l.text = "plain";
    l.spans.clear();
    ASSERT_EQ(editor_highlights(l).size(), 1u);
    EXPECT_EQ(editor_highlights(l)[0].color, l.colors.text);
    l.text = "=1+ @";
    l.spans = {{formula::lsp::HighlightKind::Plain, 0, 0, 1}, {formula::lsp::HighlightKind::Tail, 0, 1, 5}};
    EXPECT_EQ(colour_at(4), ui::hsla(0.0f, 1.0f, 0.55f, 1.0f));
}

TEST_F(EditorLineTest, TheSheetTakesTextOnlyWhileTheGridHasFocus) {
    // Another field, painted before the grid, has focus and its own handler.
    struct Field final : ui::InputHandler {
        std::string got;
        void insert_text(std::string_view s, ui::Window&, ui::App&) override { got += s; }
    };
    auto field = std::make_shared<Field>();
    ui::FocusHandle other = app.focus_handle();
    ui::Entity<DataTable> s = sheet;
    window->set_root([&, s](ui::Window&, ui::App&) {
        return ui::div()
            .size_full()
            .flex_col()
            .child(ui::div().h(ui::px(20)).track_focus(other).child(ui::canvas<int>(
                [&](const ui::Bounds&, ui::FrameCx& cx) {
                    if (other.is_focused(cx.window())) cx.handle_input(other, field);
                    return 0;
                },
                [](const ui::Bounds&, int&, ui::FrameCx&) {})))
            .child(ui::div().flex_1().flex_row().child(ui::view(s)))
            .into_any();
    });
    open(1, 1, "abc", 3);
    window->focus(other);
    redraw();
    window->dispatch_text_input("x");
    redraw();
    EXPECT_EQ(field->got, "x");
    EXPECT_EQ(t().edit.edit_buffer, "abc") << "the caret is painted, the sheet takes nothing";
    EXPECT_TRUE(t().edit.editor_bounds);
    window->focus(t().frame.focus_handle);
    redraw();
    window->dispatch_text_input("d");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "abcd");
}

TEST_F(EditorLineTest, TypingOnTheActiveCellOpensTheEditor) {
    change([](DataTable& t) { t.select_cell(2, 0, false); });
    type("abc");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "abc");
    EXPECT_TRUE(t().edit.arrow_keys_commit) << "typed literals commit on arrows";
    EXPECT_TRUE(has("edit-line"));
}

TEST_F(EditorLineTest, PointReadiness) {
    struct Case {
        const char* text;
        uint64_t caret;
        bool ready;
    } cases[] = {
        {"=SUM(", 5, true},  {"=SUM(A", 6, false}, {"=SUM( ", 6, true}, {"=SUM()", 5, true},
        {"=A1+2", 3, false}, {"=1+ ,", 3, true},   {"   ", 3, false},   {"", 0, false},
        {"=1*", 99, true},   {"=(\xC2\xA0", 4, true},
    };
    open(0, 0, "", 0);
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            t.edit.edit_buffer = c.text;
            t.edit.edit_cursor = c.caret;
            t.update_point_mode_ready();
        });
        EXPECT_EQ(t().edit.point_ready, c.ready) << c.text << " @" << c.caret;
    }
}

TEST_F(EditorLineTest, PointingAtACellPutsItsReferenceIntoTheFormula) {
    change([](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, 2, 1, "5")); });
    // Far from the cell, so that the formula's popup does not cover it.
    change([](DataTable& t) { t.select_cell(0, 6, false); });
    type("=SUM(");
    ASSERT_EQ(t().edit.edit_buffer, "=SUM(");
    press(center(editor_line_cid(2, 1)));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B3");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Point);
    EXPECT_EQ(t().edit.pointed_cell, (Cell{2, 1}));
    release(center(editor_line_cid(2, 1)));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing) << "the release ends pointing";
    EXPECT_EQ(t().view.cursor, (Cell{0, 6}));
    type(")");
    change([](DataTable& t) { t.tab_key(false, 1000); });
    EXPECT_EQ(t().content.cell_texts->at(Cell{0, 6}), "=SUM(B3)");
    EXPECT_EQ(shown(0, 6), "5");
}

TEST_F(EditorLineTest, DraggingGrowsThePointedReferenceToARange) {
    change([](DataTable& t) { t.select_cell(7, 5, false); });
    type("=");
    press(center(editor_line_cid(4, 3)));
    EXPECT_EQ(t().edit.edit_buffer, "=D5");
    drag_to(center(editor_line_cid(3, 2)));
    EXPECT_EQ(t().edit.edit_buffer, "=C4:D5");
    drag_to(center(editor_line_cid(1, 0)));
    EXPECT_EQ(t().edit.edit_buffer, "=A2:D5") << "corners normalised, the same span replaced";
    ASSERT_TRUE(t().edit.point_anchor);
    EXPECT_EQ(*t().edit.point_anchor, (Cell{4, 3}));
    release(center(editor_line_cid(1, 0)));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_FALSE(t().edit.point_span);
    // After the release the next click inserts a further reference.
    type("+");
    press(center(editor_line_cid(0, 1)));
    release(center(editor_line_cid(0, 1)));
    EXPECT_EQ(t().edit.edit_buffer, "=A2:D5+B1");
    // A literal being typed is committed by a click elsewhere instead.
    change([](DataTable& t) {
        reset_edit_state(t);
        t.select_cell(9, 0, false);
    });
    type("12");
    press(center(editor_line_cid(4, 3)));
    release(center(editor_line_cid(4, 3)));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(t().content.cell_texts->at(Cell{9, 0}), "12");
    EXPECT_EQ(t().view.cursor, (Cell{4, 3}));
}

// After a function's "(" the signature hangs under the edited cell, over
// the very cells a formula points at next: presses there reach those cells,
// while its close button still closes it.
TEST_F(EditorLineTest, PointingWorksUnderTheSignaturePopup) {
    change([](DataTable& t) { t.select_cell(1, 1, false); });
    type("=SUM(");
    ASSERT_EQ(t().edit.assist.completion_mode, CompletionMode::Signature);
    const ui::Bounds b2 = bounds(editor_line_cid(1, 1)), modal = bounds("ac-modal");
    EXPECT_EQ(modal.top(), b2.bottom());
    EXPECT_EQ(modal.left(), b2.left());
    EXPECT_EQ(modal.width(), 420);
    EXPECT_EQ(bounds("ac-item-0").height(), 26);
    EXPECT_EQ(bounds("ac-detail-scroll").height(), 300);
    const ui::Point b3 = center(editor_line_cid(2, 1)), b5 = center(editor_line_cid(4, 1));
    ASSERT_TRUE(bounds("ac-item-0").contains(b3)) << "the signature row lies over B3";
    ASSERT_TRUE(bounds("ac-detail-scroll").contains(b5)) << "the description lies over B5";

    later();
    press(b3);
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B3");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Point);
    EXPECT_EQ(editing_state(t()).edit_row, 1u) << "the edit stays in B2";
    EXPECT_EQ(editing_state(t()).edit_col, 1u);
    drag_to(center(editor_line_cid(3, 1)));
    drag_to(b5);
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B3:B5");
    release(b5);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    ASSERT_TRUE(has("ac-modal")) << "still inside SUM's call";
    EXPECT_EQ(bounds("ac-modal").top(), b2.bottom());

    // A click on a cell under the description adds the next argument.
    type(",");
    const ui::Point d8 = center(editor_line_cid(7, 3));
    ASSERT_TRUE(bounds("ac-detail-scroll").contains(d8));
    press_at(d8, 1);
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B3:B5,D8");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);

    // The close button takes its press for itself.
    press_at(center("ac-close"), 1);
    EXPECT_FALSE(has("ac"));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B3:B5,D8");
    type(")");
    change([](DataTable& t) { t.tab_key(false, 1000); });
    EXPECT_EQ(t().content.cell_texts->at(Cell{1, 1}), "=SUM(B3:B5,D8)");
}

TEST_F(EditorLineTest, AColumnHeaderPicksTheWholeColumn) {
    change([](DataTable& t) { t.select_cell(3, 3, false); });
    type("=SUM(");
    press(center("ecol-header-1"));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(B:B");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Point);
    EXPECT_TRUE(t().edit.point_whole_column);
    ASSERT_TRUE(t().edit.point_anchor);
    EXPECT_EQ(*t().edit.point_anchor, (Cell{99'999, 1})) << "an empty sheet reaches row 99,999";
    EXPECT_EQ(t().edit.pointed_cell, (Cell{0, 1}));
    release(center("ecol-header-1"));
    // Another header replaces the same span.
    press(center("ecol-header-2"));
    EXPECT_EQ(t().edit.edit_buffer, "=SUM(C:C");
    EXPECT_EQ(column_range_text(27), "AB:AB");
    EXPECT_EQ(range_reference_text(2, 1, 2, 1), "B3");
}

TEST_F(EditorLineTest, WordSelection) {
    struct Case {
        const char* text;
        uint64_t at;
        uint64_t start, end;
    } cases[] = {
        {"=SUM(A1)", 2, 1, 4},  // between S and U
        {"=SUM(A1)", 5, 5, 7},  // between "(" and A: the word wins
        {"=SUM(A1)", 8, 7, 8},  // the end: the class before it
        {"=SUM(A1)", 0, 0, 1},  // the start: the class at it
        {"a  b", 2, 1, 3},      // a run of blanks
        {"x_1 \xC3\xA9t\xC3\xA9", 6, 4, 9},  // letters beyond ASCII
        {"ab", 9, 0, 2},
    };
    open(0, 0, "", 0);
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            t.edit.edit_buffer = c.text;
            t.select_word_at(c.at);
        });
        EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(c.start)) << c.text << " @" << c.at;
        EXPECT_EQ(t().edit.edit_cursor, c.end) << c.text << " @" << c.at;
    }
}

// Word moves and the double click's word take whole characters: a letter
// written with its accent as a second code point (as file names from some
// systems come) and a heart with its emoji selector stay whole.
// Ctrl+Right stopped between the e of "cafe\u0301" and its accent, so the
// next letter typed took the accent, and a double click on the heart
// selected it without its selector, which Delete left behind.
TEST_F(EditorLineTest, WordMovesAndWordSelectionKeepCharactersWhole) {
    const std::string cafe = "cafe\xCC\x81";  // e and U+0301: 6 bytes
    const std::string heart = "\xE2\x9D\xA4\xEF\xB8\x8F";  // U+2764 U+FE0F: 6 bytes
    open(1, 1, cafe + " " + heart + " bar", 0);
    ASSERT_EQ(t().edit.edit_buffer.size(), 17u);
    const struct Step {
        const char* key;
        uint64_t cursor;
    } steps[] = {
        {"ctrl-right", 6},   // after the accent, not inside "é"
        {"ctrl-right", 17},  // over the blank and the heart, then "bar"
        {"ctrl-left", 14},   // before "bar"
        {"ctrl-left", 0},    // over the heart and the blank: the heart is no word
    };
    for (const Step& s : steps) {
        window->simulate_keystrokes(s.key);
        redraw();
        EXPECT_EQ(t().edit.edit_cursor, s.cursor) << s.key;
    }
    // Typed after Ctrl+Right the letter follows the accented e.
    window->simulate_keystrokes("ctrl-right");
    redraw();
    type("s");
    EXPECT_EQ(t().edit.edit_buffer, cafe + "s " + heart + " bar");
    // A double click on the heart takes the heart, its selector and the
    // blanks round it (one run of characters that are no word); Delete
    // leaves nothing of it.
    const float origin = *t().edit.editor_text_origin_x;
    const float y = bounds("edit-line").top() + bounds("edit-line").height() / 2;
    const std::string before = cafe + "s ";
    const float x = origin + width_of(before) + width_of(heart) / 3;
    press_at({x, y}, 2);
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(before.size() - 1));
    EXPECT_EQ(t().edit.edit_cursor, before.size() + heart.size() + 1);
    window->simulate_keystrokes("delete");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, cafe + "sbar");
    // Directly: an offset inside the heart's selector selects the same
    // (it selected the selector alone).
    change([&](DataTable& t) {
        t.edit.edit_buffer = "x " + heart + " y";
        t.select_word_at(6);
    });
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(1));
    EXPECT_EQ(t().edit.edit_cursor, 9u);
}

// A line break typed into the editor (Alt+Enter) keeps the caret and
// the pointer on the text the line shows: the line paints the break as a
// blank, while the caret was placed as if it took no room, so after "ab",
// the break and "cd" the caret stood inside the d, and a press at the end
// of the text landed before it. In a cell that wraps its text, the editor
// keeps the one line its caret is drawn on.
TEST_F(EditorLineTest, ALineBreakInTheEditorKeepsTheCaretOnTheText) {
    change([](DataTable& t) {
        sheetcore::Style wrapped;
        wrapped.wrap_text = true;
        preview::set_cell_style(t, 3, 2, preview::grid_basic_style(t, wrapped));
        t.view.row_heights[3] = 60;
    });
    for (const Cell cell : {Cell{1, 1}, Cell{3, 2}}) {
        SCOPED_TRACE(cell.row);
        change([&](DataTable& t) { t.select_cell(cell.row, cell.col, false); });
        type("ab");
        window->simulate_keystrokes("alt-enter");
        redraw();
        type("cd");
        ASSERT_EQ(t().edit.edit_buffer, "ab\ncd");
        const ui::Bounds text = bounds("edit-text");
        EXPECT_LE(text.height(), bounds(std::string("edit-line")).height());
        EXPECT_LT(text.height(), 2 * t().edit.editor_font.size) << "one line";
        ASSERT_TRUE(t().edit.editor_bounds);
        EXPECT_NEAR(t().edit.editor_bounds->x, text.right(), 1.0f) << "the caret at the end of the text";
        // A press just left of the text's end puts the caret at the end (5
        // bytes: a, b, the break, c, d).
        const float y = text.top() + text.height() / 2;
        press_at({text.right() - 1, y}, 1);
        EXPECT_EQ(t().edit.edit_cursor, 5u);
        // A press right after the break, before the c, lands there.
        press_at({text.left() + width_of("ab ") + 1, y}, 1);
        EXPECT_EQ(t().edit.edit_cursor, 3u);
        window->simulate_keystrokes("escape");
        redraw();
    }
}

TEST_F(EditorLineTest, PressesInsideTheEditorText) {
    open(1, 1, "=SUM(A1)", 8);
    const float origin = *t().edit.editor_text_origin_x;
    const float y = bounds("edit-line").top() + bounds("edit-line").height() / 2;
    ui::TextRun run;
    run.font = inter;
    const ui::ShapedLine line = app.text_system().shape_line("=SUM(A1)", t().edit.editor_font.size, run);
    // Where boundary i is drawn: past the caret the text stands right of
    // the ghost text that the word before the caret brings.
    auto at = [&](size_t i) {
        const size_t caret = t().edit.edit_cursor;
        if (i > caret && has("edit-text-rest"))
            return ui::Point{bounds("edit-text-rest").left() + line.x_for_index(i) - line.x_for_index(caret), y};
        return ui::Point{origin + line.x_for_index(i), y};
    };
    // A click between S and U puts the caret there.
    press_at(at(2), 1);
    EXPECT_EQ(t().edit.edit_cursor, 2u);
    EXPECT_FALSE(t().edit.edit_anchor);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing) << "the cell under the text saw nothing";
    // Shift extends from the old caret.
    press_at(at(5), 1, ui::Modifiers{.shift = true});
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(2));
    EXPECT_EQ(t().edit.edit_cursor, 5u);
    // A double click selects the word; a triple click changes nothing.
    // (Selecting SUM brings its ghost text, which moves what follows.)
    press_at(at(6), 2);
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(5));
    EXPECT_EQ(t().edit.edit_cursor, 7u);
    window->dispatch_mouse_down({at(6), ui::MouseButton::Left, {}, 1});
    window->dispatch_mouse_up({at(6), ui::MouseButton::Left, {}, 1});
    redraw();
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(5)) << "the third press changes nothing";
    EXPECT_EQ(t().edit.edit_cursor, 7u);
    press_at(at(2), 2);
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(1));
    EXPECT_EQ(t().edit.edit_cursor, 4u);
    // A drag over the text selects from the press.
    later();
    const ui::Point from = at(1), to = at(4);
    window->dispatch_mouse_move({from, std::nullopt, {}});
    window->dispatch_mouse_down({from, ui::MouseButton::Left, {}, 1});
    window->dispatch_mouse_move({to, ui::MouseButton::Left, {}});
    window->dispatch_mouse_up({to, ui::MouseButton::Left, {}, 1});
    redraw();
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(1));
    EXPECT_EQ(t().edit.edit_cursor, 4u);
    EXPECT_FALSE(t().edit.editor_text_drag);
    // An existing formula follows the caret for pointing.
    press_at(at(5), 1);
    EXPECT_FALSE(t().edit.point_ready) << "a reference follows the caret";
    change([](DataTable& t) { t.edit.edit_buffer = "=SUM(A1,)"; });
    const ui::ShapedLine longer = app.text_system().shape_line("=SUM(A1,)", t().edit.editor_font.size, run);
    press_at({origin + longer.x_for_index(8), y}, 1);
    EXPECT_EQ(t().edit.edit_cursor, 8u);
    EXPECT_TRUE(t().edit.point_ready) << "after \",\" and before \")\"";
}

// A text typed past the edge of its cell, beside a cell that holds
// something, stays in view where it is typed: the line slides left so that
// the caret stands inside the cell, a press on the text still lands on the
// character under it, and Home brings the line's start back.
TEST_F(EditorLineTest, TypingPastTheCellsEdgeKeepsTheCaretInView) {
    change([](DataTable& t) {
        t.set_cell_text(0, 1, "neighbour");
        t.select_cell(0, 0, false);
    });
    const std::string typed = "a rather long text that runs past the cell";
    type(typed);
    ASSERT_EQ(t().edit.edit_buffer, typed);
    const ui::Bounds cell = bounds(editor_line_cid(0, 0));
    ASSERT_GT(width_of(typed), cell.width()) << "the text is wider than its cell";
    ASSERT_TRUE(t().edit.editor_bounds);
    const float caret = t().edit.editor_bounds->x;
    EXPECT_GT(caret, cell.left());
    EXPECT_LT(caret, cell.right()) << "the caret at the end of the text shows inside the cell";
    ASSERT_TRUE(t().edit.editor_text_origin_x);
    const float origin = *t().edit.editor_text_origin_x;
    EXPECT_LT(origin, cell.left()) << "the line's start slid out to the left";
    EXPECT_FLOAT_EQ(caret, std::round(origin + width_of(typed)));

    // A press on the visible text, three characters before the end.
    const float y = bounds("edit-line").top() + bounds("edit-line").height() / 2;
    const size_t at = typed.size() - 3;
    ASSERT_GT(origin + width_of(typed.substr(0, at)), cell.left());
    press_at({origin + width_of(typed.substr(0, at)), y}, 1);
    EXPECT_EQ(t().edit.edit_cursor, at);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);

    window->simulate_keystrokes("home");
    redraw();
    ASSERT_EQ(t().edit.edit_cursor, 0u);
    EXPECT_GE(*t().edit.editor_text_origin_x, cell.left()) << "the line's start shows again";
    EXPECT_LT(t().edit.editor_bounds->x, cell.left() + 16);
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().content.cell_texts->at(Cell{0, 0}), typed);
}

// The inline completion is drawn where Tab inserts it: at the caret, with
// the text after the caret pushed right of it; a press beyond it still
// lands on the character drawn there.
TEST_F(EditorLineTest, GhostTextStandsAtTheCaret) {
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    type("=SU+A1");
    window->simulate_keystrokes("left left left");
    redraw();
    ASSERT_EQ(t().edit.edit_cursor, 3u);
    const std::optional<std::string> ghost = t().formula_ghost_text();
    ASSERT_TRUE(ghost && !ghost->empty());
    ASSERT_TRUE(t().edit.editor_text_origin_x && t().edit.editor_bounds);
    const float origin = *t().edit.editor_text_origin_x;
    const float caret = t().edit.editor_bounds->x;
    EXPECT_FLOAT_EQ(caret, std::round(origin + width_of("=SU")));
    EXPECT_EQ(window->text("edit-ghost"), *ghost);
    EXPECT_NEAR(bounds("edit-ghost").left(), caret, 1.0f) << "the ghost starts at the caret";
    EXPECT_EQ(window->text("edit-text-rest"), "+A1");
    EXPECT_GE(bounds("edit-text-rest").left(), bounds("edit-ghost").right() - 0.5f)
        << "the text after the caret stands right of the ghost";
    EXPECT_NEAR(bounds("edit-text-rest").left(), origin + width_of("=SU") + width_of(*ghost), 1.0f);

    // A press between "A" and "1" as they are drawn puts the caret there.
    const float y = bounds("edit-line").top() + bounds("edit-line").height() / 2;
    press_at({bounds("edit-text-rest").left() + width_of("+A"), y}, 1);
    EXPECT_EQ(t().edit.edit_cursor, 5u);
    // A press on the ghost keeps the caret where the ghost stands.
    window->simulate_keystrokes("left left");
    redraw();
    ASSERT_EQ(t().edit.edit_cursor, 3u);
    press_at({bounds("edit-ghost").left() + bounds("edit-ghost").width() / 2, y}, 1);
    EXPECT_EQ(t().edit.edit_cursor, 3u);

    // Tab inserts the ghost where it was drawn.
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().edit.edit_buffer, "=SU" + *ghost + "+A1");

    // With the caret at the end the line is the text and then the ghost.
    struct Case {
        const char* typed;
    } cases[] = {{"=su"}, {"=SUM(A1"}};
    for (const Case& c : cases) {
        change([](DataTable& t) {
            reset_edit_state(t);
            t.select_cell(2, 0, false);
        });
        type(c.typed);
        const std::optional<std::string> g = t().formula_ghost_text();
        ASSERT_TRUE(g && !g->empty()) << c.typed;
        EXPECT_EQ(window->text("edit-text"), c.typed);
        EXPECT_EQ(window->text("edit-ghost"), *g) << c.typed;
        EXPECT_NEAR(bounds("edit-ghost").left(), t().edit.editor_bounds->x, 1.0f) << c.typed;
        EXPECT_FALSE(has("edit-text-rest")) << c.typed;
    }
}

// ---------------------------------------------------------------------------
// Cell gestures

struct RecordingOpener final : LinkOpener {
    std::vector<std::string> opened, confirmed;
    void open(const std::string& url) override { opened.push_back(url); }
    void confirm_open(const std::string& target) override { confirmed.push_back(target); }
};

TEST_F(EditorLineTest, LinksOpenOnlyOnCtrlClickAndSafely) {
    auto opener = std::make_shared<RecordingOpener>();
    change([&](DataTable& t) {
        t.links.opener = opener;
        std::vector<HyperlinkRecord> links = {{1, 1, "https://example.org/a", std::nullopt},
                                              {2, 1, "file:///etc/passwd", std::nullopt},
                                              {3, 1, "", std::nullopt},
                                              {4, 1, "#D9", std::nullopt}};
        t.load_hyperlinks(links);
    });
    const ui::Modifiers ctrl{.control = true};
    press_at(center(editor_line_cid(1, 1)), 1);
    EXPECT_TRUE(opener->opened.empty()) << "a plain click only selects";
    EXPECT_EQ(t().view.cursor, (Cell{1, 1}));
    press_at(center(editor_line_cid(1, 1)), 1, ctrl);
    press_at(center(editor_line_cid(2, 1)), 1, ctrl);
    press_at(center(editor_line_cid(3, 1)), 1, ctrl);
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.org/a"}));
    EXPECT_EQ(opener->confirmed, (std::vector<std::string>{"file:///etc/passwd"}));
    press_at(center(editor_line_cid(4, 1)), 1, ctrl);
    EXPECT_EQ(t().view.cursor, (Cell{8, 3})) << "an internal link moves the cursor";
}

TEST_F(EditorLineTest, CellPresses) {
    // A second press on the active cell opens its editor at the release.
    press(center(editor_line_cid(3, 2)));
    release(center(editor_line_cid(3, 2)));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    later();
    press(center(editor_line_cid(3, 2)));
    EXPECT_EQ(t().pointer.pending_edit_click, std::optional<Cell>(Cell{3, 2}));
    release(center(editor_line_cid(3, 2)));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    change([](DataTable& t) { reset_edit_state(t); });
    // Not on a cell of a larger selection.
    change([](DataTable& t) {
        t.view.cursor = Cell{3, 2};
        t.view.selection_anchor = Cell{5, 4};
    });
    later();
    press(center(editor_line_cid(3, 2)));
    release(center(editor_line_cid(3, 2)));
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    // Shift without an anchor makes the old cursor the anchor.
    change([](DataTable& t) {
        t.view.cursor = Cell{1, 1};
        t.view.selection_anchor.reset();
    });
    press_at(center(editor_line_cid(3, 3)), 1, ui::Modifiers{.shift = true});
    EXPECT_EQ(t().view.cursor, (Cell{3, 3}));
    EXPECT_EQ(t().view.selection_anchor, std::optional<Cell>(Cell{1, 1}));
    // A right press inside the selection keeps it; outside it selects one cell.
    change([](DataTable& t) { t.cell_context_menu(2, 2, 5, 5); });
    EXPECT_EQ(t().view.selection_anchor, std::optional<Cell>(Cell{1, 1}));
    change([](DataTable& t) { t.cell_context_menu(9, 9, 5, 5); });
    EXPECT_EQ(t().view.cursor, (Cell{9, 9}));
    EXPECT_FALSE(t().view.selection_anchor);
    // A covered cell of a merged range selects the range's anchor.
    change([](DataTable& t) {
        std::vector<sheetcore::MergeRecord> m = {{5, 5, 2, 2}};
        t.load_merges(m);
        t.click_cell(6, 6, false, false, 1);
    });
    EXPECT_EQ(t().view.cursor, (Cell{5, 5}));
    // A double click on the open editor's cell selects and copies its text.
    change([](DataTable& t) {
        t.set_cell_text(0, 4, "copy me");
        t.click_cell(0, 4, false, false, 1);
        t.click_cell(0, 4, false, false, 2);
        t.click_cell(0, 4, false, false, 2);
    });
    EXPECT_EQ(t().edit.edit_anchor, std::optional<uint64_t>(0));
    EXPECT_EQ(t().edit.edit_cursor, 7u);
}

TEST_F(EditorLineTest, AutofitStaysWithinItsBounds) {
    change([](DataTable& t) {
        t.set_cell_text(0, 0, std::string(400, 'W'));
        t.set_cell_text(3, 1, "i");
    });
    EXPECT_FLOAT_EQ(t().autofit_width_of(0, app.text_system(), "Inter"), 800);
    EXPECT_FLOAT_EQ(t().autofit_width_of(1, app.text_system(), "Inter"), 40);
    EXPECT_FLOAT_EQ(t().autofit_width_of(7, app.text_system(), "Inter"), 40);
}

}  // namespace
}  // namespace datatable
