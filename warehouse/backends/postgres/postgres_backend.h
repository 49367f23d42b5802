// PostgresBackend: the PostgreSQL warehouse back end. It holds one stored
// connection's settings and nothing else; every operation opens its own
// connection (plain; TLS without looking at the certificate under Prefer, as
// the standard client does; TLS with full verification of the chain and
// the host name against the compiled-in roots under the stronger modes) and
// closes it at its end.
//
// Its operations must be awaited on a worker of the shared runtime: they
// hand name resolution and cancel requests to its blocking pool, wait on
// sockets through its poller and start their streaming tasks on it.
#pragma once

#include "warehouse/backends/postgres/pg_client.h"
#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

#include <atomic>
#include <optional>
#include <string_view>

namespace warehouse::postgres {

class PostgresBackend final : public WarehouseBackend {
public:
    explicit PostgresBackend(PostgresConfig config) : config_(std::move(config)) {}

    BackendKind kind() const override { return BackendKind::Postgres; }
    Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const override;
    Task<WResult<void>> test() const override;
    Task<WResult<WarehouseSchemaCache>> introspect() const override;

    // Opens one connection according to the TLS mode: Disable plain; Prefer
    // TLS without verification, and a new plain connection only when the
    // server refuses TLS (or the host is a local socket), with a WARN line;
    // Require, VerifyCa and VerifyFull verified TLS only, never plain.
    // Failures are Auth (the library's text mentions "authentication" or
    // "password") or Network.
    Task<WResult<PgConn>> connect() const;

    // Whether the last connection made was encrypted; nothing before the
    // first.
    std::optional<bool> link_encrypted() const;

    const PostgresConfig& config() const { return config_; }

    // A back end over the same settings whose sessions start with
    // default_transaction_read_only on: the server refuses every write.
    std::shared_ptr<const WarehouseBackend> read_only_session(std::shared_ptr<const WarehouseBackend> self) const override;
    bool read_only() const { return read_only_; }

private:
    PostgresConfig config_;
    bool read_only_ = false;
    mutable std::atomic<int> link_encrypted_{-1};  // -1 none yet, 0 plain, 1 TLS
};

// The line a connection's card shows about its link: "Not encrypted: this
// server does not offer TLS" for a plain link, empty otherwise.
std::string_view postgres_link_notice(std::optional<bool> encrypted);

// Maps a connect failure's text to Auth or Network.
WarehouseError postgres_connect_error(std::string text);

// Cancel requests started so far in this process (for tests and diagnostics).
uint64_t postgres_cancel_requests_sent();

}  // namespace warehouse::postgres
