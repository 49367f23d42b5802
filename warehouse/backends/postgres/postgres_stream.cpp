// PostgreSQL `test` and `query`. A query runs as two tasks on the runtime:
// the streaming task prepares the statement, runs it with binary results in
// single-row mode and cuts the rows into batches of 10,000; the cancel
// watcher sends the server a cancel request when the query's token is
// cancelled, and ends without sending anything when the streaming task ends
// first.
#include "platform/core/log.h"
#include "warehouse/backends/postgres/postgres_backend.h"
#include "warehouse/backends/postgres/postgres_values.h"
#include "warehouse/core/debug_text.h"
#include "warehouse/core/redact.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <map>

namespace warehouse::postgres {

using platform::runtime::Runtime;
using platform::runtime::Sender;

namespace {

std::atomic<uint64_t> g_cancel_requests{0};

// The user's statement is prepared under a name: the catalogue lookup of
// type names in between would replace the unnamed statement.
constexpr const char* kStatement = "vantorix_query";

WarehouseError stream_runtime_missing() {
    return WarehouseError::internal("postgres: operations must run on a worker of the shared runtime");
}

// The last word of a command tag ("INSERT 0 3", "SELECT 7") as a count.
int64_t affected_rows(const PGresult* r) {
    std::string_view tag = PQcmdStatus(const_cast<PGresult*>(r));
    size_t at = tag.rfind(' ');
    std::string_view word = at == std::string_view::npos ? tag : tag.substr(at + 1);
    int64_t n = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    return (ec == std::errc() && end == word.data() + word.size()) ? n : 0;
}

const PGresult* first_failure(const std::vector<PgResult>& results) {
    for (const auto& r : results) {
        ExecStatusType st = PQresultStatus(r.get());
        if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR) return r.get();
    }
    return nullptr;
}

// Names (and enum-ness) of result types that are not built in, read from the
// server's catalogue on the same connection.
Task<void> resolve_type_names(Runtime& rt, PGconn* conn, std::vector<PgColumn>& columns) {
    std::vector<Oid> unknown;
    for (auto& c : columns) {
        std::string_view name = builtin_type_name(c.type);
        if (!name.empty()) c.type_name = std::string(name);
        else if (std::find(unknown.begin(), unknown.end(), c.type) == unknown.end()) unknown.push_back(c.type);
    }
    if (unknown.empty()) co_return;
    std::string list;
    for (Oid o : unknown) list += fmt::format("{}{}", list.empty() ? "" : ",", o);
    // The kind of an array's element type too: an array of enum labels.
    std::string sql = "SELECT t.oid::pg_catalog.int8, t.typname::pg_catalog.text, t.typtype::pg_catalog.text, "
                      "e.typtype::pg_catalog.text FROM pg_catalog.pg_type t "
                      "LEFT JOIN pg_catalog.pg_type e ON e.oid = t.typelem AND t.typlen = -1 "
                      "WHERE t.oid IN (" + list + ")";
    struct Found {
        std::string name;
        bool is_enum = false, element_is_enum = false, is_composite = false;
    };
    std::map<Oid, Found> found;
    if (PQsendQuery(conn, sql.c_str()) && co_await pg_flush(rt, conn)) {
        auto results = co_await pg_all_results(rt, conn);
        for (const auto& r : results) {
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) continue;
            for (int i = 0; i < PQntuples(r.get()); ++i)
                found[Oid(std::stoull(PQgetvalue(r.get(), i, 0)))] = {
                    PQgetvalue(r.get(), i, 1), std::string_view(PQgetvalue(r.get(), i, 2)) == "e",
                    std::string_view(PQgetvalue(r.get(), i, 3)) == "e",
                    std::string_view(PQgetvalue(r.get(), i, 2)) == "c"};
        }
    }
    for (auto& c : columns) {
        if (!c.type_name.empty()) continue;
        if (auto it = found.find(c.type); it != found.end()) {
            c.type_name = it->second.name;
            c.is_enum = it->second.is_enum;
            c.element_is_enum = it->second.element_is_enum;
            c.is_composite = it->second.is_composite;
        } else {
            c.type_name = std::to_string(c.type);
        }
    }
}

WarehouseError unbound_parameters(int n) {
    return WarehouseError::sql(fmt::format("statement has {} parameter placeholder{} but no values are bound", n,
                                           n == 1 ? "" : "s"));
}

Task<WResult<void>> postgres_stream_rows(Runtime& rt, PGconn* conn, const std::string& sql, Sender<BatchItem>& tx,
                                         const CancelToken& token) {
    // 1. Prepare (Parse and Describe, no parameter types).
    auto prepare_failure = [&](const PGresult* r) {
        PgFailure f = pg_failure(conn, r);
        if (PQstatus(conn) == CONNECTION_BAD) return WarehouseError::network("connection closed: " + f.text);
        return postgres_query_error(f);
    };
    if (!PQsendPrepare(conn, kStatement, sql.c_str(), 0, nullptr) || !co_await pg_flush(rt, conn))
        co_return prepare_failure(nullptr);
    {
        auto results = co_await pg_all_results(rt, conn);
        if (const PGresult* bad = first_failure(results)) co_return prepare_failure(bad);
        if (PQstatus(conn) == CONNECTION_BAD) co_return prepare_failure(nullptr);
    }
    if (!PQsendDescribePrepared(conn, kStatement) || !co_await pg_flush(rt, conn)) co_return prepare_failure(nullptr);
    std::vector<PgColumn> columns;
    int params = 0;
    {
        auto results = co_await pg_all_results(rt, conn);
        if (const PGresult* bad = first_failure(results)) co_return prepare_failure(bad);
        if (results.empty()) co_return prepare_failure(nullptr);
        const PGresult* d = results.front().get();
        params = PQnparams(d);
        for (int i = 0; i < PQnfields(d); ++i) columns.push_back(PgColumn{PQfname(d, i), PQftype(d, i), {}, false});
    }
    co_await resolve_type_names(rt, conn, columns);

    // 2. The prepared statement's columns.
    if (platform::log::enabled(platform::log::Level::Info)) {
        std::vector<std::string> names;
        for (const auto& c : columns) names.push_back(c.type_name);
        VX_LOG_INFO(kLogTarget, "[postgres] prepared statement; cols={} types={}", columns.size(), debug_list(names));
    }

    // 3. No result columns: run it and report the affected rows.
    if (columns.empty()) {
        if (params > 0) co_return unbound_parameters(params);
        if (!PQsendQueryPrepared(conn, kStatement, 0, nullptr, nullptr, nullptr, 0) || !co_await pg_flush(rt, conn))
            co_return postgres_query_error(pg_failure(conn, nullptr));
        auto results = co_await pg_all_results(rt, conn);
        if (const PGresult* bad = first_failure(results)) co_return postgres_query_error(pg_failure(conn, bad));
        int64_t rows = 0;
        for (const auto& r : results)
            if (PQresultStatus(r.get()) == PGRES_COMMAND_OK || PQresultStatus(r.get()) == PGRES_TUPLES_OK)
                rows = affected_rows(r.get());
        auto batch = rows_affected_batch(rows);
        if (!batch) co_return batch.error();
        (void)co_await tx.send(std::move(*batch));
        co_return WResult<void>();
    }

    // 4. Result columns: binary rows, one result per row.
    PgBatchBuilder builder(postgres_arrow_schema(columns));
    if (params > 0) co_return unbound_parameters(params);
    if (!PQsendQueryPrepared(conn, kStatement, 0, nullptr, nullptr, nullptr, 1) || !PQsetSingleRowMode(conn) ||
        !co_await pg_flush(rt, conn))
        co_return postgres_query_error(pg_failure(conn, nullptr));

    uint64_t rows_in_batch = 0, total_rows = 0, batches_sent = 0;
    std::vector<PgCell> cells(columns.size());
    for (;;) {
        PgResult r = co_await pg_next_result(rt, conn);
        if (!r) break;
        ExecStatusType st = PQresultStatus(r.get());
        if (st == PGRES_TUPLES_OK) continue;  // the end of the rows
        // 5a. Every row or error that arrives first meets the token.
        if (token.is_cancelled()) {
            VX_LOG_INFO(kLogTarget, "[postgres] cancelled mid-stream after {} rows ({} batches)", total_rows,
                        batches_sent);
            co_return cancelled_error();
        }
        if (st != PGRES_SINGLE_TUPLE) co_return postgres_query_error(pg_failure(conn, r.get()));
        for (int c = 0; c < int(columns.size()); ++c) {
            if (PQgetisnull(r.get(), 0, c)) cells[size_t(c)] = PgCell{};
            else cells[size_t(c)] = PgCell{PQgetvalue(r.get(), 0, c), PQgetlength(r.get(), 0, c)};
        }
        postgres_rows_to_arrow(builder, cells, columns);
        ++rows_in_batch;
        ++total_rows;
        if (rows_in_batch == uint64_t(kBatchRows)) {
            auto batch = builder.finish();
            if (!batch) co_return batch.error();
            VX_LOG_INFO(kLogTarget, "[postgres] sending batch ({} rows; {} so far)", batch->num_rows(), total_rows);
            if (!co_await tx.send(std::move(*batch))) {
                VX_LOG_WARN(kLogTarget, "[postgres] receiver dropped after {} rows", total_rows);
                co_return WResult<void>();
            }
            ++batches_sent;
            rows_in_batch = 0;
        }
    }
    // 6. The end of the rows.
    if (rows_in_batch == 0 && builder.has_rows()) {
        VX_LOG_INFO(kLogTarget, "[postgres] stream complete; {} total over {} batches", total_rows, batches_sent);
        co_return WResult<void>();
    }
    auto batch = builder.finish();
    if (!batch) co_return batch.error();
    VX_LOG_INFO(kLogTarget, "[postgres] sending trailing batch ({} rows; {} total over {} batches)", batch->num_rows(),
                total_rows, batches_sent + 1);
    (void)co_await tx.send(std::move(*batch));
    co_return WResult<void>();
}

// Ends the cancel watcher when the streaming task ends, on every way out.
struct EndSignal {
    CancelToken finished;
    ~EndSignal() { finished.cancel(); }
};

// `completed` fires only when every row was read and sent, before the
// reader can see the end: a cancel made after that must not reach the server.
Task<void> postgres_stream_task(PostgresConfig settings, PgConn conn, std::string sql, CancelToken token,
                                Sender<BatchItem> tx, CancelToken finished, CancelToken completed) {
    EndSignal end{std::move(finished)};
    Runtime* rt = Runtime::current();
    WResult<void> r = stream_runtime_missing();
    if (rt) r = co_await postgres_stream_rows(*rt, conn.get(), sql, tx, token);
    if (!r) {
        WarehouseError e = redact_connection_secret(r.error(), ConnectionConfig(std::move(settings)));
        (void)co_await tx.send(std::move(e));
    } else {
        completed.cancel();
    }
    // Releasing the sender ends the stream once its items are read; dropping
    // the connection closes it.
    tx.close();
    conn.reset();
}

Task<void> postgres_cancel_watcher(std::shared_ptr<PgCancelKey> key, CancelToken token, CancelToken finished,
                                   CancelToken completed) {
    if (co_await platform::runtime::first_cancelled(token, finished) != 0) co_return;
    // This task may first run after the stream ended and the token fired.
    if (completed.is_cancelled()) co_return;
    Runtime* rt = Runtime::current();
    if (!rt) co_return;
    // The request opens a new connection, without TLS, to the same address.
    auto request = [key] {
        char err[256] = {};
        return PQcancel(key->get(), err, sizeof err) ? std::string() : pg_error_text(err);
    };
    ++g_cancel_requests;
    auto sent = co_await rt->spawn_blocking(request);
    if (!sent) VX_LOG_DEBUG(kLogTarget, "pg cancel_query: {}", sent.message());
    else if (!sent->empty()) VX_LOG_DEBUG(kLogTarget, "pg cancel_query: {}", *sent);
}

}  // namespace

uint64_t postgres_cancel_requests_sent() { return g_cancel_requests.load(); }

Task<WResult<void>> PostgresBackend::test() const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return stream_runtime_missing();
    auto conn = co_await connect();
    if (!conn) co_return conn.error();
    PGconn* c = conn->get();
    if (!PQsendQuery(c, "SELECT 1") || !co_await pg_flush(*rt, c)) co_return postgres_query_error(pg_failure(c, nullptr));
    auto results = co_await pg_all_results(*rt, c);
    if (const PGresult* bad = first_failure(results)) co_return postgres_query_error(pg_failure(c, bad));
    co_return WResult<void>();
}

Task<WResult<BatchStream>> PostgresBackend::query(std::string sql, CancelToken token) const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return stream_runtime_missing();
    auto conn = co_await connect();
    if (!conn) co_return conn.error();
    auto key = std::make_shared<PgCancelKey>(PQgetCancel(conn->get()));
    auto [tx, stream] = make_batch_channel();
    CancelToken finished;
    CancelToken completed;
    rt->spawn(postgres_cancel_watcher(key, token, finished, completed));
    rt->spawn(
        postgres_stream_task(config_, std::move(*conn), std::move(sql), token, std::move(tx), finished, completed));
    co_return std::move(stream);
}

}  // namespace warehouse::postgres
