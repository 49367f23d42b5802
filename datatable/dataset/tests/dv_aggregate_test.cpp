// Data View aggregates against a small DuckDB relation: numeric aggregates
// over typed and text columns, criteria, row spans in stored and sorted
// order, quoting, failures shown as errors and the sample query.
#include "datatable/dataset/dv_aggregate.h"

#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/functions/criteria.h"
#include "platform/duckdb/duck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::kNames;
using testing::make_source;

struct AggCase {
    const char* fn;
    uint64_t column;
    uint64_t first;
    uint64_t last;
    const char* want;
};

class DataViewAggregates : public ::testing::TestWithParam<bool> {};

TEST_P(DataViewAggregates, ReadNumbersOfTheWholeRelation) {
    auto source = make_source(GetParam());
    const DataViewAggregator agg(source);
    const AggCase cases[] = {
        {"SUM", 0, 0, kSpanToEnd, "117"},
        {"COUNT", 0, 0, kSpanToEnd, "7"},
        {"COUNTA", 0, 0, kSpanToEnd, "7"},
        {"MIN", 0, 0, kSpanToEnd, "-2"},
        {"MAX", 0, 0, kSpanToEnd, "100"},
        {"MEDIAN", 0, 0, kSpanToEnd, "3"},
        {"VARP", 3, 0, kSpanToEnd, "5.25"},
        // Numbers held as text count as numbers; MIN and MAX compare them
        // as numbers (as texts "12" < "5" and "x" would be the largest).
        {"SUM", 2, 0, kSpanToEnd, "33.5"},
        {"COUNT", 2, 0, kSpanToEnd, "4"},
        {"COUNTA", 2, 0, kSpanToEnd, "6"},
        {"MIN", 2, 0, kSpanToEnd, "5"},
        {"MAX", 2, 0, kSpanToEnd, "12"},
        // No numbers at all.
        {"SUM", 1, 0, kSpanToEnd, "0"},
        {"COUNT", 1, 0, kSpanToEnd, "0"},
        {"COUNTA", 1, 0, kSpanToEnd, "6"},
        {"AVERAGE", 1, 0, kSpanToEnd, "#DIV/0!"},
        {"VAR", 1, 0, kSpanToEnd, "#DIV/0!"},
        // The column whose name holds a double quote.
        {"SUM", 3, 0, kSpanToEnd, "36"},
        // Spans in stored order.
        {"SUM", 0, 2, 5, "12"},
        {"SUM", 0, 0, 0, "3"},
        {"SUM", 0, 6, kSpanToEnd, "100.5"},
        {"COUNT", 0, 9, 12, "0"},
        {"SUM", 0, 5, 2, "0"},
    };
    for (const AggCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fn << " col " << c.column << " rows " << c.first << ".." << c.last);
        EXPECT_EQ(agg.aggregate(c.fn, c.column, c.first, c.last), std::optional<std::string>(c.want));
    }
    const std::optional<std::string> avg = agg.aggregate("AVERAGE", 0, 0, kSpanToEnd);
    ASSERT_TRUE(avg);
    EXPECT_DOUBLE_EQ(std::stod(*avg), 117.0 / 7.0);
    const std::optional<std::string> sd = agg.aggregate("STDEVP", 3, 0, kSpanToEnd);
    ASSERT_TRUE(sd);
    EXPECT_DOUBLE_EQ(std::stod(*sd), std::sqrt(5.25));
}

TEST_P(DataViewAggregates, SpansFollowTheSortOrder) {
    auto source = make_source(GetParam());
    const DataViewAggregator agg(source);
    const DataViewCriteriaAggregator crit(source);
    // A descending sort shows the blank first, as in memory.
    source->set_sort(SortSpec{"n", false});  // NULL, 100, 10, 4, 3, 1.5, 0.5, -2
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, 1), "100");
    EXPECT_EQ(agg.aggregate("MIN", 0, 0, 2), "10");
    EXPECT_EQ(agg.aggregate("SUM", 0, 1, 2), "110");
    EXPECT_EQ(crit.aggregate_if("COUNTIFS", 0, 0, 2, {{0, ">5"}}), "2");
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, kSpanToEnd), "117");
    source->set_sort(std::nullopt);
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, 1), "4.5");
    EXPECT_EQ(crit.aggregate_if("COUNTIFS", 0, 0, 2, {{0, ">5"}}), "0");
}

TEST_P(DataViewAggregates, CriteriaAggregates) {
    auto source = make_source(GetParam());
    const DataViewCriteriaAggregator crit(source);
    struct Case {
        const char* fn;
        uint64_t value_column;
        std::vector<DataViewCriterion> criteria;
        const char* want;
    };
    const Case cases[] = {
        {"COUNTIF", 0, {{0, ">=3"}}, "4"},
        {"COUNTIF", 0, {{2, ">5"}}, "5"},  // "x" and "abc" follow "5" in text order
        {"COUNTIF", 0, {{1, "apple"}}, "2"},
        {"COUNTIF", 0, {{1, "=APPLE"}}, "2"},
        {"COUNTIF", 0, {{1, "<>a*"}}, "3"},  // b, O'Brien and *: the NULL and '' cells are blanks, never counted
        {"COUNTIF", 0, {{1, "~*"}}, "0"},   // no wildcard: the text "~*" itself
        {"COUNTIF", 0, {{1, "*~*"}}, "1"},
        {"COUNTIF", 0, {{1, "O'Brien"}}, "1"},
        {"COUNTIF", 0, {{1, ""}}, "0"},  // '' and NULL are blanks
        {"COUNTIFS", 0, {{1, ""}}, "2"},  // a blank tests as the empty text
        {"COUNTIF", 0, {{1, "<>"}}, "6"},
        {"COUNTIF", 0, {{1, "zzz"}}, "0"},
        {"SUMIF", 0, {{1, "apple"}}, "4.5"},
        {"SUMIF", 0, {{1, "zzz"}}, "0"},
        {"AVERAGEIF", 0, {{1, "zzz"}}, "#DIV/0!"},
        {"MINIFS", 0, {{1, "a*"}}, "0.5"},
        {"MAXIFS", 0, {{1, "a*"}}, "3"},
        {"SUMIFS", 3, {{0, ">0"}, {1, "a*"}}, "11"},
        {"SUMIF", 2, {{0, "<0"}}, "19.5"},  // a blank sorts before "0": the NULL row's 12 counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fn << " " << (c.criteria.empty() ? "" : c.criteria[0].text));
        EXPECT_EQ(crit.aggregate_if(c.fn, c.value_column, 0, kSpanToEnd, c.criteria),
                  std::optional<std::string>(c.want));
    }
}

INSTANTIATE_TEST_SUITE_P(ViewAndTable, DataViewAggregates, ::testing::Bool());

TEST(DataViewAggregates, DeclinesWhatIsNotTheirs) {
    auto source = make_source(true);
    const DataViewAggregator agg(source);
    const DataViewCriteriaAggregator crit(source);
    EXPECT_EQ(agg.aggregate("AVG", 0, 0, kSpanToEnd), std::nullopt);
    EXPECT_EQ(agg.aggregate("sum", 0, 0, kSpanToEnd), std::nullopt);
    EXPECT_EQ(agg.aggregate("SUM", 4, 0, kSpanToEnd), std::nullopt);  // a sheet column beside the data
    EXPECT_EQ(crit.aggregate_if("SUMIF", 4, 0, kSpanToEnd, {{0, "1"}}), std::nullopt);
    EXPECT_EQ(crit.aggregate_if("COUNTIF", 0, 0, kSpanToEnd, {{7, "1"}}), std::nullopt);
    EXPECT_EQ(crit.aggregate_if("PRODUCTIF", 0, 0, kSpanToEnd, {{0, "1"}}), std::nullopt);
}

TEST(DataViewAggregates, AFailingStatementIsAnErrorInTheCell) {
    // A column the relation does not have: DuckDB rejects the statement.
    auto source = make_source(true, {"n", "ghost"});
    const DataViewAggregator agg(source);
    const DataViewCriteriaAggregator crit(source);
    const std::optional<std::string> sum = agg.aggregate("SUM", 1, 0, kSpanToEnd);
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->rfind("#DATASOURCE!: SUM: ", 0), 0u) << *sum;
    const std::optional<std::string> count = crit.aggregate_if("COUNTIF", 0, 0, kSpanToEnd, {{1, "x"}});
    ASSERT_TRUE(count);
    EXPECT_EQ(count->rfind("#DATASOURCE!: COUNTIF: ", 0), 0u) << *count;
}

TEST(DataViewAggregates, MaterialisedEditsAreCounted) {
    auto source = make_source(false);
    const DataViewAggregator agg(source);
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, kSpanToEnd), "117");
    ASSERT_TRUE(source
                    ->execute_batch("CREATE TABLE data_rw AS SELECT * FROM src; UPDATE data_rw SET n = 1000 "
                                    "WHERE n = 100; DROP VIEW data; CREATE VIEW data AS SELECT * FROM data_rw;")
                    .ok());
    source->set_materialized();
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, kSpanToEnd), "1017");
}

TEST(DataViewAggregates, ABaseQueryWithItsOwnFilterIsRespected) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                     std::string("CREATE TABLE src (n DOUBLE, t VARCHAR, s VARCHAR, \"q\"\"uote\" BIGINT); ") +
                                         testing::kRows + "; CREATE VIEW data AS SELECT * FROM src;")
                    .ok());
    auto source = std::make_shared<LazySource>(
        "SELECT CAST(\"n\" AS VARCHAR) AS \"n\", CAST(\"t\" AS VARCHAR) AS \"t\" FROM data WHERE n > 0",
        std::vector<std::string>{"n", "t"}, std::move(*session), 6, false);
    const DataViewAggregator agg(source);
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, kSpanToEnd), "119");
    EXPECT_EQ(agg.aggregate("MIN", 0, 0, kSpanToEnd), "0.5");
    source->set_sort(SortSpec{"n", false});
    EXPECT_EQ(agg.aggregate("SUM", 0, 0, 1), "110");
    EXPECT_EQ(DataViewCriteriaAggregator(source).aggregate_if("COUNTIF", 0, 0, kSpanToEnd, {{1, "a*"}}), "3");
}

// The criteria module's whole case table, each cell text against each
// criterion, answered by the SQL predicate on DuckDB as the formula engine
// answers it in memory.
TEST(DataViewAggregates, CriterionPredicatesAgreeWithTheCriteriaLanguage) {
    const char* cells[] = {"2", "1", "x", "", " 5 ", "5", ">5", "0.3", "100", "abc", "abd", "APPLE", " apple ",
                           "\xC3\xA9", "\xC3\x81pple", "apple", "b", "B", "Apple", "a", "ab", "5*", "~*", "*",
                           "2024-03-01", "TRUE", "nan", "#N/A", "O'Brien", "-2.0", "1e3", "inf", "12", "7.5",
                           "\xC2\xA0" "4\xE2\x80\x83", "a~b", "50%", "5_%"};
    const char* criteria[] = {">1", "<5", ">5", "<>5", "", "= 5", "> 4", "=>5", "=0.3", "=1.0000000000000002",
                              "<>100", "<>abc", "apple", "\xC3\x89", "<b", "<=b", ">=b", "a*", "?b", "*~*",
                              "~*", ">2024-02-15", "TRUE", "true", "1", "=nan", "<>1", "#N/A", "=a?c", "<>a?c",
                              "<>", "=", "O'Brien", ">=10", "<0.50", "1e3", "50%", "5?%", "~~x", "<>a*", "?",
                              "=inf", ">-3", "4"};
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(duck_exec::run_batch(session->connection(), "CREATE TABLE c (v VARCHAR)"));
    for (const char* cell : cells) {
        ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                         "INSERT INTO c VALUES (" + platform::duck::quote_literal(cell) + ")"));
    }
    ASSERT_TRUE(duck_exec::run_batch(session->connection(), "INSERT INTO c VALUES (NULL)"));
    for (const char* criterion : criteria) {
        const std::string sql = "SELECT CASE WHEN " + criterion_predicate("v", criterion) +
                                " THEN 'y' ELSE 'n' END FROM c";
        auto rows = duck_exec::query_text_rows(session->connection(), sql);
        ASSERT_TRUE(rows) << criterion << ": " << rows.message() << "\n" << sql;
        ASSERT_EQ(rows->size(), std::size(cells) + 1);
        for (size_t i = 0; i <= std::size(cells); ++i) {
            const char* cell = i < std::size(cells) ? cells[i] : "";  // NULL reads as a blank
            EXPECT_EQ((*rows)[i][0] == "y", functions::matches_criteria(cell, criterion))
                << "'" << cell << "' against '" << criterion << "'" << (i == std::size(cells) ? " (NULL)" : "");
        }
    }
}

TEST(DataViewAggregates, SpanClausesAndNames) {
    EXPECT_EQ(span_clause(0, kSpanToEnd), "");
    EXPECT_EQ(span_clause(0, 9), "LIMIT 10");
    EXPECT_EQ(span_clause(5, kSpanToEnd), "OFFSET 5");
    EXPECT_EQ(span_clause(5, 9), "LIMIT 5 OFFSET 5");
    EXPECT_EQ(sql_aggregate_for("AVERAGE"), ColumnAggregate::Avg);
    EXPECT_EQ(sql_aggregate_name(*sql_aggregate_for("STDEV")), "STDDEV_SAMP");
    EXPECT_EQ(sql_aggregate_name(*sql_aggregate_for("COUNTA")), "COUNT");
}

TEST(DataViewSample, DrawsFromTheColumn) {
    auto source = make_source(true);
    using List = std::vector<std::string>;
    EXPECT_EQ(std::get<List>(sample_column_sql(*source, 0, 0, false, std::nullopt)), List{});
    EXPECT_EQ(std::get<std::string>(sample_column_sql(*source, 9, 3, false, std::nullopt)),
              "#REF!: column 9 out of range");
    const auto all = std::get<List>(sample_column_sql(*source, 2, 100, false, 7));
    EXPECT_EQ(all.size(), 6u);  // NULL and the empty text are dropped
    const auto drawn = std::get<List>(sample_column_sql(*source, 0, 20, true, (1ull << 63) + 5));
    EXPECT_EQ(drawn.size(), 20u);
    EXPECT_EQ(drawn, std::get<List>(sample_column_sql(*source, 0, 20, true, (1ull << 63) + 5)));
    auto empty = make_source(true);
    ASSERT_TRUE(empty->execute_batch("UPDATE data_rw SET t = NULL").ok());
    EXPECT_EQ(std::get<std::string>(sample_column_sql(*empty, 1, 3, false, 1)),
              "#N/A: column index 1 ('t') has no non-empty values in the sample");
    auto ghost = make_source(true, {"n", "ghost"});
    const std::string failed = std::get<std::string>(sample_column_sql(*ghost, 1, 3, false, 1));
    EXPECT_EQ(failed.rfind("#ERROR!: Query prepare failed: ", 0), 0u) << failed;
}

// A few values sampled from a large relation come from all of it: the
// values 0 to 999,999 sampled five at a time under forty seeds fall in the
// first tenth about one time in ten (binomial: 20 of 200, deviation 4.2),
// not every time, and with replacement too. A seed still gives one draw.
TEST(DataViewSample, AFewValuesComeFromTheWholeRelation) {
    auto source = make_source(true);
    ASSERT_TRUE(source
                    ->execute_batch("SET threads = 4; DROP VIEW data; DROP TABLE data_rw; CREATE TABLE data_rw AS "
                                    "SELECT CAST(range AS DOUBLE) AS n, CAST(range AS VARCHAR) AS t, 'x' AS s, "
                                    "range AS \"q\"\"uote\" FROM range(1000000); "
                                    "CREATE VIEW data AS SELECT * FROM data_rw")
                    .ok());
    using List = std::vector<std::string>;
    for (const bool with_replacement : {false, true}) {
        int first_tenth = 0;
        int upper_half = 0;
        int drawn = 0;
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            const List got = std::get<List>(sample_column_sql(*source, 1, 5, with_replacement, seed * 7919));
            ASSERT_EQ(got.size(), 5u);
            EXPECT_EQ(got, std::get<List>(sample_column_sql(*source, 1, 5, with_replacement, seed * 7919)));
            for (const std::string& v : got) {
                const double x = std::stod(v);
                first_tenth += x < 100000;
                upper_half += x >= 500000;
                ++drawn;
            }
        }
        EXPECT_LT(first_tenth, 40) << "with replacement " << with_replacement;
        EXPECT_GT(upper_half, 70) << "with replacement " << with_replacement;
        EXPECT_EQ(drawn, 200);
    }
    // Without replacement the values are distinct rows.
    const List ten = std::get<List>(sample_column_sql(*source, 1, 10, false, 3));
    EXPECT_EQ(std::set<std::string>(ten.begin(), ten.end()).size(), 10u);
}

// While the row count is an estimate, a span ending at the estimate's last
// row is that span, never the whole relation; once exact, the same span over
// every row reads the whole relation and gives the same answers.
TEST(DataViewAggregates, AnEstimatedCountNeverWidensASpan) {
    auto source = make_source(false);
    source->set_estimated_rows(5);
    const std::vector<DataViewCriterion> positive{{3, ">0"}};
    EXPECT_EQ(aggregate_column_if(*source, "COUNTIF", 3, 0, 4, positive), "5");
    auto first_five = summarize_column(*source, 3, 0, 4);
    ASSERT_TRUE(first_five);
    EXPECT_EQ(first_five->sum, "15");
    EXPECT_EQ(first_five->avg, "3");
    EXPECT_EQ(first_five->count_a, "5");
    ASSERT_TRUE(source->count_rows());
    EXPECT_EQ(aggregate_column_if(*source, "COUNTIF", 3, 0, 7, positive), "8");
    auto all = summarize_column(*source, 3, 0, 7);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->sum, "36");
    EXPECT_EQ(all->count_a, "8");
    // A text column's blanks (NULL and the empty text) are not counted.
    auto texts = summarize_column(*source, 1, 0, 7);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->count_a, "6");
    EXPECT_EQ(texts->sum, "0");
    EXPECT_EQ(texts->avg, "#DIV/0!");
}

// Over spans holding no numbers, a Data View's MEDIAN shows what MEDIAN
// over the same cells typed into a sheet shows.
TEST(DataViewAggregates, AMedianOverNoNumbersIsTheSheetsAnswer) {
    auto source = make_source(true);
    const DataViewAggregator agg(source);
    testing::TypedSheet s;
    s.column('A', {"3", "1.5", "", "10", "-2", "4", "100", "0.5"});
    s.column('B', {"apple", "Apple", "b", "O'Brien", "*", "", "", "a*b"});
    struct Span {
        uint64_t column, first, last;
    };
    const Span spans[] = {{0, 2, 2}, {1, 0, 0}, {1, 0, 1}, {1, 1, 3}, {1, 0, 7}};
    for (const Span& sp : spans) {
        const char letter = static_cast<char>('A' + sp.column);
        const std::string range = std::string(1, letter) + std::to_string(sp.first + 1) + ":" + letter +
                                  std::to_string(sp.last + 1);
        SCOPED_TRACE(range);
        const std::string typed = s.shown("MEDIAN(" + range + ")");
        EXPECT_EQ(typed, "#N/A");
        EXPECT_EQ(agg.aggregate("MEDIAN", sp.column, sp.first, sp.last), std::optional<std::string>(typed));
    }
}

}  // namespace
}  // namespace datatable
