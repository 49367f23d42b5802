// Texts read from another sheet: a formula or a block on one sheet reading a
// cell of another reads what the same formula reads on that sheet itself,
// whether the cell holds a literal typed with a leading apostrophe, a
// formula's text result beginning with one, or a literal of a cell
// formatted as text; blocks, plots and list rules over another sheet's
// cells formatted as text read them as over their own sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/render/plot_cell_source.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;

class CrossSheetTexts : public testing::AppFixture {
protected:
    std::string typed(const SheetHandle& s, uint64_t row, uint64_t col) const {
        const auto& texts = *s.read().content.cell_texts;
        const auto it = texts.find(Cell{row, col});
        return it == texts.end() ? std::string() : it->second;
    }
    // A column of the sheet formatted as plain text (A by default).
    void column_as_text(const SheetHandle& s, uint64_t col = 0) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            t.set_type_flags({}, {}, {{col, 1}});
            cx.notify();
        });
        dispatcher->run_until_parked();
    }
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Sheet 1: A1 '0042 and A5 '7 typed with an apostrophe, A2 a formula whose
// text begins with one, column B formatted as text holding 007 and 5, and a
// small column of numbers. Every formula is typed once on Sheet 1 and once
// on Sheet 2 (its references through 'Sheet 1'!), each on the machine and,
// wrapped in &PROPER(""), on the by-name functions: all four answer alike.
TEST_F(CrossSheetTexts, ApostropheAndFlaggedTextsReadAlikeOnEverySheetAndPath) {
    add_sheet();
    const SheetHandle one = sheet(0);
    const SheetHandle two = sheet(1);
    column_as_text(one, 1);
    type(one, 0, 0, "'0042");
    type(one, 1, 0, "=\"'\"&\"x\"");
    type(one, 2, 0, "''y");
    type(one, 4, 0, "'7");
    type(one, 5, 0, "3");
    type(one, 6, 0, "10");
    type(one, 4, 2, "1");
    type(one, 5, 2, "2");
    type(one, 6, 2, "4");
    type(one, 0, 1, "007");
    type(one, 1, 1, "5");
    type(one, 2, 1, "=2+3");

    struct Case {
        const char* formula;  // "@" stands for the sheet prefix
        const char* want;
        bool machine_only = false;
    } cases[] = {
        {"LEN(@A1)", "4"},
        {"@A1&\"|\"", "0042|"},
        {"ISTEXT(@A1)", "TRUE", true},
        {"LEN(@A2)", "2"},
        {"@A2&\"|\"", "'x|"},
        {"@A3&\"|\"", "'y|"},
        {"COUNTIF(@A5:A7,\">5\")", "2"},
        {"SUMIF(@A5:A7,\">5\",@C5:C7)", "5"},
        {"LEN(@B1)", "3"},
        {"@B1&\"|\"", "007|"},
        {"ISTEXT(@B2)", "TRUE", true},
        {"ISNUMBER(@B2)", "FALSE", true},
        {"ISNUMBER(@B3)", "TRUE", true},
        {"IF(ISNUMBER(@B3),\"n\",\"t\")", "n"},
        {"@B2&@B3", "55"},
    };
    struct Form {
        const SheetHandle* sheet;
        const char* prefix;
        const char* suffix;
        const char* name;
    } forms[] = {
        // (The by-name functions' own reading of flagged cells and truth
        // values is theirs; the cases marked machine-only skip them.)
        {&one, "", "", "own sheet, machine"},
        {&one, "", "&PROPER(\"\")", "own sheet, by name"},
        {&two, "'Sheet 1'!", "", "other sheet, machine"},
        {&two, "'Sheet 1'!", "&PROPER(\"\")", "other sheet, by name"},
    };
    uint64_t row = 10;
    for (const Case& c : cases) {
        for (const Form& f : forms) {
            if (c.machine_only && *f.suffix != '\0') continue;
            const std::string formula = "=" + replace_all(c.formula, "@", f.prefix) + f.suffix;
            type(*f.sheet, row, 5, formula);
            EXPECT_EQ(shown(*f.sheet, row, 5), c.want) << formula << " (" << f.name << ")";
            ++row;
        }
    }
    EXPECT_EQ(typed(one, 0, 0), "'0042") << "the typed text is kept";
}

// Lambdas, the blocks' conditions and array arithmetic read a cell as the
// machine reads it, on its own sheet and from another one: column A of
// Sheet 1 holds '0042 and '7 typed with an apostrophe, column B (formatted
// as text) 007, 5, =2+3 and ="0"&"07". Each block formula is typed on
// Sheet 1 and on Sheet 2 (its references through 'Sheet 1'!), and shows the
// same column of texts on both, the one the machine's ISTEXT, LEN and
// arithmetic give for those cells (array arithmetic itself reads this
// sheet's ranges only).
TEST_F(CrossSheetTexts, BlocksAndLambdasReadTextsAsTheMachineOnEverySheet) {
    add_sheet();
    const SheetHandle one = sheet(0);
    const SheetHandle two = sheet(1);
    column_as_text(one, 1);
    type(one, 0, 0, "'0042");
    type(one, 1, 0, "'7");
    type(one, 0, 1, "007");
    type(one, 1, 1, "5");
    type(one, 2, 1, "=2+3");
    type(one, 3, 1, "=\"0\"&\"07\"");

    struct Case {
        const char* formula;  // "@" stands for the sheet prefix
        std::vector<std::string> want;
        bool own_sheet_only = false;
    } cases[] = {
        {"MAP(@B1:B4,LAMBDA(v,LEN(v)&ISTEXT(v)&ISNUMBER(v)))", {"310", "110", "101", "310"}},
        {"MAP(@A1:A2,LAMBDA(v,LEN(v)&ISTEXT(v)&ISNUMBER(v)))", {"410", "110"}},
        {"MAP(@B1:B4,LAMBDA(v,v&\"|\"))", {"007|", "5|", "5|", "007|"}},
        {"SCAN(0,@B1:B4,LAMBDA(a,v,a+ISTEXT(v)))", {"1", "2", "2", "3"}},
        // A lambda body reading the cells itself.
        {"MAP(@B1:B2,LAMBDA(v,LEN(@B1)&ISTEXT(@B1)&\"|\"&LEN(@A1)&ISTEXT(@A2)))", {"31|41", "31|41"}},
        // FILTER's condition is array arithmetic over the cells.
        {"FILTER(@B1:B4,LEN(@B1:B4)=1)", {"5", "5", ""}},
        // (The block's anchor shows the text; its other cells hold it as
        // typed, apostrophe and all.)
        {"FILTER(@A1:A2,LEN(@A1:A2)=4)", {"0042"}},
        // Array arithmetic over a range of this sheet.
        {"LEN(@A1:A2)", {"4", "1"}, true},
        {"@A1:A2*2", {"84", "14"}, true},
        {"LEN(@B1:B4)", {"3", "1", "1", "3"}, true},
    };
    uint64_t row = 10;
    for (const Case& c : cases) {
        for (const SheetHandle* s : {&one, &two}) {
            const bool other = s == &two;
            if (other && c.own_sheet_only) continue;
            const std::string formula = "=" + replace_all(c.formula, "@", other ? "'Sheet 1'!" : "");
            type(*s, row, 5, formula);
            std::vector<std::string> got;
            for (uint64_t r = 0; r < c.want.size(); ++r) got.push_back(shown(*s, row + r, 5));
            EXPECT_EQ(got, c.want) << formula << (other ? " (other sheet)" : " (own sheet)");
            row += c.want.size() + 1;
        }
    }
}

// A formula's text beginning with an apostrophe keeps it when another sheet
// reads it; a typed one loses it there as on its own sheet.
TEST_F(CrossSheetTexts, ATextResultBeginningWithAnApostropheReadsWhole) {
    add_sheet();
    type(sheet(0), 0, 0, "'abc");
    type(sheet(0), 1, 0, "=\"'\"&\"x\"");
    type(sheet(1), 0, 0, "=LEN('Sheet 1'!A1)");
    type(sheet(1), 1, 0, "=LEN('Sheet 1'!A2)");
    type(sheet(1), 2, 0, "='Sheet 1'!A1&\"\"");
    type(sheet(1), 3, 0, "='Sheet 1'!A2&\"\"");
    EXPECT_EQ(shown(sheet(1), 0, 0), "3");
    EXPECT_EQ(shown(sheet(1), 1, 0), "2");
    EXPECT_EQ(shown(sheet(1), 2, 0), "abc");
    EXPECT_EQ(shown(sheet(1), 3, 0), "'x");
}

// A block over another sheet's cells formatted as text holds their texts,
// as the same block over them on their own sheet does; no apostrophe shows.
TEST_F(CrossSheetTexts, ABlockOverFlaggedCellsOfAnotherSheetShowsTheirTexts) {
    add_sheet();
    column_as_text(sheet(0));
    type(sheet(0), 0, 0, "007");
    type(sheet(0), 1, 0, "abc");
    type(sheet(0), 0, 2, "=SORT(A1:A2,1,-1)");
    type(sheet(1), 0, 2, "=SORT('Sheet 1'!A1:A2,1,-1)");
    const std::vector<std::string> own = {shown(sheet(0), 0, 2), shown(sheet(0), 1, 2)};
    const std::vector<std::string> other = {shown(sheet(1), 0, 2), shown(sheet(1), 1, 2)};
    EXPECT_EQ(own, (std::vector<std::string>{"abc", "007"}));
    EXPECT_EQ(other, own);
}

// Formatting a cell as text on one sheet reaches the formulas of another
// sheet that read it.
TEST_F(CrossSheetTexts, FormattingAsTextReachesReadersOnAnotherSheet) {
    add_sheet();
    type(sheet(0), 0, 0, "007");
    type(sheet(1), 0, 0, "=LEN('Sheet 1'!A1)");
    ASSERT_EQ(shown(sheet(1), 0, 0), "1");
    column_as_text(sheet(0));
    EXPECT_EQ(shown(sheet(1), 0, 0), "3");
}

// A plot on one sheet over another sheet's cells formatted as text reads
// them as a plot over them on their own sheet does: the same data and
// labels, no apostrophe.
TEST_F(CrossSheetTexts, APlotOverFlaggedCellsOfAnotherSheetReadsThemAsOnTheirOwnSheet) {
    add_sheet();
    column_as_text(sheet(0));
    type(sheet(0), 0, 0, "007");
    type(sheet(0), 1, 0, "5");
    const auto own = datatable::render::plot_cell_source(sheet(0).read());
    const auto other = datatable::render::plot_cell_source(sheet(1).read());
    for (uint64_t row = 0; row < 2; ++row) {
        EXPECT_EQ(other->cell_display_text("Sheet 1", row, 0), own->cell_display_text(std::nullopt, row, 0)) << row;
        EXPECT_TRUE(other->cell_datum("Sheet 1", row, 0) == own->cell_datum(std::nullopt, row, 0)) << row;
    }
    EXPECT_EQ(other->cell_display_text("Sheet 1", 0, 0).find('\''), std::string::npos);
}

// A plot on one sheet over another sheet's codes reads them as the texts
// they are, as formulas and that sheet's own plots read them: '007 typed
// with an apostrophe, ="0042" a formula's text, 007 in a column formatted
// as text; a formula's number comes whole (1/3 to its last digit, as
// python3 gives it) and a plain number stays a number.
TEST_F(CrossSheetTexts, APlotOverAnotherSheetsCodesReadsThemAsTexts) {
    add_sheet();
    column_as_text(sheet(0), 1);
    type(sheet(0), 0, 0, "'007");
    type(sheet(0), 1, 0, "=\"0042\"");
    type(sheet(0), 2, 0, "=1/3");
    type(sheet(0), 3, 0, "12");
    type(sheet(0), 0, 1, "007");
    using datatable::render::CellDatum;
    const auto own = datatable::render::plot_cell_source(sheet(0).read());
    const auto other = datatable::render::plot_cell_source(sheet(1).read());
    const struct {
        uint64_t row, col;
        CellDatum want;
    } cases[] = {
        {0, 0, CellDatum{std::string("007")}}, {1, 0, CellDatum{std::string("0042")}},
        {2, 0, CellDatum{0.3333333333333333}}, {3, 0, CellDatum{12.0}},
        {0, 1, CellDatum{std::string("007")}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(other->cell_datum("Sheet 1", c.row, c.col) == c.want) << c.row << "," << c.col;
        EXPECT_TRUE(own->cell_datum(std::nullopt, c.row, c.col) == c.want) << c.row << "," << c.col;
    }
}

// A list rule whose items are another sheet's cells formatted as text lists
// their texts and accepts them typed.
TEST_F(CrossSheetTexts, AListRuleOverFlaggedCellsOfAnotherSheetAcceptsTheirTexts) {
    add_sheet();
    column_as_text(sheet(0));
    type(sheet(0), 0, 0, "007");
    type(sheet(0), 1, 0, "abc");
    datatable::ValidationRule rule;
    rule.range = formula::CellRange{0, 1, 0, 1};
    rule.kind = "list";
    rule.formula1 = "='Sheet 1'!A1:A2";
    sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) { datatable::add_validation_rule(t, rule); });
    dispatcher->run_until_parked();
    const auto items = datatable::rule_list_items(sheet(1).read(), rule);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<std::string>{"007", "abc"}));
    EXPECT_FALSE(datatable::validate_cell_input(sheet(1).read(), 0, 1, "007")) << "007 is a listed item";
}

// A rule's bound written as a formula over another sheet reads its cells as
// the formulas in cells do: a text result keeps its apostrophe (LEN 2), a
// typed apostrophe drops (LEN 3), a literal formatted as text keeps its
// zeros (LEN 3).
TEST_F(CrossSheetTexts, ARuleBoundOverAnotherSheetReadsItsTextsAsFormulasInCellsDo) {
    add_sheet();
    column_as_text(sheet(0), 1);
    type(sheet(0), 0, 0, "=\"'\"&\"x\"");
    type(sheet(0), 1, 0, "'abc");
    type(sheet(0), 0, 1, "007");
    const struct {
        const char* bound;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {"=LEN('Sheet 1'!A1)", "2", "1"},
        {"=LEN('Sheet 1'!A2)", "3", "4"},
        {"=LEN('Sheet 1'!B1)", "3", "1"},
    };
    uint64_t col = 0;
    for (const auto& c : cases) {
        datatable::ValidationRule rule;
        rule.range = formula::CellRange{0, col, 0, col};
        rule.kind = "whole";
        rule.operator_ = "equal";
        rule.formula1 = c.bound;
        sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) { datatable::add_validation_rule(t, rule); });
        dispatcher->run_until_parked();
        EXPECT_FALSE(datatable::validate_cell_input(sheet(1).read(), 0, col, c.accepted)) << c.bound;
        EXPECT_TRUE(datatable::validate_cell_input(sheet(1).read(), 0, col, c.refused)) << c.bound;
        ++col;
    }
}

// A computed number or a date-time of another sheet reads whole: a formula on
// Sheet 2 over Sheet 1's results answers what the same formula answers on
// Sheet 1, to the last digit, on the machine and by name; the grid's twelve
// digits are only how a cell shows.
TEST_F(CrossSheetTexts, ComputedNumbersAndDateTimesReadWholeFromAnotherSheet) {
    add_sheet();
    const SheetHandle one = sheet(0);
    const SheetHandle two = sheet(1);
    type(one, 0, 0, "=1/3");
    type(one, 1, 0, "=2/3*1E-5");
    type(one, 2, 0, "2024-01-15 10:30:59");
    type(one, 3, 0, "=DATEADD(\"2024-01-31\",36,\"h\")");
    type(one, 4, 0, "=1E15+0.5");
    struct Case {
        const char* formula;  // "@" stands for the sheet prefix
        const char* want;
    } cases[] = {
        {"@A1*3", "1"},
        {"IF(@A1*3=1,\"y\",\"n\")", "y"},
        {"@A2*1E17", "666666666667"},
        {"@A5-1E15", "0.5"},
        {"HOUR(@A3)", "10"},
        {"SECOND(@A3)", "59"},
        {"HOUR(@A4)", "12"},
        {"DATEDIF(\"2024-01-31\",@A4,\"D\")", "1"},
    };
    struct Form {
        const SheetHandle* sheet;
        const char* prefix;
        const char* suffix;
        const char* name;
    } forms[] = {
        {&one, "", "", "own sheet, machine"},
        {&one, "", "&PROPER(\"\")", "own sheet, by name"},
        {&two, "'Sheet 1'!", "", "other sheet, machine"},
        {&two, "'Sheet 1'!", "&PROPER(\"\")", "other sheet, by name"},
    };
    uint64_t row = 10;
    for (const Case& c : cases) {
        for (const Form& f : forms) {
            const std::string formula = "=" + replace_all(c.formula, "@", f.prefix) + f.suffix;
            type(*f.sheet, row, 5, formula);
            EXPECT_EQ(shown(*f.sheet, row, 5), c.want) << formula << " (" << f.name << ")";
            ++row;
        }
    }
}

}  // namespace
}  // namespace vantorix
