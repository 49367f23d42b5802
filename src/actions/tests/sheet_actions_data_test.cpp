// The Data menu's actions and its conditional formatting items dispatched
// through the root element of a window on the active sheet, over texts
// typed through the commit path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/conditional/conditional_format.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/dataview_fixture.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/actions/sheet_actions_data.h"
#include "src/tests/app_fixture.h"
#include "src/tests/sheet_action_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;

// Cards are compared by their whole text, so rewording this message in the actions means rewording
// it here too.
constexpr const char* kSheetActionsDataTestViewOnly =
    "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.";
constexpr const char* kFileBacked =
    "Remove Duplicates is not supported on file-backed datasets; load into memory first.";

// Tests change the sheet through edit() and dispatch a menu item with act(), then read the result
// back through sheet() and state(). Rows and columns are zero-based here while formulas and
// comments use sheet names: Cell{1, 1} is B2, and Cell{8, 3} is D9.
class DataActions : public testing::SheetActionFixture {
protected:
    // Typed and committed, as the user enters it, and recalculated.
    void type(uint64_t row, uint64_t col, std::string text) {
        // A failed ASSERT inside this lambda returns from the lambda only: the failure is
        // recorded, but the calling test goes on with the cell unwritten. A false result from
        // enter_cell_text is the success case.
        edit([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text))); });
    }
    // An empty text leaves its cell untouched instead of committing an empty entry, so gaps add no
    // undo step. With first_row 1, {"a,b", "", "c,d"} writes rows 1 and 3 and skips row 2.
    void type_column(uint64_t col, uint64_t first_row, const std::vector<std::string>& texts) {
        for (size_t i = 0; i < texts.size(); ++i)
            if (!texts[i].empty()) type(first_row + i, col, texts[i]);
    }
    // The two corners may come in either order. Some tests put the cursor above the anchor on
    // purpose, to check that the actions sort the corners themselves.
    void select(Cell anchor, Cell cursor) {
        edit([&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    }
    void select(Cell cell) { select(cell, cell); }
    // Clears both ends. This is a different state from select(cell), where anchor and cursor are
    // the same cell, and several actions treat the two differently.
    void unselect() {
        edit([](DataTable& t) {
            t.view.cursor.reset();
            t.view.selection_anchor.reset();
        });
    }
    // Returns the text as entered, so a formula comes back as its source, such as "=B3*2"; shown()
    // gives its result. A cell without an entry reads as an empty string.
    std::string input(uint64_t row, uint64_t col) const {
        auto it = sheet().content.cell_texts->find(Cell{row, col});
        return it == sheet().content.cell_texts->end() ? std::string() : it->second;
    }
    // Counts from row 0, so frozen headings and leading gaps are part of the result.
    std::vector<std::string> column(uint64_t col, uint64_t rows) const {
        std::vector<std::string> out;
        for (uint64_t r = 0; r < rows; ++r) out.push_back(input(r, col));
        return out;
    }
    std::string shown(uint64_t row, uint64_t col) const { return sheet().styled_cell(row, col); }
    // Tests take this before an action and compare afterwards: depth + 1 means the whole action
    // undoes in one go, an equal depth means it recorded nothing.
    size_t undo_depth() const { return sheet().history.undo_stack.size(); }
    std::vector<std::string> cards() const {
        std::vector<std::string> out;
        for (const auto& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    std::string last_card() const { return cards().empty() ? std::string() : cards().back(); }
    // Needs at least one card, since back() on an empty list is undefined; last_card() handles the
    // empty case, this one does not.
    NotificationKind last_kind() const { return state().notices.notifications.back().kind; }
    // Needed before comparing the full cards() list, and before expecting a message that an
    // earlier action may already have left behind.
    void clear_cards() {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    }
    // Installs a new rule list in the order given, with the caller's ids. Each rule matches values
    // greater than 0, so a cell holding 5 inside a range is painted. Ranges read first row, first
    // column, last row, last column, all inclusive.
    void set_rules(std::vector<std::pair<uint32_t, formula::CellRange>> ranges) {
        datatable::ConditionalRules rules;
        for (const auto& [id, range] : ranges) {
            datatable::ConditionalRule r;
            r.id = id;
            r.range = range;
            r.condition.kind = datatable::Condition::GreaterThan;
            r.condition.value = 0;
            rules.push_back(r);
        }
        edit([&](DataTable& t) { t.install_conditional_rules(std::make_shared<datatable::ConditionalRules>(rules)); });
    }
    void merge(sheetcore::MergeRange range) {
        edit([&](DataTable& t) {
            // The map is copied, extended and swapped in rather than changed in place, so anything
            // still holding the old pointer keeps seeing the old merges.
            auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
            merges->add(range);
            t.format.merges = merges;
        });
    }
    // Ids come in stored order, not sorted, which lets a test see whether undo restores the order
    // as well as the rules.
    std::vector<uint32_t> rule_ids() const {
        std::vector<uint32_t> ids;
        for (const auto& r : *sheet().conditional.conditional_rules) ids.push_back(r.id);
        return ids;
    }
};

// --- Sort Z → A ------------------------------------------------------------------------

TEST_F(DataActions, SortDescendingTakesTheSelectionsLeftColumnAsOneStep) {
    // B2:B9 numbers, C and D follow their rows; a formula reads B2.
    const std::vector<std::string> b = {"5", "12", "-3", "7", "0.5", "40", "7", "2"};
    // Fills rows 2 to 9. The C text is derived from the B text, so a row that was torn apart by
    // the sort shows up as a mismatch.
    for (uint64_t i = 0; i < b.size(); ++i) {
        type(1 + i, 1, b[i]);
        type(1 + i, 2, "c" + b[i]);
        type(1 + i, 3, "d" + std::to_string(i));
    }
    type(0, 5, "=B2*2");
    select(Cell{1, 1}, Cell{8, 3});
    const size_t depth = undo_depth();
    act(zorbel::DataSortDesc);
    // Skips rows with nothing in B, because row 1 has only the formula in F1 and the test does not
    // fix where that row ends up. The expected order is numeric: as texts, "7" would come before
    // "40".
    std::vector<std::string> sorted;
    for (uint64_t r = 0; r < 9; ++r)
        if (!input(r, 1).empty()) sorted.push_back(input(r, 1));
    EXPECT_EQ(sorted, (std::vector<std::string>{"40", "12", "7", "7", "5", "2", "0.5", "-3"}));
    // Each row moved whole: C keeps its B.
    for (uint64_t r = 0; r < 9; ++r)
        if (!input(r, 1).empty()) {
            EXPECT_EQ(input(r, 2), "c" + input(r, 1)) << r;
        }
    EXPECT_EQ(undo_depth(), depth + 1);
    EXPECT_EQ(sheet().history.undo_stack.back().kind, datatable::HistoryKind::Sort);
    EXPECT_TRUE(cards().empty());
    // Calls undo on the table directly instead of dispatching the action, then drains the
    // dispatcher so that pending work is done before the cells are read.
    sheet_handle().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.undo(); });
    dispatcher->run_until_parked();
    EXPECT_EQ(column(1, 9), (std::vector<std::string>{"", "5", "12", "-3", "7", "0.5", "40", "7", "2"}));
    // B2 holds 5 again, so =B2*2 must show 10; restoring the texts without recalculating would
    // leave a stale value here.
    EXPECT_EQ(shown(0, 5), "10");

    // Without a selection nothing happens and nothing is said.
    unselect();
    const size_t now = undo_depth();
    act(zorbel::DataSortDesc);
    EXPECT_EQ(undo_depth(), now);
    EXPECT_TRUE(cards().empty());

    // A view-only sheet keeps its order with the view-only card.
    edit([](DataTable& t) { t.edit.view_only = true; });
    // The undo above put 5 back in B2. A sort that went through would bring larger numbers to the
    // top, so finding 5 here proves the order was kept.
    select(Cell{1, 1}, Cell{8, 3});
    act(zorbel::DataSortDesc);
    EXPECT_EQ(input(1, 1), "5");
    EXPECT_EQ(last_card(), kSheetActionsDataTestViewOnly);
}

// A column of formulas sorts by what the cells show: numbers by value, a
// text result among the texts (first, largest first), and each formula
// still reads its own row after the move.
TEST_F(DataActions, SortDescendingOrdersFormulasByTheirResults) {
    const std::vector<std::string> b = {"3", "1", "4", "2", "9"};
    for (uint64_t i = 0; i < b.size(); ++i) {
        type(i, 1, b[i]);
        type(i, 2, "r" + std::to_string(i + 1));
        // Rows 1 to 4 compute 30, 10, 40 and 20, and row 5 gives the text n9. Column C tags each
        // row with its original number so that its path through the sort can be followed.
        type(i, 0, i == 4 ? "=\"n\"&B5" : "=B" + std::to_string(i + 1) + "*10");
    }
    type(5, 0, "=\"10\"");  // a text that looks like a number stays a text
    type(5, 2, "r6");
    select(Cell{0, 0});
    act(zorbel::DataSortDesc);
    std::vector<std::string> shown_a, rows;
    for (uint64_t r = 0; r < 6; ++r) {
        shown_a.push_back(shown(r, 0));
        rows.push_back(input(r, 2));
    }
    // Two cells show 10: the text from r6, placed among the texts, and the number from r2, placed
    // last. The tags in C tell them apart. r1 moves from row 1 to row 4 and still shows 30, so its
    // formula must now read B4, where its 3 went.
    EXPECT_EQ(shown_a, (std::vector<std::string>{"n9", "10", "40", "30", "20", "10"}));
    EXPECT_EQ(rows, (std::vector<std::string>{"r5", "r6", "r3", "r1", "r4", "r2"}));
    EXPECT_EQ(input(2, 0), "=B3*10");

    // Back to the typed order first, so the ascending sort does not start from rows that are
    // already sorted. The result is the exact reverse: numbers 10 to 40, then the texts "10" and
    // "n9".
    act(zorbel::UndoAction);
    act(zorbel::DataSortAsc);
    rows.clear();
    for (uint64_t r = 0; r < 6; ++r) rows.push_back(input(r, 2));
    EXPECT_EQ(rows, (std::vector<std::string>{"r2", "r4", "r1", "r3", "r6", "r5"}));
}

// The rows frozen at the top hold the headings: a sort either way leaves
// them where they are and orders the rows below.
TEST_F(DataActions, SortingLeavesTheFrozenHeadingRowInPlace) {
    type(0, 0, "Name");
    type(0, 1, "Score");
    const std::vector<std::string> names = {"ann", "bob", "cy"}, scores = {"5", "9", "7"};
    for (uint64_t i = 0; i < 3; ++i) {
        type(i + 1, 0, names[i]);
        type(i + 1, 1, scores[i]);
    }
    // One frozen row and no frozen columns. Without it the text "Score" would sort after the
    // numbers in the ascending case and end up at the bottom.
    edit([](DataTable& t) { t.apply_freeze(1, 0); });
    select(Cell{1, 1});
    act(zorbel::DataSortAsc);
    // Sorted by score, since the selection is in column B: ann 5, cy 7, bob 9. The second sort
    // selects column A and so orders by name.
    EXPECT_EQ(column(0, 4), (std::vector<std::string>{"Name", "ann", "cy", "bob"}));
    act(zorbel::UndoAction);
    select(Cell{2, 0});
    act(zorbel::DataSortDesc);
    EXPECT_EQ(column(0, 4), (std::vector<std::string>{"Name", "cy", "bob", "ann"}));
    EXPECT_EQ(column(1, 4), (std::vector<std::string>{"Score", "7", "9", "5"}));
}

// --- Remove Duplicates -----------------------------------------------------------------

TEST_F(DataActions, RemoveDuplicatesKeepsFirstOccurrencesAndOneUndoRestoresBoth) {
    type_column(0, 0, {"A", "B", "A", "C", "B"});
    // A formula in a row of its own (D7) counts the column.
    type(6, 3, "=COUNTA(A1:A6)");
    // Checks the starting count, so that the 3 after the removal is known to come from a
    // recalculation. Row 6 is empty but stands alone between data rows, so it has no duplicate.
    ASSERT_EQ(shown(6, 3), "5");
    const size_t depth = undo_depth();
    select(Cell{0, 0});  // one cell counts as no selection
    act(zorbel::DataRemoveDuplicates);
    EXPECT_EQ(column(0, 5), (std::vector<std::string>{"A", "B", "C", "", ""}));
    EXPECT_EQ(last_card(), "Removed 2 duplicate row(s) (kept first occurrence).");
    EXPECT_EQ(last_kind(), NotificationKind::Info);
    // An ASSERT rather than an EXPECT, because the next line reads the top of the undo stack.
    ASSERT_EQ(undo_depth(), depth + 1);
    EXPECT_EQ(sheet().history.undo_stack.back().kind, datatable::HistoryKind::DeleteRows);
    // Rows 3 and 5 are deleted as whole rows, so the formula moves up from D7 to D5 and its range
    // shrinks by two rows, from A1:A6 to A1:A4.
    EXPECT_EQ(input(4, 3), "=COUNTA(A1:A4)");
    EXPECT_EQ(shown(4, 3), "3");
    act(zorbel::UndoAction);
    EXPECT_EQ(column(0, 5), (std::vector<std::string>{"A", "B", "A", "C", "B"}));
    EXPECT_EQ(shown(6, 3), "5");
}

// Runs with no selection, so the whole sheet below the frozen rows is compared. Texts match only
// when identical: "1" and "1.0" differ, as do "a" and " a". A frozen heading is left out of the
// comparison, so an "h" further down is not a duplicate of it.
TEST_F(DataActions, RemoveDuplicatesComparesExactTextsBelowTheFrozenRows) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        uint64_t frozen;
        std::string card;
    };
    const Case cases[] = {
        {"case counts", {"a", "A", "1", "1.0", " a"}, 0, "No duplicate rows found."},
        {"a repeated header", {"h", "x", "h", "y"}, 1, "No duplicate rows found."},
        {"under the header", {"h", "x", "h", "x"}, 1, "Removed 1 duplicate row(s) (kept first occurrence)."},
        {"an empty sheet", {}, 0, "No duplicate rows found."},
    };
    for (const Case& c : cases) {
        // The cases share one sheet: each starts by emptying column A and ends by lifting the
        // freeze, or the next case would compare leftovers or skip its first row.
        edit([](DataTable& t) { t.clear_column_texts(0); });
        type_column(0, 0, c.texts);
        if (c.frozen) edit([&](DataTable& t) { t.apply_freeze(c.frozen, 0); });
        // Taken after the setup edits, so only steps recorded by the action itself count.
        const size_t depth = undo_depth();
        unselect();
        clear_cards();
        act(zorbel::DataRemoveDuplicates);
        EXPECT_EQ(last_card(), c.card) << c.what;
        if (c.card == "No duplicate rows found.") {
            EXPECT_EQ(undo_depth(), depth) << c.what;
            EXPECT_EQ(column(0, c.texts.size()), c.texts) << c.what;
        }
        if (c.frozen) {
            EXPECT_EQ(input(0, 0), "h") << c.what;
        }
        edit([](DataTable& t) { t.apply_freeze(0, 0); });
    }
}

// Empty rows below the data (a block cleared there earlier, a selection
// reaching past the data) are no duplicates of each other; an empty row
// between data rows still is.
TEST_F(DataActions, RemoveDuplicatesCountsNoEmptyRowsBelowTheData) {
    type_column(0, 0, {"x", "y", "", "", "z"});
    // Writes A30 and clears it again, so the sheet has once had content well below z. The rows
    // between must still not count as data.
    type(29, 0, "scratch");
    select(Cell{29, 0});
    act(zorbel::ClearContents);
    unselect();
    act(zorbel::DataRemoveDuplicates);
    EXPECT_EQ(last_card(), "Removed 1 duplicate row(s) (kept first occurrence).");
    // Of the two empty rows between y and z the first is kept and the second removed, which moves
    // z from row 5 to row 4.
    EXPECT_EQ(column(0, 5), (std::vector<std::string>{"x", "y", "", "z", ""}));
    act(zorbel::UndoAction);

    // The undo brought back both gaps; filling one leaves a single empty row inside the data. The
    // selection A1:B50 then adds 45 empty rows below z, and none of them may be reported.
    type(2, 0, "w");
    select(Cell{0, 0}, Cell{49, 1});
    act(zorbel::DataRemoveDuplicates);
    EXPECT_EQ(last_card(), "No duplicate rows found.");
    EXPECT_EQ(column(0, 5), (std::vector<std::string>{"x", "y", "w", "", "z"}));
}

// A column computed row by row (=B1*2, =B2*2, ...) holds a different
// formula text on every row; rows compare by what such cells show, so two
// rows showing the same everywhere are duplicates.
TEST_F(DataActions, RemoveDuplicatesComparesFormulasByWhatTheyShow) {
    type_column(0, 0, {"k", "j", "k", "k"});
    type_column(1, 0, {"1", "2", "1", "3"});
    // The results are 2, 4, 2 and 6. Rows 1 and 3 both show k, 1, 2 although their formulas read
    // =B1*2 and =B3*2. Row 4 also starts with k but shows 3 and 6, so it stays.
    for (uint64_t r = 0; r < 4; ++r) type(r, 2, "=B" + std::to_string(r + 1) + "*2");
    unselect();
    act(zorbel::DataRemoveDuplicates);
    EXPECT_EQ(last_card(), "Removed 1 duplicate row(s) (kept first occurrence).");
    EXPECT_EQ(column(0, 4), (std::vector<std::string>{"k", "j", "k", ""}));
    EXPECT_EQ(column(1, 4), (std::vector<std::string>{"1", "2", "3", ""}));
    // The former row 4 has moved up into the freed row 3, and its formula follows its own B cell
    // from B4 to B3.
    EXPECT_EQ(input(2, 2), "=B3*2");
    EXPECT_EQ(shown(2, 2), "6");
}

TEST_F(DataActions, RemoveDuplicatesInASelectionComparesOnlyItsColumns) {
    // Rows 1 and 3 differ only in column B, which is not selected.
    type_column(0, 0, {"k", "j", "k"});
    type_column(1, 0, {"1", "2", "3"});
    type_column(2, 0, {"x", "y", "x"});
    select(Cell{0, 0}, Cell{2, 0});
    act(zorbel::DataRemoveDuplicates);
    EXPECT_EQ(last_card(), "Removed 1 duplicate row(s) (kept first occurrence).");
    // Only column A decides what is a duplicate, but the whole row goes: the 3 in B is lost
    // although it appeared once.
    EXPECT_EQ(column(1, 3), (std::vector<std::string>{"1", "2", ""}));
    // With B in the selection every row differs.
    select(Cell{0, 0}, Cell{1, 2});
    act(zorbel::DataRemoveDuplicates);
    EXPECT_EQ(last_card(), "No duplicate rows found.");
}

TEST_F(DataActions, RemoveDuplicatesRefusesViewOnlyAndFileBackedSheets) {
    type_column(0, 0, {"x", "x"});
    edit([](DataTable& t) { t.edit.view_only = true; });
    // Covers both ways the action picks its rows: first anchor and cursor on one cell, which
    // counts as no selection, then the range A1:A2. Either must end in exactly one card.
    for (Cell cursor : {Cell{0, 0}, Cell{1, 0}}) {
        select(Cell{0, 0}, cursor);
        clear_cards();
        act(zorbel::DataRemoveDuplicates);
        EXPECT_EQ(cards(), (std::vector<std::string>{kSheetActionsDataTestViewOnly}));
        EXPECT_EQ(column(0, 2), (std::vector<std::string>{"x", "x"}));
    }

    // View-only is switched off first, otherwise its card could hide the refusal that belongs to
    // file-backed data.
    edit([](DataTable& t) {
        t.edit.view_only = false;
        t.load_dataset(datatable::testing::dataset_over(datatable::testing::make_source(true), true));
    });
    const uint64_t rows = sheet().data.dataset->total_rows;
    // No selection, one cell, and a range: the same single card each time.
    const std::optional<std::pair<Cell, Cell>> selections[] = {
        std::nullopt, std::pair{Cell{2, 1}, Cell{2, 1}}, std::pair{Cell{1, 0}, Cell{5, 1}}};
    for (const auto& s : selections) {
        if (s) select(s->first, s->second);
        else unselect();
        clear_cards();
        act(zorbel::DataRemoveDuplicates);
        EXPECT_EQ(cards(), (std::vector<std::string>{kFileBacked}));
        EXPECT_EQ(last_kind(), NotificationKind::Error);
        // The stack is expected to be empty outright, not merely unchanged, even though two texts
        // were typed before the dataset was loaded.
        EXPECT_TRUE(sheet().history.undo_stack.empty());
        EXPECT_EQ(sheet().data.dataset->total_rows, rows);
    }
}

// --- Create Filter ---------------------------------------------------------------------

TEST_F(DataActions, CreateFilterFindsTheDataEndBelowItsHeaderRow) {
    type(0, 0, "name");
    type(0, 1, "n");
    type(0, 2, "note");
    // Each row from 2 to 40 has a text in just one of the three columns. Looking for the end in
    // column A alone would stop at row 2, so the search has to consider the whole row.
    for (uint64_t r = 1; r < 40; ++r) type(r, r % 3, "v" + std::to_string(r));
    type(44, 0, "later");  // row 45, past the empty row 41

    struct Case {
        const char* what;
        Cell anchor, cursor;
        uint64_t header, end;
    };
    // With one row selected, the end is the last row before the first empty one: index 39, not the
    // later text at 44. With several rows selected, the selection sets both ends, here 0 and 9
    // even though the anchor is the lower corner. Row 45 has nothing below it, so header and end
    // coincide.
    const Case cases[] = {
        {"row 1 alone", Cell{0, 0}, Cell{0, 2}, 0, 39},
        {"rows 1 to 10", Cell{9, 2}, Cell{0, 0}, 0, 9},
        {"the last row", Cell{44, 0}, Cell{44, 2}, 44, 44},
    };
    for (const Case& c : cases) {
        select(c.anchor, c.cursor);
        act(zorbel::DataCreateFilter);
        EXPECT_TRUE(sheet().filter.filter_enabled) << c.what;
        EXPECT_EQ(sheet().filter.header_row, c.header) << c.what;
        EXPECT_EQ(sheet().filter.data_end_row, c.end) << c.what;
        EXPECT_EQ(*sheet().filter.filter_cols, (std::vector<uint64_t>{0, 1, 2})) << c.what;
    }
    EXPECT_TRUE(cards().empty());
    // Three headings, 39 rows and one later text make 43 steps, so creating a filter three times
    // added none.
    EXPECT_EQ(undo_depth(), 43u);  // the typed texts only

    // Without a selection the filter stays as it was.
    unselect();
    act(zorbel::DataCreateFilter);
    EXPECT_EQ(last_card(), "Select a row to use as the filter header row, then choose Create Filter.");
    EXPECT_EQ(last_kind(), NotificationKind::Error);
    // Still the header of the last case, which shows that the refused call left the filter alone.
    EXPECT_EQ(sheet().filter.header_row, 44u);
}

// --- Text to Columns -------------------------------------------------------------------

TEST_F(DataActions, TextToColumnsTakesTheColumnBelowTheFrozenRowsOrTheSelectedRows) {
    type(0, 2, "head");
    type_column(2, 1, {"a,b", "", "c,d", "e,f", "g", "h,i", "j", "k"});  // C2..C9
    type(11, 0, "last");                                                    // row 12 is the last used
    edit([](DataTable& t) { t.apply_freeze(1, 0); });

    select(Cell{4, 2});  // C5 alone
    act(zorbel::DataTextToColumns);
    ASSERT_TRUE(state().dialogs.text_to_columns);
    // Fields not set here keep their defaults, so comparing the whole state also checks that the
    // dialog opens with default options. The checks after it pin down what those defaults are,
    // which the comparison alone would not notice.
    TextToColumnsState want;
    want.sheet = sheet_handle().id();
    want.column = 2;
    // A single selected cell stands for its column: from row 2, just below the frozen one, to row
    // 12, the last used row of the sheet, although column C ends at row 9. The preview skips the
    // empty C3 and stops after five texts, leaving out j and k.
    want.first_row = 1;
    want.last_row = 11;
    want.preview = {"a,b", "c,d", "e,f", "g", "h,i"};
    EXPECT_EQ(*state().dialogs.text_to_columns, want);
    EXPECT_EQ(state().dialogs.text_to_columns->delimiter, TextToColumnsDelimiter::Comma);
    EXPECT_EQ(state().dialogs.text_to_columns->delimiter_text, ",");
    EXPECT_FALSE(state().dialogs.text_to_columns->consecutive_as_one);
    EXPECT_TRUE(state().dialogs.text_to_columns->trim_tokens && state().dialogs.text_to_columns->respect_quotes &&
                state().dialogs.text_to_columns->overwrite_source);

    // C5:C9 takes rows 5 to 9, and replaces the open dialog.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.dialogs.text_to_columns->delimiter_text = ";"; });
    select(Cell{4, 2}, Cell{8, 2});
    act(zorbel::DataTextToColumns);
    want.first_row = 4;
    want.last_row = 8;
    want.preview = {"e,f", "g", "h,i", "j", "k"};
    EXPECT_EQ(*state().dialogs.text_to_columns, want);

    // Without a selection: column A.
    unselect();
    act(zorbel::DataTextToColumns);
    EXPECT_EQ(state().dialogs.text_to_columns->column, 0u);
    // Column A has one text, in row 12, and the empty cells above it add nothing to the preview.
    EXPECT_EQ(state().dialogs.text_to_columns->preview, (std::vector<std::string>{"last"}));
}

TEST_F(DataActions, WithoutAnActiveSheetTheDataActionsDoNothing) {
    // Sets the sheet up so that the actions would have work to do: unsorted rows, a duplicate, a
    // selection and a rule that covers it. Any action that still reached this sheet would leave a
    // trace in the checks below.
    type_column(0, 0, {"b", "a", "b"});
    select(Cell{0, 0}, Cell{2, 0});
    set_rules({{1, formula::CellRange{0, 0, 2, 0}}});
    const size_t depth = undo_depth();
    // From here on the active item is no longer the sheet, while sheet() still reads it for the
    // checks.
    add_paper();
    for (const char* name :
         {zorbel::DataSortDesc, zorbel::DataRemoveDuplicates, zorbel::DataCreateFilter, zorbel::DataTextToColumns,
          zorbel::DataConditionalFormattingEqualTo, zorbel::DataConditionalFormattingTop10,
          zorbel::DataConditionalFormattingBottom10, zorbel::DataConditionalFormattingColorScale,
          zorbel::DataConditionalFormattingDataBar, zorbel::DataConditionalFormattingClearSheet,
          zorbel::DataConditionalFormattingClearSelection, zorbel::DataConditionalFormatting})
        act(name);
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(column(0, 3), (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_FALSE(sheet().filter.filter_enabled);
    EXPECT_FALSE(state().dialogs.text_to_columns);
    EXPECT_FALSE(state().dialogs.cf_quick_kind());
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{1}));
}

// --- Conditional formatting ------------------------------------------------------------

TEST_F(DataActions, TheQuickRuleItemsOpenTheirKindReplacingAnOpenDialog) {
    const std::pair<const char*, QuickRuleKind> kinds[] = {
        {zorbel::DataConditionalFormattingEqualTo, QuickRuleKind::EqualTo},
        {zorbel::DataConditionalFormattingTop10, QuickRuleKind::Top10},
        {zorbel::DataConditionalFormattingBottom10, QuickRuleKind::Bottom10},
        {zorbel::DataConditionalFormattingColorScale, QuickRuleKind::ColorScale},
        {zorbel::DataConditionalFormattingDataBar, QuickRuleKind::DataBar},
    };
    // Anchor and cursor are opposite corners, B3 and D1. The target must come out ordered as top,
    // left, bottom, right: 0, 1, 2, 3.
    select(Cell{2, 1}, Cell{0, 3});
    // The dialog is not closed between rounds, so each item has to replace the kind left by the
    // one before.
    for (const auto& [name, kind] : kinds) {
        act(name);
        EXPECT_EQ(state().dialogs.cf_quick_kind(), kind) << name;
        EXPECT_EQ(state().dialogs.cf_quick_target(), (CellRect{0, 1, 2, 3})) << name;
    }
    // A selection cutting a merged range covers the whole range.
    merge(sheetcore::MergeRange{4, 4, 3, 2});
    select(Cell{5, 5});
    act(zorbel::DataConditionalFormattingTop10);
    EXPECT_EQ(state().dialogs.cf_quick_target(), (CellRect{4, 4, 6, 5}));
    // Without a selection: the used range below the frozen rows.
    type_column(4, 0, {"h", "1", "2", "3"});
    edit([](DataTable& t) { t.apply_freeze(1, 0); });
    unselect();
    act(zorbel::DataConditionalFormattingDataBar);
    // The rows run from below the heading to the last text, 1 to 3. The columns run from 0 to 25,
    // not just column E where the texts are.
    EXPECT_EQ(state().dialogs.cf_quick_target(), (CellRect{1, 0, 3, 25}));
    EXPECT_TRUE(cards().empty());
}

TEST_F(DataActions, ClearSheetRecordsAStepEvenWithoutRules) {
    const uint64_t counter = sheet().content.change_counter;
    const size_t depth = undo_depth();
    act(zorbel::DataConditionalFormattingClearSheet);
    EXPECT_EQ(last_card(), "Cleared all conditional rules.");
    EXPECT_EQ(last_kind(), NotificationKind::Info);
    ASSERT_EQ(undo_depth(), depth + 1);
    EXPECT_EQ(sheet().history.undo_stack.back().kind, datatable::HistoryKind::ConditionalFormats);
    // A step without any rule to remove still counts as a change: the counter rises and the sheet
    // is marked modified. Undo and redo of that step must then work on an empty list.
    EXPECT_GT(sheet().content.change_counter, counter);
    EXPECT_TRUE(sheet().edit.modified);
    act(zorbel::UndoAction);
    EXPECT_TRUE(rule_ids().empty());
    act(zorbel::RedoAction);
    EXPECT_TRUE(rule_ids().empty());

    // With rules: all go, and one undo brings them back in order.
    type(0, 0, "5");
    // The ids are deliberately out of numeric order, so a restore that sorted them would fail.
    // Rule 3 covers A1, whose 5 is greater than 0, and is the one painted() depends on.
    set_rules({{3, formula::CellRange{0, 0, 9, 0}}, {1, formula::CellRange{0, 1, 0, 1}}, {2, formula::CellRange{5, 5, 6, 6}}});
    // Fetches a fresh context on every call, so the answer reflects the rules installed at that
    // moment and not those from when the lambda was made.
    const auto painted = [&] {
        return datatable::evaluate_conditional_rules(0, 0, "5", sheet_handle().update(app, [](DataTable& t, auto&) {
            return t.conditional_context();
        }));
    };
    ASSERT_TRUE(painted());
    act(zorbel::DataConditionalFormattingClearSheet);
    EXPECT_TRUE(rule_ids().empty());
    EXPECT_FALSE(painted());
    act(zorbel::UndoAction);
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_TRUE(painted());

    // A view-only sheet keeps its rules and says why.
    edit([](DataTable& t) { t.edit.view_only = true; });
    clear_cards();
    act(zorbel::DataConditionalFormattingClearSheet);
    EXPECT_EQ(cards(), (std::vector<std::string>{kSheetActionsDataTestViewOnly}));
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{3, 1, 2}));
}

TEST_F(DataActions, ClearSelectionRemovesEveryRuleItTouchesWhole) {
    // The rule spans rows 1 to 10 of columns A to C, and the selection C10:D20 meets it in C10
    // alone. The rule is dropped rather than trimmed to the rest of its range. Rule 2 starts at
    // row 21, just past the selection, and stays.
    const formula::CellRange a1_c10{0, 0, 9, 2};
    const formula::CellRange a1_b2{0, 0, 1, 1};
    // One shared cell (C10) takes the whole rule.
    set_rules({{1, a1_c10}, {2, formula::CellRange{20, 0, 21, 0}}});
    select(Cell{9, 2}, Cell{19, 3});
    const size_t depth = undo_depth();
    act(zorbel::DataConditionalFormattingClearSelection);
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(last_card(), "Cleared rules in selection.");
    EXPECT_EQ(undo_depth(), depth + 1);

    // A rule on A1:B2 and C3 selected: the rule stays, no step, the card shows.
    set_rules({{4, a1_b2}});
    select(Cell{2, 2});
    clear_cards();
    const size_t before = undo_depth();
    act(zorbel::DataConditionalFormattingClearSelection);
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(undo_depth(), before);
    EXPECT_EQ(cards(), (std::vector<std::string>{"Cleared rules in selection."}));

    // A selection cutting a merged range (C3:D4) reaches the rule on D4.
    set_rules({{5, formula::CellRange{3, 3, 3, 3}}});
    // The cursor is on C3 and the rule on D4 alone, so they meet only if the selection is first
    // widened to the whole merged range.
    merge(sheetcore::MergeRange{2, 2, 2, 2});
    select(Cell{2, 2});
    act(zorbel::DataConditionalFormattingClearSelection);
    EXPECT_TRUE(rule_ids().empty());

    // No selection: the error card, nothing recorded.
    set_rules({{6, a1_b2}});
    unselect();
    const size_t now = undo_depth();
    act(zorbel::DataConditionalFormattingClearSelection);
    EXPECT_EQ(last_card(), "Select a range first.");
    EXPECT_EQ(last_kind(), NotificationKind::Error);
    EXPECT_EQ(undo_depth(), now);
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{6}));

    // A view-only sheet: its card, never "Cleared rules in selection.".
    edit([](DataTable& t) { t.edit.view_only = true; });
    // A1 lies inside rule 6, so the rule would be removed if the view-only check did not come
    // first.
    select(Cell{0, 0});
    clear_cards();
    act(zorbel::DataConditionalFormattingClearSelection);
    EXPECT_EQ(cards(), (std::vector<std::string>{kSheetActionsDataTestViewOnly}));
    EXPECT_EQ(rule_ids(), (std::vector<uint32_t>{6}));
}

TEST_F(DataActions, TheConditionalFormattingMenuOnlyRedraws) {
    const size_t depth = undo_depth();
    act(zorbel::DataConditionalFormatting);
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_FALSE(state().dialogs.cf_quick_kind());
    // The item has a body registered, so the lack of any effect above is what its handler does and
    // not the result of a name nobody handles.
    EXPECT_NE(app_action_body(zorbel::DataConditionalFormatting), nullptr);
}


}  // namespace
}  // namespace vantorix
