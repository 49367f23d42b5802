// PostgreSQL `introspect`: one statement over information_schema.columns,
// grouped by (schema, table) in byte order, columns in ordinal order.
#include "platform/core/log.h"
#include "warehouse/backends/postgres/postgres_backend.h"
#include "warehouse/core/debug_text.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace warehouse::postgres {

using platform::runtime::Runtime;

namespace {

// Every table column outside the two system schemas comes back as one row. ordinal_position
// matters because the rows are appended to each table's column list in arrival order; the order of
// the tables themselves is settled again by the map below.
constexpr const char* kCatalogQuery =
    "SELECT table_schema, table_name, column_name, data_type\n"
    "                 FROM information_schema.columns\n"
    "                 WHERE table_schema NOT IN ('pg_catalog','information_schema')\n"
    "                 ORDER BY table_schema, table_name, ordinal_position";

}  // namespace

Task<WResult<WarehouseSchemaCache>> PostgresBackend::introspect() const {
    const PostgresConfig& c = config_;
    VX_LOG_DEBUG(kLogTarget, "[postgres] introspect: connecting to {}:{}/{}", c.host, c.port, c.database);
    Runtime* rt = Runtime::current();
    // Checked before connect(), which itself needs a runtime worker, so a call from another thread
    // fails without opening a connection.
    if (!rt) co_return WarehouseError::internal("postgres: operations must run on a worker of the shared runtime");
    auto conn = co_await connect();
    if (!conn) co_return conn.error();
    PGconn* pg = conn->get();

    std::vector<PgResult> results;
    // PQsendQuery only queues the statement and pg_flush pushes it out. If either fails, no
    // results are awaited and `results` stays empty.
    bool sent = PQsendQuery(pg, kCatalogQuery) && co_await pg_flush(*rt, pg);
    if (sent) results = co_await pg_all_results(*rt, pg);
    const PGresult* rows = nullptr;
    const PGresult* failed = nullptr;
    // Keeps the first row set and the first result of any other status, a plain command result
    // included. Both pointers borrow from `results`, which must therefore outlive them.
    for (const auto& r : results) {
        ExecStatusType st = PQresultStatus(r.get());
        if (st == PGRES_TUPLES_OK && !rows) rows = r.get();
        else if (st != PGRES_TUPLES_OK && !failed) failed = r.get();
    }
    // `failed` is still null when sending failed or no result came, so pg_failure then has only
    // the connection to report from.
    if (!sent || failed || !rows) {
        PgFailure f = pg_failure(pg, failed);
        VX_LOG_DEBUG(kLogTarget, "[postgres] introspect query failed: {}", f.text);
        co_return postgres_query_error(f);
    }
    int n = PQntuples(rows);
    VX_LOG_DEBUG(kLogTarget, "[postgres] introspect: information_schema.columns returned {} rows", n);

    // Keys compare byte by byte, independent of the server's collation.
    std::map<std::pair<std::string, std::string>, std::vector<ColumnSchema>> grouped;
    // Fields 0 to 3 follow the SELECT list: schema, table, column, type. The first row of a table
    // creates its map entry and later rows extend it.
    for (int i = 0; i < n; ++i) {
        // The catalogue's columns are never null; a null would read as empty.
        grouped[{PQgetvalue(rows, i, 0), PQgetvalue(rows, i, 1)}].push_back(
            ColumnSchema{PQgetvalue(rows, i, 2), PQgetvalue(rows, i, 3)});
    }
    DatabaseSchema db{c.database, {}};
    db.tables.reserve(grouped.size());
    // Map keys are const, so the names are copied while the column lists are moved out; `grouped`
    // is not used again.
    for (auto& [key, columns] : grouped) db.tables.push_back(TableSchema{key.first, key.second, std::move(columns)});
    if (platform::log::enabled(platform::log::Level::Debug)) {
        std::vector<std::string> names;
        for (const auto& t : db.tables) names.push_back(t.schema + "." + t.name);
        VX_LOG_DEBUG(kLogTarget, "[postgres] introspect: built {} tables across schemas: {}", db.tables.size(),
                     debug_list(names));
    }
    WarehouseSchemaCache cache;
    cache.databases.push_back(std::move(db));
    cache.fetched_at = std::chrono::system_clock::now();
    co_return cache;
}

}  // namespace warehouse::postgres
