/*
 * Runs libpq's non-blocking calls inside runtime tasks and turns its failures into error values.
 * After a command is queued, pg_flush pushes it out, then pg_next_result or pg_all_results
 * collects the answers, suspending on the socket instead of blocking a worker. The connection
 * itself holds all state between the calls, so one task at a time may drive it.
 */
#include "warehouse/backends/postgres/pg_client.h"

#include "platform/core/log.h"

#include <openssl/ssl.h>

namespace warehouse::postgres {

using platform::runtime::Ready;
using platform::runtime::Runtime;

// A null text gives an empty string; trailing spaces go along with the line feeds.
std::string pg_error_text(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string format_postgres_error(const PGresult* r) {
    // libpq gives a null pointer for a field the report lacks, so each one is tested before it is
    // added to a string.
    auto field = [&](int code) -> const char* { return PQresultErrorField(r, code); };
    std::string out = field(PG_DIAG_MESSAGE_PRIMARY) ? field(PG_DIAG_MESSAGE_PRIMARY) : "";
    if (const char* d = field(PG_DIAG_MESSAGE_DETAIL)) out += std::string("\n\nDetail: ") + d;
    if (const char* h = field(PG_DIAG_MESSAGE_HINT)) out += std::string("\n\nHint: ") + h;
    if (const char* w = field(PG_DIAG_CONTEXT)) out += std::string("\n\nWhere: ") + w;
    if (const char* p = field(PG_DIAG_STATEMENT_POSITION)) {
        out += std::string("\n\nPosition: ") + p;
    } else if (const char* ip = field(PG_DIAG_INTERNAL_POSITION)) {
        const char* q = field(PG_DIAG_INTERNAL_QUERY);
        out += std::string("\n\nInternal position: ") + ip + "\n" + (q ? q : "");
    }
    return out;
}

PgFailure pg_failure(PGconn* conn, const PGresult* result) {
    // A server error report carries its SQLSTATE; libpq's own errors do not.
    if (result && PQresultErrorField(result, PG_DIAG_SQLSTATE))
        return {format_postgres_error(result), std::string(PQresultErrorField(result, PG_DIAG_SQLSTATE))};
    if (result && *PQresultErrorMessage(result)) return {pg_error_text(PQresultErrorMessage(result)), std::nullopt};
    // Reached without a result, or with one that has no message: only the connection can still
    // tell what happened.
    return {pg_error_text(PQerrorMessage(conn)), std::nullopt};
}

WarehouseError postgres_query_error(const PgFailure& f) { return WarehouseError::sql(f.text, f.sqlstate); }

namespace {

bool tls_bytes_pending(PGconn* conn) {
    // PQsslStruct gives null on a connection without TLS, which then counts as nothing pending.
    auto* ssl = static_cast<SSL*>(PQsslStruct(conn, "OpenSSL"));
    return ssl && SSL_pending(ssl) > 0;
}

void log_connection_end(PGconn* conn) {
    VX_LOG_DEBUG(kLogTarget, "postgres connection ended: {}", pg_error_text(PQerrorMessage(conn)));
}

}  // namespace

Task<bool> pg_flush(Runtime& rt, PGconn* conn) {
    for (;;) {
        // A result of 1 means that the socket took only part of the data, so wait and try again.
        int rc = PQflush(conn);
        if (rc == 0) co_return true;
        if (rc < 0) {
            log_connection_end(conn);
            co_return false;
        }
        // The server may be waiting for us to read before it reads more.
        uint32_t ev = co_await rt.wait_fd(PQsocket(conn), Ready::ReadWrite);
        if ((ev & 0x001) && !PQconsumeInput(conn)) {
            log_connection_end(conn);
            co_return false;
        }
    }
}

Task<PgResult> pg_next_result(Runtime& rt, PGconn* conn) {
    while (PQisBusy(conn)) {
        // Bytes OpenSSL has already taken off the socket do not make it readable, so waiting then
        // could last forever.
        if (!tls_bytes_pending(conn)) co_await rt.wait_fd(PQsocket(conn), Ready::Read);
        if (!PQconsumeInput(conn)) {
            log_connection_end(conn);
            break;  // PQgetResult now reports the failure without waiting
        }
    }
    // Once PQisBusy is false this call does not block. A null marks the end of the command, and
    // libpq needs it to be read before the next command is sent.
    co_return PgResult(PQgetResult(conn));
}

Task<std::vector<PgResult>> pg_all_results(Runtime& rt, PGconn* conn) {
    std::vector<PgResult> all;
    for (;;) {
        PgResult r = co_await pg_next_result(rt, conn);
        if (!r) break;
        // The status is read before the result is moved into the vector, which leaves r empty.
        ExecStatusType st = PQresultStatus(r.get());
        all.push_back(std::move(r));
        // A broken connection repeats its error result: stop at the first.
        if (st == PGRES_FATAL_ERROR && PQstatus(conn) == CONNECTION_BAD) break;
    }
    co_return all;
}

}  // namespace warehouse::postgres
