// The inspector (how it reads and shows the pinned value, its slide, close
// and width) and the vim help card, in the window.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "datatable/tests/dataview_fixture.h"
#include "src/actions/default_keys.h"
#include "src/chrome/about.h"
#include "src/core/palette.h"
#include "src/core/panel_slide.h"
#include "src/panes/render_inspector.h"
#include "src/panes/render_vim_help.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

// The column type decides first: a JSON type gives Json and a binary type gives Binary, whatever
// the value holds. Only a text type looks at the value, and any other type gives Other, so "{}" in
// a BIGINT column is not read as JSON. Letter case, spaces around the type and a length in
// parentheses make no difference to the match.
TEST(InspectorValues, KindsByColumnTypeAndValue) {
    struct Case {
        const char* type;
        const char* value;
        InspectorValueKind kind;
    };
    using K = InspectorValueKind;
    const Case cases[] = {
        {"JSON", "not json", K::Json},
        {" jsonb ", "{}", K::Json},
        {"VARCHAR", "{\"a\": 1}", K::Json},
        {"varchar(20)", "  \n [1, 2]", K::Json},  // white space before the bracket
        {"TEXT", "{not json", K::Text},
        {"STRING", "plain", K::Text},
        {"CHAR(3)", "", K::Text},
        {"BLOB", "#BYTES(2048)", K::Binary},
        {"VARBINARY(8)", "x", K::Binary},
        {"bytea", "x", K::Binary},
        {"BIGINT", "{}", K::Other},
        {"", "[1]", K::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_inspector_value(c.type, c.value), c.kind) << c.type << " " << c.value;
    // The text is a valid empty array of 1,000,002 bytes, so its size alone makes it Text. The
    // limit keeps a huge cell from being parsed just to choose a view.
    EXPECT_EQ(classify_inspector_value("TEXT", "[" + std::string(1'000'000, ' ') + "]"), K::Text) << "too long to parse";
}

// The result is an optional string, empty when the input does not parse. Members come out in the
// order written, here z before a, so a printer that sorts its keys would fail this test.
TEST(InspectorValues, PrettyJsonKeepsTheMembersAsWritten) {
    EXPECT_EQ(pretty_json("{}"), "{}");
    EXPECT_EQ(pretty_json(" [ ] "), "[]");
    EXPECT_EQ(pretty_json("{\"z\":1,\"a\":[1,2.5,\"x\"],\"o\":{},\"n\":null,\"t\":\"a\\tb\\u0001\"}"),
              "{\n  \"z\": 1,\n  \"a\": [1, 2.5, \"x\"],\n  \"o\": {},\n  \"n\": null,\n  \"t\": \"a\\tb\\u0001\"\n}");
    // An array that holds an object or another array puts each element on its own line, while an
    // empty container stays closed up as [] or {}.
    EXPECT_EQ(pretty_json("[{\"a\":true},[]]"), "[\n  {\n    \"a\": true\n  },\n  []\n]");
    // This number fits in 64 unsigned bits but not in signed ones, and a double would round its
    // last digits away.
    EXPECT_EQ(pretty_json("12345678901234567890"), "12345678901234567890");
    EXPECT_FALSE(pretty_json("{\"a\":"));
}

// The size comes from the number inside the placeholder, and a leading plus sign is accepted.
// Where no number can be read, the length of the text itself counts: "#BYTES(x)" has 9 characters.
// Twenty nines overflow 64 bits, so that text also falls back to its length, 7 + 20 + 1 = 28.
TEST(InspectorValues, BinarySizes) {
    EXPECT_EQ(inspector_binary_size("#BYTES(2048)"), 2048u);
    EXPECT_EQ(inspector_binary_size("#BYTES(+7)"), 7u);
    EXPECT_EQ(inspector_binary_size("#BYTES(x)"), 9u);
    EXPECT_EQ(inspector_binary_size("#BYTES()"), 8u);
    EXPECT_EQ(inspector_binary_size("#BYTES(99999999999999999999)"), 28u);
    EXPECT_EQ(inspector_binary_size("abc"), 3u);
}

// Tests on this fixture put a data set into a sheet, pin a cell or press the shortcut, run the
// easing on the test clock and then read what the window drew. Nothing moves in the panel unless a
// test advances that clock through frame() or settle().
class SidePanels : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // toggle() works through a real key stroke, so the default bindings must be in place
        // before a test starts.
        ASSERT_TRUE(bind_default_keys(app).ok());
    }
    // The active sheet holding a data set of texts: header n, kind, doc,
    // blob, then the rows.
    SheetHandle sheet_with_rows() {
        SheetHandle sheet = *state().active_sheet();
        auto ds = std::make_shared<datatable::Dataset>(datatable::Dataset::from_rows(
            "rows", {"n", "kind", "doc", "blob"},
            {{"1", "NULL", "{\"b\":{},\"a\":[1,2]}", "#BYTES(2048)"}, {"", "null", "  [1]", "#BYTES(x)"}}));
        // The types are set apart from the rows, one for each header in the same order. The
        // inspector picks its view by them, so a column added above needs its type here.
        ds->column_types = {"BIGINT", "VARCHAR", "JSON", "BLOB"};
        with([&](VantorApp&, ui::Context<VantorApp>& cx) {
            sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.data.dataset = ds; });
        });
        return sheet;
    }
    // Row 0 is the header and data rows count from 1. Pinning also opens the panel, so callers
    // need no toggle() first, and the frames run afterwards let them read a panel that has stopped
    // moving.
    void pin(const SheetHandle& sheet, uint64_t row, uint64_t col) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_inspect_cell(sheet, datatable::InspectCell{row, col}, cx); });
        settle();
    }
    // One 16 ms frame of the panel's easing, drawn.
    void frame() {
        dispatcher->advance_clock(std::chrono::milliseconds(16));
        draw();
    }
    // The easing run to its end.
    void settle() {
        // A full slide arrives in its eighth frame, so twelve leave some margin. A slower easing
        // would need more frames here, or tests would read a panel still on its way.
        for (int i = 0; i < 12; ++i) frame();
    }
    // This draws once without advancing the clock, so the panel's progress is still where it was
    // before the key press.
    void toggle() {
        ASSERT_TRUE(win().simulate_keystrokes("ctrl-shift-p"));
        draw();
    }
    // The views are tried in turn: a message, then the numbered text lines, then the plain value.
    // Each leaves different element ids in the window, so the first one found tells which view was
    // drawn.
    std::string shown() {
        if (auto t = win().text("inspector-message")) return *t;
        std::string out;
        // Lines are numbered from 0 without gaps, and the first missing number ends the loop. They
        // are joined with line breaks so that a test can compare the whole text at once.
        for (size_t i = 0; win().bounds("inspector-text-line-" + std::to_string(i)); ++i)
            out += (i ? "\n" : "") + win().text("inspector-text-line-" + std::to_string(i)).value_or("");
        if (!out.empty()) return out;
        // The marker "<nothing>" keeps a panel that drew no value apart from one that drew an
        // empty value.
        return win().text("inspector-value").value_or("<nothing>");
    }
};

TEST_F(SidePanels, CtrlShiftPSlidesTheInspectorInAndOut) {
    EXPECT_FALSE(win().bounds("inspector-panel"));
    toggle();
    settle();
    ASSERT_TRUE(win().bounds("inspector-panel"));
    EXPECT_EQ(bounds("inspector-panel").size.width, 380);
    // With a width of 380 and its right edge at 1280, the open panel starts at x = 900.
    EXPECT_EQ(bounds("inspector-panel").right(), 1280);
    EXPECT_EQ(win().text("inspector-message"), kInspectorNoCell);
    click("inspector-close");
    // The panel is drawn until its slide out has ended, so the check for its absence has to come
    // after the easing.
    settle();
    EXPECT_FALSE(win().bounds("inspector-panel"));
    EXPECT_FALSE(state().inspector.open);
}

TEST_F(SidePanels, TheInspectorShowsThePinnedValueByItsKind) {
    const SheetHandle sheet = sheet_with_rows();
    struct Case {
        uint64_t row, col;
        const char* shown;
    };
    // Rows and columns are the pinned coordinates, with the header as row 0. The data set has two
    // data rows and four columns, so row 3 and column 9 both lie outside it and give the message
    // instead of a value. "#BYTES(x)" holds no readable number, which is why its size is the 9
    // characters of the text.
    const Case cases[] = {
        {1, 0, "1"},                                       // Other: the plain view
        {1, 1, "NULL"},                                    // the label
        {2, 1, "null"},                                    // lower case is text
        {2, 0, "(empty)"},
        {1, 2, "{\n  \"b\": {},\n  \"a\": [1, 2]\n}"},     // a JSON column, pretty-printed
        {1, 3, "Binary data \u2014 2048 bytes, can't be rendered."},
        {2, 3, "Binary data \u2014 9 bytes, can't be rendered."},
        {0, 1, "kind"},                                    // the header row of a data set of texts
        {3, 0, kInspectorOutOfWindow},
        {1, 9, kInspectorOutOfWindow},
    };
    // The panel stays open through the loop, so each pin must replace what the one before it
    // showed.
    for (const Case& c : cases) {
        pin(sheet, c.row, c.col);
        EXPECT_EQ(shown(), c.shown) << c.row << "," << c.col;
    }
    // A JSON column holding something else shows it as it is.
    pin(sheet, 2, 2);
    // The cell holds "  [1]", which parses as an array. The printed form drops the two leading
    // spaces.
    EXPECT_EQ(shown(), "[1]");
}

TEST_F(SidePanels, ADataViewsHeaderRowAndItsLoadedWindow) {
    SheetHandle sheet = *state().active_sheet();
    auto ds = datatable::testing::dataset_over(datatable::testing::make_source(true), true);
    ds->column_types = {"DOUBLE", "VARCHAR", "VARCHAR", "BIGINT"};
    ds->rows = {{"3", "apple", "5", "1"}, {"1.5", "Apple", "x", "2"}};
    // The two loaded rows stand for rows 1 and 2 of the view. A pinned row maps to an index by
    // subtracting the first window row, so row 2 is index 1, "Apple".
    ds->first_window_row = 1;
    with([&](VantorApp&, ui::Context<VantorApp>& cx) {
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.data.dataset = ds; });
    });
    pin(sheet, 0, 1);
    // The header is not among the loaded rows, which start at 1, so the name has to come from the
    // columns.
    EXPECT_EQ(shown(), "t") << "row 0 of a Data View is its column's name";
    pin(sheet, 2, 1);
    EXPECT_EQ(shown(), "Apple");
    // Scrolled away: the window now starts further down.
    auto moved = std::make_shared<datatable::Dataset>(*ds);
    moved->first_window_row = 5000;
    // The sheet's own change redraws the panel.
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.data.dataset = moved;
        // Without this notification the new data set would sit in the sheet while the panel kept
        // its old drawing, because nothing here pins the cell again.
        scx.notify();
    });
    draw();
    EXPECT_EQ(shown(), kInspectorOutOfWindow);
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.data.dataset = ds;
        scx.notify();
    });
    draw();
    // The pin holds a position rather than the value. Once row 2 is loaded again its text returns
    // without a new pin.
    EXPECT_EQ(shown(), "Apple") << "scrolled back";
}

TEST_F(SidePanels, TheInspectorsWidthSurvivesClosingAndReopening) {
    toggle();
    // The handle sits on the panel's moving edge, so its centre is taken after the slide has
    // ended.
    settle();
    const ui::Point a = centre("inspector-resize");
    press(a);
    // The panel is docked on the right, so dragging its edge 100 to the left widens it from 380 to
    // 480.
    move_to({a.x - 100, a.y});
    release({a.x - 100, a.y});
    EXPECT_EQ(state().side_panels.inspector.width, 480);
    toggle();
    settle();
    EXPECT_FALSE(win().bounds("inspector-panel"));
    toggle();
    settle();
    // The width lives in the side panel state and not in the drawn panel, so it outlasts the close
    // and the second slide in.
    EXPECT_EQ(bounds("inspector-panel").size.width, 480);
}

// The Vim help card's close mark is drawn in the muted text colour and in
// the primary one while the pointer is over it.
TEST_F(SidePanels, TheVimHelpCloseMarkLightsUpUnderThePointer) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.requests.vim_help_open = true;
        cx.notify();
    });
    draw();
    // The expected colours are read from the theme in force, so a change of the palette does not
    // break this test.
    const configs::ResolvedTheme theme = palette_of(app).theme;
    expect_ink("vim-help-close", theme.text_muted, "at rest");
    hover("vim-help-close");
    expect_ink("vim-help-close", theme.text_primary, "under the pointer");
    // Hovering the body moves the pointer off the mark but keeps it over the card, which shows
    // that the mark's own hover counts and not the card's.
    hover("vim-help-body");
    expect_ink("vim-help-close", theme.text_muted, "left");
}

// Rows are numbered from 0 straight through all the sections, so 48 rows end at vim-help-row-47.
// Adding or removing a binding shifts the numbers after it and changes the totals checked here.
TEST_F(SidePanels, TheVimHelpCardListsItsBindings) {
    size_t rows = 0;
    for (const VimHelpSection& s : vim_help_sections()) rows += s.rows.size();
    EXPECT_EQ(vim_help_sections().size(), 8u);
    EXPECT_EQ(rows, 48u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.requests.vim_help_open = true;
        cx.notify();
    });
    draw();
    ASSERT_TRUE(win().bounds("vim-help-panel"));
    EXPECT_EQ(bounds("vim-help-panel").size.width, 340);
    EXPECT_EQ(win().text("vim-help-keys-1"), "w  b") << "both spaces kept";
    EXPECT_EQ(win().text("vim-help-keys-36"), "\"{a-z}");
    EXPECT_TRUE(win().bounds("vim-help-row-47"));
    EXPECT_FALSE(win().bounds("vim-help-row-48"));
    // The body scrolls and keeps its place while the card is hidden.
    win().dispatch_scroll_wheel(ui::ScrollWheelEvent{centre("vim-help-body"), {0, -300}, true, {}});
    draw();
    const float scrolled = state().side_panels.vim_help_scroll.offset().y;
    // A zero offset would let the last comparison pass even if the position were lost on closing.
    EXPECT_NE(scrolled, 0);
    click("vim-help-close");
    EXPECT_FALSE(win().bounds("vim-help-panel"));
    EXPECT_FALSE(state().requests.vim_help_open);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.requests.vim_help_open = true;
        cx.notify();
    });
    draw();
    // The offset is kept in the app's side panel state, so the card that is drawn anew picks up
    // where the old one stood.
    EXPECT_EQ(state().side_panels.vim_help_scroll.offset().y, scrolled);
}

// The two halves share one open inspector: first the button that may start a resize, then proof
// that closing another window leaves the main window and its panel alone.
TEST_F(SidePanels, TheInspectorsEdgeTakesOnlyLeftPressesAndAboutCloseKeepsTheMainWindow) {
    toggle();
    settle();
    press(centre("inspector-resize"), ui::MouseButton::Right);
    EXPECT_FALSE(state().side_panels.inspector_drag);
    press(centre("inspector-resize"));
    EXPECT_TRUE(state().side_panels.inspector_drag);
    release(centre("inspector-resize"));
    EXPECT_FALSE(state().side_panels.inspector_drag);

    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        // The About window is made by a factory the caller hands in. Giving it a test window lets
        // the test draw it and click in it without a window on the screen.
        open_about(app, a, [](ui::App& ap, const ui::WindowOptions& o) -> std::unique_ptr<ui::Window> {
            return std::make_unique<ui::TestWindow>(ap, o.size);
        });
    });
    // The queued work is run to its end before the window is looked up in the state.
    dispatcher->run_until_parked();
    // The cast holds because the factory above makes nothing but test windows.
    auto& about = static_cast<ui::TestWindow&>(*state().chrome.about_window);
    // Element bounds come from a drawing, so the window is drawn before the close button is
    // located.
    about.draw();
    const ui::Bounds b = *about.bounds("about-close");
    about.simulate_click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    draw();
    EXPECT_TRUE(about.closed());
    EXPECT_FALSE(win().closed());
    EXPECT_TRUE(win().bounds("inspector-panel"));
}

TEST(InspectorValues, TheKindTableOfTheColumnTypes) {
    using K = InspectorValueKind;
    // These rows try a text type against values near the JSON border. " [1]" parses after its
    // leading space, " [1" starts like an array but never ends, and "x{}" does not begin with a
    // bracket. The last two are plain text.
    const struct {
        const char* type;
        const char* value;
        K kind;
    } cases[] = {
        {"varchar(20)", " [1]", K::Json},
        {"  VarChar(20) ", " [1", K::Text},  // unterminated
        {"INTEGER", "{}", K::Other},
        {"", "{}", K::Other},
        {"bytea", "", K::Binary},
        {"VARCHAR", "", K::Text},
        {"CHAR", "x{}", K::Text},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_inspector_value(c.type, c.value), c.kind) << c.type << "|" << c.value;
}

// An array of plain values stays on one line, as [1, 2] does. One container among the elements is
// enough to break the array up, even an empty one, as [{}] shows. Each level indents by two
// spaces.
TEST(InspectorValues, PrettyJsonPrintsNestedValuesOneMemberALine) {
    EXPECT_EQ(pretty_json("{\"b\":[1,2],\"a\":{\"c\":[{}]}}"),
              "{\n"
              "  \"b\": [1, 2],\n"
              "  \"a\": {\n"
              "    \"c\": [\n"
              "      {}\n"
              "    ]\n"
              "  }\n"
              "}");
    EXPECT_EQ(pretty_json("[]"), "[]");
    EXPECT_EQ(pretty_json("{}"), "{}");
    EXPECT_FALSE(pretty_json("not json"));
    // The parser is strict: a comma after the last element makes the whole text fail, so no partly
    // printed result comes back.
    EXPECT_FALSE(pretty_json("[1,]"));
    // Keys escape only quotes and backslashes; values also control characters.
    EXPECT_EQ(pretty_json("{\"k\\\"\\\\\\n\":\"v\\\"\\\\\\n\\r\\u001f\"}"),
              "{\n  \"k\\\"\\\\\n\": \"v\\\"\\\\\\n\\r\\u001f\"\n}");
}

// Integers keep every digit, past 64 bits too; other numbers print in their
// shortest round-trip form.
TEST(InspectorValues, NumbersKeepTheirDigits) {
    // The list goes past 64 bits in both directions and also takes the largest unsigned and the
    // smallest signed 64-bit value. Among the other numbers 2.50 loses its closing zero, and 1e3
    // prints as 1000.0, so it can still be told from an integer.
    EXPECT_EQ(pretty_json("[123456789012345678901234567890, -98765432109876543210987654321, 18446744073709551615, "
                          "-9223372036854775808, 0.1, 2.50, 1e3]"),
              "[123456789012345678901234567890, -98765432109876543210987654321, 18446744073709551615, "
              "-9223372036854775808, 0.1, 2.5, 1000.0]");
    EXPECT_EQ(pretty_json("{\"id\": 123456789012345678901234567890}"),
              "{\n  \"id\": 123456789012345678901234567890\n}");
}

// Nesting costs no stack; a depth whose indentation would run to gigabytes
// gives nothing (the panel shows the text as it is) instead of exhausting
// memory.
TEST(InspectorValues, DeepNestingPrintsWithoutRecursionWithinItsLimit) {
    // Each level adds an opening and a closing line, both indented by two spaces a level. The
    // output thus grows with the square of the depth: about 18 million characters at 3,000 levels,
    // and about 180 billion at the 300,000 tried last.
    const size_t depth = 3'000;
    const std::optional<std::string> out = pretty_json(std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->substr(0, 2), "[\n");
    EXPECT_EQ(out->substr(out->size() - 2), "\n]");
    // The innermost array is empty and stays on one line, below 2,999 open brackets, so 5,998
    // spaces stand before it.
    EXPECT_NE(out->find(std::string((depth - 1) * 2, ' ') + "[]"), std::string::npos);
    EXPECT_FALSE(pretty_json(std::string(300'000, '[') + std::string(300'000, ']')));
}

TEST(InspectorValues, LongTextsAreCutOnACharacterBoundaryWithANote) {
    // The limit is 65,536 bytes, and a text of just that length is still shown whole, without a
    // note.
    const InspectorCut whole = truncate_for_inspector(std::string(65'536, 'a'));
    EXPECT_EQ(whole.shown.size(), 65'536u);
    EXPECT_FALSE(whole.note);

    // One byte more is enough for a cut. The ellipsis is added after the kept bytes, so the shown
    // text is longer than the limit by the ellipsis.
    const InspectorCut over = truncate_for_inspector(std::string(65'537, 'a'));
    EXPECT_EQ(over.shown, std::string(65'536, 'a') + "\u2026");
    EXPECT_EQ(over.note, std::optional<std::string>("showing first 64 KB of 64.0 KB"));

    // A three-byte character over the cut at byte 65,536.
    std::string big(3'000'000, 'b');
    // The character takes bytes 65,535 to 65,537, and a cut at the limit would split it. The cut
    // therefore moves back to 65,535 bytes, which rounds down to 63 KB, and 3,000,000 bytes come
    // to 2.9 MB.
    big.replace(65'535, 3, "\u20ac");
    const InspectorCut cut = truncate_for_inspector(big);
    EXPECT_EQ(cut.shown, std::string(65'535, 'b') + "\u2026");
    EXPECT_EQ(cut.note, std::optional<std::string>("showing first 63 KB of 2.9 MB"));
}

TEST(PanelEasing, OneStep) {
    EXPECT_EQ(panel_ease_step(0, 1), (std::pair<float, bool>{0.55f, false}));
    EXPECT_EQ(panel_ease_step(1, 1), (std::pair<float, bool>{1.0f, true}));
    EXPECT_EQ(panel_ease_step(0.996f, 1), (std::pair<float, bool>{1.0f, true}));
    EXPECT_EQ(panel_ease_step(1, 0), (std::pair<float, bool>{0.45f, false}));
}

TEST_F(SidePanels, TheInspectorEasesInEvery16MsAndSnapsInTheEighthFrame) {
    toggle();
    EXPECT_EQ(state().side_panels.inspector.progress, 0.0f) << "nothing moves before the first frame";
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        frame();
        seen.push_back(state().side_panels.inspector.progress);
        // The progress is held in two places in the state, and they have to agree after each
        // frame.
        EXPECT_EQ(state().inspector.progress, seen.back());
    }
    // Each value adds 55% of what was left: 0.55, then 0.55 + 0.55 * 0.45 = 0.7975, then 0.7975 +
    // 0.55 * 0.2025 = 0.908875.
    const std::vector<float> want = {0.55f, 0.7975f, 0.908875f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-6) << i;
    // After seven steps 0.45 to the seventh power, about 0.0037, is still missing, too much to
    // snap. The eighth step would leave about 0.0017.
    EXPECT_LT(seen[6], 1.0f);
    EXPECT_EQ(seen[7], 1.0f) << "the eighth frame snaps";
    EXPECT_EQ(bounds("inspector-panel").size.width, 380);
    frame();
    // An arrived panel must stop asking for frames, or an idle window would be redrawn without
    // end.
    EXPECT_FALSE(win().draw_if_dirty()) << "an arrived panel draws nothing more";

    // Closing mid-way turns back from where the panel is.
    toggle();
    frame();
    EXPECT_NEAR(state().side_panels.inspector.progress, 0.45f, 1e-6);
    toggle();
    frame();
    // The turn starts from 0.45, not from an end point: 0.45 + 0.55 * 0.55 = 0.7525.
    EXPECT_NEAR(state().side_panels.inspector.progress, 0.45f + 0.55f * 0.55f, 1e-6);
    settle();
    EXPECT_EQ(state().side_panels.inspector.progress, 1.0f);
    click("inspector-close");
    settle();
    EXPECT_EQ(state().side_panels.inspector.progress, 0.0f);
    EXPECT_FALSE(win().bounds("inspector-panel"));
}

TEST_F(SidePanels, ALongPlainValueShowsItsCutWithTheNote) {
    SheetHandle sheet = *state().active_sheet();
    auto ds = std::make_shared<datatable::Dataset>(
        datatable::Dataset::from_rows("rows", {"big"}, {{std::string(70'000, '7')}}));
    // A HUGEINT column is neither text, JSON nor binary, so this value takes the plain view. The
    // cut has to work there as well.
    ds->column_types = {"HUGEINT"};
    with([&](VantorApp&, ui::Context<VantorApp>& cx) {
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.data.dataset = ds; });
    });
    pin(sheet, 1, 0);
    // The drawn text wraps; its characters are the cut's.
    std::string drawn = win().text("inspector-value-text").value_or("");
    // Wrapping puts line breaks into the drawn text. The value has none of its own, so removing
    // them loses nothing.
    std::erase(drawn, '\n');
    // The strings are compared inside EXPECT_TRUE, so a failure prints the length and not two
    // texts of 64 KB.
    EXPECT_TRUE(drawn == std::string(65'536, '7') + "\u2026") << drawn.size();
    EXPECT_EQ(win().text("inspector-value-note"), "showing first 64 KB of 68.4 KB");
}

// The grid marks the inspector's cell: an Inspect pill's press pins it (its
// pill stays out when the pointer leaves), a pin on another sheet takes the
// mark over, and closing the inspector clears the mark of every sheet.
TEST_F(SidePanels, TheInspectedCellIsMarkedUntilTheInspectorCloses) {
    // Sheet 1 and Sheet 2, each a Data View of a JSON column.
    click("pane-new-tab-0");
    std::vector<SheetHandle> sheets;
    // The handles are collected in tab order, so sheets[0] is Sheet 1 and sheets[1] is the new
    // Sheet 2. Each tab must hold a sheet, since the handle is dereferenced unchecked.
    for (const Pane& pane : state().workspace.panes)
        for (const Tab& tab : pane.tabs) sheets.push_back(*tab.sheet());
    ASSERT_EQ(sheets.size(), 2u);
    for (const SheetHandle& sheet : sheets) {
        // Each sheet gets a database session of its own. The table and view are created first,
        // because the session is then moved into the source and can no longer be used here.
        auto session = datatable::duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                         "CREATE TABLE src (j VARCHAR); INSERT INTO src VALUES "
                                         "('{\"a\":[1,2],\"b\":{}}'), ('[3]'); CREATE VIEW data AS SELECT * FROM src;")
                        .ok());
        auto source = std::make_shared<datatable::LazySource>(datatable::testing::base_query({"j"}),
                                                              std::vector<std::string>{"j"}, std::move(*session), 2, false);
        auto d = datatable::testing::dataset_over(source, true);
        d->column_types = {"JSON"};
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.load_dataset(d);
            scx.notify();
        });
    }
    auto loaded = [&] {
        // Rows may need several drawings to appear. The bound of 20 turns rows that never come
        // into a failed assertion rather than an endless loop.
        for (int i = 0; i < 20; ++i) {
            if (win().bounds("inspect-hit-1-0")) return true;
            draw();
        }
        return false;
    };
    auto inspect = [&](uint64_t row) {
        const std::string at = std::to_string(row) + "-0";
        // The pill appears while the pointer is over its cell, so the hover has to come before the
        // click.
        move_to(centre("inspect-hit-" + at));
        ASSERT_TRUE(win().bounds("inspect-pill-" + at)) << "hovered, the cell shows its pill";
        click("inspect-pill-" + at);
        settle();
        // The pointer leaves the cell again, so that a pill still drawn afterwards is there
        // because of the pin and not the hover.
        move_to({640, 790});
        draw();
    };
    const datatable::Cell first_value{1, 0};

    ASSERT_TRUE(loaded());
    inspect(1);
    EXPECT_TRUE(state().inspector.open);
    EXPECT_EQ(sheets[1].read().pointer.inspected_cell, first_value);
    EXPECT_TRUE(win().bounds("inspect-pill-1-0")) << "the pinned cell keeps its pill out";
    EXPECT_FALSE(win().bounds("inspect-pill-2-0"));
    EXPECT_EQ(win().text("inspector-body"), "{\n  \"a\": [1, 2],\n  \"b\": {}\n}");

    // Sheet 1's cell takes the pin and the mark over.
    click("ptab-0-0");
    // The clicked tab brings Sheet 1 to the front, and its rows must be drawn before a cell can be
    // hovered.
    ASSERT_TRUE(loaded());
    inspect(2);
    EXPECT_EQ(sheets[0].read().pointer.inspected_cell, (datatable::Cell{2, 0}));
    EXPECT_FALSE(sheets[1].read().pointer.inspected_cell) << "one cell is the inspector's";
    EXPECT_EQ(shown(), "[3]");

    // An event from elsewhere pins and marks the same way.
    pin(sheets[1], 1, 0);
    EXPECT_EQ(sheets[1].read().pointer.inspected_cell, first_value);
    EXPECT_FALSE(sheets[0].read().pointer.inspected_cell);
    EXPECT_FALSE(win().bounds("inspect-pill-2-0")) << "the grid drops the old mark";

    // Closing clears every sheet's mark, the one set by hand on Sheet 1 too.
    sheets[0].update(app, [](DataTable& t, ui::Context<DataTable>&) { t.pointer.inspected_cell = datatable::Cell{2, 0}; });
    click("inspector-close");
    settle();
    EXPECT_FALSE(state().inspector.open);
    for (const SheetHandle& sheet : sheets) EXPECT_FALSE(sheet.read().pointer.inspected_cell);
    EXPECT_FALSE(win().bounds("inspect-pill-2-0"));
    EXPECT_FALSE(win().bounds("inspect-pill-1-0"));
}

}  // namespace
}  // namespace vantorix
