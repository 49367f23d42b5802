// SnowflakeBackend: the Snowflake warehouse back end, over the SQL API
// client (snowflake-rest). It holds one connection's settings and nothing
// else; every operation makes its own clients.
//
// A query is one statement, submitted for asynchronous execution, polled
// until done and read partition by partition; each partition becomes one
// batch, whatever its size. It runs as two detached tasks on the shared
// runtime: the query task, and a cancel watcher that asks Snowflake to
// cancel the statement once the query's token is cancelled and ends,
// without a request, when the query task ends first. The back end writes
// no log lines: every failure is the stream's last item, its message
// cleared of the connection's secret.
#pragma once

#include "snowflake-rest/client.h"
#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

namespace warehouse::snowflake {

class SnowflakeBackend final : public WarehouseBackend {
public:
    // `service` says where the clients' requests go: the real service
    // unless a test points it at a fake.
    explicit SnowflakeBackend(SnowflakeConfig config, snowflake_rest::SnowflakeService service = {})
        : config_(std::move(config)), service_(std::move(service)) {}

    BackendKind kind() const override { return BackendKind::Snowflake; }
    // Resolves to the stream at once (on a runtime worker); every failure
    // arrives as the stream's last item.
    Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const override;
    // "SELECT 1" submitted and polled to a final state, whatever it is.
    Task<WResult<void>> test() const override;
    // One database, the `database` setting ("snowflake" when unset), without
    // tables; no request is made.
    Task<WResult<WarehouseSchemaCache>> introspect() const override;

    const SnowflakeConfig& config() const { return config_; }

private:
    SnowflakeConfig config_;
    snowflake_rest::SnowflakeService service_;
};

}  // namespace warehouse::snowflake
