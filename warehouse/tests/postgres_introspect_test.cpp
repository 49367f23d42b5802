/*
 * Checks what introspect reports about a Postgres database: its tables, their columns, the fetch
 * time and the debug log lines. The tests that need known contents create a ScratchDatabase, fill
 * it through superuser sessions, and point a plain backend at it by name. The last test needs no
 * database of its own, because its login is refused first.
 */
#include "warehouse/tests/pg_support.h"

namespace warehouse::pgtest {
namespace {

// A database of its own for one test, dropped afterwards.
struct ScratchDatabase {
    // Held by reference, so the cluster must outlive this object.
    const testing::PgCluster& pg;
    // The name is put into SQL without quotes, so it has to be a plain lower-case identifier;
    // otherwise the server would fold it and the later connections by name would miss the
    // database.
    std::string name = testing::unique_name("vx_db");
    explicit ScratchDatabase(const testing::PgCluster& c) : pg(c) {
        auto r = testing::superuser_exec(pg, "CREATE DATABASE " + name);
        EXPECT_TRUE(r.ok()) << r.message();
    }
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    // The result is ignored, so a failed drop does not fail the test.
    ~ScratchDatabase() { (void)testing::superuser_exec(pg, "DROP DATABASE " + name + " WITH (FORCE)"); }
    void exec(const std::string& sql) {
        // The third argument selects the scratch database; the create and drop calls leave it out,
        // as a database cannot be dropped from a session connected to it.
        auto r = testing::superuser_exec(pg, sql, name);
        EXPECT_TRUE(r.ok()) << sql << ": " << r.message();
    }
};

std::vector<std::string> table_names(const DatabaseSchema& db) {
    std::vector<std::string> out;
    for (const auto& t : db.tables) out.push_back(t.schema + "." + t.name);
    return out;
}

// Byte order puts capitals before small letters, so Sales comes before other and Zeta before
// alpha, while the columns of alpha stay in the order they were declared.
TEST(PostgresIntrospect, TablesInByteOrderWithColumnsInOrdinalOrder) {
    VX_REQUIRE_PG(pg);
    ScratchDatabase db(*pg);
    db.exec("CREATE SCHEMA \"Sales\"");
    db.exec("CREATE SCHEMA other");
    db.exec("CREATE TABLE public.\"Zeta\" (z int)");
    db.exec("CREATE TABLE public.alpha (zz text, aa numeric(10,2), mm timestamptz)");
    db.exec("CREATE TABLE \"Sales\".orders (id bigint)");
    db.exec("CREATE TABLE other.orders (id int, note varchar(20))");
    db.exec("CREATE VIEW public.beta AS SELECT 1 AS one");
    // A table without columns has no row in information_schema.columns, so it is missing from the
    // expected list.
    db.exec("CREATE TABLE public.empty_table ()");

    auto be = plain_backend(*pg, db.name);
    LogCapture logs;
    auto before = std::chrono::system_clock::now();
    auto r = runtime().block_on(be->introspect());
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_EQ(r->databases.size(), 1u);
    const auto& d = r->databases[0];
    EXPECT_EQ(d.name, db.name);
    EXPECT_GE(r->fetched_at, before);
    EXPECT_EQ(table_names(d), (std::vector<std::string>{"Sales.orders", "other.orders", "public.Zeta",
                                                          "public.alpha", "public.beta"}));
    // Type names come without their modifiers: numeric(10,2) is listed as numeric and varchar(20)
    // as character varying.
    std::vector<ColumnSchema> alpha = {{"zz", "text"}, {"aa", "numeric"}, {"mm", "timestamp with time zone"}};
    EXPECT_EQ(d.tables[3].columns, alpha);
    EXPECT_EQ(d.tables[1].columns, (std::vector<ColumnSchema>{{"id", "integer"}, {"note", "character varying"}}));
    EXPECT_EQ(d.tables[4].columns, (std::vector<ColumnSchema>{{"one", "integer"}}));

    auto debug = logs.messages(Level::Debug, kPg);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.front(), fmt::format("[postgres] introspect: connecting to 127.0.0.1:{}/{}", pg->plain.port, db.name));
    // The 8 rows are one per column: 1 for Sales.orders, 2 for other.orders, 1 for Zeta, 3 for
    // alpha and 1 for the view beta.
    EXPECT_TRUE(logs.has(Level::Debug, kPg, "[postgres] introspect: information_schema.columns returned 8 rows"));
    EXPECT_EQ(debug.back(),
              "[postgres] introspect: built 5 tables across schemas: [\"Sales.orders\", \"other.orders\", "
              "\"public.Zeta\", \"public.alpha\", \"public.beta\"]");
}

TEST(PostgresIntrospect, AnEmptyDatabaseListsNoTables) {
    VX_REQUIRE_PG(pg);
    ScratchDatabase db(*pg);
    auto be = plain_backend(*pg, db.name);
    LogCapture logs;
    auto r = runtime().block_on(be->introspect());
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_EQ(r->databases.size(), 1u);
    // The database itself is still listed, with an empty table list. The server's own catalog
    // columns are not counted either, as the 0 rows in the log show.
    EXPECT_TRUE(r->databases[0].tables.empty());
    EXPECT_TRUE(logs.has(Level::Debug, kPg, "[postgres] introspect: information_schema.columns returned 0 rows"));
    EXPECT_TRUE(logs.has(Level::Debug, kPg, "[postgres] introspect: built 0 tables across schemas: []"));
}

TEST(PostgresIntrospect, ConnectFailuresComeBackUnchanged) {
    VX_REQUIRE_PG(pg);
    auto cfg = config(*pg, pg->plain.port, SslMode::Disable);
    cfg.password = SecretText("nope");
    auto r = runtime().block_on(postgres::PostgresBackend(cfg).introspect());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, WarehouseErrorKind::Auth);
}

}  // namespace
}  // namespace warehouse::pgtest
