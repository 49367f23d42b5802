// The find card over the active pane, as a user meets it: opened with
// Ctrl+F or Ctrl+H, typed into, stepped with F3 and its buttons, on sheets,
// Data Views, the error log and the licence notices.
#include <gtest/gtest.h>

#include "datatable/dataset/duck_exec.h"
#include "datatable/editing/commit.h"
#include "platform/widgets/text_input.h"
#include "src/bars/render_find_bar.h"
#include "src/chrome/licence_notices.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

// The helpers send input to the fixture's window and draw, so state read after them belongs to the
// latest frame. Tests fill the cells first, then focus the grid, open the card by key and type the
// search.
class FindBar : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
    }
    void keys(std::string_view strokes) {
        EXPECT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    // Typed, then the pause after which the search runs.
    void type(std::string_view text) {
        win().simulate_input(text);
        draw();
        // The clock moves by the bar's own constant, so this helper still waits long enough if the
        // pause is changed.
        dispatcher->advance_clock(kFindDebounce);
        draw();
    }
    // Rows and columns count from 0. Each call draws, which suits a few cells; the test with a
    // thousand cells enters them in one update instead.
    void put(uint64_t row, uint64_t col, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                (void)datatable::enter_cell_text(t, row, col, text);
            });
        });
        draw();
    }
    // Focus is requested through a flag on the app and taken up when the window draws, so the id
    // is read only after the draw.
    ui::FocusId focus_grid() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.focus_active_sheet = true;
            cx.notify();
        });
        draw();
        return grid_focus();
    }
    ui::FocusId grid_focus() { return state().active_sheet()->read().frame.focus_handle.id(); }
    ui::FocusId search_focus() { return state().find_bar.search_input->read().focus_handle().id(); }
    std::string counter() { return win().text("fr-counter").value_or("<none>"); }
    // Returned by value, so a cursor saved before an action does not change along with the sheet.
    std::optional<datatable::Cell> cursor() { return state().active_sheet()->read().view.cursor; }
    std::vector<std::string> cards() {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
};

// The arguments are the number of hits, the current hit counted from 0, and whether the search
// stopped at its limit. Index 2 of 17 reads "3 of 17", but without hits the first number is 0 and
// not 1.
TEST(FindCounterText, CountsFromOneAndMarksACappedSearch) {
    EXPECT_EQ(find_counter_text(0, 0, false), "0 of 0");
    EXPECT_EQ(find_counter_text(17, 2, false), "3 of 17");
    EXPECT_EQ(find_counter_text(1000, 0, true), "1 of 1000+");
}

TEST_F(FindBar, CtrlFShowsTheCardAtThePanesTopRight) {
    EXPECT_FALSE(win().bounds("find-replace-card"));
    // The grid gets the keyboard first, so the shortcut is pressed from where a user of the sheet
    // would press it.
    focus_grid();
    keys("ctrl-f");
    ASSERT_TRUE(state().find_bar.active);
    const ui::Bounds card = bounds("find-replace-card"), pane = bounds("pane-content-0");
    EXPECT_FLOAT_EQ(card.size.width, 340);
    EXPECT_FLOAT_EQ(pane.right() - card.right(), 12);
    EXPECT_FLOAT_EQ(card.top() - pane.top(), 8);
    // The panel colour 20 px in from its right edge, in its top padding
    // (20 px down is the close button's icon).
    EXPECT_EQ(pixel(static_cast<int>(card.right()) - 20, static_cast<int>(card.top()) + 4),
              hex(configs::current_config(app).theme.bg_panel));
    // The search input has the keyboard; Escape closes the card.
    EXPECT_EQ(win().focused(), search_focus());
    keys("escape");
    EXPECT_FALSE(win().bounds("find-replace-card"));
}

TEST_F(FindBar, NoMatchesReadZeroOfZeroAndTheStepsChangeNothing) {
    put(2, 1, "hay");
    focus_grid();
    keys("ctrl-f");
    type("needle");
    EXPECT_EQ(counter(), "0 of 0");
    // Saved after the search has run, so a difference later can only come from the step buttons.
    const std::optional<datatable::Cell> before = cursor();
    for (const char* id : {"fr-next-btn", "fr-prev-btn"}) {
        click(id);
        EXPECT_EQ(cursor(), before) << id;
        EXPECT_EQ(counter(), "0 of 0") << id;
    }
}

// Hits are visited row by row: (1, 0), (3, 2), then (7, 1). Case is ignored at first, which is why
// "NEEDLE" counts.
TEST_F(FindBar, StepsWrapBothWaysAndTheCounterFollows) {
    put(1, 0, "needle");
    put(3, 2, "a needle");
    put(7, 1, "NEEDLE");
    focus_grid();
    keys("ctrl-f");
    type("needle");
    EXPECT_EQ(counter(), "1 of 3");
    struct Step {
        const char* how;
        const char* counter;
        datatable::Cell at;
    };
    // Each entry starts from where the one before it ended: forward through 2 and 3, round to 1,
    // then back round to 3 and down to 2. Reordering or removing an entry changes what the later
    // ones must expect.
    const Step steps[] = {
        {"f3", "2 of 3", {3, 2}},          {"fr-next-btn", "3 of 3", {7, 1}}, {"f3", "1 of 3", {1, 0}},
        {"shift-f3", "3 of 3", {7, 1}},    {"fr-prev-btn", "2 of 3", {3, 2}},
    };
    for (const Step& s : steps) {
        // Names that begin with "fr-" are buttons to click, and the others are keystrokes.
        if (std::string_view(s.how).rfind("fr-", 0) == 0) click(s.how);
        else keys(s.how);
        EXPECT_EQ(counter(), s.counter) << s.how;
        EXPECT_EQ(cursor(), s.at) << s.how;
        // The anchor moves with the cursor, so a step leaves a single cell selected and does not
        // stretch the old selection.
        EXPECT_EQ(state().active_sheet()->read().view.selection_anchor, s.at) << s.how;
    }
    // Match case searches again at once; a search starts again at the
    // first hit.
    click("fr-case-btn");
    EXPECT_TRUE(state().find_bar.match_case);
    EXPECT_EQ(counter(), "1 of 2");
    // This option compares whole cells, not whole words: "a needle" drops out although it contains
    // the word. Match case has already removed "NEEDLE", leaving one hit, and turning that off
    // again brings the count to two.
    click("fr-whole-btn");
    EXPECT_EQ(counter(), "1 of 1");
    click("fr-case-btn");
    EXPECT_EQ(counter(), "1 of 2");
}

TEST_F(FindBar, ASearchStoppedAtItsLimitReadsOneOfThousandPlus) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            // 1001 matching cells are one more than the 1000 that the counter reports, so the
            // search has to stop early.
            for (uint64_t r = 0; r < 1001; ++r) (void)datatable::enter_cell_text(t, r, 0, "x" + std::to_string(r));
        });
    });
    focus_grid();
    keys("ctrl-f");
    type("x");
    EXPECT_EQ(counter(), "1 of 1000+");
}

TEST_F(FindBar, AfterAStepAPlainKeyGoesToTheGridAndIsTypedNowhere) {
    put(4, 0, "needle");
    put(9, 0, "needle");
    focus_grid();
    keys("ctrl-f");
    type("needle");
    keys("f3");
    ASSERT_EQ(win().focused(), search_focus());
    // After a step the search input still has the keyboard, and this flag records that the next
    // plain key belongs to the grid. The keys in the loop below must not use it up.
    ASSERT_TRUE(state().find_bar.focus_returned);
    // These keep the focus in the search input.
    for (const char* kept : {"f3", "enter", "shift-f3", "ctrl-b"}) {
        keys(kept);
        EXPECT_EQ(win().focused(), search_focus()) << kept;
    }
    const std::optional<datatable::Cell> at = cursor();
    // This key only moves the focus. The checks below look at each place where the letter could
    // have landed: the search text, the grid's edit mode and the cell under the cursor.
    keys("x");
    EXPECT_EQ(win().focused(), grid_focus());
    EXPECT_EQ(state().find_bar.search_input->read().text(), "needle");
    EXPECT_EQ(state().active_sheet()->read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(cursor(), at);
    EXPECT_EQ(state().active_sheet()->read().cell_input_text(at->row, at->col), "needle");
    // The hand-back happens once: the next letter is the grid's own.
    EXPECT_FALSE(state().find_bar.focus_returned);
}

// The card lies over the grid, so a press that passed through it would move the cursor or, with
// the right button, open the sheet's context menu.
TEST_F(FindBar, APressOnTheCardLeavesTheSelectionAlone) {
    put(0, 0, "a");
    focus_grid();
    keys("ctrl-f");
    const std::optional<datatable::Cell> before = cursor();
    const ui::Bounds card = bounds("find-replace-card");
    // The counter's spot, and a spot of the card's own padding.
    press(centre("fr-counter"));
    release(centre("fr-counter"));
    press({card.left() + 2, card.top() + 2});
    release({card.left() + 2, card.top() + 2});
    press({card.left() + 2, card.top() + 2}, ui::MouseButton::Right);
    EXPECT_EQ(cursor(), before);
    EXPECT_FALSE(state().active_sheet()->read().pointer.context_menu.has_value());
}

TEST_F(FindBar, ReplaceRowReplacesOneAndAll) {
    put(0, 0, "old one");
    put(1, 0, "old two");
    put(2, 0, "old three");
    focus_grid();
    keys("ctrl-h");
    ASSERT_TRUE(win().bounds("fr-replace-row"));
    EXPECT_EQ(win().bounds("fr-read-only-notice"), std::nullopt);
    type("old");
    // Tab moves from the search input to the replace input, which is why the next typed text
    // becomes the replacement.
    keys("tab");
    EXPECT_EQ(win().focused(), state().find_bar.replace_input->read().focus_handle().id());
    type("new");
    click("fr-rep-one-btn");
    // This refers to the live table, so the checks after the second click see the new texts.
    // Replacing one changes the first hit only and keeps the rest of its cell, and the counter
    // then starts again at 1 of the remaining 2.
    const DataTable& t = state().active_sheet()->read();
    EXPECT_EQ(t.cell_input_text(0, 0), "new one");
    EXPECT_EQ(t.cell_input_text(1, 0), "old two");
    EXPECT_EQ(counter(), "1 of 2");
    click("fr-rep-all-btn");
    EXPECT_EQ(t.cell_input_text(1, 0), "new two");
    EXPECT_EQ(t.cell_input_text(2, 0), "new three");
    EXPECT_EQ(counter(), "0 of 0");
    // The chevron hides the row again.
    click("fr-toggle-btn");
    EXPECT_FALSE(win().bounds("fr-replace-row"));
}

TEST_F(FindBar, TheErrorLogHasThePlaceholderAndNoReplaceRow) {
    // Showing an error brings up the log that the card is then opened over. Ctrl+H still opens the
    // card there, with a placeholder where the chevron would be.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.show_error("boom", cx); });
    draw();
    keys("ctrl-h");
    ASSERT_TRUE(win().bounds("find-replace-card"));
    EXPECT_TRUE(win().bounds("fr-toggle-placeholder"));
    EXPECT_FALSE(win().bounds("fr-toggle-btn"));
    EXPECT_FALSE(win().bounds("fr-replace-row"));
}

std::shared_ptr<const datatable::Dataset> small_view() {
    auto session = datatable::duck_exec::Session::open_in_memory();
    // These are EXPECT checks because the function returns a value, and gtest's ASSERT macros
    // compile only in functions that return void.
    EXPECT_TRUE(session.ok());
    EXPECT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE VIEW data AS SELECT 'r' || range AS name FROM range(0, 5)")
                    .ok());
    std::vector<std::string> names = {"name"};
    // The view has to exist before this line, since the session is moved into the source here and
    // the local one must not be used afterwards. The range 0 to 5 leaves out its end, so the
    // source holds the five rows r0 to r4.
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

TEST_F(FindBar, ADataViewShowsTheNoticeAndLoadsIntoMemory) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(small_view()); });
    });
    draw();
    ASSERT_TRUE(state().active_sheet()->read().is_data_view());
    focus_grid();
    keys("ctrl-h");
    EXPECT_TRUE(win().bounds("fr-replace-row"));
    ASSERT_TRUE(win().bounds("fr-read-only-notice"));
    // Loading turns the Data View into an ordinary sheet, so the notice goes away. The empty card
    // list shows that no warning was raised on the way.
    click("fr-load-mem-btn");
    EXPECT_FALSE(state().active_sheet()->read().is_data_view());
    EXPECT_FALSE(win().bounds("fr-read-only-notice"));
    EXPECT_EQ(cards(), std::vector<std::string>{});
}

TEST_F(FindBar, ARefusedLoadIntoMemoryIsShownOnAWarningCard) {
    // A plain sheet has no data set to load.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.find_bar_load_into_memory(cx); });
    // Comparing the whole list proves that there is exactly one card, which also makes the call to
    // back() on the next line valid.
    ASSERT_EQ(cards(), std::vector<std::string>{"Load into memory: No dataset loaded"});
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Warning);
}

// ---- the licence notices tab

TEST_F(FindBar, TheLicencesActionOpensOneTabThatTheCardSearches) {
    // The action is sent twice because the second one must go to the tab that is already open and
    // not add another.
    for (int k = 0; k < 2; ++k) {
        win().dispatch_action(ui::Action("zorbel::ViewLicenses"));
        draw();
    }
    const Pane& pane = state().workspace.panes[0];
    size_t count = 0;
    // The tab kind is recognised by its position among the alternatives, so this number has to
    // follow if their order changes.
    for (const Tab& t : pane.tabs) count += t.kind.index() == 4;
    EXPECT_EQ(count, 1u);
    ASSERT_LT(pane.active, pane.tabs.size());
    EXPECT_EQ(pane.tabs[pane.active].name, "Third-Party Licenses");
    ASSERT_TRUE(state().chrome.licenses_view);
    const std::string text = state().chrome.licenses_view->read().text();
    // The text opens with a rule of 78 equals signs and a newline, 79 characters in all.
    EXPECT_EQ(text.substr(0, 79), std::string(78, '=') + "\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    EXPECT_TRUE(win().bounds("licence-notices-view"));

    keys("ctrl-h");
    EXPECT_TRUE(win().bounds("fr-toggle-placeholder"));
    EXPECT_FALSE(win().bounds("fr-replace-row"));
    type("DuckDB");
    const uint64_t n = state().find_bar.text_matches.size();
    ASSERT_GT(n, 0u);
    EXPECT_EQ(counter(), "1 of " + std::to_string(n));
    keys("f3");
    // One step from the first hit lands on index 1, or wraps back to index 0 if there is only one
    // hit.
    const auto [start, end] = state().find_bar.text_matches[n > 1 ? 1 : 0];
    EXPECT_EQ(state().chrome.licenses_view->read().selection().range(), (ui::ByteRange{start, end}));
    EXPECT_EQ(text.substr(start, end - start), "DuckDB");
}

TEST_F(FindBar, CtrlFInAPaperSearchesItsSource) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The compile service is replaced before the tab is made, so the new paper gets an empty
        // outcome and no real compile runs.
        a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
            co_return PaperCompileOutcome{};
        };
        a.new_paper_tab(cx);
    });
    draw();
    const Pane& pane = state().workspace.panes[0];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    ASSERT_TRUE(paper.read().editor);
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("alpha beta\nalpha gamma", icx);
    });
    draw();
    keys("ctrl-f");
    type("alpha");
    ASSERT_EQ(state().find_bar.text_matches.size(), 2u);
    EXPECT_EQ(counter(), "1 of 2");
    keys("f3");
    // "alpha beta" is 10 bytes and the newline is one more, so the second "alpha" covers bytes 11
    // to 16, with the end left out.
    EXPECT_EQ(paper.read().editor->read().selection().range(), (ui::ByteRange{11, 16}));
}

TEST(LicenceNotices, EverySectionHasItsRulesAndHeading) {
    const std::string_view text = licence_notices_text();
    const std::string rule(78, '=');
    size_t sections = 0;
    // A section starts with a rule line followed by a heading that begins with a space. The loop
    // has no step of its own, so each path through the body must move the position forward or it
    // would never end.
    for (size_t at = 0; (at = text.find(rule + "\n ", at)) != std::string_view::npos;) {
        // A longer line of "=" inside a licence text is no section.
        if (at > 0 && text[at - 1] != '\n') {
            // A line of 80 equals signs matches at its last 78, with another "=" before them;
            // moving on by one character passes over it.
            ++at;
            continue;
        }
        const size_t heading_end = text.find('\n', at + rule.size() + 1);
        ASSERT_NE(heading_end, std::string_view::npos);
        EXPECT_EQ(text.substr(heading_end + 1, rule.size() + 2), rule + "\n\n");
        ++sections;
        // The search resumes behind the closing rule, at the blank line after it: 1 for the
        // heading's newline, 78 for the rule and 1 for its own newline.
        at = heading_end + rule.size() + 2;
    }
    // A lower bound lets notices be added freely, and it also fails if the loop found no sections
    // and so checked nothing.
    EXPECT_GE(sections, 20u);
    EXPECT_NE(text.find(" DuckDB\n"), std::string_view::npos);
    EXPECT_NE(text.find(" Qt 6"), std::string_view::npos);
}

}  // namespace
}  // namespace vantorix
