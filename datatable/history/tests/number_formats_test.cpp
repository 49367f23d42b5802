// Number formats with the text flag, Clear Formats and Clear All, the
// action table, and their undo.
#include "datatable/data_table.h"
#include "datatable/history/number_formats.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace datatable::testing {
namespace {

using sheetcore::StyleChange;
using K = StyleChange::Kind;

// Wraps a format code as the NumberFormat change that apply_number_format takes. The text sits
// behind a shared pointer, which is why the table test below dereferences change.text twice to
// reach the string.
StyleChange code(std::string text) {
    return StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(std::move(text)));
}

// Looks in the cell map alone, so a flag set on the row or column does not show up here. nullopt
// means the cell has no entry of its own; 0 is an entry, one that says "not text" for this cell.
// The tests below depend on telling the two apart.
std::optional<uint8_t> cell_flag(const DataTable& t, std::string_view a1) {
    auto it = t.format.cell_type_flags->find(at(a1));
    if (it == t.format.cell_type_flags->end()) return std::nullopt;
    return it->second;
}

// The code in effect once cell, row and column styles are resolved, unlike cell_flag, which reads
// a single map. A cell with no style falls back to number format 0.
std::string shown_code(const DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    const sheetcore::Style* s = t.format.style_sheet->style(effective_style_id(t.format, c.row, c.col));
    return *t.format.style_sheet->number_format(s ? s->number_format : 0);
}

TEST(NumberFormatActions, TableGivesEachActionItsCode) {
    struct Case {
        std::string_view action;
        std::string_view code;
        bool text;
    };
    // The text flag does not follow from a leading "@": "@PValue" and its kin start with one too,
    // yet PlainText is the one row expecting true.
    const Case cases[] = {
        {"zorbel::FormatNumberAutomatic", "General", false},
        {"zorbel::FormatNumberGeneral", "General", false},
        {"zorbel::FormatNumberNumber", "#,##0.00", false},
        {"zorbel::FormatNumberInteger", "#,##0", false},
        {"zorbel::FormatNumberComma", "#,##0.00", false},
        {"zorbel::FormatNumberRawDecimal", "0.00", false},
        {"zorbel::FormatNumberPercent", "0.00%", false},
        {"zorbel::FormatNumberScientific", "0.00E+00", false},
        {"zorbel::FormatNumberCurrency", "$#,##0.00", false},
        {"zorbel::FormatNumberCurrencyRounded", "$#,##0", false},
        {"zorbel::FormatNumberAccounting", "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", false},
        {"zorbel::FormatNumberFinancial", "#,##0.00_);(#,##0.00)", false},
        {"zorbel::FormatNumberDate", "M/D/YYYY", false},
        {"zorbel::FormatNumberTime", "h:mm:ss AM/PM", false},
        {"zorbel::FormatNumberDateTime", "M/D/YYYY h:mm:ss", false},
        {"zorbel::FormatNumberDuration", "[h]:mm:ss", false},
        {"zorbel::FormatNumberPlainText", "@", true},
        {"zorbel::FormatNumberPValue", "@PValue", false},
        {"zorbel::FormatNumberFoldChange", "@FoldChange", false},
        {"zorbel::FormatNumberMeanSD", "@MeanSD", false},
        {"zorbel::FormatNumberSignificantFigures", "@SigFig", false},
        {"zorbel::FormatNumberCV", "@CV", false},
    };
    for (const Case& c : cases) {
        const auto cmd = number_format_command(c.action, "$");
        ASSERT_TRUE(cmd) << c.action;
        EXPECT_EQ(cmd->change.kind, K::NumberFormat) << c.action;
        EXPECT_EQ(**cmd->change.text, c.code) << c.action;
        EXPECT_EQ(cmd->text, c.text) << c.action;
    }
    // Colored numbers are a different kind of change with no code to compare, so this action
    // stands outside the table.
    const auto colored = number_format_command("zorbel::FormatNumberColored", "$");
    ASSERT_TRUE(colored);
    EXPECT_EQ(colored->change.kind, K::ColorNumbers);
    // An action that is not a number format gives an empty result instead of falling back to
    // General.
    EXPECT_FALSE(number_format_command("zorbel::ClearFormats", "$"));
    // The symbol passed in replaces "$" in the positive, negative and zero sections; the text
    // section "_(@_)" carries none.
    EXPECT_EQ(**number_format_command("zorbel::FormatNumberAccounting", "€")->change.text,
              "_(€* #,##0.00_);_(€* (#,##0.00);_(€* \"-\"??_);_(@_)");
}

TEST(NumberFormat, TypedNumberShowsTheFormatAndUndoRestores) {
    TypedSheet s;
    s.type("A1", "1234.5");
    select(s.table, "A1", "A1");
    s.table.apply_number_format(code("#,##0.00"), false);
    EXPECT_EQ(s.table.styled_cell(0, 0), "1,234.50");
    s.table.undo();
    EXPECT_EQ(s.table.styled_cell(0, 0), "1234.5");
    s.table.redo();
    EXPECT_EQ(s.table.styled_cell(0, 0), "1,234.50");
}

// Codes as workbook files write them, applied to typed cells and to a
// recalculated formula: the cell shows the section that applies.
TEST(NumberFormat, TypedCellsShowSectionsScalingFractionsAndExponents) {
    // How the less obvious rows come out: 1.5 fails the [=0] condition, so the second section
    // shows it as days, 1.5 * 24 = 36 hours. Two trailing commas divide by a million, 1234567 to
    // 1.2. A fixed denominator is not reduced, so 2.75 stays 2 6/8. Three integer places hold the
    // exponent to multiples of three, 12345 to 12.3E+3. In a negative section the sign comes from
    // the section's own text: parentheses for -1234.6, the written minus for -2/8.
    struct Case {
        const char* typed;
        const char* code;
        const char* shown;
    };
    const Case cases[] = {
        {"-1234.6", "#,##0_);\\(#,##0\\)", "(1,235)"},
        {"1234.6", "#,##0_);\\(#,##0\\)", "1,235 "},
        {"-1234.567", "#,##0.00;[Red](#,##0.00)", "(1,234.57)"},
        {"1.5", "[=0]?;[hh]:mm:ss", "36:00:00"},
        {"1234567", "0.0,,", "1.2"},
        {"2.75", "# ?/8", "2 6/8"},
        {"12345", "##0.0E+0", "12.3E+3"},
        {"=1000*1500", "#,##0,", "1,500"},
        {"=-2/8", "# ?/8;-# ?/8", "-2/8"},
    };
    for (const Case& c : cases) {
        TypedSheet s;
        s.type("A1", c.typed);
        // The formula rows get their value from the queue, so it is drained before the shown text
        // is compared.
        drain(*s.queue, s.table);
        select(s.table, "A1", "A1");
        s.table.apply_number_format(code(c.code), false);
        EXPECT_EQ(s.table.styled_cell(0, 0), c.shown) << c.typed << " under " << c.code;
    }
}

// The text flag is passed as true so that a stray write would show in the flag map as well as in
// the history.
TEST(NumberFormat, NoCursorRecordsNothing) {
    DataTable t = make_sheet();
    t.view.cursor.reset();
    t.view.selection_anchor.reset();
    t.apply_number_format(code("0.00"), true);
    t.clear_formats();
    EXPECT_TRUE(t.history.undo_stack.empty());
    EXPECT_TRUE(t.format.cell_type_flags->empty());
}

TEST(NumberFormat, TextFlagOverRowThenNumberFormatOverrides) {
    DataTable t = make_sheet();
    // The three arguments are the cell, row and column flags. Index 2 is row 3, so A3 and B3 start
    // as text through their row, with no entries of their own.
    t.set_type_flags({}, {{2, 1}}, {});
    select(t, "A3", "B3");
    t.apply_number_format(code("@"), true);
    EXPECT_EQ(cell_flag(t, "A3"), 1);
    EXPECT_EQ(cell_flag(t, "B3"), 1);
    t.apply_number_format(code("0.00"), false);
    // The cells take an explicit 0 rather than losing their entry: without one they would fall
    // back to the row's 1, which stays in place. Undo then walks A3 from 0 to 1 to no entry.
    EXPECT_EQ(cell_flag(t, "A3"), 0);
    EXPECT_EQ(cell_flag(t, "B3"), 0);
    EXPECT_EQ(t.format.row_type_flags->at(2), 1);
    ASSERT_EQ(t.history.undo_stack.size(), 2u);
    EXPECT_EQ(t.history.undo_stack.back().flag_cells.size(), 2u);
    t.undo();
    EXPECT_EQ(cell_flag(t, "A3"), 1);
    t.undo();
    EXPECT_EQ(cell_flag(t, "A3"), std::nullopt);
}

TEST(NumberFormat, PlainTextOnWholeColumnsDropsOverrides) {
    DataTable t = make_sheet();
    // The zeros in B2 and B5 would keep those cells out of the column's text flag, so flagging the
    // whole of column B has to remove them. C2 lies outside the selection and shows that the
    // removal stops at the column.
    t.set_type_flags({{at("B2"), 0}, {at("B5"), 0}, {at("C2"), 0}}, {}, {});
    select(t, "B1", "B1");
    t.pointer.whole_cols_selected = true;
    t.apply_number_format(code("@"), true);
    EXPECT_EQ(cell_flag(t, "B2"), std::nullopt);
    EXPECT_EQ(cell_flag(t, "B5"), std::nullopt);
    EXPECT_EQ(cell_flag(t, "C2"), 0);
    EXPECT_EQ(t.format.col_type_flags->at(1), 1);
    const HistoryEntry& e = t.history.undo_stack.back();
    EXPECT_EQ(e.flag_cells.size(), 2u);
    ASSERT_EQ(e.flag_cols.size(), 1u);
    // An absent flag is recorded as nullopt, not 0, so undo erases the column's entry and leaves
    // the map empty.
    EXPECT_EQ(e.flag_cols[0].before, std::nullopt);
    EXPECT_EQ(e.flag_cols[0].after, 1);
    t.undo();
    EXPECT_EQ(cell_flag(t, "B2"), 0);
    EXPECT_TRUE(t.format.col_type_flags->empty());
}

// The second call changes no cell, yet it still pushes a Style entry with empty lists, so each
// call costs one undo step.
TEST(NumberFormat, SameFormatTwiceRecordsTwoEntries) {
    DataTable t = make_sheet();
    select(t, "A1", "B2");
    t.apply_number_format(code("0.00%"), false);
    t.apply_number_format(code("0.00%"), false);
    ASSERT_EQ(t.history.undo_stack.size(), 2u);
    const HistoryEntry& second = t.history.undo_stack.back();
    EXPECT_EQ(second.kind, HistoryKind::Style);
    EXPECT_TRUE(second.style_cells.empty());
    EXPECT_TRUE(second.flag_cells.empty());
}

TEST(NumberFormat, WholeColumnChangesOnlyTheColumnStyle) {
    DataTable t = make_sheet();
    select(t, "C4", "C4");
    t.apply_number_format(code("0.0"), false);
    // The cell's own style id is kept to show that formatting the column leaves it untouched. C4
    // goes on showing 0.0 because a cell style wins over its column's; C9 has none and takes
    // 0.00%.
    const uint16_t own = t.format.cell_styles->at(at("C4"));
    select(t, "C1", "C1");
    t.pointer.whole_cols_selected = true;
    t.apply_number_format(code("0.00%"), false);
    EXPECT_EQ(t.format.cell_styles->at(at("C4")), own);
    EXPECT_EQ(shown_code(t, "C4"), "0.0");
    EXPECT_EQ(shown_code(t, "C9"), "0.00%");
}

TEST(ClearFormats, CellsOfStyledRowGetTheDefaultStylesId) {
    DataTable t = make_sheet();
    select(t, "A2", "A2");
    t.pointer.whole_rows_selected = true;
    t.apply_number_format(code("#,##0"), false);
    t.pointer.whole_rows_selected = false;
    select(t, "B2", "C2");
    t.clear_formats();
    // Erasing the cell entries would let the row's #,##0 show through again. Each cleared cell
    // therefore gets a non-zero id whose style equals the default one, which hides the row's
    // style; D2, not selected, still shows it.
    for (std::string_view a1 : {"B2", "C2"}) {
        const uint16_t id = t.format.cell_styles->at(at(a1));
        EXPECT_NE(id, 0);
        EXPECT_TRUE(sheetcore::same_style(*t.format.style_sheet->style(id), sheetcore::Style{})) << a1;
        EXPECT_EQ(shown_code(t, a1), "General");
    }
    EXPECT_EQ(shown_code(t, "D2"), "#,##0");
    t.undo();
    EXPECT_TRUE(t.format.cell_styles->empty());
}

TEST(ClearFormats, WholeColumnsRemoveColumnAndCellStylesKeepRowStyles) {
    DataTable t = make_sheet();
    select(t, "A3", "A3");
    t.pointer.whole_rows_selected = true;
    t.apply_number_format(code("0.0"), false);
    t.pointer.whole_rows_selected = false;
    select(t, "B1", "B1");
    t.pointer.whole_cols_selected = true;
    t.apply_number_format(code("0.00%"), false);
    // With the flag down the next selection is the single cell B7, which gives the column a cell
    // style of its own for the clear to remove.
    t.pointer.whole_cols_selected = false;
    select(t, "B7", "B7");
    t.apply_number_format(code("0.000"), false);
    select(t, "B1", "B1");
    t.pointer.whole_cols_selected = true;
    t.clear_formats();
    EXPECT_TRUE(t.format.col_styles->empty());
    EXPECT_TRUE(t.format.cell_styles->empty());
    EXPECT_EQ(t.format.row_styles->size(), 1u);
    // With column B's style gone, B3 shows what row 3 still carries. Clearing whole columns leaves
    // row styles alone, since they also format cells in other columns.
    EXPECT_EQ(shown_code(t, "B3"), "0.0");
}

TEST(ClearFormats, ClearAllRecordsTwoEntries) {
    TypedSheet s;
    s.type("A1", "5");
    select(s.table, "A1", "A1");
    s.table.apply_number_format(code("0.00"), false);
    const size_t before = s.table.history.undo_stack.size();
    // Clear All is played here as its two calls, contents then formats. Each pushes its own entry,
    // so taking both back needs two undos.
    s.table.clear_selection_contents();
    s.table.clear_formats();
    EXPECT_EQ(s.table.history.undo_stack.size(), before + 2);
    // No row or column style lies under A1, so its entry simply goes; no default-style id is
    // needed as in the styled row above.
    EXPECT_TRUE(s.table.format.cell_styles->empty());
}

TEST(InstallStyles, StyleMapsAndFlagsReplaceWhole) {
    DataTable t = make_sheet();
    sheetcore::StyleSheet sheet;
    sheetcore::Style pct;
    // The number format is interned first because the style refers to it by id. Such ids have
    // meaning within the sheet that issued them, so that sheet is handed over together with the
    // maps.
    pct.number_format = *sheet.intern_number_format(std::make_shared<const std::string>("0.00%"));
    const uint16_t id = *sheet.intern(pct);
    t.set_style_maps({}, {}, {{0, id}}, sheet);
    EXPECT_EQ(shown_code(t, "A9"), "0.00%");
    t.set_type_flags({{at("A1"), 1}}, {}, {});
    EXPECT_EQ(cell_flag(t, "A1"), 1);
    // Installing styles and flags this way replaces state without making an undo step, which lets
    // the tests above use set_type_flags for setup and still count history entries from zero.
    EXPECT_TRUE(t.history.undo_stack.empty());
}

}  // namespace
}  // namespace datatable::testing
