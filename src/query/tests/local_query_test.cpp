// Local queries over the sheet views, through the window's own query path:
// views named after the tabs, their registration and clean-up, and the
// texts of every column type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "datatable/editing/commit.h"
#include "src/query/local_query.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// Fixture for queries that see real files as well as typed cells. File tabs are built through the
// app's own loader and SQL goes through run(), so a test changes tabs first and then queries to
// see what the views have become.
class LocalQuery : public testing::AppFixture {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of one another's files.
        // Tests in one process share the path, which is why it is emptied here as well as in
        // TearDown: names such as a.csv are used by several tests with different contents.
        dir_ = fs::temp_directory_path() / ("vx-local-query-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps the bytes exactly as given, without newline translation. The stream is a
    // temporary, so it is flushed and closed at the end of its statement and the returned path can
    // be read at once.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // DuckDB itself writes the file, through the window's connection. The select text is pasted
    // between parentheses, so it must be one query without a trailing semicolon, while the path is
    // quoted as a literal. COPY leaves no table or view behind, so view_names() is not affected.
    fs::path parquet(const std::string& name, const std::string& select) {
        const fs::path p = dir_ / name;
        QueryConnection& c = *state().query.query_conn;
        EXPECT_TRUE(c.connection.execute("COPY (" + select + ") TO " + platform::duck::quote_literal(p.string()) +
                                         " (FORMAT PARQUET)"));
        return p;
    }
    // A new sheet tab named `name` over `file`, loaded as a Data View.
    uint64_t open_file_tab(const std::string& name, const fs::path& file) {
        // The new tab is taken to be the last one of the first pane, which is how it is found
        // below through tabs.back().
        add_sheet();
        auto loaded = datatable::load_file(file, 0);
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.message());
        // The id is copied out because the tab reference is good only inside the callback. Tests
        // need it later as the key into sheet_views and as the suffix of a repeated view name.
        uint64_t id = 0;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            Tab& t = a.workspace.panes[0].tabs.back();
            t.name = name;
            id = t.id;
            auto ds = std::make_shared<datatable::Dataset>(std::move(*loaded));
            t.sheet()->update(cx.app(), [&](DataTable& s, ui::Context<DataTable>&) { s.load_dataset(ds); });
        });
        return id;
    }
    // Besides running the SQL, this call brings the views into line with the tabs as they are now,
    // so names, edits and closed tabs take effect here and not when the tab changes.
    platform::Result<QueryResult> run(const std::string& sql) {
        return with([&](VantorApp& a, ui::Context<VantorApp>&) { return a.run_local_query(sql); });
    }
    // Asks the connection directly instead of going through run(), so looking at the catalogue
    // does not itself update the views, and a stale one can be observed. Tables are listed too, so
    // a leftover table would show up beside the views. The final ORDER BY sorts the whole union. A
    // failed catalogue query gives an empty list.
    std::vector<std::string> view_names() {
        auto r = state().query.query_conn->connection.query(
            "SELECT view_name FROM duckdb_views() WHERE NOT internal UNION ALL "
            "SELECT table_name FROM duckdb_tables() WHERE NOT internal ORDER BY 1");
        std::vector<std::string> out;
        for (uint64_t i = 0; r && i < r->row_count(); ++i) out.push_back(*r->text(0, i));
        return out;
    }

    fs::path dir_;
};

// An in-memory sheet is a view of its cells' values under its tab's name:
// columns of numbers are numbers, a formula gives what it computed, and the
// view follows the sheet's edits.
TEST_F(LocalQuery, AnInMemorySheetIsAViewOfItsCells) {
    // Enters one cell and then drains the dispatcher, so that pending work, such as computing a
    // formula, is done before the next query. enter_cell_text gives a false value when the text
    // was accepted, hence EXPECT_FALSE.
    auto put = [&](uint64_t row, uint64_t col, const char* text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.panes[0].tabs[0].sheet()->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            });
        });
        dispatcher->run_until_parked();
    };
    auto r = run("SELECT 42");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->rows, (std::vector<std::vector<std::string>>{{"42"}}));
    // The query above names no sheet, yet the sheet's view is registered: views follow the open
    // tabs, not the names found in the SQL.
    EXPECT_EQ(view_names(), (std::vector<std::string>{"Sheet 1"}));
    put(0, 0, "2");
    put(1, 0, "3.5");
    put(2, 0, "=A1*10");
    put(0, 1, "north");
    // Column A holds 2, 3.5 and the computed 20, so the sum is 25.5 over three rows. B is filled
    // in the first row alone, and count(B) giving 1 shows that empty cells are NULL, not empty
    // text. The single fraction makes the whole column DOUBLE.
    auto sums = run("SELECT sum(A), count(*), count(B), any_value(typeof(A)) FROM \"Sheet 1\"");
    ASSERT_TRUE(sums) << sums.message();
    EXPECT_EQ(sums->rows, (std::vector<std::vector<std::string>>{{"25.5", "3", "1", "DOUBLE"}}));
    // Replacing 3.5 by 4 leaves 2, 4 and 20, all whole, so the sum is 26 and the column turns into
    // BIGINT. The column type has to be worked out again after an edit, not just the values.
    put(1, 0, "4");
    auto whole = run("SELECT sum(A), any_value(typeof(A)) FROM \"Sheet 1\"");
    ASSERT_TRUE(whole) << whole.message();
    EXPECT_EQ(whole->rows, (std::vector<std::vector<std::string>>{{"26", "BIGINT"}})) << "after an edit";
}

// SQL over a typed sheet reads the numbers the cells hold, a formula's
// result too (its shown text has twelve digits): the result is what DuckDB
// gives over the same values.
TEST_F(LocalQuery, AnInMemorySheetsNumbersKeepEveryDigit) {
    const char* typed[] = {"0.1234567890123456", "1234567.891234567", "=A1+A2", "-98765.4321098765"};
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs[0].sheet()->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < std::size(typed); ++r) EXPECT_FALSE(datatable::enter_cell_text(t, r, 0, typed[r]));
        });
    });
    dispatcher->run_until_parked();
    // The numbers are quoted and cast because a bare literal with a decimal point is a DECIMAL in
    // DuckDB. The third value repeats the addition of the sheet's formula on doubles, so both
    // sides should hold the same bits.
    const std::string same =
        "(VALUES ('0.1234567890123456'::DOUBLE), ('1234567.891234567'::DOUBLE), "
        "('0.1234567890123456'::DOUBLE + '1234567.891234567'::DOUBLE), ('-98765.4321098765'::DOUBLE)) v(A)";
    // Both selects go through the same path to text, so a difference in the rows can come only
    // from the values that the sheet handed over.
    for (const char* select : {"SELECT A FROM ", "SELECT sum(A), min(A), max(A) FROM "}) {
        auto got = run(select + std::string("\"Sheet 1\""));
        ASSERT_TRUE(got) << got.message();
        auto want = run(select + same);
        ASSERT_TRUE(want) << want.message();
        EXPECT_EQ(got->rows, want->rows) << select;
    }
    // The comparison above would also pass if both sides were rounded alike on the way to text, so
    // two values are checked against the digits that were typed.
    auto got = run("SELECT A FROM \"Sheet 1\"");
    ASSERT_TRUE(got && got->rows.size() == 4u);
    EXPECT_EQ(got->rows[0][0], "0.1234567890123456");
    EXPECT_EQ(got->rows[1][0], "1234567.891234567");
}

TEST_F(LocalQuery, ColumnTypesComeBackAsExactTexts) {
    // Many cases sit at the edge of a type. 16777217 is one past 2^24 and has no exact FLOAT, so
    // it comes back as 16777216. The lowest BIGINT is reached by subtraction because
    // 9223372036854775808 does not fit that type before the sign is applied. NULL gives the same
    // empty text as an empty string, so the rows alone cannot tell the two apart.
    const struct {
        const char* sql;
        const char* text;
    } cases[] = {
        {"SELECT AVG(x) FROM (VALUES (1), (2)) t(x)", "1.5"},
        {"SELECT 2.0::DOUBLE", "2"},
        {"SELECT 1e21::DOUBLE", "1000000000000000000000"},
        {"SELECT 0.1::DOUBLE", "0.1"},
        {"SELECT 'nan'::DOUBLE", "NaN"},
        {"SELECT '-inf'::DOUBLE", "-inf"},
        // A FLOAT (a Parquet file's float32 column) as its own shortest
        // text, as the sheet over the same file shows it.
        {"SELECT 0.1::FLOAT", "0.1"},
        {"SELECT 16777217::FLOAT", "16777216"},
        {"SELECT 'inf'::FLOAT", "inf"},
        {"SELECT 1.25", "1.25"},
        {"SELECT -7.5::DECIMAL(4,1)", "-7.5"},
        {"SELECT 170141183460469231731687303715884105727::HUGEINT", "170141183460469231731687303715884105727"},
        {"SELECT 18446744073709551615::UBIGINT", "18446744073709551615"},
        {"SELECT (-9223372036854775807)::BIGINT - 1", "-9223372036854775808"},
        {"SELECT 200::UTINYINT", "200"},
        {"SELECT DATE '2024-01-02'", "2024-01-02"},
        {"SELECT DATE '1970-01-02'", "1970-01-02"},
        {"SELECT TIME '13:04:05'", "13:04:05"},
        {"SELECT TIMESTAMP '2024-01-02 03:04:05'", "2024-01-02 03:04:05"},
        {"SELECT INTERVAL 3 DAY", "3 days"},
        {"SELECT true", "true"},
        {"SELECT false", "false"},
        {"SELECT NULL::INTEGER", ""},
        {"SELECT 'abc'::BLOB", "abc"},
        {"SELECT 'it''s'", "it's"},
        {"SELECT [1, 2]", "[1, 2]"},
    };
    for (const auto& c : cases) {
        auto r = run(c.sql);
        // These assertions guard the row access below, and the first one to fail ends the test,
        // leaving the later cases unrun.
        ASSERT_TRUE(r) << c.sql << ": " << r.message();
        ASSERT_EQ(r->rows.size(), 1u) << c.sql;
        EXPECT_EQ(r->rows[0].at(0), c.text) << c.sql;
    }
}

TEST_F(LocalQuery, StatementTextsAndTheirFailures) {
    // The prefix of a message tells which step refused the text. CREATE TABLE prepares well but
    // cannot be described, and SELECT $1 gets as far as executing the DESCRIBE, where its
    // parameter has no value. The case ending in a line comment matters because anything added
    // after it on the same line would become part of the comment.
    const struct {
        const char* sql;
        bool ok;
        const char* starts;
    } cases[] = {
        {"SELECT 1;", true, ""},
        {"  SELECT 1 ;; ", true, ""},
        {"SELECT 42 -- answer", true, ""},
        {"SELECT 1 /* c */", true, ""},
        {"SELECT 1; SELECT 2", false, "Query prepare failed: "},
        {"SELEC 1", false, "Query prepare failed: "},
        {"SELECT * FROM no_such_table", false, "Query prepare failed: "},
        {"CREATE TABLE t (x INT)", false, "DESCRIBE failed: "},
        {"SELECT $1", false, "DESCRIBE execution failed: "},
    };
    for (const auto& c : cases) {
        auto r = run(c.sql);
        EXPECT_EQ(r.ok(), c.ok) << c.sql << (r ? "" : ": " + r.message());
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The same idiom is used in the tests below.
        if (!r) EXPECT_EQ(r.message().rfind(c.starts, 0), 0u) << c.sql << ": " << r.message();
    }
    // One run of trailing semicolons is removed, with the blanks around it. In the second text a
    // blank separates the two semicolons, so just the last one goes.
    EXPECT_EQ(statement_text("  SELECT 1 ;; "), "SELECT 1");
    EXPECT_EQ(statement_text("SELECT 1; ;"), "SELECT 1;");
    // With no rows to look at, the column names must still arrive, so that an empty result keeps
    // its header.
    auto zero = run("SELECT 1 AS a, 'x' AS b WHERE false");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(zero->rows.empty());
    // This statement prepares and describes without trouble and fails only when it runs, which
    // covers the execution step that the table above does not reach.
    auto runtime = run("SELECT error('boom')");
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.message().rfind("Query execution failed: ", 0), 0u) << runtime.message();
}

TEST_F(LocalQuery, DataFileSheetsAreViewsNamedAfterTheirTabs) {
    const fs::path csv = write("people.csv", "name,age,code\nann,7,007\nbob,12,012\n");
    const fs::path pq = parquet("nums.parquet", "SELECT 1.5::DOUBLE AS x, 3 AS n");
    open_file_tab("People", csv);
    open_file_tab("Nums", pq);

    auto people = run("SELECT * FROM People ORDER BY name");
    ASSERT_TRUE(people) << people.message();
    EXPECT_EQ(people->columns, (std::vector<std::string>{"name", "age", "code"}));
    EXPECT_EQ(people->rows, (std::vector<std::vector<std::string>>{{"ann", "7", "007"}, {"bob", "12", "012"}}))
        << "a CSV column keeps the type the reader found (codes with leading zeros stay text)";
    // As text, an age of 7 looks the same whether it is a number or a string. The average, (7 +
    // 12) / 2 = 9.5, shows that the column is numeric.
    auto mean = run("SELECT avg(age) FROM People");
    ASSERT_TRUE(mean) << mean.message();
    EXPECT_EQ(mean->rows, (std::vector<std::vector<std::string>>{{"9.5"}}));
    auto nums = run("SELECT x * 2, n + 1 FROM Nums");
    ASSERT_TRUE(nums) << nums.message();
    EXPECT_EQ(nums->rows, (std::vector<std::vector<std::string>>{{"3", "4"}}));
    EXPECT_EQ(view_names(), (std::vector<std::string>{"Nums", "People", "Sheet 1"}));

    // A repeated query creates nothing new.
    const SheetViews before = state().sql.sheet_views;
    ASSERT_TRUE(run("SELECT 1"));
    // The earlier state was copied by value, so this compares two separate maps. Three sheets are
    // registered at this point, and the query between them touches none.
    EXPECT_EQ(state().sql.sheet_views, before);
}

// A query over a CSV sheet reads the lines the sheet shows: one that begins
// with "#" and the text after a "#" inside a field are data, not comments.
TEST_F(LocalQuery, ACsvSheetsLinesWithHashesAreQueried) {
    // The value "#2" keeps the id column from being numeric, so the other ids are compared as text
    // too.
    open_file_tab("Issues", write("issues.csv", "id,title\n1,Crash on save\n#2,Slow open\n3,Typo #4\n"));
    auto all = run("SELECT id, title FROM Issues");
    ASSERT_TRUE(all) << all.message();
    EXPECT_EQ(all->rows,
              (std::vector<std::vector<std::string>>{{"1", "Crash on save"}, {"#2", "Slow open"}, {"3", "Typo #4"}}));
}

// Each file holds a different single number, so a view bound to the wrong file shows up in the
// result. The apostrophe in it's.csv tests quoting inside a SQL literal, and UP.PARQUET tests an
// extension in capitals.
TEST_F(LocalQuery, SameNamesQuotesAndOddPaths) {
    const uint64_t first = open_file_tab("Sales", write("a.csv", "v\n1\n"));
    const uint64_t second = open_file_tab("Sales", write("b.csv", "v\n2\n"));
    open_file_tab("Say \"hi\"", write("it's.csv", "v\n3\n"));
    open_file_tab("Upper", parquet("UP.PARQUET", "SELECT 5 AS v"));
    // The first holder keeps the plain name; the later one gets two underscores and its id, here
    // 7.
    EXPECT_EQ(sheet_view_names({{"Sales", "a", 3}, {"Sales", "b", 7}}), (std::vector<std::string>{"Sales", "Sales__7"}));

    const std::string second_view = "Sales__" + std::to_string(second);
    auto r = run("SELECT (SELECT v FROM Sales), (SELECT v FROM " + second_view +
                 "), (SELECT v FROM \"Say \"\"hi\"\"\")"
                 ", (SELECT v FROM Upper)");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->rows, (std::vector<std::vector<std::string>>{{"1", "2", "3", "5"}}));
    EXPECT_EQ(state().sql.sheet_views.at(first).view_name, "Sales");
    EXPECT_NE(view_source_query(dir_ / "it's.csv").find("it''s.csv"), std::string::npos);
    // A file named just ".csv" has no extension according to std::filesystem, so this is the case
    // of an unknown extension, and it must still be read as CSV.
    EXPECT_NE(view_source_query(dir_ / ".csv").find("read_csv_auto"), std::string::npos);
    EXPECT_NE(view_source_query(dir_ / "x.JSONL").find("newline_delimited"), std::string::npos);
}

// SQL names are the same whatever their case: tabs whose names differ only
// in case are two views (the later one named as a repeated name is), so
// neither reads the other's rows nor stops every query from running.
TEST_F(LocalQuery, TabNamesThatDifferOnlyInCaseAreTwoViews) {
    const uint64_t first = open_file_tab("Sales", write("a.csv", "v\n1\n"));
    const uint64_t second = open_file_tab("sales", write("b.csv", "v\n2\n"));
    const std::string second_view = "sales__" + std::to_string(second);
    auto r = run("SELECT (SELECT v FROM Sales), (SELECT v FROM " + second_view + ")");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->rows, (std::vector<std::vector<std::string>>{{"1", "2"}}));
    EXPECT_EQ(sheet_view_names({{"Sales", "a", 3}, {"SALES", "b", 7}}), (std::vector<std::string>{"Sales", "SALES__7"}));

    // The empty in-memory sheet before them, renamed like them, takes the
    // name; both files keep their rows.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].name = "SALES"; });
    // The renamed tab stands first, so it takes the plain name and both file tabs move to names
    // with their ids, including the one that held "Sales" until now. The count of 0 shows that
    // "sales" is the empty sheet, and the aggregate still gives one row to carry the two
    // subqueries.
    auto after = run("SELECT count(*), (SELECT v FROM Sales__" + std::to_string(first) + "), (SELECT v FROM " +
                     second_view + ") FROM sales");
    ASSERT_TRUE(after) << after.message();
    EXPECT_EQ(after->rows, (std::vector<std::vector<std::string>>{{"0", "1", "2"}}));
}

// Typed sheets whose names differ only in case: when their order changes,
// the one that loses the plain name is queried under its repeated name at
// once, with its own rows.
TEST_F(LocalQuery, ReorderedTypedSheetsOfOneNameKeepTheirRows) {
    add_sheet();
    add_sheet();
    uint64_t upper = 0, lower_id = 0;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        std::vector<Tab>& tabs = a.workspace.panes[0].tabs;
        tabs[1].name = "Sales";
        tabs[2].name = "sales";
        upper = tabs[1].id;
        lower_id = tabs[2].id;
        // The first entry is padding, so that the index of a text matches the index of its tab.
        const char* texts[] = {"", "1", "2"};
        for (size_t i = 1; i < 3; ++i)
            tabs[i].sheet()->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, texts[i]));
            });
    });
    dispatcher->run_until_parked();
    auto before = run("SELECT (SELECT A FROM Sales), (SELECT A FROM sales__" + std::to_string(lower_id) + ")");
    ASSERT_TRUE(before) << before.message();
    EXPECT_EQ(before->rows, (std::vector<std::vector<std::string>>{{"1", "2"}}));

    // Swapping moves whole tabs, ids included, so upper still belongs to the sheet holding 1. No
    // cell changes between the two queries: the order alone must cause the views to be renamed.
    with([](VantorApp& a, ui::Context<VantorApp>&) { std::swap(a.workspace.panes[0].tabs[1], a.workspace.panes[0].tabs[2]); });
    auto after = run("SELECT (SELECT A FROM sales), (SELECT A FROM Sales__" + std::to_string(upper) + ")");
    ASSERT_TRUE(after) << after.message();
    EXPECT_EQ(after->rows, (std::vector<std::vector<std::string>>{{"2", "1"}}));
}

TEST_F(LocalQuery, RenamedAndClosedTabsLoseTheirViews) {
    const uint64_t id = open_file_tab("Old", write("a.csv", "v\n1\n"));
    ASSERT_TRUE(run("SELECT * FROM Old"));
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs.back().name = "New"; });
    // The query first updates the views, so the old name is already gone when the SQL is prepared.
    auto old_name = run("SELECT * FROM Old");
    ASSERT_FALSE(old_name);
    EXPECT_EQ(old_name.message().rfind("Query prepare failed: ", 0), 0u);
    EXPECT_EQ(view_names(), (std::vector<std::string>{"New", "Sheet 1"}));
    // The entry is kept under the tab's id, so a rename changes its view name and not its key.
    EXPECT_EQ(state().sql.sheet_views.at(id).view_name, "New");

    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, a.workspace.panes[0].tabs.size() - 1, cx); });
    EXPECT_EQ(view_names(), (std::vector<std::string>{"New", "Sheet 1"})) << "closing does not drop at once";
    // Any query will do here, since it is the update before the SQL that drops the closed tab's
    // view and its entry.
    ASSERT_TRUE(run("SELECT 1"));
    EXPECT_EQ(view_names(), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_FALSE(state().sql.sheet_views.count(id));
}

TEST_F(LocalQuery, AViewThatCannotBeCreatedNamesItself) {
    open_file_tab("Good", write("g.csv", "v\n1\n"));
    const fs::path gone = write("gone.csv", "v\n1\n");
    open_file_tab("Gone", gone);
    // The file is deleted after the sheet has loaded it but before the first query, so the sheet
    // is open while its view has yet to be created.
    fs::remove(gone);
    // A query over the other sheets still runs; one that names the sheet
    // whose file is gone says so.
    auto r = run("SELECT * FROM Good");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->rows, (std::vector<std::vector<std::string>>{{"1"}}));
    // The SQL uses lower case while the message quotes the tab's own "Gone", so the failed view is
    // matched without regard to case.
    auto named = run("SELECT * FROM gone");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.message().rfind("Failed to register view 'Gone': ", 0), 0u) << named.message();
    // The length is given because a plain C string would end at the NUL and leave the ordinary
    // name "a". The file exists, so the name is the one thing to refuse.
    std::vector<SheetSource> nul{{std::string("a\0b", 3), dir_ / "g.csv", 99}};
    SheetViews views;
    // Called directly with a map of its own, so the window's record of views is left alone and the
    // check below can show that a refused source adds no entry.
    auto refused = sync_sheet_views(*state().query.query_conn, nul, views);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find("NUL"), std::string::npos);
    EXPECT_TRUE(views.empty());
}

}  // namespace
}  // namespace vantorix
