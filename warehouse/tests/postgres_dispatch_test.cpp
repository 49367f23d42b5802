/*
 * Sends SQL through dispatch_query to a live Postgres server and checks the staging file, the log
 * lines and the errors that come back. Each test makes a CacheHome, installs one connection in its
 * own runtime with install_connection, and hands the returned id and fingerprint to run, which
 * blocks until the outcome arrives. Results that succeed are opened again through DuckDB's
 * read_parquet, so what is compared is the file on disk. Queries that fail or are cancelled must
 * leave no file in the cache home.
 */
#include "platform/duckdb/duck.h"
#include "platform/runtime/oneshot.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/tests/pg_support.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace warehouse::pgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Used by both CacheHome and the request built in run; the file counts in the tests rely on the
// two naming the same project.
constexpr const char* kProject = "0b6f1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d";

struct CacheHome : testsupport::CacheHome {
    CacheHome() : testsupport::CacheHome(kProject) {}
};

// A stored connection's credentials as the project keeps them, read back,
// built and installed the way the application does.
uint64_t install_connection(ArcWarehouseRuntime& reg, const testing::PgCluster& pg, ConnectionFingerprint* fp) {
    // Doubled braces come out of fmt as single ones. The user and password go in without JSON
    // escaping, so neither may hold a quote or a backslash.
    std::string json = fmt::format(
        R"({{"kind":"postgres","host":"127.0.0.1","port":{},"database":"postgres","user":"{}","password":"{}",)"
        R"("sslmode":"disable","_postgres_input_url":"postgres://x"}})",
        pg.plain.port, pg.user, pg.user_password);
    auto config = parse_connection_credentials(json);
    // gtest's ASSERT macros return void, so a function that returns an id has to use EXPECT.
    EXPECT_TRUE(config.ok()) << config.message();
    *fp = connection_fingerprint(*config);
    auto backend = build_warehouse_backend(*config);
    EXPECT_TRUE(backend.ok());
    reg.install(0x51, *backend);
    return 0x51;
}

// Turns the callback of dispatch_query into a blocking call: the callback puts the outcome into a
// oneshot channel and this thread waits at the other end. If while_running is given, it runs on
// this thread after the start and before the wait, which lets a test cancel its own query.
QueryOutcome run(ArcWarehouseRuntime& reg, uint64_t connection, const ConnectionFingerprint& fp, std::string sql,
                 SinkOptions sink = {}, std::function<void()> while_running = {}) {
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    // Holding the sender through a shared_ptr keeps the lambda that captures it copyable, as
    // std::function requires of its target.
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    // The 11 is the number under which the stop test cancels this query with cancel_query.
    DispatchRequest req{connection, fp, kProject, std::move(sql), 11, sink};
    auto started = dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); });
    // An error at the start is returned at once, without calling while_running or waiting on the
    // channel.
    if (!started) return started.error();
    if (while_running) while_running();
    return std::move(*rx.wait());
}

std::string lit(const fs::path& p) { return platform::duck::quote_literal(p.string()); }

TEST(PostgresDispatch, AQueryOnARegisteredConnectionLandsAsAReadableStagingFile) {
    VX_REQUIRE_PG(pg);
    CacheHome home;
    ArcWarehouseRuntime reg;
    ConnectionFingerprint fp;
    uint64_t id = install_connection(reg, *pg, &fp);
    LogCapture logs(Level::Info);
    std::string sql = "SELECT g AS n, 'row ' || g AS label, g * 0.5 AS half, g % 3 = 0 AS third "
                      "FROM generate_series(1, 25000) g ORDER BY g";
    auto out = run(reg, id, fp, sql);
    ASSERT_TRUE(out.ok()) << out.error().display();
    EXPECT_EQ(out->path.filename().string(), staging_file_name(id, fp, sql));
    EXPECT_EQ(out->rows, 25000u);
    EXPECT_EQ(home.file_count(), 1u);
    // The 25000 rows travel in batches of 10000, so the totals run 10000, 20000, 25000 and the
    // last batch holds the 5000 left over. The byte count is taken from the outcome, so the log
    // and the returned value must agree.
    EXPECT_EQ(logs.messages(Level::Info, "warehouse::dispatch"),
              (std::vector<std::string>{"[dispatcher] received batch 1 (10000 rows; 10000 total)",
                                        "[dispatcher] received batch 2 (10000 rows; 20000 total)",
                                        "[dispatcher] received batch 3 (5000 rows; 25000 total)",
                                        "[dispatcher] stream finished; batches=3 rows=25000",
                                        fmt::format("[dispatcher] sink finalised: rows=25000 bytes={}", out->bytes)}));

    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    // There is no ORDER BY here, so the first three rows also show that the file kept the query's
    // order. For g = 3 the row is 3, row 3, 1.5 and true, because 3 % 3 is 0.
    auto cells = con->query("SELECT n, label, half, third FROM read_parquet(" + lit(out->path) + ") LIMIT 3");
    ASSERT_TRUE(cells.ok()) << cells.message();
    const char* want[3][4] = {{"1", "row 1", "0.5", "false"}, {"2", "row 2", "1.0", "false"}, {"3", "row 3", "1.5", "true"}};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 4; ++c) EXPECT_EQ(cells->text(c, r).value_or("NULL"), want[r][c]);
}

// Every typed column and null in each, staged and read back: the ends of
// the integer ranges, an int8 past 2^53, float4 kept apart from float8,
// NaN, the infinities and the smallest subnormal; an empty text apart from
// null.
TEST(PostgresDispatch, TypedColumnsAndNullsReadBackFromTheStagingFileExactly) {
    VX_REQUIRE_PG(pg);
    CacheHome home;
    ArcWarehouseRuntime reg;
    ConnectionFingerprint fp;
    uint64_t id = install_connection(reg, *pg, &fp);
    // The sort on the first column returns the rows as -32768, 0, 32767, null, since Postgres puts
    // nulls last in ascending order. The expected table follows that order and not the order of
    // the VALUES list.
    auto out = run(reg, id, fp,
                   "SELECT a::int2 AS a, b::int4 AS b, c::int8 AS c, d::float4 AS d, e::float8 AS e, f::bool AS f, "
                   "g::text AS g, h::date AS h FROM (VALUES "
                   "('-32768', '-2147483648', '-9223372036854775808', 'NaN', 'NaN', 'true', '', '1969-12-31'), "
                   "('32767', '2147483647', '9223372036854775807', '-Infinity', '4.9406564584124654e-324', 'false', "
                   "NULL, '2038-01-20'), "
                   "(NULL, NULL, NULL, NULL, NULL, NULL, 'x', NULL), "
                   "('0', '0', '9007199254740993', '0.1', '0.1', NULL, '', '0001-01-01')) t(a, b, c, d, e, f, g, h) "
                   "ORDER BY 1");
    ASSERT_TRUE(out.ok()) << out.error().display();
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto types = con->query("SELECT typeof(a), typeof(b), typeof(c), typeof(d), typeof(e), typeof(f), typeof(g) "
                            "FROM read_parquet(" + lit(out->path) + ") LIMIT 1");
    ASSERT_TRUE(types.ok()) << types.message();
    const char* type_names[] = {"SMALLINT", "INTEGER", "BIGINT", "FLOAT", "DOUBLE", "BOOLEAN", "VARCHAR"};
    for (uint64_t c = 0; c < std::size(type_names); ++c) EXPECT_EQ(types->text(c, 0), type_names[c]) << c;
    // Both float widths print 0.1, so the comparisons with 0.1::FLOAT and 0.1::DOUBLE check the
    // stored number as well as its text. In column c, 9007199254740993 is 2^53 + 1; a trip through
    // a double would turn it into 9007199254740992.
    auto cells = con->query(
        "SELECT a::VARCHAR, b::VARCHAR, c::VARCHAR, d::VARCHAR, (d = 0.1::FLOAT)::VARCHAR, e::VARCHAR, "
        "(e = 0.1::DOUBLE)::VARCHAR, f::VARCHAR, g, h FROM read_parquet(" + lit(out->path) + ")");
    ASSERT_TRUE(cells.ok()) << cells.message();
    ASSERT_EQ(cells->row_count(), 4u);
    const char* want[4][10] = {
        {"-32768", "-2147483648", "-9223372036854775808", "nan", "false", "nan", "false", "true", "", "1969-12-31"},
        {"0", "0", "9007199254740993", "0.1", "true", "0.1", "true", "NULL", "", "0001-01-01"},
        {"32767", "2147483647", "9223372036854775807", "-inf", "false", "5e-324", "false", "false", "NULL", "2038-01-20"},
        {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "x", "NULL"},
    };
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 10; ++c) EXPECT_EQ(cells->text(c, r).value_or("NULL"), want[r][c]) << r << "," << c;
}

TEST(PostgresDispatch, AnOrderedResultOverThreeRowGroupsReadsBackInOrder) {
    VX_REQUIRE_PG(pg);
    CacheHome home;
    ArcWarehouseRuntime reg;
    ConnectionFingerprint fp;
    uint64_t id = install_connection(reg, *pg, &fp);
    // Each row carries a 4-byte integer and 32 hex digits, so 30000 rows hold about 1,080,000
    // bytes, 2.7 times the 400'000 limit, which takes at least three row groups.
    auto out = run(reg, id, fp, "SELECT g, md5(g::text) AS h FROM generate_series(1, 30000) g ORDER BY h DESC",
                   SinkOptions{.row_group_bytes = 400'000});
    ASSERT_TRUE(out.ok()) << out.error().display();
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto groups = con->query("SELECT count(DISTINCT row_group_id) FROM parquet_metadata(" + lit(out->path) + ")");
    ASSERT_TRUE(groups.ok());
    EXPECT_GE(groups->int64(0, 0), 3);
    // lead pairs each row with the one read after it, so a single step upwards anywhere, also
    // across a row group boundary, makes bool_and false. The last row has no successor and is
    // filtered out.
    auto sorted = con->query("SELECT bool_and(h >= next_h) FROM (SELECT h, lead(h) OVER () AS next_h FROM read_parquet(" +
                             lit(out->path) + ")) WHERE next_h IS NOT NULL");
    ASSERT_TRUE(sorted.ok());
    EXPECT_EQ(sorted->text(0, 0), "true");
}

TEST(PostgresDispatch, StoppingARunningQueryCancelsItOnTheServerAndLeavesNoFile) {
    VX_REQUIRE_PG(pg);
    CacheHome home;
    ArcWarehouseRuntime reg;
    ConnectionFingerprint fp;
    uint64_t id = install_connection(reg, *pg, &fp);
    std::string marker = testing::unique_name("vx_stop");
    // With batches of 10000 rows, one full batch and 5000 further rows precede the sleep at row
    // 15001, so the stop comes while a result is partly received.
    std::string sql = "SELECT g, CASE WHEN g = 15001 THEN pg_sleep(60) END AS s, '" + marker +
                      "' AS m FROM generate_series(1, 20000) g";
    auto count = [&](const std::string& condition) {
        // The polling statement contains the marker itself, so its own backend must be left out of
        // the count.
        return testing::superuser_value(*pg, "SELECT count(*) FROM pg_stat_activity WHERE " + condition +
                                             " AND query LIKE '%" + marker + "%' AND pid <> pg_backend_pid()");
    };
    auto active = [&] { return count("state = 'active'"); };
    auto out = run(reg, id, fp, sql, {}, [&] {
        // Wait until the server sleeps inside the statement (a cancel request
        // that finds the connection between statements is void), then stop it.
        for (int i = 0; i < 1000 && count("wait_event = 'PgSleep'").value_or("0") != "1"; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(reg.cancel_query(11));
    });
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().display(), "Cancelled: Cancelled");
    EXPECT_EQ(home.file_count(), 0u);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        // A failed lookup counts as still running here, whereas in the wait above it counts as not
        // yet sleeping; in neither loop can a failed lookup end the polling early.
        gone = active().value_or("1") == "0";
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

TEST(PostgresDispatch, AServerErrorAfterSomeBatchesLeavesNoFile) {
    VX_REQUIRE_PG(pg);
    CacheHome home;
    ArcWarehouseRuntime reg;
    ConnectionFingerprint fp;
    uint64_t id = install_connection(reg, *pg, &fp);
    // The divisor reaches zero at g = 25001, after two full batches and 5000 more rows, and the
    // server then raises division by zero, sqlstate 22012.
    auto out = run(reg, id, fp, "SELECT 1 / (25001 - g) AS x FROM generate_series(1, 30000) g");
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().sqlstate, "22012");
    EXPECT_EQ(home.file_count(), 0u);
}

}  // namespace
}  // namespace warehouse::pgtest
