// Where a SQL bar query runs, and the warehouse side of running it: the
// query target, the router's answer, the project's warehouse connections,
// and the dispatcher that starts a warehouse query and answers later with a
// staged Parquet file or an error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/executor.h"
#include "projectdef/model/project_records.h"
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

// The project's record of a warehouse connection is the one the window
// keeps: Edit reads its sealed credentials, a save writes its kind.
using WarehouseConnection = projectdef::WarehouseConnection;
using ConnectionKind = projectdef::BackendKind;
using projectdef::ColumnSchema;
using projectdef::DatabaseSchema;
using projectdef::TableSchema;
using projectdef::WarehouseSchemaCache;

// A connection record with only its id, name and schema (what a window
// that has not stored credentials knows of it).
inline WarehouseConnection named_connection(uint64_t id, std::string name,
                                            std::optional<WarehouseSchemaCache> schema = std::nullopt) {
    WarehouseConnection c;
    c.id = id;
    c.name = std::move(name);
    c.cached_schema = std::move(schema);
    return c;
}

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
using RouteTarget = QueryTarget;
using RouteDecision = RouteOutcome;
bool same_route(const RouteOutcome& a, const RouteOutcome& b);

// The table names a statement reads or writes: the names after FROM, JOIN,
// INTO, TABLE and UPDATE (and the further names of a FROM list), each with
// its qualifier when it has one. Strings and comments are passed over; a
// name followed by "(" is a table function, not a table.
struct NamedTable {
    std::string qualifier;  // "" when unqualified; "db.schema" for three parts
    std::string name;
};
std::vector<NamedTable> referenced_tables(std::string_view sql);

// Where a statement's tables live: the window's DuckDB when a name is one of
// `sheets` (the DuckDB-backed sheet tabs), a connection when it is a table
// of that connection's cached schema (a qualifier must then equal the
// table's schema). Names compare without regard to ASCII case. Targets come
// in order of their first match; one target is Single, none NoMatch.
RouteOutcome route_sql(const std::vector<std::string>& sheets, const std::vector<WarehouseConnection>& connections,
                       std::string_view sql);

// `first_word` is the requester: 0 the SQL bar (`query_tab_id` its query
// tab), 2 the assistant's tools (`query_tab_id` their sequence number); the
// in-flight query of one requester never shares its key with another's.
inline constexpr uint64_t kAssistantRequester = 2;
struct DispatchRequest {
    uint64_t first_word = 0;
    uint64_t query_tab_id = 0;
    std::string sql;
    std::string project_id;
    uint64_t connection_id = 0;
    // Run in a session that cannot write, where the back end offers one.
    bool read_only = false;
};

// A warehouse result staged in a Parquet file: the rows and bytes its sink
// wrote and the time from the dispatch to the outcome.
struct StagedResult {
    std::string parquet_path;
    QueryOrigin origin;
    uint64_t rows = 0;
    uint64_t bytes = 0;
    std::chrono::nanoseconds elapsed{0};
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
// Reads the schema through the connection's installed back end on the
// warehouse runtime; none when no back end is installed for it.
std::optional<ui::OneshotReceiver<IntrospectReply>> introspect_schema(const WarehouseConnection& connection);

// Starts the query on the connection's installed back end: its batches are
// staged in a Parquet file of the project's cache folder and the reply
// carries the file. The query is in flight under the request's query tab id
// until it ends or is stopped. An error when it cannot start ("no backend
// installed for connection", the cache folder's).
DispatchStart dispatch_query(const WarehouseConnection& connection, const DispatchRequest& request);

}  // namespace vantorix
