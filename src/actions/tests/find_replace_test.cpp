// Find and replace as a user meets it: the bar opened with Ctrl+F and Ctrl+H
// over a sheet or a text, typing that searches once it pauses, the steps,
// Replace and Replace All (one undo step through the sheet's write path, a
// Data View left alone, stale matches never written), a code editor's
// command-line requests on its text, and the keys the bar shares with the
// grid, the formula bar and the editors (Enter, Tab, Escape, Ctrl+A).
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "datatable/dataset/duck_exec.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "formula-vm/functions/regex.h"
#include "platform/widgets/text_input.h"
#include "src/actions/default_keys.h"
#include "src/actions/find_replace.h"
#include "src/core/actions.h"
#include "src/app/sheet_registries.h"
#include "src/tests/project_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using Ranges = TextRanges;

// ---- the regular-expression adaptor

TEST(PatternAdaptor, OffsetsEscapesAndReplacements) {
    const std::optional<functions::Pattern> p = functions::Pattern::compile("a*");
    ASSERT_TRUE(p);
    // Empty matches count, but none right where a match ended.
    EXPECT_EQ(p->match_ranges("baab", 10), (std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 3}, {4, 4}}));
    EXPECT_EQ(p->match_ranges("baab", 2).size(), 2u);
    const std::optional<functions::Pattern> lit = functions::Pattern::compile(functions::Pattern::escape("a.b(c)$"));
    ASSERT_TRUE(lit);
    EXPECT_FALSE(lit->matches("axb(c)$"));
    EXPECT_TRUE(lit->matches("za.b(c)$z"));
    const std::optional<functions::Pattern> g = functions::Pattern::compile("(\\w+)-(\\w+)");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->replace_first("a-b c-d", "${2}+${1}$$"), "b+a$ c-d");
    EXPECT_EQ(g->replace_all("a-b c-d", "${2}+${1}"), "b+a d+c");
}

// ---- the text search

TEST(TextSearch, TheBarsLiteralSearchInAText) {
    struct Case {
        const char* text;
        const char* query;
        bool match_case, whole_line;
        Ranges want;
    };
    const Case cases[] = {
        {"abab ab", "ab", true, false, {{0, 2}, {2, 4}, {5, 7}}},
        {"aaaa", "aa", true, false, {{0, 2}, {2, 4}}},
        {"total\nTOTAL \nTotal", "Total", false, true, {{0, 5}, {13, 18}}},
        {"x\r\ny", "x", false, true, {}},
        {"x\r\ny", "x\r", true, true, {{0, 2}}},
        {"axb a.b", "a.b", false, false, {{4, 7}}},
        // The engine's Unicode case folding: the long s is an s.
        {"\xC5\xBF", "s", false, false, {{0, 2}}},
        {"\xC5\xBF", "s", true, false, {}},
        {"x\ny\n", "", false, false, {}},
        {"a\n", "", false, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_replace::text_search_ranges(c.text, c.query, c.match_case, c.whole_line, 1000), c.want)
            << c.text << " / " << c.query;
    std::string many;
    for (int k = 0; k < 1500; ++k) many += "ab ";
    const Ranges capped = find_replace::text_search_ranges(many, "AB", false, false, 1000);
    ASSERT_EQ(capped.size(), 1000u);
    EXPECT_EQ(capped.back(), (std::pair<uint64_t, uint64_t>{2997, 2999}));
}

TEST(TextSearch, PatternsAsTypedAndRangesThatFit) {
    EXPECT_FALSE(find_replace::pattern_ranges("a(b", "(", 1000));
    EXPECT_EQ(find_replace::pattern_ranges("cab", "a|b", 1000), (Ranges{{1, 2}, {2, 3}}));
    struct Fit {
        const char* text;
        Ranges ranges;
        bool fits;
    };
    const Fit fits[] = {
        {"abc", {{0, 1}, {2, 3}}, true},
        {"abc", {{2, 4}}, false},
        {"\xC3\xA9x", {{1, 3}}, false},
        {"\xC3\xA9x", {{0, 2}}, true},
        {"abc", {{2, 1}}, false},
    };
    for (const Fit& f : fits) EXPECT_EQ(find_replace::ranges_fit(f.text, f.ranges), f.fits) << f.text;
}

// ---- the command line's substitute and line jump

TEST(EditorCommands, SubstituteOverLines) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        uint64_t first, last;
        bool all, ignore_case;
        const char* want;
    };
    const Case cases[] = {
        {"foo\nboo", "o", "0", 0, 0, true, false, "f00\nboo"},
        {"foo\nboo", "o", "0", 0, 0, false, false, "f0o\nboo"},
        {"hello world", "(\\w+) (\\w+)", "\\2 \\1", 0, 0, false, false, "world hello"},
        {"x", "x", "a&b", 0, 0, false, false, "axb"},
        {"x", "x", "a\\&b", 0, 0, false, false, "a&b"},
        {"x", "x", "cost $5", 0, 0, false, false, "cost $5"},
        {"ab", "(a)", "\\$1", 0, 0, false, false, "ab"},
        {"x", "x", "a\\nb", 0, 0, false, false, "a\nb"},
        {"a\nb", "a.b", "z", 0, 1, true, false, "a\nb"},
        {"ABC", "abc", "x", 0, 0, false, true, "x"},
        {"ABC", "abc", "x", 0, 0, false, false, "ABC"},
        {"a\r\nb\r\n", "b", "c", 0, 2, true, false, "a\r\nc\r\n"},
        {"aa\naa", "a", "b", 1, 0, true, false, "aa\naa"},
        {"a\\", "a", "q\\", 0, 0, false, false, "q\\\\"},
    };
    for (const Case& c : cases) {
        editor_command::Substitute sub{c.pattern, c.replacement, c.first, c.last, c.all, c.ignore_case};
        EXPECT_EQ(find_replace::substitute_lines(c.text, sub), std::optional<std::string>(c.want))
            << c.text << " s/" << c.pattern << "/" << c.replacement;
    }
    EXPECT_FALSE(find_replace::substitute_lines("x", editor_command::Substitute{"(", "y", 0, 0, true, false}));
}

TEST(EditorCommands, TheCaretAfterASubstitutionGoesToItsLastChangedLine) {
    const struct {
        const char* before;
        const char* after;
        size_t want;
    } cases[] = {
        {"alpha beta\nbeta gamma\nalpha", "alpha beta\ndelta gamma\nalpha", 11},
        {"a\n  b\nc", "a\n  x\nc", 4},            // the first non-blank
        {"a\nbx", "a\nx", 2},                       // removed at a line's start
        {"ab", "a\nb", 2},                           // a replacement with a line break
        {"xab", "ab", 0},                            // removed at the text's start
        {"foo\nfoo", "bar\nbar", 4},                 // the last of several lines
        {"a\nb\n", "a\nc\n", 2},
        {"a\nb", "a\nbc", 2},                        // added at the text's end
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_replace::last_changed_line_start(c.before, c.after), c.want) << c.before << " -> " << c.after;
}

TEST(EditorCommands, LineJumpOffsets) {
    const struct {
        const char* text;
        uint64_t line, want;
    } cases[] = {{"a\nb\nc", 3, 4}, {"a\nb\nc", 9, 5}, {"a\nb\nc", 0, 0}, {"a\nb\nc", 1, 0}, {"", 4, 0}, {"a\n", 2, 2}};
    for (const auto& c : cases) EXPECT_EQ(find_replace::line_start_offset(c.text, c.line), c.want) << c.line;
}

// ---- in the window

std::shared_ptr<const datatable::Dataset> data_view() {
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    EXPECT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE VIEW data AS SELECT 'x' || range AS name FROM range(0, 5)")
                    .ok());
    std::vector<std::string> names = {"name"};
    auto source = std::make_shared<datatable::LazySource>("SELECT name FROM data", names, std::move(*session), 5, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f};
    d.total_rows = 6;
    d.lazy_source = source;
    d.data_view = true;
    return std::make_shared<const datatable::Dataset>(std::move(d));
}

class FindReplace : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
        ASSERT_TRUE(bind_default_keys(app).ok());
    }
    void keys(std::string_view strokes) {
        EXPECT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    // Typed into the focused input, then the debounce's pause.
    void type(std::string_view text) {
        win().simulate_input(text);
        settle();
    }
    void settle() {
        draw();
        dispatcher->advance_clock(kFindDebounce);
        draw();
    }
    void put(uint64_t row, uint64_t col, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                (void)datatable::enter_cell_text(t, row, col, text);
            });
        });
        draw();
    }
    std::string at(uint64_t row, uint64_t col) { return sheet().cell_input_text(row, col); }
    const DataTable& sheet() { return state().active_sheet()->read(); }
    void select(datatable::Cell anchor, datatable::Cell end) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                t.view.selection_anchor = anchor;
                t.view.cursor = end;
                scx.notify();
            });
        });
        draw();
    }
    void focus_grid() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.focus_active_sheet = true;
            cx.notify();
        });
        draw();
    }
    void set_input(const std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& text) {
        ASSERT_TRUE(input);
        // As an edit by the user: the change event follows.
        input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) {
            t.set_text(text, icx);
            icx.emit(widgets::InputChanged{text});
        });
        settle();
    }
    // Open with the replace row, the query and the replacement set.
    void find_and_replace(const std::string& query, const std::string& replacement) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_find_bar(true, &win(), cx); });
        set_input(state().find_bar.search_input, query);
        set_input(state().find_bar.replace_input, replacement);
    }
    void replace_one() {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { find_replace::replace_current_match(a, &win(), cx); });
        draw();
    }
    void replace_all() {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { find_replace::replace_matches(a, &win(), cx); });
        draw();
    }
    std::vector<datatable::Cell> hits() { return sheet().search.search_hits; }
    // A code input standing in for a code editor's text.
    ui::Entity<widgets::CodeInput> code_input(const std::string& text) {
        ui::Entity<widgets::CodeInput> input = app.new_entity<widgets::CodeInput>(
            [](ui::Context<widgets::CodeInput>& cx) { return widgets::CodeInput(cx); });
        input.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text(text, icx); });
        return input;
    }
    ui::Entity<TypstTab> paper_with(const std::string& text) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
                co_return PaperCompileOutcome{};
            };
            a.new_paper_tab(cx);
        });
        draw();
        const Pane& pane = state().workspace.panes[state().workspace.active_pane];
        ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
        EXPECT_TRUE(paper.read().editor);
        paper.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_text(text, icx);
        });
        draw();
        return paper;
    }
    std::string editor_text(const ui::Entity<TypstTab>& paper) { return paper.read().editor->read().text(); }
    void set_caret(const ui::Entity<widgets::CodeInput>& input, size_t at) {
        input.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(at, icx); });
    }
};

TEST_F(FindReplace, OpeningPrefillsFromOneSelectedValueOnly) {
    put(0, 0, "apple");
    put(1, 0, "=1+1");
    put(0, 1, "pear");
    const struct {
        datatable::Cell anchor, end;
        const char* want;
    } cases[] = {
        {{0, 0}, {0, 0}, "apple"},
        {{1, 0}, {1, 0}, "old"},
        {{5, 5}, {5, 5}, "old"},
        {{0, 0}, {0, 1}, "old"},
    };
    keys("ctrl-f");
    keys("escape");
    for (const auto& c : cases) {
        set_input(state().find_bar.search_input, "old");
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.find_bar.query.clear(); });
        select(c.anchor, c.end);
        keys("ctrl-f");
        EXPECT_EQ(state().find_bar.search_input->read().text(), c.want);
        // Without a prefill the old text shows while the query stays empty.
        EXPECT_EQ(state().find_bar.query, std::string(c.want) == "old" ? "" : c.want);
        keys("escape");
    }
    // Open already: another cell's text does not replace the search text.
    select({0, 0}, {0, 0});
    keys("ctrl-f");
    select({0, 1}, {0, 1});
    keys("ctrl-h");
    EXPECT_EQ(state().find_bar.query, "apple");
    EXPECT_TRUE(state().find_bar.show_replace);
}

TEST_F(FindReplace, TypingSearchesOnce50MsAfterTheLastKey) {
    put(0, 0, "abc");
    put(1, 0, "abd");
    keys("ctrl-f");
    const uint64_t before = sheet().search.search_generation;
    for (const char* k : {"a", "b", "c"}) {
        win().simulate_input(k);
        draw();
        dispatcher->advance_clock(std::chrono::milliseconds(30));
        draw();
    }
    EXPECT_EQ(sheet().search.search_generation, before);
    dispatcher->advance_clock(std::chrono::milliseconds(20));
    draw();
    EXPECT_EQ(sheet().search.search_generation, before + 1);
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 0}}));
    EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("1 of 1"));
    // An option flip searches at once.
    click("fr-case-btn");
    EXPECT_EQ(sheet().search.search_generation, before + 2);
}

TEST_F(FindReplace, ReopeningKeepsTheTextButNotTheQueryAndATabSwitchSearchesAgain) {
    put(0, 0, "needle");
    focus_grid();
    select({3, 3}, {3, 3});
    keys("ctrl-f");
    type("needle");
    EXPECT_EQ(hits().size(), 1u);
    keys("escape");
    keys("ctrl-f");
    EXPECT_EQ(state().find_bar.search_input->read().text(), "needle");
    EXPECT_EQ(state().find_bar.query, "");
    EXPECT_EQ(hits().size(), 0u);
    // A second sheet with another query: switching back searches it.
    set_input(state().find_bar.search_input, "x");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    put(2, 2, "x");
    put(3, 2, "x");
    draw();
    EXPECT_EQ(hits().size(), 0u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    draw();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_next_tab(cx); });
    draw();
    EXPECT_EQ(hits().size(), 2u);
}

TEST_F(FindReplace, CtrlEnterReplacesOnlyWithTheReplaceRow) {
    put(0, 0, "a1");
    put(1, 0, "a2");
    keys("ctrl-f");
    type("a");
    keys("ctrl-enter");
    EXPECT_EQ(at(0, 0), "a1");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{1, 0}));
    keys("ctrl-h");
    keys("tab");
    type("b");
    keys("tab");
    keys("ctrl-enter");
    // Ctrl+H searched again: the current hit is the first one, A1.
    EXPECT_EQ(at(0, 0), "b1");
    EXPECT_EQ(at(1, 0), "a2");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{1, 0}));
}

TEST_F(FindReplace, StepsWalkTheHitsInOrderAndMapDisplayRows) {
    put(0, 0, "x");
    put(1, 1, "x");
    put(2, 2, "x");
    keys("ctrl-f");
    type("x");
    EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("1 of 3"));
    for (const datatable::Cell want : {datatable::Cell{1, 1}, datatable::Cell{2, 2}, datatable::Cell{0, 0}}) {
        keys("enter");
        EXPECT_EQ(sheet().view.cursor, want);
        EXPECT_EQ(sheet().view.selection_anchor, want);
    }
    keys("shift-f3");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{2, 2}));
    // Hits found before rows were hidden: row 1 left out of a list that
    // still reaches past it, row 9 past its end; column 1 left out.
    put(9, 0, "x");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_find_matches(cx); });
    ASSERT_EQ(hits(), (std::vector<datatable::Cell>{{0, 0}, {1, 1}, {2, 2}, {9, 0}}));
    const struct {
        datatable::Cell cell;
        uint64_t view_row, view_col;
    } steps[] = {{{1, 1}, 3, 1}, {{2, 2}, 1, 1}, {{9, 0}, 3 + 5, 0}};
    for (const auto& s : steps) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
                t.view.visible_rows = {0, 2, 3};
                t.view.visible_cols = {0, 2};
            });
            a.goto_find_match(&win(), cx);
        });
        EXPECT_EQ(sheet().view.cursor, s.cell);
        EXPECT_EQ(sheet().view.cursor_view_row, s.view_row);
        EXPECT_EQ(sheet().view.cursor_view_col, s.view_col);
    }
}

TEST_F(FindReplace, OneHitIsSelectedByBothStepsAndATextlessTabKeepsItsMatches) {
    put(4, 3, "solo");
    keys("ctrl-f");
    type("solo");
    for (const char* k : {"f3", "shift-f3", "enter"}) {
        keys(k);
        EXPECT_EQ(sheet().view.cursor, (datatable::Cell{4, 3})) << k;
        EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("1 of 1")) << k;
    }
    // A licence tab whose view was never made has no text: the matches stay.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs.push_back(Tab{tab_kind::Licenses{}, "Third-Party Licenses"});
        a.workspace.panes[0].active = a.workspace.panes[0].tabs.size() - 1;
        a.find_bar.text_matches = {{1, 2}};
        a.find_bar.match_index = 0;
        a.search_text_target(cx);
    });
    EXPECT_EQ(state().text_target_text(), std::nullopt);
    EXPECT_EQ(state().find_bar.text_matches, (Ranges{{1, 2}}));
}

TEST_F(FindReplace, SheetReplaceFollowsTheRulesOfTheReplacementAndTheIndex) {
    put(0, 0, "a-a");
    put(1, 0, "b");
    put(2, 0, "=\"a\"");
    find_and_replace("a", "x");
    EXPECT_EQ(hits().size(), 2u);
    replace_all();
    EXPECT_EQ(at(0, 0), "x-a");
    EXPECT_EQ(at(2, 0), "=\"a\"");
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 0}, {2, 0}}));
    replace_all();
    EXPECT_EQ(at(0, 0), "x-x");
    // Replace on the formula hit changes nothing and keeps the index.
    replace_one();
    EXPECT_EQ(at(2, 0), "=\"a\"");
    EXPECT_EQ(sheet().search.current_hit, 0u);
}

TEST_F(FindReplace, WholeCellReplacesTheTextAndAnEmptyReplacementClearsIt) {
    put(0, 0, "Total");
    put(1, 0, "total");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.find_bar.whole_cell = true; });
    find_and_replace("total", "Sum");
    replace_one();
    EXPECT_EQ(at(0, 0), "Sum");
    set_input(state().find_bar.replace_input, "");
    replace_all();
    EXPECT_EQ(at(1, 0), "");
    EXPECT_FALSE(sheet().content.cell_texts->count(datatable::Cell{1, 0}));
    ASSERT_FALSE(sheet().history.undo_stack.empty());
    const datatable::HistoryEntry& last = sheet().history.undo_stack.back();
    ASSERT_EQ(last.cells.size(), 1u);
    EXPECT_EQ(last.cells[0].previous, std::optional<std::string>("total"));
    EXPECT_EQ(last.cells[0].text, "");
}

TEST_F(FindReplace, OneUndoRestoresEveryReplacedCell) {
    for (uint64_t r = 0; r < 5; ++r) put(r, 0, "cat " + std::to_string(r));
    find_and_replace("cat", "dog");
    const size_t steps = sheet().history.undo_stack.size();
    replace_all();
    EXPECT_EQ(sheet().history.undo_stack.size(), steps + 1);
    for (uint64_t r = 0; r < 5; ++r) EXPECT_EQ(at(r, 0), "dog " + std::to_string(r));
    keys("escape");
    focus_grid();
    keys("ctrl-z");
    for (uint64_t r = 0; r < 5; ++r) EXPECT_EQ(at(r, 0), "cat " + std::to_string(r));
}

// A replaced value is checked against its cell's rule as a pasted one is:
// kept, and marked invalid when the rule would refuse it typed; a value
// the replacement makes valid loses its mark. Undo and Redo agree.
TEST_F(FindReplace, ReplacedValuesAreMarkedByTheirCellsRule) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            datatable::ValidationRule rule;
            rule.range = {0, 0, 9, 0};  // A1:A10, whole numbers below 10
            rule.kind = "whole";
            rule.operator_ = "lessThan";
            rule.formula1 = "10";
            rule.error_style = "warning";
            datatable::add_validation_rule(t, rule);
        });
    });
    put(0, 0, "50");  // marked as typed
    put(1, 0, "7");
    put(2, 0, "3");
    const auto marked = [&] {
        std::vector<std::string> out;
        for (const datatable::Cell& c : *datatable::editing_state(sheet()).validation.flagged)
            out.push_back("A" + std::to_string(c.row + 1));
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(marked(), (std::vector<std::string>{"A1"}));

    find_and_replace("0", "");
    replace_all();
    EXPECT_EQ(at(0, 0), "5");
    EXPECT_EQ(marked(), (std::vector<std::string>{}));
    find_and_replace("7", "77");
    replace_all();
    EXPECT_EQ(at(1, 0), "77");
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
    find_and_replace("3", "30");
    replace_one();
    EXPECT_EQ(at(2, 0), "30");
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2", "A3"}));

    keys("escape");
    focus_grid();
    keys("ctrl-z");
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
    keys("ctrl-z");
    EXPECT_EQ(marked(), (std::vector<std::string>{}));
    keys("ctrl-shift-z");
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
}

TEST_F(FindReplace, ReplaceMovesToTheHitThatTakesTheReplacedOnesPlace) {
    put(0, 0, "x");
    put(1, 1, "x");
    put(2, 2, "x");
    find_and_replace("x", "y");
    keys("f3");
    ASSERT_EQ(sheet().search.current_hit, 1u);
    replace_one();
    EXPECT_EQ(at(1, 1), "y");
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 0}, {2, 2}}));
    EXPECT_EQ(sheet().search.current_hit, 1u);
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{2, 2}));
    // The last hit replaced: the index wraps to the first.
    replace_one();
    EXPECT_EQ(sheet().search.current_hit, 0u);
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{0, 0}));
}

TEST_F(FindReplace, ReplaceAllTakesAThousandAtATime) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 1500; ++r) (void)datatable::enter_cell_text(t, r, 0, "k");
        });
    });
    draw();
    find_and_replace("k", "m");
    EXPECT_TRUE(sheet().search.search_truncated);
    replace_all();
    EXPECT_EQ(hits().size(), 500u);
    size_t replaced = 0;
    for (uint64_t r = 0; r < 1500; ++r) replaced += at(r, 0) == "m";
    EXPECT_EQ(replaced, 1000u);
}

TEST_F(FindReplace, ReplaceGoesThroughTheWritePath) {
    std::vector<std::pair<datatable::Cell, std::optional<std::string>>> heard;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            (void)datatable::enter_cell_text(t, 0, 0, "old");
            (void)datatable::enter_cell_text(t, 0, 1, "=A1&\"!\"");
            (void)datatable::enter_cell_text(t, 3, 0, "=SEQUENCE(3)");
            t.collab.collab_sheet_id = std::array<uint8_t, 16>{1};
            t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t r, uint64_t c,
                                           const std::optional<std::string>& text) { heard.push_back({{r, c}, text}); };
        });
    });
    draw();
    find_and_replace("old", "new");
    replace_all();
    EXPECT_EQ(sheet().content.cell_store->text_at(0, 0), "new");
    // Dependents are recalculated from the new text.
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(sheet().stored_value_text(0, 1), "new!");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (std::pair<datatable::Cell, std::optional<std::string>>{{0, 0}, "new"}));
    // A spilled value that matches is its formula's result: it is not
    // written, and the block stays whole.
    ASSERT_TRUE(sheet().spill.spill_keys->count(datatable::Cell{4, 0}));
    set_input(state().find_bar.search_input, "2");
    set_input(state().find_bar.replace_input, "two");
    replace_all();
    dispatcher->run_until_parked();
    draw();
    EXPECT_TRUE(sheet().spill.spill_keys->count(datatable::Cell{4, 0}));
    EXPECT_EQ(at(4, 0), "2");
    EXPECT_EQ(sheet().stored_value_text(3, 0), "1");
    // An empty replacement is heard as no text.
    set_input(state().find_bar.search_input, "new");
    set_input(state().find_bar.replace_input, "");
    heard.clear();
    replace_all();
    EXPECT_FALSE(sheet().content.cell_texts->count(datatable::Cell{0, 0}));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], (std::pair<datatable::Cell, std::optional<std::string>>{{0, 0}, std::nullopt}));
}

TEST_F(FindReplace, ADataViewIsNotChangedByReplace) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(data_view()); });
    });
    draw();
    find_and_replace("x1", "y");
    dispatcher->run_until_parked();
    draw();
    const std::string before = at(1, 0);
    const size_t steps = sheet().history.undo_stack.size();
    replace_one();
    replace_all();
    EXPECT_EQ(at(1, 0), before);
    EXPECT_EQ(sheet().history.undo_stack.size(), steps);
    EXPECT_TRUE(win().bounds("fr-load-mem-btn"));
}

// A shared sheet attached for viewing: neither Replace nor Replace All
// changes a cell or makes an undo step, and the card says why.
TEST_F(FindReplace, AViewOnlySheetRefusesReplaceWithTheViewOnlyCard) {
    put(0, 0, "x");
    put(1, 0, "x-ray");
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    });
    focus_grid();
    select({5, 5}, {5, 5});
    keys("ctrl-h");
    type("x");
    keys("tab");
    type("y");
    ASSERT_EQ(hits().size(), 2u);
    const size_t steps = sheet().history.undo_stack.size();
    keys("enter");           // Replace, from the replacement input
    click("fr-rep-one-btn");
    click("fr-rep-all-btn");
    keys("ctrl-a");          // Replace All
    EXPECT_EQ(at(0, 0), "x");
    EXPECT_EQ(at(1, 0), "x-ray");
    EXPECT_EQ(sheet().history.undo_stack.size(), steps);
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message,
              "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.");
}

// A Data View whose search fails (its table went away under it) says why
// on the card instead of reading as "no match"; a search that works again
// takes the message away.
TEST_F(FindReplace, AFailedDataViewSearchSaysWhyOnTheCard) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE TABLE src AS SELECT 'x' || range AS name FROM range(0, 5);"
                                                "CREATE VIEW data AS SELECT name FROM src")
                    .ok());
    std::vector<std::string> names = {"name"};
    auto source = std::make_shared<datatable::LazySource>("SELECT name FROM data", names, std::move(*session), 5, false);
    auto d = std::make_shared<datatable::Dataset>();
    d->name = "view";
    d->column_names = names;
    d->column_widths = {80.0f};
    d->total_rows = 6;
    d->lazy_source = source;
    d->data_view = true;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(d); });
    });
    dispatcher->run_until_parked();
    draw();
    const auto exec = [&](const char* sql) {
        return source->with_reading_connection([&](duckdb_connection con) { return datatable::duck_exec::run_batch(con, sql); })
            .ok();
    };
    ASSERT_TRUE(exec("ALTER TABLE src RENAME TO gone"));

    focus_grid();
    keys("ctrl-f");
    type("x1");
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("0 of 0"));
    const std::optional<std::string> why = win().text("fr-search-error");
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("search: "), std::string::npos) << *why;

    ASSERT_TRUE(exec("ALTER TABLE gone RENAME TO src"));
    set_input(state().find_bar.search_input, "x2");
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(hits().size(), 1u);
    EXPECT_FALSE(win().bounds("fr-search-error"));
}

TEST_F(FindReplace, AStaleWholeCellHitKeepsItsText) {
    put(0, 0, "x");
    put(1, 0, "x");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.find_bar.whole_cell = true; });
    find_and_replace("X", "z");
    ASSERT_EQ(hits().size(), 2u);
    // Edited since the search: no longer the query.
    put(1, 0, "x and more");
    replace_all();
    EXPECT_EQ(at(0, 0), "z");
    EXPECT_EQ(at(1, 0), "x and more");
}

TEST_F(FindReplace, TextReplaceInAPaper) {
    const struct {
        const char* text;
        const char* query;
        const char* replacement;
        bool match_case, whole;
        const char* want;
    } cases[] = {
        {"cat catalog", "cat", "dog", true, false, "dog dogalog"},
        {"x\ny\nx", "x", "z", false, true, "z\ny\nz"},
        {"\xC5\xBF s", "s", "t", false, false, "\xC5\xBF t"},
    };
    const ui::Entity<TypstTab> paper = paper_with("");
    for (const auto& c : cases) {
        paper.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_text(c.text, icx);
        });
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.find_bar.match_case = c.match_case;
            a.find_bar.whole_cell = c.whole;
        });
        find_and_replace(c.query, c.replacement);
        replace_all();
        EXPECT_EQ(editor_text(paper), c.want) << c.text;
    }
    // Replace All is one undoable step of the editor.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.undo(icx); });
    EXPECT_EQ(editor_text(paper), "\xC5\xBF s");
    // Replace selects the match that takes the replaced one's place.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("a a a", icx);
    });
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.find_bar.match_case = a.find_bar.whole_cell = false; });
    find_and_replace("a", "bb");
    keys("f3");
    ASSERT_EQ(state().find_bar.match_index, 1u);
    replace_one();
    EXPECT_EQ(editor_text(paper), "a bb a");
    EXPECT_EQ(state().find_bar.match_index, 1u);
    EXPECT_EQ(paper.read().editor->read().selection().range(), (ui::ByteRange{5, 6}));
    // A stale range (the text shrank) changes nothing and searches again.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("a", icx);
    });
    replace_all();
    EXPECT_EQ(editor_text(paper), "a");
    EXPECT_EQ(state().find_bar.text_matches, (Ranges{{0, 1}}));
}

TEST_F(FindReplace, TheErrorLogIsSearchedAsItsJoinedLines) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notices.error_log = {"A: x", "B"};
        a.workspace.panes[0].tabs.push_back(Tab{tab_kind::Errors{}, "Errors"});
        a.workspace.panes[0].active = a.workspace.panes[0].tabs.size() - 1;
        cx.notify();
    });
    draw();
    EXPECT_EQ(state().text_target_text(), std::optional<std::string>("A: x\nB"));
    keys("ctrl-f");
    type("b");
    EXPECT_EQ(state().find_bar.text_matches, (Ranges{{5, 6}}));
    // The editor search command finds there too, with nothing to select in.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.run_editor_command(editor_command::Search{"x|B", true}, &win(), cx);
    });
    EXPECT_EQ(state().find_bar.text_matches, (Ranges{{3, 4}, {5, 6}}));
    EXPECT_EQ(state().find_bar.match_index, 1u);
}

TEST_F(FindReplace, FindTextAndStepsFromACodeEditor) {
    // Five matches of "ab": 0, 3, 6, 9, 12.
    const ui::Entity<TypstTab> paper = paper_with("ab ab ab ab ab");
    const ui::Entity<widgets::CodeInput> input = *paper.read().editor;
    const struct {
        size_t caret;
        uint64_t want;
    } cases[] = {{7, 3}, {8, 4}};
    for (const auto& c : cases) {
        set_caret(input, c.caret);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.find_text("ab", true, &win(), cx); });
        EXPECT_EQ(state().find_bar.match_index, c.want) << c.caret;
        EXPECT_EQ(input.read().selection().range().start, c.want * 3) << c.caret;
    }
    EXPECT_TRUE(state().find_bar.active);
    EXPECT_EQ(state().find_bar.query, "ab");
    // With the bar closed, the last query is searched again as a pattern.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("axb a.b", icx);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.close_find_bar(cx);
        a.find_step(true, &win(), cx);
    });
    EXPECT_TRUE(state().find_bar.text_matches.empty());
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_find_bar(false, &win(), cx);
        a.find_bar.search_input->update(app, [](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) {
            i.set_text("a.b", icx);
            icx.emit(widgets::InputChanged{"a.b"});
        });
    });
    settle();
    EXPECT_EQ(state().find_bar.text_matches.size(), 1u);
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.close_find_bar(cx);
        a.find_step(true, &win(), cx);
    });
    EXPECT_EQ(state().find_bar.text_matches, (Ranges{{0, 3}, {4, 7}}));
    EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{4, 7}));
}

TEST_F(FindReplace, EditorCommandsRunOnTheRequestingEditor) {
    const ui::Entity<widgets::CodeInput> input = code_input("a\nb\nc");
    const auto run = [&](EditorCommand command) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.on_find_input_event(input, std::nullopt, std::move(command), &win(), cx);
        });
        EXPECT_FALSE(state().find_bar.text_target);
    };
    run(editor_command::GotoLine{3});
    EXPECT_EQ(input.read().selection(), (widgets::CodeSelection{4, 4}));
    run(editor_command::GotoLine{9});
    EXPECT_EQ(input.read().selection(), (widgets::CodeSelection{5, 5}));
    run(editor_command::Substitute{"[abc]", "<&>", 1, 2, true, false});
    EXPECT_EQ(input.read().text(), "a\n<b>\n<c>");
    // Search forward with the caret inside the second of four matches
    // selects the third; before the first, the second.
    input.update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text("xo xo xo xo", icx); });
    const struct {
        size_t caret;
        ui::ByteRange want;
    } searches[] = {{4, {6, 8}}, {0, {3, 5}}};
    for (const auto& s : searches) {
        set_caret(input, s.caret);
        run(editor_command::Search{"xo", true});
        EXPECT_EQ(input.read().selection().range(), s.want) << s.caret;
    }
    EXPECT_EQ(state().find_bar.last_text_query, std::optional<std::string>("xo"));
    EXPECT_EQ(state().find_bar.query, "");
    run(editor_command::ClearHighlights{});
    EXPECT_TRUE(state().find_bar.text_matches.empty());
    EXPECT_FALSE(input.read().decorations().count("find"));
    // A step request with no matches searches the last pattern again.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.on_find_input_event(input, FindStepRequest::Previous, std::nullopt, &win(), cx);
    });
    EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{9, 11}));
}

// A substitution or search typed on an editor's command line with a
// pattern that does not compile says so, and the text stays as it was; one
// that only finds nothing says nothing.
TEST_F(FindReplace, AnEditorsBadPatternIsReportedAndKeepsTheText) {
    const ui::Entity<widgets::CodeInput> input = code_input("f(a\nb)");
    const auto run = [&](EditorCommand command) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.on_find_input_event(input, std::nullopt, std::move(command), &win(), cx);
        });
    };
    const auto errors = [&] {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications)
            if (n.kind == NotificationKind::Error) out.push_back(n.message);
        return out;
    };
    const struct {
        EditorCommand command;
        const char* message;  // nullptr: no message
    } cases[] = {
        {editor_command::Substitute{"(", "x", 0, 1, true, false},
         "Substitute: \"(\" is not a pattern that can be searched for; the text is unchanged."},
        {editor_command::Search{"a[", true}, "Search: \"a[\" is not a pattern that can be searched for."},
        {editor_command::Substitute{"zz", "x", 0, 1, true, false}, nullptr},
        {editor_command::Search{"zz", false}, nullptr},
    };
    for (const auto& c : cases) {
        const size_t before = errors().size();
        run(c.command);
        EXPECT_EQ(input.read().text(), "f(a\nb)");
        if (c.message) {
            ASSERT_EQ(errors().size(), before + 1);
            EXPECT_EQ(errors().back(), c.message);
        } else {
            EXPECT_EQ(errors().size(), before);
        }
    }
    run(editor_command::Substitute{"\\(", "[", 0, 1, true, false});
    EXPECT_EQ(input.read().text(), "f[a\nb)");
}

// The SQL bar's editor is a code input: an editor's requests search it,
// step through it, substitute in it (Ctrl+Z in the editor brings the text
// back) and clear its highlights, as with a code input.
TEST_F(FindReplace, EditorRequestsReachTheSqlBarsEditor) {
    click("footer-db-btn");
    settle_slides();
    click("sql-editor");
    win().simulate_input("SELECT x, y, x FROM t");
    draw();
    ASSERT_FALSE(state().sql.query_tabs.empty());
    const ui::Entity<widgets::CodeInput> editor = state().sql.query_tabs[0].editor;
    const widgets::TextTarget target(editor);
    auto search_marks = [&] {
        std::vector<ui::ByteRange> out;
        auto it = editor.read().decorations().find("find");
        if (it != editor.read().decorations().end())
            for (const ui::TextHighlight& h : it->second) out.push_back({h.start, h.end});
        return out;
    };
    const auto run = [&](std::optional<FindStepRequest> step, std::optional<EditorCommand> command) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.on_find_input_event(editor, step, std::move(command), &win(), cx);
        });
        draw();
        EXPECT_FALSE(state().find_bar.text_target);
    };
    // The caret at the end lies past every match: the step wraps to the
    // first after the caret's index 0, the second "x".
    run(std::nullopt, editor_command::Search{"x", true});
    EXPECT_EQ(target.selection(), (ui::ByteRange{13, 14}));
    EXPECT_EQ(search_marks(), (std::vector<ui::ByteRange>{{7, 8}, {13, 14}}));
    EXPECT_TRUE(editor.read().focused());
    run(FindStepRequest::Next, std::nullopt);
    EXPECT_EQ(target.selection(), (ui::ByteRange{7, 8}));

    run(std::nullopt, editor_command::Substitute{"x", "z", 0, 0, true, false});
    EXPECT_EQ(editor.read().text(), "SELECT z, y, z FROM t");
    keys("ctrl-z");
    EXPECT_EQ(editor.read().text(), "SELECT x, y, x FROM t");
    run(std::nullopt, editor_command::GotoLine{1});
    EXPECT_EQ(target.selection(), (ui::ByteRange{0, 0}));
    run(std::nullopt, editor_command::ClearHighlights{});
    EXPECT_TRUE(search_marks().empty());
    EXPECT_TRUE(state().find_bar.text_matches.empty());
}

// A new user: Ctrl+H, "x" for "y" everywhere, then Ctrl+Z brings it all back.
TEST_F(FindReplace, ANewUserReplacesEverywhereAndUndoes) {
    put(0, 0, "x");
    put(1, 1, "box");
    put(2, 2, "x-ray");
    focus_grid();
    select({5, 5}, {5, 5});
    keys("ctrl-h");
    type("x");
    keys("tab");
    type("y");
    keys("ctrl-a");
    EXPECT_EQ(at(0, 0), "y");
    EXPECT_EQ(at(1, 1), "boy");
    EXPECT_EQ(at(2, 2), "y-ray");
    EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("0 of 0"));
    keys("escape");
    focus_grid();
    keys("ctrl-z");
    EXPECT_EQ(at(0, 0), "x");
    EXPECT_EQ(at(1, 1), "box");
    EXPECT_EQ(at(2, 2), "x-ray");
}

// Replace All on a sheet that another sheet's formulas read: after the
// recalculation they show the new texts, and undo brings the old back; a
// snapshot of the sheet and a reader taken before keep the old texts.
TEST_F(FindReplace, AnotherSheetFollowsReplaceAllAndEarlierSnapshotsKeepTheOldTexts) {
    const struct {
        const char* before;
        const char* after;
    } cells[] = {
        {"x", "y"},
        {"x-ray", "y-ray"},
        {"box", "boy"},
        {"none", "none"},
        {"xx x", "yx x"},  // each hit cell loses its first occurrence
    };
    const uint64_t n = std::size(cells);
    for (uint64_t r = 0; r < n; ++r) put(r, 0, cells[r].before);
    const std::string name = state().workspace.panes[0].tabs[0].name;
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    for (uint64_t r = 0; r < n; ++r) put(r, 0, "='" + name + "'!A" + std::to_string(r + 1));
    const SheetHandle reading = *state().active_sheet();
    auto shown = [&](uint64_t r) { return reading.read().stored_value_text(r, 0); };
    for (uint64_t r = 0; r < n; ++r) EXPECT_EQ(shown(r), cells[r].before) << r;
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    draw();
    const SheetSnapshot snapshot = snapshot_sheet(name, sheet());
    const datatable::SheetTextReader reader = sheet().text_reader();

    focus_grid();
    select({20, 5}, {20, 5});
    keys("ctrl-h");
    type("x");
    keys("tab");
    type("y");
    keys("ctrl-a");
    draw();
    for (uint64_t r = 0; r < n; ++r) {
        EXPECT_EQ(at(r, 0), cells[r].after) << r;
        EXPECT_EQ(shown(r), cells[r].after) << r;
        EXPECT_EQ(lookup_sheet_cell_text({snapshot}, name, r, 0), cells[r].before) << r;
        EXPECT_EQ(reader(r, 0), cells[r].before) << r;
    }
    keys("escape");
    focus_grid();
    keys("ctrl-z");
    draw();
    for (uint64_t r = 0; r < n; ++r) {
        EXPECT_EQ(at(r, 0), cells[r].before) << r;
        EXPECT_EQ(shown(r), cells[r].before) << r;
    }
}

// With the code editors' vim keys on when the editor is made, the Macros
// script and a Paper's source take their keys through the vim layer: its
// search, n and N, ":noh", a line jump, ":s" and ":w" reach the find
// machinery and Save on that editor.
TEST_F(FindReplace, VimCommandsReachTheMacroAndPaperEditors) {
    testing::QueueDesktop desktop;  // no answer: every save panel is cancelled
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    configs::Config c = configs::Config::defaults();
    c.code_editor_vim_mode = true;
    configs::install_config(app, std::move(c));
    draw();
    const auto chars = [&](std::string_view typed) {
        for (char k : typed) {
            win().simulate_input(std::string(1, k));
            draw();
        }
    };
    const auto command = [&](std::string_view line) {
        chars(line);
        keys("enter");
    };
    const std::string text = "alpha beta\nbeta gamma\nalpha";
    const struct {
        const char* editor;
        const char* input_id;
    } editors[] = {
        {"macros", "macro-script-input"},
        {"paper", "typst-editor-input"},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.editor);
        ui::Entity<widgets::CodeInput> input = code_input("");
        if (std::string_view(e.editor) == "macros") {
            win().dispatch_action(ui::Action("zorbel::OpenMacros"));
            draw();
            ASSERT_TRUE(state().macros.script_input);
            input = *state().macros.script_input;
            input.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text(text, icx); });
        } else {
            input = *paper_with(text).read().editor;
        }
        click(e.input_id);
        set_caret(input, 0);
        draw();
        EXPECT_TRUE(input.read().vim_normal());
        chars("i");
        EXPECT_FALSE(input.read().vim_normal());
        keys("escape");
        EXPECT_TRUE(input.read().vim_normal());
        set_caret(input, 0);

        // "/" searches from the caret (inside the first "alpha"), n and N step.
        command("/alpha");
        EXPECT_EQ(state().find_bar.text_matches, (Ranges{{0, 5}, {22, 27}}));
        EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{22, 27}));
        chars("n");
        EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{0, 5}));
        chars("N");
        EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{22, 27}));
        // The match found is where Normal mode's keys act: x deletes its
        // first letter, not the character after it.
        chars("x");
        EXPECT_EQ(input.read().text(), "alpha beta\nbeta gamma\nlpha");
        chars("u");
        EXPECT_EQ(input.read().text(), text);
        command(":noh");
        EXPECT_TRUE(state().find_bar.text_matches.empty());
        // A line jump, then a substitution on that line.
        command(":2");
        EXPECT_EQ(input.read().cursor(), std::string("alpha beta\n").size());
        command(":s/beta/delta/");
        EXPECT_EQ(input.read().text(), "alpha beta\ndelta gamma\nalpha");
        // The caret stays with the substitution (its last changed line), not
        // at the end of the text that was replaced as a whole.
        EXPECT_EQ(input.read().cursor(), std::string("alpha beta\n").size());
        command(":%s/alpha/omega/g");
        EXPECT_EQ(input.read().text(), "omega beta\ndelta gamma\nomega");
        EXPECT_EQ(input.read().cursor(), std::string("omega beta\ndelta gamma\n").size());
        command(":1s/beta/b/");
        EXPECT_EQ(input.read().cursor(), 0u);
        // ":w" is Save: a project without a file asks where to save it.
        const size_t asked = desktop.asked.size();
        command(":w");
        EXPECT_EQ(desktop.asked.size(), asked + 1);
    }
    app.set_global<DesktopGlobal>(DesktopGlobal{});
}

// A hidden row leaves the rows below it shown: the search still reaches
// them, and a step lands on such a row at its place in the grid.
TEST_F(FindReplace, RowsBelowAHiddenRowAreSearched) {
    put(0, 0, "needle");
    put(1, 0, "needle in the hidden row");
    put(8, 0, "needle");
    put(11, 2, "a needle");
    select({1, 0}, {1, 0});
    win().dispatch_action(ui::Action("zorbel::HideRows"));
    draw();
    select({5, 5}, {5, 5});
    keys("ctrl-f");
    type("needle");
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 0}, {8, 0}, {11, 2}}));
    EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("1 of 3"));
    keys("enter");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{8, 0}));
    EXPECT_EQ(sheet().view.cursor_view_row, 7u);
    keys("enter");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{11, 2}));
}

// After a step the next plain key hands the keyboard to the grid; Escape
// there still closes the bar, as it does in the search input.
TEST_F(FindReplace, EscapeInTheGridClosesTheBar) {
    put(3, 0, "x");
    put(4, 0, "x");
    focus_grid();
    keys("ctrl-f");
    type("x");
    keys("enter");
    win().simulate_input("j");
    draw();
    ASSERT_EQ(win().focused(), sheet().frame.focus_handle.id());
    EXPECT_EQ(at(0, 0), "");
    keys("escape");
    EXPECT_FALSE(state().find_bar.active);
    EXPECT_FALSE(win().bounds("find-replace-card"));
    EXPECT_TRUE(hits().empty());
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{4, 0}));
}

// With the bar open, a cell edited in the grid keeps its own keys: Enter
// commits it and Escape cancels it; the steps and the bar's Escape are for
// the grid when no cell is being edited.
TEST_F(FindReplace, ACellEditedWhileTheBarIsOpenKeepsItsKeys) {
    put(3, 0, "x");
    put(4, 0, "x");
    keys("ctrl-f");
    type("x");
    select({0, 2}, {0, 2});
    focus_grid();
    win().simulate_input("abc");
    draw();
    keys("enter");
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(at(0, 2), "abc");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{1, 2}));
    keys("f3");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{4, 0}));
    win().simulate_input("y");
    draw();
    keys("escape");
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(at(4, 0), "x");
    EXPECT_TRUE(state().find_bar.active);
    keys("escape");
    EXPECT_FALSE(state().find_bar.active);
}

// A formula bar edit stays open while the user searches: Enter and Tab in
// the bar's inputs step and move between them, and never commit the
// half-written formula.
TEST_F(FindReplace, KeysInTheBarsInputsLeaveAFormulaBarEditOpen) {
    put(3, 0, "x");
    put(4, 0, "x");
    select({0, 2}, {0, 2});
    click("fx-bar-input");
    win().simulate_input("=1+");
    draw();
    keys("ctrl-h");
    type("x");
    keys("enter");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{4, 0}));
    keys("tab");
    EXPECT_TRUE(state().find_bar.replace_focused);
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Editing);
    EXPECT_EQ(sheet().edit.edit_buffer, "=1+");
    EXPECT_EQ(at(0, 2), "");
}

// Escape in the formula bar cancels its edit; with no edit to cancel it
// closes the find bar, as it does anywhere else in the window.
TEST_F(FindReplace, EscapeInAnIdleFormulaBarClosesTheBar) {
    put(3, 0, "x");
    keys("ctrl-f");
    type("x");
    select({0, 2}, {0, 2});
    click("fx-bar-input");
    win().simulate_input("5");
    draw();
    keys("escape");
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(at(0, 2), "");
    EXPECT_TRUE(state().find_bar.active);
    win().simulate_input("5");
    draw();
    keys("enter");
    EXPECT_EQ(at(0, 2), "5");
    keys("escape");
    EXPECT_FALSE(state().find_bar.active);
}

// A hidden column is not searched: a step never lands on a cell the user
// cannot see (the grid would mark the next column while typing went into
// the hidden one), and Replace All leaves its cells alone.
TEST_F(FindReplace, HiddenColumnsAreNotSearched) {
    put(0, 1, "needle");
    put(0, 2, "other");
    put(2, 3, "needle");
    select({0, 1}, {0, 1});
    win().dispatch_action(ui::Action("zorbel::HideCols"));
    draw();
    select({5, 5}, {5, 5});
    keys("ctrl-h");
    type("needle");
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{2, 3}}));
    keys("tab");
    type("pin");
    keys("ctrl-a");
    EXPECT_EQ(at(0, 1), "needle");
    EXPECT_EQ(at(2, 3), "pin");
}

// With rows hidden on a sheet used billions of columns to the right, Find
// tests the cells the shown rows hold, in display order, rather than every
// column of every row (which would not end).
TEST_F(FindReplace, HiddenRowsOnAFarSheetFindTheCellsPresent) {
    constexpr uint64_t kFar = 4'000'000'000;
    put(0, 2, "needle");
    put(1, 5, "needle");
    put(2, kFar, "a needle far away");
    put(3, 0, "needle");
    select({1, 0}, {1, 0});
    win().dispatch_action(ui::Action("zorbel::HideRows"));
    draw();
    ASSERT_FALSE(sheet().view.visible_rows.empty());
    select({0, 0}, {0, 0});
    keys("ctrl-f");
    type("needle");
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 2}, {2, kFar}, {3, 0}}));
}

// Tab moves between the bar's two inputs only from one of them: in the grid
// it still steps to the next cell, and what the user types next goes into
// the sheet, not into the replacement.
TEST_F(FindReplace, TabInTheGridStaysWithTheGridWhileTheReplaceRowIsShown) {
    put(3, 0, "x");
    keys("ctrl-h");
    type("x");
    select({0, 2}, {0, 2});
    focus_grid();
    keys("tab");
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{0, 3}));
    EXPECT_EQ(win().focused(), sheet().frame.focus_handle.id());
    EXPECT_FALSE(state().find_bar.replace_focused);
    win().simulate_input("7");
    draw();
    keys("enter");
    EXPECT_EQ(at(0, 3), "7");
    EXPECT_EQ(state().find_bar.replace_input->read().text(), "");
}

// Replacing one match after another from the bar's inputs, Enter by Enter,
// in a Paper: the keyboard stays in the input the user types in, so the
// next Enter replaces the next match instead of typing a line break over
// the match selected in the source.
TEST_F(FindReplace, EnterAfterEnterReplacesMatchByMatchInAText) {
    const ui::Entity<TypstTab> paper = paper_with("a a a");
    keys("ctrl-h");
    type("a");
    keys("tab");
    type("b");
    const ui::FocusId replace_input = state().find_bar.replace_input->read().focus_handle().id();
    ASSERT_EQ(win().focused(), replace_input);
    keys("enter");
    EXPECT_EQ(editor_text(paper), "b a a");
    EXPECT_EQ(paper.read().editor->read().selection().range(), (ui::ByteRange{2, 3}));
    EXPECT_EQ(win().focused(), replace_input);
    keys("enter");
    keys("enter");
    EXPECT_EQ(editor_text(paper), "b b b");
    // F3 there skips a match and leaves the keyboard in place as well.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("a a a", icx);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_find_matches(cx); });
    draw();
    keys("f3");
    EXPECT_EQ(win().focused(), replace_input);
    keys("enter");
    EXPECT_EQ(editor_text(paper), "a b a");
    // Ctrl+Enter in the search input: the keyboard comes back there.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("a a", icx);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_find_bar(true, &win(), cx); });
    draw();
    keys("ctrl-enter");
    keys("ctrl-enter");
    EXPECT_EQ(editor_text(paper), "b b");
    EXPECT_EQ(win().focused(), state().find_bar.search_input->read().focus_handle().id());
}

// Ctrl+A is Replace All in the bar's inputs; in the text being searched it
// keeps selecting all of it, as it does in the grid.
TEST_F(FindReplace, CtrlAInTheSearchedTextSelectsAll) {
    const ui::Entity<TypstTab> paper = paper_with("a a a");
    keys("ctrl-h");
    type("a");
    keys("tab");
    type("b");
    click("typst-editor-input");
    ASSERT_EQ(win().focused(), paper.read().editor->read().focus_handle().id());
    keys("ctrl-a");
    EXPECT_EQ(editor_text(paper), "a a a");
    EXPECT_EQ(paper.read().editor->read().selection().range(), (ui::ByteRange{0, 5}));
    click("find-replace-input");
    keys("ctrl-a");
    EXPECT_EQ(editor_text(paper), "b b b");
}

// A formula bar edit stays open when the user goes to type elsewhere: Enter
// in a Paper's source breaks the line there and leaves the half-written
// formula alone.
TEST_F(FindReplace, EnterInAPaperLeavesAFormulaBarEditOpen) {
    select({0, 2}, {0, 2});
    click("fx-bar-input");
    win().simulate_input("=1+");
    draw();
    const SheetHandle first = *state().active_sheet();
    const ui::Entity<TypstTab> paper = paper_with("ab");
    click("typst-editor-input");
    keys("enter");
    EXPECT_NE(editor_text(paper).find('\n'), std::string::npos) << editor_text(paper);
    EXPECT_EQ(first.read().edit.edit_mode, datatable::EditMode::Editing);
    EXPECT_EQ(first.read().edit.edit_buffer, "=1+");
    EXPECT_EQ(first.read().cell_input_text(0, 2), "");
}


// A replacement that holds the query makes new matches inside itself: the
// next Replace goes on after it, and every original match is replaced once.
TEST_F(FindReplace, ReplaceInATextGoesOnPastItsOwnReplacement) {
    const struct {
        const char* text;
        const char* query;
        const char* replacement;
        int presses;
        const char* after;
    } cases[] = {
        {"a b a", "a", "aa", 2, "aa b aa"},
        {"cat cat", "cat", "concat", 2, "concat concat"},
        {"x a", "a", "aa", 1, "x aa"},
        {"a a a", "a", "b", 3, "b b b"},
        {"ab ab", "AB", "ab!", 2, "ab! ab!"},
        {"ÉCOLE école", "école", "x", 2, "x x"},
    };
    for (const auto& c : cases) {
        const ui::Entity<TypstTab> paper = paper_with(c.text);
        find_and_replace(c.query, c.replacement);
        keys("tab");
        for (int k = 0; k < c.presses; ++k) keys("enter");
        EXPECT_EQ(editor_text(paper), c.after) << c.text << " / " << c.query;
        keys("escape");
    }
}

// The bar's query is literal text whatever it holds, folds case over the
// whole of Unicode, and a number replaced into another number stays one.
TEST_F(FindReplace, ReplaceAllOverLiteralAndUnicodeTextsKeepsNumbersNumbers) {
    const struct {
        const char* cell;
        const char* query;
        const char* replacement;
        bool match_case, whole_cell;
        const char* after;
        const char* doubled;  // =A1*2 after the replacement
    } cases[] = {
        {"1234.5", "4", "9", false, false, "1239.5", "2479"},
        {"12x", "x", "", false, false, "12", "24"},
        {"a.b", ".", "-", false, false, "a-b", "#VALUE!"},
        {"(x)*", "(x)*", "y", false, true, "y", "#VALUE!"},
        {"axb", ".", "-", false, false, "axb", "#VALUE!"},
        {"ÉCOLE", "école", "lycée", false, false, "lycée", "#VALUE!"},
        {"ÉCOLE", "école", "lycée", true, false, "ÉCOLE", "#VALUE!"},
        {"Straße", "STRASSE", "Weg", false, false, "Straße", "#VALUE!"},
        {"ΣΟΦΙΑ", "σοφια", "x", false, true, "x", "#VALUE!"},
        {"$1 [a]", "[a]", "\\1", false, false, "$1 \\1", "#VALUE!"},
    };
    for (const auto& c : cases) {
        put(0, 0, c.cell);
        put(0, 1, "=A1*2");
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.find_bar.match_case = c.match_case;
            a.find_bar.whole_cell = c.whole_cell;
        });
        find_and_replace(c.query, c.replacement);
        keys("ctrl-a");
        dispatcher->run_until_parked();
        draw();
        EXPECT_EQ(at(0, 0), c.after) << c.cell << " / " << c.query;
        EXPECT_EQ(sheet().stored_value_text(0, 1), c.doubled) << c.cell << " / " << c.query;
        keys("escape");
    }
}

// A Data View searches through SQL with the query as literal text: quotes,
// LIKE's wildcards, a backslash and non-ASCII letters match themselves.
TEST_F(FindReplace, ADataViewSearchTakesTheQueryLiterally) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE VIEW data AS SELECT * FROM (VALUES ('50% off'), ('a_b'), "
                                                "('O''Brien'), ('ÉCOLE'), ('back\\slash'), ('abc')) AS t(name)")
                    .ok());
    std::vector<std::string> names = {"name"};
    auto source = std::make_shared<datatable::LazySource>("SELECT name FROM data", names, std::move(*session), 6, false);
    auto d = std::make_shared<datatable::Dataset>();
    d->name = "view";
    d->column_names = names;
    d->column_widths = {80.0f};
    d->total_rows = 7;
    d->lazy_source = source;
    d->data_view = true;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(d); });
    });
    dispatcher->run_until_parked();
    draw();
    const struct {
        const char* query;
        bool match_case, whole_cell;
        std::vector<uint64_t> rows;
    } cases[] = {
        {"%", false, false, {1}},
        {"_", false, false, {2}},
        {"o'b", false, false, {3}},
        {"O'B", true, false, {3}},
        {"école", false, false, {4}},
        {"\\", false, false, {5}},
        {"école", true, false, {}},
        {"A_B", false, true, {2}},
        {"a%", false, true, {}},
    };
    focus_grid();
    keys("ctrl-f");
    for (const auto& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.find_bar.match_case = c.match_case;
            a.find_bar.whole_cell = c.whole_cell;
        });
        set_input(state().find_bar.search_input, c.query);
        dispatcher->run_until_parked();
        draw();
        std::vector<uint64_t> rows;
        for (const datatable::Cell& h : hits()) rows.push_back(h.row);
        EXPECT_EQ(rows, c.rows) << c.query;
    }
}

// A text kept under a merge (as an opened workbook may hold one) shows
// nowhere: the bar neither counts it nor replaces it, with the rows in
// their natural order and with a row hidden.
TEST_F(FindReplace, TextsUnderAMergeAreNotFoundNorReplaced) {
    for (const bool hide_a_row : {false, true}) {
        put(0, 0, "apple");
        put(0, 1, "apple pie");
        put(1, 2, "apple cake");
        put(3, 0, "apple tart");
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                const sheetcore::MergeRecord merges[] = {{0, 0, 1, 2}, {1, 1, 2, 2}};
                EXPECT_TRUE(t.load_merges(merges).empty());
            });
        });
        draw();
        if (hide_a_row) {
            select({4, 0}, {4, 0});
            win().dispatch_action(ui::Action("zorbel::HideRows"));
            draw();
        }
        select({6, 6}, {6, 6});
        focus_grid();
        keys("ctrl-h");
        set_input(state().find_bar.search_input, "apple");
        EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 0}, {3, 0}})) << hide_a_row;
        EXPECT_EQ(win().text("fr-counter"), std::optional<std::string>("1 of 2")) << hide_a_row;
        set_input(state().find_bar.replace_input, "pear");
        keys("ctrl-a");
        EXPECT_EQ(at(0, 0), "pear") << hide_a_row;
        EXPECT_EQ(at(0, 1), "apple pie") << hide_a_row;
        EXPECT_EQ(at(1, 2), "apple cake") << hide_a_row;
        EXPECT_EQ(at(3, 0), "pear tart") << hide_a_row;
        keys("escape");
    }
}

// The bar over the Macros script and a Paper's source: Replace All changes
// every match however it is cased, and one Undo in the editor brings the
// whole text back.
TEST_F(FindReplace, ReplaceAllInTheMacroAndPaperEditorsUndoesAsOneStep) {
    const std::string text = "cat Cat\ncAT dog ÇAT";
    const struct {
        const char* editor;
        const char* input_id;
    } editors[] = {
        {"macros", "macro-script-input"},
        {"paper", "typst-editor-input"},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.editor);
        ui::Entity<widgets::CodeInput> input = code_input("");
        if (std::string_view(e.editor) == "macros") {
            win().dispatch_action(ui::Action("zorbel::OpenMacros"));
            draw();
            ASSERT_TRUE(state().macros.script_input);
            input = *state().macros.script_input;
            input.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text(text, icx); });
        } else {
            input = *paper_with(text).read().editor;
        }
        click(e.input_id);
        draw();
        keys("ctrl-h");
        set_input(state().find_bar.search_input, "cat");
        EXPECT_EQ(state().find_bar.text_matches.size(), 3u);
        set_input(state().find_bar.replace_input, "dog");
        keys("ctrl-a");
        EXPECT_EQ(input.read().text(), "dog dog\ndog dog ÇAT");
        EXPECT_TRUE(state().find_bar.text_matches.empty());
        keys("escape");
        click(e.input_id);
        keys("ctrl-z");
        EXPECT_EQ(input.read().text(), text);
    }
}

// A spilled value is found, but it is its formula's result: neither Replace
// nor Replace All writes over it, so the array keeps its block; the texts
// beside it are replaced as one step.
TEST_F(FindReplace, SpilledValuesAreFoundButNotReplaced) {
    put(0, 0, "=SEQUENCE(3)");
    put(0, 2, "2 cats");
    put(4, 1, "2");
    put(4, 2, "=B5*2");
    dispatcher->run_until_parked();
    draw();
    ASSERT_EQ(sheet().stored_value_text(1, 0), "2");
    find_and_replace("2", "7");
    EXPECT_EQ(hits(), (std::vector<datatable::Cell>{{0, 2}, {1, 0}, {4, 1}, {4, 2}}));
    // The current hit stepped onto the spilled A2: Replace changes nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.goto_find_match(nullptr, cx); });
    ASSERT_EQ(sheet().view.cursor, (datatable::Cell{1, 0}));
    const size_t steps = sheet().history.undo_stack.size();
    replace_one();
    EXPECT_EQ(sheet().history.undo_stack.size(), steps);
    replace_all();
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(sheet().history.undo_stack.size(), steps + 1);
    for (uint64_t r = 0; r < 3; ++r) EXPECT_EQ(sheet().stored_value_text(r, 0), std::to_string(r + 1)) << r;
    EXPECT_EQ(at(1, 0), "2");
    EXPECT_EQ(at(0, 2), "7 cats");
    EXPECT_EQ(sheet().stored_value_text(4, 2), "14");
    EXPECT_EQ(at(4, 2), "=B5*2");
}


// Matches found before the text was edited are found again before a step or
// a replacement: Replace All then changes the lines that match now, not the
// bytes where matches stood, Replace shows the match it will replace, and an
// editor's next step lands on a match.
TEST_F(FindReplace, AnEditedTextIsSearchedAgainBeforeAStepOrAReplacement) {
    const ui::Entity<TypstTab> paper = paper_with("x\ny\nx");
    const ui::Entity<widgets::CodeInput> editor = *paper.read().editor;
    const auto edit = [&](size_t at, const std::string& text) {
        editor.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.replace_range(ui::ByteRange{at, at}, text, icx);
        });
        draw();
    };
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.find_bar.whole_cell = true; });
    find_and_replace("x", "z");
    ASSERT_EQ(state().find_bar.text_matches, (Ranges{{0, 1}, {4, 5}}));
    edit(0, "ab\n");
    replace_all();
    EXPECT_EQ(editor_text(paper), "ab\nx\ny\nx");
    EXPECT_EQ(state().find_bar.text_matches, (Ranges{{3, 4}, {7, 8}}));
    replace_all();
    EXPECT_EQ(editor_text(paper), "ab\nz\ny\nz");

    // Replace after an edit selects the match first; the next one replaces it.
    editor.update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text("x\nx", icx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.find_bar.whole_cell = false;
        a.refresh_find_matches(cx);
    });
    ASSERT_EQ(state().find_bar.text_matches, (Ranges{{0, 1}, {2, 3}}));
    edit(0, "yy");
    set_caret(editor, 0);
    replace_one();
    EXPECT_EQ(editor_text(paper), "yyx\nx");
    EXPECT_EQ(editor.read().selection().range(), (ui::ByteRange{2, 3}));
    replace_one();
    EXPECT_EQ(editor_text(paper), "yyz\nx");
    keys("escape");

    // An editor's search, then an edit before the matches, then a step.
    const ui::Entity<widgets::CodeInput> input = code_input("foo bar foo bar foo");
    const auto request = [&](std::optional<FindStepRequest> step, std::optional<EditorCommand> command) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.on_find_input_event(input, step, std::move(command), &win(), cx);
        });
    };
    set_caret(input, 0);
    request(std::nullopt, editor_command::Search{"foo", true});
    ASSERT_EQ(input.read().selection().range(), (ui::ByteRange{8, 11}));
    input.update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.replace_range(ui::ByteRange{0, 0}, "XXXXX", icx);
        i.select(widgets::CodeSelection{13, 16}, icx);
    });
    request(FindStepRequest::Next, std::nullopt);
    EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{21, 24}));
    request(FindStepRequest::Previous, std::nullopt);
    EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{13, 16}));
    input.update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.replace_range(ui::ByteRange{0, 5}, "", icx);
        i.select(widgets::CodeSelection{8, 11}, icx);
    });
    request(FindStepRequest::Previous, std::nullopt);
    EXPECT_EQ(input.read().selection().range(), (ui::ByteRange{0, 3}));
}


// A Data View's hits name rows at their first column; with that column
// hidden, at the first column shown, so that a step puts the cursor on a
// cell the user sees and the formula bar shows that cell's text.
TEST_F(FindReplace, ADataViewHitWithTheFirstColumnHiddenLandsOnAShownColumn) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE VIEW data AS SELECT range AS id, 'x' || range AS name, "
                                                "'y' || range AS kind FROM range(0, 5)")
                    .ok());
    std::vector<std::string> names = {"id", "name", "kind"};
    auto source =
        std::make_shared<datatable::LazySource>("SELECT id, name, kind FROM data", names, std::move(*session), 5, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f, 80.0f};
    d.total_rows = 6;
    d.lazy_source = source;
    d.data_view = true;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(d)));
        });
    });
    draw();
    const struct {
        std::vector<uint64_t> hidden;
        uint64_t col;
    } cases[] = {{{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{1}, 0}};
    for (const auto& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.view.hidden_cols = std::unordered_set<uint64_t>(c.hidden.begin(), c.hidden.end());
                t.rebuild_visible_cols();
            });
        });
        select({0, c.col}, {0, c.col});
        keys("ctrl-f");
        set_input(state().find_bar.search_input, "y3");
        dispatcher->run_until_parked();
        draw();
        ASSERT_EQ(hits(), (std::vector<datatable::Cell>{{4, c.col}})) << c.col;
        keys("enter");
        EXPECT_EQ(sheet().view.cursor, (datatable::Cell{4, c.col})) << c.col;
        EXPECT_EQ(sheet().view.cursor_view_col, 0u) << c.col;
        keys("escape");
    }
}


// Replace on a sheet goes on past a replacement that holds the query: a
// cell found again only inside its own replacement is passed, so each press
// replaces the next match the search found instead of growing one cell at
// every press; a match left after the replacement is still the next one.
TEST_F(FindReplace, SheetReplaceGoesOnPastItsOwnReplacement) {
    const struct {
        std::vector<std::string> cells;  // A1 down
        const char* query;
        const char* replacement;
        bool whole_cell;
        int presses;
        std::vector<std::string> after;
    } cases[] = {
        {{"a", "a", "b a"}, "a", "ba", false, 3, {"ba", "ba", "b ba"}},
        {{"cat", "concat"}, "cat", "concat", false, 2, {"concat", "conconcat"}},
        {{"x", "x"}, "x", "X", true, 2, {"X", "X"}},
        {{"a-a", "a"}, "a", "x", false, 3, {"x-x", "x"}},
    };
    for (const auto& c : cases) {
        for (uint64_t r = 0; r < 4; ++r) put(r, 0, r < c.cells.size() ? c.cells[r] : "");
        select({9, 9}, {9, 9});
        find_and_replace(c.query, c.replacement);
        if (c.whole_cell != state().find_bar.whole_cell) click("fr-whole-btn");
        click("find-replace-input");
        for (int k = 0; k < c.presses; ++k) keys("enter");
        for (uint64_t r = 0; r < c.after.size(); ++r) EXPECT_EQ(at(r, 0), c.after[r]) << c.query << " row " << r;
        keys("escape");
    }
}
}  // namespace
}  // namespace vantorix
