// The formula bar: its keys over a sheet entity as a user types them, its
// text line's colours and caret, and the bar in the window with the mouse,
// the popup and the blink.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/validation.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/keystroke.h"
#include "src/bars/fx_bar.h"
#include "src/core/actions.h"
#include "src/tests/window_fixture.h"

#include <algorithm>

namespace vantorix {
namespace {

using datatable::EditMode;

// A keystroke as the window delivers it: the binding syntax, with the
// character it types for a key of one character ("shift-a" types "A").
ui::KeyDownEvent key_event(std::string_view stroke) {
    auto parsed = ui::parse_keystroke(stroke);
    EXPECT_TRUE(parsed) << stroke;
    ui::KeyDownEvent e;
    e.keystroke = parsed->keystroke;
    const std::string& k = e.keystroke.key;
    if (k.size() == 1) {
        std::string typed = k;
        if (e.keystroke.modifiers.shift && k[0] >= 'a' && k[0] <= 'z') typed[0] = static_cast<char>(k[0] - 'a' + 'A');
        e.keystroke.key_char = typed;
    } else if (k == "space") {
        e.keystroke.key_char = " ";
    }
    return e;
}

class FxKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        configs::install_config(app, configs::Config::defaults());
    }
    // Strokes separated by blanks; a stroke of one character types it.
    void keys(std::string_view strokes) {
        size_t from = 0;
        while (from < strokes.size()) {
            size_t to = strokes.find(' ', from);
            if (to == std::string_view::npos) to = strokes.size();
            const std::string_view stroke = strokes.substr(from, to - from);
            if (!stroke.empty())
                sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { FxBar::on_key_down(key_event(stroke), t, app); });
            from = to + 1;
        }
        dispatcher->run_until_parked();
    }
    // Text typed one character at a time.
    void type(std::string_view text) {
        for (char c : text) {
            ui::KeyDownEvent e;
            e.keystroke.key = std::string(1, c);
            e.keystroke.key_char = std::string(1, c);
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { FxBar::on_key_down(e, t, app); });
        }
        dispatcher->run_until_parked();
    }
    const DataTable& t() { return sheet.read(); }
    std::string input(uint64_t row, uint64_t col) { return t().cell_input_text(row, col); }
    datatable::Cell cursor() { return *t().view.cursor; }
    void put(uint64_t row, uint64_t col, std::string text) {
        sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(s, row, col, text); });
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    SheetHandle sheet = new_sheet(app);
};

TEST_F(FxKeys, EnterInsertsACommaUntilTheLastDeclaredArgument) {
    type("=ROUND(A1");
    keys("enter");
    EXPECT_EQ(t().edit.edit_buffer, "=ROUND(A1,");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    type("1");
    keys("enter");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(input(0, 0), "=ROUND(A1,1)");
    EXPECT_EQ(cursor(), (datatable::Cell{1, 0}));
    // A variadic function keeps asking for arguments.
    EXPECT_TRUE(datatable::autocomplete::call_wants_more_args("=SUM(A1,A2,A3", 13));
    EXPECT_FALSE(datatable::autocomplete::call_wants_more_args("ROUND(A1", 8));
}

// Inside a quoted text Enter commits: a comma there would be part of the
// text, and a variadic call would never let the edit end.
TEST_F(FxKeys, EnterInsideAQuotedTextCommits) {
    type("=CONCAT(\"a");
    keys("enter");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(input(0, 0).find(','), std::string::npos) << input(0, 0);
    type("=CONCAT(\"a\"");
    keys("enter");
    EXPECT_EQ(t().edit.edit_buffer, "=CONCAT(\"a\",") << "past the text, Enter still asks for the next argument";
}

TEST_F(FxKeys, TabAcceptsTheListThenTheGhostThenCommitsSideways) {
    type("=ROUN");
    ASSERT_EQ(t().edit.assist.completion_mode, datatable::CompletionMode::List);
    keys("tab");
    EXPECT_EQ(t().edit.edit_buffer, "=ROUND(");
    keys("escape");

    // A sheet name's rest is the only pending ghost.
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
        s.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Qzsheet"});
    });
    type("=Qz");
    ASSERT_EQ(t().edit.assist.completion_mode, datatable::CompletionMode::None);
    keys("tab");
    EXPECT_EQ(t().edit.edit_buffer, "=Qzsheet!");
    keys("escape");

    const struct {
        const char* strokes;
        datatable::Cell after;
    } moves[] = {{"tab", {0, 1}}, {"shift-tab", {0, 0}}};
    for (const auto& m : moves) {
        type("7");
        keys(m.strokes);
        EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << m.strokes;
        EXPECT_EQ(cursor(), m.after) << m.strokes;
    }
    EXPECT_EQ(input(0, 0), "7");
    EXPECT_EQ(input(0, 1), "7");
}

TEST_F(FxKeys, UpAndDownGoToTheBufferEndsWhileEditingElseMoveTheGrid) {
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) { s.move_cursor(2, 1, false); });
    const struct {
        const char* strokes;
        datatable::Cell cursor;
    } idle[] = {{"up", {1, 1}}, {"down", {2, 1}}, {"home", {2, 1}}, {"end", {2, 1}}, {"left", {2, 0}}, {"right", {2, 1}}};
    for (const auto& c : idle) {
        keys(c.strokes);
        EXPECT_EQ(cursor(), c.cursor) << c.strokes;
        EXPECT_EQ(t().edit.edit_mode, EditMode::Idle) << c.strokes;
    }
    type("abc");
    keys("left up");
    EXPECT_EQ(t().edit.edit_cursor, 0u);
    keys("down");
    EXPECT_EQ(t().edit.edit_cursor, 3u);
    keys("shift-up");
    EXPECT_EQ(t().edit.edit_anchor, 3u);
    EXPECT_EQ(t().edit.edit_cursor, 0u);
    EXPECT_EQ(cursor(), (datatable::Cell{2, 1})) << "the grid cursor stays while editing";
}

TEST_F(FxKeys, PointingKeepsTheReferenceAndEscapeCancelsTheEdit) {
    type("=");
    keys("right");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Point);
    EXPECT_EQ(t().edit.edit_buffer, "=B1");
    keys("down shift-right");
    EXPECT_EQ(t().edit.edit_buffer, "=B2:C2");
    type(",");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "=B2:C2,");
    EXPECT_EQ(cursor(), (datatable::Cell{0, 0})) << "back on the edited cell";

    keys("right");
    ASSERT_EQ(t().edit.edit_mode, EditMode::Point);
    keys("backspace");
    EXPECT_EQ(t().edit.edit_buffer, "=B2:C2,") << "the pointed reference goes";
    keys("right escape");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(input(0, 0), "") << "Escape while pointing cancels the whole edit";
}

// Key scripts from an empty A1: the text typed first, the keys, and what
// the sheet holds after them.
TEST_F(FxKeys, ScriptsFromAnEmptyCell) {
    const struct {
        const char* typed;
        const char* keys;
        const char* buffer;  // the edit's text, or A1's input once committed
        EditMode mode;
        datatable::Cell cursor;
    } cases[] = {
        {"=", "right +", "=B1+", EditMode::Editing, {0, 0}},
        {"=", "down enter", "=A2", EditMode::Idle, {1, 0}},
        {"=ROUN", "up", "=ROUN", EditMode::Editing, {0, 0}},
        {"", "enter", "", EditMode::Idle, {1, 0}},
        {"", "tab", "", EditMode::Idle, {0, 1}},
        {"x", "right", "x", EditMode::Editing, {0, 0}},
        {"ab", "shift-left delete", "a", EditMode::Editing, {0, 0}},
        {"ab", "ctrl-a backspace", "", EditMode::Editing, {0, 0}},
    };
    for (const auto& c : cases) {
        sheet = new_sheet(app);
        type(c.typed);
        keys(c.keys);
        const std::string shown = t().edit.edit_mode == EditMode::Idle ? input(0, 0) : t().edit.edit_buffer;
        EXPECT_EQ(shown, c.buffer) << c.typed << " | " << c.keys;
        EXPECT_EQ(t().edit.edit_mode, c.mode) << c.typed << " | " << c.keys;
        EXPECT_EQ(cursor(), c.cursor) << c.typed << " | " << c.keys;
    }
    // Up and Down move the caret, not the list's highlight.
    sheet = new_sheet(app);
    type("=ROUN");
    keys("up down");
    EXPECT_EQ(t().edit.assist.completion_index, 0u);
    EXPECT_EQ(t().edit.edit_cursor, 5u);
}

// Control+arrows while pointing jump to the data's edge, as in the cell.
TEST_F(FxKeys, ControlArrowsWhilePointingJumpToTheDataEdge) {
    for (uint64_t r = 1; r <= 3; ++r) put(r, 1, "5");
    type("=");
    keys("right");
    ASSERT_EQ(t().edit.edit_buffer, "=B1");
    keys("ctrl-down");
    EXPECT_EQ(t().edit.edit_buffer, "=B4");
    keys("ctrl-shift-up");
    EXPECT_EQ(t().edit.edit_buffer, "=B1:B4");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Point);
    keys("enter");
    EXPECT_EQ(input(0, 0), "=B1:B4");
}

TEST_F(FxKeys, FourCyclesTheReferenceAtTheCaret) {
    type("=A1+B2");
    const char* steps[] = {"=A1+$B$2", "=A1+B$2", "=A1+$B2", "=A1+B2"};
    for (const char* want : steps) {
        keys("f4");
        EXPECT_EQ(t().edit.edit_buffer, want);
    }
}

TEST_F(FxKeys, ClipboardKeys) {
    put(0, 0, "=1+2");
    keys("ctrl-c");
    ASSERT_TRUE(ui::read_from_clipboard());
    EXPECT_EQ(ui::read_from_clipboard()->text, "=1+2") << "the formula, not its value";

    // Copying a selection that would cut a character copies nothing.
    ui::write_to_clipboard({"before", std::nullopt, std::nullopt});
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
        datatable::open_cell_editor(s, 5, 0, "h\u00e9");
        s.edit.edit_anchor = 0;
        s.edit.edit_cursor = 2;
    });
    keys("ctrl-c ctrl-x");
    EXPECT_EQ(ui::read_from_clipboard()->text, "before");
    EXPECT_EQ(t().edit.edit_buffer, "h\u00e9");
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) { s.edit.edit_cursor = 3; });
    keys("ctrl-x");
    EXPECT_EQ(ui::read_from_clipboard()->text, "h\u00e9");
    EXPECT_EQ(t().edit.edit_buffer, "");
    keys("escape");

    // A block pastes into the grid, the running edit committed first.
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) { s.move_cursor(-100, 0, false); });
    type("9");
    ui::write_to_clipboard({"1\t2\n3\t4", std::nullopt, std::nullopt});
    keys("ctrl-v");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(input(0, 0), "1");
    EXPECT_EQ(input(0, 1), "2");
    EXPECT_EQ(input(1, 0), "3");
    EXPECT_EQ(input(1, 1), "4");
    // One line goes into the buffer.
    ui::write_to_clipboard({"SUM", std::nullopt, std::nullopt});
    type("=");
    keys("ctrl-v");
    EXPECT_EQ(t().edit.edit_buffer, "=SUM");
}

TEST_F(FxKeys, ARejectedValueKeepsTheEditOpenAndTheCursorStill) {
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
        datatable::ValidationRule r;
        r.range = formula::CellRange{0, 0, 0, 0};
        r.kind = "whole";
        r.operator_ = "between";
        r.formula1 = "1";
        r.formula2 = "10";
        datatable::set_validation_rules(s, {r});
    });
    type("99");
    keys("enter");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "99");
    EXPECT_EQ(cursor(), (datatable::Cell{0, 0}));
    keys("backspace backspace");
    type("5");
    keys("enter");
    EXPECT_EQ(input(0, 0), "5");
    EXPECT_EQ(cursor(), (datatable::Cell{1, 0}));
}

TEST_F(FxKeys, BackspaceOnAnIdleCellEditsItsText) {
    put(0, 0, "abc");
    keys("backspace");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(t().edit.edit_buffer, "ab");
    EXPECT_TRUE(t().edit.edit_in_formula_bar);
    keys("home delete");
    EXPECT_EQ(t().edit.edit_buffer, "b");
}

// ---- the text line

TEST(FxText, RunColoursBySpanKind) {
    FxTextInputs in;
    in.text_color = ui::hsla(0, 0, 0, 1);
    in.keyword_color = ui::hsla(0.1f, 1, 0.5f, 1);
    in.operator_color = ui::hsla(0.2f, 1, 0.5f, 1);
    in.literal_color = ui::hsla(0.3f, 1, 0.5f, 1);
    in.ref_colors = {ui::hsla(0.5f, 1, 0.5f, 1), ui::hsla(0.6f, 1, 0.5f, 1)};
    const ui::Hsla red = ui::hsla(0, 1, 0.55f, 1);
    using K = formula::lsp::HighlightKind;
    const struct {
        K kind;
        uint32_t slot;
        ui::Hsla colour;
    } cases[] = {
        {K::Equals, 0, in.operator_color}, {K::Function, 0, in.keyword_color}, {K::Plain, 0, in.operator_color},
        {K::Literal, 0, in.literal_color}, {K::Tail, 0, red},                   {K::Reference, 0, in.ref_colors[0]},
        {K::Reference, 3, in.ref_colors[1]},
    };
    for (const auto& c : cases) EXPECT_EQ(FxTextElement::span_color(in, {c.kind, c.slot, 0, 1}), c.colour);
    in.ref_colors.clear();
    EXPECT_EQ(FxTextElement::span_color(in, {K::Reference, 2, 0, 1}), in.text_color);

    // "=SUM(A1" + an untokenizable tail: its run is red.
    in.text = "=SUM(A1)+'";
    in.spans = formula::lsp::reference_colors(in.text);
    ASSERT_FALSE(in.spans.empty());
    EXPECT_EQ(in.spans.back().kind, K::Tail);
    const auto runs = FxTextElement::runs(in);
    size_t total = 0;
    for (const auto& r : runs) total += r.len;
    EXPECT_EQ(total, in.text.size());
    EXPECT_EQ(runs.back().color, red);
    in.spans.clear();
    ASSERT_EQ(FxTextElement::runs(in).size(), 1u);
    EXPECT_EQ(FxTextElement::runs(in)[0].color, in.text_color);
}

TEST(FxText, PopupTextNeverBelowNine) {
    const std::pair<float, float> sizes[] = {{8, 9}, {9, 9}, {10, 9}, {12, 11}, {16, 15}};
    for (auto [bar, popup] : sizes) EXPECT_EQ(fx_popup_text_size(bar), popup) << bar;
}

// ---- in the window

class FxWindow : public testing::WindowFixture {
protected:
    const DataTable& sheet() { return state().active_sheet()->read(); }
    void set_cursor(uint64_t row, uint64_t col) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>& c) {
                t.move_cursor(-1000, -1000, false);
                t.move_cursor(static_cast<int64_t>(row), static_cast<int64_t>(col), false);
                c.notify();
            });
        });
        draw();
    }
    void put(uint64_t row, uint64_t col, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>& c) {
                (void)datatable::enter_cell_text(t, row, col, text);
                c.notify();
            });
        });
        draw();
    }
    // `clicks` presses at one point: the window counts them.
    void press_at(ui::Point p, int clicks = 1, bool shift = false) {
        ui::Modifiers m;
        m.shift = shift;
        for (int i = 0; i < clicks; ++i) {
            win().dispatch_mouse_down(ui::MouseDownEvent{p, ui::MouseButton::Left, m, 1});
            win().dispatch_mouse_up(ui::MouseUpEvent{p, ui::MouseButton::Left, m, 1});
            draw();
        }
    }
    const FxBar& bar() { return state().bars.fx_bars[0].read(); }
    // The window x of a byte offset of the bar's text.
    float x_of(uint64_t offset) {
        EXPECT_TRUE(bar().line_layout && bar().text_bounds);
        return bar().text_bounds->left() + bar().line_layout->x_for_index(offset);
    }
    float mid_y() { return centre("fx-bar-input").y; }
};

TEST_F(FxWindow, ANewUserTypesAFormulaThroughTheBar) {
    click("fx-bar-input");
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
    EXPECT_TRUE(sheet().edit.edit_in_formula_bar);
    win().simulate_input("=1+2");
    draw();
    EXPECT_EQ(sheet().edit.edit_buffer, "=1+2");
    win().simulate_keystrokes("enter");
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(sheet().stored_value_text(0, 0), "3");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{1, 0}));
    set_cursor(0, 0);
    EXPECT_NE(win().element("fx-bar-input"), nullptr);
    std::string shown;
    win().element("fx-text")->element->collect_text(shown);
    EXPECT_EQ(shown, "=1+2");
}

TEST_F(FxWindow, ClicksPlaceTheCaretSelectWordsAndExtend) {
    put(0, 0, "=SUM(B2:B4)+1");
    set_cursor(0, 0);
    const ui::Bounds input = bounds("fx-bar-input");
    press_at({input.left() + 1, mid_y()});
    EXPECT_EQ(sheet().edit.edit_cursor, 0u) << "left of the text";
    press_at({input.left() + input.width() - 2, mid_y()});
    EXPECT_EQ(sheet().edit.edit_cursor, 13u) << "beyond the text";
    press_at({(x_of(1) + x_of(2)) / 2 + 0.5f, mid_y()}, 2);
    EXPECT_EQ(sheet().edit.edit_anchor, 1u);
    EXPECT_EQ(sheet().edit.edit_cursor, 4u) << "a double click selects SUM";
    press_at({x_of(6), mid_y()}, 3);
    EXPECT_EQ(sheet().edit.edit_anchor, 0u);
    EXPECT_EQ(sheet().edit.edit_cursor, 13u);
    press_at({x_of(2), mid_y()});
    press_at({x_of(5), mid_y()}, 1, true);
    EXPECT_EQ(sheet().edit.edit_anchor, 2u);
    EXPECT_EQ(sheet().edit.edit_cursor, 5u) << "Shift+click extends";
}

// Enter in the bar with the caret inside a call that is already closed (a
// formula being corrected) commits it; only an unfinished call gets a comma.
TEST_F(FxWindow, EnterInsideAClosedCallCommitsTheCorrection) {
    put(0, 0, "1");
    put(1, 0, "2");
    put(9, 0, "10");
    const struct {
        const char* formula;
        uint64_t caret;  // where the click puts it, before the typed "0"
        const char* after;
        const char* value;
    } cases[] = {
        {"=SUM(A1,A2)", 7, "=SUM(A10,A2)", "12"},
        {"=ROUND(A1/3,2)", 11, "=ROUND(A1/30,2)", "0.03"},
        {"=SUM(ROUND(A2,0),A1)", 19, "=SUM(ROUND(A2,0),A10)", "12"},
        {"=CONCAT(\"(\",A1)", 14, "=CONCAT(\"(\",A10)", "(10"},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        put(2, col, c.formula);
        set_cursor(2, col);
        press_at({x_of(c.caret), mid_y()});
        ASSERT_EQ(sheet().edit.edit_cursor, c.caret) << c.formula;
        win().simulate_input("0");
        draw();
        win().simulate_keystrokes("enter");
        dispatcher->run_until_parked();
        draw();
        EXPECT_EQ(sheet().edit.edit_mode, EditMode::Idle) << c.formula;
        EXPECT_EQ(sheet().cell_input_text(2, col), c.after);
        EXPECT_EQ(sheet().stored_value_text(2, col), c.value) << c.formula;
        EXPECT_EQ(sheet().view.cursor, (datatable::Cell{3, col})) << c.formula;
        ++col;
    }
    // Tab there commits too, and moves right.
    put(2, col, "=ROUND(A1/3,2)");
    set_cursor(2, col);
    press_at({x_of(11), mid_y()});
    win().simulate_input("0");
    win().simulate_keystrokes("tab");
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(sheet().cell_input_text(2, col), "=ROUND(A1/30,2)");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{2, col + 1}));
    ++col;
    // An unfinished call still asks for its next argument.
    set_cursor(2, col);
    click("fx-bar-input");
    win().simulate_input("=SUM(A1");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(sheet().edit.edit_buffer, "=SUM(A1,");
}

TEST_F(FxWindow, AStaleCaretSitsAtTheEndAndALineFeedIsABlank) {
    ui::TextRun run;
    run.font = ui::Font{"Source Code Pro", 400, false};
    run.len = 3;
    const ui::ShapedLine line = app.text_system().shape_line("abc", 12, run);
    EXPECT_EQ(FxTextElement::x_for(line, "abc", 99), line.width());
    EXPECT_EQ(FxTextElement::x_for(line, "abc", 3), line.width());
    EXPECT_LT(FxTextElement::x_for(line, "abc", 2), line.width());
    EXPECT_EQ(FxTextElement::x_for(ui::ShapedLine(), "", 5), 0.0f);

    // "a\nb" stays one line high and keeps its length: offsets still match.
    put(0, 0, "a\nb");
    set_cursor(0, 0);
    const ui::Bounds one_line = bounds("fx-text");
    put(1, 0, "ab");
    set_cursor(1, 0);
    EXPECT_EQ(bounds("fx-text").height(), one_line.height());
    set_cursor(0, 0);
    ASSERT_TRUE(bar().line_layout);
    EXPECT_EQ(bar().line_layout->len(), 3u);
    EXPECT_EQ(bar().line_layout->text(), "a b");
}

// A current cell that a merged block covers (the block made over a
// selection that ends there) is the block for the bar, as for the grid: the
// bar shows the block's text, copies it, and a key typed there edits the
// block's own cell instead of the covered one nobody sees.
TEST_F(FxWindow, ACellUnderAMergeIsEditedAsItsBlock) {
    for (const char* how : {"key", "input method"}) {
        put(0, 0, "title");
        put(0, 1, "");
        set_cursor(0, 0);
        win().focus(bar().focus_handle);
        draw();
        win().simulate_keystrokes("shift-right");
        draw();
        ASSERT_EQ(sheet().view.cursor, (datatable::Cell{0, 1})) << how;
        win().dispatch_action(ui::Action(zorbel::MergeCells));
        draw();
        ASSERT_EQ(sheet().format.merges->size(), 1u) << how;
        std::string shown;
        ASSERT_TRUE(win().element("fx-text")) << how;
        win().element("fx-text")->element->collect_text(shown);
        EXPECT_EQ(shown, "title") << how;
        ui::write_to_clipboard(ui::ClipboardItem{});
        win().simulate_keystrokes("ctrl-c");
        const std::optional<ui::ClipboardItem> copied = ui::read_from_clipboard();
        EXPECT_EQ(copied ? copied->text : std::string("<nothing>"), "title") << how;

        if (std::string_view(how) == "key") win().simulate_keystrokes("x");
        else win().simulate_input("x");
        draw();
        win().simulate_keystrokes("enter");
        draw();
        EXPECT_EQ(sheet().cell_input_text(0, 0), "x") << how;
        EXPECT_FALSE(sheet().content.cell_texts->count(datatable::Cell{0, 1})) << how;
        win().dispatch_action(ui::Action(zorbel::UndoAction));
        win().dispatch_action(ui::Action(zorbel::UndoAction));
        draw();
        ASSERT_TRUE(sheet().format.merges->empty()) << how;
    }
}

// After a commit from the bar the keyboard stays there, and Ctrl+Z (the
// key Edit > Undo shows) undoes the commit, Ctrl+Shift+Z redoes it, as in
// the grid; while an edit is open the keys change no cell.
TEST_F(FxWindow, UndoAndRedoAfterACommitFromTheBar) {
    put(0, 0, "old");
    set_cursor(0, 0);
    click("fx-bar-input");
    win().simulate_keystrokes("end");
    win().simulate_input("er");
    draw();
    win().simulate_keystrokes("enter");
    draw();
    ASSERT_EQ(sheet().cell_input_text(0, 0), "older");
    ASSERT_TRUE(bar().focus_handle.is_focused(win()));
    win().simulate_keystrokes("ctrl-z");
    draw();
    EXPECT_EQ(sheet().cell_input_text(0, 0), "old");
    win().simulate_keystrokes("ctrl-shift-z");
    draw();
    EXPECT_EQ(sheet().cell_input_text(0, 0), "older");
    win().simulate_keystrokes("ctrl-y");
    draw();
    EXPECT_EQ(sheet().cell_input_text(0, 0), "older");

    set_cursor(0, 0);
    win().focus(bar().focus_handle);
    win().simulate_input("new");
    draw();
    win().simulate_keystrokes("ctrl-z");
    draw();
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(sheet().edit.edit_buffer, "new");
    EXPECT_EQ(sheet().cell_input_text(0, 0), "older");
}

TEST_F(FxWindow, AnInputMethodComposesIntoTheBarsEdit) {
    click("fx-bar-input");
    ui::InputMethodEdit compose;
    compose.preedit = "\u3042";
    win().dispatch_input_method(compose);
    draw();
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(sheet().edit.edit_buffer, "\u3042");
    ui::InputMethodEdit commit;
    commit.commit = "\u65e5";
    win().dispatch_input_method(commit);
    draw();
    draw();
    EXPECT_EQ(sheet().edit.edit_buffer, "\u65e5");
    EXPECT_TRUE(sheet().edit.edit_in_formula_bar) << "left open while the grid has no focus";
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
}

TEST_F(FxWindow, OnATabThatIsNoSheetTheBarIsEmptyAndEditsNothing) {
    SheetHandle first = *state().active_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.show_error("Import failed", cx); });
    draw();
    ASSERT_FALSE(state().active_sheet());
    EXPECT_FALSE(bar().sheet());
    click("fx-bar-input");
    EXPECT_TRUE(bar().focus_handle.is_focused(win()));
    win().simulate_input("x");
    draw();
    EXPECT_EQ(first.read().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(first.read().cell_input_text(0, 0), "");
    EXPECT_TRUE(win().bounds("fx-text")) << "the caret's line while focused";
    win().focus(app.focus_handle());
    draw();
    EXPECT_FALSE(win().bounds("fx-text")) << "an empty bar without the focus draws no line";
}

// On a shared sheet attached for viewing a block pasted in the bar changes
// no cell, and the card gives the view-only reason, not the Data View's.
TEST_F(FxWindow, ABlockPastedOnAViewOnlySheetShowsTheViewOnlyCard) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    });
    draw();
    click("fx-bar-input");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    ui::write_to_clipboard({"1\t2\n3\t4", std::nullopt, std::nullopt});
    win().simulate_keystrokes("ctrl-v");
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(sheet().cell_input_text(0, 0), "");
    EXPECT_EQ(sheet().cell_input_text(1, 1), "");
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message,
              "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.");
}

// A block pasted through the bar is the grid's paste: our own copy brings
// its styles as Ctrl+V in the grid does, another program's tabbed text
// lands as plain cells without the styles of the earlier copy.
TEST_F(FxWindow, ABlockPastedThroughTheBarIsTheGridsPaste) {
    auto bold = [&](uint64_t row, uint64_t col) {
        const sheetcore::Style st = sheet().cell_style(row, col);
        const auto* font = st.font && sheet().format.style_sheet ? sheet().format.style_sheet->font(st.font) : nullptr;
        return font && font->bold;
    };
    auto grid_keys = [&](std::string_view strokes) {
        win().focus(sheet().frame.focus_handle);
        EXPECT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        dispatcher->run_until_parked();
        draw();
    };
    auto bar_paste = [&] {
        click("fx-bar-input");
        win().simulate_keystrokes("ctrl-v");
        dispatcher->run_until_parked();
        draw();
    };
    put(0, 0, "1");
    put(1, 0, "=A1+1");
    set_cursor(0, 0);
    grid_keys("shift-down");
    win().dispatch_action(ui::Action(zorbel::FormatBold));
    grid_keys("ctrl-c");
    ASSERT_TRUE(bold(0, 0));

    set_cursor(0, 2);
    grid_keys("ctrl-v");
    set_cursor(0, 4);
    bar_paste();
    for (uint64_t col : {2u, 4u}) {
        EXPECT_EQ(sheet().cell_input_text(0, col), "1") << col;
        EXPECT_TRUE(bold(0, col)) << col;
        EXPECT_TRUE(bold(1, col)) << col;
    }
    EXPECT_EQ(sheet().cell_input_text(1, 2), "=C1+1");
    EXPECT_EQ(sheet().cell_input_text(1, 4), "=E1+1");
    EXPECT_EQ(sheet().stored_value_text(1, 4), "2");

    ui::write_to_clipboard({"x\t7\n=2*3\ty", std::nullopt, std::nullopt});
    set_cursor(5, 0);
    bar_paste();
    EXPECT_EQ(sheet().cell_input_text(5, 0), "x");
    EXPECT_EQ(sheet().stored_value_text(6, 0), "6");
    for (uint64_t row : {5u, 6u})
        for (uint64_t col : {0u, 1u}) EXPECT_FALSE(bold(row, col)) << row << "," << col;
}

TEST_F(FxWindow, APressOnTheListAcceptsAndTheCloseMarkCloses) {
    click("fx-bar-input");
    win().simulate_input("=ROUN");
    draw();
    ASSERT_TRUE(win().bounds("fx-ac-item-0"));
    click("fx-ac-item-0");
    EXPECT_EQ(sheet().edit.edit_buffer, "=ROUND(");
    EXPECT_TRUE(bar().focus_handle.is_focused(win())) << "the keys stay with the bar";
    ASSERT_TRUE(win().bounds("fx-ac-close")) << "the signature of ROUND";
    click("fx-ac-close");
    EXPECT_FALSE(win().bounds("fx-ac"));
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
}

// The signature stays while the call's arguments are written, the
// argument at the caret emphasised, and goes once the call is closed.
TEST_F(FxWindow, TheSignatureFollowsTheArgumentAtTheCaret) {
    click("fx-bar-input");
    win().simulate_input("=ROUND(A1");
    draw();
    ASSERT_TRUE(win().bounds("fx-ac")) << "inside ROUND's first argument";
    EXPECT_NE(win().text("fx-ac-item-0").value_or("").find("ROUND("), std::string::npos);
    win().simulate_input(",");
    draw();
    ASSERT_TRUE(win().bounds("fx-ac")) << "after the comma";
    win().simulate_input("2");
    draw();
    ASSERT_TRUE(win().bounds("fx-ac")) << "inside the second argument";
    win().simulate_input(")");
    draw();
    EXPECT_FALSE(win().bounds("fx-ac")) << "the call is closed";
}

// The emphasised parameter is the one of the call whose signature is shown:
// inside a call nested in another one's later argument, and past a comma
// typed before an unfinished sheet name, as the cell editor's popup counts.
TEST_F(FxWindow, TheSignatureEmphasisesTheArgumentOfTheCallItShows) {
    struct Case {
        const char* typed;
        const char* emphasised;
    };
    const Case cases[] = {
        {"=IF(A1>0,ROUND(", "number,"},
        {"=IF(A1>0,ROUND(B1,", " num_digits)"},
        {"=ROUND(SUM(B1,B2),", " num_digits)"},
        {"=ROUND(A1,'Q1", " num_digits)"},
        {"=ROUND(\"a,b\"", "number,"},
        // A parenthesis inside a quoted text belongs to no call; ";"
        // separates arguments as "," does.
        {"=ROUND(IF(A1=\")\",1,2),", " num_digits)"},
        {"=ROUND(\"(\"&A1,", " num_digits)"},
        {"=ROUND(A1;", " num_digits)"},
    };
    for (const Case& c : cases) {
        click("fx-bar-input");
        win().simulate_input(c.typed);
        draw();
        ASSERT_TRUE(win().bounds("fx-ac")) << c.typed;
        EXPECT_NE(win().text("fx-ac-item-0").value_or("").find("ROUND("), std::string::npos) << c.typed;
        EXPECT_EQ(win().text("fx-ac-arg"), std::optional<std::string>(c.emphasised)) << c.typed;
        win().simulate_keystrokes("escape");
        draw();
    }
}

// The names of the project's other sheets are completed as a formula is
// typed, quoted where the name reads only quoted, and what Tab accepts
// reads that sheet.
TEST_F(FxWindow, AnotherSheetsNameIsCompletedAndTheFormulaReadsIt) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "My Data", cx);
        a.add_sheet_tab(cx);
    });
    dispatcher->run_until_parked();
    draw();
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.workspace.panes[0].tabs[0].sheet()->update(app, [](DataTable& t, ui::Context<DataTable>& c) {
            (void)datatable::enter_cell_text(t, 0, 0, "21");
            c.notify();
        });
    });
    dispatcher->run_until_parked();
    ASSERT_NE(state().active_sheet()->id(), state().workspace.panes[0].tabs[0].sheet()->id());
    set_cursor(0, 0);
    click("fx-bar-input");
    win().simulate_input("=1+my");
    draw();
    EXPECT_EQ(sheet().formula_ghost_text(), " Data'!");
    win().simulate_keystrokes("tab");
    draw();
    EXPECT_EQ(sheet().edit.edit_buffer, "=1+'my Data'!");
    win().simulate_input("A1*2");
    win().simulate_keystrokes("enter");
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(sheet().cell_input_text(0, 0), "=1+'my Data'!A1*2");
    EXPECT_EQ(sheet().stored_value_text(0, 0), "43");
}

// The signature under the bar lies over the grid's top cells, which a
// formula typed in the bar points at: presses there reach those cells.
TEST_F(FxWindow, PointingWorksUnderTheSignaturePopup) {
    set_cursor(5, 5);
    click("fx-bar-input");
    win().simulate_input("=SUM(");
    draw();
    ASSERT_EQ(sheet().edit.assist.completion_mode, datatable::CompletionMode::Signature);
    const ui::Point c1 = centre("e" + std::to_string(2)), c2 = centre("e" + std::to_string((1ull << 32) | 2));
    ASSERT_TRUE(bounds("fx-ac").contains(c1)) << "the signature lies over C1";
    ASSERT_TRUE(bounds("fx-ac").contains(c2)) << "and over C2";

    press(c1);
    EXPECT_EQ(sheet().edit.edit_buffer, "=SUM(C1");
    move_to(c2);
    EXPECT_EQ(sheet().edit.edit_buffer, "=SUM(C1:C2");
    release(c2);
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
    EXPECT_TRUE(sheet().edit.edit_in_formula_bar);
    EXPECT_EQ(sheet().edit.edit_buffer, "=SUM(C1:C2");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{5, 5})) << "the release gives the cursor back to F6";
    EXPECT_TRUE(win().bounds("fx-ac")) << "still inside SUM's call";
}

TEST_F(FxWindow, ADragPastTheEdgeStopsAtTheLastPosition) {
    put(0, 0, "abcdef");
    set_cursor(0, 0);
    click("fx-bar-input");
    win().dispatch_mouse_down(ui::MouseDownEvent{{x_of(1), mid_y()}, ui::MouseButton::Left, {}, 1});
    win().simulate_mouse_move({x_of(4), mid_y()}, ui::MouseButton::Left);
    draw();
    EXPECT_EQ(sheet().edit.edit_cursor, 4u);
    // Off the input the moves are not the bar's; the release anywhere ends the drag.
    win().simulate_mouse_move({x_of(6), mid_y() + 200}, ui::MouseButton::Left);
    draw();
    EXPECT_EQ(sheet().edit.edit_cursor, 4u);
    EXPECT_EQ(sheet().edit.edit_anchor, 1u);
    win().dispatch_mouse_up(ui::MouseUpEvent{{x_of(6), mid_y() + 200}, ui::MouseButton::Left, {}, 1});
    draw();
    EXPECT_FALSE(bar().dragging);
}

TEST_F(FxWindow, GhostOnlyWithTheCaretAtTheEnd) {
    click("fx-bar-input");
    win().simulate_input("=SUM(A1");
    draw();
    EXPECT_EQ(sheet().formula_ghost_text(), ")");
    win().simulate_keystrokes("left");
    draw();
    EXPECT_EQ(sheet().formula_ghost_text(), std::nullopt);
    // A text that is not a formula has no ghost.
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) { t.set_edit_text("(abc", 4); });
    });
    EXPECT_EQ(sheet().formula_ghost_text(), std::nullopt);
}

// The ghost text stands at the caret, where Tab inserts it, and the text
// after the caret is drawn right of it: a press on "+A1" as drawn lands on
// the character there, a press on the ghost keeps the caret before it.
TEST_F(FxWindow, GhostTextStandsAtTheCaret) {
    click("fx-bar-input");
    win().simulate_input("=SU+A1");
    draw();
    win().simulate_keystrokes("left left left");
    draw();
    ASSERT_EQ(sheet().edit.edit_cursor, 3u);
    const std::optional<std::string> ghost = sheet().formula_ghost_text();
    ASSERT_TRUE(ghost && !ghost->empty());
    const std::optional<ui::Bounds> drawn = win().bounds("fx-ghost");
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->left(), x_of(3), 0.5f) << "the ghost starts at the caret";
    const float gap = drawn->width();
    ASSERT_GT(gap, 0);
    // As painted (light theme, white input): the ghost's light grey never
    // gets as dark as the formula's colours, so no text ink under the
    // ghost past the caret's own pixels, and "+A1" right of it.
    const ui::Image& img = draw();
    const ui::Bounds line = *bar().text_bounds;
    auto ink = [&](float from, float to) {
        int n = 0;
        for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x)
            for (int y = static_cast<int>(line.top()); y < static_cast<int>(line.bottom()); ++y) {
                const ui::Rgba c = img.pixel_rgba(x, y);
                if (std::min({c.r, c.g, c.b}) < 0.55f) ++n;
            }
        return n;
    };
    EXPECT_EQ(ink(x_of(3) + 3, x_of(3) + gap - 1), 0) << "nothing drawn over the ghost";
    EXPECT_GT(ink(x_of(3) + gap + 1, x_of(6) + gap + 1), 0) << "the rest of the text right of the ghost";

    press_at({x_of(5) + gap, mid_y()});
    EXPECT_EQ(sheet().edit.edit_cursor, 5u) << "between A and 1 as they are drawn";
    win().simulate_keystrokes("left left");
    draw();
    ASSERT_EQ(sheet().edit.edit_cursor, 3u);
    press_at({drawn->left() + gap / 2, mid_y()});
    EXPECT_EQ(sheet().edit.edit_cursor, 3u) << "a press on the ghost keeps the caret where it stands";

    win().simulate_keystrokes("tab");
    draw();
    EXPECT_EQ(sheet().edit.edit_buffer, "=SU" + *ghost + "+A1");
}

// Tab with the caret inside a name, or moved off the name it was typing,
// writes no rest of a name: it commits what was typed and moves right. At
// the end of a name it still takes the suggestion.
TEST_F(FxWindow, TabInsideANameCommitsWhatWasTyped) {
    const struct Case {
        const char* typed;
        const char* moves;
        const char* stored;
    } cases[] = {
        {"=SUM(A1)", "left left left left left", "=SUM(A1)"},  // =SU|M(A1)
        {"=SU", "home", "=SU"},
        {"=ROUND(A1)+SU", "left left left left left left left left", "=ROUND(A1)+SU"},  // =ROU|ND(
    };
    uint64_t col = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        set_cursor(0, col);
        click("fx-bar-input");
        win().simulate_input(c.typed);
        draw();
        ASSERT_TRUE(win().simulate_keystrokes(c.moves));
        draw();
        ASSERT_TRUE(win().simulate_keystrokes("tab"));
        draw();
        EXPECT_EQ(sheet().edit.edit_mode, EditMode::Idle) << sheet().edit.edit_buffer;
        EXPECT_EQ(sheet().raw_cell_text(0, col), c.stored);
        EXPECT_EQ(*sheet().view.cursor, (datatable::Cell{0, col + 1}));
        ++col;
    }
    set_cursor(0, col);
    click("fx-bar-input");
    win().simulate_input("=ROUN");
    draw();
    ASSERT_TRUE(win().simulate_keystrokes("tab"));
    draw();
    EXPECT_EQ(sheet().edit.edit_buffer, "=ROUND(") << "at the end of a name Tab completes it";
}

TEST_F(FxWindow, BlurHidesTheCaretAndKeepsTheEdit) {
    click("fx-bar-input");
    win().simulate_input("12");
    draw();
    EXPECT_TRUE(state().bars.fx_bars[0].read().cursor.read().visible);
    // The focus goes elsewhere, to a control that is drawn (a focus nobody
    // draws goes back to the bar when the frame ends).
    win().focus(sheet().frame.focus_handle);
    draw();
    draw();
    EXPECT_FALSE(state().bars.fx_bars[0].read().cursor.read().visible);
    EXPECT_EQ(sheet().edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(sheet().edit.edit_buffer, "12");
    click("fx-bar-input");
    EXPECT_TRUE(state().bars.fx_bars[0].read().cursor.read().visible) << "shown at once on return";
}

TEST_F(FxWindow, CaretBlinksEvery530Ms) {
    click("fx-bar-input");
    ASSERT_TRUE(state().bars.fx_bars[0].read().cursor.read().visible);
    dispatcher->advance_clock(std::chrono::milliseconds(530));
    EXPECT_FALSE(state().bars.fx_bars[0].read().cursor.read().visible);
    dispatcher->advance_clock(std::chrono::milliseconds(530));
    EXPECT_TRUE(state().bars.fx_bars[0].read().cursor.read().visible);
}

TEST_F(FxWindow, TheBarSpansThePaneAndColoursTheFormula) {
    click("fx-bar-input");
    // The signature popup of the call just opened lies below the bar.
    win().simulate_input("=SUM(");
    draw();
    const ui::Bounds input = bounds("fx-bar-input");
    ASSERT_TRUE(win().bounds("fx-ac"));
    EXPECT_GE(bounds("fx-ac").top(), input.top() + input.height() - 1);
    win().simulate_input("B2:B4");
    draw();
    const ui::Bounds pane = bounds("pane-col-0");
    EXPECT_GT(input.width(), pane.width() * 0.8f);
    const configs::ResolvedTheme& th = configs::current_config(app).theme;
    // The focused border is accent.
    EXPECT_EQ(pixel(static_cast<int>(input.left() + input.width() / 2), static_cast<int>(input.top())), hex(th.accent));

    // A pixel inside each part's glyphs has the part's colour (within the
    // glyphs' anti-aliasing, 24 levels a channel).
    const ui::Bounds tb = *bar().text_bounds;
    auto has_colour = [&](float x0, float x1, ui::Hsla colour) {
        const uint32_t want = colour.to_rgba().to_u32();
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
            for (int y = static_cast<int>(tb.top()); y < static_cast<int>(tb.top() + tb.height()); ++y) {
                const uint32_t got = win().image().pixel(x, y);
                bool near = true;
                for (int shift : {24, 16, 8}) {
                    const int a = static_cast<int>((got >> shift) & 0xff), b = static_cast<int>((want >> shift) & 0xff);
                    near = near && std::abs(a - b) <= 24;
                }
                if (near) return true;
            }
        return false;
    };
    EXPECT_TRUE(has_colour(x_of(1), x_of(4), th.formula_keyword)) << "SUM";
    ASSERT_FALSE(th.formula_refs.empty());
    EXPECT_TRUE(has_colour(x_of(5), x_of(10), th.formula_refs[0])) << "B2:B4 " << x_of(5) << " " << x_of(10);
    // The ghost ")" after the caret, while the caret shows.
    EXPECT_TRUE(has_colour(x_of(10) + 2, x_of(10) + 12, th.formula_ghost));
}

}  // namespace
}  // namespace vantorix
