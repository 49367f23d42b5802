/*
 * Runs statements through a Postgres backend and checks the stream of Arrow batches, the errors,
 * the log lines and the clean-up on the server. Failures show up in two places: a query that
 * cannot connect fails as a whole, while an error in the statement itself arrives as an item of a
 * stream that did start. run_query collects a stream into Streamed, with its batches and an
 * optional error; the cancel and drop tests drive the stream by hand because they must act between
 * two items. Effects on the server and in background tasks come later, so they are polled for with
 * a bounded number of tries.
 */
#include "warehouse/tests/pg_support.h"

#include <chrono>
#include <thread>

namespace warehouse::pgtest {
namespace {

using namespace std::chrono_literals;

TEST(PostgresStream, BatchesOfTenThousandRowsWithTheirLogLines) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // Holds the row count, the expected size of each batch and the exact log lines. No rows still
    // gives one empty batch, so the receiver learns the schema. Exactly 10000 rows give one batch
    // and no empty trailing one, while 10001 give 10000 and then 1.
    struct Case {
        int rows;
        std::vector<int64_t> batches;
        std::vector<std::string> info;
    } cases[] = {
        {0, {0}, {"[postgres] prepared statement; cols=1 types=[\"int4\"]",
                  "[postgres] sending trailing batch (0 rows; 0 total over 1 batches)"}},
        {10000, {10000}, {"[postgres] prepared statement; cols=1 types=[\"int4\"]",
                          "[postgres] sending batch (10000 rows; 10000 so far)",
                          "[postgres] stream complete; 10000 total over 1 batches"}},
        {10001, {10000, 1}, {"[postgres] prepared statement; cols=1 types=[\"int4\"]",
                             "[postgres] sending batch (10000 rows; 10000 so far)",
                             "[postgres] sending trailing batch (1 rows; 10001 total over 2 batches)"}},
        {25000, {10000, 10000, 5000}, {"[postgres] prepared statement; cols=1 types=[\"int4\"]",
                                       "[postgres] sending batch (10000 rows; 10000 so far)",
                                       "[postgres] sending batch (10000 rows; 20000 so far)",
                                       "[postgres] sending trailing batch (5000 rows; 25000 total over 3 batches)"}},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the lines of earlier queries out of the exact
        // comparison.
        LogCapture logs(Level::Info);
        auto r = run_query(*be, fmt::format("SELECT g AS n FROM generate_series(1, {}) g", c.rows));
        ASSERT_TRUE(r.ok()) << r.error().display();
        EXPECT_FALSE(r->error) << r->error->display();
        std::vector<int64_t> sizes;
        for (const auto& b : r->batches) sizes.push_back(b.num_rows());
        EXPECT_EQ(sizes, c.batches) << c.rows;
        EXPECT_EQ(logs.messages(Level::Info, kPg), c.info) << c.rows;
        ASSERT_FALSE(r->batches.empty());
        EXPECT_EQ(r->batches[0].schema().size(), 1u);
        EXPECT_EQ(r->batches[0].schema().field(0), (platform::arrow::Field{"n", platform::arrow::Type::Int32, true}));
        if (c.rows > 0) {
            const auto& last = r->batches.back();
            // The series starts at 1, so the very last value equals the row count: with 10001 rows
            // it is row 0 of the second batch.
            EXPECT_EQ(last.column(0).value<int32_t>(last.num_rows() - 1), c.rows);
        }
    }
}

TEST(PostgresStream, StatementsWithoutResultColumnsReportRowsAffected) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    std::string t = testing::unique_name("vx_rows");
    // The cases share one table and must run in this order. Three rows go in, the update with id >
    // 1 touches two of them, the select without columns counts all three, and the delete removes
    // them. The empty statement reports 0 rather than an error.
    struct Case {
        std::string sql;
        int64_t rows;
    } cases[] = {
        {"CREATE TABLE " + t + " (id int, note text)", 0},
        {"INSERT INTO " + t + " VALUES (1, 'a'), (2, 'b'), (3, 'c')", 3},
        {"", 0},
        {"UPDATE " + t + " SET note = 'z' WHERE id > 1", 2},
        {"SELECT FROM " + t, 3},
        {"DELETE FROM " + t, 3},
    };
    for (const auto& c : cases) {
        LogCapture logs(Level::Info);
        auto r = run_query(*be, c.sql);
        ASSERT_TRUE(r.ok()) << r.error().display();
        ASSERT_FALSE(r->error) << c.sql << ": " << r->error->display();
        ASSERT_EQ(r->batches.size(), 1u) << c.sql;
        const auto& b = r->batches[0];
        // The count comes as a single non-nullable Int64 column, unlike the columns of a query
        // result, which are nullable.
        EXPECT_EQ(b.schema().field(0), (platform::arrow::Field{"rows_affected", platform::arrow::Type::Int64, false}));
        EXPECT_EQ(b.column(0).value<int64_t>(0), c.rows) << c.sql;
        EXPECT_EQ(logs.messages(Level::Info, kPg),
                  std::vector<std::string>{"[postgres] prepared statement; cols=0 types=[]"});
    }
    // RETURNING gives an insert result columns, so it streams its rows like a select and reports
    // no rows_affected.
    auto returning = run_query(*be, "INSERT INTO " + t + " VALUES (4, 'd'), (5, 'e') RETURNING id, note");
    ASSERT_TRUE(returning.ok());
    ASSERT_EQ(returning->batches.size(), 1u);
    EXPECT_EQ(returning->batches[0].num_rows(), 2);
    EXPECT_EQ(returning->batches[0].schema().field(0).name, "id");
    EXPECT_EQ(returning->batches[0].column(1).bytes(1), "e");
    (void)testing::superuser_exec(*pg, "DROP TABLE " + t);
}

TEST(PostgresStream, StatementErrorsArriveAsTheStreamsLastItem) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    auto syntax = run_query(*be, "SELEC 1");
    // The outer result is ok because the query did start; the syntax error is carried inside the
    // stream.
    ASSERT_TRUE(syntax.ok());
    ASSERT_TRUE(syntax->error);
    EXPECT_TRUE(syntax->batches.empty());
    EXPECT_EQ(syntax->error->display(),
              "Sql { sqlstate: Some(\"42601\") }: syntax error at or near \"SELEC\"\n\nPosition: 1");

    // A server error with Detail and Hint sections.
    auto detailed = run_query(*be,
                              "DO $$ BEGIN RAISE EXCEPTION 'broken' USING DETAIL = 'the detail', HINT = 'the hint', "
                              "ERRCODE = '42601'; END $$");
    ASSERT_TRUE(detailed.ok());
    ASSERT_TRUE(detailed->error);
    EXPECT_EQ(detailed->error->sqlstate, "42601");
    EXPECT_EQ(detailed->error->message,
              "broken\n\nDetail: the detail\n\nHint: the hint\n\nWhere: PL/pgSQL function inline_code_block line 1 at "
              "RAISE");

    auto missing = run_query(*be, "SELECT * FROM no_such_table_anywhere");
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->sqlstate, "42P01");

    // A prepared statement may hold only one command, so the server rejects the pair as a syntax
    // error.
    auto two = run_query(*be, "SELECT 1; SELECT 2");
    ASSERT_TRUE(two->error);
    EXPECT_EQ(two->error->sqlstate, "42601");

    // No value is supplied for $1. The error has the Sql kind but no sqlstate, and no batch comes
    // before it.
    auto placeholder = run_query(*be, "SELECT $1::int4 AS x");
    ASSERT_TRUE(placeholder.ok());
    ASSERT_TRUE(placeholder->error);
    EXPECT_EQ(placeholder->error->kind, WarehouseErrorKind::Sql);
    EXPECT_EQ(placeholder->error->sqlstate, std::nullopt);
    EXPECT_TRUE(placeholder->batches.empty());

    // Rows sent before an error stay with the receiver; the error comes last.
    auto late = run_query(*be, "SELECT 1 / (20001 - g) AS x FROM generate_series(1, 30000) g");
    ASSERT_TRUE(late->error);
    EXPECT_EQ(late->error->sqlstate, "22012");
    EXPECT_EQ(late->rows(), 20000);
}

TEST(PostgresStream, APasswordInAServerMessageIsRedacted) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // The server quotes a literal it cannot read as an integer, so its message would repeat the
    // password. The server's quotation marks stay around the replacement text. The password must
    // hold no single quote, as it goes into the statement unescaped.
    auto r = run_query(*be, "SELECT '" + pg->superuser_password + "'::int4");
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->message.find(pg->superuser_password), std::string::npos);
    EXPECT_NE(r->error->message.find("\"***REDACTED***\""), std::string::npos) << r->error->message;
    EXPECT_EQ(r->error->sqlstate, "22P02");
}

TEST(PostgresStream, UnreachableServerFailsTheQueryItself) {
    VX_REQUIRE_PG(pg);
    auto cfg = config(*pg, pg->plain.port, SslMode::Disable);
    cfg.port = 1;  // nothing listens there
    postgres::PostgresBackend be(cfg);
    auto r = run_query(be, "SELECT 1");
    // With no connection there is no stream to carry the error, so the outer result fails, unlike
    // the statement errors above.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, WarehouseErrorKind::Network);
}

// Polls until the server no longer runs a statement containing `marker`.
bool statement_gone(const testing::PgCluster& pg, const std::string& marker) {
    for (int i = 0; i < 200; ++i) {
        auto n = testing::superuser_value(
            pg, "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid() AND query "
                "LIKE '%" + marker + "%'");
        // A failed lookup is not taken as gone; it uses up one of the 200 tries, which sleep about
        // two seconds in total.
        if (n.ok() && *n == "0") return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(PostgresStream, CancellingMidStreamStopsTheStatementOnTheServer) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    std::string marker = testing::unique_name("vx_cancel");
    // 12,000 rows at once, then a long sleep before the rest.
    std::string sql = "SELECT g AS n, CASE WHEN g = 12001 THEN pg_sleep(60) END AS s, '" + marker +
                      "' AS m FROM generate_series(1, 20000) g";
    CancelToken token;
    LogCapture logs(Level::Info);
    // The counter is not tied to one backend or query, so only its growth during this test is
    // compared.
    uint64_t sent_before = postgres::postgres_cancel_requests_sent();
    // The backend, SQL and token come in as parameters, which live in the coroutine's frame, where
    // captures would live in the closure object. The backend is a reference and stays valid
    // because block_on returns before it is destroyed.
    auto r = runtime().block_on([](const WarehouseBackend& be, std::string sql,
                                   CancelToken token) -> platform::runtime::Task<WResult<Streamed>> {
        auto stream = co_await be.query(std::move(sql), token);
        if (!stream) co_return stream.error();
        Streamed out;
        // The loop goes on after the cancel until the stream ends, since the Cancelled error
        // arrives as a later item.
        while (auto item = co_await stream->next()) {
            if (item->ok()) {
                out.batches.push_back(std::move(item->value()));
                token.cancel();  // after the first batch
            } else {
                out.error = item->error();
            }
        }
        co_return out;
    }(*be, sql, token));
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->display(), "Cancelled: Cancelled");
    // The first 10000 rows make up the only batch; the 2000 rows before the sleep at row 12001 are
    // not delivered as a second one.
    EXPECT_EQ(r->batches.size(), 1u);
    EXPECT_TRUE(statement_gone(*pg, marker));
    EXPECT_EQ(postgres::postgres_cancel_requests_sent(), sent_before + 1);
    bool logged = false;
    // rfind with position 0 tests for a prefix. The number of rows in the line is left open and
    // only the single batch is required.
    for (const auto& m : logs.messages(Level::Info, kPg))
        logged = logged || (m.rfind("[postgres] cancelled mid-stream after ", 0) == 0 && m.find(" rows (1 batches)") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST(PostgresStream, AQueryThatIsNeverCancelledLeavesNoWaitingTask) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    CancelToken token;
    uint64_t sent_before = postgres::postgres_cancel_requests_sent();
    auto r = run_query(*be, "SELECT 1 AS one", token);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->rows(), 1);
    // The watcher ends with the streaming task; nothing waits on the token.
    for (int i = 0; i < 200 && token.waiter_count() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(token.waiter_count(), 0u);
    // Cancelling after the end sends nothing and changes nothing.
    token.cancel();
    // Gives a cancel request sent by mistake time to show up in the counter before it is read.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(postgres::postgres_cancel_requests_sent(), sent_before);
}

TEST(PostgresStream, DroppingTheStreamStopsTheProducerWithTheWarning) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    LogCapture logs(Level::Info);
    // The stream is a local of the coroutine, so it is destroyed when the coroutine ends, after
    // one batch. The 200000 rows would fill 20 batches, which leaves the producer with much still
    // to send. If the query did not start, no warning would appear and the count below would fail.
    runtime().block_on([](const WarehouseBackend& be) -> platform::runtime::Task<void> {
        auto stream = co_await be.query("SELECT g FROM generate_series(1, 200000) g", CancelToken());
        if (!stream) co_return;
        auto first = co_await stream->next();
        (void)first;
    }(*be));
    // Four batches queue up, the fifth waits; then the receiver is gone.
    for (int i = 0; i < 400 && logs.messages(Level::Warn, kPg).empty(); ++i) std::this_thread::sleep_for(5ms);
    auto warns = logs.messages(Level::Warn, kPg);
    ASSERT_EQ(warns.size(), 1u);
    // Only the start of the line is fixed, because how far the producer got depends on timing.
    EXPECT_EQ(warns[0].rfind("[postgres] receiver dropped after ", 0), 0u) << warns[0];
}

}  // namespace
}  // namespace warehouse::pgtest
