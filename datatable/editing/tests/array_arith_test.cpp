// Array arithmetic: which formulas the recognizer takes, the values they
// spill (header rule, broadcasting, per-row errors, dates) and the answers
// shown in the anchor instead ("#N/A", "#CALC!", "#SPILL!", "#ERROR!").
#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_recognizer.h"
#include "datatable/tests/settled_sheet.h"
#include "datatable/tests/sheet_fixture.h"
#include "formula-vm/vm.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using testing::at;
using testing::make_sheet;

// Tests array arithmetic from the formula text to the cells it fills. The recognizer tests only
// parse text and look at the resulting spec; the evaluation tests call eval_array_arith on a sheet
// filled by hand; the date tests type formulas into a settled sheet and compare the spilled block
// with the same formula typed once per row. Table-driven evaluation cases build a new sheet each,
// so nothing carries over between them. OwnSpillDoesNotBlockAndOtherSheetNeedsReader instead
// evaluates several formulas on one sheet, and their order matters there.
TEST(ArrayArith, Recognizer) {
    // A range has to take part in the arithmetic itself: "=SUM(A:A)" is refused because its range
    // is used up by the aggregate, while "=SUM(A:A)*A:A" has a second one outside it. The last two
    // rows lack the "=" and the right operand.
    const std::pair<const char*, bool> cases[] = {
        {"=A:A*2", true},           {"=B2:B50/C2:C50", true},   {"=ROUND(A:A*1.1, 2)", true},
        {"=round(A:A, 0)", true},   {"=SUM(A:A)*A:A", true},    {"=-A1:A3%", true},
        {"=A1:B3*2", false},        {"=A:A&B:B", false},        {"=A:A>5", false},
        {"=SUM(A:A)", false},       {"=Sheet2!A1:A3*2", false}, {"=A1*2", false},
        {"=SORT(A1:A9)", false},    {"=\"x\"&A1:A3", false},    {"=SAMPLE.NORM(A:A)", false},
        {"=", false},               {"A:A*2", false},           {"=A:A*", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(array_arith::parse_formula(text).has_value(), accepted) << text;
    }
    EXPECT_EQ(array_arith::function_class("sum"), 0);
    EXPECT_EQ(array_arith::function_class("Str.Lower"), 1);
    EXPECT_EQ(array_arith::function_class("RAND"), 2);
}

// A call is recognized when its closing parenthesis ends the formula. Anything after it, such as
// "+1" or "*2", or a missing parenthesis gives none, and so does a function like SUM that is not
// an array call.
TEST(ArrayRecognizer, CallMustSpanTheWholeFormula) {
    EXPECT_TRUE(recognize_array_call("=sort(A1:B9)"));
    const auto sort = recognize_array_call(" =SORT(A1:A9, 2, -1) ");
    ASSERT_TRUE(sort);
    const auto& s = std::get<grid_spec::Sort>(sort->spec);
    EXPECT_EQ(s.source, "A1:A9");
    EXPECT_EQ(s.sort_index, 2);
    EXPECT_EQ(s.sort_order, -1);
    // The spec holds parsed arguments, but the formula is kept exactly as typed, blanks around it
    // included.
    EXPECT_EQ(sort->formula, " =SORT(A1:A9, 2, -1) ");
    EXPECT_FALSE(recognize_array_call("=SORT(A1:A9)+1"));
    EXPECT_FALSE(recognize_array_call("=SORT(A1:A9"));
    EXPECT_FALSE(recognize_array_call("=SUM(A1:A9)"));
    auto byrow = recognize_array_call("=BYROW(A1:C3, LAMBDA(r, SUM(r)))");
    ASSERT_TRUE(byrow);
    const auto& lambda = std::get<grid_spec::LambdaCall>(byrow->spec);
    EXPECT_EQ(lambda.kind, grid_spec::LambdaKind::ByRow);
    EXPECT_EQ(lambda.arrays, (std::vector<std::string>{"A1:C3"}));
    EXPECT_EQ(lambda.params, (std::vector<std::string>{"r"}));
    // BYROW takes one array before its lambda; MAP, in the next test, takes several.
    EXPECT_FALSE(recognize_array_call("=BYROW(A1:C3, B1:B3, LAMBDA(r, SUM(r)))"));
    EXPECT_FALSE(recognize_array_call("=BYROW(A1:C3, LAMBDA(r, SUM(r)))*2"));
}

TEST(ArrayRecognizer, VariantsByName) {
    const auto map = recognize_array_call("=MAP(A1:A3, B1:B3, LAMBDA(a, b, a+b))");
    ASSERT_TRUE(map);
    // Each argument before the LAMBDA is one of MAP's arrays, in the order written.
    EXPECT_EQ(std::get<grid_spec::LambdaCall>(map->spec).arrays, (std::vector<std::string>{"A1:A3", "B1:B3"}));
    const auto scan = recognize_array_call("=SCAN(10, A1:A3, LAMBDA(acc, v, acc+v))");
    ASSERT_TRUE(scan);
    // SCAN's first argument is the start value, kept as the text "10" and not counted among the
    // arrays.
    EXPECT_EQ(std::get<grid_spec::LambdaCall>(scan->spec).initial, std::optional<std::string>("10"));
    EXPECT_TRUE(std::holds_alternative<grid_spec::SurvCurve>(recognize_array_call("=KM.CURVE(A:A, B:B)")->spec));
    EXPECT_TRUE(std::holds_alternative<grid_spec::SurvCurve>(recognize_array_call("=SURV.CURVE(A:A, B:B)")->spec));
    EXPECT_FALSE(recognize_array_call("=SURV.CURVE(A:A)"));
    // Data the curve refuses and counts below 2 are the curve's own to judge.
    EXPECT_TRUE(recognize_array_call("=BAYES.BETA.CURVE(1, 1, 12, 10, 50)"));
    // A count of 1 is already raised to 2 in the spec, before anything is evaluated.
    const auto one_point = recognize_array_call("=BAYES.BETA.CURVE(1, 1, 3, 10, 1)");
    ASSERT_TRUE(one_point);
    EXPECT_EQ(std::get<grid_spec::BayesBetaCurve>(one_point->spec).points, 2u);
    const auto bayes = recognize_array_call("=BAYES.BETA.CURVE(2, 3, 4, 10, 2.5)");
    ASSERT_TRUE(bayes);
    // The count 2.5 becomes 3; it is not cut down to 2.
    EXPECT_EQ(std::get<grid_spec::BayesBetaCurve>(bayes->spec).points, 3u);
    // A sequence of no rows is still recognized as a call: having nothing to show is decided at
    // evaluation, not here.
    EXPECT_TRUE(std::holds_alternative<grid_spec::Sequence>(recognize_array_call("=SEQUENCE(0)")->spec));
}

TEST(ArrayRecognizer, QuotedLiteralsAreSkipped) {
    // The comma inside "a,b" must not split the arguments; otherwise the condition would end at
    // its opening quote.
    const auto filter = recognize_array_call(R"(=FILTER(A1:A5, B1:B5="a,b"))");
    ASSERT_TRUE(filter);
    const auto& f = std::get<grid_spec::Filter>(filter->spec);
    EXPECT_EQ(f.include, R"(B1:B5="a,b")");
    EXPECT_EQ(f.if_empty, "");
    // The quoted ")(" would close the call early if parentheses inside quotes were counted, and
    // the comma in "none, really" would add a fourth argument.
    const auto parens = recognize_array_call(R"(=FILTER(A1:A5, B1:B5=")(", "none, really"))");
    ASSERT_TRUE(parens);
    // The quotes stay part of the argument, so evaluation can still tell a text literal from an
    // expression.
    EXPECT_EQ(std::get<grid_spec::Filter>(parens->spec).if_empty, R"("none, really")");
}

// Reads the shown texts of one column, with both row0 and row1 included.
std::vector<std::string> column_texts(const DataTable& sheet, uint64_t col, uint64_t row0, uint64_t row1) {
    std::vector<std::string> out;
    for (uint64_t r = row0; r <= row1; ++r) out.push_back(sheet.stored_value_text(r, col));
    return out;
}

// One formula evaluated at an anchor over the given cells. A case either names the answer it
// expects instead of a block, or lists the texts the block shows.
struct SpillCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cells;  // A1 name, text
    const char* formula;
    const char* anchor;
    std::optional<std::string> answer;     // none: spilled
    // A trailing "" checks that the block ends there. A spilled case needs at least one entry,
    // because the last row is computed as row + size - 1 and would wrap for an empty list at row
    // 0.
    std::vector<std::string> column;       // the anchor's column from the anchor down
};

TEST(ArrayArith, EvaluateAndSpill) {
    // "Price" in A1 and the numbers 1 to 10 in A2:A11. The header is left out, so C1 shows 2, the
    // double of A2: the block sits one row higher than its inputs.
    std::vector<std::pair<std::string, std::string>> priced{{"A1", "Price"}};
    for (int i = 1; i <= 10; ++i) priced.push_back({"A" + std::to_string(i + 1), std::to_string(i)});
    // With a number in A1 the first row counts as data, and the block grows from ten rows to
    // eleven.
    auto numbered = priced;
    numbered[0].second = "0";

    // Some answers need working out. TEXTJOIN of 1 and 3 is "13", whose LEN of 2 times the column
    // gives 2 and 6. For the empty column A, the two rows of column B set the length, and each
    // blank counts as 0, so 0 + 1 shows 1 twice. 2024-02-28 plus 7 days is 2024-03-06 because
    // February has 29 days that year. The text a"b)c has five characters, although its quote and
    // parenthesis could end a literal or a call if it were pasted into a formula.
    const SpillCase cases[] = {
        {"header row skipped", priced, "=A:A*2", "C1", std::nullopt,
         {"2", "4", "6", "8", "10", "12", "14", "16", "18", "20", ""}},
        {"numeric first row kept", numbered, "=A:A*2", "C1", std::nullopt,
         {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", ""}},
        {"lengths differ", {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "1"}}, "=A1:A3+B1:B2", "C1", "#N/A", {}},
        {"scalar broadcast", {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}}, "=A1:A3+5", "C1", std::nullopt,
         {"6", "7", "8", ""}},
        {"one row writes the anchor", {{"A1", "4"}}, "=A1:A1*2", "C1", std::nullopt, {"8", ""}},
        {"division by zero per row", {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}}, "=A1:A3/0", "C1", std::nullopt,
         {"#DIV/0!", "#DIV/0!", "#DIV/0!"}},
        {"leading blank is no number", {{"A1", "12"}, {"A2", " 12"}, {"A3", "3"}}, "=A1:A3*1", "C1", std::nullopt,
         {"12", "#VALUE!", "3"}},
        {"element-wise call with an error row", {{"A1", "abc"}, {"A2", "#N/A"}, {"A3", "hello"}}, "=LEN(A1:A3)",
         "C1", std::nullopt, {"3", "#N/A", "5"}},
        {"aggregate times column", {{"A1", "1"}, {"A2", "3"}}, "=LEN(TEXTJOIN(\"\", TRUE, A:A))*A:A", "C1",
         std::nullopt, {"2", "6", ""}},
        {"element-wise call over a whole column", {{"A1", "ab"}, {"A2", "c"}}, "=upper(A:A)", "C1", std::nullopt,
         {"AB", "C", ""}},
        {"empty sheet", {}, "=A:A+1", "C1", "#ERROR!", {}},
        {"empty column beside data", {{"B1", "x"}, {"B2", "y"}}, "=A:A+1", "C1", std::nullopt, {"1", "1", ""}},
        {"dates a week later", {{"A1", "2024-01-01"}, {"A2", "2024-02-28"}}, "=A1:A2+7", "C1", std::nullopt,
         {"2024-01-08", "2024-03-06"}},
        {"blocked by a text", {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"C3", "x"}}, "=A1:A3*2", "C1", "#SPILL!", {}},
        {"empty text does not block", {{"A1", "1"}, {"A2", "2"}, {"C2", ""}}, "=A1:A2*2", "C1", std::nullopt,
         {"2", "4"}},
        {"text with a quote reaches the call intact", {{"A1", "a\"b)c"}, {"A2", "xy"}}, "=LEN(A1:A2)", "C1",
         std::nullopt, {"5", "2"}},
    };
    for (const SpillCase& c : cases) {
        DataTable sheet = make_sheet();
        sheet.view.used_rows = 0;
        for (const auto& [name, text] : c.cells) {
            const Cell cell = at(name);
            sheet.set_cell_text(cell.row, cell.col, text);
            // Dates are values of the cell, as a typed date column holds them.
            if (text.size() == 10 && text[4] == '-') {
                // The check above goes by shape alone: ten characters with "-" at index 4. A new
                // case with a plain text of that shape would get a parsed value stored as well.
                auto v = vm::parse_input(text);
                make_exclusive(sheet.content.cell_values)[cell] = v;
            }
        }
        const Cell anchor = at(c.anchor);
        auto expr = array_arith::parse_formula(c.formula);
        ASSERT_TRUE(expr) << c.name;
        // Taken after the cells are filled, so that only steps added by the evaluation itself
        // would show.
        const size_t undo_before = sheet.history.undo_stack.size();
        // No answer means the block was written to the sheet; a text means it was not, and the
        // caller is left to show that text.
        auto answer = eval_array_arith(sheet, anchor.row, anchor.col, c.formula, *expr);
        EXPECT_EQ(answer, c.answer) << c.name;
        if (c.answer) {
            // A refused formula must leave no trace, neither an undo step nor a cache entry for
            // its anchor.
            EXPECT_EQ(sheet.history.undo_stack.size(), undo_before) << c.name << ": nothing written";
            EXPECT_FALSE(sheet.spill.formula_cache.count(anchor)) << c.name;
            // Refused cases list no column, so the row arithmetic below must not run for them.
            continue;
        }
        EXPECT_EQ(column_texts(sheet, anchor.col, anchor.row, anchor.row + c.column.size() - 1), c.column) << c.name;
        // Has to stop the test when the entry is absent, since at() on the next line would throw.
        ASSERT_TRUE(sheet.spill.formula_cache.count(anchor)) << c.name;
        EXPECT_EQ(sheet.spill.formula_cache.at(anchor).kind, kArrayExprKind);
        // The anchor's own text is the formula, while the column check above read the first result
        // from the same cell through stored_value_text.
        EXPECT_EQ(sheet.content.cell_texts->at(anchor), c.formula);
    }
}

TEST(ArrayArith, OwnSpillDoesNotBlockAndOtherSheetNeedsReader) {
    DataTable sheet = make_sheet();
    // A1:A3 hold 1, 2 and 3, so the formula at C1 fills C1:C3.
    for (int i = 0; i < 3; ++i) sheet.set_cell_text(i, 0, std::to_string(i + 1));
    auto expr = array_arith::parse_formula("=A1:A3*2");
    ASSERT_FALSE(eval_array_arith(sheet, 0, 2, "=A1:A3*2", *expr));
    EXPECT_FALSE(eval_array_arith(sheet, 0, 2, "=A1:A3*2", *expr));  // its own block again
    // Evaluated at row 1, column 2, which is C2, this would need C2:C4 and so runs into the cells
    // C1 already owns. It relies on the two evaluations before it.
    auto other = array_arith::parse_formula("=A1:A3+1");
    EXPECT_EQ(eval_array_arith(sheet, 1, 2, "=A1:A3+1", *other), "#SPILL!") << "C3 belongs to C1's block";

    // Built by hand because parse_formula refuses a range on another sheet, as "=Sheet2!A1:A3*2"
    // in the Recognizer test shows.
    formula::Expr sheet_range(formula::Expr::SheetRange{"Other", 0, 0, 1, 0});
    formula::Expr::Binary plus{'+', formula::Box<formula::Expr>(sheet_range), formula::Box<formula::Expr>(formula::Expr(formula::Expr::Number{1}))};
    auto v = array_arith::evaluate(formula::Expr(std::move(plus)), sheet, std::nullopt);
    // The unreadable sheet does not fail the whole result: it is still an array, and the error
    // sits in its elements.
    ASSERT_EQ(v.kind, ArrayValue::Kind::Array);
    EXPECT_TRUE(v.values[0].is_error());
    EXPECT_EQ(v.values[0].as_error(), sheetcore::CellError::Ref);
}

// A date column, typed or computed, spills through arithmetic and through
// element-wise date functions the values the same formula gives one cell.
TEST(ArrayArith, DatesTypedOrComputedReadAsTheirCellsDo) {
    struct Case {
        const char* over;                    // the formula over A1:A3, "@" the range
        std::vector<std::string> expected;   // the spilled rows
    };
    // The dates straddle a leap day and a year end: 2024-02-28 plus 7 skips over February 29 to
    // March 6, minus 1 from 2024-01-01 goes back into 2023, and December 31 is 365 days after
    // January 1. WEEKDAY counts from Sunday as 1, so Monday, 2024-01-01, gives 2.
    const Case cases[] = {
        {"=@+7", {"2024-01-08", "2024-03-06", "2025-01-07"}},
        {"=@-1", {"2023-12-31", "2024-02-27", "2024-12-30"}},
        {"=YEAR(@)", {"2024", "2024", "2024"}},
        {"=MONTH(@)", {"1", "2", "12"}},
        {"=DAY(@)", {"1", "28", "31"}},
        {"=WEEKDAY(@)", {"2", "4", "3"}},
        {"=EDATE(@, 1)", {"2024-02-01", "2024-03-28", "2025-01-31"}},
        {"=EOMONTH(@, 0)", {"2024-01-31", "2024-02-29", "2024-12-31"}},
        {"=DAYS(@, DATE(2024,1,1))", {"0", "58", "365"}},
    };
    const std::vector<std::string> dates = {"2024-01-01", "2024-02-28", "2024-12-31"};
    // Both passes expect the same texts, so a date computed by a formula must read no differently
    // from a typed one.
    for (const bool computed : {false, true}) {
        for (const Case& c : cases) {
            testing::SettledSheet s;
            for (size_t i = 0; i < dates.size(); ++i) {
                const std::string cell = "A" + std::to_string(i + 1);
                const std::string& d = dates[i];
                // Cuts the ISO text at fixed positions: "2024-02-28" becomes "=DATE(2024,02,28)".
                s.type(cell, computed ? "=DATE(" + d.substr(0, 4) + "," + d.substr(5, 2) + "," + d.substr(8, 2) + ")" : d);
            }
            std::string formula = c.over;
            // replace changes the string it is called on, so it works on a copy; the "@" is needed
            // again for every single row below. Only the first "@" is replaced, so a formula may
            // hold just one.
            const std::string over_cells = std::string(formula).replace(formula.find('@'), 1, "A1:A3");
            s.type("C1", over_cells);
            std::vector<std::string> spilled, one_by_one;
            for (size_t i = 0; i < dates.size(); ++i) {
                const std::string row = std::to_string(i + 1);
                spilled.push_back(s.shown("C" + row));
                // Column E lies outside both the inputs in A and the block in C, so the single
                // formulas neither block the spill nor feed it.
                s.type("E" + row, std::string(formula).replace(formula.find('@'), 1, "A" + row));
                one_by_one.push_back(s.shown("E" + row));
            }
            const std::string name = std::string(computed ? "computed " : "typed ") + over_cells;
            EXPECT_EQ(spilled, c.expected) << name;
            // Tells two failures apart: if this check fails as well, the function or the
            // expectation is wrong; if only the one before fails, the array path is.
            EXPECT_EQ(one_by_one, c.expected) << name << ", one cell at a time";
        }
    }
    // A typed date column under a header: the header row is left out.
    testing::SettledSheet s;
    s.type("A1", "Day");
    for (size_t i = 0; i < dates.size(); ++i) s.type("A" + std::to_string(i + 2), dates[i]);
    s.type("C1", "=A:A+7");
    // A:A covers four filled rows but the block has three, so C4 has to be empty.
    EXPECT_EQ((std::vector<std::string>{s.shown("C1"), s.shown("C2"), s.shown("C3"), s.shown("C4")}),
              (std::vector<std::string>{"2024-01-08", "2024-03-06", "2025-01-07", ""}));
}

// A column of date-times, typed or computed, spills through arithmetic and
// through element-wise date functions what the same formula gives one cell.
TEST(ArrayArith, DateTimesTypedOrComputedReadAsTheirCellsDo) {
    struct Case {
        const char* over;                   // the formula over A1:A3, "@" the range
        std::vector<std::string> expected;  // the spilled rows
    };
    // The 60 is added as seconds here, where the 7 of the date test counted days. One second
    // before midnight on February 29 it carries over the day and the month, to
    // 2024-03-01T00:00:59Z.
    const Case cases[] = {
        {"=HOUR(@)", {"10", "23", "0"}},
        {"=MINUTE(@)", {"30", "59", "0"}},
        {"=SECOND(@)", {"59", "59", "1"}},
        {"=YEAR(@)", {"2024", "2024", "2025"}},
        {"=DAY(@)", {"15", "29", "1"}},
        {"=WEEKNUM(@)", {"3", "9", "1"}},
        {"=@+60", {"2024-01-15T10:31:59Z", "2024-03-01T00:00:59Z", "2025-01-01T00:01:01Z"}},
    };
    // Each as typed, and as DATEADD of its date by its seconds of the day.
    struct Moment {
        const char* typed;
        const char* date;
        int seconds;
    };
    // The seconds are those since midnight: 10:30:59 is 36000 + 1800 + 59 = 37859, and 86399 is
    // the last second of a day. The typed forms use both a blank and a "T" between date and time.
    const Moment moments[] = {{"2024-01-15 10:30:59", "2024-01-15", 37859},
                              {"2024-02-29T23:59:59", "2024-02-29", 86399},
                              {"2025-01-01 00:00:01", "2025-01-01", 1}};
    for (const bool computed : {false, true}) {
        for (const Case& c : cases) {
            testing::SettledSheet s;
            for (size_t i = 0; i < std::size(moments); ++i) {
                const Moment& m = moments[i];
                // For the first moment the computed form reads =DATEADD("2024-01-15",37859,"s").
                s.type("A" + std::to_string(i + 1),
                       computed ? "=DATEADD(\"" + std::string(m.date) + "\"," + std::to_string(m.seconds) + ",\"s\")"
                                : std::string(m.typed));
            }
            std::string formula = c.over;
            const std::string over_cells = std::string(formula).replace(formula.find('@'), 1, "A1:A3");
            s.type("C1", over_cells);
            std::vector<std::string> spilled, one_by_one;
            for (size_t i = 0; i < std::size(moments); ++i) {
                const std::string row = std::to_string(i + 1);
                spilled.push_back(s.shown("C" + row));
                // Each row's formula names one cell, such as =HOUR(A2), and so takes the path of a
                // formula without ranges.
                s.type("E" + row, std::string(formula).replace(formula.find('@'), 1, "A" + row));
                one_by_one.push_back(s.shown("E" + row));
            }
            const std::string name = std::string(computed ? "computed " : "typed ") + over_cells;
            // Compared with fixed texts and not just with the single cells, so an error shared by
            // both paths still fails.
            EXPECT_EQ(spilled, c.expected) << name;
            EXPECT_EQ(one_by_one, c.expected) << name << ", one cell at a time";
        }
    }
}

}  // namespace
}  // namespace datatable
