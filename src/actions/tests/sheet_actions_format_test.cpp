// The number-format and cell-style actions dispatched through the root
// element on the active sheet, with their values typed into cells first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/tests/dataview_fixture.h"
#include "sheetcore/style_change.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/tests/app_fixture.h"
#include "src/tests/sheet_action_fixture.h"
#include "sheetcore/vertical_align.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using sheetcore::BorderEntry;
using sheetcore::BorderKind;
using sheetcore::BorderLineStyle;
using sheetcore::StyleChange;
using K = StyleChange::Kind;
using E = BorderEntry::Edge;

// Drives the number-format, text-style, alignment, wrap and border actions by name and checks what
// they leave in the active sheet's table. A test types text into cells, places the selection,
// dispatches through act(), then reads back the stored code, font or border, the shown text and
// the undo stack. Changes to the table go through edit(), reads through sheet(). The order
// matters: an action works on the selection in force when it runs, and a step count is taken after
// the typing so that it covers the action alone.
class FormatActions : public testing::SheetActionFixture {
protected:
    // enter_cell_text returns something that tests false on success. The ASSERT leaves the lambda
    // only, so a refused text marks the test as failed while its body runs on.
    void type(uint64_t row, uint64_t col, std::string text) {
        edit([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text))); });
    }
    // The anchor is the fixed corner and the cursor the active cell; they may come in either
    // order, so select({0,2}, {0,0}) covers three columns with the first one active. The
    // whole-column and whole-row flags are cleared because an earlier header click would otherwise
    // still be in force.
    void select(Cell anchor, Cell cursor) {
        edit([&](DataTable& t) {
            t.pointer.whole_cols_selected = t.pointer.whole_rows_selected = false;
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    }
    void select(Cell cell) { select(cell, cell); }
    // Goes to the table without an action, so a test can prepare a style that the toggles' own
    // rules would not give it.
    void apply(StyleChange change) {
        edit([&](DataTable& t) { t.apply_style_to_selection(std::move(change)); });
    }
    // Sets any code on the selection, including those that have no action of their own, such as
    // "[Blue]General".
    void set_code(const std::string& code) {
        edit([&](DataTable& t) {
            t.apply_number_format(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(code)),
                                  false);
        });
    }
    size_t undo_depth() const { return sheet().history.undo_stack.size(); }
    // Reads through cell_style(), so a cell with no entry of its own reports the code of its
    // column's style. has_own_style() tells the two cases apart.
    std::string code_at(uint64_t row, uint64_t col) const {
        const DataTable& t = sheet();
        return *t.format.style_sheet->number_format(t.cell_style(row, col).number_format);
    }
    // Looks in the per-cell map alone: a cell that is formatted through its column gives false
    // here.
    bool has_own_style(uint64_t row, uint64_t col) const { return sheet().format.cell_styles->count(Cell{row, col}); }
    // The text mark is the lowest bit of the cell's flags, and a cell without an entry is not
    // marked. Marks kept for a whole column are in col_type_flags and do not show here.
    bool text_flag(uint64_t row, uint64_t col) const {
        auto it = sheet().format.cell_type_flags->find(Cell{row, col});
        return it != sheet().format.cell_type_flags->end() && (it->second & 1);
    }
    // A cell whose style has no font record reads as a default Font, so callers can test bold or
    // italic without a null check.
    sheetcore::Font font_at(uint64_t row, uint64_t col) const {
        const DataTable& t = sheet();
        const sheetcore::Font* f = t.format.style_sheet->font(t.cell_style(row, col).font);
        return f ? *f : sheetcore::Font{};
    }
    // The border in force at the cell; none when it has no border record.
    std::optional<BorderEntry> border_at(uint64_t row, uint64_t col) const {
        const DataTable& t = sheet();
        const BorderEntry* b = t.format.style_sheet->border(t.cell_style(row, col).border);
        return b ? std::optional<BorderEntry>(*b) : std::nullopt;
    }
    // The four edges as "LRTB" line codes, "----" for none.
    std::string edges_at(uint64_t row, uint64_t col) const {
        // With Thin as 1, "1--3" reads as a thin left edge, nothing at the right and top, and line
        // code 3 at the bottom. A cell with no border record and one whose edges are all None both
        // give "----"; border_at() separates them.
        const auto b = border_at(row, col);
        std::string out;
        for (E e : {E::Left, E::Right, E::Top, E::Bottom})
            out += b && b->edges[e].kind != BorderLineStyle::None ? char('0' + b->edges[e].kind) : '-';
        return out;
    }
};

const sheetcore::Rgba kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// --- number formats ---------------------------------------------------------------

TEST_F(FormatActions, EachNumberFormatStoresItsCodeAndOnlyTextMarksText) {
    type(0, 0, "1234.5");
    select(Cell{0, 0});
    // Plain text comes up three times, each time followed by another format, so the loop also sees
    // the text mark being taken off again and not just being set.
    const std::pair<const char*, const char*> cases[] = {
        {zorbel::FormatNumberNumber, "#,##0.00"},
        {zorbel::FormatNumberPlainText, "@"},
        {zorbel::FormatNumberComma, "#,##0.00"},
        {zorbel::FormatNumberPlainText, "@"},
        {zorbel::FormatNumberFinancial, "#,##0.00_);(#,##0.00)"},
        {zorbel::FormatNumberTime, "h:mm:ss AM/PM"},
        {zorbel::FormatNumberDuration, "[h]:mm:ss"},
        {zorbel::FormatNumberScientific, "0.00E+00"},
        {zorbel::FormatNumberRawDecimal, "0.00"},
        {zorbel::FormatNumberSignificantFigures, "@SigFig"},
        {zorbel::FormatNumberPValue, "@PValue"},
        {zorbel::FormatNumberMeanSD, "@MeanSD"},
        {zorbel::FormatNumberPlainText, "@"},
        {zorbel::FormatNumberGeneral, "General"},
    };
    for (const auto& [name, code] : cases) {
        const size_t depth = undo_depth();
        act(name);
        EXPECT_EQ(code_at(0, 0), code) << name;
        // The string_view makes this compare the characters of the names; two const char pointers
        // would compare addresses.
        EXPECT_EQ(text_flag(0, 0), std::string_view(name) == zorbel::FormatNumberPlainText) << name;
        EXPECT_EQ(undo_depth(), depth + 1) << name;
    }
    act(zorbel::FormatNumberComma);
    EXPECT_EQ(sheet().styled_cell(0, 0), "1,234.50");
    // A negative number takes the code's second section, which writes parentheses in place of the
    // minus sign: -1234.5 becomes (1,234.50).
    type(0, 0, "-1234.5");
    act(zorbel::FormatNumberFinancial);
    EXPECT_EQ(sheet().styled_cell(0, 0), "(1,234.50)");
}

// A code that writes the number through General shows what General shows,
// whatever colour, sections or label it adds: twelve significant digits of
// a formula's value (0.1 + 0.2 is 0.3, 2^70 all its digits), a typed number
// as typed, and the label after it.
TEST_F(FormatActions, GeneralWithAColourSectionsOrALabelShowsGeneralsDigits) {
    struct Case {
        const char* typed;
        const char* code;
        const char* shown;
    };
    // With two sections the negative one gets the number without its sign and writes its own "-",
    // hence -0.3. With a single section the sign goes in front of everything, label included,
    // hence "-Total: 2.5". The last case has fifteen decimals of its own, so it shows fifteen
    // threes where General stops at twelve.
    const Case cases[] = {
        {"=0.1+0.2", "[Blue]General", "0.3"},
        {"=0.1+0.2", "General;[Red]-General", "0.3"},
        {"=-0.1-0.2", "General;[Red]-General", "-0.3"},
        {"=2^70", "[Blue]General", "1180591620717411303424"},
        {"=1/3", "General\" kg\"", "0.333333333333 kg"},
        {"123.456", "General\" kg\"", "123.456 kg"},
        {"-2.5", "\"Total: \"General", "-Total: 2.5"},
        // Digits of its own read the full value, whatever General stands beside them.
        {"=1/3", "0.000000000000000;General", "0.333333333333333"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        type(i, 0, cases[i].typed);
        select(Cell{i, 0});
        set_code(cases[i].code);
        EXPECT_EQ(sheet().styled_cell(i, 0), cases[i].shown) << cases[i].typed << " " << cases[i].code;
    }
}

// The named formats over a column with a heading: the heading and other
// texts show as typed, numbers through the format (three significant
// figures; a probability to three places, "<0.001" below, any other number
// as typed; a lone number under Mean ± SD as General shows it).
TEST_F(FormatActions, TheNamedFormatsShowTextsAsTypedAndNumbersReadably) {
    const std::vector<std::string> column = {"score", "0.0001234", "0.04567", "12345", "2024-01-05"};
    for (size_t i = 0; i < column.size(); ++i) type(i, 0, column[i]);
    struct Case {
        const char* action;
        std::vector<std::string> shown;
    };
    // The same number separates the formats: 0.04567 is 0.0457 to three significant figures but
    // 0.046 to three places. 12345 rounds to 12300 under the first, and under the second it is no
    // probability and stays whole.
    const Case cases[] = {
        {zorbel::FormatNumberSignificantFigures, {"score", "0.000123", "0.0457", "12300", "2024-01-05"}},
        {zorbel::FormatNumberPValue, {"score", "<0.001", "0.046", "12345", "2024-01-05"}},
        {zorbel::FormatNumberMeanSD, {"score", "0.0001234", "0.04567", "12345", "2024-01-05"}},
    };
    for (const Case& c : cases) {
        // The whole column is selected, heading and date included, so each action replaces the
        // code of the one before it in all five rows.
        select(Cell{0, 0}, Cell{column.size() - 1, 0});
        act(c.action);
        std::vector<std::string> shown;
        for (size_t i = 0; i < column.size(); ++i) shown.push_back(sheet().styled_cell(i, 0));
        EXPECT_EQ(shown, c.shown) << c.action;
    }
}

// Coefficient of variation and fold change name what a number stands for:
// the code is stored as it is, and the cells show what General shows, the
// heading as typed (never "ratioCV", nor 2.5 read through the d and h of
// "@FoldChange" as a day and an hour).
TEST_F(FormatActions, CoefficientOfVariationAndFoldChangeShowNumbersAsGeneralDoes) {
    const std::vector<std::string> column = {"ratio", "2.5", "-0.5", "=0.1+0.2", "12345"};
    // Only the formula differs from what was typed: the sum of 0.1 and 0.2 is slightly above 0.3
    // as a double, and General's twelve digits round that away.
    const std::vector<std::string> general = {"ratio", "2.5", "-0.5", "0.3", "12345"};
    for (size_t i = 0; i < column.size(); ++i) type(i, 0, column[i]);
    const std::pair<const char*, const char*> cases[] = {
        {zorbel::FormatNumberCV, "@CV"},
        {zorbel::FormatNumberFoldChange, "@FoldChange"},
    };
    for (const auto& [action, code] : cases) {
        select(Cell{0, 0}, Cell{column.size() - 1, 0});
        act(action);
        std::vector<std::string> shown;
        for (size_t i = 0; i < column.size(); ++i) {
            // Checked in the heading's row too: the text cell does carry the code, and it is the
            // display that passes the text through.
            EXPECT_EQ(code_at(i, 0), code);
            shown.push_back(sheet().styled_cell(i, 0));
        }
        EXPECT_EQ(shown, general) << action;
    }
}

TEST_F(FormatActions, GeneralRemovesAStyleThatHeldOnlyAFormat) {
    type(1, 1, "2.5");
    select(Cell{1, 1});
    act(zorbel::FormatNumberScientific);
    ASSERT_TRUE(has_own_style(1, 1));
    EXPECT_EQ(sheet().styled_cell(1, 1), "2.50E+00");
    // General is what a cell without a style has, so once the format goes nothing is left to keep
    // and the entry itself is removed.
    act(zorbel::FormatNumberGeneral);
    EXPECT_FALSE(has_own_style(1, 1));
    EXPECT_EQ(code_at(1, 1), "General");
    EXPECT_EQ(sheet().styled_cell(1, 1), "2.5");
    // A bold cell keeps its style and loses only the format.
    act(zorbel::FormatNumberRawDecimal);
    act(zorbel::FormatBold);
    act(zorbel::FormatNumberGeneral);
    EXPECT_TRUE(has_own_style(1, 1));
    EXPECT_TRUE(font_at(1, 1).bold);
    EXPECT_EQ(code_at(1, 1), "General");
}

TEST_F(FormatActions, TheSameFormatTwiceLeavesTwoStepsTheSecondEmpty) {
    type(0, 0, "7");
    select(Cell{0, 0});
    const size_t depth = undo_depth();
    act(zorbel::FormatNumberNumber);
    act(zorbel::FormatNumberNumber);
    // Must hold before back() is read below, or the step inspected there would be the first
    // format's and not the repeat's.
    ASSERT_EQ(undo_depth(), depth + 2);
    const auto& second = sheet().history.undo_stack.back();
    EXPECT_TRUE(second.style_cells.empty());
    EXPECT_TRUE(second.flag_cells.empty());
    // The first Undo takes back the empty step, so the code stays; the second takes back the real
    // change and returns the cell to General. Both then wait on the redo stack.
    act(zorbel::UndoAction);
    EXPECT_EQ(code_at(0, 0), "#,##0.00");
    act(zorbel::UndoAction);
    EXPECT_EQ(code_at(0, 0), "General");
    ASSERT_EQ(sheet().history.redo_stack.size(), 2u);
    act(zorbel::FormatNumberComma);  // a new step clears what could be redone
    EXPECT_TRUE(sheet().history.redo_stack.empty());
    EXPECT_EQ(code_at(0, 0), "#,##0.00");
}

TEST_F(FormatActions, WholeColumnsTakeTheFormatInTheirColumnStyles) {
    type(4, 2, "3");
    // Selects column 2 as a whole. The format is then written once in the column's style, and the
    // typed cell picks it up without an entry of its own.
    edit([](DataTable& t) { t.click_column_header(2); });
    act(zorbel::FormatNumberNumber);
    EXPECT_TRUE(sheet().format.col_styles->count(2));
    EXPECT_FALSE(has_own_style(4, 2));
    EXPECT_EQ(code_at(4, 2), "#,##0.00");
    EXPECT_EQ(sheet().styled_cell(4, 2), "3.00");
    act(zorbel::FormatNumberPlainText);
    // The text mark follows the same route and is held per column, with the value 1 that
    // text_flag() tests for in a single cell.
    EXPECT_EQ(sheet().format.col_type_flags->at(2), 1);
    act(zorbel::FormatIncreaseDecimals);  // "@" gains ".0" at its end
    // Nothing was typed in row 9, so the code can come only from the column's style.
    EXPECT_EQ(code_at(9, 2), "@.0");
}

// The named formats show no decimals of their own: the step leaves the code,
// and what the cell shows, as they were; it is still one step that Undo takes
// back. A text code gains ".0" at its end, and a code with digits and a text
// section steps.
TEST_F(FormatActions, DecimalsLeaveNamedFormatsAsTheyAre) {
    struct Case {
        const char* typed;
        const char* code;
        const char* action;
        const char* expected;
        const char* shown;
    };
    // A null in the last place means the display is not checked. In the last case the positive and
    // negative sections each gain a decimal while the zero section "0" and the text section "@"
    // are kept, and 2.5 shows as 2.50.
    const Case cases[] = {
        {"abc", "@", zorbel::FormatIncreaseDecimals, "@.0", nullptr},
        {"abc", "@", zorbel::FormatDecreaseDecimals, "@", "abc"},
        {"abc", "[Blue]@", zorbel::FormatIncreaseDecimals, "[Blue]@.0", nullptr},
        {"3.14159", "@SigFig", zorbel::FormatIncreaseDecimals, "@SigFig", "3.14"},
        {"3.14159", "@SigFig", zorbel::FormatDecreaseDecimals, "@SigFig", "3.14"},
        {"0.0312", "@PValue", zorbel::FormatIncreaseDecimals, "@PValue", "0.031"},
        {"2.5", "@MeanSD", zorbel::FormatIncreaseDecimals, "@MeanSD", nullptr},
        {"2.5", "0.0;-0.0;0;@", zorbel::FormatIncreaseDecimals, "0.00;-0.00;0;@", "2.50"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        type(row, 0, c.typed);
        select(Cell{row, 0});
        set_code(c.code);
        // Taken after set_code(), so the one step expected below is the decimals action's.
        const size_t depth = undo_depth();
        act(c.action);
        EXPECT_EQ(code_at(row, 0), c.expected) << c.typed << " " << c.code;
        if (c.shown) EXPECT_EQ(sheet().styled_cell(row, 0), c.shown) << c.typed << " " << c.code;
        // Stops the test if the action recorded nothing, since the Undo below would then take back
        // set_code()'s step instead.
        ASSERT_EQ(undo_depth(), depth + 1);
        act(zorbel::UndoAction);
        EXPECT_EQ(code_at(row, 0), c.code);
        ++row;
    }
}

TEST_F(FormatActions, OnAPaperOnlyTheCustomPagesOpen) {
    type(0, 0, "1.5");
    // The cell is selected before the paper is added, so the lack of a selection cannot be what
    // keeps the actions from working.
    select(Cell{0, 0});
    const size_t depth = undo_depth();
    add_paper();
    for (const char* name :
         {zorbel::FormatNumberGeneral, zorbel::FormatNumberPlainText, zorbel::FormatNumberNumber,
          zorbel::FormatNumberComma, zorbel::FormatNumberFinancial, zorbel::FormatNumberTime,
          zorbel::FormatNumberDuration, zorbel::FormatNumberScientific, zorbel::FormatNumberRawDecimal,
          zorbel::FormatNumberSignificantFigures, zorbel::FormatNumberPValue, zorbel::FormatNumberMeanSD,
          zorbel::FormatIncreaseDecimals, zorbel::FormatDecreaseDecimals})
        act(name);
    // The number actions pass silently on a paper: no step, no style on the table's cell, no
    // notice and no dialog.
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_FALSE(has_own_style(0, 0));
    EXPECT_TRUE(state().notices.notifications.empty());
    EXPECT_FALSE(state().dialogs.custom_format_dialog);

    act(zorbel::FormatCustomCurrency);
    ASSERT_TRUE(state().dialogs.custom_format_dialog);
    EXPECT_EQ(state().dialogs.custom_format_dialog->page, CustomFormatPage::Currency);
    // The page opens with a code and a sample of its own; the 1.5 in the selected cell plays no
    // part.
    EXPECT_EQ(state().dialogs.custom_format_dialog->code, "$#,##0.00");
    EXPECT_EQ(state().dialogs.custom_format_dialog->sample, 1234.56);
    // Dispatched with the currency page still open: the dialog changes over to the date page with
    // that page's code and sample.
    act(zorbel::FormatCustomDateTime);
    ASSERT_TRUE(state().dialogs.custom_format_dialog);
    EXPECT_EQ(state().dialogs.custom_format_dialog->page, CustomFormatPage::DateTime);
    EXPECT_EQ(state().dialogs.custom_format_dialog->code, "M/D/YYYY");
    EXPECT_EQ(state().dialogs.custom_format_dialog->sample, 39717.666319);
}

TEST_F(FormatActions, DecimalsStepTheCodeOrCountTheTypedDigits) {
    struct Case {
        const char* typed;
        const char* code;  // null: General
        const char* action;
        const char* expected;
        const char* shown;  // null: not checked
    };
    // Under General the typed text sets the start: 3.14159 has five decimals, so one more gives
    // six, and " 2.50 " has two with its trailing zero, so one fewer gives "0.0". Text and whole
    // numbers count as none, and a decrease stops at "0". In a code, "#" counts as a decimal
    // place, so "0.0#" becomes "0.000". Time codes stay as they are; 1.5 days under [h] is 36
    // hours.
    const Case cases[] = {
        {"3.14159", nullptr, zorbel::FormatIncreaseDecimals, "0.000000", "3.141590"},
        {"12", nullptr, zorbel::FormatIncreaseDecimals, "0.0", "12.0"},
        {"12", nullptr, zorbel::FormatDecreaseDecimals, "0", "12"},
        {" 2.50 ", nullptr, zorbel::FormatDecreaseDecimals, "0.0", nullptr},
        {"abc", nullptr, zorbel::FormatIncreaseDecimals, "0.0", nullptr},
        {"1234.6", "0.00E+00", zorbel::FormatIncreaseDecimals, "0.000E+00", "1.235E+03"},
        {"-1234.5", "#,##0.00_);(#,##0.00)", zorbel::FormatIncreaseDecimals, "#,##0.000_);(#,##0.000)",
         "(1,234.500)"},
        {"2.25", "0.0", zorbel::FormatDecreaseDecimals, "0", "2"},
        {"2.25", "0", zorbel::FormatIncreaseDecimals, "0.0", nullptr},
        {"2.25", "0.0#", zorbel::FormatIncreaseDecimals, "0.000", nullptr},
        {"-2.26", "0.00;(0.00)", zorbel::FormatDecreaseDecimals, "0.0;(0.0)", "(2.3)"},
        {"-2", "0;0", zorbel::FormatIncreaseDecimals, "0.0;0.0", nullptr},
        {"0", "0.0;-0.0;\"z\"", zorbel::FormatIncreaseDecimals, "0.00;-0.00;\"z\"", nullptr},
        {"0.5", "0.0%", zorbel::FormatDecreaseDecimals, "0%", "50%"},
        {"2", "\"h\"0.0", zorbel::FormatIncreaseDecimals, "\"h\"0.00", nullptr},
        {"0.5", "h:mm:ss AM/PM", zorbel::FormatIncreaseDecimals, "h:mm:ss AM/PM", nullptr},
        {"0.5", "h:mm:ss AM/PM", zorbel::FormatDecreaseDecimals, "h:mm:ss AM/PM", nullptr},
        {"1.5", "[h]:mm:ss", zorbel::FormatIncreaseDecimals, "[h]:mm:ss", "36:00:00"},
        {"1.5", "[h]:mm:ss", zorbel::FormatDecreaseDecimals, "[h]:mm:ss", nullptr},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        type(row, 0, c.typed);
        select(Cell{row, 0});
        // Without a code the new row's cell is still General, which is the case where the typed
        // digits are counted.
        if (c.code) set_code(c.code);
        const size_t depth = undo_depth();
        act(c.action);
        EXPECT_EQ(code_at(row, 0), c.expected) << c.typed << " " << (c.code ? c.code : "General");
        if (c.shown) EXPECT_EQ(sheet().styled_cell(row, 0), c.shown) << c.typed;
        // Holds for the unchanged codes too: a time code that gains no decimal still records a
        // step.
        EXPECT_EQ(undo_depth(), depth + 1);
        ++row;
    }
    // A whole General column counts as "0".
    edit([](DataTable& t) { t.click_column_header(5); });
    // A column has no single typed text to count, so it starts from no decimals: up to "0.0", down
    // to "0", and the second decrease finds nothing left to remove.
    act(zorbel::FormatIncreaseDecimals);
    EXPECT_EQ(code_at(3, 5), "0.0");
    act(zorbel::FormatDecreaseDecimals);
    act(zorbel::FormatDecreaseDecimals);
    EXPECT_EQ(code_at(3, 5), "0");
}

// --- text styles --------------------------------------------------------------------

TEST_F(FormatActions, TogglesFollowTheActiveCellAlone) {
    for (const K kind : {K::Bold, K::Italic, K::Strikethrough}) {
        const char* name = kind == K::Bold ? zorbel::FormatBold
                           : kind == K::Italic ? zorbel::FormatItalic
                                               : zorbel::FormatStrikethrough;
        // Reads the flag under test from row 0. The three kinds share these cells; each round ends
        // with its flag off, and the flags are independent of one another.
        auto flag = [&](uint64_t col) {
            const sheetcore::Font f = font_at(0, col);
            return kind == K::Bold ? f.bold : kind == K::Italic ? f.italic : f.strikethrough;
        };
        // Only the active cell carries the flag: all three end without it.
        select(Cell{0, 0});
        apply(StyleChange::with_flag(kind, true));
        // The cursor goes to column 0, the flagged cell. The toggle asks for the opposite of that
        // cell and gives it to all three, although the other two are already plain.
        select(Cell{0, 2}, Cell{0, 0});
        act(name);
        EXPECT_FALSE(flag(0) || flag(1) || flag(2)) << name;
        // The active cell plain, the other two with it: all three get it.
        select(Cell{0, 1}, Cell{0, 2});
        apply(StyleChange::with_flag(kind, true));
        select(Cell{0, 2}, Cell{0, 0});
        act(name);
        EXPECT_TRUE(flag(0) && flag(1) && flag(2)) << name;
        // Now the active cell is column 2. With all three flagged, the result is the same
        // whichever of them is active.
        select(Cell{0, 0}, Cell{0, 2});
        act(name);
        EXPECT_FALSE(flag(0) || flag(1) || flag(2)) << name;
    }
}

TEST_F(FormatActions, APlainCellOfABoldColumnAsksForNotBold) {
    type(3, 1, "x");
    edit([](DataTable& t) { t.click_column_header(1); });
    act(zorbel::FormatBold);
    ASSERT_TRUE(font_at(3, 1).bold);
    EXPECT_FALSE(has_own_style(3, 1));
    select(Cell{3, 2}, Cell{3, 1});  // B4 active, C4 plain
    // The active cell is bold only through its column, yet the toggle reads it as bold and asks
    // for not bold. The selected cell must then override its column, while row 5, outside the
    // selection, keeps the column's bold.
    act(zorbel::FormatBold);
    EXPECT_FALSE(font_at(3, 1).bold);
    EXPECT_FALSE(font_at(3, 2).bold);
    EXPECT_TRUE(font_at(5, 1).bold);
}

TEST_F(FormatActions, ItalicTwiceLeavesNoStyleEntry) {
    type(2, 2, "word");
    select(Cell{2, 2});
    act(zorbel::FormatItalic);
    EXPECT_TRUE(font_at(2, 2).italic);
    EXPECT_TRUE(has_own_style(2, 2));
    // Without italic the font is the default one again, so the entry is dropped and not kept as an
    // empty style.
    act(zorbel::FormatItalic);
    EXPECT_FALSE(font_at(2, 2).italic);
    EXPECT_FALSE(has_own_style(2, 2));
}

TEST_F(FormatActions, WithoutACursorNoActionRecordsAStep) {
    type(0, 0, "1");
    // Both ends of the selection are removed, which leaves the toggles no active cell to read and
    // the other actions no cells to change.
    edit([](DataTable& t) {
        t.view.cursor.reset();
        t.view.selection_anchor.reset();
    });
    const size_t depth = undo_depth();
    for (const char* name : {zorbel::FormatBold, zorbel::FormatItalic, zorbel::FormatStrikethrough,
                             zorbel::FormatAlignLeft, zorbel::FormatAlignTop, zorbel::FormatWrapText,
                             zorbel::FormatBorderOuter, zorbel::FormatBorderBottom, zorbel::FormatBorderThickBottom,
                             zorbel::FormatNumberNumber, zorbel::FormatIncreaseDecimals})
        act(name);
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_FALSE(has_own_style(0, 0));
    EXPECT_TRUE(state().notices.notifications.empty());
}

TEST_F(FormatActions, WrapRecomputesTheSelectedRowsBothWays) {
    // Sixty wide letters do not fit the column on one line, so wrapping has to make row 0 taller;
    // "short" fits and keeps row 1 at the plain height of 24.
    type(0, 0, std::string(60, 'w'));
    type(1, 0, "short");
    select(Cell{0, 0}, Cell{1, 0});
    act(zorbel::FormatWrapText);
    EXPECT_TRUE(sheet().cell_style(1, 0).wrap_text);
    const float wrapped = sheet().view.row_heights.at(0);
    EXPECT_GT(wrapped, 24.0f);
    EXPECT_EQ(sheet().view.row_heights.at(1), 24.0f);
    // The active cell is the short one. Its wrap setting decides the direction even though its own
    // row did not grow, and row 0 has to shrink back with it.
    act(zorbel::FormatWrapText);
    EXPECT_FALSE(sheet().cell_style(0, 0).wrap_text);
    EXPECT_EQ(sheet().view.row_heights.at(0), 24.0f);
}

TEST_F(FormatActions, AlignLeftAndTopSetTheirCodesAndTwiceIsTwoSteps) {
    select(Cell{0, 0}, Cell{1, 1});
    act(zorbel::FormatAlignTop);  // a choice of its own, not the unset default
    act(zorbel::FormatAlignLeft);
    // Taken after the first Align Left, so only the repeated one is counted: it adds a step, and
    // that step holds no changed cells.
    const size_t depth = undo_depth();
    act(zorbel::FormatAlignLeft);
    EXPECT_EQ(sheet().cell_style(1, 1).align, 1);
    // Top is stored as a value distinct from not set, which the untouched cell at row 3, column 3
    // still has.
    EXPECT_EQ(sheet().cell_style(0, 0).vertical_align, sheetcore::kVerticalTop);
    EXPECT_EQ(sheet().cell_style(3, 3).vertical_align, sheetcore::kVerticalNotSet);
    ASSERT_EQ(undo_depth(), depth + 1);
    EXPECT_TRUE(sheet().history.undo_stack.back().style_cells.empty());
    // Puts another alignment in place first, so the Align Top that follows has a stored value to
    // overwrite.
    apply(StyleChange::with_byte(K::VerticalAlign, sheetcore::kVerticalBottom));
    act(zorbel::FormatAlignTop);
    EXPECT_EQ(sheet().cell_style(0, 1).vertical_align, sheetcore::kVerticalTop);
}

TEST_F(FormatActions, AnOpenEditIsCommittedFirstAndViewOnlyDoesNotStopFormatting) {
    type(0, 1, "=A1*2");
    select(Cell{0, 0});
    // Leaves 2.25 pending in the editor over a cell that is still empty. Were the format applied
    // before the commit, there would be no typed decimals to count and the code would not reach
    // "0.000".
    edit([](DataTable& t) { datatable::open_cell_editor(t, 0, 0, "2.25"); });
    act(zorbel::FormatIncreaseDecimals);  // counts the committed text's two decimals
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(code_at(0, 0), "0.000");
    EXPECT_EQ(sheet().styled_cell(0, 0), "2.250");
    // The commit also recalculates what depends on the cell: twice 2.25 is 4.5.
    EXPECT_EQ(sheet().styled_cell(0, 1), "4.5");

    // The view-only flag does not hold back styles: both actions take effect and neither raises
    // the view-only notice.
    edit([](DataTable& t) { t.edit.view_only = true; });
    act(zorbel::FormatBold);
    act(zorbel::FormatNumberNumber);
    EXPECT_TRUE(font_at(0, 0).bold);
    EXPECT_EQ(code_at(0, 0), "#,##0.00");
    EXPECT_FALSE(sheet().edit.view_only_notice);
    EXPECT_TRUE(state().notices.notifications.empty());
}

TEST_F(FormatActions, ADataViewIsFormattedLikeAnyOtherSheet) {
    edit([](DataTable& t) {
        t.load_dataset(datatable::testing::dataset_over(datatable::testing::make_source(true), true));
    });
    // Without this the test could pass on an ordinary sheet and prove nothing about data views.
    ASSERT_TRUE(sheet().is_data_view());
    // Selected upwards, with the anchor in row 2 and the cursor in row 1. The frame must still put
    // its top edge on row 1 and its bottom edge on row 2, with no line between them.
    select(Cell{2, 0}, Cell{1, 0});
    const size_t depth = undo_depth();
    act(zorbel::FormatNumberRawDecimal);
    act(zorbel::FormatItalic);
    act(zorbel::FormatBorderOuter);
    EXPECT_EQ(undo_depth(), depth + 3);
    EXPECT_EQ(code_at(2, 0), "0.00");
    EXPECT_TRUE(font_at(2, 0).italic);
    EXPECT_EQ(edges_at(1, 0), "111-");
    EXPECT_EQ(edges_at(2, 0), "11-1");
    EXPECT_FALSE(sheet().edit.data_view_notice);
    EXPECT_TRUE(state().notices.notifications.empty());
}

// --- borders ------------------------------------------------------------------------

TEST_F(FormatActions, OuterFramesTheRectangleAndClearsItsInside) {
    select(Cell{1, 1}, Cell{3, 3});
    // Gives all nine cells four edges first, so that the outer frame has inner lines to clear.
    act(zorbel::FormatBorderAll);
    ASSERT_EQ(edges_at(2, 2), "1111");
    act(zorbel::FormatBorderOuter);
    // "LRTB" per cell of B2:D4.
    const char* expected[3][3] = {{"1-1-", "--1-", "-11-"}, {"1---", "----", "-1--"}, {"1--1", "---1", "-1-1"}};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 3; ++c) {
            EXPECT_EQ(edges_at(r + 1, c + 1), expected[r][c]) << r << "," << c;
            // The middle cell has no border record left, so there is no colour to read; it is
            // checked on its own after the loop.
            if (r == 1 && c == 1) continue;
            ASSERT_TRUE(border_at(r + 1, c + 1));
            EXPECT_EQ(border_at(r + 1, c + 1)->color, kBlack);
        }
    // Losing its last edge takes away the record itself, and the style goes back to border 0, the
    // same as a cell that had none.
    EXPECT_FALSE(border_at(2, 2));
    EXPECT_EQ(sheet().cell_style(2, 2).border, 0u);
    // The frame's top line belongs to the framed cells; the cell above gets no bottom edge to
    // match.
    EXPECT_EQ(edges_at(0, 1), "----");

    select(Cell{6, 6});
    // In a single cell all four sides are outer ones.
    act(zorbel::FormatBorderOuter);
    EXPECT_EQ(edges_at(6, 6), "1111");
}

TEST_F(FormatActions, BottomGivesEveryRowAnEdgeAndBlackensTheKeptOnes) {
    select(Cell{1, 0});
    // A red left edge on one cell, placed beforehand to see what a bottom border does to an edge
    // it does not set.
    apply(StyleChange::border_with(BorderKind::Left, BorderLineStyle::Thin, sheetcore::Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
    ASSERT_EQ(edges_at(1, 0), "1---");
    select(Cell{0, 0}, Cell{2, 1});
    act(zorbel::FormatBorderBottom);
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 2; ++c) {
            EXPECT_EQ(edges_at(r, c), r == 1 && c == 0 ? "1--1" : "---1") << r << "," << c;
            // A border record has one colour for its edges, so the left edge that was kept turns
            // from red to black along with the new bottom one.
            EXPECT_EQ(border_at(r, c)->color, kBlack);
        }
    act(zorbel::FormatBorderThickBottom);
    // Only the bottom line changes its kind; the left edge stays thin. The thin action then
    // replaces the thick line in the same way.
    EXPECT_EQ(edges_at(1, 0), "1--3");
    EXPECT_EQ(edges_at(2, 1), "---3");
    act(zorbel::FormatBorderBottom);
    EXPECT_EQ(edges_at(0, 0), "---1");
}

TEST_F(FormatActions, APartlySelectedMergeChangesWhole) {
    type(1, 1, "merged");
    select(Cell{1, 1}, Cell{2, 2});
    edit([](DataTable& t) { ASSERT_TRUE(t.merge_selection(datatable::MergeMode::All, false)); });
    select(Cell{2, 3}, Cell{2, 2});  // C3 active, D3: half of B2:C3 and one cell beside it
    act(zorbel::FormatBold);
    // The selection C3:D3 grows to take in the whole merge B2:C3 and becomes B2:D3. D2 therefore
    // turns bold as well, though it was neither selected nor part of the merge.
    for (const Cell c : {Cell{1, 1}, Cell{1, 2}, Cell{2, 1}, Cell{2, 2}, Cell{2, 3}, Cell{1, 3}})
        EXPECT_TRUE(font_at(c.row, c.col).bold) << c.row << "," << c.col;
    select(Cell{2, 2});
    // Only C3 is selected, but the frame goes round the merge: B2 gets the left and top edges, C3
    // the right and bottom ones.
    act(zorbel::FormatBorderOuter);
    EXPECT_EQ(edges_at(1, 1), "1-1-");
    EXPECT_EQ(edges_at(2, 2), "-1-1");
}

TEST_F(FormatActions, OnAPaperTheStyleActionsDoNothing) {
    // Gives the table a valid selection first, so it is the paper and not a missing cursor that
    // stops the actions.
    select(Cell{0, 0}, Cell{1, 1});
    const size_t depth = undo_depth();
    add_paper();
    for (const char* name : {zorbel::FormatBold, zorbel::FormatItalic, zorbel::FormatStrikethrough,
                             zorbel::FormatAlignLeft, zorbel::FormatAlignTop, zorbel::FormatWrapText,
                             zorbel::FormatBorderOuter, zorbel::FormatBorderBottom, zorbel::FormatBorderThickBottom})
        act(name);
    EXPECT_EQ(undo_depth(), depth);
    // No cell was styled before, so the map has to be empty as a whole, not just at the selected
    // cells.
    EXPECT_TRUE(sheet().format.cell_styles->empty());
    EXPECT_TRUE(state().notices.notifications.empty());
}

}  // namespace
}  // namespace vantorix
