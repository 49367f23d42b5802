// The fixed candidates of SQL completion: keywords (general SQL, DuckDB,
// PostgreSQL) and functions (aggregates, window and scalar functions), each
// offered and inserted exactly as written, in list order.
#pragma once

#include <array>
#include <string_view>

namespace duckdb_lsp {

extern const std::array<std::string_view, 137> SQL_KEYWORDS;
extern const std::array<std::string_view, 237> SQL_FUNCTIONS;

}  // namespace duckdb_lsp
