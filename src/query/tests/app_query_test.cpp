// The SQL bar's run through the window: where a query runs (pin, router,
// last target), warehouse dispatch with a fake dispatcher, local results as
// "Temp n" sheets, failures as cards, reopening a result's query, and
// sheet references.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "configs/config_global.h"
#include "src/query/error_format.h"
#include "src/query/sql_format.h"
#include "src/tests/app_fixture.h"
#include "platform/arrow/builder.h"
#include "warehouse/sink/parquet_sink.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

class AppQuery : public testing::AppFixture {
protected:
    void SetUp() override {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.sql.router = [this](const std::vector<std::string>&, const std::vector<WarehouseConnection>&, std::string_view) { return route; };
            a.sql.dispatcher = [this](const WarehouseConnection& c, const DispatchRequest& r) -> DispatchStart {
                requests.push_back(r);
                used.push_back(c.name);
                if (refuse) return WarehouseError{"backend down"};
                auto [tx, rx] = ui::oneshot<DispatchReply>();
                senders.push_back(std::make_shared<ui::OneshotSender<DispatchReply>>(std::move(tx)));
                return std::move(rx);
            };
            a.sql.connections = {named_connection(1, "pg"), named_connection(2, "wh")};
        });
    }
    // Queries a test left waiting end before the window goes: each reply's
    // sender is dropped and the tasks waiting on them run to their end.
    void TearDown() override {
        senders.clear();
        dispatcher->run_until_parked();
    }
    void set_query(const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.ensure_query_tab(cx).editor.update(
                app, [&](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) { t.set_text(text, tcx); });
        });
    }
    void run(const std::string& text) {
        set_query(text);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_query(cx); });
        dispatcher->run_until_parked();
    }
    QueryTab& qtab() { return window.update(app, [](VantorApp& a, ui::Context<VantorApp>&) -> QueryTab& { return a.sql.query_tabs.at(0); }); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    const Notification& last_card() const { return state().notices.notifications.back(); }
    std::vector<std::vector<std::string>> active_rows() const {
        return active()->sheet()->read().data.dataset->rows;
    }

    RouteOutcome route = route::NoMatch{};
    bool refuse = false;
    std::vector<DispatchRequest> requests;
    std::vector<std::string> used;
    std::vector<std::shared_ptr<ui::OneshotSender<DispatchReply>>> senders;
};

TEST_F(AppQuery, BlankTextsRunNothing) {
    run(" \n\t\u00a0 ");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_FALSE(qtab().last_target);
}

TEST_F(AppQuery, LocalResultsOpenAsTempSheets) {
    run("select 42 as answer");
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Temp 1"}));
    const Tab* t = active();
    ASSERT_TRUE(t && t->temporary);
    EXPECT_EQ(t->source_query, "SELECT 42 AS answer") << "local texts are formatted";
    EXPECT_EQ(qtab().editor.read().text(), "SELECT 42 AS answer");
    EXPECT_EQ(active_rows(), (std::vector<std::vector<std::string>>{{"answer"}, {"42"}}));
    EXPECT_EQ(qtab().result_tab, t->id);
    EXPECT_EQ(qtab().last_target, QueryTarget::local());
    EXPECT_FALSE(state().has_unsaved_changes(app) && state().project.dirty == false)
        << "the result sheet itself holds no unsaved edits";
    const SheetHandle result = *t->sheet();
    EXPECT_EQ(state().project.saved_change_counters.at(result.id()), result.read().save_mark());

    // A user tab named like the next default pushes the result past it.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.rename_tab(0, a.workspace.panes[0].tabs.size() - 1, "Temp 2", cx);
    });
    run("SELECT 1");
    run("SELECT 2");
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Temp 1", "Temp 2", "Temp 3", "Temp 4"}));
    EXPECT_EQ(active()->source_query, "SELECT 2");
    EXPECT_TRUE(messages().empty());
}

// A failed local query's card is titled with the first line of DuckDB's
// own message; its detail is the statement, once, without any wrapper.
TEST_F(AppQuery, LocalFailuresAreErrorCards) {
    const struct {
        const char* sql;
        const char* title;
    } cases[] = {
        {"SELECT * FROM nowhere", "Query failed: Catalog Error: Table with name nowhere does not exist!"},
        {"selec 1", "Query failed: Parser Error: syntax error at or near \"selec\""},
        {"SELECT error('boom')", "Query failed: Invalid Input Error: boom"},
    };
    for (const auto& c : cases) {
        run(c.sql);
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().back(), c.title);
        EXPECT_EQ(last_card().kind, NotificationKind::Error);
        ASSERT_TRUE(last_card().detail);
        // The statement as it ran: the editor's text after the formatter.
        const std::string statement = qtab().editor.read().text();
        const std::string& detail = *last_card().detail;
        EXPECT_EQ(detail.rfind(statement, 0), 0u) << detail;
        EXPECT_EQ(detail.find(statement, 1), std::string::npos) << "the statement once: " << detail;
        EXPECT_EQ(detail.find("DESCRIBE"), std::string::npos) << detail;
    }
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
}

// Every value of a result reaches its Temp sheet as DuckDB writes it; a
// type the row reader has no text for (a UUID, a time zone's timestamp, an
// enum, a BLOB, a nested value) is no empty cell.
TEST_F(AppQuery, EveryColumnTypeReachesTheResultSheetAsItsText) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        ASSERT_TRUE(a.query.query_conn->connection.execute("SET TimeZone = 'UTC'"));
    });
    const struct {
        const char* sql;
        const char* text;
    } cases[] = {
        {"SELECT '6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c'::UUID", "6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c"},
        // 07:08:09 at +02 is 05:08:09 UTC.
        {"SELECT TIMESTAMPTZ '2024-05-06 07:08:09+02'", "2024-05-06 05:08:09+00"},
        {"SELECT TIMETZ '12:00:01+02'", "12:00:01+02"},
        {"SELECT TIMESTAMP_NS '2024-01-01 01:02:03.123456789'", "2024-01-01 01:02:03.123456789"},
        {"SELECT TIMESTAMP_MS '2024-01-01 01:02:03.5'", "2024-01-01 01:02:03.5"},
        {"SELECT TIMESTAMP_S '2024-01-01 01:02:03'", "2024-01-01 01:02:03"},
        {"SELECT 'b'::ENUM('a', 'b')", "b"},
        {"SELECT BIT '0101'", "0101"},
        {"SELECT 123456789012345678901234567890::VARINT", "123456789012345678901234567890"},
        {"SELECT 'abc'::BLOB", "abc"},
        {"SELECT '\\xAA\\x00b'::BLOB", "\\xAA\\x00b"},
        {"SELECT {'a': 1, 'b': 'x'}", "{'a': 1, 'b': x}"},
        {"SELECT MAP {'k': 1}", "{k=1}"},
        {"SELECT [1, 2]::INTEGER[2]", "[1, 2]"},
        {"SELECT ['6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c'::UUID]", "[6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c]"},
        {"SELECT 123456789012345678.123456789::DECIMAL(38, 9)", "123456789012345678.123456789"},
        {"SELECT 340282366920938463463374607431768211455::UHUGEINT", "340282366920938463463374607431768211455"},
        {"SELECT NULL::UUID", ""},
        // Values a double cannot carry, and texts and times as stored.
        {"SELECT 9007199254740993::BIGINT", "9007199254740993"},
        {"SELECT (-9223372036854775807 - 1)::BIGINT", "-9223372036854775808"},
        {"SELECT 0.1::DOUBLE + 0.2::DOUBLE", "0.30000000000000004"},
        {"SELECT 1.10::DECIMAL(5, 2)", "1.10"},
        {"SELECT 'a' || chr(10) || 'b'", "a\nb"},
        {"SELECT TIMESTAMP '2024-02-29 13:45:07.123456'", "2024-02-29 13:45:07.123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        run(c.sql);
        ASSERT_TRUE(messages().empty()) << messages().back();
        const auto rows = active_rows();
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[1].size(), 1u);
        EXPECT_EQ(rows[1][0], c.text);
    }
    // DuckDB's row reader fails on any column after a UUID one: this query
    // took the window down.
    run("SELECT '6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c'::UUID AS u, 2 AS n, 'x' AS t");
    ASSERT_TRUE(messages().empty()) << messages().back();
    EXPECT_EQ(active_rows(), (std::vector<std::vector<std::string>>{
                                 {"u", "n", "t"}, {"6f1b1b1e-9d4a-4a64-9a5e-0c7f1d2a3b4c", "2", "x"}}));
}

// A result's columns all come from one run of its query: a nested column
// beside a GROUP BY's keys, or beside a random value, belongs to its row.
TEST_F(AppQuery, NestedValuesStayOnTheirOwnRows) {
    run("SELECT k, list(v ORDER BY v) AS vs FROM (SELECT i % 20000 AS k, i AS v FROM range(100000) t(i)) GROUP BY k");
    ASSERT_TRUE(messages().empty()) << messages().back();
    auto rows = active_rows();
    ASSERT_EQ(rows.size(), 20001u);
    size_t wrong = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
        // Group k holds k, k + 20000, ..., k + 80000.
        const long k = std::stol(rows[r][0]);
        std::string want = "[";
        for (long v = k; v < 100000; v += 20000) want += (v == k ? "" : ", ") + std::to_string(v);
        want += "]";
        wrong += rows[r][1] != want;
    }
    EXPECT_EQ(wrong, 0u);

    run("SELECT n, {'n': n} AS s FROM (SELECT CAST(random() * 1e15 AS BIGINT) AS n)");
    ASSERT_TRUE(messages().empty()) << messages().back();
    rows = active_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "{'n': " + rows[1][0] + "}");
}

// A sheet's cells reach SQL as the values its formulas read: a text stays a
// text whatever it spells (a literal typed after "'", without it; a
// formula's text result), and its column is never narrowed to numbers.
TEST_F(AppQuery, SqlOverASheetReadsItsTextsAsTexts) {
    const struct {
        const char* a;
        const char* b;
        const char* c;
    } typed[] = {{"'007", "=\"0042\"", "12"}, {"'12", "5", "3.5"}, {"'x", "=\"7\"&\"\"", "=C1*2"}};
    for (uint64_t r = 0; r < std::size(typed); ++r) {
        type(sheet(0), r, 0, typed[r].a);
        type(sheet(0), r, 1, typed[r].b);
        type(sheet(0), r, 2, typed[r].c);
    }
    run("SELECT A, typeof(A), B, typeof(B), C, typeof(C) FROM \"Sheet 1\"");
    ASSERT_TRUE(messages().empty()) << messages().back();
    const std::vector<std::vector<std::string>> want = {
        {"007", "VARCHAR", "0042", "VARCHAR", "12", "DOUBLE"},
        {"12", "VARCHAR", "5", "VARCHAR", "3.5", "DOUBLE"},
        {"x", "VARCHAR", "7", "VARCHAR", "24", "DOUBLE"},
    };
    auto rows = active_rows();
    ASSERT_EQ(rows.size(), want.size() + 1);
    for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(rows[r + 1], want[r]) << "row " << r;
}

// Comments after a statement's closing semicolon are no second statement;
// a comment mark inside a quoted, escaped or dollar-quoted text is no
// comment.
TEST_F(AppQuery, CommentsAfterTheClosingSemicolonRunTheStatement) {
    const struct {
        const char* sql;
        const char* value;  // the result's one value; none: the query fails
    } cases[] = {
        {"SELECT 1; -- done", "1"},
        {"SELECT 2;\n-- a note\n/* and another */\n", "2"},
        {"SELECT 3 ; ;  /* end */", nullptr},
        {"SELECT '; -- kept' AS t; -- gone", "; -- kept"},
        {"SELECT 'it''s'; -- quoted", "it's"},
        // An escape string's escaped quote and a dollar-quoted text's
        // comment marks are text (DuckDB gives these values).
        {"SELECT E'it\\'s'; -- escaped", "it's"},
        {"SELECT $$a; -- b$$", "a; -- b"},
        {"SELECT $q$it's; -- x$q$ AS t; -- note", "it's; -- x"},
        {"SELECT 4; -- then\nSELECT 5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const size_t tabs = names(0).size();
        const size_t cards = messages().size();
        run(c.sql);
        if (!c.value) {
            EXPECT_EQ(names(0).size(), tabs);
            EXPECT_GT(messages().size(), cards);
            continue;
        }
        ASSERT_EQ(messages().size(), cards) << messages().back();
        ASSERT_EQ(names(0).size(), tabs + 1);
        const auto rows = active_rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], (std::vector<std::string>{c.value}));
    }
}

TEST_F(AppQuery, TheFormatterTouchesOnlyBlanksAndKeywordCase) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"select  a ,b from t where x = 'select  from'", "SELECT a, b\nFROM t\nWHERE x = 'select  from'"},
        {"select \"from\"  from t -- select me\n", "SELECT \"from\"\nFROM t -- select me"},
        {"select 1; select 2", "SELECT 1;\nSELECT 2"},
        {"select x as value from t left join u on t.id = u.id", "SELECT x AS value\nFROM t\nLEFT JOIN u ON t.id = u.id"},
        {"select E'a\\'b'", "SELECT E'a\\'b'"},
        {"select $$ select  x $$", "SELECT $$ select  x $$"},
        {"select /* keep   this */ 1", "SELECT /* keep   this */ 1"},
        {"select (select 1 from t)", "SELECT (SELECT 1\n  FROM t)"},
        {"select a<=b", "SELECT a<=b"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_sql(c.in), c.out) << c.in;
    for (const auto& c : cases) {
        std::vector<SqlToken> a = tokenize_sql(c.in), b = tokenize_sql(format_sql(c.in));
        ASSERT_EQ(a.size(), b.size()) << c.in;
    }

    // The setting off: the text runs as typed.
    configs::Config cfg = configs::Config::defaults();
    cfg.auto_format_sql = false;
    configs::install_config(app, std::move(cfg));
    run("select 7");
    EXPECT_EQ(qtab().editor.read().text(), "select 7");
    EXPECT_EQ(active()->source_query, "select 7");
    run("SELECT 42 -- answer");
    EXPECT_EQ(active_rows().at(1), (std::vector<std::string>{"42"}));
}

// An escape string is one text to the formatter: a quote after a backslash
// does not end it, so the blanks and words after that quote stay as typed.
TEST_F(AppQuery, TheFormatterKeepsEscapeStringsWhole) {
    const struct {
        const char* sql;
        const char* value;
    } cases[] = {
        {"select E'it\\'s  from  here' as v", "it's  from  here"},
        {"select e'\\'select  x\\'' as v", "'select  x'"},
        {"select E'a\\\\' || '  from' as v", "a\\  from"},
        {"select E'x''  where' as v", "x'  where"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const size_t cards = messages().size();
        run(c.sql);
        ASSERT_EQ(messages().size(), cards) << messages().back();
        const auto rows = active_rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], (std::vector<std::string>{c.value}));
    }
}

TEST_F(AppQuery, TargetsComeFromThePinThenTheRouterThenTheLastRun) {
    // NoMatch with no last target: local.
    run("SELECT 1");
    EXPECT_EQ(qtab().last_target, QueryTarget::local());
    EXPECT_TRUE(requests.empty());

    // Single: the router's target; warehouse texts run unformatted.
    route = route::Single{QueryTarget::connection(2)};
    run("select  *  from orders");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sql, "select  *  from orders");
    EXPECT_EQ(requests[0].connection_id, 2u);
    EXPECT_EQ(requests[0].first_word, 0u);
    EXPECT_EQ(requests[0].query_tab_id, qtab().id);
    EXPECT_EQ(requests[0].project_id.size(), 36u);
    EXPECT_EQ(qtab().editor.read().text(), "select  *  from orders");
    EXPECT_EQ(qtab().last_target, QueryTarget::connection(2));

    // NoMatch again: where the tab last ran.
    route = route::NoMatch{};
    run("select 2");
    EXPECT_EQ(used, (std::vector<std::string>{"wh", "wh"}));

    // Multiple with the last target among them: no card, runs there.
    route = route::Multiple{{QueryTarget::connection(1), QueryTarget::connection(2)}};
    run("select 3");
    EXPECT_EQ(used.back(), "wh");
    EXPECT_TRUE(messages().empty());

    // Multiple without it: the picker and an Info card, nothing runs.
    route = route::Multiple{{QueryTarget::connection(1), QueryTarget::local()}};
    run("select 4");
    EXPECT_EQ(used.size(), 3u);
    EXPECT_TRUE(state().sql.warehouse_picker_open);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Multiple connections match this query \u2014 pick one to run against");
    EXPECT_EQ(last_card().kind, NotificationKind::Info);
    EXPECT_EQ(qtab().last_target, QueryTarget::connection(2)) << "the last target stays";

    // A pin wins over the router.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.sql.query_tabs[0].pinned_target = QueryTarget::connection(1); });
    run("select 5");
    EXPECT_EQ(used.back(), "pg");
    EXPECT_EQ(qtab().last_target, QueryTarget::connection(1));
}

TEST_F(AppQuery, WarehouseResultsAndFailures) {
    route = route::Single{QueryTarget::connection(2)};
    run("q1");
    run("q2");
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(state().sql.warehouse_query_counter, 2u);
    // The second reply lands first: names still follow the start order.
    const fs::path dir = fs::temp_directory_path() / ("vx-app-query-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path csv = dir / "r.csv";
    std::ofstream(csv) << "x\n1\n";
    senders[1]->send(StagedResult{csv.string(), QueryOrigin{"q2", 2, 0, ""}});
    dispatcher->run_until_parked();
    senders[0]->send(StagedResult{csv.string(), QueryOrigin{"q1", 2, 0, ""}});
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "wh \u00b7 Q2", "wh \u00b7 Q1"}));
    EXPECT_TRUE(active()->temporary);
    EXPECT_EQ(active()->origin->connection_id, 2u);

    // A file that cannot be loaded: only the card, the active tab stays.
    run("q3");
    const uint64_t before = active()->id;
    senders[2]->send(StagedResult{(dir / "missing.parquet").string(), QueryOrigin{"q3", 2, 0, ""}});
    dispatcher->run_until_parked();
    EXPECT_EQ(active()->id, before);
    EXPECT_EQ(messages().back(), "Import failed: unable to parse error response");
    EXPECT_EQ(last_card().kind, NotificationKind::Error);

    // A reply that is an error, and a worker that went away.
    run("q4");
    senders[3]->send(WarehouseError{"relation does not exist"});
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Query failed: unable to parse error response");
    EXPECT_EQ(*last_card().detail, "relation does not exist");
    run("q5");
    senders[4].reset();
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Query worker stopped unexpectedly");

    // The dispatcher refuses; a missing connection.
    refuse = true;
    run("q6");
    EXPECT_EQ(messages().back(), "Dispatch failed: unable to parse error response");
    EXPECT_EQ(*last_card().detail, "backend down");
    EXPECT_EQ(state().sql.warehouse_query_counter, 5u) << "a refused query takes no number";
    route = route::Single{QueryTarget::connection(42)};
    run("q7");
    EXPECT_EQ(messages().back(), "Connection 000000000000002a not found");
    EXPECT_FALSE(last_card().detail);
    EXPECT_EQ(qtab().last_target, QueryTarget::connection(42));
    fs::remove_all(dir);
}

// A warehouse answer as the dispatcher stages it: the sink's file, over
// several row groups and with a column of few texts, opens as a sheet of
// its rows in order, every type and null in its place.
TEST_F(AppQuery, AStagedAnswerOpensAsASheetOfItsRows) {
    using namespace platform::arrow;
    route = route::Single{QueryTarget::connection(2)};
    run("select * from orders");
    ASSERT_EQ(senders.size(), 1u);
    const fs::path dir = fs::temp_directory_path() / ("vx-app-staged-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "answer.parquet";
    auto schema = make_schema({{"id", Type::Int64, true}, {"price", Type::Float64, true}, {"city", Type::Utf8, true},
                               {"paid", Type::Boolean, true}, {"qty", Type::Int16, true}});
    auto sink = warehouse::ParquetSink::create(file, {.row_group_bytes = 2'000});
    const char* cities[] = {"Zürich", "Oslo", "", "Porto"};
    const int64_t rows = 1'000;
    for (int64_t first = 0; first < rows; first += 250) {
        ArrayBuilder id(Type::Int64), price(Type::Float64), city(Type::Utf8), paid(Type::Boolean), qty(Type::Int16);
        for (int64_t i = first; i < first + 250; ++i) {
            id.append_int64(i);
            i % 7 == 3 ? price.append_null() : price.append_float64(double(i) + 0.25);
            city.append_bytes(cities[i % 4]);
            i % 5 == 4 ? paid.append_null() : paid.append_bool(i % 2 == 0);
            qty.append_int16(int16_t(i % 300 - 150));
        }
        ASSERT_TRUE(sink.write(*RecordBatch::make(schema, {id.finish(), price.finish(), city.finish(), paid.finish(),
                                                             qty.finish()}))
                        .ok());
    }
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    senders[0]->send(StagedResult{file.string(), QueryOrigin{"select * from orders", 2, 0, ""}, done->rows,
                                  done->bytes});
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "wh \u00b7 Q1"}));
    // The column names, then the rows.
    const auto got = active_rows();
    ASSERT_EQ(got.size(), size_t(rows) + 1);
    EXPECT_EQ(got[0], (std::vector<std::string>{"id", "price", "city", "paid", "qty"}));
    const auto row = [&](int64_t i) { return got[size_t(i) + 1]; };
    for (int64_t i : {int64_t(0), int64_t(3), int64_t(4), int64_t(157), int64_t(999)}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(row(i).size(), 5u);
        EXPECT_EQ(row(i)[0], std::to_string(i));
        EXPECT_EQ(row(i)[2], cities[i % 4]);
        EXPECT_EQ(row(i)[4], std::to_string(i % 300 - 150));
    }
    EXPECT_EQ(row(3)[1], "");  // a null price
    EXPECT_EQ(row(4)[1], "4.25");
    EXPECT_EQ(row(4)[3], "");  // a null flag
    EXPECT_EQ(row(0)[3], "true");
    EXPECT_EQ(row(1)[3], "false");
    fs::remove_all(dir);
}

TEST_F(AppQuery, ReopeningAResultsQuery) {
    run("SELECT 9");
    const size_t result_index = state().workspace.panes[0].tabs.size() - 1;
    const uint64_t result_id = active()->id;
    const struct {
        float viewport, height;
    } heights[] = {{1000, 200}, {300, 80}, {4000, 600}};
    for (const auto& h : heights) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.bar_height = 0;
            a.open_sql_bar_with_query(0, result_index, h.viewport, cx);
        });
        EXPECT_EQ(state().sql.bar_height, h.height) << h.viewport;
        EXPECT_TRUE(state().sql.bar_open);
    }
    // Its query tab still points at it: only that tab becomes active.
    EXPECT_EQ(state().sql.query_tabs.size(), 1u);
    EXPECT_FALSE(state().sql.query_tabs[0].pinned_target);

    // Its query tab moved on to another result: a tab with the same text
    // gets the pin.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.sql.query_tabs[0].result_tab = 999; });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_sql_bar_with_query(0, result_index, 800, cx); });
    EXPECT_EQ(state().sql.query_tabs[0].pinned_target, QueryTarget::local());
    EXPECT_EQ(state().sql.query_tabs[0].result_tab, result_id);

    // A warehouse result with no query tab left: a new tab pinned to its
    // connection.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        Tab& t = a.workspace.panes[0].tabs[result_index];
        t.source_query.reset();
        t.origin = QueryOrigin{"select * from far", 2, 0, ""};
        a.sql.query_tabs[0].result_tab.reset();
        a.open_sql_bar_with_query(0, result_index, 800, cx);
    });
    ASSERT_EQ(state().sql.query_tabs.size(), 2u);
    EXPECT_EQ(state().sql.query_tabs[1].pinned_target, QueryTarget::connection(2));
    EXPECT_EQ(state().sql.query_tabs[1].editor.read().text(), "select * from far");
    EXPECT_EQ(state().sql.active_query_tab, 1u);

    // A tab without a query only closes the menu.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.panes.tab_context_menu = TabMenu{0, 0, 1};
        a.open_sql_bar_with_query(0, 0, 800, cx);
    });
    EXPECT_FALSE(state().panes.tab_context_menu);
    EXPECT_EQ(state().sql.query_tabs.size(), 2u);
}

TEST_F(AppQuery, SheetReferencesActivateTheirSheet) {
    add_sheet();
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.workspace.panes[0].tabs[1].name = "My Sheet";
        a.workspace.panes[0].tabs[2].name = "Sheet2";  // the Paper
        a.workspace.panes[0].tabs[3].name = "Sheet2";
    });
    auto go = [&](const char* ref) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.go_to_sheet_reference(ref, cx); });
    };
    go("'My Sheet'!B2");
    EXPECT_EQ(active()->name, "My Sheet");
    EXPECT_EQ(active()->sheet()->read().view.cursor, (datatable::Cell{1, 1}));
    go("' My Sheet '!B2");
    EXPECT_EQ(messages().back(), "Sheet \u201c My Sheet \u201d not found.");
    go("C10");
    EXPECT_EQ(active()->name, "My Sheet");
    EXPECT_EQ(active()->sheet()->read().view.cursor, (datatable::Cell{9, 2}));
    go("Sheet2!A1:C4");
    EXPECT_EQ(state().workspace.panes[0].active, 3u) << "the sheet, not the Paper of that name";
    EXPECT_EQ(active()->sheet()->read().view.cursor, (datatable::Cell{0, 0}));
}

// Every edge of the formatter as one table: (context, error) -> (title, detail).
TEST(ErrorFormat, TitlesAndDetails) {
    using K = WarehouseError::Kind;
    const std::string debug_body =
        "Error { code: 400, status: \"INVALID_ARGUMENT\", reason: \"invalidQuery\", message: \"Syntax error: "
        "Unexpected end of script\" }";
    const struct {
        std::optional<WarehouseError> warehouse;  // none: json_error_summary
        std::string text;
        std::string title;
        std::string detail;
    } cases[] = {
        {WarehouseError{"syntax error at or near \"SELEC\"", K::Sql, "42601"}, "", "Query failed: syntax error",
         "SQLSTATE 42601\n\nsyntax error at or near \"SELEC\""},
        {WarehouseError{"division by zero", K::Sql, "22012"}, "", "Query failed: SQL error 22012",
         "SQLSTATE 22012\n\ndivision by zero"},
        {WarehouseError{"m", K::Sql, "2350"}, "", "Query failed: SQL error 2350", "SQLSTATE 2350\n\nm"},
        {WarehouseError{"", K::Sql, "28P01"}, "", "Query failed: authentication failed", "SQLSTATE 28P01"},
        {WarehouseError{"m", K::Sql, "42p01"}, "", "Query failed: SQL error 42p01", "SQLSTATE 42p01\n\nm"},
        {WarehouseError{"m", K::Sql, "08006"}, "", "Query failed: connection failure", "SQLSTATE 08006\n\nm"},
        {WarehouseError{"no route", K::Sql}, "", "Query failed: unable to parse error response", "no route"},
        {WarehouseError{"bad password", K::Authentication}, "", "Query failed: authentication failed", "bad password"},
        {WarehouseError{"timed out", K::Network}, "", "Query failed: connection failed", "timed out"},
        {WarehouseError{"message: \"ignored\"", K::Cancelled}, "", "Query failed: cancelled", ""},
        {WarehouseError{"plain words", K::Internal}, "", "Query failed: unable to parse error response", "plain words"},
        {std::nullopt, debug_body, "Query failed: Invalid argument",
         "HTTP 400 Invalid argument (invalidQuery)\n\nSyntax error: Unexpected end of script"},
        {std::nullopt, R"({"code": 403, "message": "denied"})", "Query failed: denied", "denied"},
        {std::nullopt, "code: \"X1\" message: \"m\"", "Query failed: m", "m"},
        {std::nullopt, R"(status: "", message: "Disk full")", "Query failed: Disk full", "\n\nDisk full"},
        {std::nullopt, R"(code: 500, status: "", reason: "r")", "Query failed: unable to parse error response",
         "HTTP 500  (r)\n\ncode: 500, status: \"\", reason: \"r\""},
        {std::nullopt, R"(message: "no separators here")", "Query failed: no separators here", "no separators here"},
        {std::nullopt, R"(message: ".hidden")", "Query failed: unable to parse error response", ".hidden"},
        {std::nullopt, R"(message: "say \"hi\": now")", "Query failed: say \\\"hi\\\"", "say \\\"hi\\\": now"},
        {std::nullopt, R"(errcode: 7, submessage: "inner")", "Query failed: inner", "HTTP 7\n\ninner"},
        {std::nullopt, R"(message: "unterminated)", "Query failed: unable to parse error response",
         R"(message: "unterminated)"},
        {std::nullopt, "DESCRIBE failed: Parser Error", "Query failed: unable to parse error response",
         "DESCRIBE failed: Parser Error"},
    };
    for (const auto& c : cases) {
        const error_format::FormattedError f = c.warehouse ? error_format::describe_error("Query failed", *c.warehouse)
                                                           : error_format::json_error_summary("Query failed", c.text);
        const std::string what = c.warehouse ? c.warehouse->message : c.text;
        EXPECT_EQ(f.title, c.title) << what;
        EXPECT_EQ(f.detail, c.detail) << what;
    }
}

TEST(ErrorFormat, HumanizeCodeAndQuotedFields) {
    const std::pair<const char*, const char*> codes[] = {
        {"INVALID_ARGUMENT", "Invalid argument"}, {"NOT_FOUND", "Not found"}, {"400", "400"},
        {"_A_B", "A b"}, {"Invalid_argument", "Invalid_argument"}, {"", ""},
    };
    for (const auto& [in, out] : codes) EXPECT_EQ(error_format::humanize_code(in), out) << in;
    EXPECT_EQ(error_format::extract_quoted_field(R"({"reason": "quota"})", "reason"), "quota");
    EXPECT_EQ(error_format::extract_quoted_field(R"(reason: "a\\" tail")", "reason"), "a\\\\");
    EXPECT_EQ(error_format::extract_quoted_field(R"(reason: "")", "reason"), "");
    EXPECT_EQ(error_format::extract_quoted_field(R"(reason: "open)", "reason"), std::nullopt);
}

}  // namespace
}  // namespace vantorix
