// SQL of the assistant over copies of sheets: each named sheet becomes a
// table of text columns in a fresh in-memory database of the call's own,
// named after its tab; the query's columns are learned with DESCRIBE before
// it runs, so a statement that is no query fails there and never runs.
// After the tables are loaded the database may open no file or URL, and its
// configuration is locked, so nothing a query does leaves it. The reply
// forms of `stat_run_sql` live here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/bridge/request.h"
#include "platform/core/result.h"
#include "platform/json/value.h"
#include "src/query/local_query.h"

namespace ui {
class App;
}

namespace vantorix {

class VantorApp;

// The most rows a reply carries inline, whatever the limit asked.
inline constexpr uint64_t kSqlReplyRowCap = 50'000;

// Runs `sql` unchanged over copies of the sheets `names` (empty names
// dropped; none left: the active tab's sheet, or no table without an active
// tab). Tabs are found in pane then tab order, ASCII case-insensitively;
// each table bears its tab's own name. Every value is text, an empty cell
// the empty string, never NULL. A sheet typed by hand is copied from its
// first row on; a sheet loaded from data holds its data rows alone, its
// header row naming the columns (a Data View copied from its relation
// whole). Fails with one message naming the step, the sheet and DuckDB's
// text; a failed call loads no later sheet and runs nothing.
platform::Result<QueryResult> run_sheet_sql(const VantorApp& app, ui::App& ui_app, std::vector<std::string> names,
                                            std::string_view sql);

// The names of `columns` as the columns of one DuckDB table: DuckDB takes
// names that differ only in ASCII letter case for the same, and a table
// cannot hold one twice, so each later copy gets the first free "_1",
// "_2", ... after it, as DuckDB names the columns of a table it makes from
// a query (a join on id gives id and id_1). Unique names are unchanged.
std::vector<std::string> table_column_names(std::vector<std::string> columns);

// Prepares and runs `sql` on `con`; each stage's failure begins with its
// own text, then DuckDB's.
platform::Result<platform::duck::QueryResult> prepare_and_run(duckdb_connection con, const std::string& sql,
                                                              std::string_view prepare_error, std::string_view run_error);

// The reply of stat_run_sql: {"body", "columns", "row_count", "truncated",
// "recipe"}, the body cut to the limit (0 counts as 1, at most
// kSqlReplyRowCap) in the asked format.
json::Value format_sql_tool_result(QueryResult result, const std::vector<std::string>& sheets, std::string_view sql,
                                   uint64_t limit, mcp::OutputFormat format);

}  // namespace vantorix
