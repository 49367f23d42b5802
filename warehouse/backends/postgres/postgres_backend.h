// PostgresBackend: the PostgreSQL warehouse back end. It holds one stored
// connection's settings and nothing else; every operation opens its own
// connection (plain, or TLS with full verification of the chain and the host
// name against the compiled-in roots) and closes it at its end.
//
// Its operations must be awaited on a worker of the shared runtime: they
// hand name resolution and cancel requests to its blocking pool, wait on
// sockets through its poller and start their streaming tasks on it.
#pragma once

#include "warehouse/backends/postgres/pg_client.h"
#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

#include <atomic>

namespace warehouse::postgres {

class PostgresBackend final : public WarehouseBackend {
public:
    explicit PostgresBackend(PostgresConfig config) : config_(std::move(config)) {}

    BackendKind kind() const override { return BackendKind::Postgres; }
    Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const override;
    Task<WResult<void>> test() const override;
    Task<WResult<WarehouseSchemaCache>> introspect() const override;

    // Opens one connection according to the TLS mode: Disable plain; Prefer
    // a TLS attempt, then a new plain connection; Require, VerifyCa and
    // VerifyFull TLS only. Failures are Auth (the library's text mentions
    // "authentication" or "password") or Network.
    Task<WResult<PgConn>> connect() const;

    const PostgresConfig& config() const { return config_; }

private:
    PostgresConfig config_;
};

// Maps a connect failure's text to Auth or Network.
WarehouseError postgres_connect_error(std::string text);

// Cancel requests started so far in this process (for tests and diagnostics).
uint64_t postgres_cancel_requests_sent();

}  // namespace warehouse::postgres
