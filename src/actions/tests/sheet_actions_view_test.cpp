// Hide, size and auto-fit, the size modals, Go To, Show Formulas and the
// hyperlink and power dialogs, dispatched through the main window's root
// element as the menus and keys do, in an offscreen window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "sheetcore/style_change.h"
#include "src/actions/sheet_actions_view.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;

// The helpers change state either through dispatched actions or by writing the table or app
// directly, and nearly all of them end in a draw. Bounds and texts read after a helper therefore
// belong to a frame laid out from the new state. The sheet helpers default to tab 0 of the first
// pane, which need not be the active tab.
class ViewActions : public testing::WindowFixture {
protected:
    void act(const char* name) {
        win().dispatch_action(ui::Action(name));
        draw();
    }
    const Tab& tab_at(size_t i) { return state().workspace.panes.at(0).tabs.at(i); }
    // The tab at this index must hold a sheet, because the result is dereferenced unchecked. An
    // index past the last tab throws from at().
    SheetHandle sheet_handle(size_t i = 0) { return *tab_at(i).sheet(); }
    const DataTable& sheet(size_t i = 0) { return sheet_handle(i).read(); }
    template <class F>
    void edit(F&& f, size_t i = 0) {
        // The change goes straight into the table without passing through an action, so tests can
        // set up states such as hidden rows or a missing cursor before the action under test runs.
        sheet_handle(i).update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
        draw();
    }
    void type(uint64_t row, uint64_t col, std::string text, size_t i = 0) {
        // A failed assertion here returns from the lambda only: the failure is recorded, but the
        // calling test runs on with the cell not entered.
        edit([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text))); }, i);
    }
    // The anchor comes first and the cursor second. Tests rely on this order to build selections
    // that run upwards or leftwards, and both cells are stored as given.
    void select(Cell anchor, Cell cursor) {
        edit([&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    }
    void select(Cell cell) { select(cell, cell); }
    void no_cursor() {
        edit([](DataTable& t) {
            t.view.cursor.reset();
            t.view.selection_anchor.reset();
        });
    }
    void add_sheet() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw();
    }
    void add_paper() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
        draw();
    }
    void activate(size_t i) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Actions go to the active tab, so tests with several tabs switch here before they
            // dispatch.
            a.workspace.panes[0].active = i;
            cx.notify();
        });
        draw();
    }
    std::vector<std::string> card_texts() {
        std::vector<std::string> out;
        for (const auto& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    std::string field(const std::optional<ui::Entity<widgets::TextInput>>& input) {
        return input ? input->read().text() : std::string("<none>");
    }
    void set_field(const std::optional<ui::Entity<widgets::TextInput>>& input, std::string text) {
        ASSERT_TRUE(input);
        input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.set_text(text, icx); });
        draw();
    }
    bool hidden_row(uint64_t r) { return sheet().view.hidden_rows.count(r) > 0; }
    bool shown_row(uint64_t r) {
        // The hidden set and the display list are separate data, joined by a rebuild. Checking
        // both shows whether an action that changed the set also rebuilt the list.
        const auto& rows = sheet().view.visible_rows;
        return std::find(rows.begin(), rows.end(), r) != rows.end();
    }
    // A plain sheet's cell box.
    static std::string cell_id(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }
};

// --- hide, unhide and auto-fit -----------------------------------------------------------

TEST_F(ViewActions, HideRowsHidesTheSpanOfCursorAndAnchor) {
    struct Case {
        Cell anchor, cursor;
        std::vector<uint64_t> hidden;
    };
    // The span is inclusive and runs from the smaller to the larger row, whichever end holds the
    // cursor: 4 to 7 and 7 to 4 both hide 4, 5, 6 and 7. The columns of the two cells play no
    // part.
    const Case cases[] = {
        {{4, 2}, {7, 0}, {4, 5, 6, 7}},
        {{7, 1}, {4, 1}, {4, 5, 6, 7}},
        {{3, 0}, {3, 0}, {3}},
    };
    for (const Case& c : cases) {
        // Each case starts with every row shown, as rows left hidden by the case before would
        // otherwise appear in its result. Clearing the set alone would leave the display list
        // stale, hence the rebuild.
        edit([](DataTable& t) {
            t.view.hidden_rows.clear();
            t.rebuild_visible_rows();
        });
        select(c.anchor, c.cursor);
        const size_t depth = sheet().history.undo_stack.size();
        act(zorbel::HideRows);
        std::vector<uint64_t> hidden(sheet().view.hidden_rows.begin(), sheet().view.hidden_rows.end());
        // Sorting makes the comparison independent of the order in which the set is walked.
        std::sort(hidden.begin(), hidden.end());
        EXPECT_EQ(hidden, c.hidden) << c.cursor.row;
        for (uint64_t r : c.hidden) EXPECT_FALSE(shown_row(r)) << r;
        // The rows just outside the span must stay shown. Rows are unsigned, so a case that hides
        // row 0 would wrap around here; the cases start at row 3 or later.
        EXPECT_TRUE(shown_row(c.hidden.front() - 1));
        EXPECT_TRUE(shown_row(c.hidden.back() + 1));
        EXPECT_EQ(sheet().history.undo_stack.size(), depth) << "hiding records no step";
    }
    // Unhide Rows over the same selection restores them.
    act(zorbel::UnhideRows);
    // Only row 3 was still hidden, from the last case, and the selection is still on it.
    EXPECT_TRUE(sheet().view.hidden_rows.empty());
}

TEST_F(ViewActions, HideRowsOverPartlyHiddenRowsLeavesThemAllHidden) {
    edit([](DataTable& t) {
        // Row 5 lies inside the coming selection and row 9 outside it. An action that toggled rows
        // would show 5 again, and one that replaced the set would lose 9.
        t.view.hidden_rows = {5, 9};
        t.rebuild_visible_rows();
    });
    select(Cell{4, 0}, Cell{6, 0});
    act(zorbel::HideRows);
    for (uint64_t r : {4, 5, 6, 9}) EXPECT_TRUE(hidden_row(r)) << r;
    EXPECT_FALSE(hidden_row(7));
    // With 4, 5, 6 and 9 hidden the display list reads 0, 1, 2, 3, 7, 8, 10, so index 4 holds row
    // 7 and index 6 holds row 10.
    EXPECT_EQ(sheet().view.visible_rows[4], 7u);
    EXPECT_EQ(sheet().view.visible_rows[5], 8u);
    EXPECT_EQ(sheet().view.visible_rows[6], 10u);
}

TEST_F(ViewActions, HideRowsAndUnhideColumnsWithoutACursorChangeNothing) {
    edit([](DataTable& t) {
        // Column C is hidden beforehand so that Unhide Columns has something it could wrongly
        // change.
        t.view.hidden_cols = {2};
        t.rebuild_visible_cols();
    });
    no_cursor();
    act(zorbel::HideRows);
    act(zorbel::UnhideCols);
    act(zorbel::FormatAutoFitColWidth);
    EXPECT_TRUE(sheet().view.hidden_rows.empty());
    EXPECT_EQ(sheet().view.hidden_cols.size(), 1u);
    EXPECT_TRUE(sheet().history.undo_stack.empty());
    EXPECT_TRUE(card_texts().empty());
}

TEST_F(ViewActions, UnhideColumnsShowsTheSelectedColumnsAgain) {
    select(Cell{0, 1}, Cell{0, 3});
    act(zorbel::HideCols);
    for (uint64_t c : {1, 2, 3}) EXPECT_TRUE(sheet().view.hidden_cols.count(c)) << c;
    // Unhide over B:C keeps D hidden.
    select(Cell{0, 1}, Cell{0, 2});
    act(zorbel::UnhideCols);
    EXPECT_EQ(sheet().view.hidden_cols, (std::unordered_set<uint64_t>{3}));
    const auto& cols = sheet().view.visible_cols;
    // Only D is still hidden, so the first four shown columns are A, B, C and E.
    EXPECT_EQ(std::vector<uint64_t>(cols.begin(), cols.begin() + 4), (std::vector<uint64_t>{0, 1, 2, 4}));
    EXPECT_TRUE(win().bounds("data-table-wrapper"));
}

TEST_F(ViewActions, AutoFitFitsTheSelectedColumnsAsOneUndoStep) {
    type(0, 1, "a rather long text that needs a much wider column");
    type(1, 2, "x");
    select(Cell{0, 1}, Cell{0, 2});
    // Taken after the two typed cells, which have steps of their own, so the difference below
    // counts the auto-fit alone.
    const size_t depth = sheet().history.undo_stack.size();
    act(zorbel::FormatAutoFitColWidth);
    const auto& w = sheet().view.col_widths;
    // The width list can be shorter than the sheet is wide, and indexing it is unchecked, so its
    // length is asserted first.
    ASSERT_GT(w.size(), 2u);
    // Only a lower bound is checked, since the exact width depends on how the font measures the
    // text.
    EXPECT_GT(w[1], 200);
    EXPECT_EQ(w[2], 40) << "a short text gets the least width";
    EXPECT_EQ(sheet().history.undo_stack.size(), depth + 1);
    act(zorbel::UndoAction);
    EXPECT_EQ(sheet().view.col_widths[1], 80);
}

// --- the size modals --------------------------------------------------------------------

TEST_F(ViewActions, TheSizeFieldsOpenWithTheCurrentSizeAsAWholeNumber) {
    edit([](DataTable& t) {
        // The list covers columns A to D only, which leaves column 9 in the cases below without an
        // entry. Rows other than 0 and 6 have no height of their own.
        t.view.col_widths.assign(4, 80);
        t.view.col_widths[0] = 55;
        t.view.col_widths[2] = 120.4f;
        t.view.col_widths[3] = 99.6f;
        t.view.row_heights[0] = 40;
        t.view.row_heights[6] = 31.6f;
    });
    struct Case {
        std::optional<Cell> cursor;
        const char* width;
        const char* height;
    };
    // Sizes are rounded to the nearest whole number: 120.4 gives "120", 99.6 gives "100" and 31.6
    // gives "32". Where nothing is stored, the fields show 80 for a width and 24 for a height.
    const Case cases[] = {
        {Cell{6, 2}, "120", "32"},
        {Cell{1, 3}, "100", "24"},
        {Cell{2, 9}, "80", "24"},  // beyond the width list
        {std::nullopt, "55", "40"},  // row and column 0
    };
    for (const Case& c : cases) {
        if (c.cursor) select(*c.cursor);
        else no_cursor();
        // One size modal at a time: the second opener closes the first.
        act(zorbel::FormatColWidth);
        EXPECT_EQ(field(state().size_dialogs.col_width_input), c.width);
        act(zorbel::FormatRowHeight);
        EXPECT_EQ(field(state().size_dialogs.row_height_input), c.height);
        EXPECT_FALSE(state().size_dialogs.col_width_input);
    }
    EXPECT_EQ(size_field_text(80), "80");
    // The text is only rounded and not raised to the least size the dialogs accept.
    EXPECT_EQ(size_field_text(0.2f), "0");
    EXPECT_TRUE(sheet().history.undo_stack.empty()) << "opening records nothing";
}

TEST_F(ViewActions, OpeningAgainReplacesTheInputWithTheCurrentWidth) {
    select(Cell{0, 1});
    act(zorbel::FormatColWidth);
    ASSERT_TRUE(state().size_dialogs.col_width_input);
    // The id is copied out as a number because the next opening replaces the input it belongs to.
    const uint64_t first = state().size_dialogs.col_width_input->id();
    set_field(state().size_dialogs.col_width_input, "333");
    act(zorbel::FormatColWidth);
    ASSERT_TRUE(state().size_dialogs.col_width_input);
    // A new id shows that the input itself was replaced, not just its text reset. The unconfirmed
    // 333 is dropped with the old one.
    EXPECT_NE(state().size_dialogs.col_width_input->id(), first);
    EXPECT_EQ(field(state().size_dialogs.col_width_input), "80");
}

TEST_F(ViewActions, TheModalShowsItsTitleAndOkSetsTheSelectedColumnsWidths) {
    // The anchor is B4 and the cursor C1, so the selection runs up and to the right. For widths
    // only its columns B and C count.
    select(Cell{3, 1}, Cell{0, 2});
    act(zorbel::FormatColWidth);
    for (const char* id : {"cw-modal-backdrop", "cw-modal", "cw", "cw-cancel", "cw-ok"}) EXPECT_TRUE(win().bounds(id)) << id;
    EXPECT_EQ(win().text("cw-title"), "Set Column Width");
    EXPECT_EQ(win().text("cw"), "80");
    // The spaces around the number are ignored when OK reads the field.
    set_field(state().size_dialogs.col_width_input, " 150 ");
    click("cw-ok");
    EXPECT_FALSE(state().size_dialogs.col_width_input);
    EXPECT_FALSE(win().bounds("cw-modal"));
    ASSERT_GT(sheet().view.col_widths.size(), 2u);
    // Column A lies outside the selection. Its entry exists because the list has to reach C, and
    // it holds the default width.
    EXPECT_EQ(sheet().view.col_widths[0], 80);
    EXPECT_EQ(sheet().view.col_widths[1], 150);
    EXPECT_EQ(sheet().view.col_widths[2], 150);
    // Both columns changed in a single undo step.
    EXPECT_EQ(sheet().history.undo_stack.size(), 1u);
    // The grid lays the column out at its new width.
    EXPECT_FLOAT_EQ(bounds(cell_id(0, 1)).size.width, 150);
}

TEST_F(ViewActions, AValueThatIsNoSizeKeepsTheModalOpenWithACard) {
    select(Cell{2, 0}, Cell{4, 0});
    act(zorbel::FormatRowHeight);
    // The texts cover words, an empty field, values below 12, a value far above 10000, a
    // non-finite value and a number with trailing letters. The modal must survive each one, since
    // the next round types into the same input.
    for (const char* text : {"abc", "", "0", "-5", "1e9", "nan", "12px"}) {
        set_field(state().size_dialogs.row_height_input, text);
        click("rh-ok");
        EXPECT_TRUE(state().size_dialogs.row_height_input) << text;
    }
    EXPECT_EQ(card_texts().back(), "Set Row Height: enter a number from 12 to 10000.");
    EXPECT_TRUE(sheet().view.row_heights.empty());
    set_field(state().size_dialogs.row_height_input, "30.5");
    click("rh-ok");
    EXPECT_FALSE(state().size_dialogs.row_height_input);
    // Unlike the text shown on opening, an entered size keeps its fraction.
    for (uint64_t r : {2, 3, 4}) EXPECT_EQ(sheet().view.row_heights.at(r), 30.5f) << r;
    EXPECT_EQ(sheet().view.row_heights.count(1), 0u);
    act(zorbel::UndoAction);
    // Undo removes the entries instead of writing the default height into them, so the rows go
    // back to having no height of their own.
    EXPECT_TRUE(sheet().view.row_heights.empty());
}

// The size dialogs take the rows and columns the selection shows: hidden
// ones between the anchor and the cursor keep their size, and rows below
// the end of the display list count as shown.
TEST_F(ViewActions, SizesApplyToTheShownRowsAndColumnsOfTheSelection) {
    for (uint64_t c = 0; c < 5; ++c) type(0, c, "h" + std::to_string(c));
    edit([](DataTable& t) {
        t.view.hidden_rows = {3, 4};
        t.rebuild_visible_rows();
        t.view.hidden_cols = {2};
        t.rebuild_visible_cols();
    });
    // Rows 3 and 4 are hidden, so the span 2 to 5 sizes only 2 and 5, and 6 back to 2 sizes 2, 5
    // and 6.
    const struct {
        Cell anchor, cursor;
        std::vector<uint64_t> sized;
    } cases[] = {
        {{2, 0}, {5, 0}, {2, 5}},
        {{6, 0}, {2, 0}, {2, 5, 6}},
        {{8, 0}, {9, 0}, {8, 9}},
    };
    for (const auto& c : cases) {
        // Heights left by the previous case would be counted as sized by this one.
        edit([](DataTable& t) { t.view.row_heights.clear(); });
        select(c.anchor, c.cursor);
        act(zorbel::FormatRowHeight);
        set_field(state().size_dialogs.row_height_input, "30");
        click("rh-ok");
        std::vector<uint64_t> sized;
        // Only rows with a height of their own have an entry, so after the clearing above the keys
        // are exactly the rows the dialog sized.
        for (const auto& [row, h] : sheet().view.row_heights) {
            EXPECT_EQ(h, 30.0f) << row;
            sized.push_back(row);
        }
        std::sort(sized.begin(), sized.end());
        EXPECT_EQ(sized, c.sized) << c.anchor.row << ".." << c.cursor.row;
    }
    // The selection is B to D with C hidden, so only B and D take the new width.
    select(Cell{0, 1}, Cell{0, 3});
    act(zorbel::FormatColWidth);
    set_field(state().size_dialogs.col_width_input, "150");
    click("cw-ok");
    ASSERT_GT(sheet().view.col_widths.size(), 3u);
    EXPECT_EQ(sheet().view.col_widths[1], 150);
    EXPECT_EQ(sheet().view.col_widths[2], 80) << "hidden";
    EXPECT_EQ(sheet().view.col_widths[3], 150);
}

TEST_F(ViewActions, CancelClosesWithoutAChange) {
    act(zorbel::FormatColWidth);
    // The value differs from the default, so applying it by mistake would show in the width check
    // below.
    set_field(state().size_dialogs.col_width_input, "200");
    click("cw-cancel");
    EXPECT_FALSE(state().size_dialogs.col_width_input);
    EXPECT_FALSE(win().bounds("cw-modal-backdrop"));
    // Either form means unchanged: no stored widths at all, or column A still at the default.
    EXPECT_TRUE(sheet().view.col_widths.empty() || sheet().view.col_widths[0] == 80);
    EXPECT_TRUE(sheet().history.undo_stack.empty());
}

TEST_F(ViewActions, ParseSizeField) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // The second argument of the parser is the least size, here 20, so 19.9 is refused. The upper
    // limit of 10000 is itself accepted. A decimal comma and a leading plus sign are refused,
    // although both look like numbers.
    const Case cases[] = {{"80", 80.0f}, {" 20 ", 20.0f}, {"19.9", std::nullopt}, {"10000", 10000.0f},
                          {"10001", std::nullopt}, {"inf", std::nullopt}, {"1,5", std::nullopt}, {"+30", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parse_size_field(c.text, 20), c.value) << c.text;
}

// --- Go To and Show Formulas ------------------------------------------------------------

TEST_F(ViewActions, GoToTwiceLeavesAnEmptyOpenPrompt) {
    act(zorbel::EditGoTo);
    ASSERT_TRUE(sheet().keys.goto_open);
    // Gives the open prompt a text, so that the second Go To has something to clear.
    edit([](DataTable& t) { t.keys.goto_text = "B7"; });
    EXPECT_TRUE(win().bounds("goto-dialog"));
    act(zorbel::EditGoTo);
    EXPECT_TRUE(sheet().keys.goto_open);
    EXPECT_EQ(sheet().keys.goto_text, "");
    EXPECT_TRUE(sheet().history.undo_stack.empty());
}

TEST_F(ViewActions, TheGoToDialogIsDrawnCentredOverTheGridAndWorkedByKeys) {
    // The keys reach the prompt even when the focus was elsewhere, as
    // after a modal or the menu bar.
    act(zorbel::FormatColWidth);
    click("cw-cancel");
    // This modal is left open on purpose: the keys typed below must reach the prompt, not the row
    // height input opened just before it.
    act(zorbel::FormatRowHeight);
    act(zorbel::EditGoTo);
    const ui::Bounds backdrop = bounds("goto-dialog-backdrop");
    const ui::Bounds card = bounds("goto-dialog");
    EXPECT_FLOAT_EQ(card.size.width, 280);
    // The tolerance of one unit leaves room for rounding in the layout.
    EXPECT_NEAR(card.origin.x + card.size.width / 2, backdrop.origin.x + backdrop.size.width / 2, 1);
    EXPECT_NEAR(card.origin.y + card.size.height / 2, backdrop.origin.y + backdrop.size.height / 2, 1);
    for (const char* id : {"goto-dialog-title", "goto-dialog-hint", "goto-dialog-input", "goto-dialog-keys"}) {
        const ui::Bounds b = bounds(id);
        EXPECT_GE(b.origin.y, card.origin.y) << id;
        EXPECT_LE(b.bottom(), card.bottom()) << id;
    }
    ASSERT_TRUE(win().simulate_keystrokes("b 5"));
    draw();
    EXPECT_EQ(sheet().keys.goto_text, "b5");
    EXPECT_EQ(win().text("goto-dialog-input"), "b5");
    EXPECT_EQ(win().text("goto-dialog-title"), "Go To Cell");
    ASSERT_TRUE(win().simulate_keystrokes("enter"));
    draw();
    EXPECT_FALSE(sheet().keys.goto_open);
    EXPECT_FALSE(win().bounds("goto-dialog"));
    // The reference is typed in lower case and still resolves. B5 is row 4, column 1, as cells
    // count from zero.
    EXPECT_EQ(sheet().view.cursor, (Cell{4, 1}));
}

// Go To while a cell is being typed: the typed text stays in its own cell,
// the cursor goes to the reference, and what is typed next goes there. A
// reference the box refuses leaves the editor as it was.
TEST_F(ViewActions, GoToWhileTypingCommitsTheTypedCellFirst) {
    struct Case {
        const char* typed;     // keys typed into A1
        const char* reference; // keys typed into the box
        const char* a1;        // A1 afterwards, as stored
        const char* c5;        // C5 after "x enter"
    };
    const Case cases[] = {
        {"h i", "c 5", "hi", "x"},
        {"= 2 * 3", "c 5", "=2*3", "x"},
        {"h i", "z z", "hix", ""},  // refused: the editor on A1 takes the x
    };
    for (const Case& c : cases) {
        edit([](DataTable& t) {
            // Any editor is closed before the texts are cleared, so that no pending text or result
            // from an earlier case reaches this one.
            datatable::reset_edit_state(t);
            t.set_cell_text(0, 0, "");
            t.set_cell_text(4, 2, "");
        });
        select(Cell{0, 0});
        // The spaces separate keystrokes and are not typed, so "= 2 * 3" enters =2*3.
        ASSERT_TRUE(win().simulate_keystrokes(c.typed));
        draw();
        // Without an open editor Go To would have no typed text to commit, and the case would
        // prove nothing.
        ASSERT_EQ(sheet().edit.edit_mode, datatable::EditMode::Editing) << c.typed;
        act(zorbel::EditGoTo);
        ASSERT_TRUE(win().simulate_keystrokes(std::string(c.reference) + " enter"));
        draw();
        EXPECT_FALSE(sheet().keys.goto_open);
        // The same keys probe where typing now goes. After an accepted reference they start a new
        // entry in C5; after a refused one they extend "hi" to "hix" in A1.
        ASSERT_TRUE(win().simulate_keystrokes("x enter"));
        draw();
        EXPECT_EQ(sheet().cell_input_text(0, 0), c.a1) << c.typed << " then " << c.reference;
        EXPECT_EQ(sheet().cell_input_text(4, 2), c.c5) << c.typed << " then " << c.reference;
    }
}

// A formula's number shown with more decimals than General's twelve digits
// is formatted from its full value: the digits past the twelfth are the
// number's, not zeros. The grid paints what the sheet's formatted text says.
TEST_F(ViewActions, AFormulaShownWithManyDecimalsKeepsItsLastDigits) {
    struct Case {
        const char* formula;
        const char* code;  // null: Increase Decimals from General
        const char* painted;
    };
    // 1/3, 200/3 and pi written out with Python's decimal module and rounded
    // by hand to the places asked for.
    const Case cases[] = {
        {"=1/3", nullptr, "0.3333333333333"},
        {"=2/3*100", nullptr, "66.66666666667"},
        {"=1/3", "0.000000000000000", "0.333333333333333"},
        {"=1/3", "0.000000000000%", "33.333333333333%"},
        {"=PI()", "0.00000000000000", "3.14159265358979"},
        {"=2/3", "#,##0.00000000000000", "0.66666666666667"},
        {"=1/3", "General", "0.333333333333"},
    };
    // The widened column gives the long numbers room to be painted in full.
    edit([](DataTable& t) { t.set_col_widths({0}, 300.0f); });
    uint64_t row = 0;
    for (const Case& c : cases) {
        type(row, 0, c.formula);
        select(Cell{row, 0});
        if (c.code) {
            edit([&](DataTable& t) {
                t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                        std::make_shared<const std::string>(c.code)),
                                      false);
            });
        } else {
            // One place is added to what General shows. For 200/3 that is 66.6666666667 with ten
            // decimals, so eleven are expected; for 1/3 it is twelve, so thirteen.
            act(zorbel::FormatIncreaseDecimals);
        }
        draw();
        EXPECT_EQ(sheet().styled_cell(row, 0), c.painted) << c.formula << " " << (c.code ? c.code : "+1");
        // The element id packs the row into the upper 32 bits and the column into the lower ones.
        // In column A the shifted row is the whole number.
        EXPECT_EQ(win().text("e-text" + std::to_string(row << 32)).value_or("<none>"), c.painted) << c.formula;
        ++row;
    }
}

TEST_F(ViewActions, ShowFormulasPaintsTheFormulaTextsOfItsSheet) {
    type(0, 0, "=1+2");
    type(1, 0, "=");
    type(2, 0, "plain");
    auto painted = [&](uint64_t row) { return win().text("e-text" + std::to_string(row << 32)).value_or("<none>"); };
    EXPECT_EQ(painted(0), "3");
    act(zorbel::ViewShowFormulas);
    EXPECT_EQ(painted(0), "=1+2");
    EXPECT_EQ(painted(1), "=") << "a lone = is text either way";
    EXPECT_EQ(painted(2), "plain");
    act(zorbel::ViewShowFormulas);
    EXPECT_EQ(painted(0), "3");
    EXPECT_EQ(painted(1), "=");
}

TEST_F(ViewActions, ShowFormulasBelongsToOneSheet) {
    type(0, 0, "=1+2");
    add_sheet();
    type(0, 0, "=2*3", 1);
    // The action works on the active tab, so the first sheet must be brought back to the front
    // after the second was added.
    activate(0);
    act(zorbel::ViewShowFormulas);
    EXPECT_TRUE(sheet(0).view.formula_view);
    EXPECT_FALSE(sheet(1).view.formula_view);
    activate(1);
    EXPECT_TRUE(sheet(0).view.formula_view) << "switching tabs keeps each sheet's setting";
    act(zorbel::ViewShowFormulas);
    act(zorbel::ViewShowFormulas);
    EXPECT_FALSE(sheet(1).view.formula_view) << "twice restores the display";
    EXPECT_TRUE(sheet(0).view.formula_view);
}

// --- the hyperlink and power dialogs ----------------------------------------------------

TEST_F(ViewActions, HyperlinkAndPowerTargetTheCursorOfADrag) {
    // Dragged from D8 to B3: the cursor stays on D8.
    drag(cell_id(7, 3), cell_id(2, 1));
    // A drag leaves the cursor on the pressed cell and moves the anchor to the released one. The
    // dialogs must therefore take the cursor and not the cell the drag ended on.
    ASSERT_EQ(sheet().view.cursor, (Cell{7, 3}));
    ASSERT_EQ(sheet().view.selection_anchor, (Cell{2, 1}));
    act(zorbel::InsertHyperlink);
    EXPECT_EQ(state().requests.hyperlink_popover, (Cell{7, 3}));
    act(zorbel::OpenPowerAnalysis);
    ASSERT_TRUE(state().dialogs.power_modal);
    EXPECT_EQ(state().dialogs.power_modal->target_row, 7u);
    EXPECT_EQ(state().dialogs.power_modal->target_col, 3u);
    // Again for another cell: the popover moves there.
    select(Cell{1, 1});
    act(zorbel::InsertHyperlink);
    EXPECT_EQ(state().requests.hyperlink_popover, (Cell{1, 1}));
}

TEST_F(ViewActions, WithoutACellSelectionBothTargetA1) {
    no_cursor();
    act(zorbel::InsertHyperlink);
    act(zorbel::OpenPowerAnalysis);
    EXPECT_EQ(state().requests.hyperlink_popover, (Cell{0, 0}));
    ASSERT_TRUE(state().dialogs.power_modal);
    EXPECT_EQ(state().dialogs.power_modal->target_row, 0u);
    EXPECT_EQ(state().dialogs.power_modal->target_col, 0u);
}

TEST_F(ViewActions, ThePowerDialogOpensAfreshWithItsDefaults) {
    act(zorbel::OpenPowerAnalysis);
    // Each choice is set to something other than its default, so a value carried over into the
    // next opening would show.
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.dialogs.power_modal->test = 4;
        a.dialogs.power_modal->solve_for = 2;
        a.dialogs.power_modal->tails = 0;
    });
    set_field(state().dialogs.power_modal->effect, "0.9");
    set_field(state().dialogs.power_modal->extra, "3");
    act(zorbel::OpenPowerAnalysis);
    // Bound only after the second opening, because that replaces the state the dialog held before.
    const PowerModalState& p = *state().dialogs.power_modal;
    EXPECT_EQ(p.effect.read().text(), "0.5");
    EXPECT_EQ(p.sample_size.read().text(), "");
    EXPECT_EQ(p.power.read().text(), "0.8");
    EXPECT_EQ(p.extra.read().text(), "");
    EXPECT_EQ(p.alpha.read().text(), "0.05");
    EXPECT_EQ(p.test, 0);
    EXPECT_EQ(p.solve_for, 1);
    EXPECT_EQ(p.tails, 1);
}

TEST_F(ViewActions, OnAPaperOnlyThePowerDialogOpens) {
    // The sheet's cursor is put on F6 before the paper comes to the front. The power dialog's
    // target of row 0, column 0 below then shows that it does not borrow a cell from a sheet in
    // another tab.
    select(Cell{5, 5});
    add_paper();
    const char* names[] = {zorbel::HideRows,     zorbel::UnhideCols,      zorbel::FormatAutoFitColWidth,
                           zorbel::FormatColWidth, zorbel::FormatRowHeight, zorbel::EditGoTo,
                           zorbel::ViewShowFormulas, zorbel::InsertHyperlink};
    for (const char* name : names) act(name);
    EXPECT_FALSE(state().size_dialogs.col_width_input);
    EXPECT_FALSE(state().size_dialogs.row_height_input);
    EXPECT_FALSE(state().requests.hyperlink_popover);
    // These checks read the sheet in tab 0, which sits behind the paper, so they also show that no
    // action fell through to it.
    EXPECT_FALSE(sheet().keys.goto_open);
    EXPECT_FALSE(sheet().view.formula_view);
    EXPECT_TRUE(sheet().view.hidden_rows.empty());
    EXPECT_TRUE(card_texts().empty());
    act(zorbel::OpenPowerAnalysis);
    ASSERT_TRUE(state().dialogs.power_modal);
    EXPECT_EQ(state().dialogs.power_modal->target_row, 0u);
    EXPECT_EQ(state().dialogs.power_modal->target_col, 0u);
}

}  // namespace
}  // namespace vantorix
