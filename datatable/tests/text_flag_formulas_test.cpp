// Cells formatted as plain text, as formulas read them: the literal of a
// flagged cell (its own flag, else its row's, else its column's) reads as
// its text, a flagged formula as itself, on the machine and on the by-name
// path alike (lambda parameters and validation bounds included), and
// changing the flag through the format commands, their undo and redo,
// recalculates the formulas reading those cells, typed or a data set's.
#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/history/number_formats.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

enum class Over { Cells, Rows, Cols };

// A number-format action of the Format menu over the range, as the window
// runs it.
void format_action(TypedSheet& s, std::string_view action, std::string_view from, std::string_view to,
                   Over over = Over::Cells) {
    select(s.table, from, to);
    s.table.pointer.whole_rows_selected = over == Over::Rows;
    s.table.pointer.whole_cols_selected = over == Over::Cols;
    const std::optional<NumberFormatCommand> command = number_format_command(action, "$");
    ASSERT_TRUE(command);
    s.table.apply_number_format(command->change, command->text);
    s.table.pointer.whole_rows_selected = false;
    s.table.pointer.whole_cols_selected = false;
    drain(*s.queue, s.table);
}

void plain_text(TypedSheet& s, std::string_view from, std::string_view to, Over over = Over::Cells) {
    format_action(s, "zorbel::FormatNumberPlainText", from, to, over);
}

void general(TypedSheet& s, std::string_view from, std::string_view to, Over over = Over::Cells) {
    format_action(s, "zorbel::FormatNumberGeneral", from, to, over);
}

// What a formula cell shows now, after the queued work ran.
std::string shown_at(TypedSheet& s, std::string_view a1) {
    drain(*s.queue, s.table);
    const auto it = s.table.content.cell_values->find(at(a1));
    return it == s.table.content.cell_values->end() ? std::string("<none>")
                                                      : it->second.display(*s.table.content.formula_result_strings);
}

enum class Flags { None, CellA1, Row1, ColA, Row1ButA1General };

void apply(TypedSheet& s, Flags flags) {
    switch (flags) {
    case Flags::None: break;
    case Flags::CellA1: plain_text(s, "A1", "A1"); break;
    case Flags::Row1: plain_text(s, "A1", "A1", Over::Rows); break;
    case Flags::ColA: plain_text(s, "A1", "A1", Over::Cols); break;
    case Flags::Row1ButA1General:
        plain_text(s, "A1", "A1", Over::Rows);
        general(s, "A1", "A1");
        break;
    }
}

struct ReadCase {
    const char* name;
    Flags flags;
    const char* a1;  // typed into A1; A2 holds 007 typed
    const char* formula;
    const char* want;
};

// The results follow the machine's rules for a Text value: a numeric text
// counts in SUM and reads as its number in arithmetic, COUNT skips every
// text, ISNUMBER is TRUE for Numbers only.
const ReadCase kReadCases[] = {
    {"cell_istext", Flags::CellA1, "007", "ISTEXT(A1)", "TRUE"},
    {"cell_len", Flags::CellA1, "007", "LEN(A1)", "3"},
    {"cell_concat", Flags::CellA1, "007", "A1&\"x\"", "007x"},
    {"cell_isnumber", Flags::CellA1, "007", "ISNUMBER(A1)", "FALSE"},
    {"cell_count", Flags::CellA1, "007", "COUNT(A1:A2)", "1"},
    {"cell_counta", Flags::CellA1, "007", "COUNTA(A1:A2)", "2"},
    {"cell_sum_numeric_text", Flags::CellA1, "007", "SUM(A1:A2)", "14"},
    {"cell_plus", Flags::CellA1, "007", "A1+1", "8"},
    {"cell_neighbour_unflagged", Flags::CellA1, "007", "LEN(A2)&ISTEXT(A2)", "1FALSE"},
    {"cell_date_stays_text", Flags::CellA1, "2024-01-31", "ISTEXT(A1)&LEN(A1)", "TRUE10"},
    {"cell_decimal", Flags::CellA1, "1.50", "A1&\"\"", "1.50"},
    {"cell_true", Flags::CellA1, "TRUE", "ISTEXT(A1)", "TRUE"},
    {"cell_formula_reads_unchanged", Flags::CellA1, "=1+1", "A1+1&\"|\"&ISTEXT(A1)", "3|FALSE"},
    {"row_flag", Flags::Row1, "007", "LEN(A1)&\"|\"&COUNT(A1:A2)", "3|1"},
    {"column_flag", Flags::ColA, "007", "LEN(A1)&\"|\"&COUNT(A1:A2)&\"|\"&LEN(A2)", "3|0|3"},
    {"cell_zero_overrides_row", Flags::Row1ButA1General, "007", "LEN(A1)&\"|\"&COUNT(A1:A2)", "1|2"},
    {"no_flag", Flags::None, "007", "LEN(A1)&\"|\"&COUNT(A1:A2)&\"|\"&ISTEXT(A1)", "1|2|FALSE"},
    {"lookup_finds_the_text", Flags::CellA1, "007", "MATCH(\"007\",A1:A2,0)", "1"},
    // Criteria test every cell by its text: the flagged cell's is 007, the
    // other's the number's 7.
    {"criteria_see_the_text", Flags::CellA1, "007", "COUNTIF(A1:A2,\"0*\")", "1"},
    {"criteria_see_both_texts", Flags::ColA, "007", "COUNTIF(A1:A2,\"0*\")", "2"},
    {"criteria_without_flag", Flags::None, "007", "COUNTIF(A1:A2,\"0*\")", "0"},
    // PROPER has no bytecode: these formulas run on the by-name path, whose
    // ISTEXT and ISNUMBER read a flagged cell as a text too.
    {"by_name_istext", Flags::CellA1, "007", "IF(ISTEXT(A1),PROPER(\"yes\"),\"no\")", "Yes"},
    {"by_name_isnumber", Flags::CellA1, "007", "ISNUMBER(A1)&PROPER(\"x\")", "0X"},
    {"by_name_len", Flags::CellA1, "007", "LEN(A1)&PROPER(\"x\")", "3X"},
    {"by_name_column_flag", Flags::ColA, "007", "ISTEXT(A2)&ISNUMBER(A2)&PROPER(\"x\")", "10X"},
    {"by_name_count", Flags::CellA1, "007", "COUNT(A1:A2)&COUNT(A1,A2)&PROPER(\"x\")", "11X"},
    {"by_name_count_column", Flags::ColA, "007", "COUNT(A:A)&COUNTA(A:A)&PROPER(\"x\")", "02X"},
    {"by_name_count_without_flag", Flags::None, "007", "COUNT(A1:A2)&COUNT(A1)&PROPER(\"x\")", "21X"},
    {"by_name_sum_counts_numeric_text", Flags::CellA1, "007", "SUM(A1:A2)&PROPER(\"x\")", "14X"},
    // REDUCE's elements: the flagged 007 a text of 3, the other the number 7.
    {"reduce_element_is_text", Flags::CellA1, "007", "REDUCE(\"|\",A1:A2,LAMBDA(a,v,a&ISTEXT(v)&LEN(v)))", "|1301"},
    {"reduce_without_flag", Flags::None, "007", "REDUCE(\"|\",A1:A2,LAMBDA(a,v,a&ISTEXT(v)&LEN(v)))", "|0101"},
    {"by_name_range_corner", Flags::CellA1, "007", "ISTEXT(A1:A2)&PROPER(\"x\")", "1X"},
    {"by_name_cell_zero_overrides_row", Flags::Row1ButA1General, "007", "ISTEXT(A1)&PROPER(\"x\")", "0X"},
    {"by_name_no_flag", Flags::None, "007", "ISTEXT(A1)&ISNUMBER(A1)&LEN(A1)&PROPER(\"x\")", "011X"},
    // A text typed after "'" reads as the rest, a text, as the machine reads it (TRUE3).
    {"by_name_apostrophe_text_as_the_machine", Flags::None, "'007", "ISTEXT(A1)&LEN(A1)&PROPER(\"x\")", "13X"},
    {"by_name_formula_reads_unchanged", Flags::CellA1, "=1+1", "ISNUMBER(A1)&ISTEXT(A1)&PROPER(\"x\")", "10X"},
};

class FlaggedReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FlaggedReads, TypedFormulaReadsTheFlaggedCell) {
    const ReadCase& c = GetParam();
    TypedSheet s;
    apply(s, c.flags);
    s.type("A1", c.a1);
    s.type("A2", "007");
    EXPECT_EQ(s.shown(c.formula), c.want) << c.formula;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlaggedReads, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(FlaggedReads, FillGroupReadsEveryFlaggedCell) {
    TypedSheet s;
    plain_text(s, "A1", "A4");
    for (int r = 1; r <= 4; ++r) s.type("A" + std::to_string(r), "00" + std::to_string(r));
    for (int r = 1; r <= 4; ++r) s.type("B" + std::to_string(r), "=LEN(A" + std::to_string(r) + ")&ISTEXT(A" + std::to_string(r) + ")");
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(shown_at(s, "B" + std::to_string(r)), "3TRUE") << r;
}

TEST(FlaggedReads, MergedCoveredCellReadsTheFlaggedAnchor) {
    TypedSheet s;
    plain_text(s, "A1", "A1");
    s.type("A1", "007");
    auto merges = std::make_shared<sheetcore::MergeMap>();
    merges->add(sheetcore::MergeRange{0, 0, 1, 2});
    s.table.format.merges = merges;
    EXPECT_EQ(s.shown("LEN(B1)"), "3");
}

// Changing the flag recalculates the readers of the cells it covers, and
// so do Undo and Redo of the format step.
TEST(FlagChanges, FormatStepsUndoAndRedoRecalculateReaders) {
    TypedSheet s;
    s.type("A1", "007");
    s.type("A2", "007");
    s.type("C1", "=LEN(A1)&\"|\"&COUNT(A1:A2)");
    EXPECT_EQ(shown_at(s, "C1"), "1|2");

    struct Step {
        const char* what;
        std::function<void()> run;
        const char* want;
    };
    const Step steps[] = {
        {"plain text on A1", [&] { plain_text(s, "A1", "A1"); }, "3|1"},
        {"undo", [&] { s.table.undo(); }, "1|2"},
        {"redo", [&] { s.table.redo(); }, "3|1"},
        {"general on A1", [&] { general(s, "A1", "A1"); }, "1|2"},
        {"plain text on column A", [&] { plain_text(s, "A1", "A1", Over::Cols); }, "3|0"},
        {"general on A2 alone", [&] { general(s, "A2", "A2"); }, "3|1"},
        {"undo general on A2", [&] { s.table.undo(); }, "3|0"},
        {"undo column", [&] { s.table.undo(); }, "1|2"},
        {"plain text on row 1", [&] { plain_text(s, "A1", "A1", Over::Rows); }, "3|1"},
        {"general on row 1", [&] { general(s, "A1", "A1", Over::Rows); }, "1|2"},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(shown_at(s, "C1"), step.want) << step.what;
    }
}

TEST(FlagChanges, RepeatedFormatStepUndoneKeepsTheFlags) {
    // Repeating a Plain Text step replays its styles; undoing the repeat
    // leaves the flags the first step set.
    TypedSheet s;
    s.type("A1", "007");
    s.type("C1", "=LEN(A1)");
    plain_text(s, "A1", "A1");
    EXPECT_EQ(shown_at(s, "C1"), "3");
    s.table.repeat_last_action();
    s.table.undo();
    const auto flag = s.table.format.cell_type_flags->find(at("A1"));
    ASSERT_NE(flag, s.table.format.cell_type_flags->end());
    EXPECT_EQ(flag->second, 1);
    EXPECT_EQ(shown_at(s, "C1"), "3");
    s.table.undo();
    EXPECT_EQ(shown_at(s, "C1"), "1");
}

TEST(FlagChanges, InstalledFlagsRecalculateReaders) {
    // A collaborator's metadata or a load installs the maps whole.
    TypedSheet s;
    s.type("A1", "007");
    s.type("C1", "=LEN(A1)");
    EXPECT_EQ(shown_at(s, "C1"), "1");
    s.table.set_type_flags({}, {}, {{0, 1}});
    EXPECT_EQ(shown_at(s, "C1"), "3");
    s.table.set_type_flags({{at("A1"), 0}}, {}, {{0, 1}});
    EXPECT_EQ(shown_at(s, "C1"), "1");
}

TEST(FlagChanges, FullRefreshReadsTheFlags) {
    // What a reopened project does: flags installed first, then texts, then
    // one full refresh.
    TypedSheet s;
    s.table.format.col_type_flags = std::make_shared<const AxisFlagMap>(AxisFlagMap{{0, 1}});
    s.type("A1", "007");
    s.type("C1", "=LEN(A1)&ISTEXT(A1)");
    s.table.refresh_formula_cache();
    EXPECT_EQ(shown_at(s, "C1"), "3TRUE");
}

// A data set's cells in memory hold no typed text: a flag turned over them
// recalculates their readers all the same. C2:C4 hold the data set's 5, x
// and 12.
TEST(FlagChanges, DataSetCellsReadAnewAfterAFlagChange) {
    TypedSheet s;
    s.table.load_dataset(dataset_over(make_source(false), false));
    drain(*s.queue, s.table);
    ASSERT_EQ(s.table.cell_input_text(1, 2), "5");
    s.type("Z1", "=ISTEXT(C2)&LEN(C2)&\"|\"&COUNT(C2:C4)");
    EXPECT_EQ(shown_at(s, "Z1"), "FALSE1|2");
    const struct {
        const char* what;
        std::function<void()> run;
        const char* want;
    } steps[] = {
        {"plain text on column C", [&] { plain_text(s, "C1", "C1", Over::Cols); }, "TRUE1|0"},
        {"general on C4 alone", [&] { general(s, "C4", "C4"); }, "TRUE1|1"},
        {"undo general on C4", [&] { s.table.undo(); }, "TRUE1|0"},
        {"undo column", [&] { s.table.undo(); }, "FALSE1|2"},
        {"plain text on C2", [&] { plain_text(s, "C2", "C2"); }, "TRUE1|1"},
        {"plain text on row 4", [&] { plain_text(s, "C4", "C4", Over::Rows); }, "TRUE1|0"},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(shown_at(s, "Z1"), step.want) << step.what;
    }
}

// A date typed into a column of rows in memory converted to dates takes its
// form, unless its cell is formatted as text: there the typed text is kept
// as typed, reads as that text and stays after undo and redo.
TEST(FlaggedTyping, ATextCellOfADateColumnKeepsWhatWasTyped) {
    TypedSheet s;
    s.table.load_dataset(std::make_shared<Dataset>(
        Dataset::from_rows("t", {"when", "note"}, {{"2024-03-06", "a"}, {"2024-03-07", "b"}, {"2024-03-08", "c"}})));
    s.table.convert_column_type(0, sheetcore::ColumnKind::Date);
    drain(*s.queue, s.table);
    ASSERT_EQ(s.table.data.dataset->column_kinds.at(0), sheetcore::ColumnKind::Date);
    plain_text(s, "A3", "A3");
    plain_text(s, "A5", "A5", Over::Rows);
    s.type("A2", "1/5/24");
    s.type("A3", "1/5/24");
    s.type("A4", "Jan 5, 2024");
    s.type("A5", "5-Jan-24");
    EXPECT_EQ(s.table.cell_input_text(1, 0), "2024-01-05");
    EXPECT_EQ(s.table.cell_input_text(2, 0), "1/5/24");
    EXPECT_EQ(s.table.cell_input_text(3, 0), "2024-01-05");
    EXPECT_EQ(s.table.cell_input_text(4, 0), "5-Jan-24");
    s.type("Z1", "=A3&\"|\"&A5&\"|\"&ISTEXT(A2)");
    EXPECT_EQ(shown_at(s, "Z1"), "1/5/24|5-Jan-24|FALSE");
    for (int i = 0; i < 3; ++i) s.table.undo();  // Z1, A5, A4
    EXPECT_EQ(s.table.cell_input_text(3, 0), "2024-03-08");
    EXPECT_EQ(s.table.cell_input_text(2, 0), "1/5/24");
    for (int i = 0; i < 3; ++i) s.table.redo();
    EXPECT_EQ(s.table.cell_input_text(4, 0), "5-Jan-24");
    EXPECT_EQ(shown_at(s, "Z1"), "1/5/24|5-Jan-24|FALSE");
}

// A sheet whose other-sheet reader only gives texts: an answer beginning
// with an apostrophe reads as the rest, as text whatever it spells.
TEST(FlaggedReads, OtherSheetQuotedTextReadsAsText) {
    TypedSheet s;
    s.table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [](std::string_view, uint32_t row, uint32_t) { return std::string(row == 0 ? "'007" : "007"); });
    EXPECT_EQ(s.shown("LEN(Data!A1)&\"|\"&COUNT(Data!A1:A2)&\"|\"&ISTEXT(Data!A2)"), "3|1|FALSE");
}

// A lambda's parameter bound to a flagged cell of MAP's or SCAN's range is a
// text, whatever it spells. A1 is flagged, A2 not; both hold 007, so A2
// holds the number 7, one character long as =LEN(A2) reads it.
TEST(FlaggedReads, LambdaParametersOverFlaggedCellsAreTexts) {
    struct Case {
        const char* formula;  // typed into C1; its block runs down from C1
        const char* c1;
        const char* c2;
    };
    const Case cases[] = {
        {"=MAP(A1:A2,LAMBDA(v,LEN(v)&ISTEXT(v)&ISNUMBER(v)))", "310", "101"},
        {"=MAP(A1:A2,B1:B2,LAMBDA(v,w,ISTEXT(v)&ISTEXT(w)))", "11", "00"},
        {"=SCAN(0,A1:A2,LAMBDA(a,v,a+ISTEXT(v)))", "1", "1"},
        {"=SCAN(0,$A$1:$A$2,LAMBDA(a,v,a+ISNUMBER(v)))", "0", "1"},
    };
    for (const Case& c : cases) {
        TypedSheet s;
        plain_text(s, "A1", "A1");
        plain_text(s, "B1", "B1");
        s.column('A', {"007", "007"});
        s.column('B', {"abc", "12"});
        s.type("C1", c.formula);
        drain(*s.queue, s.table);
        EXPECT_EQ(value_in(s.table, "C1"), c.c1) << c.formula;
        EXPECT_EQ(value_in(s.table, "C2"), c.c2) << c.formula;
    }
}

// Array arithmetic and lambdas read a literal typed after "'" as the rest,
// a text, and a flagged literal as its text, as the machine reads them.
// A1:A2 hold '0042 and '7, B1:B2 (flagged) 007 and 5.
TEST(FlaggedReads, ArrayArithmeticAndLambdasReadLiteralsAsTheMachine) {
    const struct {
        const char* formula;  // typed into D1; its block runs down from D1
        const char* d1;
        const char* d2;
    } cases[] = {
        {"=LEN(A1:A2)", "4", "1"},
        {"=A1:A2*2", "84", "14"},
        {"=A1:A2+B1:B2", "49", "12"},
        {"=LEN(B1:B2)*10", "30", "10"},
        {"=MAP(A1:A2,LAMBDA(v,LEN(v)&ISTEXT(v)))", "41", "11"},
        {"=FILTER(B1:B2,LEN(B1:B2)=1)", "5", ""},
    };
    for (const auto& c : cases) {
        TypedSheet s;
        plain_text(s, "B1", "B2");
        s.column('A', {"'0042", "'7"});
        s.column('B', {"007", "5"});
        s.type("D1", c.formula);
        drain(*s.queue, s.table);
        EXPECT_EQ(value_in(s.table, "D1"), c.d1) << c.formula;
        EXPECT_EQ(value_in(s.table, "D2"), c.d2) << c.formula;
        // What the machine reads of the same cells.
        EXPECT_EQ(s.shown("LEN(A1)&ISTEXT(A2)&LEN(B1)&ISTEXT(B2)"), "4TRUE3TRUE");
    }
}

// A validation bound written as a formula reads the flagged cell as a text.
TEST(FlaggedReads, ValidationBoundReadsTheFlaggedCell) {
    for (const bool flagged : {false, true}) {
        TypedSheet s;
        if (flagged) plain_text(s, "B1", "B1");
        s.type("B1", "007");
        ValidationRule rule;
        rule.range = formula::CellRange{0, 0, 0, 0};
        rule.kind = "decimal";
        rule.operator_ = "lessThan";
        rule.formula1 = "=IF(ISNUMBER(B1),B1,100)";
        set_validation_rules(s.table, {rule});
        // The bound is 7 for the number, 100 for the text.
        EXPECT_EQ(validate_cell_input(s.table, 0, 0, "50").has_value(), !flagged) << flagged;
    }
}

// A sheet loaded from a data source in Spreadsheet mode: column C of the
// data set holds 5 in its first data row (C2) and 12 in C4. Formulas typed
// beside it read them as numbers until the column is formatted as text,
// then as texts, as formulas typed after the format read them; the content
// counter rises so that other sheets reading them read anew.
TEST(FlagChanges, FormattingADataSetColumnAsTextRereadsItsReaders) {
    TypedSheet s;
    s.table.load_dataset(dataset_over(make_source(false), false));
    drain(*s.queue, s.table);
    s.type("F1", "=ISTEXT(C2)");
    s.type("G1", "=COUNT(C2:C4)&\"|\"&LEN(C4)&PROPER(\"\")");
    ASSERT_EQ(shown_at(s, "F1"), "FALSE");
    ASSERT_EQ(shown_at(s, "G1"), "2|2");
    const uint64_t counter = s.table.content.change_counter;
    plain_text(s, "C1", "C1", Over::Cols);
    EXPECT_GT(s.table.content.change_counter, counter);
    s.type("F2", "=ISTEXT(C2)");
    s.type("G2", "=COUNT(C2:C4)&\"|\"&LEN(C4)&PROPER(\"\")");
    ASSERT_EQ(shown_at(s, "F2"), "TRUE") << "typed after the format";
    EXPECT_EQ(shown_at(s, "F1"), "TRUE") << "typed before the format";
    EXPECT_EQ(shown_at(s, "G1"), shown_at(s, "G2"));
    general(s, "C1", "C1", Over::Cols);
    EXPECT_EQ(shown_at(s, "F1"), "FALSE") << "the format taken back";
    EXPECT_EQ(shown_at(s, "G1"), "2|2");
}

// A literal typed with a leading apostrophe reads as the rest on the
// machine as on the by-name functions, over single cells and ranges; a
// formula's text result beginning with one keeps it.
TEST(FlaggedReads, ApostropheLiteralsReadAsTheRestOnBothPaths) {
    TypedSheet s;
    s.column('A', {"'0042", "=\"'\"&\"x\"", "''y", "'7", "3", "10"});
    s.column('B', {"1", "2", "4", "8", "16", "32"});
    const struct {
        const char* formula;
        const char* want;
    } cases[] = {
        {"LEN(A1)", "4"},       {"A1&\"|\"", "0042|"},  {"LEFT(A1,3)&\"|\"", "004|"},
        {"LEN(A2)", "2"},       {"A2&\"|\"", "'x|"},    {"A3&\"|\"", "'y|"},
        {"COUNTIF(A4:A6,\">5\")", "2"}, {"SUMIF(A4:A6,\">5\",B4:B6)", "40"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.want) << c.formula;
        EXPECT_EQ(s.shown(std::string(c.formula) + "&PROPER(\"\")"), c.want) << c.formula << " by name";
    }
    EXPECT_EQ(s.table.content.cell_texts->find(at("A1"))->second, "'0042");

    // A data set's text beginning with an apostrophe reads alike on both
    // paths too.
    TypedSheet d;
    d.table.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("r", {"a", "b"}, {{"'x", "5"}})));
    drain(*d.queue, d.table);
    for (const std::string suffix : {"", "&PROPER(\"\")"}) {
        EXPECT_EQ(d.shown("LEN(A2)&\"|\"&A2" + suffix), "1|x") << suffix;
        EXPECT_EQ(d.shown("B2+1" + suffix), "6") << suffix;
    }
}

// Another sheet's cells through the workbook's marked reader: a flagged
// literal reads as its text, a formula's text result whole, typed input as
// typed with its apostrophe dropped; on the machine and by name alike.
TEST(FlaggedReads, OtherSheetMarkedCellsReadAsOnTheirSheet) {
    using Kind = OtherSheetCell::Kind;
    TypedSheet s;
    const std::vector<OtherSheetCell> cells = {
        {"007", Kind::Flagged}, {"'x", Kind::Result}, {"'y", Kind::Input}, {"5", Kind::Input}, {"=1", Kind::Result},
    };
    s.table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [cells](std::string_view, uint32_t row, uint32_t) { return row < cells.size() ? cells[row].text : ""; });
    s.table.recalc.sheet_cell_reader = std::make_shared<const OtherSheetCellReader>(
        [cells](std::string_view, uint32_t row, uint32_t) { return row < cells.size() ? cells[row] : OtherSheetCell{}; });
    const struct {
        const char* formula;
        const char* want;
    } cases[] = {
        {"LEN(Data!A1)&\"|\"&Data!A1", "3|007"},
        {"LEN(Data!A2)&\"|\"&Data!A2", "2|'x"},
        {"LEN(Data!A3)&\"|\"&Data!A3", "1|y"},
        {"Data!A4*2&\"|\"&Data!A5", "10|=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.want) << c.formula;
        EXPECT_EQ(s.shown(std::string(c.formula) + "&PROPER(\"\")"), c.want) << c.formula << " by name";
    }
}

}  // namespace
}  // namespace datatable::testing
