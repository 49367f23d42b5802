// The four data dialogs in the main window, offscreen: opened through the
// menus' actions, filled by keys and clicks, and what their buttons write
// into the sheet they opened for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/dataview_fixture.h"
#include "src/dialogs/sheet_dialog_actions.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using namespace std::chrono_literals;

// Gives the tests a vocabulary for driving the window and reading back what it did. Input goes in
// through actions, keystrokes and clicks, or straight into a sheet's entity where a test needs a
// starting state, and the helpers that change something draw a frame before they return. That
// order matters: bounds, texts and pixels are read from what was last drawn. Sheets are named by
// their tab index in the first pane, not by which tab is active, so a test can look at a sheet
// behind the active one.
class SheetDialogs : public testing::WindowFixture {
protected:
    // Dispatches the action by name, then draws, so a dialog that the action opened already has
    // bounds and texts when the next statement asks for them.
    void act(const char* name) {
        win().dispatch_action(ui::Action(name));
        draw();
    }
    // Strokes are separated by spaces, so "3 0" types 30 and "a b c" types abc. The assertion
    // returns from this helper alone when a stroke is not handled: the test is marked failed but
    // runs on.
    void keys(const char* strokes) {
        ASSERT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    const Tab& tab_at(size_t i) { return state().workspace.panes.at(0).tabs.at(i); }
    // Dereferences the tab's sheet unchecked, so the index must name a tab that holds a sheet.
    SheetHandle sheet_handle(size_t i = 0) { return *tab_at(i).sheet(); }
    const DataTable& sheet(size_t i = 0) { return sheet_handle(i).read(); }
    // Runs f inside an update of the sheet's entity and then draws. This goes around the menus and
    // dialogs, which suits set-up and direct checks of the editing functions; a value returned by
    // f is dropped.
    template <class F>
    void edit(F&& f, size_t i = 0) {
        sheet_handle(i).update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
        draw();
    }
    // enter_cell_text returns a message when it refuses the text, so this helper is for entries
    // that must be accepted. Tests that expect a refusal call enter_cell_text through edit() and
    // keep the result.
    void type(uint64_t row, uint64_t col, std::string text, size_t i = 0) {
        edit([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text))); }, i);
    }
    // Sets the two corners directly, with no mouse events. Both corners belong to the selection:
    // {0,0} and {9,0} cover A1:A10.
    void select(Cell anchor, Cell cursor) {
        edit([&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    }
    // Gives the text as entered, so a formula cell returns its "=" text. Checks on the shown value
    // use styled_cell instead.
    std::string text(uint64_t row, uint64_t col, size_t i = 0) {
        return sheet_handle(i).update(app, [&](DataTable& t, ui::Context<DataTable>&) { return t.raw_cell_text(row, col); });
    }
    // The newest card's message, or an empty string when there are none. An earlier card can still
    // be the newest one, which is why loops that expect the same message twice, or none, call
    // clear_cards() first.
    std::string card() { return state().notices.notifications.empty() ? "" : state().notices.notifications.back().message; }
    void clear_cards() {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        draw();
    }
    // Replaces an input's text as an edit, as typing does.
    void set_input(const std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& value) {
        // A dialog holds its inputs as optionals, and a page without a value leaves them empty.
        // The check returns before the dereference below.
        ASSERT_TRUE(input);
        input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) {
            t.replace_range({0, t.text().size()}, value, icx);
        });
        draw();
    }
    void add_sheet() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw();
    }
    // Packs the row into the high 32 bits and the column into the low 32, matching the grid's
    // element ids. Cell (20, 1) gives 20 * 4294967296 + 1, so "e85899345921". A column of 2^32 or
    // more would run into the row's bits.
    static std::string cell_id(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }
    // The colour just inside a cell's top-left corner, away from its text.
    std::string fill_of(uint64_t row, uint64_t col) {
        // The sampled point lies 4 px in from the right edge and 3 px below the top. A cell at x
        // 50 that is 100 wide is read at x 146. The cell has to be drawn for its bounds to be
        // found.
        const ui::Bounds b = bounds(cell_id(row, col));
        return pixel(static_cast<int>(b.origin.x + b.size.width - 4), static_cast<int>(b.origin.y + 3));
    }
    // Turns a sheet colour into the same string form that pixel() yields, so the two can be
    // compared. This declaration hides the base class's hex, hence the qualified call.
    static std::string hex(sheetcore::Rgba c) {
        return WindowFixture::hex(ui::Rgba{c.r, c.g, c.b, c.a}.to_u32());
    }
    // Tests take this before and after an operation; a difference of one shows that the whole
    // operation is undone by a single Undo.
    size_t undo_depth(size_t i = 0) { return sheet(i).history.undo_stack.size(); }
    void click_at(ui::Point p) {
        win().simulate_click(p);
        draw();
    }
};

// --- Text to Columns -------------------------------------------------------------------

TEST_F(SheetDialogs, TextToColumnsShowsItsSamplesAndSplitsAsOneStep) {
    type(0, 0, "a,b,c");
    type(1, 0, "d,,e");
    type(2, 0, "f");
    // Sits in the third column of a row that has a single part. The split must leave it alone,
    // since "f" produces nothing to put there.
    type(2, 2, "keep?");
    // A single selected cell stands for its column: A1 alone is selected, yet the samples and the
    // split take in all three rows.
    select(Cell{0, 0}, Cell{0, 0});
    // Read after the set-up entries and before the dialog opens, so the set-up cannot be counted
    // as part of the split.
    const size_t depth = undo_depth();
    act(zorbel::DataTextToColumns);
    ASSERT_TRUE(win().bounds("t2c-modal"));
    EXPECT_EQ(win().text("t2c-modal-title"), "Text to Columns");
    EXPECT_EQ(win().text("t2c-sample-0"), "a,b,c");
    EXPECT_EQ(win().text("t2c-sample-1"), "d,,e");
    EXPECT_EQ(win().text("t2c-sample-2"), "f");
    for (const char* label : {"Comma", "Tab", "Space", "Semi", "Pipe", "Other:"})
        EXPECT_NE(win().text("t2c-modal").value_or("").find(label), std::string::npos) << label;
    for (const char* option : {"Treat consecutive delimiters as one", "Trim whitespace from each token",
                               "Respect double-quoted fields", "Overwrite source column with first token"})
        EXPECT_NE(win().text("t2c-modal").value_or("").find(option), std::string::npos) << option;
    click("t2c-split");
    EXPECT_FALSE(state().dialogs.text_to_columns);
    EXPECT_FALSE(win().bounds("t2c-modal"));
    EXPECT_EQ(card(), "Split into 3 column(s).");
    // The card's count is that of the widest row, three. "d,,e" keeps an empty middle part because
    // consecutive delimiters are not merged by default, and "f" fills its first cell and leaves
    // the other two as they were.
    const std::vector<std::vector<std::string>> want = {{"a", "b", "c"}, {"d", "", "e"}, {"f", "", "keep?"}};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(text(r, c), want[r][c]) << r << "," << c;
    EXPECT_EQ(undo_depth(), depth + 1);
    // One Undo has to bring back the sources and empty the cells that received parts, while
    // "keep?" stays where it was.
    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, 0), "a,b,c");
    EXPECT_EQ(text(1, 0), "d,,e");
    for (uint64_t r = 0; r < 3; ++r) EXPECT_EQ(text(r, 1), "") << r;
    EXPECT_EQ(text(0, 2), "");
    EXPECT_EQ(text(2, 2), "keep?");
}

// Parts split onto an array formula's block act as texts typed there:
// one on the anchor ends the block, one on a spilled cell leaves the block
// refused with "#SPILL!", and Undo draws the block again, its sum back,
// rather than writing the spilled values back as texts that refuse it.
TEST_F(SheetDialogs, TextToColumnsOverAnArrayFormulasBlockUndoesToTheBlock) {
    // One block and one split over it. The b_before and b_after lists hold what column B shows
    // from B1 down, and the length of b_before is also the number of rows the formula spills into.
    struct Case {
        const char* name;
        const char* formula;  // in B1, summed in D1
        std::vector<const char*> sources;  // A1 down
        std::vector<std::string> b_after, d_after;
        std::vector<std::string> b_before;
        const char* sum_before;
    };
    // In the first case "b" lands on B1 and replaces the formula, "d" lands on B2, and the sum of
    // two texts is 0 where it was 1 + 2 = 3. In the second A1 is empty, so B1 keeps its formula;
    // "d" on B2 blocks the spill, and both B1 and the sum over it show "#SPILL!" instead of 1 + 2
    // + 3 = 6.
    const Case cases[] = {
        {"over the anchor", "=SEQUENCE(2)", {"a,b", "c,d"}, {"b", "d"}, {"0"}, {"1", "2"}, "3"},
        {"over a spilled cell", "=SEQUENCE(3)", {"", "c,d"}, {"#SPILL!", "d"}, {"#SPILL!"}, {"1", "2", "3"}, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one sheet, so A1:D4 is emptied before each. The results are dropped
        // because this is clearing, not something under test.
        edit([](DataTable& t) {
            for (uint64_t r = 0; r < 4; ++r)
                for (uint64_t k = 0; k < 4; ++k) (void)datatable::enter_cell_text(t, r, k, "");
        });
        // An empty source is not typed at all, so its row has nothing to split and no part reaches
        // column B there.
        for (size_t r = 0; r < c.sources.size(); ++r)
            if (*c.sources[r]) type(r, 0, c.sources[r]);
        type(0, 1, c.formula);
        // The summed range matches the block's length, two rows or three, so the sum changes
        // whenever a cell of the block does.
        type(0, 3, c.b_before.size() == 2 ? "=SUM(B1:B2)" : "=SUM(B1:B3)");
        // Reads shown values, not entered texts: a spilled cell has a value to show although
        // nothing was typed into it.
        auto column_b = [&](size_t n) {
            std::vector<std::string> out;
            for (uint64_t r = 0; r < n; ++r) out.push_back(sheet().styled_cell(r, 1));
            return out;
        };
        // The block and its sum must stand before the split. Without this, a formula that failed
        // to spill could make the checks after Undo meaningless.
        ASSERT_EQ(column_b(c.b_before.size()), c.b_before);
        ASSERT_EQ(sheet().styled_cell(0, 3), c.sum_before);
        select(Cell{0, 0}, Cell{c.sources.size() - 1, 0});
        act(zorbel::DataTextToColumns);
        click("t2c-split");
        EXPECT_EQ(card(), "Split into 2 column(s).");
        // Two rows are compared because parts land in B1:B2 at most, in the three-row case too.
        EXPECT_EQ(column_b(2), c.b_after);
        EXPECT_EQ(sheet().styled_cell(0, 3), c.d_after[0]);
        act(zorbel::UndoAction);
        EXPECT_EQ(text(0, 1), c.formula);
        EXPECT_EQ(column_b(c.b_before.size()), c.b_before);
        EXPECT_EQ(sheet().styled_cell(0, 3), c.sum_before);
        // Redo and a second Undo go over the same change again, so the block must come back when
        // the step has been replayed as well as when it was first made.
        act(zorbel::RedoAction);
        EXPECT_EQ(column_b(2), c.b_after);
        act(zorbel::UndoAction);
        EXPECT_EQ(sheet().styled_cell(0, 3), c.sum_before);
    }
}

TEST_F(SheetDialogs, TextToColumnsOptionsKeysAndRefusals) {
    type(0, 0, "d,,e");
    type(1, 0, "12, 7");
    act(zorbel::DataTextToColumns);
    click("t2c-opt-0");
    EXPECT_TRUE(state().dialogs.text_to_columns->consecutive_as_one);
    click("t2c-opt-3");  // the tokens go right of the source
    keys("enter");
    EXPECT_FALSE(state().dialogs.text_to_columns);
    // With runs of commas taken as one, "d,,e" has two parts. The source keeps its text because
    // option 3 was turned off, and the parts go to B and C.
    EXPECT_EQ(text(0, 0), "d,,e");
    EXPECT_EQ(text(0, 1), "d");
    EXPECT_EQ(text(0, 2), "e");
    // Entered as typed: "12" is a number, trimmed of its space.
    EXPECT_EQ(text(1, 1), "12");
    // The part after the comma is " 7" and reads back without its space.
    EXPECT_EQ(text(1, 2), "7");

    // "Other:" left empty.
    act(zorbel::DataTextToColumns);
    // The choices are numbered from 0 in the order they are shown: Comma, Tab, Space, Semi, Pipe,
    // Other.
    click("t2c-delim-5");
    click("t2c-split");
    EXPECT_EQ(card(), "Enter a delimiter.");
    EXPECT_TRUE(state().dialogs.text_to_columns);
    // Escape closes without a change.
    const size_t depth = undo_depth();
    keys("escape");
    EXPECT_FALSE(state().dialogs.text_to_columns);
    EXPECT_EQ(undo_depth(), depth);

    // No delimiter in the column: the dialog closes, nothing written.
    type(0, 4, "x|y");
    // The dialog opens with its defaults again. The choice of "Other:" made before Escape is gone,
    // or the card would ask for a delimiter; with Comma chosen, "x|y" has nothing to split on.
    select(Cell{0, 4}, Cell{0, 4});
    act(zorbel::DataTextToColumns);
    keys("enter");
    EXPECT_EQ(card(), "No delimiter found in column.");
    EXPECT_FALSE(state().dialogs.text_to_columns);
    EXPECT_EQ(text(0, 5), "");

    // A delimiter typed into "Other:" (which has the focus) chooses it.
    act(zorbel::DataTextToColumns);
    keys("|");
    EXPECT_EQ(state().dialogs.text_to_columns->delimiter, TextToColumnsDelimiter::Other);
    keys("enter");
    EXPECT_EQ(card(), "Split into 2 column(s).");
    // The source is overwritten here, so the option turned off in the first dialog is back at its
    // default too.
    EXPECT_EQ(text(0, 4), "x");
    EXPECT_EQ(text(0, 5), "y");
}

// A formula in the column is not split into broken pieces: it keeps its
// text and value, and the cells beside it keep theirs.
TEST_F(SheetDialogs, TextToColumnsKeepsAFormulaWholeAndSplitsTheTextsAroundIt) {
    type(0, 0, "a,b");
    // Both the formula's text and its value "p,q" contain the delimiter, so splitting either of
    // them would show in A2.
    type(1, 0, "=CONCAT(\"p\",\",\",\"q\")");
    // Stands where a second part of A2 would be written, so a split of the formula would overwrite
    // it.
    type(1, 1, "keep");
    type(2, 0, "c,d");
    select(Cell{0, 0}, Cell{0, 0});
    act(zorbel::DataTextToColumns);
    click("t2c-split");
    EXPECT_EQ(card(), "Split into 2 column(s).");
    EXPECT_EQ(text(1, 0), "=CONCAT(\"p\",\",\",\"q\")");
    EXPECT_EQ(sheet(0).styled_cell(1, 0), "p,q");
    EXPECT_EQ(text(1, 1), "keep");
    EXPECT_EQ(text(0, 0), "a");
    EXPECT_EQ(text(0, 1), "b");
    EXPECT_EQ(text(2, 0), "c");
    EXPECT_EQ(text(2, 1), "d");
    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, 0), "a,b");
    EXPECT_EQ(text(1, 1), "keep");
}

// Quotes respected (the default): a delimiter inside stays, a doubled
// quote reads as one; turned off, quotes are plain characters.
TEST_F(SheetDialogs, TextToColumnsRespectsDoubleQuotedFields) {
    // The cell reads a,"b,c","say ""hi""". With quotes respected, the comma inside "b,c" does not
    // count, which leaves three parts.
    type(0, 0, "a,\"b,c\",\"say \"\"hi\"\"\"");
    act(zorbel::DataTextToColumns);
    click("t2c-split");
    EXPECT_EQ(card(), "Split into 3 column(s).");
    EXPECT_EQ(text(0, 0), "a");
    EXPECT_EQ(text(0, 1), "b,c");
    EXPECT_EQ(text(0, 2), "say \"hi\"");
    // Puts the whole text back into A1, as the first split left just "a" there.
    act(zorbel::UndoAction);
    act(zorbel::DataTextToColumns);
    // With quotes as plain characters all three commas divide the text: a, then "b, then c", then
    // the last field with its quotes, four parts in all.
    click("t2c-opt-2");
    click("t2c-split");
    EXPECT_EQ(card(), "Split into 4 column(s).");
    EXPECT_EQ(text(0, 1), "\"b");
    EXPECT_EQ(text(0, 2), "c\"");
}

TEST_F(SheetDialogs, TextToColumnsRefusesAFrozenColumnAndADataView) {
    type(0, 0, "a,b");
    // Freezes the first column, the one the dialog is about to split.
    edit([](DataTable& t) { t.set_freeze(0, 1); });
    act(zorbel::DataTextToColumns);
    click("t2c-split");
    EXPECT_EQ(card(), "Cannot split a frozen column. Unfreeze first.");
    // The refusal leaves the dialog up and B1 empty, so the user can close it, unfreeze and try
    // again.
    EXPECT_TRUE(state().dialogs.text_to_columns);
    EXPECT_EQ(text(0, 1), "");
    keys("escape");

    edit([](DataTable& t) {
        // The freeze is lifted first so that the refusal that follows can come from the data view
        // and not from the frozen column.
        t.set_freeze(0, 0);
        t.load_dataset(datatable::testing::dataset_over(datatable::testing::make_source(true), true));
        t.view.cursor = Cell{1, 0};
        t.view.selection_anchor = Cell{1, 0};
    });
    // If the loaded set were held in memory the split would be allowed, so the test insists on a
    // data view before going on.
    ASSERT_TRUE(sheet().is_data_view());
    act(zorbel::DataTextToColumns);
    click("t2c-split");
    EXPECT_EQ(card(), "Text to Columns requires loading the dataset into memory first.");
}

// The dialog remembers the sheet it was opened for. Its buttons act on that sheet even when
// another tab is active by then, and on none if that sheet's tab has gone.
TEST_F(SheetDialogs, TextToColumnsSplitsTheSheetItOpenedFor) {
    type(0, 0, "a,b");
    act(zorbel::DataTextToColumns);
    add_sheet();  // the new tab becomes the active one
    ASSERT_EQ(state().workspace.panes[0].active, 1u);
    // Puts a splittable text in the same cell of the second sheet. Had the split followed the
    // active tab, "x,y" would be broken up.
    type(0, 0, "x,y", 1);
    click("t2c-split");
    EXPECT_EQ(text(0, 1, 0), "b");
    EXPECT_EQ(text(0, 0, 1), "x,y");
    EXPECT_EQ(text(0, 1, 1), "");

    // The sheet's tab closed meanwhile: nothing is written anywhere.
    act(zorbel::DataTextToColumns);
    // The id is taken while the tab exists, since sheet_handle(1) has nothing to return once it is
    // erased.
    const uint64_t second = sheet_handle(1).id();
    EXPECT_EQ(state().dialogs.text_to_columns->sheet, second);
    // Index 1 would point past the end after the erase, so the active index is moved back to the
    // first tab in the same update, before a frame is drawn from it.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs.erase(a.workspace.panes[0].tabs.begin() + 1); a.workspace.panes[0].active = 0; });
    draw();
    click("t2c-split");
    // Unlike the refusals that can be put right in the dialog, this one closes it: there is no
    // sheet left to try again on.
    EXPECT_EQ(card(), kDialogSheetClosed);
    EXPECT_FALSE(state().dialogs.text_to_columns);
}

// A data set held in memory: a record the user cleared is an empty cell.
// The dialog neither previews its old text nor splits it back into the
// sheet; the records around it split, and undo leaves it cleared.
TEST_F(SheetDialogs, TextToColumnsLeavesAClearedRecordCleared) {
    edit([](DataTable& t) {
        t.load_dataset(std::make_shared<datatable::Dataset>(datatable::Dataset::from_rows(
            "t", {"name", "pair"}, {{"x", "a,b"}, {"y", "c,d"}, {"z", "e,f"}})));
    });
    // The record's current content as the cell editor would show it. Row 0 holds the column names,
    // so the records are rows 1 to 3.
    auto shown = [&](uint64_t row, uint64_t col) { return sheet().cell_input_text(row, col); };
    select(Cell{2, 1}, Cell{2, 1});
    act(zorbel::ClearContents);
    ASSERT_EQ(shown(2, 1), "");
    select(Cell{1, 1}, Cell{3, 1});
    act(zorbel::DataTextToColumns);
    ASSERT_TRUE(state().dialogs.text_to_columns);
    // Two samples for three selected rows: the cleared record is passed over, not listed as an
    // empty one.
    EXPECT_EQ(state().dialogs.text_to_columns->preview, (std::vector<std::string>{"a,b", "e,f"}));
    click("t2c-split");
    EXPECT_EQ(card(), "Split into 2 column(s).");
    const std::vector<std::vector<std::string>> want = {{"a", "b"}, {"", ""}, {"e", "f"}};
    // The table counts records from 0 while the sheet has a header row and the pairs sit in its
    // second column, hence the + 1 on both: want[2][1], "f", is cell (3, 2).
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 2; ++c) EXPECT_EQ(shown(r + 1, c + 1), want[r][c]) << r + 1 << "," << c + 1;
    act(zorbel::UndoAction);
    EXPECT_EQ(shown(1, 1), "a,b");
    EXPECT_EQ(shown(2, 1), "");
    EXPECT_EQ(shown(3, 1), "e,f");
    for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(shown(r, 2), "") << r;
}

// A part landing on a cell a merged range covers would be hidden there:
// the split is refused and the dialog stays; a merged range the parts do
// not reach, or one whose anchor takes a part, lets it run.
TEST_F(SheetDialogs, TextToColumnsRefusesToSplitIntoCoveredMergedCells) {
    type(0, 0, "a,b,c");
    type(0, 1, "Title");
    // B1 becomes the anchor of merged B1:C1. The parts of "a,b,c" would put "b" on the anchor and
    // "c" on covered C1, and the second of these causes the refusal.
    select(Cell{0, 1}, Cell{0, 2});
    edit([](DataTable& t) { ASSERT_TRUE(t.merge_selection(datatable::MergeMode::All, false)); });
    select(Cell{0, 0}, Cell{0, 0});
    const size_t depth = undo_depth();
    act(zorbel::DataTextToColumns);
    click("t2c-split");
    EXPECT_EQ(card(), "Text to Columns cannot split into merged cells. Unmerge them first.");
    EXPECT_TRUE(state().dialogs.text_to_columns);
    // The refusal comes before anything is written: no undo step, the source whole, and no entry
    // stored under the covered cell C1.
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(text(0, 0), "a,b,c");
    EXPECT_EQ(text(0, 1), "Title");
    EXPECT_FALSE(sheet().content.cell_texts->count(Cell{0, 2}));
    keys("escape");

    // Merged D2:E2 lies past the parts; merged B2:B3 takes one at its anchor.
    type(1, 0, "d,e");
    select(Cell{1, 3}, Cell{1, 4});
    edit([](DataTable& t) { ASSERT_TRUE(t.merge_selection(datatable::MergeMode::All, false)); });
    select(Cell{1, 1}, Cell{2, 1});
    edit([](DataTable& t) { ASSERT_TRUE(t.merge_selection(datatable::MergeMode::All, false)); });
    // Two selected rows limit the split to themselves. Row 0 still holds "a,b,c" beside merged
    // B1:C1, so taking in the whole column would be refused again.
    select(Cell{1, 0}, Cell{2, 0});
    act(zorbel::DataTextToColumns);
    click("t2c-split");
    EXPECT_EQ(card(), "Split into 2 column(s).");
    EXPECT_EQ(text(1, 0), "d");
    EXPECT_EQ(text(1, 1), "e");
}

// --- the quick conditional-format dialog ----------------------------------------------

class QuickRules : public SheetDialogs {
protected:
    // The base set-up builds the window, so it has to run before the sheet can be filled. A1:A10
    // then holds 1 to 10 and stays selected, which is the range a rule made next applies to.
    void SetUp() override {
        SheetDialogs::SetUp();
        for (uint64_t r = 0; r < 10; ++r) type(r, 0, std::to_string(r + 1));
        select(Cell{0, 0}, Cell{9, 0});
    }
    const datatable::ConditionalRules& rules() { return *sheet().conditional.conditional_rules; }
    // The rows of A1:A10 painted with the red preset.
    std::vector<uint64_t> red_rows() {
        select(Cell{20, 3}, Cell{20, 3});  // the selection tint off the cells
        const std::string red = hex(quick_rule_presets()[0].color);
        std::vector<uint64_t> out;
        // Returns rows counted from 1. As A1:A10 holds 1 to 10, the list can be read as the
        // painted values too. Callers that need the range selected afterwards must select it
        // again.
        for (uint64_t r = 0; r < 10; ++r)
            if (fill_of(r, 0) == red) out.push_back(r + 1);
        return out;
    }
};

TEST_F(QuickRules, GreaterThanFillsTheCellsAboveTheValueAndUndoRemovesIt) {
    act(zorbel::DataConditionalFormattingGreaterThan);
    ASSERT_TRUE(win().bounds("cfq-modal"));
    EXPECT_EQ(win().text("cfq-modal-title"), "Cells Greater Than");
    // The value input has the focus.
    keys("5");
    // Taken after the value is typed and just before OK, so the one added step is the rule itself.
    const size_t depth = undo_depth();
    click("cfq-ok");
    EXPECT_FALSE(state().dialogs.cf_quick);
    ASSERT_EQ(rules().size(), 1u);
    EXPECT_EQ(rules()[0].condition.kind, datatable::Condition::GreaterThan);
    EXPECT_EQ(rules()[0].condition.value, 5);
    // The comparison is strict: the cell that holds 5 is not painted.
    EXPECT_EQ(red_rows(), (std::vector<uint64_t>{6, 7, 8, 9, 10}));
    EXPECT_EQ(undo_depth(), depth + 1);
    act(zorbel::UndoAction);
    EXPECT_TRUE(rules().empty());
    EXPECT_TRUE(red_rows().empty());
}

TEST_F(QuickRules, AValueThatIsNoNumberKeepsTheDialog) {
    act(zorbel::DataConditionalFormattingLessThan);
    // Three strokes with no space typed, so the field holds "abc". Enter then acts as OK and is
    // refused.
    keys("a b c");
    keys("enter");
    EXPECT_EQ(card(), "Enter a number.");
    ASSERT_TRUE(state().dialogs.cf_quick);
    EXPECT_TRUE(rules().empty());
    keys("escape");
    EXPECT_FALSE(state().dialogs.cf_quick);
}

TEST_F(QuickRules, BetweenTakesItsValuesInEitherOrder) {
    act(zorbel::DataConditionalFormattingBetween);
    EXPECT_EQ(win().text("cfq-modal-title"), "Cells Between");
    // The larger value goes into the first field. The rule must store lo 3 and hi 9, because a
    // range from 9 to 3 would match nothing.
    set_input(state().dialogs.cf_quick->inputs.first, "9");
    set_input(state().dialogs.cf_quick->inputs.second, "3");
    click("cfq-preset-2");
    click("cfq-ok");
    ASSERT_EQ(rules().size(), 1u);
    EXPECT_EQ(rules()[0].condition.lo, 3);
    EXPECT_EQ(rules()[0].condition.hi, 9);
    // std::get throws if the rule has another kind of effect, which also fails the test.
    const auto& solid = std::get<datatable::SolidEffect>(rules()[0].effect);
    EXPECT_EQ(solid.fill, quick_rule_presets()[2].color);
}

TEST_F(QuickRules, EqualToMatchesANumberOrAText) {
    // "xy" contains "x" without being equal to it, so it tells a match on the whole text from a
    // match on a part.
    type(10, 0, "x");
    type(11, 0, "xy");
    select(Cell{0, 0}, Cell{11, 0});
    act(zorbel::DataConditionalFormattingEqualTo);
    keys("x");
    keys("enter");
    ASSERT_EQ(rules().size(), 1u);
    EXPECT_EQ(rules()[0].condition.kind, datatable::Condition::TextEquals);
    EXPECT_EQ(rules()[0].condition.text, "x");
    select(Cell{20, 3}, Cell{20, 3});
    const std::string red = hex(quick_rule_presets()[0].color);
    EXPECT_EQ(fill_of(10, 0), red);
    EXPECT_NE(fill_of(11, 0), red);
    EXPECT_NE(fill_of(0, 0), red);

    // D21 is still the selected cell, so this second rule is made there and not on column A. What
    // matters is how "4" is read: as a number, not as a text. It goes after the first rule in the
    // list.
    act(zorbel::DataConditionalFormattingEqualTo);
    keys("4");
    keys("enter");
    ASSERT_EQ(rules().size(), 2u);
    EXPECT_EQ(rules()[1].condition.kind, datatable::Condition::EqualToNumber);
    EXPECT_EQ(rules()[1].condition.value, 4);
}

TEST_F(QuickRules, TopTenTakesItsCountAndTheScalesNeedNoValue) {
    act(zorbel::DataConditionalFormattingTop10);
    EXPECT_EQ(win().text("cfq-value"), "10");
    // A count has to be a whole number within limits. Zero, 1001, a fraction and an empty field
    // are each refused with the dialog left open, so the same input can be filled again on the
    // next pass.
    for (const char* bad : {"0", "1001", "2.5", ""}) {
        set_input(state().dialogs.cf_quick->inputs.first, bad);
        click("cfq-ok");
        EXPECT_TRUE(state().dialogs.cf_quick) << bad;
    }
    EXPECT_TRUE(rules().empty());
    set_input(state().dialogs.cf_quick->inputs.first, "3");
    click("cfq-ok");
    ASSERT_EQ(rules().size(), 1u);
    EXPECT_EQ(rules()[0].condition.n, 3u);
    // The three largest of 1 to 10.
    EXPECT_EQ(red_rows(), (std::vector<uint64_t>{8, 9, 10}));

    // red_rows() moved the selection to D21, so the range is selected again for the next two
    // rules.
    select(Cell{0, 0}, Cell{9, 0});
    act(zorbel::DataConditionalFormattingColorScale);
    EXPECT_FALSE(state().dialogs.cf_quick->inputs.first);
    keys("enter");  // the card holds the focus
    EXPECT_FALSE(state().dialogs.cf_quick);
    act(zorbel::DataConditionalFormattingDataBar);
    click("cfq-ok");
    ASSERT_EQ(rules().size(), 3u);
    // Rules keep the order in which they were made: the top three at index 0, then the colour
    // scale, then the data bar.
    EXPECT_TRUE(std::holds_alternative<datatable::ColorScaleEffect>(rules()[1].effect));
    EXPECT_TRUE(std::holds_alternative<datatable::DataBarEffect>(rules()[2].effect));
}

// --- Custom Format -------------------------------------------------------------------

TEST_F(SheetDialogs, CustomFormatPagesPresetsPreviewAndApply) {
    // A page's opening action, the code of its first preset, and how that code shows the page's
    // sample value.
    struct Page {
        const char* action;
        const char* code;
        const char* preview;
    };
    for (const Page& p : {Page{zorbel::FormatCustomNumber, "#,##0.00", "1,234.56"},
                          Page{zorbel::FormatCustomCurrency, "$#,##0.00", "$1,234.56"},
                          Page{zorbel::FormatCustomDateTime, "M/D/YYYY", "9/26/2008"}}) {
        // Nothing closes the dialog between the passes: opening another page while it is up has to
        // change the code, the preview and the presets in place.
        act(p.action);
        ASSERT_TRUE(win().bounds("cfmt-modal")) << p.action;
        EXPECT_EQ(win().text("cfmt-modal-title"), "Custom Format");
        EXPECT_EQ(win().text("cfmt-code"), p.code);
        EXPECT_EQ(win().text("cfmt-preview"), p.preview) << p.action;
        // The preset's row begins with its code, and rfind from position 0 checks just that start
        // because the preview stands in the same row.
        EXPECT_EQ(win().text("cfmt-preset-0").value_or("").rfind(p.code, 0), 0u);
    }
    // A date serial: the whole part, 39717, is the day shown above as 9/26/2008, and the fraction
    // is the time of day.
    EXPECT_EQ(state().dialogs.custom_format_dialog->sample, 39717.666319);
    keys("escape");
    EXPECT_FALSE(state().dialogs.custom_format_dialog);

    type(0, 0, "0.5");
    select(Cell{0, 0}, Cell{0, 0});
    act(zorbel::FormatCustomNumber);
    click("cfmt-preset-1");
    EXPECT_EQ(state().dialogs.custom_format_dialog->code, "0");
    EXPECT_EQ(win().text("cfmt-code"), "0");
    // The preview formats the number page's sample, 1234.56, and not the selected cell's 0.5.
    // Without decimals it rounds to 1235, and as a percentage below it is multiplied by 100 to
    // 123456.0%.
    EXPECT_EQ(win().text("cfmt-preview"), "1235");
    // Typed into the input, the pattern and the preview follow at once.
    set_input(state().dialogs.custom_format_inputs.first, "0.0%");
    EXPECT_EQ(state().dialogs.custom_format_dialog->code, "0.0%");
    EXPECT_EQ(win().text("cfmt-preview"), "123456.0%");
    click("cfmt-ok");
    EXPECT_FALSE(state().dialogs.custom_format_dialog);
    const sheetcore::Style style = sheet_handle().update(app, [](DataTable& t, ui::Context<DataTable>&) { return t.cell_style(0, 0); });
    // A cell's style holds a key to its number format, so the code itself is looked up in the
    // sheet's style table.
    EXPECT_EQ(*sheet().format.style_sheet->number_format(style.number_format), "0.0%");
    EXPECT_EQ(sheet().styled_cell(0, 0), "50.0%");
}

// Every currency preset shows its currency in the preview beside it and in
// the cells it is applied to.
TEST_F(SheetDialogs, CustomFormatCurrencyPresetsShowTheirCurrency) {
    type(0, 0, "-1234.5");
    select(Cell{0, 0}, Cell{0, 0});
    act(zorbel::FormatCustomCurrency);
    // The euro sign is written as its UTF-8 bytes in a literal of its own. A hex escape takes in
    // as many hex digits as follow, so "\xAC1" would swallow the 1 of the amount.
    const char* previews[] = {"$1,234.56", "$1,235", "\xE2\x82\xAC" "1,234.56"};
    for (size_t i = 0; i < std::size(previews); ++i) {
        const std::string row = win().text("cfmt-preset-" + std::to_string(i)).value_or("");
        EXPECT_NE(row.find(previews[i]), std::string::npos) << row;
    }
    click("cfmt-preset-2");
    EXPECT_EQ(win().text("cfmt-preview"), "\xE2\x82\xAC" "1,234.56");
    click("cfmt-ok");
    // The minus sign goes before the currency sign, and the cell's own value is shown with two
    // decimals.
    EXPECT_EQ(sheet().styled_cell(0, 0), "-\xE2\x82\xAC" "1,234.50");
}

TEST_F(SheetDialogs, CustomFormatMovesByItsTitleRowAndKeepsItsPlace) {
    act(zorbel::FormatCustomNumber);
    const ui::Bounds before = bounds("cfmt-modal");
    const ui::Bounds bar = bounds("cfmt-modal-title-bar");
    // A point on the title row, 150 px from its left end and halfway down. Later positions are
    // given relative to it, so the card's shift can be read straight from the numbers.
    const ui::Point grab{bar.origin.x + 150, bar.origin.y + bar.size.height / 2};
    press(grab);
    move_to({grab.x + 20, grab.y + 10});
    // The card must end up 45 px left of where it started. Adding this offset to the place reached
    // by the move before would give 20 - 45 = -25.
    move_to({grab.x - 45, grab.y + 30});
    EXPECT_EQ(bounds("cfmt-modal").origin.x, before.origin.x - 45) << "each move from the press, not the last move";
    EXPECT_EQ(bounds("cfmt-modal").origin.y, before.origin.y + 30);
    // The release of another button in the middle of the drag must not end it; the next move still
    // carries the card to -60.
    release({grab.x - 45, grab.y + 30}, ui::MouseButton::Right);
    move_to({grab.x - 60, grab.y + 40});
    EXPECT_EQ(bounds("cfmt-modal").origin.x, before.origin.x - 60) << "a right release ends no drag";
    release({grab.x - 60, grab.y + 40});
    EXPECT_FALSE(state().dialogs.custom_format_drag);
    // A move far away with no button held leaves the card at its last dragged place.
    move_to({grab.x + 200, grab.y + 200});
    EXPECT_EQ(bounds("cfmt-modal").origin.x, before.origin.x - 60) << "the drag ended with the release";
    EXPECT_EQ(bounds("cfmt-modal").origin.y, before.origin.y + 40);
    EXPECT_EQ(bounds("cfmt-modal").size.width, before.size.width);

    // Another page, and the dialog opened again, come up where it was left.
    click("cfmt-page-1");
    EXPECT_EQ(win().text("cfmt-code"), "$#,##0.00");
    EXPECT_EQ(bounds("cfmt-modal").origin.x, before.origin.x - 60);
    keys("escape");
    ASSERT_FALSE(win().bounds("cfmt-modal"));
    // The place outlives the closed dialog and does not depend on which page it is opened on.
    act(zorbel::FormatCustomDateTime);
    EXPECT_EQ(bounds("cfmt-modal").origin.x, before.origin.x - 60);
    EXPECT_EQ(bounds("cfmt-modal").origin.y, before.origin.y + 40);
    // The moved card still answers its keys and buttons.
    click("cfmt-cancel");
    EXPECT_FALSE(state().dialogs.custom_format_dialog);
}

// A code the formatter cannot read whole would make the cells show a piece
// of the code instead of their values: Apply says so and keeps the dialog,
// with the cells as they were. Quotes, brackets and escapes that are closed
// are codes like any other.
TEST_F(SheetDialogs, CustomFormatRefusesACodeThatDoesNotClose) {
    type(0, 0, "1234.56");
    struct Case {
        const char* code;
        const char* message;  // none: applied
        const char* shown;
    };
    // The first four are refused: a quote left open, a bracket left open, a quote open after a
    // number, and five sections. In the others the special characters are quoted or escaped, so
    // "[x; " is shown as it stands and adds no section, or they close properly, as the colour
    // names do.
    const Case cases[] = {
        {"0.00\"", "Custom Format: a quoted text in the code is not closed.", nullptr},
        {"[Red", "Custom Format: a \"[\" in the code is not closed.", nullptr},
        {"0.00 \"kg", "Custom Format: a quoted text in the code is not closed.", nullptr},
        {"0;0;0;0;0", "Custom Format: a code has at most four sections, separated by \";\".", nullptr},
        {"\"[x; \"0.0", nullptr, "[x; 1234.6"},
        {"\\[0\\]", nullptr, "[1235]"},
        {"[Red]0.00;[Blue]-0.00", nullptr, "1234.56"},
    };
    for (const Case& c : cases) {
        // Two cases share a message and the accepted ones expect no card, so a card left from the
        // pass before would mislead both checks.
        clear_cards();
        select(Cell{0, 0}, Cell{0, 0});
        act(zorbel::FormatCustomNumber);
        set_input(state().dialogs.custom_format_inputs.first, c.code);
        click("cfmt-ok");
        if (c.message) {
            EXPECT_EQ(card(), c.message) << c.code;
            EXPECT_TRUE(state().dialogs.custom_format_dialog) << c.code;
            EXPECT_EQ(sheet().styled_cell(0, 0), "1234.56") << c.code;
            keys("escape");
        } else {
            EXPECT_EQ(card(), "") << c.code;
            EXPECT_FALSE(state().dialogs.custom_format_dialog) << c.code;
            EXPECT_EQ(sheet().styled_cell(0, 0), c.shown) << c.code;
            // An accepted code stays on the cell. Going back to General lets a refused code be
            // placed anywhere in the list and still find the cell showing 1234.56.
            edit([](DataTable& t) {
                t.apply_style_to_selection(sheetcore::StyleChange::with_text(
                    sheetcore::StyleChange::Kind::NumberFormat, std::make_shared<const std::string>("General")));
            });
        }
    }
}

// --- Data Validation ---------------------------------------------------------------

TEST_F(SheetDialogs, ValidationRuleRejectsWarnsPrefillsReplacesAndIsRemoved) {
    select(Cell{0, 0}, Cell{0, 0});
    act(zorbel::DataValidationModal);
    ASSERT_TRUE(win().bounds("dv-modal"));
    for (const char* label : {"Allow", "Show dropdown", "Reject input", "Show warning", "Remove validation", "Cancel", "Apply"})
        EXPECT_NE(win().text("dv-modal").value_or("").find(label), std::string::npos) << label;
    click("dv-allow-1");
    EXPECT_TRUE(win().bounds("dv-value2"));
    // An empty first value keeps the dialog.
    click("dv-ok");
    EXPECT_EQ(card(), "Enter a value.");
    ASSERT_TRUE(state().dialogs.validation_dialog);
    // The default condition takes two values, so one filled field is not enough and Apply asks
    // again.
    set_input(state().dialogs.validation_inputs.first, "1");
    click("dv-ok");
    EXPECT_EQ(card(), "Enter a value.");
    set_input(state().dialogs.validation_inputs.second, "10");
    click("dv-ok");
    EXPECT_FALSE(state().dialogs.validation_dialog);
    const auto& rules = *datatable::editing_state(sheet()).validation.rules;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].kind, "whole");
    EXPECT_EQ(rules[0].operator_, "between");
    EXPECT_EQ(rules[0].error_style, "stop");
    // Holds the refusal's message, or nothing if the text was accepted. enter_cell_text is called
    // directly because type() would fail the test on a refusal.
    std::optional<std::string> refused;
    edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 0, 0, "11"); });
    // 11 lies outside 1 to 10 and the style is "stop", so the entry is turned away and the cell
    // stays empty.
    EXPECT_TRUE(refused);
    EXPECT_EQ(text(0, 0), "");

    // Reopened on the cell: the rule prefilled; Show warning replaces it.
    act(zorbel::DataValidationModal);
    ASSERT_TRUE(state().dialogs.validation_dialog);
    EXPECT_TRUE(state().dialogs.validation_dialog->editing_existing);
    EXPECT_EQ(win().text("dv-value1"), "1");
    EXPECT_EQ(win().text("dv-value2"), "10");
    click("dv-warn");
    keys("enter");
    // Applying to a cell that has a rule replaces the rule. A second one added beside it would
    // leave the refusing rule in force.
    ASSERT_EQ(datatable::editing_state(sheet()).validation.rules->size(), 1u);
    EXPECT_EQ(datatable::editing_state(sheet()).validation.rules->at(0).error_style, "warning");
    edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 0, 0, "11"); });
    EXPECT_FALSE(refused);
    EXPECT_EQ(text(0, 0), "11");
    // A warning accepts the value and records the cell as flagged, which is the one trace of the
    // broken rule.
    EXPECT_TRUE(datatable::editing_state(sheet()).validation.flagged->count(Cell{0, 0}));

    const size_t depth = undo_depth();
    act(zorbel::DataValidationModal);
    click("dv-remove");
    EXPECT_FALSE(state().dialogs.validation_dialog);
    EXPECT_EQ(card(), "Validation removed.");
    EXPECT_TRUE(datatable::editing_state(sheet()).validation.rules->empty());
    EXPECT_EQ(undo_depth(), depth + 1);
    // Removing where there is nothing to remove gives its own message and adds no undo step, so
    // Undo is not spent on a change that did nothing.
    act(zorbel::DataValidationModal);
    click("dv-remove");
    EXPECT_EQ(card(), "No validation rules in the selection.");
    EXPECT_EQ(undo_depth(), depth + 1);
}

// Bounds are read when Apply is pressed: one that can never be read, or a
// range upside down, would make a rule that passes every value (or none)
// while the dialog closed as if it had worked.
TEST_F(SheetDialogs, ValidationApplyRefusesBoundsThatDoNotRead) {
    // The numbers pick the kind and condition buttons by position. An empty second value marks a
    // condition for which the second field is not filled in.
    struct Case {
        int allow;
        int condition;
        const char* first;
        const char* second;
        const char* message;
    };
    // Some bounds cannot be read as the chosen kind, some formulas give an error when worked out,
    // and some pairs are upside down, such as 10 to 1. The message quotes what was typed, or names
    // both ends.
    const Case cases[] = {
        {1, 0, "1", "=NOSUCHFUNCTION(1)", "Data Validation: \"=NOSUCHFUNCTION(1)\" gives #NAME?."},
        {1, 0, "10", "1", "Data Validation: the minimum 10 is greater than the maximum 1."},
        {2, 1, "5.5", "-2", "Data Validation: the minimum 5.5 is greater than the maximum -2."},
        {3, 6, "2024-13-45", "", "Data Validation: \"2024-13-45\" is not a date."},
        {3, 0, "2024-03-01", "2024-02-01",
         "Data Validation: the minimum 2024-03-01 is greater than the maximum 2024-02-01."},
        {2, 4, "inf", "", "Data Validation: \"inf\" is not a number."},
        {4, 5, "=1/0", "", "Data Validation: \"=1/0\" gives #DIV/0!."},
    };
    for (const Case& c : cases) {
        clear_cards();
        select(Cell{0, 0}, Cell{0, 0});
        act(zorbel::DataValidationModal);
        click("dv-allow-" + std::to_string(c.allow));
        click("dv-cond-" + std::to_string(c.condition));
        set_input(state().dialogs.validation_inputs.first, c.first);
        // set_input insists that the input exists, so the second field is left alone when the case
        // has no value for it.
        if (*c.second) set_input(state().dialogs.validation_inputs.second, c.second);
        click("dv-ok");
        EXPECT_EQ(card(), c.message) << c.first << " " << c.second;
        EXPECT_TRUE(state().dialogs.validation_dialog) << "the dialog stays with what was typed";
        EXPECT_TRUE(datatable::editing_state(sheet()).validation.rules->empty()) << c.first;
        // Nothing in this loop has changed the sheet, so the depth can be compared with zero
        // itself.
        EXPECT_EQ(undo_depth(), 0u);
        keys("escape");
    }

    // A word is no number: read as a formula it is an error.
    clear_cards();
    act(zorbel::DataValidationModal);
    click("dv-allow-1");
    set_input(state().dialogs.validation_inputs.first, "1");
    set_input(state().dialogs.validation_inputs.second, "ten");
    click("dv-ok");
    // Checks the start of the message, up to the "#", and leaves open which error the word gives.
    EXPECT_EQ(card().rfind("Data Validation: \"ten\" gives #", 0), 0u) << card();
    EXPECT_TRUE(datatable::editing_state(sheet()).validation.rules->empty());
    keys("escape");

    // A formula bound over a cell is read when a value is typed: B1 holds
    // the maximum, and a bare reference, as workbooks store it, is one too.
    type(0, 1, "10");
    type(1, 1, "3");
    // B2 gives the minimum 3 and B1 the maximum 10. The second pass writes the maximum without
    // "=", and must behave the same as the first.
    for (const char* maximum : {"=B1", "$B$1"}) {
        select(Cell{0, 0}, Cell{0, 0});
        act(zorbel::DataValidationModal);
        click("dv-allow-1");
        set_input(state().dialogs.validation_inputs.first, "=B2");
        set_input(state().dialogs.validation_inputs.second, maximum);
        click("dv-ok");
        EXPECT_FALSE(state().dialogs.validation_dialog) << maximum;
        std::optional<std::string> refused;
        edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 0, 0, "11"); });
        // The message names the values found in the cells, 3 and 10, not the references that were
        // typed.
        EXPECT_EQ(refused, "Value must be a whole number between 3 and 10.") << maximum;
        edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 0, 0, "7"); });
        EXPECT_FALSE(refused) << maximum;
    }
}

// A rule opened in the dialog from any of its cells comes up as itself:
// time and custom rules (which workbooks and the assistant make) keep their
// kind, and formulas written for the rule's first cell read as written for
// the cell the dialog opened from, which Apply writes them for.
TEST_F(SheetDialogs, ValidationDialogEditsARuleAsItStands) {
    type(2, 3, "10");  // D3, the bound of C3
    // Rules are placed on the sheet directly, as a loaded workbook would bring them: A1:A10,
    // B1:B10 and C1:C10, with formulas written for the first cell of each range.
    edit([&](DataTable& t) {
        datatable::ValidationRule custom;
        custom.range = formula::CellRange{0, 0, 9, 0};
        custom.kind = "custom";
        custom.formula1 = "ISNUMBER(A1)";
        custom.error_style = "stop";
        datatable::ValidationRule time;
        time.range = formula::CellRange{0, 1, 9, 1};
        time.kind = "time";
        time.operator_ = "lessThan";
        time.formula1 = "12:00";
        time.error_style = "stop";
        datatable::ValidationRule below_right;
        below_right.range = formula::CellRange{0, 2, 9, 2};
        below_right.kind = "whole";
        below_right.operator_ = "lessThanOrEqual";
        below_right.formula1 = "=D1";
        below_right.error_style = "stop";
        datatable::set_validation_rules(t, {custom, time, below_right});
    });
    struct Case {
        uint64_t col;
        ValidationAllow allow;
        const char* kind;
        const char* shown;
        const char* bad;
        const char* good;
    };
    // The dialog opens from row 3, two rows below the first cell, so ISNUMBER(A1) reads as
    // ISNUMBER(A3) and =D1 as =D3. The time 12:00 has no reference to move. The bad values break
    // the rule there: "abc" is no number, 13:30 is not before 12:00, and 11 is more than the 10 in
    // D3.
    const Case cases[] = {
        {0, ValidationAllow::Custom, "custom", "ISNUMBER(A3)", "abc", "5"},
        {1, ValidationAllow::Time, "time", "12:00", "13:30", "11:15"},
        {2, ValidationAllow::WholeNumber, "whole", "=D3", "11", "9"},
    };
    for (const Case& c : cases) {
        select(Cell{2, c.col}, Cell{2, c.col});
        act(zorbel::DataValidationModal);
        ASSERT_TRUE(state().dialogs.validation_dialog);
        EXPECT_EQ(state().dialogs.validation_dialog->allow, c.allow) << c.kind;
        EXPECT_EQ(win().text("dv-value1"), c.shown);
        // Only the style changes: from refusing to warning.
        click("dv-warn");
        click("dv-ok");
        ASSERT_FALSE(state().dialogs.validation_dialog) << card();
        const datatable::ValidationRule* rule = datatable::rule_of_cell(sheet(), 2, c.col);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->kind, c.kind);
        // Apply writes the rule for the selected cell, so its formula is stored as the dialog
        // showed it.
        EXPECT_EQ(rule->formula1, c.shown);
        EXPECT_EQ(rule->error_style, "warning");
        std::optional<std::string> refused;
        edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 2, c.col, c.bad); });
        EXPECT_FALSE(refused) << "a warning lets it in";
        EXPECT_TRUE(datatable::editing_state(sheet()).validation.flagged->count(Cell{2, c.col})) << c.kind << " " << c.bad;
        // A value that satisfies the rule takes the cell off the flagged list again, so flags
        // follow the latest entry.
        edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 2, c.col, c.good); });
        EXPECT_FALSE(datatable::editing_state(sheet()).validation.flagged->count(Cell{2, c.col})) << c.kind << " " << c.good;
    }

    // A custom rule made in the dialog: its formula is written for the
    // range's first cell and moves with each cell.
    select(Cell{0, 3}, Cell{4, 3});
    act(zorbel::DataValidationModal);
    click("dv-allow-6");
    EXPECT_FALSE(win().bounds("dv-cond-0")) << "a formula has no condition";
    EXPECT_FALSE(win().bounds("dv-value2"));
    set_input(state().dialogs.validation_inputs.first, "=D1>C1");
    click("dv-ok");
    ASSERT_FALSE(state().dialogs.validation_dialog);
    // In D4 the formula reads as D4>C4. With 50 in C4, 40 is refused and 60 goes in.
    type(3, 2, "50");
    std::optional<std::string> refused;
    edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 3, 3, "40"); });
    EXPECT_EQ(refused, "Value does not satisfy the cell's validation rule.");
    edit([&](DataTable& t) { refused = datatable::enter_cell_text(t, 3, 3, "60"); });
    EXPECT_FALSE(refused);
    EXPECT_EQ(text(3, 3), "60");
}

// --- the frame -----------------------------------------------------------------------

TEST_F(SheetDialogs, OneDialogAtATimeOverABackdropThatTakesThePointer) {
    struct Opener {
        const char* action;
        const char* id;
    };
    const Opener openers[] = {{zorbel::DataTextToColumns, "t2c-modal"},
                              {zorbel::DataConditionalFormattingGreaterThan, "cfq-modal"},
                              {zorbel::FormatCustomNumber, "cfmt-modal"},
                              {zorbel::DataValidationModal, "dv-modal"}};
    for (const Opener& o : openers) {
        act(o.action);
        // Both references point into the same array, so comparing their addresses tells whether
        // they are the same entry. The dialogs are opened one over another without Escape, so the
        // one before must have closed by itself.
        for (const Opener& other : openers) EXPECT_EQ(win().bounds(other.id).has_value(), &other == &o) << o.id << " " << other.id;
        const ui::Bounds backdrop = bounds(std::string(o.id) + "-backdrop");
        EXPECT_FLOAT_EQ(backdrop.origin.x, 0);
        EXPECT_FLOAT_EQ(backdrop.origin.y, 0);
        EXPECT_FLOAT_EQ(backdrop.size.width, 1280);
        EXPECT_FLOAT_EQ(backdrop.size.height, 800);
    }
    // A press on the dimmed grid reaches no cell.
    select(Cell{0, 0}, Cell{0, 0});
    // The validation dialog, opened last, is still up. The cell is drawn beneath it and so has
    // bounds to aim at.
    const ui::Bounds far_cell = bounds(cell_id(20, 1));
    click_at({far_cell.origin.x + 5, far_cell.origin.y + 5});
    EXPECT_EQ(sheet().view.cursor, (Cell{0, 0}));
    EXPECT_TRUE(state().dialogs.validation_dialog);
    keys("escape");
    EXPECT_FALSE(state().dialogs.validation_dialog);
    // The same click at the same point now moves the cursor, which shows that it was the backdrop
    // that held it back before.
    click_at({far_cell.origin.x + 5, far_cell.origin.y + 5});
    EXPECT_EQ(sheet().view.cursor, (Cell{20, 1}));
}

// The size modals are dialogs like the four data dialogs: opening one of
// them closes any other, so that one card holds the keys and nothing typed
// reaches the sheet beneath it. (A key bound to an opener by the user can
// open one while another is up.)
TEST_F(SheetDialogs, TheSizeModalsAndTheDataDialogsAreOneAtATime) {
    struct Opener {
        const char* action;
        const char* id;
    };
    // The size modals alternate with the data dialogs so that both directions are tried, and the
    // last two entries open the same modal twice, which must leave it open.
    const Opener openers[] = {{zorbel::DataValidationModal, "dv-modal"},
                              {zorbel::FormatColWidth, "cw-modal"},
                              {zorbel::FormatCustomNumber, "cfmt-modal"},
                              {zorbel::FormatRowHeight, "rh-modal"},
                              {zorbel::DataTextToColumns, "t2c-modal"},
                              {zorbel::FormatColWidth, "cw-modal"},
                              {zorbel::DataConditionalFormattingGreaterThan, "cfq-modal"},
                              {zorbel::FormatRowHeight, "rh-modal"},
                              {zorbel::FormatRowHeight, "rh-modal"}};
    type(0, 0, "1");
    cursor_at(0, 0);
    for (const Opener& o : openers) {
        act(o.action);
        // Compares ids and not addresses, because some dialogs are listed more than once and each
        // of their entries must agree.
        for (const Opener& other : openers)
            EXPECT_EQ(win().bounds(other.id).has_value(), std::string(other.id) == o.id) << o.id << " " << other.id;
    }
    // The keys are the open card's: typed into its field, not into A1.
    keys("backspace backspace 3 0");
    EXPECT_EQ(state().size_dialogs.row_height_input->read().text(), "30");
    keys("escape");
    EXPECT_FALSE(win().bounds("rh-modal"));
    // A letter typed on the grid starts an edit of A1. The Escape after it drops that edit, so the
    // "1" is still there at the end.
    keys("x");
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Editing) << "the grid has the keys again";
    keys("escape");
    EXPECT_EQ(text(0, 0), "1");
}

TEST_F(SheetDialogs, ManageRulesAnswersWithACardEachTime) {
    clear_cards();
    act(zorbel::DataConditionalFormattingManageRules);
    act(zorbel::DataConditionalFormattingManageRules);
    // Two identical messages make two cards; they are not merged into one.
    ASSERT_EQ(state().notices.notifications.size(), 2u);
    for (const auto& n : state().notices.notifications) {
        EXPECT_EQ(n.message, "Manage Rules panel coming soon. Use Highlight Cells / Top/Bottom / Clear Rules submenus.");
        EXPECT_EQ(n.kind, NotificationKind::Info);
    }
    // Moves the test's clock past the life of the cards without waiting. Both must have gone by
    // the next frame.
    dispatcher->advance_clock(3100ms);
    draw();
    EXPECT_TRUE(state().notices.notifications.empty());
}

}  // namespace
}  // namespace vantorix
