// Snapshot evaluation: the machine's operators, comparisons and date
// arithmetic as a cell sees them, the choice among fixed results, the
// machine and the general path, and the two cell readers.
#include "datatable/recalc/eval_snapshot.h"

#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/recalc_fixture.h"
#include "formula-vm/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace datatable {
namespace {

using testing::a1;
using testing::describe;
using testing::TestSheet;

// One typed cell: its text is handed to TestSheet::set before the formula is. Cells a case does
// not list have no text, which is how blank_is_zero reads an empty B7.
struct Input {
    const char* ref;
    const char* text;
};

// The wanted string is in describe()'s notation, so a case pins the kind of the result as well as
// its content: 'a2c is a text, 13 a number, date: and dur: mark dates and durations. The name
// becomes part of the gtest name, so it must be unique and made of letters, digits and
// underscores.
struct EvalSnapshotCase {
    const char* name;
    std::vector<Input> inputs;
    const char* formula;  // evaluated in Z1
    const char* want;
};

// The inputs are typed texts; the formula cell reads them through the
// snapshot's texts (no stored values), as parse_input gives them.
class InterpreterTable : public ::testing::TestWithParam<EvalSnapshotCase> {};

TEST_P(InterpreterTable, EvaluatesAsTheMachineSeesIt) {
    const EvalSnapshotCase& c = GetParam();
    // Comes before any text is made: text Values carry ids into this thread's string table, so no
    // id used below may be older than the reset.
    vm::reset_strings();
    TestSheet sheet;
    for (const Input& in : c.inputs) sheet.set(in.ref, in.text);
    sheet.set("Z1", c.formula);
    const Snapshot s = sheet.snapshot();
    // Left empty, so no input has an earlier result of the batch and each reference falls back to
    // the typed text.
    const ValueMap results;
    const Cell z = a1("Z1");
    const std::optional<Value> v = recalc::evaluate_snapshot(s, z.row, z.col, results);
    // Stops the case here, since the next line dereferences the optional.
    ASSERT_TRUE(v);
    EXPECT_EQ(describe(*v), c.want);
}

// Some numbers behind the cases: 2^1024 is past the largest double, about 1.8e308. 0.1+0.2 is
// 0.30000000000000004, so = (tolerant) and > (exact) both give 1 against 0.3. A fraction added to
// a date is cut, 1.9 to 1 day, and 61.7 to 61 seconds on a timestamp. The difference of two dates
// is in seconds: 30 days * 86400 = 2592000. In a product a date counts as days since 1970-01-01,
// so 1970-01-03 is 2 and doubles to 4. A blank equals 0 but not FALSE.
const EvalSnapshotCase kCases[] = {
    // Opcodes and their failures.
    {"divide_by_zero_cell", {{"A1", "0"}}, "=5/A1", "#DIV/0!"},
    {"pow_overflow", {{"A1", "1024"}}, "=2^A1", "#NUM!"},
    {"letters_plus_one", {{"A1", "abc"}}, "=A1+1", "#VALUE!"},
    {"padded_number_text", {{"A1", " 12 "}}, "=A1+1", "13"},
    {"percent", {{"A1", "50"}}, "=A1%", "0.5"},
    {"concat", {{"A1", "a"}, {"B1", "2"}}, "=A1&B1&\"c\"", "'a2c"},
    {"left_error_wins", {{"A1", "#N/A"}, {"B1", "#REF!"}}, "=A1+B1", "#N/A"},
    {"right_error", {{"A1", "1"}, {"B1", "#REF!"}}, "=A1*B1", "#REF!"},
    {"blank_is_zero", {}, "=B7+2", "2"},
    {"negate_text_number", {{"A1", "3"}}, "=-A1", "-3"},
    {"native_call", {{"A1", "2"}, {"A2", "5"}}, "=SUM(A1:A2)", "7"},
    {"if_false_text", {{"A1", "False"}}, "=IF(A1,\"yes\",\"no\")", "'no"},
    {"if_number", {{"A1", "2"}}, "=IF(A1,\"yes\",\"no\")", "'yes"},
    {"if_error_condition", {{"A1", "#DIV/0!"}}, "=IF(A1,1,2)", "#DIV/0!"},
    // Comparisons give Numbers, never Bools.
    {"texts_ignore_case", {{"A1", "abc"}, {"B1", "ABC"}}, "=A1=B1", "1"},
    {"texts_differ", {{"A1", "abc"}, {"B1", "abd"}}, "=A1<>B1", "1"},
    {"text_order", {{"A1", "apple"}, {"B1", "Banana"}}, "=A1<B1", "1"},
    {"prefix_first", {{"A1", "ab"}, {"B1", "abc"}}, "=A1<B1", "1"},
    {"tolerant_equal", {{"A1", "0.1"}, {"B1", "0.2"}, {"C1", "0.3"}}, "=A1+B1=C1", "1"},
    {"exact_order", {{"A1", "0.1"}, {"B1", "0.2"}, {"C1", "0.3"}}, "=A1+B1>C1", "1"},
    {"true_equals_one", {}, "=TRUE=1", "1"},
    {"blank_vs_false_as_texts", {}, "=B9=FALSE", "0"},
    {"blank_vs_zero", {}, "=B9=0", "1"},
    {"number_vs_text_number", {{"A1", "10"}, {"B1", " 10"}}, "=A1=B1", "1"},
    // Dates and durations.
    {"date_plus_fraction", {{"A1", "2024-01-31"}}, "=A1+1.9", "date:2024-02-01"},
    {"date_minus_number", {{"A1", "2024-03-01"}}, "=A1-1", "date:2024-02-29"},
    {"number_plus_date", {{"A1", "2024-01-31"}}, "=2+A1", "date:2024-02-02"},
    {"date_minus_date", {{"A1", "2024-01-31"}, {"B1", "2024-01-01"}}, "=A1-B1", "dur:2592000"},
    {"timestamp_minus_timestamp", {{"A1", "2024-01-01T00:01:00"}, {"B1", "2024-01-01 00:00:00"}}, "=A1-B1",
     "dur:60"},
    {"date_times_number", {{"A1", "1970-01-03"}}, "=A1*2", "4"},
    {"timestamp_plus_seconds", {{"A1", "2024-01-01T00:00:00"}}, "=A1+61.7", "2024-01-01T00:01:01Z"},
    {"timestamp_minus_seconds", {{"A1", "2024-01-01T00:00:00"}}, "=A1-1", "2023-12-31T23:59:59Z"},
    {"date_concat", {{"A1", "2024-01-31"}}, "=A1&\"\"", "'2024-01-31"},
    {"bool_arithmetic", {}, "=TRUE+TRUE", "2"},
    // The general path.
    {"error_literal_formula", {}, "=#N/A", "#N/A"},
    {"library_unknown_function", {}, "=FOO.BAR(1)", "#NAME?"},
};

// The last argument replaces gtest's running index by the case's name, so a failure names its row
// and a filter can pick it.
INSTANTIATE_TEST_SUITE_P(Cases, InterpreterTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EvalSnapshotCase>& info) { return std::string(info.param.name); });

// Typing cannot put a Time, a NaN or a Text that looks like a number into a cell, so these are
// stored as values and reach the machine through the result map instead of through the texts.
TEST(SnapshotEvaluation, ValuesTheMachineCannotTypeIn) {
    vm::reset_strings();
    TestSheet sheet;
    // Stored values: Texts "10" and "9" (in the sheet's table), a Time, NaN
    // and the text 0.
    sheet.value("A1", sheet.text_value("10"));
    // Compared as texts, "10" would come before "9" and Z1 would be 1; the 0 expected below tells
    // the two readings apart.
    sheet.value("B1", sheet.text_value("9"));
    // Six hours in milliseconds. In arithmetic a Time counts as a fraction of a day, 6/24 = 0.25,
    // which makes C1+1 equal 1.25.
    sheet.value("C1", Value::time(6 * 3600 * 1000));
    sheet.value("D1", Value::number(std::numeric_limits<double>::quiet_NaN()));
    sheet.value("E1", sheet.text_value("0"));
    // Zero is the one number whose negation shows up in nothing but the sign bit.
    sheet.value("F1", Value::number(0.0));
    sheet.set("Z1", "=A1<B1");
    sheet.set("Z2", "=C1+1");
    sheet.set("Z3", "=IF(D1,1,2)");
    sheet.set("Z4", "=IF(E1,1,2)");
    sheet.set("Z5", "=-F1");
    // Taken after the last set(), so that the five formulas are in it.
    Snapshot s = sheet.snapshot();
    // The batch result map as the run seeds it: Text ids moved into this
    // thread's VM string table.
    ValueMap results;
    // A text id is valid for one table alone. The stored ids belong to the sheet's strings while
    // the machine looks them up in its own table, so each text is fetched and interned again;
    // copied as it is, an id could name another string or none. Other kinds carry their content
    // and are taken unchanged.
    for (const auto& [cell, v] : *sheet.values) {
        results.set(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col),
                    v.is_text() ? Value::text(vm::intern(sheet.strings->get(v.text_id()))) : v);
    }
    // Dereferences without a check, so it may be called just for cells that give a result.
    const auto eval = [&](const char* ref) {
        const Cell c = a1(ref);
        return *recalc::evaluate_snapshot(s, c.row, c.col, results);
    };
    EXPECT_EQ(describe(eval("Z1")), "0");  // compared as the numbers 10 and 9
    EXPECT_EQ(describe(eval("Z2")), "1.25");
    EXPECT_EQ(describe(eval("Z3")), "1");  // NaN is truthy
    EXPECT_EQ(describe(eval("Z4")), "2");  // the text 0 is falsy
    // -0.0 == 0.0 holds, so a comparison of numbers could not see a negative zero; signbit can.
    const Value negated = eval("Z5");
    ASSERT_TRUE(negated.is_number());
    EXPECT_FALSE(std::signbit(negated.as_number()));
}

// One cell for each way to a result, told apart by the answer: A1 runs its program, A2 has a fixed
// result, A3 has a program without code, A4 fails inside the machine and B1 has nothing to
// evaluate.
TEST(SnapshotEvaluation, RoadsForOneCell) {
    vm::reset_strings();
    TestSheet sheet;
    sheet.set("A1", "=1+1");
    sheet.set("A2", "=1+1");
    (*sheet.programs)[a1("A3")] = vm::Program{};  // empty code
    (*sheet.texts)[a1("A3")] = "=";
    // Built by hand and stored past the compiler, with a matching text beside it. The failing call
    // must come out as the cell's value #ERROR!, not as an absent result.
    vm::Program bad_native;
    bad_native.code.push_back(vm::Instr::call_native(0, 86));
    (*sheet.programs)[a1("A4")] = bad_native;
    (*sheet.texts)[a1("A4")] = "=X()";
    Snapshot s = sheet.snapshot();
    // Set on the snapshot, not on the sheet. A2 has the same formula as A1, so an answer of 2
    // would mean that the program was run in spite of the fixed result.
    s.fixed_results[a1("A2")] = "#N/A";
    const ValueMap results;
    // Hands back the optional itself, because B1 has to show that no value is a different answer
    // from a blank one (A3).
    const auto eval = [&](const char* ref) {
        const Cell c = a1(ref);
        return recalc::evaluate_snapshot(s, c.row, c.col, results);
    };
    EXPECT_EQ(describe(*eval("A1")), "2");
    EXPECT_EQ(describe(*eval("A2")), "#N/A");  // fixed, although it has a program
    EXPECT_EQ(describe(*eval("A3")), "blank");
    EXPECT_EQ(describe(*eval("A4")), "#ERROR!");
    EXPECT_FALSE(eval("B1").has_value());  // no text, no result
}

// The dispatcher answers with whatever the reader it was given returns for A1. The same Bool
// therefore comes back as 1 or as TRUE, depending on which of the two readers the cell's way
// through the code supplied.
TEST(SnapshotEvaluation, GeneralPathReadersAndContext) {
    vm::reset_strings();
    TestSheet sheet;
    sheet.set("B1", "=SOMETHING()");
    // The text stays in place, so B1 still has a formula to evaluate but no program to run.
    sheet.programs->erase(a1("B1"));  // no program: the text reader
    vm::Program general;
    // The flag sends the cell to the dispatcher although it has a program; the source is written
    // without the leading "=" that the cell's text has.
    general.general = true;
    general.source = "OTHER()";
    (*sheet.programs)[a1("B2")] = general;  // flagged: the value reader
    (*sheet.texts)[a1("B2")] = "=OTHER()";
    sheet.set("B3", "=FAILS()");
    Snapshot s = sheet.snapshot();
    // Written by the lambda through a reference, so it must outlive each evaluation. It holds the
    // context of the latest dispatched cell, not a collection of them.
    GeneralContext seen;
    s.general_dispatch = std::make_shared<const GeneralDispatch>(
        [&seen](const formula::Expr& expr, const GeneralContext& ctx) -> DispatchText {
            seen = ctx;
            const std::string text = expr.to_formula_text();
            // rfind with position 0 tries the start of the text alone, which makes it a prefix
            // test.
            if (text.rfind("FAILS", 0) == 0) return {false, "boom"};
            if (text.rfind("#", 0) == 0) return {false, "#VALUE!: no"};
            return {true, ctx.reader(std::nullopt, 0, 0)};  // reads A1
        });
    ValueMap results;
    // Rows and columns count from 0. A1 has no text in the sheet, so the reader can find it in
    // this map alone.
    results.set(0, 0, Value::boolean(true));  // A1, an earlier cell of the batch
    const auto eval = [&](const char* ref) {
        const Cell c = a1(ref);
        return *recalc::evaluate_snapshot(s, c.row, c.col, results);
    };
    EXPECT_EQ(describe(eval("B1")), "1");      // Bool through the text reader
    EXPECT_EQ(describe(eval("B2")), "TRUE");  // and through the value reader, a truth value
    // A failure message without "#" gets one and stays a text, as the quote shows; it does not
    // become an error value.
    EXPECT_EQ(describe(eval("B3")), "'#boom");
    // These two look at the context left by B3, the last cell evaluated above.
    EXPECT_FALSE(seen.read_only_data_view);
    EXPECT_EQ(seen.row_count, 0u);

    // eval holds s by reference, so the changes made here apply to its next call.
    s.general_only = true;
    s.row_count = 500;
    EXPECT_EQ(describe(eval("B1")), "1");
    EXPECT_FALSE(seen.aggregator);  // no source, no aggregators
}

// Each formula needs a different source for its operand: the merge anchor, the other sheet's
// reader, or the window of loaded rows.
TEST(SnapshotEvaluation, CellReadsThroughMergesOtherSheetsAndTheWindow) {
    vm::reset_strings();
    TestSheet sheet;
    sheet.set("A1", "7");
    sheet.set("Z1", "=B1*2");           // B1 is covered by A1's block
    sheet.set("Z2", "=Data!C3+1");      // another sheet
    sheet.set("Z3", "=A1000+A1");       // inside the window
    sheet.set("Z4", "=A1");
    Snapshot s = sheet.snapshot();
    auto merges = std::make_shared<sheetcore::MergeMap>();
    // One row by two columns. B1 has no text of its own; reading it gives the anchor's 7, hence
    // 14.
    merges->add(sheetcore::MergeRange{0, 0, 1, 2});  // A1:B1
    s.merges = merges;
    // Data!C3 is row 2, column 2 counted from 0. Other sheets and cells answer with an empty
    // string, so a wrong index would give 1 for Z2, not 42.
    s.sheet_reader = std::make_shared<const OtherSheetReader>(
        [](std::string_view name, uint32_t row, uint32_t col) {
            return name == "Data" && row == 2 && col == 2 ? std::string("41") : std::string();
        });
    // The window starts at row index 999, which is A1000, and holds two rows, 999 and 1000. Z3
    // adds its "5" to the typed 7 of A1.
    auto window = std::make_shared<DataViewWindow>();
    window->first_row = 999;
    window->rows = {{"5"}, {""}};
    window->header = TextRow{"name"};
    s.dataview_window = window;
    const ValueMap results;
    const auto eval = [&](const char* ref) {
        const Cell c = a1(ref);
        return describe(*recalc::evaluate_snapshot(s, c.row, c.col, results));
    };
    EXPECT_EQ(eval("Z1"), "14");
    EXPECT_EQ(eval("Z2"), "42");
    EXPECT_EQ(eval("Z3"), "12");
    EXPECT_EQ(s.cell_text(std::nullopt, 0, 0, results), "7");
    // F1 is in no source; a missing cell reads as an empty text, not as an error.
    EXPECT_EQ(s.cell_text(std::nullopt, 0, 5, results), "");
    ValueMap header_results;
    // The copy gets an empty text map of its own, and s keeps the typed one. A1 then reads as the
    // header "name" where it read as 7 before, so a typed text goes before the header.
    Snapshot header_only = s;
    header_only.texts = std::make_shared<CellTextMap>();
    EXPECT_EQ(header_only.cell_text(std::nullopt, 0, 0, header_results), "name");
    EXPECT_EQ(header_only.cell_text(std::nullopt, 999, 0, header_results), "5");
    // Row 1000 lies inside the window with an empty text, row 5000 beyond its end. Both load as
    // blank.
    EXPECT_TRUE(header_only.load_cell(std::nullopt, 1000, 0, header_results).is_blank());
    EXPECT_TRUE(header_only.load_cell(std::nullopt, 5000, 0, header_results).is_blank());
}

TEST(GeneralPath, TrimsParsesAndPrefixesFailures) {
    // Fails on each call, so an answer other than "#bad" shows that the dispatcher's reply was not
    // used: the error literal and the unparsable text are settled without it.
    const GeneralDispatch fail = [](const formula::Expr&, const GeneralContext&) -> DispatchText {
        return {false, "bad"};
    };
    const GeneralContext ctx;
    EXPECT_EQ(evaluate_general("  #N/A ", ctx, fail), "#N/A");
    EXPECT_EQ(evaluate_general("1+", ctx, fail), "#PARSE!");
    EXPECT_EQ(evaluate_general("1+1", ctx, fail), "#bad");
    const GeneralDispatch ok = [](const formula::Expr&, const GeneralContext&) -> DispatchText {
        return {true, "fine"};
    };
    EXPECT_EQ(evaluate_general("1+1", ctx, ok), "fine");
    // With no dispatcher to ask, the answer is #NAME? and no exception leaves the call.
    EXPECT_EQ(evaluate_general("1+1", ctx, GeneralDispatch()), "#NAME?");
}

// sheet.dispatch is left unset, so these answers come from the function library itself.
TEST(FormulaText, TheLibraryAnswersWithoutADispatcherOfOurOwn) {
    SheetEvalInput sheet;
    // The context below shares this map, so a text added later through this pointer is seen by the
    // next evaluation.
    auto texts = std::make_shared<CellTextMap>();
    (*texts)[Cell{0, 0}] = "5";
    (*texts)[Cell{1, 0}] = "7";
    sheet.context.cell_texts = texts;
    EXPECT_EQ(evaluate_formula_text(sheet, "=A1*2"), "10");
    // Whole columns reach the sheet's last used row.
    EXPECT_EQ(evaluate_formula_text(sheet, "=TEXTJOIN(\"+\",TRUE,A:A)"), "5+7");
    EXPECT_EQ(evaluate_formula_text(sheet, "=MATCH(7,A:A,0)&\"\""), "2");
    // ISBLANK sees the typed input: a formula is no blank cell.
    (*texts)[Cell{0, 1}] = "=\"\"";
    EXPECT_EQ(evaluate_formula_text(sheet, "=ISBLANK(B1)"), "0");
    // B2 has no text at all, unlike B1, whose formula gives an empty text.
    EXPECT_EQ(evaluate_formula_text(sheet, "=ISBLANK(B2)"), "1");

    auto dataset = std::make_shared<Dataset>();
    dataset->lazy_source = testing::make_source(true);
    dataset->data_view = true;
    dataset->total_rows = 9;
    sheet.context.dataset = dataset;
    // Takes the typed 5 and 7 away. Column A can then be summed from the data source alone, and
    // 117 cannot be mixed up with 12.
    sheet.context.cell_texts = std::make_shared<CellTextMap>();
    EXPECT_EQ(evaluate_formula_text(sheet, "=SUM(A:A)"), "117");
    EXPECT_EQ(evaluate_formula_text(sheet, "=COUNTIF(B:B,\"apple\")"), "2");
}

// A dispatcher standing in for the function library: SUM(A:A) asks the Data
// View aggregator when there is one and otherwise reads A1; FAIL() fails
// without a "#".
DispatchText fake_library(const formula::Expr& expr, const GeneralContext& ctx) {
    const std::string text = expr.to_formula_text();
    if (text.rfind("FAIL", 0) == 0) return {false, "it broke"};
    // An aggregator may decline by returning nothing, in which case the cells are read. Beyond the
    // FAIL test the expression is not looked at: the question is always SUM over column 0 to its
    // end.
    if (ctx.aggregator) {
        if (auto answer = ctx.aggregator("SUM", 0, 0, kSpanToEnd)) return {true, *answer};
    }
    // The prefix marks the answer, so a test can tell the cell reader from the aggregator.
    return {true, "cells:" + ctx.reader(std::nullopt, 0, 0)};
}

// Column A has no text in the sheet, so the 117 must have come through the aggregator that the
// snapshot passes on to the context.
TEST(SnapshotEvaluation, ReadOnlyDataViewBatchesCarryTheAggregators) {
    auto source = testing::make_source(true);
    TestSheet sheet;
    sheet.set("F1", "=SUM(A:A)");
    Snapshot s = sheet.snapshot();
    s.general_only = true;
    s.aggregator = std::make_shared<const DataViewAggregator>(source);
    s.criteria_aggregator = std::make_shared<const DataViewCriteriaAggregator>(source);
    // The two counts differ so that a mix-up would show: 9 has to arrive as row_count and 4 as
    // used_cols.
    s.row_count = 9;
    s.second_count = 4;
    GeneralContext seen;
    s.general_dispatch = std::make_shared<const GeneralDispatch>(
        [&seen](const formula::Expr& expr, const GeneralContext& ctx) {
            // Copied before the call is passed on; the checks below use the copy after the
            // evaluation has ended.
            seen = ctx;
            return fake_library(expr, ctx);
        });
    const ValueMap results;
    const Cell f = a1("F1");
    EXPECT_EQ(describe(*recalc::evaluate_snapshot(s, f.row, f.col, results)), "117");
    EXPECT_TRUE(seen.read_only_data_view);
    EXPECT_EQ(seen.row_count, 9u);
    EXPECT_EQ(seen.used_cols, 4u);
    // Calling an empty function would throw, so the test stops here if the aggregator is missing.
    ASSERT_TRUE(seen.criteria_aggregator);
    // The condition names column 1, that is B, and gives the same 2 as COUNTIF(B:B,"apple") in the
    // test above.
    EXPECT_EQ(seen.criteria_aggregator("COUNTIF", 0, 0, kSpanToEnd, {{1, "apple"}}), "2");
}

TEST(FormulaText, EvaluatesAgainstTheLiveSheet) {
    SheetEvalInput sheet;
    auto texts = std::make_shared<CellTextMap>();
    (*texts)[Cell{0, 0}] = "5";
    sheet.context.cell_texts = texts;
    sheet.dispatch = std::make_shared<const GeneralDispatch>(fake_library);
    // Each evaluation must call both hooks once, also when the text does not parse or is an error
    // literal. Six cases therefore give 6 and 6; a new row in the table changes both counts.
    int installed = 0, removed = 0;
    sheet.connection = std::make_shared<const FormulaConnection>(
        FormulaConnection{[&] { ++installed; }, [&] { ++removed; }});
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"=SUM(A:A)", "cells:5"},  // a Spreadsheet sheet reads its cells
        {"SUM(A:A)", "cells:5"},
        {"==SUM(A:A)", "#PARSE!"},  // only one "=" is dropped
        {"  #N/A  ", "#N/A"},
        {"=FAIL()", "#it broke"},
        {"=1+", "#PARSE!"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate_formula_text(sheet, c.text), c.want) << c.text;
    EXPECT_EQ(installed, 6);
    EXPECT_EQ(removed, 6);

    // A Data View sheet: the aggregate over a whole column comes from DuckDB.
    auto dataset = std::make_shared<Dataset>();
    // A1 still has its typed 5 and the dispatcher is the same, so losing the "cells:" prefix shows
    // that the context now carries an aggregator.
    dataset->lazy_source = testing::make_source(false);
    dataset->data_view = true;
    dataset->total_rows = 9;
    sheet.context.dataset = dataset;
    EXPECT_EQ(evaluate_formula_text(sheet, "=SUM(A:A)"), "117");
}

}  // namespace
}  // namespace datatable
