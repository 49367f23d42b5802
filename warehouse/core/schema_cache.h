// What schema listing returns: the databases a connection can see, their
// tables (with the namespace each belongs to) and their columns with the
// warehouse's own type names, and when the listing finished.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace warehouse {

struct ColumnSchema {
    std::string name;
    std::string data_type;
    bool operator==(const ColumnSchema&) const = default;
};

struct TableSchema {
    std::string schema;
    std::string name;
    std::vector<ColumnSchema> columns;
    bool operator==(const TableSchema&) const = default;
};

struct DatabaseSchema {
    std::string name;
    std::vector<TableSchema> tables;
    bool operator==(const DatabaseSchema&) const = default;
};

struct WarehouseSchemaCache {
    std::vector<DatabaseSchema> databases;
    std::chrono::system_clock::time_point fetched_at;  // UTC
};

}  // namespace warehouse
