// Derived-column errors: message texts, the function table and the order of
// the checks a call meets before its arguments; the translation of formulas
// into SQL and that SQL run on DuckDB.
#include "datatable/dataset/derived_column.h"

#include "datatable/dataset/duck_exec.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace datatable {
namespace {

using E = DerivedColumnError;

// Errors are built by hand here, so the wording is checked apart from the code that raises it. The
// expected count of ArgumentCount is a text, because it can be a single number, a range such as
// 1..=2 or "at least 1"; the count received is a plain number.
TEST(DerivedColumnError, MessageTexts) {
    struct Case {
        DerivedColumnError error;
        const char* text;
    } cases[] = {
        {E{E::FunctionNotAvailable{"SUM"}}, "function `SUM` is not available in data view derived columns"},
        {E{E::UnsupportedShape{"parse failed"}}, "formula shape not supported in derived columns: parse failed"},
        {E{E::UnsupportedShape{"unknown binary operator"}},
         "formula shape not supported in derived columns: unknown binary operator"},
        {E{E::ArgumentCount{"LEFT", "1..=2", 3}}, "function `LEFT` expects 1..=2 argument(s), got 3"},
        {E{E::ColumnNotFound{40}}, "column index 40 not found in this view"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

// A name is looked up without regard to case and quoted back in upper case, but only its ASCII
// letters are raised: in the last case the t becomes T while the two-byte letters around it keep
// their bytes. The name decides before the count, so "sum" with 0 arguments gets the same message
// as with 1, whereas "left" is known and its 3 arguments are refused by count.
TEST(DerivedColumnError, CallChecksNameBeforeCount) {
    struct Case {
        const char* name;
        uint64_t argc;
        std::optional<std::string> message;  // none: the call may go on
    } cases[] = {
        {"sum", 1, "function `SUM` is not available in data view derived columns"},
        {"sum", 0, "function `SUM` is not available in data view derived columns"},  // the name decides first
        {"left", 3, "function `LEFT` expects 1..=2 argument(s), got 3"},
        {"LEFT", 2, std::nullopt},
        {"AND", 0, "function `AND` expects at least 1 argument(s), got 0"},
        {"or", 9, std::nullopt},
        {"DateAdd", 2, "function `DATEADD` expects 3 argument(s), got 2"},
        {"ceiling", 2, "function `CEILING` expects 1 argument(s), got 2"},
        {"str.sub", 4, "function `STR.SUB` expects 2..=3 argument(s), got 4"},
        {"STR.PAD", 4, std::nullopt},
        {"str.pad", 1, "function `STR.PAD` expects 2..=4 argument(s), got 1"},
        {"Str.Replace_All", 3, std::nullopt},
        {"\xC3\xA9t\xC3\xA9", 1, "function `\xC3\xA9T\xC3\xA9` is not available in data view derived columns"},
    };
    for (const Case& c : cases) {
        const std::optional<DerivedColumnError> e = check_derived_call(c.name, c.argc);
        // Both sides are optional texts, so a call that may go on must give no error at all; an
        // unexpected error shows its message in the failure output.
        EXPECT_EQ(e ? std::optional<std::string>(e->display()) : std::nullopt, c.message) << c.name;
    }
    // The size of the function table is pinned, so adding or removing a function means changing
    // this number too.
    EXPECT_EQ(derived_function_count(), 56u);
    // The expected text of the table entry is what the argument count message quotes; a name
    // outside the table has no entry, which is how SUM comes to be refused.
    EXPECT_EQ(derived_function_arity("IF")->expected, "3");
    EXPECT_EQ(derived_function_arity("SUM"), std::nullopt);
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

using formula::Expr;

// The fixture's relation: A n DOUBLE, B t, C s, D "q""uote" BIGINT; column
// E holds the derived column =A1*2.
DerivedColumnScope fixture_scope() {
    // Column indices count from 0: the fixture's four names take 0 to 3 and the derived column
    // takes 4. F, index 5, is in neither part of the scope, which is why F1+1 is refused with
    // "column index 5 not found".
    DerivedColumnScope scope;
    scope.data_column_names = testing::kNames;
    // The stored SQL carries its own parentheses and a reference to E adds another pair, so E1*10
    // becomes (((\"n\" * 2)) * 10) once the product is wrapped as well.
    scope.derived_sql[4] = "(\"n\" * 2)";
    return scope;
}

// The SQL of a formula text (without "="), or its error's message.
std::string translated(std::string_view text, const DerivedColumnScope& scope) {
    auto expr = formula::parse(text);
    // This text lacks the "error: " prefix on purpose of the callers' test for refusals: a formula
    // that does not parse is not skipped as a refusal but fails the text comparison or the query.
    if (!expr) return "parse error";
    auto sql = derived_column::translate(*expr, scope);
    // The tests that run SQL tell a refused formula from a translated one by this prefix alone, so
    // it must stay in step with their starts_with checks.
    return sql ? *sql : "error: " + sql.error().display();
}

// CaseTable compares the text of each row and EverySqlRunsOnDuckDb executes the rows that are not
// refused, so a row added to the table gets both checks.
struct TranslationCase {
    const char* formula;
    const char* sql;  // "error: " + the message for a refused formula
};

// The row number of a reference is dropped: A5, A1 and A3:A4 all become "n", the value in the
// current row, while a range over several columns is refused. Omitted arguments are filled in, as
// the 1 of LEFT(B1). DAYS swaps its arguments because date_diff takes the start first. DATEADD
// turns a quarter into 3 months and a week into 7 days, and casts back to DATE except for hours,
// which a date cannot hold. Of several bad arguments the first is reported: the IF with LEFT and
// SUM names LEFT.
const TranslationCase kTranslations[] = {
    {"A5*2", "(\"n\" * 2)"},
    {"A1*2", "(\"n\" * 2)"},
    {"A1*2+LEN(B1)", "((\"n\" * 2) + length(\"t\"))"},
    {"D7+1", "(\"q\"\"uote\" + 1)"},
    {"D1^2", "power(\"q\"\"uote\", 2)"},
    {"A1^2", "power(\"n\", 2)"},
    {"A1/4-1.5", "((\"n\" / 4) - 1.5)"},
    {"-A1", "(-(\"n\"))"},
    {"A1%", "((\"n\") / 100.0)"},
    {"A1+0.0000001", "(\"n\" + 0.0000001)"},
    {"A1+12345678901234567890", "(\"n\" + 12345678901234567168)"},
    {"A1+1e16", "(\"n\" + 10000000000000000)"},
    {"B1=\"O'Brien\"", "(\"t\" = 'O''Brien')"},
    {"A1<>1", "(\"n\" <> 1)"},
    {"ISBLANK(A1)>=TRUE", "((\"n\" IS NULL) >= TRUE)"},
    {"left(B1)", "left(\"t\", 1)"},
    {"LEFT(B1, 1)", "left(\"t\", 1)"},
    {"Right(B:B, 2)", "right(\"t\", 2)"},
    {"LEN(B2:B9)", "length(\"t\")"},
    {"A3:A4", "\"n\""},
    {"IF(A1>2, \"big\", \"small\")", "CASE WHEN (\"n\" > 2) THEN 'big' ELSE 'small' END"},
    {"AND(A1>0, D1<5, TRUE)", "((\"n\" > 0) AND (\"q\"\"uote\" < 5) AND TRUE)"},
    {"OR(A1>50)", "((\"n\" > 50))"},
    {"NOT(A1>1)", "(NOT (\"n\" > 1))"},
    {"IFERROR(VALUE(C1), -1)", "COALESCE(CAST(\"s\" AS DOUBLE), (-(1)))"},
    {"ISBLANK(B1)", "(\"t\" IS NULL)"},
    {"ISNULL(A1)", "(\"n\" IS NULL)"},
    {"ABS(A1)+SQRT(D1)", "(abs(\"n\") + sqrt(\"q\"\"uote\"))"},
    {"EXP(0)+LN(D1)+LOG10(D1)", "((exp(0) + ln(\"q\"\"uote\")) + log(\"q\"\"uote\"))"},
    {"POW(D1, 2)+POWER(2, D1)", "(power(\"q\"\"uote\", 2) + power(2, \"q\"\"uote\"))"},
    {"ROUND(A1/3)", "round((\"n\" / 3))"},
    {"ROUND(A1/3, 2)", "round((\"n\" / 3), 2)"},
    {"FLOOR(A1)+CEILING(A1)", "(floor(\"n\") + ceil(\"n\"))"},
    {"TEXT(A1, \"0.00\")", "CAST(\"n\" AS VARCHAR)"},
    {"STR.LENGTH(B1)", "length(\"t\")"},
    {"LOWER(B1)", "vx_lower(\"t\")"},
    {"STR.UPPER(B1)", "vx_upper(\"t\")"},
    {"PROPER(B1)",
     "array_to_string(list_transform(generate_series(1, length(\"t\")), lambda pos: CASE WHEN pos = 1 OR "
     "regexp_matches(substring(\"t\", pos - 1, 1), '[\\s''-]') THEN upper(substring(\"t\", pos, 1)) "
     "ELSE lower(substring(\"t\", pos, 1)) END), '')"},
    {"STR.TITLE(\"pos\")",
     "array_to_string(list_transform(generate_series(1, length('pos')), lambda pos_: CASE WHEN pos_ = 1 OR "
     "regexp_matches(substring('pos', pos_ - 1, 1), '[\\s''-]') THEN upper(substring('pos', pos_, 1)) "
     "ELSE lower(substring('pos', pos_, 1)) END), '')"},
    {"TRIM(B1)", "regexp_replace(trim(\"t\"), '\\s+', ' ', 'g')"},
    {"STR.TRIM(B1)", "regexp_replace(regexp_replace(\"t\", '^\\s+', ''), '\\s+$', '')"},
    {"MID(B1, 2, 3)", "substring(\"t\", 2, 3)"},
    {"STR.SUB(B1, 2)", "substring(\"t\", 2)"},
    {"STR.SUB(B1, 2, 1)", "substring(\"t\", 2, 1)"},
    {"STR.CONTAINS(B1, \"p\")", "contains(\"t\", 'p')"},
    {"STR.STARTS_WITH(B1, \"a\")", "starts_with(\"t\", 'a')"},
    {"STR.ENDS_WITH(B1, \"e\")", "ends_with(\"t\", 'e')"},
    {"REGEXTEST(B1, \"^a\")", "regexp_matches(\"t\", '^a')"},
    {"STR.EXTRACT(B1, \"p+\")", "nullif(regexp_extract(\"t\", 'p+', 0), '')"},
    {"REGEXREPLACE(B1, \"p\", \"P\")", "regexp_replace(\"t\", 'p', 'P', 'g')"},
    {"SUBSTITUTE(B1, \"p\", \"\")", "CASE WHEN length('p') = 0 THEN \"t\" ELSE replace(\"t\", 'p', '') END"},
    {"STR.REPLACE(B1, \"*\", \"+\")",
     "CASE WHEN length('*') = 0 THEN \"t\" ELSE regexp_replace(\"t\", regexp_escape('*'), '+') END"},
    {"STR.PAD(B1, 6)",
     "CASE WHEN lower('left') = 'left' THEN lpad(\"t\", 6, ' ') WHEN lower('left') = 'right' THEN rpad(\"t\", 6, ' ') "
     "WHEN lower('left') = 'both' THEN lpad(rpad(\"t\", CAST(6 AS INTEGER) - CAST((CAST(6 AS INTEGER) - length(\"t\")) // 2 AS INTEGER), "
     "' '), 6, ' ') ELSE NULL END"},
    {"YEAR(\"2024-03-05\")+MONTH(\"2024-03-05\")+DAY(\"2024-03-05\")",
     "((year(CAST('2024-03-05' AS DATE)) + month(CAST('2024-03-05' AS DATE))) + day(CAST('2024-03-05' AS DATE)))"},
    {"DAYS(\"2024-03-01\", \"2024-02-01\")", "date_diff('day', CAST('2024-02-01' AS DATE), CAST('2024-03-01' AS DATE))"},
    {"EDATE(\"2024-01-31\", D1)",
     "CAST((CAST('2024-01-31' AS DATE) + CAST(\"q\"\"uote\" AS BIGINT) * INTERVAL '1 month') AS DATE)"},
    {"EOMONTH(\"2024-01-15\", 1)", "last_day(CAST('2024-01-15' AS DATE) + CAST(1 AS BIGINT) * INTERVAL '1 month')"},
    {"DATEADD(\"2024-01-31\", D1, \"q\")",
     "CAST((CAST('2024-01-31' AS DATE) + (CAST(\"q\"\"uote\" AS BIGINT)) * INTERVAL '3 months') AS DATE)"},
    {"DATEADD(\"2024-01-31\", 2, \"h\")", "(CAST('2024-01-31' AS DATE) + (2) * INTERVAL '1 hour')"},
    {"DATEADD(\"2024-01-31\", 3, \"days\")", "CAST((CAST('2024-01-31' AS DATE) + (3) * INTERVAL '1 day') AS DATE)"},
    {"DATEADD(\"2024-01-31\", 1, \"wk\")", "CAST((CAST('2024-01-31' AS DATE) + (1) * INTERVAL '7 days') AS DATE)"},
    {"E1*10", "(((\"n\" * 2)) * 10)"},
    // Refused formulas.
    {"A1&B1", "error: formula shape not supported in derived columns: unknown binary operator"},
    {"LEFT(B1, 2, 3)", "error: function `LEFT` expects 1..=2 argument(s), got 3"},
    {"and()", "error: function `AND` expects at least 1 argument(s), got 0"},
    {"VLOOKUP(A1, B1:C4, 2)", "error: function `VLOOKUP` is not available in data view derived columns"},
    {"SUM(A1:B1)", "error: function `SUM` is not available in data view derived columns"},
    {"LEN(A1:B3)", "error: formula shape not supported in derived columns: multi-column range in derived column"},
    {"A1:B3", "error: formula shape not supported in derived columns: multi-column range in a row-scope derived column"},
    {"Sheet2!A1+1", "error: formula shape not supported in derived columns: cross-sheet references in derived columns"},
    {"LEN(Sheet2!A1:A4)", "error: formula shape not supported in derived columns: cross-sheet range in derived column"},
    {"DATEADD(\"2024-01-31\", 1, \"fortnight\")",
     "error: formula shape not supported in derived columns: DATEADD: unknown unit"},
    {"DATEADD(\"2024-01-31\", 1, B1)",
     "error: formula shape not supported in derived columns: DATEADD unit must be a literal string in a derived column"},
    {"F1+1", "error: column index 5 not found in this view"},
    {"ABS(A1)+LEN(G1)", "error: column index 6 not found in this view"},
    {"IF(A1>0, LEFT(B1, 1, 2), SUM(A1))", "error: function `LEFT` expects 1..=2 argument(s), got 3"},
};

// The comparison covers the whole text, including parentheses and spaces. Quotes are doubled by
// kind: a double quote inside a column name, a single quote inside a text, so O'Brien becomes
// 'O''Brien'. Whole numbers beyond 2^53 print the double actually held: 12345678901234567890
// becomes 12345678901234567168, as doubles of that size lie 2048 apart. In STR.TITLE("pos") the
// lambda parameter is pos_ rather than pos, since the argument's own SQL already contains that
// word.
TEST(DerivedColumnTranslate, CaseTable) {
    const DerivedColumnScope scope = fixture_scope();
    for (const TranslationCase& c : kTranslations) EXPECT_EQ(translated(c.formula, scope), c.sql) << c.formula;
}

// These trees are assembled by hand because no formula text leads to them, yet translate must
// still answer each with SQL or an error.
TEST(DerivedColumnTranslate, NodesTheParserNeverBuilds) {
    const DerivedColumnScope scope = fixture_scope();
    const auto sql = [&](const Expr& e) {
        auto r = derived_column::translate(e, scope);
        return r ? *r : "error: " + r.error().display();
    };
    const Expr a1 = Expr::CellRef{0, 0};
    // Equality in a formula is a single "=", so "==" is refused, while "!=" on the next check is
    // accepted as a second spelling of "<>".
    EXPECT_EQ(sql(formula::make_compare("==", a1, Expr::Number{1})),
              "error: formula shape not supported in derived columns: unknown comparison");
    EXPECT_EQ(sql(formula::make_compare("!=", a1, Expr::Number{1})), "(\"n\" <> 1)");
    EXPECT_EQ(sql(Expr::Name{"x"}), "error: formula shape not supported in derived columns: lambda functions in derived columns");
    // NaN and the infinities have no plain SQL number, so they are written as NULL and the product
    // becomes NULL in every row instead of the statement failing to parse.
    EXPECT_EQ(sql(formula::make_binary('*', a1, Expr::Number{std::nan("")})), "(\"n\" * NULL)");
    EXPECT_EQ(sql(formula::make_binary('*', a1, Expr::Number{-INFINITY})), "(\"n\" * NULL)");

    EXPECT_EQ(derived_column::number_literal(3), "3");
    EXPECT_EQ(derived_column::number_literal(-12), "-12");
    EXPECT_EQ(derived_column::number_literal(1.5), "1.5");
    EXPECT_EQ(derived_column::number_literal(0.1), "0.1");
    // Digits are written out in full, never with an exponent: 1e16 becomes a 1 and sixteen zeros,
    // and 1e-7 below keeps its leading zeros.
    EXPECT_EQ(derived_column::number_literal(1e16), "10000000000000000");
    EXPECT_EQ(derived_column::number_literal(-2.5e17), "-250000000000000000");
    EXPECT_EQ(derived_column::number_literal(1e-7), "0.0000001");
    EXPECT_EQ(derived_column::number_literal(INFINITY), "NULL");
}

// Collecting references is more lenient than translating: SUM and MAP are walked although
// translate refuses SUM, and the body of a LAMBDA is searched while its parameter x adds nothing.
// References to another sheet are left out, so only A remains of the formula with Sheet2. A range
// gives each of its columns.
TEST(DerivedColumnTranslate, ColumnRefsOfEveryNodeKind) {
    struct Case {
        const char* formula;
        std::vector<uint64_t> refs;
    } cases[] = {
        {"A1*2+LEN(B1)", {0, 1}},
        {"IF(A1>0, D1, LEN(C:C))", {0, 3, 2}},
        {"SUM(A1:C4)+B2:D2", {0, 1, 2, 1, 2, 3}},
        {"-A1%+Sheet2!B1+LEN(Sheet2!C1:C3)", {0}},
        {"MAP(A1:A3, LAMBDA(x, x+B1))", {1, 0}},
        {"1+\"a\"", {}},
    };
    for (const Case& c : cases) {
        auto expr = formula::parse(c.formula);
        // The tree is dereferenced below, so a formula that does not parse has to end the test
        // here.
        ASSERT_TRUE(expr.ok()) << c.formula;
        std::vector<uint64_t> refs;
        derived_column::collect_column_refs(*expr, refs);
        // Sorting both lists leaves the order of the walk open but keeps repeats: SUM(A1:C4)+B2:D2
        // must give 0, 1, 1, 2, 2, 3, with B and C counted once for each range.
        std::sort(refs.begin(), refs.end());
        std::vector<uint64_t> want = c.refs;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(refs, want) << c.formula;
    }
}

// Every SQL of the case table runs on DuckDB over the fixture, whose last
// column's name holds a double quote, as the view and as the copy.
TEST(DerivedColumnTranslate, EverySqlRunsOnDuckDb) {
    const DerivedColumnScope scope = fixture_scope();
    for (bool materialized : {false, true}) {
        // One source serves all statements of a mode; the relation's name has to match the mode,
        // data_rw for the copy and data for the view.
        auto source = testing::make_source(materialized);
        const std::string relation = materialized ? "data_rw" : "data";
        for (const TranslationCase& c : kTranslations) {
            const std::string sql = translated(c.formula, scope);
            if (sql.starts_with("error: ")) continue;
            // Values that make no number or date would stop the statement;
            // the shapes are what is checked here.
            const std::string statement = "SELECT CAST((" + sql + ") AS VARCHAR) FROM " + relation +
                                          " WHERE TRY_CAST(\"s\" AS DOUBLE) IS NOT NULL OR \"s\" IS NULL";
            // The outer cast to VARCHAR in the statement lets one text reader take numbers, truth
            // values and dates alike.
            auto rows = source->with_connection(
                [&](duckdb_connection con) { return duck_exec::query_text_rows(con, statement); });
            // A failure does not end the loop, so one run lists all formulas DuckDB rejects; the
            // message is read only when there is an error.
            EXPECT_TRUE(rows.ok()) << c.formula << ": " << (rows.ok() ? "" : rows.message());
        }
    }
}

// The rows DuckDB computes for some formulas, NULL read as the empty text.
TEST(DerivedColumnTranslate, ValuesOnTheFixture) {
    // Row 1 holds 3 and "apple", so A1*2+LEN(B1) is 3*2+5, shown as 11.0 because "n" is a DOUBLE;
    // D is a BIGINT and gives plain 1. Row 3 has no A, so the sum is NULL, but IF gives "small"
    // there, since a NULL condition falls to ELSE. Row 6 has an empty B and row 7 a NULL one: LEFT
    // shows both as empty, while STR.PAD gives seven dots for the first and nothing for the
    // second.
    const DerivedColumnScope scope = fixture_scope();
    struct Case {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"A1*2+LEN(B1)", {"11.0", "8.0", "", "27.0", "-3.0", "8.0", "", "4.0"}},
        {"E1*10", {"60.0", "30.0", "", "200.0", "-40.0", "80.0", "2000.0", "10.0"}},
        {"D1*2-1", {"1", "3", "5", "7", "9", "11", "13", "15"}},
        {"IF(A1>2, \"big\", \"small\")", {"big", "small", "small", "big", "small", "big", "big", "small"}},
        {"LEFT(B1)", {"a", "A", "b", "O", "*", "", "", "a"}},
        {"SUBSTITUTE(B1, \"p\", \"\")", {"ale", "Ale", "b", "O'Brien", "*", "", "", "a*b"}},
        {"STR.REPLACE(B1, \"*\", \"+\")", {"apple", "Apple", "b", "O'Brien", "+", "", "", "a+b"}},
        {"B1=\"O'Brien\"", {"false", "false", "false", "true", "false", "false", "", "false"}},
        {"DATEADD(\"2024-01-31\", D1, \"q\")",
         {"2024-04-30", "2024-07-31", "2024-10-31", "2025-01-31", "2025-04-30", "2025-07-31", "2025-10-31", "2026-01-31"}},
        {"PROPER(B1)", {"Apple", "Apple", "B", "O'Brien", "*", "", "", "A*b"}},
        {"STR.TITLE(\"hello WORLD-wide o'neil\")", std::vector<std::string>(8, "Hello World-Wide O'Neil")},
        {"STR.PAD(B1, 7, \"both\", \".\")", {".apple.", ".Apple.", "...b...", "O'Brien", "...*...", ".......", "", "..a*b.."}},
        {"STR.PAD(B1, 7, \"right\", \".\")", {"apple..", "Apple..", "b......", "O'Brien", "*......", ".......", "", "a*b...."}},
        {"ISBLANK(C1)", {"false", "false", "false", "false", "false", "true", "false", "false"}},
    };
    auto source = testing::make_source(false);
    // Padding on both sides fills the right first: for "a*b" and width 7 it pads to 7 - (7 - 3) //
    // 2 = 5 characters, then the left up to 7, giving "..a*b..". Adding quarters to January 31
    // stops at the month's end, hence 2024-04-30 for one quarter and 2024-07-31 for two.
    for (const Case& c : cases) {
        const std::string sql = translated(c.formula, scope);
        ASSERT_FALSE(sql.starts_with("error: ")) << c.formula << ": " << sql;
        // All eight rows are read, without the filter on "s" used above, as no formula here
        // converts that column to a number. The expected lists follow the fixture's row order.
        auto rows = source->with_connection([&](duckdb_connection con) {
            return duck_exec::query_text_rows(con, "SELECT CAST((" + sql + ") AS VARCHAR) FROM data");
        });
        ASSERT_TRUE(rows.ok()) << c.formula << ": " << rows.message();
        std::vector<std::string> got;
        for (const auto& row : *rows) got.push_back(row.at(0));
        EXPECT_EQ(got, c.rows) << c.formula;
    }
}

// DuckDB's value of a numeric formula equals, to the last digit, what the
// formula engine computes when the same values are typed into a sheet.
TEST(DerivedColumnTranslate, NumbersEqualTheFormulaEngine) {
    // The sheet repeats the fixture's values row for row, and the two must be changed together. C
    // is left out because no formula below refers to it.
    testing::TypedSheet sheet;
    sheet.column('A', {"3", "1.5", "", "10", "-2", "4", "100", "0.5"});
    sheet.column('B', {"apple", "Apple", "b", "O'Brien", "*", "", "", "a*b"});
    sheet.column('D', {"1", "2", "3", "4", "5", "6", "7", "8"});
    const char* formulas[] = {
        "A{}*2+LEN(B{})", "ROUND(A{}/3, 2)", "POWER(D{}, 2)+SQRT(D{})/7", "ABS(A{})%-0.1",
        "LN(D{})+LOG10(D{})+EXP(D{}/3)", "IF(A{}>2, A{}/3, -A{}*1.1)", "VALUE(\"2.5\")*D{}+LEN(LEFT(B{}, 2))",
    };
    const DerivedColumnScope scope = fixture_scope();
    auto source = testing::make_source(false);
    for (const char* pattern : formulas) {
        std::string row_one = pattern;
        // Each "{}" becomes a row number, so "A{}*2+LEN(B{})" turns into A1*2+LEN(B1). Row 1 is
        // enough for the SQL, because the translation ignores row numbers and the query yields all
        // rows at once; the engine needs the real row and gets it in the loop below.
        for (size_t at; (at = row_one.find("{}")) != std::string::npos;) row_one.replace(at, 2, "1");
        const std::string sql = translated(row_one, scope);
        ASSERT_FALSE(sql.starts_with("error: ")) << row_one << ": " << sql;
        auto rows = source->with_connection([&](duckdb_connection con) {
            return duck_exec::query_text_rows(con, "SELECT CAST((" + sql + ") AS VARCHAR) FROM data");
        });
        ASSERT_TRUE(rows.ok()) << rows.message();
        // Result row i is paired with sheet row i + 1 by position alone, so a missing or extra row
        // would shift the comparison.
        ASSERT_EQ(rows->size(), 8u);
        int compared = 0;
        for (size_t i = 0; i < rows->size(); ++i) {
            const std::string& text = (*rows)[i].at(0);
            if (text.empty()) continue;  // NULL: a blank input of the fixture
            std::string formula = pattern;
            for (size_t at; (at = formula.find("{}")) != std::string::npos;) formula.replace(at, 2, std::to_string(i + 1));
            const double engine = testing::number(sheet.eval(formula));
            // The comparison is exact, with no tolerance: the text from DuckDB must read back as
            // the very double the engine computed.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), engine) << formula << " gave " << text;
            ++compared;
        }
        // Skipped rows must not leave the test with nothing to compare. The first formula loses
        // the most, row 3 for its blank A and row 7 for its NULL B, which leaves exactly 6 of the
        // 8.
        EXPECT_GE(compared, 6) << row_one;
    }
}

}  // namespace
}  // namespace datatable
