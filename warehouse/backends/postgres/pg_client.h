// The PostgreSQL client library (libpq) driven from runtime tasks: owning
// handles for connections, results and cancel keys, and the waits that let a
// task give up its worker while the server is busy. libpq reads and writes
// the socket itself; the task waits for readiness through the runtime's
// descriptor poller (TLS bytes already decrypted count as ready).
#pragma once

#include "platform/runtime/runtime.h"
#include "warehouse/core/error.h"

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace warehouse::postgres {

using platform::runtime::Task;

inline constexpr const char* kLogTarget = "warehouse::backends::postgres";

struct PgConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
// An open connection: dropping it ends the connection.
using PgConn = std::unique_ptr<PGconn, PgConnCloser>;

struct PgResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

struct PgCancelFree {
    void operator()(PGcancel* c) const { PQfreeCancel(c); }
};
// The server address, process id and secret key of one connection, enough
// to ask the server to cancel its running statement.
using PgCancelKey = std::unique_ptr<PGcancel, PgCancelFree>;

// libpq's text for a failure, without the trailing line feed.
std::string pg_error_text(const char* text);

// A statement failure as the server or the library reported it.
struct PgFailure {
    std::string text;                      // formatted with the server's sections
    std::optional<std::string> sqlstate;   // present for a server error report
};

// From a failed result (or, without one, the connection's last error).
PgFailure pg_failure(PGconn* conn, const PGresult* result);

// The readable text of a server error: the message, then "\n\nDetail: ",
// "\n\nHint: ", "\n\nWhere: " and "\n\nPosition: " (or "\n\nInternal
// position: " and the internal statement) sections that are present.
std::string format_postgres_error(const PGresult* result);

// Kind Sql with that text and the server's SQLSTATE, if any.
WarehouseError postgres_query_error(const PgFailure& failure);

// Sends what libpq has queued; false when the connection failed.
Task<bool> pg_flush(platform::runtime::Runtime& rt, PGconn* conn);

// The next result of the running command (null at its end). Waits while the
// result is incomplete; a broken connection yields libpq's error result.
Task<PgResult> pg_next_result(platform::runtime::Runtime& rt, PGconn* conn);

// Every result of the running command, in order.
Task<std::vector<PgResult>> pg_all_results(platform::runtime::Runtime& rt, PGconn* conn);

}  // namespace warehouse::postgres
