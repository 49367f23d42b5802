// Where a SQL bar query runs, and the warehouse side of running it: the
// query target, the router's answer, the project's warehouse connections,
// and the dispatcher that starts a warehouse query and answers later with a
// staged Parquet file or an error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/executor.h"
#include "src/core/tabs.h"

namespace vantorix {

// The window's own query database, or one warehouse connection.
struct QueryTarget {
    enum class Kind : uint8_t { Local = 0, Connection = 1 };
    Kind kind = Kind::Local;
    uint64_t connection_id = 0;

    static QueryTarget local() { return {}; }
    static QueryTarget connection(uint64_t id) { return {Kind::Connection, id}; }
    bool is_local() const { return kind == Kind::Local; }
    friend bool operator==(const QueryTarget& a, const QueryTarget& b) {
        return a.kind == b.kind && (a.kind == Kind::Local || a.connection_id == b.connection_id);
    }
};

// A warehouse's tables as introspection read them.
struct ColumnSchema {
    std::string name;
    std::string data_type;
};
struct TableSchema {
    std::string schema;
    std::string name;
    std::vector<ColumnSchema> columns;
};
struct DatabaseSchema {
    std::string name;
    std::vector<TableSchema> tables;
};
struct WarehouseSchemaCache {
    std::vector<DatabaseSchema> databases;
    // Seconds since 1970-01-01 UTC.
    int64_t fetched_at = 0;
};

struct WarehouseConnection {
    WarehouseConnection() = default;
    WarehouseConnection(uint64_t id_, std::string name_, std::optional<WarehouseSchemaCache> schema = std::nullopt)
        : id(id_), name(std::move(name_)), cached_schema(std::move(schema)) {}
    uint64_t id = 0;
    std::string name;
    // Replaced as a whole by every successful schema refresh.
    std::optional<WarehouseSchemaCache> cached_schema;
};

// A failure of the dispatcher or of a warehouse back end.
struct WarehouseError {
    enum class Kind : uint8_t { Internal = 0, Authentication = 1, Network = 2, Sql = 3, Cancelled = 4 };
    WarehouseError() = default;
    WarehouseError(std::string message_, Kind kind_ = Kind::Internal, std::optional<std::string> sqlstate_ = std::nullopt)
        : message(std::move(message_)), kind(kind_), sqlstate(std::move(sqlstate_)) {}
    std::string message;
    Kind kind = Kind::Internal;
    // The SQLSTATE of a SQL error, when the warehouse gave one.
    std::optional<std::string> sqlstate;
};

namespace route {
struct Single {
    QueryTarget target;
};
struct Multiple {
    std::vector<QueryTarget> candidates;
};
struct NoMatch {};
}  // namespace route
using RouteOutcome = std::variant<route::Single, route::Multiple, route::NoMatch>;

// Which targets a query's text names. Without warehouse connections (or
// without their schemas, which this build does not read yet) nothing
// matches.
RouteOutcome route_sql(const std::vector<WarehouseConnection>& connections, std::string_view sql);

struct DispatchRequest {
    uint64_t first_word = 0;
    uint64_t query_tab_id = 0;
    std::string sql;
    std::string project_id;
    uint64_t connection_id = 0;
};

// A warehouse result staged in a Parquet file.
struct StagedResult {
    std::string parquet_path;
    QueryOrigin origin;
};
using DispatchReply = std::variant<StagedResult, WarehouseError>;

// Starts a warehouse query: the receiver answers once, or closes without an
// answer when the worker went away; an error when the query cannot start.
using DispatchStart = std::variant<ui::OneshotReceiver<DispatchReply>, WarehouseError>;
using QueryDispatcher = std::function<DispatchStart(const WarehouseConnection&, const DispatchRequest&)>;

// Starts reading a connection's schema: the receiver answers once (or
// closes when the job failed); none when no back end is installed.
using IntrospectReply = std::variant<WarehouseSchemaCache, WarehouseError>;
using SchemaIntrospector =
    std::function<std::optional<ui::OneshotReceiver<IntrospectReply>>(const WarehouseConnection&)>;
// The introspector of this build: no back end is installed.
std::optional<ui::OneshotReceiver<IntrospectReply>> introspect_schema(const WarehouseConnection& connection);

// The dispatcher of this build: no warehouse back end is installed, so
// every query is refused with "dispatch_query: no back end is installed for
// connection <name>".
DispatchStart dispatch_query(const WarehouseConnection& connection, const DispatchRequest& request);

}  // namespace vantorix
