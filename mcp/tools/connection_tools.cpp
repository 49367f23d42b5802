// The warehouse connection tools: three that read the connection list and
// its cached schemas, two that run SQL on a connection. They come after the
// transform tools and before the two report tools.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

namespace {

// Shared by the four tools that work on one connection, so the wording and the required mark stay
// the same in all of them.
Argument connection_argument() {
    return {"connection", scalar_property("string", "Connection id or name."), true};
}
Argument sql_argument() { return {"sql", scalar_property("string", "Query to execute."), true}; }
// Leaves `required` at its default of false: a call without it stays read-only, as the text says.
Argument allow_writes_argument() {
    return {"allow_writes", scalar_property("boolean", "Permit DDL/DML against the warehouse (default false).")};
}

}  // namespace

std::vector<json::Value> connection_tool_definitions() {
    // The three listing tools change nothing, but what they describe lies outside the application,
    // hence open_world.
    const Hints reads = read_only_hints(/*open_world=*/true);
    // Hints are fixed per tool and cannot follow an argument. Since `allow_writes: true` permits
    // DDL and DML, both SQL tools are marked destructive although their default is read-only. A
    // repeated statement may also act twice, so they are not idempotent.
    const Hints runs = mutating_hints(/*destructive=*/true, /*idempotent=*/false, /*open_world=*/true);
    std::vector<json::Value> out;
    // An empty argument list gives an empty `properties` object and no `required` key.
    out.push_back(tool_descriptor(
        "connections_list", "List connections",
        "List every warehouse connection on the active project. Returns the id, name, kind, created_at, updated_at, "
        "schema_cached_at, and a one-line `endpoint_summary` (e.g. `host=warehouse.corp.internal db=analytics "
        "user=ro_user`). Credentials are never included. Use this to find a connection id/name for the other "
        "`connections_*` tools.",
        {}, reads));
    out.push_back(tool_descriptor(
        "connections_list_schemas", "List connection schemas",
        "Return the cached database / schema / table / column tree for a connection. Reads "
        "`WarehouseConnection.cached_schema` only \u2014 does NOT trigger a fresh introspect, so the result may be "
        "stale. If the cache is empty, the user needs to refresh from the UI first.",
        {connection_argument()}, reads));
    // The glob covers the full dotted name, so a pattern has to account for database and schema
    // too: 'events_*' alone would not match 'analytics.public.events_1', while '*.events_*' does.
    out.push_back(tool_descriptor(
        "connections_list_tables", "List connection tables",
        "Flat list of `{database, schema, table, column_count}` across one connection, optionally filtered by a "
        "shell-style glob over the fully-qualified `database.schema.table` name. Reads from the cached schema only.",
        {
            connection_argument(),
            {"glob", scalar_property("string", "Optional shell-style glob (e.g. 'analytics.public.*' or '*.events_*').")},
        },
        reads));
    // `required` becomes ["connection", "sql"]. `limit` bounds only the rows in the answer: of
    // 20000 rows, 5000 come back inline by default and the whole result stays in the Parquet file.
    // Defaults stand in the text alone, not as schema keywords, so the text has to match what the
    // tool does.
    out.push_back(tool_descriptor(
        "connections_run_sql", "Run warehouse SQL",
        "Run SQL against an external warehouse connection and return rows inline. Read-only by default \u2014 "
        "DDL/DML is rejected unless `allow_writes: true`. Capped at `limit` rows (default 5000) regardless of how "
        "many rows the warehouse returned; the full result remains on disk as Parquet in the project cache (path "
        "returned in the response). The full result also opens as a temporary DataView tab in the app "
        "(accept/discard, named `<connection> \u00b7 QN` and returned in the `sheet` field), exactly as if the user "
        "had run the query in the SQL bar. To keep the sheet across save/load without the temp accept step, use "
        "`connections_materialize`.",
        {
            connection_argument(),
            sql_argument(),
            {"limit", scalar_property("integer", "Max rows to return inline (default 5000).")},
            {"format", enum_property("string", {"json", "markdown", "csv"}, "Output format (default 'markdown').")},
            allow_writes_argument(),
        },
        runs));
    // Takes no `limit` or `format`, since the rows go into a sheet and not into the answer.
    out.push_back(tool_descriptor(
        "connections_materialize", "Materialize warehouse query",
        "Run SQL against a connection and import the result set as a new DataView sheet on the active project. The "
        "sheet carries `QueryOrigin` lineage so the chevron menu's Refresh / Re-run actions work just as if the "
        "query had been issued from the SQL bar. Read-only by default; set `allow_writes: true` to permit DDL/DML.",
        {
            connection_argument(),
            sql_argument(),
            {"sheet_name",
             scalar_property("string", "Optional desired sheet name. Defaults to '<connection name> \u00b7 QN'.")},
            allow_writes_argument(),
        },
        runs));
    return out;
}

}  // namespace mcp::tools
