// BackendKind: the one-byte code of each warehouse back end; the codes are
// stored with connections and must not change.
#pragma once

#include <cstdint>

namespace warehouse {

enum class BackendKind : uint8_t { Postgres = 0, Sqlite = 1, Snowflake = 2, BigQuery = 3, ClickHouse = 4 };

const char* backend_kind_name(BackendKind kind);

}  // namespace warehouse
