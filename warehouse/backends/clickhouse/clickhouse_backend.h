// ClickHouseBackend: ClickHouse servers over their HTTP interface (HTTP or
// HTTPS, as the URL says), through our own ClickHouseClient. It holds the
// settings only: every operation builds its own client.
//
// A query runs on a thread of its own that sends the statement (the user's
// SQL as written, a line feed and "FORMAT JSONEachRow") under a query id
// "zorbel-" + 16 hex digits, reads the rows as they arrive and sends
// batches of 10,000, and a cancel watcher task that sends
// "KILL QUERY WHERE query_id = '<id>' SYNC" when the token is cancelled
// while the query runs, and ends without sending anything once the stream
// has ended. Errors leave with the password redacted. HTTPS servers are
// verified against the compiled-in roots of the PostgreSQL back end.
#pragma once

#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

#include <cstdint>
#include <string>

namespace warehouse::clickhouse {

class ClickHouseBackend final : public WarehouseBackend {
public:
    explicit ClickHouseBackend(ClickHouseConfig config) : config_(std::move(config)) {}

    BackendKind kind() const override { return BackendKind::ClickHouse; }
    // Resolves to the stream at once; every failure arrives through it.
    Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const override;
    // Executes "SELECT 1"; any failure is Sql with the client's text.
    Task<WResult<void>> test() const override;
    // One database (the configured one, else "default") with its tables in
    // byte order and their columns in position order, from system.columns.
    Task<WResult<WarehouseSchemaCache>> introspect() const override;

    const ClickHouseConfig& config() const { return config_; }

private:
    ClickHouseConfig config_;
};

// "zorbel-" and the 16 lower-case hex digits of `clock_ns` plus the next
// value of a process-wide counter, so that equal clock readings still give
// distinct ids.
std::string clickhouse_query_id(uint64_t clock_ns);
// The same from the system clock (0 before 1970).
std::string clickhouse_query_id();

// KILL statements the cancel watchers have sent in this process.
uint64_t clickhouse_kills_sent();

}  // namespace warehouse::clickhouse
