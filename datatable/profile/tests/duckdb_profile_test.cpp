// Quick info of Data View sheets through SQL: the query runner, column
// profiles and their notes, the cross-column sections, the same figures as
// the in-memory builder where both apply, and the date extremes of Data
// View aggregates.
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/dv_aggregate.h"
#include "datatable/editing/commit.h"
#include "datatable/profile/duckdb_profile.h"
#include "datatable/profile/profile_query.h"
#include "datatable/profile/quick_info.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace datatable {
namespace {

using namespace std::chrono;
using testing::TypedSheet;

constexpr sys_seconds kNoon = sys_days{year{2024} / 3 / 5} + hours{12};

// A Data View over `data`, a view of the table `src` that `ddl` creates
// (or of `data_rw` when materialised).
std::shared_ptr<LazySource> source_of(const std::string& ddl, std::vector<std::string> names, uint64_t rows,
                                      bool materialized = false) {
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    std::string sql = ddl;
    sql += materialized ? "; CREATE TABLE data_rw AS SELECT * FROM src; CREATE VIEW data AS SELECT * FROM data_rw;"
                        : "; CREATE VIEW data AS SELECT * FROM src;";
    auto done = duck_exec::run_batch(session->connection(), sql);
    EXPECT_TRUE(done.ok()) << done.message();
    std::string select = "SELECT ";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string q = profile::quote_identifier(names[i]);
        select += (i ? ", CAST(" : "CAST(") + q + " AS VARCHAR) AS " + q;
    }
    return std::make_shared<LazySource>(select + " FROM data", std::move(names), std::move(*session), rows,
                                        materialized);
}

void load(DataTable& table, const std::shared_ptr<LazySource>& source) {
    auto d = std::make_shared<Dataset>();
    d->name = "dv";
    d->column_names = source->column_names();
    d->column_widths.assign(d->column_names.size(), 120.0f);
    d->total_rows = source->total_data_rows() + 1;
    d->lazy_source = source;
    d->data_view = true;
    table.load_dataset(d);
}

struct DataView {
    TypedSheet sheet;
    std::shared_ptr<LazySource> source;
    DataView(const std::string& ddl, std::vector<std::string> names, uint64_t rows, bool materialized = false)
        : source(source_of(ddl, std::move(names), rows, materialized)) {
        load(sheet.table, source);
    }
    QuickInfo info(const std::vector<uint64_t>& columns) { return profile_columns_in_duckdb(sheet.table, columns); }
};

std::vector<std::string> note_texts(const ColumnQuickInfo& c) {
    std::vector<std::string> out;
    for (const auto& n : c.notes) out.push_back((n.warn ? "! " : "") + n.text);
    return out;
}

template <class T>
const T* section(const QuickInfo& info) {
    for (const auto& s : info.sections) {
        if (auto* p = std::get_if<T>(&s.kind)) return p;
    }
    return nullptr;
}

TEST(ProfileQuery, TextsOfEveryTypeAndTheErrors) {
    auto source = source_of("CREATE TABLE src (i BIGINT, d DOUBLE, b BOOLEAN, t VARCHAR, day DATE)", {"i"}, 0);
    auto rows = profile::query_text_rows(
        *source, "SELECT 42::BIGINT AS a, 1.0::DOUBLE AS b, 0.1::DOUBLE, 'nan'::DOUBLE, '-inf'::DOUBLE, TRUE, "
                 "'x', NULL, DATE '2024-03-01', 12345678901234567890123::HUGEINT, 1e20::DOUBLE");
    ASSERT_TRUE(rows.ok()) << rows.message();
    ASSERT_EQ(rows->column_names.size(), 11u);
    EXPECT_EQ(rows->column_names[0], "a");
    EXPECT_EQ(rows->column_names[1], "b");
    EXPECT_EQ(rows->rows.at(0), (std::vector<std::string>{"42", "1", "0.1", "NaN", "-inf", "true", "x", "", "2024-03-01",
                                                          "12345678901234567890123", "100000000000000000000"}));
    auto broken = profile::query_text_rows(*source, "SELEC 1");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.message().starts_with("DESCRIBE failed: ")) << broken.message();
    auto failing = profile::query_text_rows(*source, "SELECT CAST('x' AS INTEGER)");
    ASSERT_FALSE(failing.ok());
    EXPECT_TRUE(failing.message().starts_with("Query execution failed: ")) << failing.message();
    // A failed statement leaves the connection usable.
    EXPECT_TRUE(profile::query_text_rows(*source, "SELECT 1").ok());
}

// Values of the types DuckDB's row reader has no text for (a UUID before
// another column among them) read as DuckDB writes them.
TEST(ProfileQuery, TypesWithoutARowTextReadAsDuckDbWritesThem) {
    auto source = source_of("CREATE TABLE src (i BIGINT)", {"i"}, 0);
    auto rows = profile::query_text_rows(
        *source, "SELECT '6f1c2a4e-9b3d-4e5f-8a7b-0c1d2e3f4a5b'::UUID AS u, 42 AS n, 'ab'::BLOB AS b, "
                 "TIMESTAMPTZ '2024-03-10 23:30:00+00' AS z, [1, 2] AS l, {'k': 1} AS s, 7 AS last");
    ASSERT_TRUE(rows.ok()) << rows.message();
    ASSERT_EQ(rows->rows.size(), 1u);
    EXPECT_EQ(rows->column_names, (std::vector<std::string>{"u", "n", "b", "z", "l", "s", "last"}));
    EXPECT_EQ(rows->rows[0], (std::vector<std::string>{"6f1c2a4e-9b3d-4e5f-8a7b-0c1d2e3f4a5b", "42", "ab",
                                                       "2024-03-10 23:30:00+00", "[1, 2]", "{'k': 1}", "7"}));
}

// Quick info over a Data View whose table holds a UUID column before others.
TEST(DuckdbProfile, AUuidColumnIsProfiledBesideTheOthers) {
    DataView dv("CREATE TABLE src AS SELECT uuid() AS u, i AS n FROM range(1, 6) t(i)", {"u", "n"}, 5);
    const QuickInfo info = dv.info({0, 1});
    ASSERT_EQ(info.columns.size(), 2u);
    EXPECT_EQ(info.columns[0].name, "u");
    EXPECT_EQ(info.columns[1].name, "n");
    EXPECT_EQ(info.columns[0].n_distinct, 5u);
    ASSERT_TRUE(info.columns[1].numeric);
    EXPECT_EQ(info.columns[1].numeric->max, 5.0);
}

TEST(DuckdbProfile, NamesTablesAndCounts) {
    // A column past the sheet's headers is asked for as "col7".
    DataView past("CREATE TABLE src (a INTEGER, col7 INTEGER); INSERT INTO src VALUES (1, 5), (2, NULL)", {"a"}, 2);
    const QuickInfo info = past.info({0, 7});
    EXPECT_EQ(info.columns[1].label, "col7");
    EXPECT_EQ(info.columns[1].n_total, 2u);
    EXPECT_EQ(info.columns[1].n_null, 1u);
    EXPECT_EQ(info.rows, 2u);

    DataView quoted("CREATE TABLE src (\"q\"\"uote\" VARCHAR); INSERT INTO src VALUES ('a'), ('b'), ('b')",
                    {"q\"uote"}, 3);
    const ColumnQuickInfo q = quoted.info({0}).columns[0];
    EXPECT_EQ(q.dtype, profile::ColumnKind::String);
    EXPECT_EQ(q.n_distinct, 2u);
    ASSERT_EQ(q.top.size(), 2u);
    EXPECT_EQ(q.top[0].value, "b");
    EXPECT_EQ(note_texts(q), (std::vector<std::string>{"Quantiles are approximate (DuckDB approx_quantile)"}));

    // The copied table once materialised, the view otherwise.
    for (const bool materialized : {false, true}) {
        DataView dv("CREATE TABLE src (a INTEGER); INSERT INTO src VALUES (1), (2), (3); "
                    "CREATE TABLE other (a INTEGER)",
                    {"a"}, 3, materialized);
        if (!materialized) {
            ASSERT_TRUE(dv.source->execute_batch("CREATE TABLE data_rw (a INTEGER); INSERT INTO data_rw VALUES (9)"));
        } else {
            ASSERT_TRUE(dv.source->execute_batch("DELETE FROM data_rw WHERE a = 3"));
        }
        EXPECT_EQ(dv.info({0}).columns[0].n_total, materialized ? 2u : 3u);
    }
}

TEST(DuckdbProfile, NullShareConstantColumnsAndNoteOrder) {
    const struct {
        int nulls;
        int total;
        const char* note;
    } cases[] = {{600, 1000, "! More than half null (600/1000 = 60%)"}, {500, 1000, nullptr}, {5, 8, "! More than half null (5/8 = 62%)"}};
    for (const auto& c : cases) {
        DataView dv(fmt::format("CREATE TABLE src AS SELECT CASE WHEN i < {} THEN NULL ELSE i END AS v "
                                "FROM range({}) t(i)",
                                c.nulls, c.total),
                    {"v"}, c.total);
        const auto notes = note_texts(dv.info({0}).columns[0]);
        if (c.note) EXPECT_EQ(notes.front(), c.note);
        else EXPECT_EQ(notes.size(), 1u);
    }
    DataView single("CREATE TABLE src (v DOUBLE); INSERT INTO src VALUES (NULL), (4.5), (NULL)", {"v"}, 3);
    const ColumnQuickInfo one = single.info({0}).columns[0];
    EXPECT_EQ(one.dtype, profile::ColumnKind::Float);
    ASSERT_TRUE(one.numeric.has_value());
    EXPECT_EQ(one.numeric->stddev, 0.0);
    EXPECT_EQ(note_texts(one), (std::vector<std::string>{"! More than half null (2/3 = 67%)",
                                                        "Constant column (stddev = 0)",
                                                        "Quantiles are approximate (DuckDB approx_quantile)"}));
}

TEST(DuckdbProfile, NumbersStoredAsTextAreSummarisedAsNumbers) {
    DataView small("CREATE TABLE src (v VARCHAR); INSERT INTO src VALUES ('9'), ('10')", {"v"}, 2);
    const ColumnQuickInfo v = small.info({0}).columns[0];
    ASSERT_TRUE(v.numeric.has_value());
    EXPECT_EQ(v.numeric->min, 9.0);
    EXPECT_EQ(v.numeric->max, 10.0);
    // A word far past the kind sample keeps the summary.
    DataView worded("CREATE TABLE src AS SELECT CASE WHEN i = 4999 THEN 'many' ELSE CAST(i AS VARCHAR) END AS v "
                    "FROM range(6000) t(i)",
                    {"v"}, 6000);
    const ColumnQuickInfo w = worded.info({0}).columns[0];
    EXPECT_EQ(w.dtype, profile::ColumnKind::Int);
    ASSERT_TRUE(w.numeric.has_value());
    EXPECT_EQ(w.numeric->max, 5999.0);
    EXPECT_EQ(w.numeric->min, 0.0);
}

TEST(DuckdbProfile, DateColumnsGetTheirCadence) {
    DataView dv("CREATE TABLE src AS SELECT DATE '2023-01-01' + INTERVAL (i) MONTH AS d FROM range(12) t(i)", {"d"},
                12);
    const ColumnQuickInfo d = dv.info({0}).columns[0];
    EXPECT_EQ(d.dtype, profile::ColumnKind::Date);
    ASSERT_TRUE(d.temporal.has_value());
    EXPECT_EQ(d.temporal->min, "2023-01-01");
    EXPECT_EQ(d.temporal->max, "2023-12-01");
    EXPECT_EQ(d.temporal->granularity, "monthly");
}

TEST(DuckdbProfile, ScatterSamplesTheCompletePairs) {
    const struct {
        int pairs;
        uint64_t points;
        const char* suffix;
    } cases[] = {{4000, 4000, "n: 4000\n"}, {12000, 5000, "n: 12000 (showing 5000 of 12000 points)\n"}};
    for (const auto& c : cases) {
        // Every fifth row (or more) holds both values among 20,000 rows.
        DataView dv(fmt::format("CREATE TABLE src AS SELECT CASE WHEN i % 20000 < {0} THEN i END AS x, "
                                "CASE WHEN i < {0} THEN 2 * i + 1 END AS y FROM range(20000) t(i)",
                                c.pairs),
                    {"x", "y"}, 20000);
        const QuickInfo info = dv.info({0, 1});
        const auto* s = section<QuickInfoSection::Scatter>(info);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->n, static_cast<uint64_t>(c.pairs));
        EXPECT_EQ(s->points.size(), c.points);
        EXPECT_EQ(s->truncated, c.pairs > 5000);
        EXPECT_NE(quick_info_report(info).find(c.suffix), std::string::npos) << quick_info_report(info);
    }
}

TEST(DuckdbProfile, SpearmanOfTiesAndConstantColumnsAgreeWithMemory) {
    const std::vector<int> a{1, 2, 2, 3, 5, 4, 4, 4, 1, 2, 3, 3};
    const std::vector<int> b{2, 2, 3, 3, 5, 5, 4, 1, 1, 2, 4, 4};
    std::string values;
    TypedSheet memory;
    memory.table.set_cell_text(0, 0, "x");
    memory.table.set_cell_text(0, 1, "y");
    memory.table.set_cell_text(0, 2, "c");
    for (size_t i = 0; i < a.size(); ++i) {
        values += fmt::format("{}({}, {}, 7)", i ? ", " : "", a[i], b[i]);
        memory.table.set_cell_text(i + 1, 0, std::to_string(a[i]));
        memory.table.set_cell_text(i + 1, 1, std::to_string(b[i]));
        memory.table.set_cell_text(i + 1, 2, "7");
    }
    DataView dv("CREATE TABLE src (x INTEGER, y INTEGER, c INTEGER); INSERT INTO src VALUES " + values,
                {"x", "y", "c"}, a.size());
    const QuickInfo sql_info = dv.info({0, 1});
    const auto* from_sql = section<QuickInfoSection::Scatter>(sql_info);
    const QuickInfo in_memory = profile_columns_in_memory(memory.table, {0, 1});
    const auto* from_cells = section<QuickInfoSection::Scatter>(in_memory);
    ASSERT_NE(from_sql, nullptr);
    ASSERT_NE(from_cells, nullptr);
    EXPECT_NEAR(from_sql->spearman, from_cells->spearman, 1e-12);
    EXPECT_NEAR(from_sql->pearson, from_cells->pearson, 1e-12);
    EXPECT_NEAR(from_cells->spearman, 0.6478145333841081, 1e-12);  // average ranks, computed apart

    QuickInfo flat_sql = dv.info({0, 2});
    QuickInfo flat_cells = profile_columns_in_memory(memory.table, {0, 2});
    for (QuickInfo* info : {&flat_sql, &flat_cells}) {
        EXPECT_NE(quick_info_report(*info).find("- Pearson: NaN · Spearman: NaN · n: 12\n"), std::string::npos)
            << quick_info_report(*info);
    }
}

TEST(DuckdbProfile, GroupsContingencyAndSummaries) {
    DataView dv("CREATE TABLE src (g VARCHAR, n DOUBLE, h VARCHAR, e VARCHAR); INSERT INTO src VALUES "
                "('a', 1, 'x', NULL), ('a', 3, 'y', NULL), ('b', 10, 'x', NULL), (NULL, 5, 'x', NULL), "
                "('a', 2, 'y', NULL)",
                {"g", "n", "h", "e"}, 5);
    const QuickInfo by_group = dv.info({0, 1});
    const auto* groups = section<QuickInfoSection::GroupBy>(by_group);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->value_column, "n");
    EXPECT_EQ(groups->group_column, "g");
    ASSERT_EQ(groups->groups.size(), 2u);
    EXPECT_EQ(groups->groups[0].label, "a");
    EXPECT_EQ(groups->groups[1].label, "b");
    EXPECT_EQ(groups->groups[1].stddev, 0.0);  // SQL NULL for one row
    EXPECT_EQ(groups->groups[1].median, 10.0);
    EXPECT_EQ(groups->groups[0].median, 2.0);

    const QuickInfo crossed = dv.info({0, 2});
    const auto* table = section<QuickInfoSection::Contingency>(crossed);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->table, "| g \\ h | x | y |\n|---|---|---|\n| a | 1 | 2 |\n| b | 1 | 0 |\n");
    // A second column without any value gives no section.
    EXPECT_TRUE(dv.info({0, 3}).sections.empty());
    const QuickInfo three = dv.info({0, 2, 3});
    ASSERT_EQ(three.sections.size(), 1u);
    EXPECT_NE(section<QuickInfoSection::ColumnSummary>(three), nullptr);
}

TEST(DuckdbProfile, FourteenNumericColumnsMakeATwelveColumnMatrix) {
    std::string ddl = "CREATE TABLE src AS SELECT ";
    std::vector<std::string> names;
    for (int c = 0; c < 14; ++c) {
        names.push_back("c" + std::to_string(c));
        ddl += fmt::format("{}(i * {} + i * i * {}) % 17 AS c{}", c ? ", " : "", c + 1, c % 3, c);
    }
    ddl += " FROM range(30) t(i)";
    std::vector<uint64_t> columns(14);
    for (uint64_t c = 0; c < 14; ++c) columns[c] = c;
    DataView dv(ddl, names, 30);
    const QuickInfo info = dv.info(columns);
    const auto* m = section<QuickInfoSection::CorrelationMatrix>(info);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->names.size(), 12u);
    EXPECT_EQ(m->skipped, (std::vector<std::string>{"c12", "c13"}));
    EXPECT_TRUE(m->pearson[5][2].has_value());
    EXPECT_FALSE(m->pearson[2][5].has_value());
    EXPECT_TRUE(m->spearman[2][5].has_value());
    EXPECT_FALSE(m->spearman[5][2].has_value());
    EXPECT_NE(quick_info_report(info).find("_Skipped 2 non-numeric: c12, c13_"), std::string::npos);
}

TEST(DuckdbProfile, MatrixAgreesWithMemoryWithAndWithoutNulls) {
    // Ties in every column; the second run leaves one cell of b empty, so
    // each pair has its own complete rows.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "2", "5"}, {"2", "2", "3"}, {"2", "3", "3"}, {"3", "3", "1"}, {"5", "5", "4"},
        {"4", "5", "4"}, {"4", "4", "2"}, {"4", "1", "2"}, {"1", "1", "5"}, {"3", "4", "1"}};
    for (const bool with_null : {false, true}) {
        TypedSheet memory;
        std::string values;
        for (size_t c = 0; c < 3; ++c) memory.table.set_cell_text(0, c, std::string(1, char('a' + c)));
        for (size_t r = 0; r < rows.size(); ++r) {
            const bool hole = with_null && r == 4;
            values += fmt::format("{}({}, {}, {})", r ? ", " : "", rows[r][0], hole ? "NULL" : rows[r][1], rows[r][2]);
            for (size_t c = 0; c < 3; ++c) {
                if (!(hole && c == 1)) memory.table.set_cell_text(r + 1, c, rows[r][c]);
            }
        }
        DataView dv("CREATE TABLE src (a INTEGER, b INTEGER, c INTEGER); INSERT INTO src VALUES " + values,
                    {"a", "b", "c"}, rows.size());
        const QuickInfo from_sql = dv.info({0, 1, 2});
        const QuickInfo from_cells = profile_columns_in_memory(memory.table, {0, 1, 2});
        const auto* a = section<QuickInfoSection::CorrelationMatrix>(from_sql);
        const auto* b = section<QuickInfoSection::CorrelationMatrix>(from_cells);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (size_t r = 0; r < 3; ++r) {
            for (size_t c = 0; c < 3; ++c) {
                if (c < r) {
                    ASSERT_TRUE(a->pearson[r][c].has_value());
                    EXPECT_NEAR(*a->pearson[r][c], *b->pearson[r][c], 1e-12) << r << c << with_null;
                } else if (c > r) {
                    ASSERT_TRUE(a->spearman[r][c].has_value());
                    EXPECT_NEAR(*a->spearman[r][c], *b->spearman[r][c], 1e-12) << r << c << with_null;
                }
            }
        }
    }
}

// The matrix's Spearman coefficients, each column ranked once from its
// distinct values, are those of ranking every row by a window over the
// same columns: ties, zeros of both signs, numbers stored as text, huge and
// tiny values, a constant column (no coefficient either way).
TEST(DuckdbProfile, MatrixRanksFromDistinctValuesAsFromEveryRow) {
    const struct {
        const char* name;
        const char* ddl;
    } cases[] = {
        {"ties", "CREATE TABLE src AS SELECT i % 7 AS a, i % 3 AS b, -(i % 5) AS c FROM range(500) t(i)"},
        {"signed zeros",
         "CREATE TABLE src AS SELECT CASE i % 3 WHEN 0 THEN CAST('-0.0' AS DOUBLE) WHEN 1 THEN 0.0 ELSE i / 4.0 END AS "
         "a, (i * 37) % 11 AS b, i AS c FROM range(300) t(i)"},
        {"texts", "CREATE TABLE src AS SELECT CASE i % 4 WHEN 0 THEN '001' WHEN 1 THEN '1' ELSE CAST(i % 9 AS "
                  "VARCHAR) || '.50' END AS a, CAST((i * 13) % 17 AS VARCHAR) AS b, CAST(i AS VARCHAR) AS c "
                  "FROM range(400) t(i)"},
        {"huge and tiny", "CREATE TABLE src AS SELECT 1e300 * (i % 3) AS a, 1e-300 * (i % 5) AS b, "
                          "((i * 7919) % 1000) / 7.0 AS c FROM range(600) t(i)"},
        {"constant", "CREATE TABLE src AS SELECT 4 AS a, i % 6 AS b, (i * 11) % 13 AS c FROM range(200) t(i)"},
        // One column with an eighth of its rows distinct, one with one
        // value more, one with every value its own: ranked from groups
        // and by the window over every row in the same statement.
        {"signed zeros among few values",
         "CREATE TABLE src AS SELECT CASE i % 5 WHEN 0 THEN CAST('-0.0' AS DOUBLE) WHEN 1 THEN 0.0 ELSE (i % 7) / 4.0 "
         "END AS a, (i * 37) % 11 AS b, i AS c FROM range(400) t(i)"},
        {"by groups and by rows", "CREATE TABLE src AS SELECT (i * 7) % 100 AS a, (i * 13) % 101 AS b, "
                                  "(i * 17) % 800 - 400.5 AS c FROM range(800) t(i)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataView dv(c.ddl, {"a", "b", "c"}, 0);
        const QuickInfo info = dv.info({0, 1, 2});
        const auto* m = section<QuickInfoSection::CorrelationMatrix>(info);
        ASSERT_NE(m, nullptr);
        const std::string t = profile::quote_identifier(profile::profile_table_name(*dv.source));
        const auto rank = [](const char* col) {
            return fmt::format("(rank() OVER (ORDER BY CAST({0} AS DOUBLE)) + COUNT(*) OVER (ORDER BY CAST({0} AS "
                               "DOUBLE))) / 2.0",
                               col);
        };
        auto by_rows = profile::query_text_rows(
            *dv.source, "WITH r AS (SELECT " + rank("a") + " AS ra, " + rank("b") + " AS rb, " + rank("c") +
                            " AS rc FROM " + t + ") SELECT corr(ra, rb), corr(ra, rc), corr(rb, rc) FROM r");
        ASSERT_TRUE(by_rows) << by_rows.message();
        ASSERT_EQ(by_rows->rows.size(), 1u);
        const std::pair<size_t, size_t> pairs[] = {{0, 1}, {0, 2}, {1, 2}};
        for (size_t i = 0; i < 3; ++i) {
            const std::string& want = by_rows->rows[0][i];
            const std::optional<double>& got = m->spearman[pairs[i].first][pairs[i].second];
            std::optional<double> x = want.empty() ? std::nullopt : vm::parse_decimal(want);
            if (x && !std::isfinite(*x)) x.reset();
            ASSERT_EQ(got.has_value(), x.has_value()) << i << " " << want;
            if (x) EXPECT_NEAR(*got, *x, 1e-12) << i;
        }
    }
}

// Many columns are profiled in one scan; each column's figures are those of
// its own statements: the exact counts, and MIN, MAX, AVG, STDDEV and each
// approximate quantile asked for on its own over the values read as numbers.
TEST(DuckdbProfile, ColumnsProfiledTogetherHaveTheirOwnFigures) {
    const std::vector<std::string> names = {"n", "f", "t", "s", "d", "b", "z", "c"};
    DataView dv("CREATE TABLE src AS SELECT CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 37) % 1001 END AS n, "
                "((i * 13) % 997) / 7.0 AS f, CASE WHEN i = 4000 THEN 'many' ELSE CAST(i AS VARCHAR) END AS t, "
                "'k' || (i % 13) AS s, DATE '2020-01-01' + CAST(i % 400 AS INTEGER) AS d, i % 3 = 0 AS b, "
                "CAST(NULL AS DOUBLE) AS z, 5 AS c FROM range(5000) t(i)",
                names, 5000);
    const QuickInfo info = dv.info({0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(info.columns.size(), names.size());
    const struct {
        profile::ColumnKind kind;
        bool numeric;
    } expected[] = {{profile::ColumnKind::Int, true},    {profile::ColumnKind::Float, true},
                    {profile::ColumnKind::Int, true},    {profile::ColumnKind::String, false},
                    {profile::ColumnKind::Date, false},  {profile::ColumnKind::Bool, false},
                    {profile::ColumnKind::Empty, false}, {profile::ColumnKind::Int, true}};
    auto first_row = [&](const std::string& sql) {
        auto rows = profile::query_text_rows(*dv.source, sql);
        EXPECT_TRUE(rows.ok()) << rows.message();
        return rows.ok() && !rows->rows.empty() ? rows->rows.front() : std::vector<std::string>{};
    };
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const ColumnQuickInfo& got = info.columns[i];
        EXPECT_EQ(got.dtype, expected[i].kind);
        const std::string c = profile::quote_identifier(names[i]);
        const auto counts = first_row("SELECT COUNT(*), COUNT(*) - COUNT(" + c + "), COUNT(DISTINCT " + c + ") FROM data");
        ASSERT_EQ(counts.size(), 3u);
        EXPECT_EQ(std::to_string(got.n_total), counts[0]);
        EXPECT_EQ(std::to_string(got.n_null), counts[1]);
        EXPECT_EQ(std::to_string(got.n_distinct), counts[2]);
        ASSERT_EQ(got.numeric.has_value(), expected[i].numeric);
        if (!got.numeric) continue;
        const std::string x = "TRY_CAST(" + c + " AS DOUBLE)";
        std::string sql = "SELECT MIN(" + x + "), MAX(" + x + "), AVG(" + x + "), STDDEV(" + x + ")";
        for (const char* q : {"0.01", "0.05", "0.25", "0.50", "0.75", "0.95", "0.99"}) {
            sql += fmt::format(", approx_quantile({}, {})", x, q);
        }
        const auto figures = first_row(sql + " FROM data WHERE " + c + " IS NOT NULL");
        const profile::NumericSummary& m = *got.numeric;
        const double shown[] = {m.min, m.max, m.mean, m.stddev, m.q01, m.q05, m.q25, m.q50, m.q75, m.q95, m.q99};
        ASSERT_EQ(figures.size(), std::size(shown));
        for (size_t k = 0; k < std::size(shown); ++k) {
            const double duck = figures[k].empty() ? 0.0 : std::stod(figures[k]);
            // The mean and the deviation are taken again with compensated
            // sums, so they may differ from DuckDB's in the last digits.
            if (k == 2 || k == 3) {
                EXPECT_NEAR(shown[k], duck, 1e-12 * std::fabs(duck)) << "figure " << k;
            } else {
                EXPECT_EQ(shown[k], duck) << "figure " << k;
            }
        }
    }
    // The most frequent values and the cadence still come with the shared scan.
    ASSERT_EQ(info.columns[3].top.size(), 10u);
    EXPECT_EQ(info.columns[3].top[0].count, 385u);
    ASSERT_TRUE(info.columns[4].temporal.has_value());
    EXPECT_EQ(info.columns[4].temporal->max, "2021-02-03");
}

// A column the relation lacks fails only its own figures: the others keep
// theirs.
TEST(DuckdbProfile, AMissingColumnLeavesTheOthersTheirFigures) {
    DataView dv("CREATE TABLE src AS SELECT i AS a, CASE WHEN i < 3 THEN NULL ELSE 'w' || (i % 4) END AS w "
                "FROM range(10) t(i)",
                {"a", "w"}, 10);
    const QuickInfo info = dv.info({0, 9, 1});
    ASSERT_EQ(info.columns.size(), 3u);
    EXPECT_EQ(info.columns[0].n_total, 10u);
    EXPECT_EQ(info.columns[0].n_distinct, 10u);
    ASSERT_TRUE(info.columns[0].numeric.has_value());
    EXPECT_EQ(info.columns[0].numeric->max, 9.0);
    EXPECT_EQ(info.columns[1].label, "col9");
    EXPECT_EQ(info.columns[1].n_total, 10u);
    EXPECT_EQ(info.columns[1].n_distinct, 0u);
    EXPECT_EQ(info.columns[2].n_null, 3u);
    EXPECT_EQ(info.columns[2].n_distinct, 4u);
    ASSERT_FALSE(info.columns[2].top.empty());
    EXPECT_EQ(info.columns[2].top[0].count, 2u);
}

// DuckDB refuses a standard deviation whose squares overflow; the column
// still gets its summary, with the figures the same numbers get in memory.
TEST(DuckdbProfile, HugeNumbersStillGetTheirSummary) {
    const std::vector<std::string> typed{"1e300", "-2e300", "3e299", "1e-300", "5", "6"};
    std::string values;
    for (const std::string& v : typed) values += (values.empty() ? "(" : ", (") + v + ")";
    DataView dv("CREATE TABLE src (v DOUBLE); INSERT INTO src VALUES " + values, {"v"}, typed.size());
    const ColumnQuickInfo c = dv.info({0}).columns.at(0);
    EXPECT_EQ(note_texts(c), (std::vector<std::string>{"Quantiles are approximate (DuckDB approx_quantile)"}));
    ASSERT_TRUE(c.numeric.has_value());
    EXPECT_EQ(c.numeric->min, -2e300);
    EXPECT_EQ(c.numeric->max, 1e300);
    EXPECT_NEAR(c.numeric->mean, -1.1666666666666667e299, 1e299 * 1e-12);
    EXPECT_NEAR(c.numeric->stddev, 1.000832986400162e300, 1e300 * 1e-12);

    TypedSheet typed_sheet;
    typed_sheet.column('A', typed);
    const ColumnQuickInfo held = profile_columns_in_memory(typed_sheet.table, {0}).columns.at(0);
    ASSERT_TRUE(held.numeric.has_value());
    EXPECT_NEAR(held.numeric->stddev, c.numeric->stddev, 1e300 * 1e-12);
}

// A formula typed right of a Data View's data is a column DuckDB computes
// for every record: quick info profiles it under the name the grid's first
// row shows, over every record, and relates it to the data's columns. It
// was asked of DuckDB as "col2", a column the relation lacks, and answered
// only a failed query.
TEST(DuckdbProfile, AFormulaColumnRightOfTheDataIsProfiledOverEveryRecord) {
    DataView dv("CREATE TABLE src AS SELECT i, CASE WHEN i % 2 = 0 THEN 'even' ELSE 'odd' END AS parity "
                "FROM range(1, 101) t(i)",
                {"i", "parity"}, 100);
    ASSERT_FALSE(enter_cell_text(dv.sheet.table, 1, 2, "=A2*10"));
    drain(*dv.sheet.queue, dv.sheet.table);
    ASSERT_EQ(dv.sheet.table.data.derived_columns->size(), 1u);
    const std::string name = dv.sheet.table.cell_input_text(0, 2);
    ASSERT_FALSE(name.empty());

    QuickInfo info = dv.info({0, 2});
    ASSERT_EQ(info.columns.size(), 2u);
    const ColumnQuickInfo& c = info.columns[1];
    EXPECT_EQ(c.label, name);
    EXPECT_EQ(c.dtype, profile::ColumnKind::Int);
    EXPECT_EQ(c.n_total, 100u);
    EXPECT_EQ(c.n_null, 0u);
    EXPECT_EQ(c.n_distinct, 100u);
    EXPECT_EQ(note_texts(c), (std::vector<std::string>{"Quantiles are approximate (DuckDB approx_quantile)"}));
    const std::string report = quick_info_report(info);
    // 10, 20, ..., 1000: mean 505, sample standard deviation 290.115.
    EXPECT_NE(report.find("## " + name + " (int)\n\n- rows: 100 · null: 0 · distinct: 100\n"
                          "- min: 10.000 · max: 1000.000 · mean: 505.000 · stddev: 290.115\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("## Scatter — i × " + name + "\n\n- Pearson: 1.000 · Spearman: 1.000 · n: 100\n"),
              std::string::npos)
        << report;

    // Split by the text column beside it.
    info = dv.info({2, 1});
    const auto* by = section<QuickInfoSection::GroupBy>(info);
    ASSERT_TRUE(by);
    EXPECT_EQ(by->value_column, name);
    ASSERT_EQ(by->groups.size(), 2u);
    EXPECT_EQ(fmt::format("{} {} {} {}", by->groups[0].label, by->groups[0].n, by->groups[0].min, by->groups[0].max),
              "even 50 20 1000");
    EXPECT_EQ(fmt::format("{} {} {} {}", by->groups[1].label, by->groups[1].n, by->groups[1].min, by->groups[1].max),
              "odd 50 10 990");
}

// Values of equal count come in byte order in both builders, so the ten
// most frequent values of a column (and the five the report shows) are the
// same from run to run and the same as a Spreadsheet's.
TEST(DuckdbProfile, TopValuesOfEqualCountComeInByteOrderAsInMemory) {
    const std::vector<std::string> words = {"pear", "fig", "Apple", "kiwi", "date", "lime", "Plum", "yuzu",
                                            "apple", "banana", "cherry", "grape"};
    std::string values;
    TypedSheet typed;
    for (size_t i = 0; i < 2 * words.size(); ++i) {
        const std::string& w = words[(i * 5) % words.size()];
        values += fmt::format("{}('{}')", i ? ", " : "", w);
        typed.type(fmt::format("A{}", i + 1), w);
    }
    DataView dv("CREATE TABLE src (w VARCHAR); INSERT INTO src VALUES " + values, {"w"}, 2 * words.size());
    const std::vector<std::string> want = {"Apple", "Plum", "apple", "banana", "cherry",
                                           "date",  "fig",  "grape", "kiwi",   "lime"};
    for (const bool data_view : {false, true}) {
        SCOPED_TRACE(data_view ? "Data View" : "Spreadsheet");
        const QuickInfo info = data_view ? dv.info({0}) : profile_columns_in_memory(typed.table, {0});
        std::vector<std::string> top;
        for (const profile::TopValue& t : info.columns[0].top) {
            EXPECT_EQ(t.count, 2u) << t.value;
            top.push_back(t.value);
        }
        EXPECT_EQ(top, want);
    }
}

// One CSV file opened twice, whole as a Spreadsheet and as a Data View: the
// Data View reads its text fields as the Spreadsheet's cells are read, a
// field of spaces an empty cell and a padded value the value it holds
// (" a" is a, " 3 " the number 3, a value after a no-break space that value),
// so both give the same counts, top values, figures and sections.
TEST(DuckdbProfile, BlankAndPaddedFieldsOfAFileReadAsInASpreadsheet) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / fmt::format("vantorix-quick-info-blank-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "padded.csv";
    // s: a three times, b twice, c once (after a no-break space), one blank.
    std::ofstream(path) << "n,s,g\n1,a,p\n2, ,p\n 3 ,b ,p\n4,b, q\n5, a,q\n6,\xC2\xA0" "c,r\n7,a\t,s\n";
    const std::string n_column = "## n (int)\n\n- rows: 7 · null: 0 · distinct: 7\n"
                                 "- min: 1.000 · max: 7.000 · mean: 4.000 · stddev: 2.160\n";
    const std::string s_column =
        "## s (string)\n\n- rows: 7 · null: 1 · distinct: 3\n- top:\n  - `a` (3)\n  - `b` (2)\n  - `c` (1)\n";
    const std::string contingency = "| s \\ g | p | q | r | s |\n|---|---|---|---|---|\n| a | 1 | 1 | 0 | 1 |\n"
                                    "| b | 1 | 1 | 0 | 0 |\n| c | 0 | 0 | 1 | 0 |\n";
    for (const bool data_view : {false, true}) {
        SCOPED_TRACE(data_view ? "Data View" : "Spreadsheet");
        auto loaded = load_file(path, data_view ? 0 : uint64_t{1} << 40);
        ASSERT_TRUE(loaded) << loaded.message();
        if (loaded->lazy_source) loaded->lazy_source->wait_for_copy();
        TypedSheet sheet;
        sheet.table.load_dataset(std::make_shared<Dataset>(std::move(*loaded)));
        drain(*sheet.queue, sheet.table);
        ASSERT_EQ(sheet.table.is_data_view(), data_view);
        auto info = [&](const std::vector<uint64_t>& columns) {
            return data_view ? profile_columns_in_duckdb(sheet.table, columns)
                             : profile_columns_in_memory(sheet.table, columns);
        };

        const QuickInfo both = info({0, 1});
        const std::string report = quick_info_report(both);
        EXPECT_NE(report.find(n_column), std::string::npos) << report;
        EXPECT_NE(report.find(s_column), std::string::npos) << report;

        const QuickInfo words = info({1, 2});
        const auto* table = section<QuickInfoSection::Contingency>(words);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->table, contingency);

        const QuickInfo groups = info({0, 2});
        const auto* by = section<QuickInfoSection::GroupBy>(groups);
        ASSERT_TRUE(by);
        std::vector<std::string> seen;
        for (const GroupStats& g : by->groups) seen.push_back(fmt::format("{} n={} {}..{}", g.label, g.n, g.min, g.max));
        EXPECT_EQ(seen, (std::vector<std::string>{"p n=3 1..3", "q n=2 4..5", "r n=1 6..6", "s n=1 7..7"}));
    }
    std::filesystem::remove_all(dir);
}

// Labels and groups of equal count are kept and shown in byte order by
// both builders, so that the same file gives the same contingency table
// and groups whether it is held in memory or read through SQL. In memory
// they came in the order first seen: the ten of twelve labels kept were
// others, and the columns stood the other way round. A side's labels are
// counted over the rows where both sides have one, as in memory: through
// SQL, the rows without a label made b the more frequent column.
TEST(DuckdbProfile, LabelsOfEqualCountAreKeptInByteOrderByBothBuilders) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / fmt::format("vantorix-quick-info-ties-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "ties.csv";
    {
        std::ofstream out(path);
        out << "r,c,v\n";
        for (int i = 0; i < 12; ++i) out << fmt::format("l{:02},{},{}\n", 12 - i, i % 2 == 0 ? "b" : "a", i);
        // Rows without a label pair with nothing: their b counts for no
        // column of the table.
        out << " ,b,100\n,b,101\n";
    }
    std::string want = "| r \\ c | a | b |\n|---|---|---|\n";
    for (int k = 1; k <= 10; ++k) want += fmt::format("| l{:02} | {} |\n", k, k % 2 == 1 ? "1 | 0" : "0 | 1");
    std::vector<std::string> want_groups;
    for (int k = 1; k <= 10; ++k) want_groups.push_back(fmt::format("l{:02}", k));
    for (const bool data_view : {false, true}) {
        SCOPED_TRACE(data_view ? "Data View" : "Spreadsheet");
        auto loaded = load_file(path, data_view ? 0 : uint64_t{1} << 40);
        ASSERT_TRUE(loaded) << loaded.message();
        if (loaded->lazy_source) loaded->lazy_source->wait_for_copy();
        TypedSheet sheet;
        sheet.table.load_dataset(std::make_shared<Dataset>(std::move(*loaded)));
        drain(*sheet.queue, sheet.table);
        ASSERT_EQ(sheet.table.is_data_view(), data_view);
        auto info = [&](const std::vector<uint64_t>& columns) {
            return data_view ? profile_columns_in_duckdb(sheet.table, columns)
                             : profile_columns_in_memory(sheet.table, columns);
        };
        const QuickInfo words = info({0, 1});
        const auto* table = section<QuickInfoSection::Contingency>(words);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->table, want);
        const QuickInfo groups = info({2, 0});
        const auto* by = section<QuickInfoSection::GroupBy>(groups);
        ASSERT_TRUE(by);
        std::vector<std::string> labels;
        for (const GroupStats& g : by->groups) labels.push_back(g.label);
        EXPECT_EQ(labels, want_groups);
    }
    std::filesystem::remove_all(dir);
}

// A CSV file opened as a Data View whose number column holds one word past
// the 200 values that decide its kind: DuckDB reads the column as text, the
// profile calls it int, and its sections are computed from its numbers,
// the word left out as the in-memory sections leave it out.
TEST(DuckdbProfile, AWordPastTheKindSampleLeavesTheSectionsTheirNumbers) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / fmt::format("vantorix-quick-info-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "measured.csv";
    {
        std::ofstream out(path);
        out << "x,y,g\n";
        for (int i = 1; i <= 300; ++i) {
            out << (i == 250 ? std::string("NA") : std::to_string(i)) << "," << (i * 7) % 31 + i / 10 << ","
                << (i % 2 == 0 ? "a" : "b") << "\n";
        }
    }
    auto loaded = load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(loaded->lazy_source);
    loaded->lazy_source->wait_for_copy();
    TypedSheet sheet;
    sheet.table.load_dataset(std::make_shared<Dataset>(std::move(*loaded)));
    drain(*sheet.queue, sheet.table);

    struct Case {
        std::vector<uint64_t> columns;
        std::vector<std::string> lines;  // each found in the report
    };
    const Case cases[] = {
        {{0, 1},
         {"## x (int)", "- Pearson: 0.695 · Spearman: 0.686 · n: 299\n", "| x | — | 0.69 | \n", "| y | 0.70 | — | \n"}},
        {{0, 2}, {"## x by g", "\n| b | 150 | 1.000 | ", " | 299.000 |\n| a | 149 | 2.000 | ", " | 300.000 |\n\n"}},
    };
    for (const Case& c : cases) {
        const std::string report = quick_info_report(profile_columns_in_duckdb(sheet.table, c.columns));
        for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    std::filesystem::remove_all(dir);
}

// A DOUBLE column holds a NaN and an infinity past the values that decide
// its kind: its summary is that of its finite numbers, as in memory, not
// a NaN mean and maximum.
TEST(DuckdbProfile, NaNAndInfinityLeaveTheSummaryItsFiniteNumbers) {
    DataView dv("CREATE TABLE src AS SELECT CASE WHEN i = 250 THEN 'NaN'::DOUBLE WHEN i = 260 THEN 'inf'::DOUBLE "
                "ELSE i END AS v FROM range(1, 301) t(i)",
                {"v"}, 300);
    const ColumnQuickInfo c = dv.info({0}).columns.at(0);
    EXPECT_EQ(c.dtype, profile::ColumnKind::Float);
    ASSERT_TRUE(c.numeric.has_value());
    EXPECT_EQ(c.numeric->min, 1.0);
    EXPECT_EQ(c.numeric->max, 300.0);
    EXPECT_NEAR(c.numeric->mean, 149.7986577181208, 1e-9);
    EXPECT_NEAR(c.numeric->stddev, 86.61105285300884, 1e-9);
    for (double q : {c.numeric->q01, c.numeric->q25, c.numeric->q50, c.numeric->q75, c.numeric->q99}) {
        EXPECT_TRUE(q >= 1.0 && q <= 300.0) << q;
    }
}

TEST(DuckdbProfile, WithoutASourceNothingIsProfiled) {
    TypedSheet plain;
    const QuickInfo info = profile_columns_in_duckdb(plain.table, {0, 1});
    EXPECT_TRUE(info.columns.empty());
    EXPECT_TRUE(info.sections.empty());
}

TEST(DuckdbProfile, GoldenReportOfASmallTable) {
    DataView dv("CREATE TABLE src (city VARCHAR, price DOUBLE, qty BIGINT); INSERT INTO src VALUES "
                "('Oslo', 10, 3), ('Bergen', 12.5, 4), ('Oslo', 9, 2), ('Oslo', 11, 5), ('Tromsø', 30, 1), "
                "('Bergen', 12.5, 4)",
                {"city", "price", "qty"}, 6);
    QuickInfo info = dv.info({0, 1, 2});
    info.generated_at = kNoon;
    // DuckDB's approximate quantiles differ from the interpolated ones.
    EXPECT_EQ(quick_info_report(info),
              "# Quick info\n\n"
              "_Generated 2024-03-05 12:00 UTC · 6 rows · 3 columns_\n\n"
              "## Correlation matrix\n\n"
              "Lower triangle = Pearson · upper triangle = Spearman\n\n"
              "| | price | qty | \n"
              "|---|---|---|\n"
              "| price | — | -0.06 | \n"
              "| qty | -0.62 | — | \n"
              "\n_Skipped 1 non-numeric: city_\n\n"
              "## city (string)\n\n"
              "- rows: 6 · null: 0 · distinct: 3\n"
              "- top:\n"
              "  - `Oslo` (3)\n  - `Bergen` (2)\n  - `Tromsø` (1)\n"
              "- ℹ Quantiles are approximate (DuckDB approx_quantile)\n\n"
              "## price (float)\n\n"
              "- rows: 6 · null: 0 · distinct: 5\n"
              "- min: 9.000 · max: 30.000 · mean: 14.167 · stddev: 7.878\n"
              "- p25: 10.000 · p50: 11.750 · p75: 12.500 · p95: 30.000\n"
              "- ℹ Quantiles are approximate (DuckDB approx_quantile)\n\n"
              "## qty (int)\n\n"
              "- rows: 6 · null: 0 · distinct: 5\n"
              "- min: 1.000 · max: 5.000 · mean: 3.167 · stddev: 1.472\n"
              "- p25: 2.000 · p50: 3.500 · p75: 4.000 · p95: 5.000\n"
              "- ℹ Quantiles are approximate (DuckDB approx_quantile)\n\n");
}

TEST(DataViewDates, MinAndMaxOfADateColumnAreItsFirstAndLastDate) {
    auto source = source_of("CREATE TABLE src (d DATE, ts TIMESTAMP); INSERT INTO src VALUES "
                            "(DATE '2024-03-05', TIMESTAMP '2024-01-01 08:00:00'), "
                            "(DATE '2023-12-31', TIMESTAMP '2024-06-30 23:59:59'), (NULL, NULL)",
                            {"d", "ts"}, 3);
    EXPECT_EQ(aggregate_column(*source, ColumnAggregate::Min, 0, 0, kSpanToEnd), "2023-12-31");
    EXPECT_EQ(aggregate_column(*source, ColumnAggregate::Max, 0, 0, kSpanToEnd), "2024-03-05");
    EXPECT_EQ(aggregate_column(*source, ColumnAggregate::Max, 1, 0, kSpanToEnd), "2024-06-30T23:59:59Z");

    TypedSheet sheet;
    load(sheet.table, source);
    ASSERT_FALSE(enter_cell_text(sheet.table, 1, 4, "=MIN(A:A)"));
    ASSERT_FALSE(enter_cell_text(sheet.table, 2, 4, "=MAX(A:A)"));
    drain(*sheet.queue, sheet.table);
    auto shown = [&](uint64_t row) {
        const auto it = sheet.table.content.cell_values->find(Cell{row, 4});
        return it == sheet.table.content.cell_values->end()
                   ? std::string("<none>")
                   : it->second.display(*sheet.table.content.formula_result_strings);
    };
    EXPECT_EQ(shown(1), "2023-12-31");
    EXPECT_EQ(shown(2), "2024-03-05");
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// The mean and the sample standard deviation of a column, the same in a
// Spreadsheet and in a Data View of the same texts, to the last digit, at
// every magnitude. References: exact rational arithmetic over the doubles
// the texts read as, rounded once (python3 fractions and decimal).
TEST(QuickInfoBothModes, MeanAndDeviationToTheLastDigitAtEveryMagnitude) {
    const struct {
        std::vector<std::string> texts;
        double mean;
        double stddev;
    } cases[] = {
        // The rounding of the mean once cost the deviation its last digits
        // (0.0999999642372309 in memory, 0.0999999195 and a mean of
        // 1000000000.2000002 in a Data View).
        {{"1000000000.1", "1000000000.2", "1000000000.3"}, 1000000000.2, 0.09999996423721906},
        {{"123456789.123", "123456789.456", "123456789.789", "123456790.012"}, 123456789.595, 0.38885730070902946},
        // The squares of the deviations underflowed to 0: a deviation of 0
        // and the note "Constant column (stddev = 0)".
        {{"1e-300", "2e-300", "3e-300"}, 2e-300, 1.0000000000000002e-300},
        {{"1e-160", "2e-160", "4e-160"}, 2.3333333333333332e-160, 1.5275252316519466e-160},
        {{"1e200", "3e200", "4e200"}, 2.6666666666666667e+200, 1.5275252316519467e+200},
        {{"-1e300", "1e300"}, 0.0, 1.4142135623730952e+300},
        {{"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1"}, 0.1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.front());
        std::string values;
        for (const std::string& v : c.texts) values += (values.empty() ? "('" : ", ('") + v + "')";
        DataView dv("CREATE TABLE src (v VARCHAR); INSERT INTO src VALUES " + values, {"v"}, c.texts.size());
        TypedSheet sheet;
        std::vector<std::string> column = {"v"};
        column.insert(column.end(), c.texts.begin(), c.texts.end());
        sheet.column('A', column);
        const ColumnQuickInfo in_view = dv.info({0}).columns[0];
        const ColumnQuickInfo in_memory = profile_columns_in_memory(sheet.table, {0}).columns[0];
        for (const ColumnQuickInfo* got : {&in_view, &in_memory}) {
            ASSERT_TRUE(got->numeric.has_value());
            EXPECT_EQ(got->numeric->mean, c.mean);
            EXPECT_EQ(got->numeric->stddev, c.stddev);
            const auto notes = note_texts(*got);
            const bool constant =
                std::find(notes.begin(), notes.end(), "Constant column (stddev = 0)") != notes.end();
            EXPECT_EQ(constant, c.stddev == 0.0);
        }
    }
}

// A scatter of numbers near 1e-300 or 1e200 has the coefficient of the same
// numbers near 1 (0.973035471890234, exact arithmetic), in both modes: the
// squares of the deviations underflowed or overflowed and left it undefined,
// and the matrix cell absent.
TEST(QuickInfoBothModes, ScatterOfTinyAndHugeNumbersHasItsCoefficient) {
    const std::vector<std::string> x = {"1", "2", "3", "5"}, y = {"2", "4", "7", "9"};
    for (const char* exponent : {"e-300", "e200", ""}) {
        SCOPED_TRACE(exponent);
        std::string values;
        TypedSheet sheet;
        std::vector<std::string> xs = {"x"}, ys = {"y"};
        for (size_t i = 0; i < x.size(); ++i) {
            values += fmt::format("{}('{}{}', '{}{}')", i ? ", " : "", x[i], exponent, y[i], exponent);
            xs.push_back(x[i] + exponent);
            ys.push_back(y[i] + exponent);
        }
        sheet.column('A', xs);
        sheet.column('B', ys);
        DataView dv("CREATE TABLE src (x VARCHAR, y VARCHAR); INSERT INTO src VALUES " + values, {"x", "y"}, x.size());
        for (const QuickInfo& info : {dv.info({0, 1}), profile_columns_in_memory(sheet.table, {0, 1})}) {
            const auto* scatter = section<QuickInfoSection::Scatter>(info);
            ASSERT_NE(scatter, nullptr);
            EXPECT_NEAR(scatter->pearson, 0.973035471890234, 1e-15);
            const auto* matrix = section<QuickInfoSection::CorrelationMatrix>(info);
            ASSERT_NE(matrix, nullptr);
            ASSERT_TRUE(matrix->pearson[1][0].has_value());
            EXPECT_NEAR(*matrix->pearson[1][0], 0.973035471890234, 1e-15);
        }
    }
}

// The group statistics of a Data View give each group's mean and deviation
// as a Spreadsheet of the same texts does, to the last digit (exact
// arithmetic as references): DuckDB's AVG and STDDEV_SAMP gave the group a
// the mean 1000000000.2000002 and the deviation 0.0999999195, and the group
// b of numbers near 1e-300 a deviation of 0.
TEST(QuickInfoBothModes, GroupMeansAndDeviationsToTheLastDigit) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"1000000000.1", "a"}, {"1000000000.2", "a"}, {"1000000000.3", "a"}, {"1e-300", "it's"},
        {"2e-300", "it's"},    {"3e-300", "it's"},    {"0.1", "c"},          {"0.1", "c"}};
    std::string values;
    TypedSheet sheet;
    std::vector<std::string> v = {"v"}, g = {"g"};
    for (const auto& [number, group] : rows) {
        values += fmt::format("{}('{}', '{}')", values.empty() ? "" : ", ", number,
                              group == "it's" ? std::string("it''s") : group);
        v.push_back(number);
        g.push_back(group);
    }
    sheet.column('A', v);
    sheet.column('B', g);
    DataView dv("CREATE TABLE src (v VARCHAR, g VARCHAR); INSERT INTO src VALUES " + values, {"v", "g"}, rows.size());
    const struct {
        const char* label;
        double mean;
        double stddev;
    } expected[] = {{"a", 1000000000.2, 0.09999996423721906}, {"it's", 2e-300, 1.0000000000000002e-300}, {"c", 0.1, 0.0}};
    for (const QuickInfo& info : {dv.info({0, 1}), profile_columns_in_memory(sheet.table, {0, 1})}) {
        const auto* groups = section<QuickInfoSection::GroupBy>(info);
        ASSERT_NE(groups, nullptr);
        ASSERT_EQ(groups->groups.size(), 3u);
        for (const auto& want : expected) {
            SCOPED_TRACE(want.label);
            const auto it = std::find_if(groups->groups.begin(), groups->groups.end(),
                                         [&](const GroupStats& s) { return s.label == want.label; });
            ASSERT_NE(it, groups->groups.end());
            EXPECT_EQ(it->mean, want.mean);
            EXPECT_EQ(it->stddev, want.stddev);
        }
    }
}

}  // namespace
}  // namespace datatable
