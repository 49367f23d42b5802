// The assistant's warehouse connection tools in a live window, called
// through libcurl against its running server: the listings over the
// cached schemas (never a credential), the statement check of the SQL
// tools, and queries on a real PostgreSQL server whose rows come back
// inline or as a sheet.
#include <gtest/gtest.h>

#include <fstream>
#include <new>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "mcp/bridge/channel.h"
#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "mcp/server.h"
#include "mcp/tests/support.h"
#include "platform/duckdb/duck.h"
#include "src/assistant/app_acp.h"
#include "src/assistant/connection_tools.h"
#include "src/query/warehouse_runtime.h"
#include "src/tests/acp_fixture.h"
#include "warehouse/backends/postgres/postgres_backend.h"
#include "warehouse/testing/pg_test_server.h"

namespace vantorix::testing {
namespace {

namespace pg = warehouse::testing;

projectdef::UtcDateTime at(int32_t year, uint32_t month, uint32_t day, uint32_t seconds, uint32_t nanos = 0) {
    projectdef::UtcDateTime t;
    t.date = {year, month, day};
    t.seconds = seconds;
    t.nanos = nanos;
    return t;
}

WarehouseSchemaCache analytics_cache(bool fetched) {
    WarehouseSchemaCache cache;
    DatabaseSchema db;
    db.name = "analytics";
    db.tables = {TableSchema{"public", "events", {{"id", "integer"}, {"at", "timestamp"}}},
                 TableSchema{"public", "events_2024", {{"id", "integer"}}},
                 TableSchema{"sales", "caf\xc3\xa9", {}}};
    cache.databases = {db};
    if (fetched) cache.fetched_at = at(2025, 3, 4, 3600 + 120 + 5, 250'000'000);
    return cache;
}

// Two connections: "analytics" (id 31) with a cache, "SALES" without;
// both with sealed credentials that no reply may show.
std::vector<WarehouseConnection> two_connections() {
    WarehouseConnection a = named_connection(31, "analytics", analytics_cache(true));
    a.credentials_encrypted = "sealed-password-hunter2";
    a.credentials_fingerprint = {0x00, 0x01, 0xab, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    a.created_at = at(2025, 1, 2, 0);
    a.updated_at = at(2025, 1, 2, 59, 123'456'000);
    WarehouseConnection s = named_connection(0x5a1e5, "SALES");
    s.credentials_encrypted = "sealed-token-abc";
    s.kind = ConnectionKind::BigQuery;
    s.created_at = at(2024, 12, 31, 86399, 1);
    s.updated_at = s.created_at;
    return {a, s};
}

class AssistantConnections : public AssistantFixture {
protected:
    void SetUp() override { start_server(); }
    void set_connections(std::vector<WarehouseConnection> list) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.sql.connections = std::move(list); });
    }
    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    std::string failure(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << arguments << ": " << a.text;
        return a.text;
    }
    const Tab* tab_named(const std::string& name) {
        for (const Pane& p : state().workspace.panes)
            for (const Tab& t : p.tabs)
                if (t.name == name) return &t;
        return nullptr;
    }
};

TEST_F(AssistantConnections, ListingsReadTheCacheAndNeverACredential) {
    EXPECT_EQ(json::to_string(ok("connections_list", "{}")), R"({"connections":[]})");
    set_connections(two_connections());
    const ToolAnswer list = call("connections_list");
    ASSERT_FALSE(list.error) << list.text;
    EXPECT_EQ(list.text,
              R"({"connections":[{"id":"000000000000001f","name":"analytics","kind":"postgres",)"
              R"("credentials_fingerprint":"0001abff000000000000000000000010","created_at":"2025-01-02T00:00:00Z",)"
              R"("updated_at":"2025-01-02T00:00:59.123456Z","schema_cached":true,)"
              R"("schema_cached_at":"2025-03-04T01:02:05.250Z","table_count":3},)"
              R"({"id":"000000000005a1e5","name":"SALES","kind":"bigquery",)"
              R"("credentials_fingerprint":"00000000000000000000000000000000","created_at":"2024-12-31T23:59:59.000000001Z",)"
              R"("updated_at":"2024-12-31T23:59:59.000000001Z","schema_cached":false,"schema_cached_at":null,"table_count":0}]})");

    // Found by name without regard to case, else by hexadecimal id.
    EXPECT_EQ(json::to_string(*ok("connections_list_tables", R"({"connection":"ANALYTICS","glob":"*.events_*"})").find("tables")),
              R"([{"database":"analytics","schema":"public","table":"events_2024","qualified":"analytics.public.events_2024","column_count":1}])");
    const json::Value schemas = ok("connections_list_schemas", R"({"connection":"0x1F"})");
    EXPECT_EQ(json::to_string(schemas),
              R"({"connection":"analytics","kind":"postgres","schema_cached":true,"schema_cached_at":"2025-03-04T01:02:05.250Z",)"
              R"("databases":[{"name":"analytics","table_count":3,"tables":[{"schema":"public","name":"events","column_count":2,)"
              R"("columns":[{"name":"id","type":"integer"},{"name":"at","type":"timestamp"}]},{"schema":"public",)"
              R"("name":"events_2024","column_count":1,"columns":[{"name":"id","type":"integer"}]},{"schema":"sales",)"
              "\"name\":\"caf\xc3\xa9\",\"column_count\":0,\"columns\":[]}]}]}");
    EXPECT_EQ(json::to_string(ok("connections_list_schemas", R"({"connection":"sales"})")),
              R"({"connection":"SALES","kind":"bigquery","schema_cached":false,"note":"No cached schema. Use )"
              R"(connections_refresh_schema (deferred) or open the connection in the SQL bar to populate the cache."})");
    EXPECT_EQ(json::to_string(ok("connections_list_tables", R"({"connection":"5a1e5"})")),
              R"({"connection":"SALES","kind":"bigquery","schema_cached":false,"tables":[],"note":"No cached schema. Use )"
              R"(connections_refresh_schema (deferred) or open the connection in the SQL bar to populate the cache."})");
    EXPECT_EQ(failure("connections_list_schemas", R"({"connection":"nope"})"), "Connection 'nope' not found");
    EXPECT_EQ(failure("connections_list_tables", R"({"connection":"-1f"})"), "Connection '-1f' not found");

    // The glob cases over the qualified names.
    struct GlobCase {
        std::string glob;
        std::vector<std::string> tables;
    } globs[] = {
        {"ANALYTICS.*", {"events", "events_2024", "caf\xc3\xa9"}},
        {"*.events", {"events"}},
        {"*.events?", {}},
        {"analytics.sales.caf?", {}},
        {"analytics.sales.caf??", {"caf\xc3\xa9"}},
        {"*.*.*", {"events", "events_2024", "caf\xc3\xa9"}},
        {"analytics.public.events_202?", {"events_2024"}},
    };
    for (const GlobCase& g : globs) {
        std::vector<std::string> got;
        const json::Value listed =
            ok("connections_list_tables", R"({"connection":"analytics","glob":)" + json::to_string(json::Value(g.glob)) + "}");
        for (const json::Value& t : listed.find("tables")->as_array()) got.push_back(t.find("table")->as_string());
        EXPECT_EQ(got, g.tables) << g.glob;
    }

    // Nothing sealed reaches any reply or the connections resource.
    const auto resource = post(state().assistant.url(), mcp::test::rpc("resources/read", R"({"uri":"vantorix://connections"})"));
    EXPECT_NE(resource.body.find("000000000000001f"), std::string::npos) << resource.body;
    for (const std::string& text : {list.text, resource.body, json::to_string(schemas)}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
        EXPECT_EQ(text.find("sealed"), std::string::npos);
    }
}

TEST(ConnectionLookup, NamesBeforeIdsAndTheIdForms) {
    std::vector<WarehouseConnection> list = {named_connection(31, "analytics"), named_connection(0x1f0, "1F"),
                                             named_connection(0xffffffffffffffff, "Caf\xc3\xa9")};
    struct Case {
        std::string reference;
        std::optional<uint64_t> id;
    } cases[] = {
        {"ANALYTICS", 31}, {"0x1f", 31},      {"1f", 0x1f0},       {"+1f", 31},           {"0x0x1f", 31},
        {"0X1f", std::nullopt}, {"-1f", std::nullopt}, {"0x", std::nullopt}, {"0x-1", std::nullopt}, {"+", std::nullopt},
        {"", std::nullopt}, {"ffffffffffffffff", 0xffffffffffffffff}, {"1ffffffffffffffff", std::nullopt},
        {"caf\xc3\xa9", 0xffffffffffffffff}, {"CAF\xc3\x89", std::nullopt}, {"1f0 ", std::nullopt},
    };
    for (const Case& c : cases) {
        const WarehouseConnection* found = find_connection(list, c.reference);
        EXPECT_EQ(found ? std::optional<uint64_t>(found->id) : std::nullopt, c.id) << c.reference;
    }
}

TEST(ConnectionLookup, GlobMatchesWholeTexts) {
    struct Case {
        std::string pattern, text;
        bool match;
    } cases[] = {
        {"", "", true},           {"", "a", false},          {"*", "", true},        {"?", "", false},
        {"a*", "A", true},        {"*.events_*", "db.public.events_2024", true},
        {"*.events_*", "db.public.events", false}, {"a?c", "abc", true}, {"a?c", "ac", false},
        {"**x", "x", true},       {"x*", "yx", false},       {"*a*b", "xaxxb", true}, {"*a*b", "xaxxbc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

// Without `allow_writes`, a statement that writes is refused before the
// connection is looked up; one that passes goes to the dispatcher, which
// here has no back end for the connection.
TEST_F(AssistantConnections, ReadOnlyCheckBeforeLookupAndDispatch) {
    set_connections({named_connection(7, "pg")});
    const std::string tail = "` but `allow_writes` is false";
    const std::string passes = "Dispatch failed: no backend installed for connection";
    struct Case {
        std::string sql;
        std::string error;  // a prefix of the reply
    } cases[] = {
        {"  /* note */\n-- line\ndelete from t", "connections_run_sql: refused \u2014 query starts with `DELETE" + tail},
        {"Update t SET a = 1", "connections_run_sql: refused \u2014 query starts with `UPDATE" + tail},
        {"SELECT 1", passes},
        {"deleted_rows", passes},
        {"update_log", passes},
        {"(SELECT 1)", passes},
        {"'x'", passes},
        {"\vSELECT 1", passes},
        {"/* only a comment */", passes},
        {"-- only a comment", passes},
        {"SELECT 'a;b', \"c;d\" -- ; DROP TABLE t\n", passes},
        {"SELECT 1;", passes},
        {"SELECT 1; \n\t", passes},
        {"SELECT 1; -- done", passes},
        {"WITH d AS (SELECT 'DELETE' AS w) SELECT * FROM d /* DROP */", passes},
        {"WITH d AS (SELECT 1 AS deleted_at) SELECT * FROM d", passes},
        {"SELECT $$;DROP TABLE t$$", passes},
        // Mended: a second statement, a writing WITH query, a write after a
        // vertical tab.
        {"SELECT 1; DROP TABLE t", "connections_run_sql: refused \u2014 query holds a second statement but `allow_writes` is false"},
        {"select 1;delete from t", "connections_run_sql: refused \u2014 query holds a second statement but `allow_writes` is false"},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", "connections_run_sql: refused \u2014 WITH query holds `DELETE" + tail},
        {"with x as (select 1) insert into t select * from x", "connections_run_sql: refused \u2014 WITH query holds `INSERT" + tail},
        {"\vDELETE FROM t", "connections_run_sql: refused \u2014 query starts with `DELETE" + tail},
    };
    for (const Case& c : cases) {
        const std::string arguments = R"({"connection":"pg","sql":)" + json::to_string(json::Value(c.sql)) + "}";
        EXPECT_EQ(failure("connections_run_sql", arguments).rfind(c.error, 0), 0u) << c.sql;
    }
    // The check comes first: a write on an unknown connection is refused as
    // a write; the materialize tool names itself; allow_writes lets it by.
    EXPECT_EQ(failure("connections_materialize", R"({"connection":"none","sql":"DROP TABLE t"})"),
              "connections_materialize: refused \u2014 query starts with `DROP" + tail);
    EXPECT_EQ(failure("connections_run_sql", R"({"connection":"none","sql":"SELECT 1"})"),
              "Connection 'none' not found on the active project");
    EXPECT_EQ(failure("connections_run_sql", R"({"connection":"pg","sql":"DROP TABLE t","allow_writes":true})").rfind(passes, 0), 0u);
    // No dispatch took a name.
    EXPECT_EQ(state().sql.warehouse_query_counter, 0u);
}

// The dispatcher's three outcomes, from a dispatcher of the test's own: a
// worker that ends without a word, a failure, and a staged file (here at a
// path holding a quote) read back inline.
TEST_F(AssistantConnections, EveryOutcomeOfTheDispatcherIsAnswered) {
    const std::filesystem::path staged = test_home.path() / "it's staged.parquet";
    {
        auto db = platform::duck::Database::open();
        ASSERT_TRUE(db);
        auto con = platform::duck::Connection::open(*db);
        ASSERT_TRUE(con);
        std::string quoted;
        for (char c : staged.string()) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        ASSERT_TRUE(con->execute("COPY (SELECT range AS n FROM range(3)) TO '" + quoted + "' (FORMAT PARQUET)"));
    }
    enum class Outcome { Dropped, Failed, Staged } next = Outcome::Dropped;
    set_connections({named_connection(9, "lake")});
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.sql.dispatcher = [&](const WarehouseConnection&, const DispatchRequest& r) -> DispatchStart {
            EXPECT_EQ(r.first_word, kAssistantRequester);
            EXPECT_TRUE(r.read_only);
            auto [tx, rx] = ui::oneshot<DispatchReply>();
            if (next == Outcome::Failed) tx.send(WarehouseError("relation \"x\" does not exist"));
            if (next == Outcome::Staged) tx.send(StagedResult{staged.string(), QueryOrigin{}, 3, 100, std::chrono::milliseconds(1500)});
            return std::move(rx);
        };
    });
    const size_t tabs = state().workspace.panes[0].tabs.size();
    EXPECT_EQ(failure("connections_run_sql", R"({"connection":"lake","sql":"SELECT 1"})"), "Query worker stopped unexpectedly");
    next = Outcome::Failed;
    EXPECT_EQ(failure("connections_materialize", R"({"connection":"lake","sql":"SELECT 1"})"),
              "Query failed: relation \"x\" does not exist");
    EXPECT_EQ(state().workspace.panes[0].tabs.size(), tabs);
    next = Outcome::Staged;
    json::Value v = ok("connections_run_sql", R"({"connection":"lake","sql":"SELECT n","limit":3})");
    EXPECT_EQ(v.find("body")->as_string(), "| n |\n|---|\n| 0 |\n| 1 |\n| 2 |\n");
    EXPECT_EQ(json::to_string(*v.find("elapsed_ms")), "1500");
    EXPECT_FALSE(v.find("truncated")->as_bool());
    EXPECT_EQ(v.find("sheet")->as_string(), "lake \u00b7 Q3");
    EXPECT_EQ(v.find("parquet_path"), nullptr);
    EXPECT_EQ(state().workspace.panes[0].tabs.size(), tabs + 1);
}

// A tool whose work throws (here the warehouse dispatcher running out of
// memory) answers with the failure under the tool's name, and the window
// and its assistant go on; the exception used to end the application.
TEST_F(AssistantConnections, AToolThatThrowsAnswersItsFailureAndTheWindowGoesOn) {
    set_connections({named_connection(9, "lake")});
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.sql.dispatcher = [](const WarehouseConnection&, const DispatchRequest&) -> DispatchStart {
            throw std::bad_alloc();
        };
    });
    EXPECT_EQ(failure("connections_run_sql", R"({"connection":"lake","sql":"SELECT 1"})"),
              "connections_run_sql: out of memory");
    EXPECT_EQ(failure("connections_materialize", R"({"connection":"lake","sql":"SELECT 1"})"),
              "connections_materialize: out of memory");
    EXPECT_EQ(state().sql.warehouse_query_counter, 0u);
    EXPECT_TRUE(state().assistant.running());
    EXPECT_EQ(ok("workspace_create_sheet", R"({"name":"after"})").find("name")->as_string(), "after");
}

// A Parquet file of the numbers 0 … n-1 in column `n`, at `path` (which may
// hold a quote).
void stage_numbers(const std::filesystem::path& path, int n) {
    auto db = platform::duck::Database::open();
    ASSERT_TRUE(db);
    auto con = platform::duck::Connection::open(*db);
    ASSERT_TRUE(con);
    std::string quoted;
    for (char c : path.string()) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    ASSERT_TRUE(con->execute("COPY (SELECT range AS n FROM range(" + std::to_string(n) + ")) TO '" + quoted +
                             "' (FORMAT PARQUET)"));
}

// A staged file that cannot be read into a sheet: the window shows why, no
// tab opens, and the assistant is told so rather than handed a sheet's name
// that was never made.
TEST_F(AssistantConnections, AResultThatCannotBeLoadedFailsItsReplyAndTheWindowSaysWhy) {
    const std::filesystem::path staged = test_home.path() / "broken.parquet";
    {
        std::ofstream out(staged);
        out << "not a parquet file\n";
    }
    set_connections({named_connection(9, "lake")});
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.sql.dispatcher = [&](const WarehouseConnection&, const DispatchRequest&) -> DispatchStart {
            auto [tx, rx] = ui::oneshot<DispatchReply>();
            tx.send(StagedResult{staged.string(), QueryOrigin{}, 1, 19, std::chrono::milliseconds(2)});
            return std::move(rx);
        };
    });
    const struct {
        const char* tool;
        const char* reply_starts;
        bool card;
    } cases[] = {
        // The inline rows are read first, and their failure is the reply.
        {"connections_run_sql", "", false},
        {"connections_materialize", "Import failed: ", true},
    };
    for (const auto& c : cases) {
        const size_t tabs = state().workspace.panes[0].tabs.size();
        const size_t cards = state().notices.notifications.size();
        const std::string reply = failure(c.tool, R"({"connection":"lake","sql":"SELECT 1"})");
        EXPECT_EQ(reply.rfind(c.reply_starts, 0), 0u) << c.tool << ": " << reply;
        EXPECT_NE(reply.find("broken.parquet"), std::string::npos) << c.tool << ": " << reply;
        EXPECT_EQ(state().workspace.panes[0].tabs.size(), tabs) << c.tool;
        if (c.card) {
            ASSERT_EQ(state().notices.notifications.size(), cards + 1) << c.tool;
            const Notification& n = state().notices.notifications.back();
            EXPECT_EQ(n.kind, NotificationKind::Error);
            EXPECT_EQ(n.message.rfind("Import failed", 0), 0u) << n.message;
        }
    }
}

// A query whose outcome is there at once is still finished in an update of
// its own: the rest of its batch runs first and does not see its sheet.
TEST_F(AssistantConnections, AQuickQueryFinishesAfterItsBatch) {
    const std::filesystem::path staged = test_home.path() / "quick.parquet";
    stage_numbers(staged, 2);
    set_connections({named_connection(9, "lake")});
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.sql.dispatcher = [&](const WarehouseConnection&, const DispatchRequest&) -> DispatchStart {
            auto [tx, rx] = ui::oneshot<DispatchReply>();
            tx.send(StagedResult{staged.string(), QueryOrigin{}, 2, 100, std::chrono::milliseconds(3)});
            return std::move(rx);
        };
    });
    boost::asio::io_context io;
    auto gate = std::make_shared<mcp::LoopGate>(io);
    auto [query_tx, query_rx] = mcp::reply_channel(io.get_executor(), gate);
    auto [list_tx, list_rx] = mcp::reply_channel(io.get_executor(), gate);
    bool sheet_in_batch = true;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        mcp::BridgeRequest::ConnectionsRunSql run;
        run.connection = "lake";
        run.sql = "SELECT n";
        a.execute_bridge_request(mcp::BridgeRequest{std::move(run), std::move(query_tx)}, cx);
        a.execute_bridge_request(mcp::BridgeRequest{mcp::BridgeRequest::WorkspaceListSheets{}, std::move(list_tx)}, cx);
        sheet_in_batch = false;
        for (const Tab& t : a.workspace.panes[0].tabs) sheet_in_batch |= t.name == "lake \u00b7 Q1";
    });
    EXPECT_FALSE(sheet_in_batch);
    dispatcher->run_until_parked();
    EXPECT_NE(tab_named("lake \u00b7 Q1"), nullptr);

    auto answer = [&](mcp::BridgeReplyReceiver& rx) {
        std::optional<mcp::ReplyWait> out;
        boost::asio::co_spawn(
            io, [&]() -> boost::asio::awaitable<void> { out = co_await rx.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5)); },
            boost::asio::detached);
        io.restart();
        io.run();
        return out;
    };
    const std::optional<mcp::ReplyWait> listed = answer(list_rx);
    ASSERT_TRUE(listed && listed->status == mcp::ReplyStatus::Answered && listed->reply->ok());
    EXPECT_EQ(json::to_string(**listed->reply).find("lake"), std::string::npos) << json::to_string(**listed->reply);
    const std::optional<mcp::ReplyWait> queried = answer(query_rx);
    ASSERT_TRUE(queried && queried->status == mcp::ReplyStatus::Answered && queried->reply->ok());
    EXPECT_EQ((*queried->reply)->find("sheet")->as_string(), "lake \u00b7 Q1");
}

// A server of the test's own, so that it outlives the window and its reply
// time limit can be short; its bridge requests run in the window.
class OwnServer {
public:
    OwnServer(ui::App& app, const AppHandle& window, std::chrono::nanoseconds tool_call) {
        mcp::ServerOptions options;
        options.limits.tool_call = tool_call;
        auto started = mcp::start_server(std::move(options));
        if (!started) {
            ADD_FAILURE() << started.message();
            return;
        }
        handle_.emplace(std::move(started->handle));
        app.foreground().spawn(bridge_request_loop(std::move(started->bridge), window.downgrade(), app)).detach();
    }
    // A tools/call sent from another thread; its reply's text.
    std::future<std::string> call(const std::string& tool, const std::string& arguments) {
        const std::string url = handle_ ? handle_->url() : std::string();
        const std::string body = mcp::test::rpc("tools/call", R"({"name":")" + tool + R"(","arguments":)" + arguments + "}");
        return std::async(std::launch::async, [url, body] {
            mcp::test::Client client;
            return client.post(url, body).body;
        });
    }

private:
    std::optional<mcp::McpServerHandle> handle_;
};

class AssistantLateOutcomes : public AssistantConnections {
protected:
    void SetUp() override {
        stage_numbers(staged, 3);
        set_connections({named_connection(9, "lake")});
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.sql.dispatcher = [this](const WarehouseConnection&, const DispatchRequest&) -> DispatchStart {
                auto [tx, rx] = ui::oneshot<DispatchReply>();
                held.emplace(std::move(tx));
                return std::move(rx);
            };
        });
    }
    // Runs the UI thread until the dispatcher holds the query.
    void until_dispatched() {
        for (int i = 0; i < 20'000 && !held; ++i) {
            dispatcher->run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(held) << "the query never reached the dispatcher";
    }
    void finish_query() {
        held->send(StagedResult{staged.string(), QueryOrigin{}, 3, 100, std::chrono::milliseconds(7)});
        dispatcher->run_until_parked();
    }
    std::filesystem::path staged = test_home.path() / "late.parquet";
    std::optional<ui::OneshotSender<DispatchReply>> held;
};

// The window goes while its query runs: the outcome is dropped unanswered,
// and the server, still waiting, tells the assistant so.
TEST_F(AssistantLateOutcomes, AWindowGoneBeforeTheOutcomeLeavesTheRequestUnanswered) {
    OwnServer server(app, *window, std::chrono::seconds(30));
    std::future<std::string> reply = server.call("connections_run_sql", R"({"connection":"lake","sql":"SELECT n"})");
    until_dispatched();
    window.reset();
    dispatcher->run_until_parked();
    finish_query();
    EXPECT_NE(pump(reply).find(R"("text":"Bridge reply channel dropped"}],"isError":true)"), std::string::npos);
}

// A query that outlives the reply time limit: the assistant already has the
// time-out, and the late outcome still opens its sheet without an answer.
TEST_F(AssistantLateOutcomes, AQueryPastTheReplyLimitStillOpensItsSheet) {
    OwnServer server(app, *window, std::chrono::milliseconds(50));
    std::future<std::string> reply = server.call("connections_run_sql", R"({"connection":"lake","sql":"SELECT n"})");
    until_dispatched();
    EXPECT_NE(pump(reply).find(R"("text":"Bridge reply timed out after 30 s"}],"isError":true)"), std::string::npos);
    EXPECT_EQ(tab_named("lake \u00b7 Q1"), nullptr);
    finish_query();
    ASSERT_NE(tab_named("lake \u00b7 Q1"), nullptr);
    EXPECT_EQ(tab_named("lake \u00b7 Q1")->sheet()->read().stored_value_text(2, 0), "1");
}

class AssistantWarehouse : public AssistantConnections {
protected:
    void SetUp() override {
        AssistantConnections::SetUp();
        std::string reason;
        cluster = pg::pg_test_cluster(&reason);
        if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << reason;
        role = pg::unique_name("vx_acp_role");
        db = pg::unique_name("vx_acp_db");
        ASSERT_TRUE(pg::superuser_exec(*cluster, "CREATE ROLE " + role + " LOGIN PASSWORD 'pw-acp-1'"));
        ASSERT_TRUE(pg::superuser_exec(*cluster, "CREATE DATABASE " + db + " OWNER " + role));
        ASSERT_TRUE(pg::superuser_exec(*cluster,
                                       "CREATE TABLE t (id integer, name text); ALTER TABLE t OWNER TO " + role +
                                           "; INSERT INTO t VALUES (1, 'a,\"b'), (2, 'c'), (3, NULL)",
                                       db));
        warehouse::PostgresConfig config;
        config.host = "127.0.0.1";
        config.port = cluster->plain.port;
        config.database = db;
        config.user = role;
        config.password = platform::SecretText("pw-acp-1");
        config.sslmode = warehouse::SslMode::Disable;
        warehouse_backends()->install_backend(kId, std::make_shared<warehouse::postgres::PostgresBackend>(config));
        WarehouseConnection c = named_connection(kId, "pg");
        c.credentials_encrypted = "sealed-pw-acp-1";
        set_connections({c});
    }
    void TearDown() override { warehouse_backends()->uninstall(kId); }
    static constexpr uint64_t kId = 0x77aa;
    const pg::PgCluster* cluster = nullptr;
    std::string role, db;
};

TEST_F(AssistantWarehouse, RowsComeBackInlineAndAsSheets) {
    // Two queries: the names Q1 and Q2, the rows in each format.
    json::Value first = ok("connections_run_sql", R"({"connection":"pg","sql":"SELECT id, name FROM t ORDER BY id","format":"csv"})");
    ASSERT_TRUE(first.is_object());  // a failed call has no fields to read
    EXPECT_EQ(first.find("body")->as_string(), "id,name\n1,\"a,\"\"b\"\n2,c\n3,\n");
    EXPECT_EQ(json::to_string(*first.find("columns")), R"(["id","name"])");
    EXPECT_EQ(json::to_string(*first.find("row_count")), "3");
    EXPECT_EQ(json::to_string(*first.find("rows_returned")), "3");
    EXPECT_FALSE(first.find("truncated")->as_bool());
    EXPECT_EQ(first.find("sheet")->as_string(), "pg \u00b7 Q1");
    EXPECT_EQ(first.find("parquet_path"), nullptr);
    ASSERT_NE(tab_named("pg \u00b7 Q1"), nullptr);
    EXPECT_EQ(tab_named("pg \u00b7 Q1")->sheet()->read().stored_value_text(1, 0), "1");

    json::Value second = ok("connections_run_sql", R"({"connection":"PG","sql":"SELECT id FROM t ORDER BY id","limit":0})");
    ASSERT_TRUE(second.is_object());  // a failed call has no fields to read
    EXPECT_EQ(second.find("sheet")->as_string(), "pg \u00b7 Q2");
    EXPECT_EQ(second.find("body")->as_string(),
              "| id |\n|---|\n| 1 |\n\n_(truncated: showing 1 of 3 rows; full result kept as Parquet)_\n");
    EXPECT_TRUE(second.find("truncated")->as_bool());
    ASSERT_NE(second.find("parquet_path"), nullptr);

    json::Value as_json = ok("connections_run_sql", R"({"connection":"pg","sql":"SELECT id FROM t ORDER BY id","limit":2,"format":"json"})");
    ASSERT_TRUE(as_json.is_object());  // a failed call has no fields to read
    EXPECT_EQ(as_json.find("body")->as_string(), R"({"columns":["id"],"rows":[["1"],["2"]],"row_count":3,"truncated":true})");

    // At most 50,000 rows inline, whatever the limit.
    json::Value big = ok("connections_run_sql",
                         R"({"connection":"pg","sql":"SELECT g FROM generate_series(1, 50001) g","limit":100000,"format":"csv"})");
    ASSERT_TRUE(big.is_object());  // a failed call has no fields to read
    EXPECT_EQ(json::to_string(*big.find("row_count")), "50001");
    EXPECT_EQ(json::to_string(*big.find("rows_returned")), "50000");
    EXPECT_TRUE(big.find("truncated")->as_bool());

    // Materialized under the asked name, which a tab already bears.
    json::Value made = ok("connections_materialize", R"({"connection":"pg","sql":"SELECT name FROM t","sheet_name":"pg \u00b7 Q1"})");
    ASSERT_TRUE(made.is_object());  // a failed call has no fields to read
    EXPECT_EQ(made.find("sheet")->as_string(), "pg \u00b7 Q1");
    EXPECT_EQ(json::to_string(*made.find("rows")), "3");
    EXPECT_EQ(made.find("body"), nullptr);
    ASSERT_NE(made.find("parquet_path"), nullptr);
    EXPECT_NE(tab_named("pg \u00b7 Q1 (2)"), nullptr);
    EXPECT_EQ(state().sql.warehouse_query_counter, 5u);
    // A name held in another case is taken too: SQL finds sheets without
    // regard to case, so "PG · Q1" beside "pg · Q1" would read the other.
    ok("connections_materialize", R"({"connection":"pg","sql":"SELECT name FROM t","sheet_name":"PG \u00b7 Q1"})");
    EXPECT_NE(tab_named("PG \u00b7 Q1 (3)"), nullptr);

    // The warehouse's own failure; no tab for it.
    const size_t tabs = state().workspace.panes[0].tabs.size();
    EXPECT_EQ(failure("connections_run_sql", R"({"connection":"pg","sql":"SELECT * FROM missing_table"})").rfind("Query failed: ", 0), 0u);
    EXPECT_EQ(state().workspace.panes[0].tabs.size(), tabs);
    EXPECT_EQ(json::to_string(ok("connections_list", "{}")).find("sealed"), std::string::npos);

    // Without allow_writes the session cannot write: a write that the text
    // check lets by is refused by the server itself.
    EXPECT_NE(failure("connections_run_sql", R"({"connection":"pg","sql":"EXPLAIN ANALYZE DELETE FROM t"})")
                  .find("read-only transaction"),
              std::string::npos);
    EXPECT_EQ(pg::superuser_value(*cluster, "SELECT count(*) FROM t", db).value_or("?"), "3");
    ok("connections_run_sql", R"({"connection":"pg","sql":"DELETE FROM t WHERE id = 3 RETURNING id","allow_writes":true})");
    EXPECT_EQ(pg::superuser_value(*cluster, "SELECT count(*) FROM t", db).value_or("?"), "2");
}

}  // namespace
}  // namespace vantorix::testing
