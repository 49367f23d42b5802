// Opening the in-cell editor on a live sheet entity: the refusals and their
// notices, the buffer and flags an edit starts with, the caret blink on the
// fake clock, and Tab in each editor state.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/dataview_fixture.h"

#include "platform/widgets/caret_blink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace datatable {
namespace {

using testing::GridTest;

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// Packs both indices into one number, the row in the upper 32 bits, so (1, 0) gives "e4294967296"
// and (0, 1) gives "e1". The column must stay below 2^32 or it would run into the row's bits.
std::string cid(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }

// Shared helpers: writes to the sheet go through change(), while the checks read it through t().
// Both test classes build on it, so a changed default here reaches the Tab tests too.
class BeginEditTest : public GridTest {
protected:
    // A Data View over the eight-row fixture whose source (not yet copied)
    // is a file of `size` bytes; nothing when the size cannot be read.
    void load_data_view(std::optional<uint64_t> size) {
        auto d = testing::dataset_over(testing::make_source(false), true);
        d->source_path = "/data/big.csv";
        change([&](DataTable& t) {
            t.load_dataset(d);
            // The hook ignores its path and answers with the chosen size, so no file of 2 GiB has
            // to exist. It captures `size` by value because it stays in the sheet's edit state
            // after this function has returned.
            t.edit.file_size_of = [size](const std::filesystem::path&) { return size; };
        });
    }
    // With a text in `initial` the edit starts from that text, as a typed key does; with nullopt
    // it starts from what the cell already holds.
    void begin(uint64_t row, uint64_t col, std::optional<std::string> initial, bool formula_bar = false,
               bool read_only = false) {
        change([&](DataTable& t) { t.begin_edit(row, col, std::move(initial), formula_bar, read_only); });
    }
    // Only EditMode::Editing counts as open: while a reference is being pointed at (Point) or in
    // Picking this is false as well.
    bool open() const { return t().edit.edit_mode == EditMode::Editing; }
    // Two presses in quick succession, the cursor elsewhere before.
    void double_click(uint64_t row, uint64_t col) {
        change([](DataTable& t) { t.select_cell(5, 5, false); });
        const ui::Point p = center(cid(row, col));
        window->simulate_click(p);
        window->simulate_click(p);
        redraw();
    }
    bool any_notice() const {
        return t().edit.view_only_notice || t().edit.data_view_notice || t().edit.large_file_notice;
    }
};

TEST_F(BeginEditTest, RefusalsAndNotices) {
    struct Case {
        const char* what;
        std::optional<uint64_t> file_size;
        uint64_t col;
        std::optional<std::string> initial;
        bool formula_bar;
        bool read_only;
        bool opens;
        bool data_view_notice;
        bool large_file_notice;
    };
    // Column 1 lies inside the data and column 6 past it. Inside, a literal or a plain open is
    // refused with the data view notice, while a formula, the formula bar or a read-only open gets
    // through. Past it only the size matters: "7" is refused at 2 GiB but accepted at exactly 1
    // GiB, so the limit is "more than", and a size that cannot be read counts as not large.
    const Case cases[] = {
        {"literal into a data cell", 100, 1, "5", false, false, false, true, false},
        {"formula into a data cell", 100, 1, "=", false, false, true, false, false},
        {"formula bar on a data cell", 100, 1, std::nullopt, true, false, true, false, false},
        {"plain open of a data cell", 100, 1, std::nullopt, false, false, false, true, false},
        {"read-only double click", 100, 1, std::nullopt, false, true, true, false, false},
        {"literal past the data, large file", 2 * kGiB, 6, "7", false, false, false, false, true},
        {"exactly 1 GiB is not large", kGiB, 6, "7", false, false, true, false, false},
        {"formula past the data, large file", 2 * kGiB, 6, "=1", false, false, true, false, false},
        {"read-only on a large file", 2 * kGiB, 6, std::nullopt, false, true, true, false, false},
        {"unreadable size", std::nullopt, 6, "7", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        load_data_view(c.file_size);
        begin(2, c.col, c.initial, c.formula_bar, c.read_only);
        EXPECT_EQ(open(), c.opens) << c.what;
        EXPECT_EQ(t().edit.data_view_notice, c.data_view_notice) << c.what;
        EXPECT_EQ(t().edit.large_file_notice, c.large_file_notice) << c.what;
        EXPECT_FALSE(t().edit.view_only_notice) << c.what;
        // The notices are cleared by hand next to the reset, so that one case's notice cannot be
        // taken for the next one's.
        change([](DataTable& t) {
            reset_edit_state(t);
            t.edit.data_view_notice = t.edit.large_file_notice = false;
        });
    }
}

TEST_F(BeginEditTest, ViewOnlySheet) {
    change([](DataTable& t) { t.edit.view_only = true; });
    begin(0, 0, "x");
    EXPECT_FALSE(open());
    EXPECT_TRUE(t().edit.view_only_notice);
    // The lock comes off for a moment, since the cell needs a text before the double click has
    // anything to read.
    change([](DataTable& t) {
        t.edit.view_only_notice = false;
        t.edit.view_only = false;
    });
    change([](DataTable& t) {
        // False is no refusal here: the text is stored, as the buffer checked below shows.
        EXPECT_FALSE(enter_cell_text(t, 0, 0, "Amount"));
        t.edit.view_only = true;
    });
    // A double click reads the text: all of it selected, no notice, and a
    // commit stores nothing.
    double_click(0, 0);
    ASSERT_TRUE(open());
    EXPECT_TRUE(editing_state(t()).edit_read_only);
    EXPECT_EQ(t().edit.edit_buffer, "Amount");
    EXPECT_EQ(t().edit.edit_anchor, 0u);
    EXPECT_EQ(t().edit.edit_cursor, 6u);
    EXPECT_FALSE(any_notice());
    change([](DataTable& t) {
        // Changes the buffer directly, past any key handling, so that a commit which did store it
        // would leave "changed" in the cell.
        t.set_edit_text("changed", 7);
        commit_edit(t);
    });
    EXPECT_EQ(t().cell_input_text(0, 0), "Amount");
}

TEST_F(BeginEditTest, DoubleClickOnADataViewCellReads) {
    load_data_view(100);
    const std::string text = t().cell_input_text(1, 1);
    // With an empty cell the buffer comparison below would hold even if the editor had loaded
    // nothing.
    ASSERT_FALSE(text.empty());
    // Data-set rows draw with their own cells; the press itself:
    change([](DataTable& t) { t.click_cell(1, 1, false, false, 2); });
    ASSERT_TRUE(open());
    EXPECT_TRUE(editing_state(t()).edit_read_only);
    EXPECT_EQ(t().edit.edit_buffer, text);
    EXPECT_EQ(t().edit.edit_anchor, 0u);
    EXPECT_FALSE(any_notice());
}

TEST_F(BeginEditTest, StartingFlags) {
    struct Case {
        std::optional<std::string> initial;
        const char* stored;
        bool point_ready;
        bool follows_caret;
        bool arrows_commit;
    };
    // Typed "1+", "=SUM(" and "=" end where a reference may follow, so point_ready is set; "12"
    // and "a" do not. Arrow keys commit only for typed text without a leading "=", hence for "1+"
    // too. Opening a stored "=A1+" sets point_follows_caret instead of point_ready, and a stored
    // "plain" sets none of the three.
    const Case cases[] = {
        {"1+", "", true, false, true},   {"12", "", false, false, true},  {"=SUM(", "", true, false, false},
        {"=", "", true, false, false},   {"a", "", false, false, true},   {"", "", false, false, true},
        {std::nullopt, "=A1+", false, true, false}, {std::nullopt, "plain", false, false, false},
    };
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            reset_edit_state(t);
            t.set_cell_text(3, 3, c.stored);
            t.begin_edit(3, 3, c.initial, false, false);
        });
        const std::string what = c.initial.value_or(std::string("open ") + c.stored);
        ASSERT_TRUE(open()) << what;
        EXPECT_EQ(t().edit.edit_buffer, c.initial.value_or(c.stored)) << what;
        EXPECT_EQ(t().edit.edit_cursor, t().edit.edit_buffer.size()) << what;
        // Typing or a plain open starts with a bare caret at the end; the read-only double click
        // is what selects the text from 0.
        EXPECT_FALSE(t().edit.edit_anchor) << what;
        EXPECT_EQ(t().edit.point_ready, c.point_ready) << what;
        EXPECT_EQ(t().edit.point_follows_caret, c.follows_caret) << what;
        EXPECT_EQ(t().edit.arrow_keys_commit, c.arrows_commit) << what;
    }
}

TEST_F(BeginEditTest, RowZeroOfADerivedColumnOpensItsFormula) {
    change([](DataTable& t) {
        auto derived = std::make_shared<DerivedColumns>();
        (*derived)[2] = DerivedColumn{"=A1*2", "double", {}};
        // Key 2 is column C. No text is stored for C1, so the buffer can only get "=A1*2" from the
        // derived column's entry.
        t.data.derived_columns = derived;
        t.begin_edit(0, 2, std::nullopt, false, false);
    });
    EXPECT_EQ(t().edit.edit_buffer, "=A1*2");
}

TEST_F(BeginEditTest, OneBlinkPerEditAndNoneAfterCommit) {
    const ui::Duration period = widgets::kCaretBlinkInterval;
    begin(1, 1, "a");
    // Starts a second edit without ending the first. If both blink tasks went on, two toggles in
    // one period would leave the caret visible and two timers pending.
    begin(1, 1, "b");
    EXPECT_TRUE(t().edit.caret_visible);
    dispatcher->advance_clock(period);
    redraw();
    // Only the second edit's task toggled and goes on.
    EXPECT_FALSE(t().edit.caret_visible);
    EXPECT_EQ(dispatcher->pending_timers(), 1u);
    dispatcher->advance_clock(period);
    EXPECT_TRUE(t().edit.caret_visible);
    change([](DataTable& t) { commit_edit(t); });
    EXPECT_FALSE(open());
    // Lets a timer left over from the edit run out; it must neither start another nor show the
    // caret again.
    dispatcher->advance_clock(period);
    redraw();
    EXPECT_EQ(dispatcher->pending_timers(), 0u);
    EXPECT_FALSE(t().edit.caret_visible);
}

class TabKeyTest : public BeginEditTest {
protected:
    void tab() {
        change([&](DataTable& t) { taken = t.tab_key(false, 300); });
    }
    // Starts as true, so the false expected in the Picking test can only come from tab_key itself.
    bool taken = true;
};

TEST_F(TabKeyTest, IdleMovesAndScrollsUnlessAPlotIsSelected) {
    change([](DataTable& t) { t.select_cell(0, 2, false); });
    tab();
    EXPECT_EQ(t().view.cursor, (Cell{0, 3}));
    // A 300 px viewport scrolls to show column D.
    EXPECT_GT(t().view.scroll_offset[0], 0.0f);
    // With a plot selected Tab leaves the cell cursor where it is, so it stays on D1.
    change([](DataTable& t) { t.pointer.selected_plot = 1; });
    tab();
    EXPECT_EQ(t().view.cursor, (Cell{0, 3}));
}

TEST_F(TabKeyTest, EditingAcceptsThenCommitsWithoutScrolling) {
    change([](DataTable& t) { t.select_cell(4, 2, false); });
    begin(4, 2, "=su");
    // Without an open list Tab would commit "=su" rather than complete it, and the next check
    // would fail for another reason.
    ASSERT_EQ(t().edit.assist.completion_mode, CompletionMode::List);
    tab();
    EXPECT_EQ(t().edit.edit_buffer, "=SUMIFS(");
    // The inline suggestion (here a sheet name, which no list offers) goes
    // in at the caret.
    change([](DataTable& t) {
        t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Qqqa"});
        t.set_edit_text("=1+q", 4);
        // Adds one character, as typing does. "qq" matches the start of "Qqqa" whatever the case,
        // which leaves "qa" plus the "!" of a sheet reference; accepting keeps the typed letters
        // and puts the caret at 5 + 3 = 8.
        t.set_edit_text("=1+qq", 5);
    });
    ASSERT_EQ(t().edit.assist.ghost_suffix, "qa!");
    tab();
    EXPECT_EQ(t().edit.edit_buffer, "=1+qqqa!");
    EXPECT_EQ(t().edit.edit_cursor, 8u);
    EXPECT_FALSE(t().edit.assist.ghost_suffix);
    // A caret inside a character takes no suggestion; past the end it acts
    // as the end.
    change([](DataTable& t) {
        // The character after "=" takes two bytes in UTF-8, so caret 2 falls between them, and
        // inserting there would break it.
        t.edit.edit_buffer = "=\xC3\xA9";
        t.edit.edit_cursor = 2;
        t.edit.assist.ghost_suffix = "x";
    });
    EXPECT_FALSE(sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { return t.accept_inline_suggestion(); }));
    EXPECT_EQ(t().edit.edit_buffer, "=\xC3\xA9");
    change([](DataTable& t) {
        // The buffer has three bytes, so caret 99 is treated as 3 and "x" is appended.
        t.edit.edit_cursor = 99;
        t.edit.assist.ghost_suffix = "x";
    });
    EXPECT_TRUE(sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { return t.accept_inline_suggestion(); }));
    EXPECT_EQ(t().edit.edit_buffer, "=\xC3\xA9x");
    // Nothing is on offer after "=1+2", so this Tab commits and moves on to D5. The scroll offset
    // stays 0, although the idle Tab scrolled for the same column.
    change([](DataTable& t) { t.set_edit_text("=1+2", 4); });
    tab();
    EXPECT_FALSE(open());
    EXPECT_EQ(t().cell_input_text(4, 2), "=1+2");
    EXPECT_EQ(t().view.cursor, (Cell{4, 3}));
    EXPECT_EQ(t().view.scroll_offset[0], 0.0f);
}

TEST_F(TabKeyTest, ValidationRejectionKeepsTheEditor) {
    change([](DataTable& t) {
        t.select_cell(1, 1, false);
        ValidationRule rule;
        // The rule covers just B2 and wants a whole number from 1 to 9, which "abc" is not. The
        // refused commit must leave the buffer and the cursor alone, or the user's text would be
        // lost.
        rule.range = formula::CellRange{1, 1, 1, 1};
        rule.kind = "whole";
        rule.operator_ = "between";
        rule.formula1 = "1";
        rule.formula2 = "9";
        add_validation_rule(t, rule);
    });
    begin(1, 1, "abc");
    tab();
    EXPECT_TRUE(open());
    EXPECT_EQ(t().edit.edit_buffer, "abc");
    EXPECT_EQ(t().view.cursor, (Cell{1, 1}));
}

TEST_F(TabKeyTest, PointingEndsThenCommitsMovesAndScrolls) {
    change([](DataTable& t) { t.select_cell(2, 2, false); });
    begin(2, 2, "=1+");
    change([](DataTable& t) {
        // Sets up by hand the state after pointing at A7: the cursor is on the pointed cell while
        // the edit still belongs to C3. Tab has to commit to C3 and move on from there to D3, not
        // from A7.
        t.edit.edit_mode = EditMode::Point;
        t.view.cursor = Cell{6, 0};
        t.edit.point_span = std::make_pair(uint64_t{3}, uint64_t{3});
        t.set_edit_text("=1+A7", 5);
    });
    tab();
    EXPECT_FALSE(open());
    EXPECT_EQ(t().cell_input_text(2, 2), "=1+A7");
    EXPECT_EQ(t().view.cursor, (Cell{2, 3}));
    EXPECT_FALSE(t().edit.point_span);
    EXPECT_GT(t().view.scroll_offset[0], 0.0f);
}

TEST_F(TabKeyTest, PickingBelongsToTheWindow) {
    change([](DataTable& t) {
        t.select_cell(1, 1, false);
        t.edit.edit_mode = EditMode::Picking;
    });
    // Taken after the setup, so the comparison at the end covers the Tab press alone.
    const uint64_t changes = t().content.change_counter;
    tab();
    EXPECT_FALSE(taken);
    EXPECT_EQ(t().edit.edit_mode, EditMode::Picking);
    EXPECT_EQ(t().view.cursor, (Cell{1, 1}));
    EXPECT_EQ(t().content.change_counter, changes);
}

}  // namespace
}  // namespace datatable
