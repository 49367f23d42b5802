// The warehouse connection tools of the assistant: the listings of the
// project's connections and their cached schemas (no warehouse contacted,
// no credential ever written), the lookup of a connection by name or id,
// and the two SQL tools, which check the statement, hand it to the
// warehouse dispatcher and answer when the staged result has come back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/json/value.h"
#include "platform/ui/app.h"
#include "src/query/sql_routing.h"

namespace vantorix {

class VantorApp;

// The most rows a warehouse result carries inline, whatever the limit.
inline constexpr uint64_t kInlineWarehouseRowCap = 50'000;

// {"connections": [...]}: per record its id (16 hex digits), name, kind,
// credentials fingerprint, created and updated times, whether a schema is
// cached, when, and its table count. Nothing of the sealed credentials.
json::Value tool_connections_list(const std::vector<WarehouseConnection>& connections);

// The record a tool's "connection" text names: the first whose name equals
// it with A-Z folded, else the one whose id the text spells in hexadecimal
// ("0x" prefixes and one "+" allowed); none otherwise.
const WarehouseConnection* find_connection(const std::vector<WarehouseConnection>& connections,
                                           std::string_view reference);

// The cached database / table / column tree of one connection.
json::Value tool_connections_list_schemas(const WarehouseConnection& connection);
// The cached tables of one connection as a flat list, optionally those
// whose "database.schema.table" matches `glob`.
json::Value tool_connections_list_tables(const WarehouseConnection& connection, const std::optional<std::string>& glob);

// Shell-style matching over bytes: "*" any run, "?" one byte, every other
// byte itself with A-Z folded; the whole text must be used.
bool glob_match(std::string_view pattern, std::string_view text);

// Why a statement may not run without `allow_writes`: it starts with one of
// the writing keywords, holds a second statement, or is a WITH query whose
// text holds a writing keyword (quotes and comments passed over). None when
// it may run. `tool` begins the message.
std::optional<std::string> read_only_refusal(std::string_view tool, std::string_view sql);

// The two SQL tools: checked, dispatched and answered on `reply` later
// (or at once when refused, unknown or not dispatched).
void run_connection_query(VantorApp& app, mcp::BridgeRequest::ConnectionsRunSql& k, mcp::BridgeReplySender& reply,
                          ui::Context<VantorApp>& cx);
void run_connection_query(VantorApp& app, mcp::BridgeRequest::ConnectionsMaterialize& k,
                          mcp::BridgeReplySender& reply, ui::Context<VantorApp>& cx);

}  // namespace vantorix
