// The sheet actions dispatched through the root element of a window on the
// active sheet: structure, data, undo and Paste Special, formatting, number
// formats and the format dialog shortcuts.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/selection/paste.h"
#include "datatable/tests/dataview_fixture.h"
#include "platform/ui/clipboard.h"
#include "sheetcore/style_change.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/actions/sheet_actions.h"
#include "src/tests/app_fixture.h"
#include "src/tests/sheet_action_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using K = sheetcore::StyleChange::Kind;

// Runs sheet actions by name through the window and checks what they leave in the sheet, the undo
// stack, the notification cards and the dialogs. A test builds its starting state with type,
// select or a direct edit, fires act, then reads back through text (stored), shown (displayed) or
// the style helpers. Undo depth is compared before and after an action, because whether it records
// a step is part of its contract. Rows and columns count from zero, so Cell{2, 3} is D3. A few
// plain TESTs check the pure text helpers on their own.
class SheetActions : public testing::SheetActionFixture {
protected:
    // Typed and committed, as the user enters it.
    void type(uint64_t row, uint64_t col, std::string text) {
        // A false result means the text was accepted. ASSERT_FALSE returns only from the lambda,
        // so a refused entry marks the test as failed but the test body runs on.
        edit([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text))); });
    }
    // The selection from `anchor` to the cursor.
    void select(Cell anchor, Cell cursor) {
        // The anchor may lie below or right of the cursor. Which end holds the cursor matters:
        // freeze and underline read the cursor cell, not the top left corner.
        edit([&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    }
    void select(Cell cell) { select(cell, cell); }
    std::string text(uint64_t row, uint64_t col) const {
        // Reads the stored text, so a formula comes back as typed. A missing entry and a stored
        // empty text both give "", so a test that must tell them apart has to ask cell_texts
        // itself.
        auto it = sheet().content.cell_texts->find(Cell{row, col});
        return it == sheet().content.cell_texts->end() ? std::string() : it->second;
    }
    // The displayed value: a formula's result with the number format applied, such as "50.00%" for
    // a stored "0.5".
    std::string shown(uint64_t row, uint64_t col) const { return sheet().styled_cell(row, col); }
    size_t undo_depth() const { return sheet().history.undo_stack.size(); }
    std::string code_at(uint64_t row, uint64_t col) const {
        const DataTable& t = sheet();
        // Goes from the cell's style to its format id and from there to the code. The id has to be
        // known to the style sheet, since the result is dereferenced directly.
        return *t.format.style_sheet->number_format(t.cell_style(row, col).number_format);
    }
    bool underlined(uint64_t row, uint64_t col) const {
        const DataTable& t = sheet();
        const sheetcore::Font* f = t.format.style_sheet->font(t.cell_style(row, col).font);
        // A style without a font counts as not underlined.
        return f && f->underline;
    }
    std::vector<std::string> card_texts() const {
        std::vector<std::string> out;
        // Keeps the order of the notification list, so back() is the last card in it.
        for (const auto& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
};

// --- the frame -----------------------------------------------------------------------

TEST_F(SheetActions, WithoutAnActiveSheetNothingHappensAndNoCardShows) {
    // The outer spaces give Trim something to change, so an action that still reached this sheet
    // would show up in the text check.
    type(0, 0, "  x  ");
    select(Cell{0, 0});
    const size_t depth = undo_depth();
    // From here the active tab is no sheet, while sheet() still reads the one made earlier. That
    // lets the checks below show it was left alone.
    add_paper();
    const char* names[] = {"zorbel::InsertRowAbove",    "zorbel::InsertCellShiftRight", "zorbel::HideCols",
                           "zorbel::UnhideRows",        "zorbel::ViewFreezeRows",       "zorbel::ViewUnfreeze",
                           "zorbel::DataSortAsc",       "zorbel::DataTrimWhitespace",   "zorbel::DataValidationModal",
                           "zorbel::UndoAction",        "zorbel::RedoAction",           "zorbel::EditPasteSpecial",
                           "zorbel::FormatUnderline",   "zorbel::FormatBorderAll",      "zorbel::FormatNumberPercent",
                           "zorbel::DataConditionalFormattingTextContains"};
    for (const char* name : names) act(name);
    EXPECT_TRUE(card_texts().empty());
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(text(0, 0), "  x  ");
    EXPECT_FALSE(state().dialogs.validation_dialog);
    EXPECT_FALSE(state().dialogs.cf_quick_kind());
    // The Custom Format dialog does not look at the active tab.
    act("zorbel::FormatCustomNumber");
    ASSERT_TRUE(state().dialogs.custom_format_dialog);
    EXPECT_EQ(state().dialogs.custom_format_dialog->code, "#,##0.00");
    // The code and sample are fixed starting values; nothing is taken from the sheet, whose only
    // text is "x".
    EXPECT_EQ(state().dialogs.custom_format_dialog->sample, 1234.56);
}

// Calls run_app_action directly, because act gives no choice of the dispatch phase or the root
// handle. The result tells whether the action ran. If the capture pass ran it too, one dispatch
// going through both passes would apply it twice.
TEST_F(SheetActions, TheCapturePassAndAReleasedRootObjectDoNothing) {
    select(Cell{2, 0});
    ActionBody body = app_action_body(zorbel::ViewFreezeRows);
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::ViewFreezeRows), zorbel::ViewFreezeRows,
                                ui::DispatchPhase::Capture, window.downgrade(), app, body));
    EXPECT_EQ(sheet().view.frozen_rows, 0u);
    EXPECT_TRUE(run_app_action(ui::Action(zorbel::ViewFreezeRows), zorbel::ViewFreezeRows,
                               ui::DispatchPhase::Bubble, window.downgrade(), app, body));
    // The cursor is on row index 2, so the two rows above it are frozen.
    EXPECT_EQ(sheet().view.frozen_rows, 2u);
    // Taken while the window still exists, so the sheet can be read after the root object is gone.
    const SheetHandle kept = sheet_handle();
    WeakApp gone = window.downgrade();
    // Dropping the fixture's handle releases the root object, and the weak handle can no longer
    // reach it. The unfreeze must then return false and leave the two frozen rows.
    window = AppHandle();
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::ViewUnfreeze), zorbel::ViewUnfreeze, ui::DispatchPhase::Bubble,
                                gone, app, app_action_body(zorbel::ViewUnfreeze)));
    EXPECT_EQ(kept.read().view.frozen_rows, 2u);
}

// --- structure -----------------------------------------------------------------------

TEST_F(SheetActions, FreezeTakesTheCursorsDisplayPositionAndRecordsOnlyChanges) {
    // Row 2 and column 3 give two frozen rows and three frozen columns. Each action sets its own
    // axis and keeps the other, so the two make two undo steps.
    select(Cell{2, 3});
    act(zorbel::ViewFreezeCols);
    act(zorbel::ViewFreezeRows);
    EXPECT_EQ(sheet().view.frozen_rows, 2u);
    EXPECT_EQ(sheet().view.frozen_cols, 3u);
    EXPECT_EQ(undo_depth(), 2u);
    act(zorbel::ViewFreezeRows);  // the same counts: no step
    EXPECT_EQ(undo_depth(), 2u);
    // The first visible row unfreezes the rows and keeps the columns.
    select(Cell{0, 1});
    act(zorbel::ViewFreezeRows);
    EXPECT_EQ(sheet().view.frozen_rows, 0u);
    EXPECT_EQ(sheet().view.frozen_cols, 3u);
    // With row 1 hidden, row 4 is the third row shown.
    edit([](DataTable& t) {
        // Changing hidden_rows directly does not update the list of visible rows, so it is rebuilt
        // by hand. With index 0 hidden, row index 3 stands at display position 2, and the freeze
        // count below is 2, not 3.
        t.view.hidden_rows.insert(0);
        t.rebuild_visible_rows();
    });
    select(Cell{3, 0});
    act(zorbel::ViewFreezeRows);
    EXPECT_EQ(sheet().view.frozen_rows, 2u);
    // Unfreeze clears both axes at once, though only one action is sent.
    act(zorbel::ViewUnfreeze);
    EXPECT_EQ(sheet().view.frozen_rows, 0u);
    EXPECT_EQ(sheet().view.frozen_cols, 0u);
    const size_t depth = undo_depth();
    act(zorbel::ViewUnfreeze);  // nothing frozen: no step
    EXPECT_EQ(undo_depth(), depth);
    // Without a selection nothing is frozen.
    edit([](DataTable& t) { t.view.cursor.reset(); });
    act(zorbel::ViewFreezeCols);
    EXPECT_EQ(sheet().view.frozen_cols, 0u);
}

// Hiding and unhiding work on the sheet's own row and column numbers between the two corners of
// the selection, not on display positions. Neither adds an undo step.
TEST_F(SheetActions, HideColumnsHidesTheSelectedNumbersAndUnhideRowsOnlyInsideTheSpan) {
    edit([](DataTable& t) {
        // Column 1 is hidden beforehand to show that Hide Columns adds to the set. Selecting
        // columns 2 to 3 then gives {1, 2, 3}, and column 4 moves up to visible position 1.
        t.view.hidden_cols.insert(1);
        t.rebuild_visible_cols();
    });
    select(Cell{0, 2}, Cell{4, 3});
    act(zorbel::HideCols);
    EXPECT_EQ(sheet().view.hidden_cols, (std::unordered_set<uint64_t>{1, 2, 3}));
    EXPECT_EQ(sheet().view.visible_cols.front(), 0u);
    EXPECT_EQ(sheet().view.visible_cols.at(1), 4u);
    // The cursor stays on its cell even though its column is now hidden.
    EXPECT_EQ(sheet().view.cursor, (Cell{4, 3}));
    EXPECT_EQ(undo_depth(), 0u);

    edit([](DataTable& t) {
        // The selection runs over rows 2 to 6, so only row 4 is shown again. Row 8 lies outside
        // and stays hidden.
        t.view.hidden_rows = {4, 8};
        t.rebuild_visible_rows();
    });
    select(Cell{2, 0}, Cell{6, 0});
    act(zorbel::UnhideRows);
    EXPECT_EQ(sheet().view.hidden_rows, (std::unordered_set<uint64_t>{8}));
    EXPECT_EQ(undo_depth(), 0u);
    // Hide Rows reads row numbers the same way: rows 3 and 4 with row 9 hidden.
    select(Cell{3, 0}, Cell{2, 0});
    act(zorbel::HideRows);
    EXPECT_EQ(sheet().view.hidden_rows, (std::unordered_set<uint64_t>{2, 3, 8}));
}

// A horizontal merge needs at least two columns and a vertical one at least two rows. The first
// two selections are one cell wide in the direction asked for, so they leave no range and no undo
// step.
TEST_F(SheetActions, MergesNeedTwoCellsAlongTheirDirectionAndAskBeforeDroppingTexts) {
    select(Cell{0, 0}, Cell{3, 0});
    act(zorbel::MergeHorizontally);
    select(Cell{0, 0}, Cell{0, 3});
    act(zorbel::MergeVertically);
    EXPECT_TRUE(sheet().format.merges->empty());
    EXPECT_EQ(undo_depth(), 0u);

    select(Cell{0, 0}, Cell{1, 2});
    act(zorbel::MergeHorizontally);
    EXPECT_EQ(sheet().format.merges->size(), 2u);  // one range per row
    act(zorbel::UnmergeCells);
    EXPECT_TRUE(sheet().format.merges->empty());
    const size_t depth = undo_depth();
    act(zorbel::UnmergeCells);  // nothing merged: no step
    EXPECT_EQ(undo_depth(), depth);

    // Both cells hold text and a merge would lose one of them, so the request waits for an answer.
    // Until then the merge list stays empty and "b" stays in place.
    type(5, 0, "a");
    type(5, 1, "b");
    select(Cell{5, 0}, Cell{5, 1});
    act(zorbel::MergeHorizontally);
    // The sheet's request is taken by the window, which asks before the merge.
    EXPECT_TRUE(sheet().format.pending_merge.has_value() || state().dialogs.merge_confirmation.has_value());
    EXPECT_TRUE(sheet().format.merges->empty());
    EXPECT_EQ(text(5, 1), "b");
}

TEST_F(SheetActions, ShiftCellsRightKeepsTheLastTextUndoesInOneStepAndRecalculates) {
    type(0, 0, "1");
    type(0, 1, "2");
    type(0, 2, "3");
    type(0, 25, "last");
    // The formula sits in row 5, outside the shifted row, and its reference is not rewritten. B1
    // holds 2 before the shift and 1 after it, so the result goes from 20 to 10 and, after undo,
    // back to 20.
    type(4, 3, "=B1*10");
    EXPECT_EQ(shown(4, 3), "20");
    const size_t depth = undo_depth();
    select(Cell{0, 0});
    act(zorbel::InsertCellShiftRight);
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(text(0, 1), "1");
    EXPECT_EQ(text(0, 2), "2");
    EXPECT_EQ(text(0, 3), "3");
    EXPECT_EQ(text(0, 26), "last");  // one column past Z, nothing lost
    EXPECT_EQ(shown(4, 3), "10");
    ASSERT_EQ(undo_depth(), depth + 1);
    const auto& records = sheet().history.undo_stack.back().cells;
    // Only cells whose text changes get a record. A1 becomes empty, B1 to D1 take their left
    // neighbour's text, Z1 becomes empty and AA1 receives "last". The empty cells between D1 and
    // Z1 are left out.
    ASSERT_EQ(records.size(), 6u);  // A1:D1, Z1 and AA1
    EXPECT_EQ(records.front().col, 26u);  // rightmost first
    EXPECT_EQ(records.back().col, 0u);

    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, 0), "1");
    // Undo must also empty the cells that had no text before the shift, here D1 and AA1.
    EXPECT_EQ(text(0, 3), "");
    EXPECT_EQ(text(0, 25), "last");
    EXPECT_EQ(text(0, 26), "");
    EXPECT_EQ(shown(4, 3), "20");

    // A row empty from the cursor on records nothing.
    select(Cell{2, 4});
    act(zorbel::InsertCellShiftRight);
    EXPECT_EQ(undo_depth(), depth);
}

// A loaded data set's texts are not in cell_texts until an edit writes them there. Undo therefore
// has to take the written entries out again, so that the data set's own values show.
TEST_F(SheetActions, ShiftCellsRightMovesADataSetsTextsAndUndoShowsThemAgain) {
    auto data = std::make_shared<datatable::Dataset>();
    data->name = "rows";
    data->column_names = {"a", "b"};
    data->column_widths = {80, 80};
    data->rows = {{"a", "b"}, {"x", "y"}};
    data->total_rows = 2;
    edit([&](DataTable& t) {
        t.load_dataset(data);
        t.view.cursor = Cell{1, 0};
    });
    // Makes sure the data was loaded for editing, since a sheet in data view would refuse the
    // shift.
    ASSERT_FALSE(sheet().is_data_view());
    act(zorbel::InsertCellShiftRight);
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(1, 1), "x");
    EXPECT_EQ(text(1, 2), "y");
    act(zorbel::UndoAction);
    // Asks for the entry itself, because text() would return "" for a leftover empty entry as
    // well. With the entry gone, the data set's "y" shows again.
    EXPECT_FALSE(sheet().content.cell_texts->count(Cell{1, 1}));
    EXPECT_EQ(shown(1, 1), "y");
    EXPECT_EQ(shown(1, 0), "x");
}

// A refused action changes no text, adds no undo step and posts a card with the reason. View-only
// access and data view mode each have their own message.
TEST_F(SheetActions, ShiftCellsRightAndTrimRefuseOnViewOnlyAndDataViewSheets) {
    type(0, 0, " a");
    select(Cell{0, 0});
    edit([](DataTable& t) { t.edit.view_only = true; });
    act(zorbel::InsertCellShiftRight);
    act(zorbel::DataTrimWhitespace);
    EXPECT_EQ(text(0, 0), " a");
    EXPECT_EQ(text(0, 1), "");
    ASSERT_FALSE(card_texts().empty());
    EXPECT_EQ(card_texts().back(),
              "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.");

    // The sheet operations behind these refuse as well, with the same card.
    edit([](DataTable& t) { t.edit.view_only = false; });
    // Gives Undo a step it could take back, so its refusal shows in the unchanged depth.
    type(3, 0, "b");
    const size_t depth = undo_depth();
    for (const char* name : {zorbel::InsertRowAbove, zorbel::UndoAction, zorbel::RedoAction, zorbel::EditPasteSpecial,
                             zorbel::DataSortAsc, zorbel::MergeHorizontally}) {
        // The state is set anew for each action, so none depends on what the one before did to the
        // selection. Two cells in one row are selected because a horizontal merge would ignore a
        // single column.
        edit([](DataTable& t) {
            t.edit.view_only = true;
            t.view.selection_anchor = Cell{3, 0};
            t.view.cursor = Cell{3, 1};
        });
        // With the old cards cleared, a card found after act must come from this action.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        act(name);
        EXPECT_EQ(undo_depth(), depth) << name;
        ASSERT_FALSE(card_texts().empty()) << name;
        // rfind with position 0 matches only at the start of the message, so this is a prefix
        // test.
        EXPECT_EQ(card_texts().back().rfind("View-only access", 0), 0u) << name << ": " << card_texts().back();
    }
    EXPECT_EQ(text(3, 0), "b");

    edit([](DataTable& t) {
        // View-only is switched off so that the refusals below can only come from data view mode.
        t.edit.view_only = false;
        t.load_dataset(datatable::testing::dataset_over(datatable::testing::make_source(true), true));
        t.view.cursor = Cell{1, 1};
    });
    ASSERT_TRUE(sheet().is_data_view());
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    act(zorbel::DataTrimWhitespace);
    act(zorbel::InsertCellShiftRight);
    // Loading the data set starts with an empty history, so the check is for an empty stack and
    // not for the earlier depth.
    EXPECT_TRUE(sheet().history.undo_stack.empty());
    ASSERT_FALSE(card_texts().empty());
    EXPECT_EQ(card_texts().back(), "Data View mode \u2014 this sheet is read-only. Load it into memory to edit.");
}

// --- data ----------------------------------------------------------------------------

TEST_F(SheetActions, SortUsesTheSelectionsFirstColumnAndRemoveFilterRecordsNothing) {
    const char* c[] = {"3", "1", "2"};
    const char* e[] = {"x", "y", "z"};
    for (uint64_t r = 0; r < 3; ++r) {
        type(r, 2, c[r]);
        type(r, 4, e[r]);
    }
    // The selection covers columns 2 to 4, and column 2 is the sort key. Its order 3, 1, 2 becomes
    // 1, 2, 3, and column 4 moves with it: x, y, z becomes y, z, x.
    select(Cell{0, 2}, Cell{2, 4});
    act(zorbel::DataSortAsc);
    EXPECT_EQ(text(0, 2), "1");
    EXPECT_EQ(text(1, 2), "2");
    EXPECT_EQ(text(2, 2), "3");
    EXPECT_EQ(text(0, 4), "y");
    EXPECT_EQ(text(2, 4), "x");
    const size_t depth = undo_depth();
    act(zorbel::DataRemoveFilter);
    EXPECT_EQ(undo_depth(), depth);
    // Without a cursor the sort does nothing and stays silent, whereas Trim posts an error card in
    // the same situation.
    edit([](DataTable& t) { t.view.cursor.reset(); });
    act(zorbel::DataSortAsc);
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_TRUE(card_texts().empty());
}

// White space is judged by Unicode character, not by byte. The no-break and ideographic spaces are
// cut, while the zero-width space U+200B is not white space and stays. Runs inside the text are
// kept. A lone byte 0x85 is not valid UTF-8, so it stays and also keeps the space after it.
TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  two  words\t", "two  words"},
        {"   ", ""},
        {"\u00A0x\u3000", "x"},
        {"\u2003\u205F y \u2029", "y"},
        {"\u200Bx", "\u200Bx"},
        {"x\u200B", "x\u200B"},
        {"\x85 z", "\x85 z"},  // a stray byte is no character
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

TEST_F(SheetActions, TrimWritesTheSelectedTextsAsOneStep) {
    type(0, 0, "  two  words\t");
    type(1, 0, "\u00A0lead");
    type(2, 0, "\u3000wide\u3000");
    type(3, 0, "\u200Bzero");
    type(4, 0, "=1+1");
    type(5, 0, "ok");
    edit([](DataTable& t) {
        // The entry is made the usual way first and then overwritten through set_cell_text, which
        // stores the three spaces as they are.
        datatable::enter_cell_text(t, 6, 0, "x");
        t.set_cell_text(6, 0, "   ");  // a text of spaces only
    });
    const size_t depth = undo_depth();
    select(Cell{0, 0}, Cell{6, 0});
    act(zorbel::DataTrimWhitespace);
    EXPECT_EQ(text(0, 0), "two  words");
    EXPECT_EQ(text(1, 0), "lead");
    EXPECT_EQ(text(2, 0), "wide");
    EXPECT_EQ(text(3, 0), "\u200Bzero");
    EXPECT_EQ(text(4, 0), "=1+1");
    EXPECT_EQ(shown(4, 0), "2");
    EXPECT_EQ(text(6, 0), "");
    ASSERT_EQ(undo_depth(), depth + 1);
    // The four records are rows 0, 1, 2 and 6. The zero-width text, the formula and "ok" come out
    // of the trim unchanged and are not recorded.
    EXPECT_EQ(sheet().history.undo_stack.back().cells.size(), 4u);
    // Nothing left to trim: no step.
    act(zorbel::DataTrimWhitespace);
    EXPECT_EQ(undo_depth(), depth + 1);
    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, 0), "  two  words\t");
    EXPECT_EQ(text(2, 0), "\u3000wide\u3000");
    EXPECT_TRUE(card_texts().empty());
}

// The merge covers A1:B2 and its text belongs to A1. Selecting only B2 must still reach that text,
// so the selection is widened to the whole merge.
TEST_F(SheetActions, TrimCoversAPartlySelectedMergeAndNeedsASelection) {
    type(0, 0, " merged ");
    select(Cell{0, 0}, Cell{1, 1});
    edit([](DataTable& t) { t.merge_selection(datatable::MergeMode::All, false); });
    ASSERT_EQ(sheet().format.merges->size(), 1u);
    select(Cell{1, 1});
    act(zorbel::DataTrimWhitespace);
    EXPECT_EQ(text(0, 0), "merged");

    edit([](DataTable& t) { t.view.cursor.reset(); });
    act(zorbel::DataTrimWhitespace);
    // Exactly one card shows that the successful trim before it posted none.
    ASSERT_EQ(card_texts().size(), 1u);
    EXPECT_EQ(card_texts().back(), "Trim Whitespace requires a cell or range selection.");
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
}

// The 1900 date system counts a 29 February 1900 that never existed, as serial 60. So 59 is 28
// February, 61 is 1 March, and 60 has no date and stays a number. A time fraction is dropped, and
// values that are too large or not numeric are returned as they are.
TEST(ValidationCriterion, DateSerialsKeepThe1900LeapDay) {
    const std::pair<std::string, std::string> cases[] = {
        {"1", "1900-01-01"},    {"59", "1900-02-28"},   {"60", "60"},
        {"61", "1900-03-01"},   {"45000", "2023-03-15"}, {" 45000.75 ", "2023-03-15"},
        {"1e30", "1e30"},       {"today", "today"},     {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(validation_criterion_text("date", in), out) << in;
    // Only the date kind turns serials into dates; for other kinds just the outer spaces go. A
    // missing criterion gives an empty text.
    EXPECT_EQ(validation_criterion_text("whole", std::string(" 45000 ")), "45000");
    EXPECT_EQ(validation_criterion_text("date", std::nullopt), "");
}

TEST_F(SheetActions, TheValidationDialogIsPrefilledFromTheLaterRule) {
    // A new sheet without a selection: its first row across the 26 columns.
    edit([](DataTable& t) { t.view.cursor.reset(); });
    act(zorbel::DataValidationModal);
    ASSERT_TRUE(state().dialogs.validation_dialog);
    ValidationDialogState fresh;
    fresh.last_col = 25;
    fresh.sheet = sheet_handle().id();
    // Compares the whole state, so every field not set here must still have its default, including
    // the first row and column at 0.
    EXPECT_EQ(*state().dialogs.validation_dialog, fresh);

    edit([](DataTable& t) {
        datatable::ValidationRule list;
        list.range = formula::CellRange{0, 0, 9, 3};
        list.kind = "list";
        list.formula1 = "\"red,green,blue\"";
        datatable::ValidationRule date;
        date.range = formula::CellRange{2, 1, 4, 1};
        date.kind = "date";
        date.operator_ = "greaterThanOrEqual";
        date.formula1 = "45000";
        date.formula2 = "60";
        date.hide_dropdown = true;
        date.error_style = "warning";
        // Two rules over B3: the later one in the list fills the dialog.
        datatable::set_validation_rules(t, {list, date});
    });
    // Anchor B4 and cursor C3 span B3:C4, whose top left cell B3 lies in both rules. The corners
    // are sorted first, which is why first_row is 2 although the anchor is on row 3.
    select(Cell{3, 1}, Cell{2, 2});
    act(zorbel::DataValidationModal);
    ASSERT_TRUE(state().dialogs.validation_dialog);
    // This reference points into the open dialog's state, so it is read only before the next
    // action refills the dialog. The checks after that go through state() again.
    const ValidationDialogState& d = *state().dialogs.validation_dialog;
    EXPECT_EQ(d.first_row, 2u);
    EXPECT_EQ(d.last_col, 2u);
    EXPECT_EQ(d.allow, ValidationAllow::Date);
    EXPECT_EQ(d.condition, ValidationCondition::GreaterOrEqual);
    EXPECT_EQ(d.value1, "2023-03-15");
    // Serial 60 has no calendar date, so the second value stays a plain number while 45000 becomes
    // a date.
    EXPECT_EQ(d.value2, "60");
    EXPECT_FALSE(d.show_dropdown);
    // A rule with error style "warning" does not reject input. The list rule below leaves the
    // style at its default and does reject.
    EXPECT_FALSE(d.reject);
    EXPECT_TRUE(d.editing_existing);

    select(Cell{0, 0});
    act(zorbel::DataValidationModal);
    EXPECT_EQ(state().dialogs.validation_dialog->allow, ValidationAllow::List);
    // A1 lies in the list rule only. For editing, the quotes around the list are removed and the
    // items are joined with a comma and a space.
    EXPECT_EQ(state().dialogs.validation_dialog->value1, "red, green, blue");
    EXPECT_TRUE(state().dialogs.validation_dialog->reject);
}

// --- undo, redo, Paste Special -------------------------------------------------------

TEST_F(SheetActions, UndoTriesThePlotEditorsRingFirstAndRedoNever) {
    std::deque<std::string> ring;
    bool panel_open = true;
    std::vector<std::string> restored;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        // Returning true means the panel handled the undo and the sheet must not. The hook refers
        // to locals of this test, so no undo may be sent after the test body ends.
        a.undo_plot_source = [&](ui::Context<VantorApp>&) {
            if (!panel_open || ring.empty()) return false;
            restored.push_back(ring.back());
            ring.pop_back();
            return true;
        };
    });
    type(0, 0, "one");
    type(0, 0, "two");
    // An open panel with an empty ring: the sheet's newest edit goes.
    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, 0), "one");
    ring = {"plot a", "plot b"};
    // Both stacks are measured, because an undo taken by the panel must neither use up a sheet
    // step nor add one to redo.
    const size_t undo = undo_depth(), redo = sheet().history.redo_stack.size();
    act(zorbel::UndoAction);
    // The newest entry goes first, so "plot b" is restored and "plot a" stays in the ring.
    EXPECT_EQ(restored, (std::vector<std::string>{"plot b"}));
    EXPECT_EQ(text(0, 0), "one");
    EXPECT_EQ(undo_depth(), undo);
    EXPECT_EQ(sheet().history.redo_stack.size(), redo);
    // Redo works on the sheet even while the panel is open.
    act(zorbel::RedoAction);
    EXPECT_EQ(text(0, 0), "two");
    EXPECT_EQ(ring.size(), 1u);
    // A closed panel leaves its ring alone.
    panel_open = false;
    act(zorbel::UndoAction);
    EXPECT_EQ(text(0, 0), "one");
    EXPECT_EQ(ring.size(), 1u);
}

// Fields end at tabs and line ends, and each loses at most one leading equals sign: "==x" becomes
// "=x" and a lone "=" becomes empty. An equals sign further in stays, as in "x=1". Line ends are
// kept exactly, whether LF or CRLF, because an empty line still stands for a row.
TEST(PasteSpecialText, OneLeadingEqualsPerFieldAndEveryLineKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"=A1+1\t5", "A1+1\t5"},  {"==x\t=\t\t=y\n", "=x\t\t\ty\n"},
        {"a\n\n", "a\n\n"},       {"=1\r\n=2", "1\r\n2"},
        {"x=1\t b", "x=1\t b"},   {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(datatable::without_leading_equals_per_field(in), out) << in;
}

TEST_F(SheetActions, PasteSpecialPastesPlainTextWithoutFormulasOrHtmlStyles) {
    // This text lies in the way of the clipboard's empty second line, which must overwrite it and
    // not skip the row.
    type(1, 0, "old");
    select(Cell{0, 0});
    ui::ClipboardItem item;
    item.text = "=A1+1\t\t5\n\n";
    // The HTML copy holds the same cells in bold. A paste that read it would make A1 bold, which
    // the font check below would catch.
    item.html = "<table><tr><td style=\"font-weight:bold\">=A1+1</td><td></td><td>5</td></tr></table>";
    ui::write_to_clipboard(item);
    act(zorbel::EditPasteSpecial);
    EXPECT_EQ(text(0, 0), "A1+1");
    EXPECT_EQ(text(0, 2), "5");
    EXPECT_EQ(text(1, 0), "");  // the empty last line empties row 2
    const sheetcore::Font* font = sheet().format.style_sheet->font(sheet().cell_style(0, 0).font);
    EXPECT_FALSE(font && font->bold);
    // An empty clipboard pastes nothing.
    const size_t depth = undo_depth();
    ui::write_to_clipboard(ui::ClipboardItem{});
    act(zorbel::EditPasteSpecial);
    EXPECT_EQ(undo_depth(), depth);
}

// --- formatting ----------------------------------------------------------------------

TEST_F(SheetActions, UnderlineFollowsTheCursorCellsEffectiveStyle) {
    select(Cell{0, 0}, Cell{0, 1});
    edit([](DataTable& t) { t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Underline, true)); });
    // The cursor cell decides for the whole selection. A1 is underlined, so the first action
    // clears all three cells. After that A1 is plain, so the second underlines all three, C1
    // included.
    select(Cell{0, 2}, Cell{0, 0});  // the cursor on A1, underlined; C1 not
    act(zorbel::FormatUnderline);
    EXPECT_FALSE(underlined(0, 0));
    EXPECT_FALSE(underlined(0, 2));
    act(zorbel::FormatUnderline);
    EXPECT_TRUE(underlined(0, 1));
    EXPECT_TRUE(underlined(0, 2));

    // Column D underlined as a whole: a plain cell of it follows the column.
    edit([](DataTable& t) { t.click_column_header(3); });
    act(zorbel::FormatUnderline);
    EXPECT_TRUE(underlined(7, 3));
    // D8 has no underline of its own but takes it from the column, so the toggle has to switch
    // off. The cleared value is then set on the cell and wins over the column's style.
    select(Cell{7, 4}, Cell{7, 3});
    act(zorbel::FormatUnderline);
    EXPECT_FALSE(underlined(7, 3));
    EXPECT_FALSE(underlined(7, 4));
    // Row 10 underlined: its plain cell decides the same way.
    edit([](DataTable& t) { t.press_row_header(9, false); });
    act(zorbel::FormatUnderline);
    EXPECT_TRUE(underlined(9, 6));
    select(Cell{9, 6});
    act(zorbel::FormatUnderline);
    EXPECT_FALSE(underlined(9, 6));
}

// Alignment is set and not toggled: the second Align Center leaves the cell centred. It still
// records a step, which is why six actions give exactly six steps, unlike a repeated freeze.
TEST_F(SheetActions, AlignmentAndBordersSetValuesAsOneStepEach) {
    select(Cell{0, 0}, Cell{1, 1});
    const size_t depth = undo_depth();
    act(zorbel::FormatAlignCenter);
    act(zorbel::FormatAlignCenter);
    EXPECT_EQ(sheet().cell_style(1, 1).align, 2);
    act(zorbel::FormatAlignRight);
    EXPECT_EQ(sheet().cell_style(0, 0).align, 3);
    act(zorbel::FormatAlignMiddle);
    EXPECT_EQ(sheet().cell_style(0, 1).vertical_align, 1);
    act(zorbel::FormatAlignBottom);
    EXPECT_EQ(sheet().cell_style(0, 1).vertical_align, 2);
    act(zorbel::FormatBorderAll);
    // Border id 0 means no border, so any other id shows that one was set.
    EXPECT_NE(sheet().cell_style(1, 0).border, 0u);
    EXPECT_EQ(undo_depth(), depth + 6);
    act(zorbel::UndoAction);
    EXPECT_EQ(sheet().cell_style(1, 0).border, 0u);
    act(zorbel::FormatBorderAll);
    act(zorbel::FormatBorderNone);
    EXPECT_EQ(sheet().cell_style(1, 0).border, 0u);
    // No selection: nothing and no step.
    edit([](DataTable& t) { t.view.cursor.reset(); });
    const size_t before = undo_depth();
    act(zorbel::FormatAlignCenter);
    act(zorbel::FormatUnderline);
    act(zorbel::FormatAutoFitRowHeight);
    act(zorbel::FormatNumberPercent);
    EXPECT_EQ(undo_depth(), before);
}

// Line breaks are estimated from characters, not bytes. The 100 characters at 12 to a line need 9
// lines, and 9 times 24 is 216. Counting the 200 bytes would give 17 lines and a height of 408.
TEST_F(SheetActions, RowFitCountsCharactersOfWrappedTexts) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "\u00e9";  // two bytes each
    type(0, 0, hundred);
    type(1, 0, "short");
    select(Cell{0, 0}, Cell{1, 0});
    edit([](DataTable& t) { t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::WrapText, true)); });
    select(Cell{0, 0}, Cell{1, 0});
    act(zorbel::FormatAutoFitRowHeight);
    EXPECT_EQ(sheet().view.row_heights.at(0), 216.0f);  // 12 characters a line, 9 lines of 24
    EXPECT_EQ(sheet().view.row_heights.at(1), 24.0f);
}

TEST_F(SheetActions, NumberFormatActionsStoreTheirCodes) {
    select(Cell{0, 0});
    const std::pair<const char*, const char*> cases[] = {
        {zorbel::FormatNumberAutomatic, "General"},         {zorbel::FormatNumberInteger, "#,##0"},
        {zorbel::FormatNumberPercent, "0.00%"},             {zorbel::FormatNumberDate, "M/D/YYYY"},
        {zorbel::FormatNumberDateTime, "M/D/YYYY h:mm:ss"}, {zorbel::FormatNumberCV, "@CV"},
        {zorbel::FormatNumberFoldChange, "@FoldChange"},
    };
    for (const auto& [name, code] : cases) {
        act(name);
        EXPECT_EQ(code_at(0, 0), code) << name;
    }
    // Typed after the formats were applied, to show that the percent code changes only the
    // display: 0.5 appears as 50.00%.
    type(0, 0, "0.5");
    act(zorbel::FormatNumberPercent);
    EXPECT_EQ(shown(0, 0), "50.00%");
}

// Row 4 is marked as text for all its cells. Giving one cell a number format must free that cell
// alone, so the row keeps its mark.
TEST_F(SheetActions, ANumberFormatOverridesItsRowsTextMarking) {
    edit([](DataTable& t) { t.set_type_flags({}, datatable::AxisFlagMap{{4, 1}}, {}); });
    select(Cell{4, 2});
    act(zorbel::FormatNumberInteger);
    EXPECT_EQ(code_at(4, 2), "#,##0");
    // The entry has to exist with value 0. Without one, the cell would fall back to the row's text
    // mark.
    ASSERT_TRUE(sheet().format.cell_type_flags->count(Cell{4, 2}));
    EXPECT_EQ(sheet().format.cell_type_flags->at(Cell{4, 2}), 0);
    EXPECT_EQ(sheet().format.row_type_flags->at(4), 1);
}

// A code already in the green and red form loses its colours; any other code gets them, replacing
// colour tags it had. A missing negative section is built from the positive one with a minus sign,
// so "0.0" gains "-0.0". An existing one such as "(0)" is kept. "General" or an empty first
// section becomes "#,##0.00", a quoted semicolon does not split sections, and a third section
// stays uncoloured.
TEST_F(SheetActions, TheColourToggleRewritesEachCode) {
    const std::pair<std::string, std::string> cases[] = {
        {"General", "[Green]#,##0.00;[Red]-#,##0.00"},
        {"0.0", "[Green]0.0;[Red]-0.0"},
        {"[Green]0.0;[Red]-0.0", "0.0;-0.0"},
        {"0;(0)", "[Green]0;[Red](0)"},
        {"[Red]0", "[Green]0;[Red]-0"},
        {"[Color1]0.0;[Color2]0.0", "[Green]0.0;[Red]0.0"},
        {"0\";\"0", "[Green]0\";\"0;[Red]-0\";\"0"},
        {"general;0;\"z\"", "[Green]#,##0.00;[Red]0;\"z\""},
        {";0", "[Green]#,##0.00;[Red]0"},
    };
    select(Cell{0, 0});
    for (const auto& [from, to] : cases) {
        edit([&](DataTable& t) {
            t.apply_number_format(sheetcore::StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(from)),
                                  false);
        });
        act(zorbel::FormatNumberColored);
        EXPECT_EQ(code_at(0, 0), to) << from;
    }
    // Twice on "General" switches the colours off without bringing it back.
    act(zorbel::FormatNumberAutomatic);
    act(zorbel::FormatNumberColored);
    act(zorbel::FormatNumberColored);
    // The first toggle replaced "General" with a real code, so the second can only strip the
    // colours from that code.
    EXPECT_EQ(code_at(0, 0), "#,##0.00;-#,##0.00");
}

// --- format dialog shortcuts ---------------------------------------------------------

TEST_F(SheetActions, ConditionalFormatShortcutsOpenTheQuickDialogOnTheSelection) {
    select(Cell{1, 1}, Cell{3, 2});
    act(zorbel::DataConditionalFormattingTextContains);
    EXPECT_EQ(state().dialogs.cf_quick_kind(), QuickRuleKind::TextContains);
    // The rectangle reads first row, first column, last row, last column. The selection B2:C4 is
    // therefore {1, 1, 3, 2}, and a single cell has equal corners.
    EXPECT_EQ(state().dialogs.cf_quick_target(), (CellRect{1, 1, 3, 2}));
    select(Cell{0, 0});
    act(zorbel::DataConditionalFormattingAboveAverage);
    EXPECT_EQ(state().dialogs.cf_quick_kind(), QuickRuleKind::AboveAverage);
    EXPECT_EQ(state().dialogs.cf_quick_target(), (CellRect{0, 0, 0, 0}));
    const std::pair<const char*, QuickRuleKind> kinds[] = {
        {zorbel::DataConditionalFormattingGreaterThan, QuickRuleKind::GreaterThan},
        {zorbel::DataConditionalFormattingLessThan, QuickRuleKind::LessThan},
        {zorbel::DataConditionalFormattingBetween, QuickRuleKind::Between},
    };
    for (const auto& [name, kind] : kinds) {
        // The dialog is not closed in between, so each shortcut must replace the kind left by the
        // one before.
        act(name);
        EXPECT_EQ(state().dialogs.cf_quick_kind(), kind) << name;
    }
}

}  // namespace
}  // namespace vantorix
