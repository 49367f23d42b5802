// SQL of the assistant over copies of sheets (stat_run_sql), its reply
// forms, and the sheet and column reader of the computing tools; the tool
// cases are called through libcurl against the window's running server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "datatable/dataset/duck_exec.h"
#include "src/assistant/sheet_sql.h"
#include "src/assistant/tool_sheet.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

class AssistantSql : public AssistantFixture {
protected:
    void SetUp() override { start_server(); }

    // The reply object of a call that succeeded.
    json::Value sql(const std::string& arguments) {
        ToolAnswer a = call("stat_run_sql", arguments);
        EXPECT_FALSE(a.error) << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    std::string body(const std::string& arguments) {
        json::Value v = sql(arguments);
        return v.find("body") ? v.find("body")->as_string() : std::string();
    }
    std::string sql_error(const std::string& arguments) {
        ToolAnswer a = call("stat_run_sql", arguments);
        EXPECT_TRUE(a.error) << arguments << ": " << a.text;
        return a.text;
    }
    size_t tab_count() const {
        size_t n = 0;
        for (const Pane& p : state().workspace.panes) n += p.tabs.size();
        return n;
    }
    void rename(size_t index, const std::string& name) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            Tab& tab = a.workspace.panes[0].tabs.at(index);
            tab.name = name;
            a.workspace.tab_names.insert(name, tab.id);
        });
    }
    // A sheet loaded from data rows under a header, made the active tab.
    void add_rows_sheet(const std::string& name, std::vector<std::string> header,
                        std::vector<std::vector<std::string>> rows) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet(name, header, rows, cx); });
        dispatcher->run_until_parked();
    }
    // The Sales sheet: region and amount over a header row.
    void sales() {
        add_rows_sheet("Sales", {"region", "amount"}, {{"north", "10"}, {"south", "5"}, {"north", "2.5"}, {"east", ""}});
    }
};

std::shared_ptr<const datatable::Dataset> acp_sql_test_numbered_view(uint64_t n, const std::string& relation = "VIEW") {
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    EXPECT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE " + relation + " data AS SELECT range AS i, range * 2 AS j FROM range(1, " +
                                                    std::to_string(n + 1) + ")")
                    .ok());
    std::vector<std::string> names = {"i", "j"};
    auto source = std::make_shared<datatable::LazySource>(
        "SELECT CAST(i AS VARCHAR) AS i, CAST(j AS VARCHAR) AS j FROM data", names, std::move(*session), n, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f};
    d.total_rows = n + 1;
    d.lazy_source = source;
    d.data_view = true;
    return std::make_shared<const datatable::Dataset>(std::move(d));
}

// ---- the scratch database

TEST_F(AssistantSql, ActiveSheetAloneWithoutNames) {
    rename(0, "Other");
    type(active_sheet(), {{"A1", "x"}});
    sales();
    json::Value v = sql(R"({"sql":"SELECT region, SUM(CAST(amount AS DOUBLE)) AS total FROM Sales WHERE amount <> '' GROUP BY 1 ORDER BY 1","format":"csv"})");
    EXPECT_EQ(v.find("body")->as_string(), "region,total\nnorth,12.5\nsouth,5\n");
    EXPECT_EQ(json::to_string(*v.find("columns")), R"(["region","total"])");
    EXPECT_EQ(v.find("row_count")->as_i64(), int64_t{2});
    EXPECT_FALSE(v.find("truncated")->as_bool());
    EXPECT_EQ(json::to_string(*v.find("recipe")),
              R"({"tool":"stat_run_sql","args":{"sheets":[],"sql":"SELECT region, SUM(CAST(amount AS DOUBLE)) AS total )"
              R"(FROM Sales WHERE amount <> '' GROUP BY 1 ORDER BY 1"}})");
    // The other sheet is no table of this call.
    EXPECT_EQ(sql_error(R"({"sql":"SELECT * FROM Other"})").rfind("DESCRIBE prepare failed: Catalog Error", 0), 0u);
    // Named, both are. The loaded sheet's header row names its columns and
    // is no row; the typed sheet's first row is a row like any other.
    EXPECT_EQ(body(R"({"sql":"SELECT (SELECT COUNT(*) FROM Sales) AS s, (SELECT A FROM Other) AS o","sheets":["Sales","other"],"format":"csv"})"),
              "s,o\n4,x\n");
    // `sheet` is named after the sheets listed, and the recipe says so.
    EXPECT_EQ(json::to_string(*sql(R"({"sql":"SELECT 1 AS one FROM Other","sheets":["Sales"],"sheet":"Other"})").find("recipe")),
              R"({"tool":"stat_run_sql","args":{"sheets":["Sales","Other"],"sql":"SELECT 1 AS one FROM Other"}})");
    // The whole sum casts: no header text among the amounts. (The results
    // opened as sheets are active now: Sales is named.)
    EXPECT_EQ(body(R"({"sql":"SELECT SUM(CAST(NULLIF(amount, '') AS DOUBLE)) AS t FROM Sales","sheet":"Sales","format":"csv"})"),
              "t\n17.5\n");
    // A text typed over the loaded rows is what the table holds.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        Pane& pane = a.workspace.panes[0];
        for (size_t i = 0; i < pane.tabs.size(); ++i)
            if (pane.tabs[i].name == "Sales") pane.active = i;
    });
    type(active_sheet(), {{"B5", "4"}});
    EXPECT_EQ(body(R"({"sql":"SELECT SUM(CAST(NULLIF(amount, '') AS DOUBLE)) AS t, COUNT(*) AS n FROM Sales","format":"csv"})"),
              "t,n\n21.5,4\n");
}

// A typed formula reads as the value the grid shows, not as its text: SQL,
// statistics, binning and transforms over a sheet of formulas compute with
// 42, not "=A2*21". A copy of the sheet and an export keep the formulas.
TEST_F(AssistantSql, FormulaCellsReadAsTheValuesTheyComputed) {
    rename(0, "Calc");
    type(active_sheet(), {{"A1", "x"}, {"B1", "y"}, {"C1", "z"}, {"A2", "2"}, {"B2", "=A2*21"}, {"A3", "3"},
                          {"B3", "=A3*21"}, {"A4", "4"}, {"B4", "=A4/0"}, {"C2", "=\"a\"&\"b\""},
                          {"D2", "=SEQUENCE(2)"}});
    EXPECT_EQ(body(R"({"sql":"SELECT A, B, C, D FROM Calc","sheet":"Calc","format":"csv"})"),
              "A,B,C,D\nx,y,z,\n2,42,ab,1\n3,63,,2\n4,#DIV/0!,,\n");
    auto reply = [&](const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << ": " << a.text;
        auto doc = json::parse(a.text);
        return doc.ok() ? std::move(*doc) : json::Value();
    };
    const json::Value summary = reply("stat_summary", R"({"sheet":"Calc","columns":["B"]})");
    const json::Value* b = summary.find("columns")->find("B");
    EXPECT_EQ(b->find("n")->as_u64(), 2u);
    EXPECT_EQ(b->find("mean")->as_double(), 52.5);
    EXPECT_EQ(json::to_string(*reply("transform_bin", R"({"sheet":"Calc","column":"B","n":1})").find("edges")),
              "[42.0,63.0]");
    const json::Value filtered = reply("transform_filter", R"({"sheet":"Calc","predicate":"B = '63'","dry_run":true})");
    EXPECT_EQ(filtered.find("rows")->as_u64(), 1u);
    // The profiles read the values too, of the sheet and of one column.
    const json::Value column = reply("data_profile_column", R"({"sheet":"Calc","column":"B"})");
    EXPECT_EQ(json::to_string(*column.find("top")).find("=A"), std::string::npos) << json::to_string(column);
    EXPECT_NE(json::to_string(*column.find("samples")).find("42"), std::string::npos) << json::to_string(column);
    // The copy computes again; the file holds the formulas as saved.
    EXPECT_EQ(reply("workspace_duplicate_sheet", R"({"sheet":"Calc","new_name":"Copy"})").find("name")->as_string(), "Copy");
    EXPECT_EQ(call("data_get_cell", R"({"sheet":"Copy","cell":"B2"})").text, R"({"raw":"=A2*21","evaluated":"42"})");
    const std::filesystem::path file = test_home.path() / "calc.csv";
    reply("workspace_export_sheet", R"({"sheet":"Calc","path":)" + json::to_string(json::Value(file.string())) + "}");
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 10), "2,=A2*21,\"");
}

// A formula's number reaches the tools with all its digits: read as the
// grid's twelve significant digits, =1/3 was 0.333333333333 to SQL and to
// every statistic, and =1E-300/3 was 0. References: Python's repr of the
// same doubles, and their exact mean (fractions).
TEST_F(AssistantSql, FormulaNumbersKeepEveryDigit) {
    rename(0, "Digits");
    type(active_sheet(), {{"A1", "=1/3"}, {"A2", "=PI()"}, {"A3", "=1/7"}, {"A4", "=2^60"}, {"B1", "=1E-300/3"},
                          {"B2", "=-2.5E+25"}, {"B3", "=0.000001"}, {"B4", "=-7"}});
    EXPECT_EQ(body(R"({"sheet":"Digits","sql":"SELECT A, B FROM Digits","format":"csv"})"),
              "A,B\n0.3333333333333333,3.3333333333333334e-301\n3.141592653589793,-2.5e+25\n"
              "0.14285714285714285,0.000001\n1152921504606846976,-7\n");
    EXPECT_EQ(body(R"({"sheet":"Digits","sql":"SELECT CAST(A AS DOUBLE) * 3 AS t, CAST(B AS DOUBLE) * 3e300 AS u FROM Digits LIMIT 1","format":"csv"})"),
              "t,u\n1,1\n");
    ToolAnswer a = call("stat_summary", R"({"sheet":"Digits","columns":["B"]})");
    auto summary = json::parse(a.text);
    ASSERT_TRUE(summary.ok()) << a.text;
    EXPECT_EQ(summary->find("columns")->find("B")->find("min")->as_double(), -2.5e25);
    EXPECT_EQ(summary->find("columns")->find("B")->find("n")->as_u64(), 4u);
    a = call("stat_summary", R"({"sheet":"Digits","columns":["A"]})");
    summary = json::parse(a.text);
    ASSERT_TRUE(summary.ok()) << a.text;
    EXPECT_EQ(summary->find("columns")->find("A")->find("min")->as_double(), 1.0 / 7);
    EXPECT_EQ(summary->find("columns")->find("A")->find("q25")->as_double(), 0.14285714285714285 + (0.3333333333333333 - 0.14285714285714285) * 0.75);
}

TEST_F(AssistantSql, NoActiveTab) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes = {Pane{}}; });
    json::Value v = sql(R"({"sql":"SELECT 42 AS answer","format":"json"})");
    EXPECT_EQ(v.find("body")->as_string(), R"({"columns":["answer"],"rows":[["42"]],"row_count":1,"truncated":false})");
}

TEST_F(AssistantSql, NamesFindTabsAndTablesBearTheTabName) {
    sales();
    EXPECT_EQ(body(R"({"sql":"SELECT COUNT(*) AS n FROM \"Sales\"","sheet":"sales","format":"csv"})"), "n\n4\n");
    EXPECT_EQ(sql_error(R"({"sql":"SELECT 1","sheets":["sales","nope"]})"), "Sheet 'nope' not found");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    const std::string paper = state().workspace.active_tab()->name;
    EXPECT_EQ(sql_error(R"({"sql":"SELECT 1","sheets":[")" + paper + R"("]})"),
              "Sheet '" + paper + "' is not a Table sheet \u2014 DataView and Pivot SQL is not yet wired");
    // Empty names are dropped, the active tab (the Paper) taken instead.
    EXPECT_EQ(sql_error(R"({"sql":"SELECT 1","sheets":["",""]})"),
              "Sheet '" + paper + "' is not a Table sheet \u2014 DataView and Pivot SQL is not yet wired");
}

TEST_F(AssistantSql, QuotedTabNameAndEmptyCells) {
    rename(0, "Q\"1");
    type(active_sheet(), {{"A1", "a"}, {"A3", "c"}, {"B2", "b"}});
    EXPECT_EQ(body(R"({"sql":"SELECT COUNT(*) AS n, COUNT(*) FILTER (WHERE A IS NULL) AS nulls, COUNT(*) FILTER (WHERE A = '') AS blanks FROM \"Q\"\"1\"","format":"csv"})"),
              "n,nulls,blanks\n3,0,1\n");
}

TEST_F(AssistantSql, StatementsThatAreNoQueryChangeNothing) {
    sales();
    const size_t tabs = tab_count();
    for (const char* statement : {"DROP TABLE Sales", "INSERT INTO Sales VALUES ('west', '1')",
                                  "SET enable_external_access = true", "CREATE TABLE t AS SELECT 1"}) {
        const std::string e = sql_error(std::string(R"({"sql":")") + statement + R"("})");
        EXPECT_EQ(e.rfind("DESCRIBE prepare failed: ", 0), 0u) << statement << ": " << e;
    }
    EXPECT_EQ(tab_count(), tabs);
    EXPECT_EQ(active_sheet().read().cell_input_text(1, 0), "north");
    EXPECT_EQ(body(R"({"sql":"SELECT COUNT(*) AS n FROM Sales","format":"csv"})"), "n\n4\n");
}

TEST_F(AssistantSql, NoFileOrUrlIsRead) {
    const std::filesystem::path file = test_home.path() / "secret.csv";
    std::ofstream(file) << "k\nhidden\n";
    const std::string p = file.string();
    for (const std::string& q : std::vector<std::string>{"SELECT * FROM read_csv('" + p + "')", "SELECT * FROM read_text('" + p + "')",
                                 "SELECT * FROM '" + p + "'", "SELECT * FROM read_parquet('http://127.0.0.1:1/x.parquet')"}) {
        const std::string e = sql_error(R"({"sql":")" + q + R"("})");
        EXPECT_EQ(e.rfind("DESCRIBE prepare failed: ", 0), 0u) << q << ": " << e;
        EXPECT_EQ(e.find("hidden"), std::string::npos);
    }
}

TEST_F(AssistantSql, DataViewIsCopiedWhole) {
    auto ds = acp_sql_test_numbered_view(100'000);
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    ASSERT_LT(active_sheet().read().data.dataset->rows.size(), 100'000u);
    // Every data row of the relation, none blank past the loaded window.
    EXPECT_EQ(body(R"({"sql":"SELECT COUNT(*) AS n, MAX(CAST(j AS BIGINT)) AS top, COUNT(*) FILTER (WHERE i = '') AS blanks FROM \"Sheet 1\"","format":"csv"})"),
              "n,top,blanks\n100000,200000,0\n");
}

TEST_F(AssistantSql, UnreadableDataViewIsRefused) {
    auto ds = acp_sql_test_numbered_view(100, "TABLE");
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    ASSERT_TRUE(ds->lazy_source->execute_batch("DROP TABLE data").ok());
    const size_t tabs = tab_count();
    const std::string e = sql_error(R"({"sql":"SELECT 42 AS answer"})");
    EXPECT_EQ(e.rfind("Sheet 'Sheet 1': its Data View data cannot be read for SQL: ", 0), 0u) << e;
    EXPECT_EQ(tab_count(), tabs);
    // The computing tools' reader refuses it too, never reading blanks.
    auto read = read_tool_sheet_columns(state(), app, std::string("sheet 1"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.message().rfind("Sheet 'Sheet 1': its Data View data cannot be read: ", 0), 0u) << read.message();
}

// ---- the reply

TEST_F(AssistantSql, LimitsAndNotes) {
    json::Value one = sql(R"j({"sql":"SELECT range AS r FROM range(3)","limit":0,"format":"csv"})j");
    EXPECT_EQ(one.find("body")->as_string(), "r\n0\n(truncated: 1/3)\n");
    EXPECT_EQ(one.find("row_count")->as_i64(), int64_t{3});
    EXPECT_TRUE(one.find("truncated")->as_bool());

    json::Value big = sql(R"j({"sql":"SELECT range AS r FROM range(60000)","limit":80000,"format":"json"})j");
    EXPECT_EQ(big.find("row_count")->as_i64(), int64_t{60000});
    EXPECT_TRUE(big.find("truncated")->as_bool());
    auto inner = json::parse(big.find("body")->as_string());
    ASSERT_TRUE(inner.ok());
    EXPECT_EQ(inner->find("rows")->as_array().size(), 50'000u);
    EXPECT_EQ(inner->find("row_count")->as_i64(), int64_t{60000});
    EXPECT_TRUE(inner->find("truncated")->as_bool());
    // The whole result is in the new sheet.
    EXPECT_EQ(active_sheet().read().data.dataset->total_rows, 60001u);

    EXPECT_EQ(body(R"j({"sql":"SELECT range AS r FROM range(2)","limit":2})j"), "| r |\n|---|\n| 0 |\n| 1 |\n");
    EXPECT_EQ(body(R"j({"sql":"SELECT range AS r FROM range(3)","limit":2,"format":"markdown"})j"),
              "| r |\n|---|\n| 0 |\n| 1 |\n\n_(truncated: showing 2 of 3 rows)_\n");
}

TEST_F(AssistantSql, EmptyResultsAndFormats) {
    const std::string empty = R"("sql":"SELECT 1 AS a, 'x' AS b WHERE false")";
    EXPECT_EQ(body("{" + empty + R"(,"format":"csv"})"), "a,b\n");
    EXPECT_EQ(body("{" + empty + R"(,"format":"markdown"})"), "| a | b |\n|---|---|\n");
    EXPECT_EQ(body("{" + empty + R"(,"format":"json"})"), R"({"columns":["a","b"],"rows":[],"row_count":0,"truncated":false})");
    const std::string md = "| a |\n|---|\n| 1 |\n";
    EXPECT_EQ(body(R"({"sql":"SELECT 1 AS a","format":"MD"})"), md);
    EXPECT_EQ(body(R"({"sql":"SELECT 1 AS a","format":"xml"})"), md);
    EXPECT_EQ(body(R"({"sql":"SELECT 1 AS a"})"), md);
}

// A type DuckDB's row reader has no text for is written as DuckDB casts it.
TEST_F(AssistantSql, EveryColumnTypeIsWritten) {
    EXPECT_EQ(body(R"({"sql":"SELECT '6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c'::UUID AS u, 'abc'::BLOB AS b, )"
                   R"('b'::ENUM('a', 'b') AS e, [1, 2] AS l, 7 AS n","format":"csv"})"),
              "u,b,e,l,n\n6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c,abc,b,\"[1, 2]\",7\n");
}

// The CSV forms read back as the rows they hold: a name holding a comma is
// one column, and a cell of two lines stays in its row (both were written
// bare, so three columns read as four and the row broke in two).
TEST_F(AssistantSql, CsvQuoting) {
    EXPECT_EQ(body(R"({"sql":"SELECT 'say \"hi\"' AS \"x,y\", chr(10) AS z, 'a,b' AS w","format":"csv"})"),
              "\"x,y\",z,w\n\"say \"\"hi\"\"\",\"\n\",\"a,b\"\n");
    add_rows_sheet("Notes", {"note, first", "n"}, {{"two\nlines", "1"}, {"back\rreturn", "2"}});
    EXPECT_EQ(body(R"({"sql":"SELECT * FROM Notes","format":"csv"})"),
              "\"note, first\",n\n\"two\nlines\",1\n\"back\rreturn\",2\n");
    const ToolAnswer read = call("data_read_range", R"({"sheet":"Notes","range":"A2:B3","format":"csv"})");
    EXPECT_EQ(read.text, "\"note, first\",n\n\"two\nlines\",1\n\"back\rreturn\",2\n");
}

TEST_F(AssistantSql, OneTempSheetPerSuccessfulCall) {
    const size_t tabs = tab_count();
    sql(R"({"sql":"SELECT 1 AS a"})");
    EXPECT_EQ(state().workspace.active_tab()->name, "Temp 1");
    EXPECT_TRUE(state().workspace.active_tab()->temporary);
    sql_error(R"({"sql":"SELECT nope"})");
    sql(R"({"sql":"SELECT 2 AS a"})");
    EXPECT_EQ(tab_count(), tabs + 2);
    EXPECT_EQ(state().workspace.active_tab()->name, "Temp 2");
    EXPECT_EQ(active_sheet().read().cell_input_text(1, 0), "2");
    // The list shows it; the reply names none.
    EXPECT_NE(call("workspace_list_sheets").text.find(R"("name":"Temp 2")"), std::string::npos);
}

TEST_F(AssistantSql, PowerAnalysisIsAnsweredByTheServer) {
    ToolAnswer a = call("stat_power_analysis", R"({"test":"anova"})");
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.text, "invalid parameter: need k ≥ 2 and n ≥ 2");
}

// ---- the sheet and column reader

TEST_F(AssistantSql, ToolSheetLookup) {
    add_rows_sheet("Prices", {"id", "Price", "A"}, {{"1", " 12.5 ", "x"}, {"2", "1e3", "y"}});
    auto read = [&](std::optional<std::string> name) {
        return read_tool_sheet_columns(state(), app, name);
    };
    auto found = read("prices");
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->sheet, "Prices");
    EXPECT_EQ(found->column_names, (std::vector<std::string>{"id", "Price", "A"}));
    ASSERT_EQ(found->rows.size(), 3u);
    EXPECT_EQ(found->rows[0], (std::vector<std::string>{"id", "Price", "A"}));

    auto index_of = [&](const std::string& column) -> std::optional<double> {
        auto v = tool_column_values(found->column_names, found->rows, column);
        if (!v) return std::nullopt;
        return (*v)[2];
    };
    EXPECT_EQ(index_of("price"), 1000.0);
    EXPECT_EQ(index_of("B"), 1000.0);
    EXPECT_EQ(index_of("b"), 1000.0);
    EXPECT_TRUE(std::isnan(*index_of("A")));  // the column named A, not the first
    EXPECT_EQ(index_of("id"), 2.0);
    EXPECT_EQ(tool_column_values(found->column_names, found->rows, "no such").message(), "Column 'no such' not found");

    EXPECT_EQ(read("nope").message(), "Sheet 'nope' not found");
    // A Paper of the same name earlier in the order hides the sheet, unless
    // the sheet's own name is spelled exactly.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.new_paper_tab(cx);
        Pane& pane = a.workspace.panes[0];
        pane.tabs.back().name = "prices";
        std::rotate(pane.tabs.begin(), pane.tabs.end() - 1, pane.tabs.end());
        pane.active = 0;
    });
    EXPECT_EQ(read("prices").message(), "Sheet 'prices' not found");
    EXPECT_EQ(read("PRICES").message(), "Sheet 'PRICES' not found");
    ASSERT_TRUE(read("Prices").ok());
    EXPECT_EQ(read("Prices")->sheet, "Prices");
    EXPECT_EQ(read(std::nullopt).message(), "No active Table sheet");
}

TEST(ToolColumnValues, TrimmedNumbersAndMissing) {
    const std::vector<std::string> texts = {" 12.5 ", "1e3", "-0.5", "+7", "1,000", "$5", "50%", "abc", "", "=A1*2", "TRUE"};
    TextRows rows;
    for (const std::string& t : texts) rows.push_back({t});
    rows.push_back({});  // a short row
    auto v = tool_column_values({"x"}, rows, "x");
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(v->size(), rows.size());
    EXPECT_EQ((std::vector<double>(v->begin(), v->begin() + 4)), (std::vector<double>{12.5, 1000.0, -0.5, 7.0}));
    for (size_t i = 4; i < v->size(); ++i) EXPECT_TRUE(std::isnan((*v)[i])) << i;
}

TEST_F(AssistantSql, ToolSheetRowsOfADataViewComeFromItsRelation) {
    auto ds = acp_sql_test_numbered_view(30'000);
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    auto all = read_tool_sheet_columns(state(), app, std::nullopt);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->rows.size(), 30'001u);
    EXPECT_EQ(all->rows[0], (std::vector<std::string>{"i", "j"}));
    EXPECT_EQ(all->rows[25'000], (std::vector<std::string>{"25000", "50000"}));
    auto head = read_tool_sheet_columns(state(), app, std::nullopt, 500);
    ASSERT_TRUE(head.ok());
    ASSERT_EQ(head->rows.size(), 500u);
    EXPECT_EQ(head->rows[499], (std::vector<std::string>{"499", "998"}));
}

}  // namespace
}  // namespace vantorix::testing
