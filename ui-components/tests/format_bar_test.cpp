// The format bar's rules (recent fonts, the font list, sizes), its
// font-size input and its frame drawn offscreen.
#include <gtest/gtest.h>

#include "platform/ui/window.h"
#include "ui-components/format_bar/format_bar.h"
#include "ui-components/render_kit.h"

namespace ui_components {
namespace {

// The state holds its recent fonts through pointers. Copying out the strings, newest first, lets a
// test compare names instead of addresses.
std::vector<std::string> recent(const FormatBarState& s) {
    std::vector<std::string> out;
    for (const auto& f : s.recent_fonts) out.push_back(*f);
    return out;
}

TEST(FormatBarRules, RecentFontsMoveToTheFrontAndKeepFive) {
    FormatBarState s;
    for (const char* f : {"A", "B", "C", "D", "E"}) remember_recent_font(s, f);
    EXPECT_EQ(recent(s), (std::vector<std::string>{"E", "D", "C", "B", "A"}));
    // "C" is already in the list, so it moves to the front and is not added again; the others keep
    // their order and the length stays five.
    remember_recent_font(s, "C");
    EXPECT_EQ(recent(s), (std::vector<std::string>{"C", "E", "D", "B", "A"}));
    // A sixth name pushes out "A", the one used longest ago.
    remember_recent_font(s, "F");
    EXPECT_EQ(recent(s), (std::vector<std::string>{"F", "C", "E", "D", "B"}));
}

TEST(FormatBarRules, FontListDropsDotNamesOnceAndSetsTheBoxWidth) {
    FormatBarState s;
    // The input shows three rules at once: the name starting with a dot goes, the second "Zed"
    // goes, and the rest comes out sorted.
    fill_font_list(s, {"Zed", ".Hidden", "Abc", "Zed"});
    EXPECT_EQ(s.all_fonts, (std::vector<std::string>{"Abc", "Zed"}));
    // The longest name left has three letters, so the width is 28 + 6.5 * 3 = 47.5. ".Hidden" is
    // longer but was dropped before measuring.
    EXPECT_FLOAT_EQ(s.family_box_width, 28 + 6.5f * 3);
    fill_font_list(s, {"Much Longer Name"});  // listed once only
    EXPECT_EQ(s.all_fonts.size(), 2u);
    FormatBarState none;
    // No name is left to measure, so the box takes a fixed 93, the number the formula gives for
    // ten letters: 28 + 6.5 * 10.
    fill_font_list(none, {".only", ".dots"});
    EXPECT_TRUE(none.all_fonts.empty());
    EXPECT_FLOAT_EQ(none.family_box_width, 93);
}

TEST(FormatBarRules, PickerRowsListACommonAndRecentFamilyTwiceNeverUnderAllFonts) {
    FormatBarState s;
    fill_font_list(s, {"DejaVu Sans", "Noto Sans", "Ubuntu Mono"});
    // "DejaVu Sans" is remembered last and so leads the recent rows. It is also a common font and
    // appears in both sections. That leaves "Ubuntu Mono" as the only row under all fonts. The
    // common rows include families that the font list above does not have.
    remember_recent_font(s, "Noto Sans");
    remember_recent_font(s, "DejaVu Sans");
    std::vector<std::string> shown;
    // The prefix is joined to the name, so the comparison checks the section of each row as well
    // as its order.
    for (const FamilyRow& r : family_picker_rows(s)) shown.push_back(std::string(r.prefix) + ":" + *r.name);
    EXPECT_EQ(shown, (std::vector<std::string>{"ffp-common:DejaVu Sans", "ffp-common:Liberation Sans",
                                               "ffp-common:Ubuntu", "ffp-common:Times New Roman",
                                               "ffp-common:Courier New", "ffp-recent:DejaVu Sans",
                                               "ffp-recent:Noto Sans", "ffp-item:Ubuntu Mono"}));
}

TEST(FormatBarRules, SizeStepsTextsAndTheListsChoice) {
    struct Step {
        float at, down, up;
    };
    // Steps are one point and keep the fraction: 10.5 goes to 9.5 or 11.5. Going down stops at 1
    // and going up stops at 400. From 500, which is above the limit, down still gives 499, while
    // up drops to 400.
    for (const Step& s : {Step{1, 1, 2}, Step{400, 399, 400}, Step{10.5f, 9.5f, 11.5f}, Step{500, 499, 400}}) {
        EXPECT_FLOAT_EQ(decreased_size(s.at), s.down) << s.at;
        EXPECT_FLOAT_EQ(increased_size(s.at), s.up) << s.at;
    }
    EXPECT_EQ(size_text(12), "12");
    EXPECT_EQ(size_text(10.5f), "10.5");
    EXPECT_EQ(size_text(10.4f), "10.4");
    // 10.4 marks the row for 10, but 10.5 marks neither 10 nor 11, so a size halfway between two
    // rows leaves both unmarked.
    EXPECT_TRUE(size_row_selected(10, 10.4f));
    EXPECT_FALSE(size_row_selected(10, 10.5f));
    EXPECT_FALSE(size_row_selected(11, 10.5f));
}

TEST(FormatBarRules, FamilyLabelFallsBackToTheSettingThenDefault) {
    FormatBarLook look;
    FormatConsensus c;
    // The label is tried in three steps: the cells' own family, then the one from the settings,
    // then the word "Default". The test fills them in from the last to the first.
    EXPECT_EQ(family_label(c, look), "Default");
    look.font_family = "Inter";
    EXPECT_EQ(family_label(c, look), "Inter");
    c.font_family = std::make_shared<const std::string>("Ubuntu");
    EXPECT_EQ(family_label(c, look), "Ubuntu");
}

// ---- the font-size input

class FontSizeInputTest : public ::testing::Test {
protected:
    // The subscription is tied to the id of one entity, so the entity must be assigned before
    // subscribing. Each committed size is then appended to `committed`, and a test can check both
    // the value and the number of commits.
    void SetUp() override {
        input = app.new_entity<FontSizeInput>(FontSizeInput::create);
        sub = app.subscribe<FontSizeCommitted>(input.id(), [this](const FontSizeCommitted& e) {
            committed.push_back(e.size);
        });
    }
    // The keystroke goes straight to the input's handler, without a window or focus. `ch` is the
    // character the key types; named keys such as "enter" and "backspace" leave it empty.
    void key(const std::string& k, std::optional<std::string> ch = std::nullopt, bool control = false) {
        ui::Keystroke s;
        s.key = k;
        s.key_char = ch;
        s.modifiers.control = control;
        input.update(app, [&](FontSizeInput& f, ui::Context<FontSizeInput>& cx) { f.on_key_down(s, cx); });
    }
    void type(const std::string& text) {
        // One keystroke per character, as from a keyboard, so the input filters each character by
        // itself.
        for (char c : text) key(std::string(1, c), std::string(1, c));
    }
    void start(const std::string& text = "") {
        input.update(app, [&](FontSizeInput& f, ui::Context<FontSizeInput>& cx) { f.begin(text, cx); });
    }
    // Members are built in this order and destroyed in reverse: the app needs the dispatcher, the
    // input needs the app, and the subscription is gone before either of them.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::Entity<FontSizeInput> input = app.new_entity<FontSizeInput>(FontSizeInput::create);
    ui::Subscription sub;
    std::vector<float> committed;
};

TEST_F(FontSizeInputTest, TypedDigitsAndOnePointCommitOnEnter) {
    start();
    type("10.5");
    EXPECT_EQ(input.read().text, "10.5");
    key("enter");
    EXPECT_EQ(committed, (std::vector<float>{10.5f}));
    EXPECT_FALSE(input.read().editing);
    start();
    // The first point is taken and the second refused, which leaves "1." in the box.
    type("1..");
    EXPECT_EQ(input.read().text, "1.");
}

TEST_F(FontSizeInputTest, EnterCommitsOnlySizesFromOneToFourHundred) {
    struct Case {
        const char* text;
        bool commits;
    };
    // Both ends of the range are included: 1 and 400 commit, while 0.5 and 401 do not. The empty
    // text and a lone point hold no number and do not commit either.
    for (const Case& c : {Case{"0", false}, Case{"401", false}, Case{"", false}, Case{".", false},
                          Case{"0.5", false}, Case{"400", true}, Case{"1", true}}) {
        // The list grows through the whole test, so it is emptied to count this case's commits
        // alone.
        committed.clear();
        start();
        type(c.text);
        key("enter");
        EXPECT_EQ(committed.size(), c.commits ? 1u : 0u) << c.text;
        // Enter ends the edit even when the size was refused; the box does not stay open for a
        // correction.
        EXPECT_FALSE(input.read().editing) << c.text;
    }
}

TEST_F(FontSizeInputTest, LettersSignsAndControlDigitsTypeNothing) {
    start("12");
    type("a- x");
    // The key carries the character "5", but with control held it is not text and must not reach
    // the box.
    key("5", "5", true);
    EXPECT_EQ(input.read().text, "12");
    key("backspace");
    EXPECT_EQ(input.read().text, "1");
    key("backspace");
    // A third backspace on a two-digit text meets an empty box: it changes nothing and does not
    // end the edit.
    key("backspace");
    EXPECT_EQ(input.read().text, "");
    EXPECT_TRUE(input.read().editing);
    start("12");
    // Escape ends the edit without a commit and leaves the text as it was.
    key("escape");
    EXPECT_FALSE(input.read().editing);
    EXPECT_EQ(input.read().text, "12");
    EXPECT_TRUE(committed.empty());
}

TEST_F(FontSizeInputTest, DrawnWithoutFocusTheEditEnds) {
    ui::TestWindow win{app, {200, 60}};
    // The input is the whole root, so each `draw` renders it and lets it check its focus.
    win.set_root([this](ui::Window&, ui::App&) { return ui::into_any(ui::view(input)); });
    start("14");
    win.focus(input.read().focus_handle);
    win.draw();
    EXPECT_TRUE(input.read().editing);
    // While editing, the text is drawn with a thin bar character after it as the caret. The bar is
    // not part of the input's `text`.
    EXPECT_EQ(win.text("fmt-font-size-input"), "14\u258F");
    win.blur();
    // The end of the edit is checked after a draw, not right after the blur: rendering without
    // focus is what this test exercises. A half-typed size is dropped, not committed.
    win.draw();
    EXPECT_FALSE(input.read().editing);
    EXPECT_TRUE(committed.empty());
}

// ---- the frame

class FormatBarFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        // The root runs again on each draw and builds new inputs that point at the fixture's
        // members. A test can therefore change `consensus` or `state` and see the result after the
        // next draw. The popup actions change `state` as well as the log; the others only log, so
        // pressing them alters nothing in the bar's data.
        win.set_root([this](ui::Window& w, ui::App& a) {
            FormatBarInputs in;
            in.consensus = &consensus;
            in.state = &state;
            in.chart_entries = &entries;
            in.actions.set_popup = [this](FormatPopup p, ui::App&) {
                state.popup = p;
                log.push_back("popup " + std::to_string(static_cast<int>(p)));
            };
            in.actions.close_popup = [this](ui::App&) {
                state.popup = FormatPopup::Closed;
                log.push_back("close");
            };
            in.actions.undo = [this](ui::Window&, ui::App&) { log.push_back("undo"); };
            in.actions.set_font_size = [this](float s, ui::Window&, ui::App&) {
                log.push_back("size " + size_text(s));
            };
            in.actions.insert_chart_kind = [this](std::string_view k, ui::Window&, ui::App&) {
                log.push_back("chart " + std::string(k));
            };
            return ui::div().size_full().flex_col().child(render_format_bar(in, format_bar_look(a), w, a)).into_any();
        });
        // Bounds exist only after a draw, so this first one lets tests look up controls at once.
        win.draw();
    }
    // This uses EXPECT because a function with a result cannot hold a fatal assertion. For a
    // missing id it records the failure and gives a default point.
    ui::Point centre(const std::string& id) {
        const auto b = win.bounds(id);
        EXPECT_TRUE(b) << id;
        return b ? ui::Point{b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2} : ui::Point{};
    }
    // A full press is both down and up at the control's centre. The draw at the end makes a popup
    // that was opened or closed show up in the bounds the test reads next.
    void press(const std::string& id) {
        win.dispatch_mouse_down({centre(id), ui::MouseButton::Left, {}, 1});
        win.dispatch_mouse_up({centre(id), ui::MouseButton::Left, {}, 1});
        win.draw();
    }
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {1280, 400}};
    FormatConsensus consensus;
    FormatBarState state;
    // The inputs take the address of this list, so it lives in the fixture for as long as the
    // window may draw.
    std::vector<ChartMenuEntry> entries = chart_menu_entries();
    std::vector<std::string> log;
};

TEST_F(FormatBarFrame, TwentyFourControlsLeftToRightWithSevenSeparators) {
    // Starting at -1 allows the first control to sit at x = 0.
    float x = -1;
    for (std::string_view id : kControlIds) {
        const auto b = win.bounds(std::string(id));
        ASSERT_TRUE(b) << id;
        EXPECT_GT(b->origin.x, x) << id;
        // One pixel is taken off the right edge so that touching controls pass. A control at 10
        // with a width of 24 gives 33, and a neighbour starting at 34 is still greater.
        x = b->origin.x + b->size.width - 1;
    }
    for (size_t i = 0; i < 7; ++i) {
        const auto b = win.bounds("fmt-sep-" + std::to_string(i));
        ASSERT_TRUE(b) << i;
        EXPECT_FLOAT_EQ(b->size.width, 1);
        EXPECT_FLOAT_EQ(b->size.height, 16);
    }
    // The ids count from 0 to 6, so finding a "fmt-sep-7" would mean an eighth separator.
    EXPECT_FALSE(win.bounds("fmt-sep-7"));
    EXPECT_FLOAT_EQ(win.bounds("fmt-undo")->size.height, 24);
    EXPECT_FLOAT_EQ(win.bounds("fmt-ff-box")->size.width, 93);
}

TEST_F(FormatBarFrame, APressOnTheSizeBoxWhileThePickerIsOpenOpensTheSizeList) {
    press("fmt-ff-box");
    EXPECT_EQ(state.popup, FormatPopup::FontFamily);
    ASSERT_TRUE(win.bounds("ffp"));
    EXPECT_FLOAT_EQ(win.bounds("ffp")->size.width, 200);
    EXPECT_LE(win.bounds("ffp-scroll")->size.height, 320);
    EXPECT_GE(win.bounds("ffp")->origin.y, win.bounds("fmt-ff-box")->origin.y + 22);
    // A single press must both close the family picker and open the size list, without a second
    // press on the box.
    press("fmt-fs-box");
    EXPECT_EQ(state.popup, FormatPopup::FontSize);
    EXPECT_FALSE(win.bounds("ffp"));
    EXPECT_TRUE(win.bounds("fsp-item-72"));
    // The open box pressed again closes its list and leaves it closed.
    press("fmt-fs-box");
    EXPECT_EQ(state.popup, FormatPopup::Closed);
}

TEST_F(FormatBarFrame, UndoWithAPopupOpenClosesItAndUndoes) {
    press("fmt-ff-box");
    // Opening the picker was logged too; clearing leaves only what the next press does.
    log.clear();
    press("fmt-undo");
    // The order matters as well as the set: the popup is closed before the undo runs, and one
    // press does both.
    EXPECT_EQ(log, (std::vector<std::string>{"close", "undo"}));
    EXPECT_EQ(state.popup, FormatPopup::Closed);
}

TEST_F(FormatBarFrame, SizeListRowsSetTheSizeAndClose) {
    consensus.font_size = 10.4f;
    press("fmt-fs-box");
    log.clear();
    press("fsp-item-14");
    EXPECT_EQ(log, (std::vector<std::string>{"size 14", "close"}));
    consensus.font_size = 500;
    // The step buttons are drawn from `consensus`, so the new size has to be drawn before they are
    // pressed.
    win.draw();
    log.clear();
    press("fmt-fs-inc");
    press("fmt-fs-dec");
    // `set_font_size` only logs here, so the size is still 500 at the second press: up gives 400
    // and down gives 499, not 399.
    EXPECT_EQ(log, (std::vector<std::string>{"size 400", "size 499"}));
}

TEST_F(FormatBarFrame, ChartMenuHasBlankThenTheMarksThreeToARow) {
    press("fmt-insert-chart-btn");
    ASSERT_TRUE(win.bounds("fmt-chart-menu"));
    EXPECT_FLOAT_EQ(win.bounds("fmt-chart-menu")->size.width, 348);
    EXPECT_FLOAT_EQ(win.bounds("fmt-chart-menu")->size.height, 460);
    const auto blank = win.bounds("fmt-chart-blank");
    const auto bars = win.bounds("fmt-chart-bars");
    const auto line = win.bounds("fmt-chart-line");
    // The tiles run blank, bars, histogram and then line, so with three to a row "line" sits
    // directly below "blank".
    ASSERT_TRUE(blank && bars && line);
    EXPECT_FLOAT_EQ(blank->origin.y, bars->origin.y);
    EXPECT_LT(blank->origin.x, bars->origin.x);
    EXPECT_GT(line->origin.y, blank->origin.y);  // the fourth tile starts the second row
    EXPECT_FLOAT_EQ(line->origin.x, blank->origin.x);
    log.clear();
    press("fmt-chart-histogram");
    EXPECT_EQ(log, (std::vector<std::string>{"chart histogram", "close"}));
    EXPECT_FALSE(win.bounds("fmt-chart-menu"));
    // The button toggles.
    press("fmt-insert-chart-btn");
    press("fmt-insert-chart-btn");
    EXPECT_EQ(state.popup, FormatPopup::Closed);
}

TEST(ChartMenuEntries, ThirtySevenKindsEachOnceWithoutReferenceMarks) {
    const std::vector<ChartMenuEntry> e = chart_menu_entries();
    // A fatal check, because the loop below reads entries up to index 36.
    ASSERT_EQ(e.size(), 37u);
    const char* order[] = {"bars",       "histogram",  "line",        "points",     "contour",   "heatmap",
                           "hex",        "tile",       "beeswarm",    "stacked_bars", "dumbbell", "waterfall",
                           "boxplot",    "density",    "dist",        "ridgeline",  "violin",    "errorbar",
                           "pointrange", "crossbar",   "linerange",   "ribbon",     "smooth",    "candlestick",
                           "ohlc",       "survival",   "sankey",      "chord",      "treemap",   "pie",
                           "doughnut",   "geo_points", "geo_choropleth", "area",    "bump",      "spline",
                           "stream"};
    // The position is compared as well as the name, so a new or moved kind has to be entered in
    // `order` at the same place.
    for (size_t i = 0; i < 37; ++i) EXPECT_EQ(e[i].key, order[i]) << i;
    EXPECT_EQ(e[6].label, "Hexbin");
    for (const ChartMenuEntry& x : e) EXPECT_FALSE(x.thumbnail);
}

TEST(ChartKindSource, MapMarksStartWithTheirCoordinateLine) {
    // The given lines follow the mark line unchanged, so they land inside the layer.
    EXPECT_EQ(chart_kind_source("points", "x = \"A1:A3\"\n"),
              "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A3\"\n");
    // In TOML a key written after a table header belongs to that table, so `coord_geo` comes
    // before "[plot]" to stay at the top level. "geo_region" is not among the menu's kinds above
    // but gets the line too.
    for (const char* geo : {"geo_points", "geo_choropleth", "geo_region"})
        EXPECT_EQ(chart_kind_source(geo, ""), "coord_geo = { region = \"world\", projection = \"auto\" }\n\n[plot]\n\n"
                                              "[[layer]]\nmark = \"" + std::string(geo) + "\"\n");
}

}  // namespace
}  // namespace ui_components
