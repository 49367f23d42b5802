// The project-level records of the metadata document: tabs, macros,
// warehouse connections with their cached schemas, SQL bar query tabs,
// Papers, resources and file-tree folders. Field names are the member names
// of their JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "projectdef/model/sheet_records.h"

namespace projectdef {

enum class TabMetaKind : std::uint8_t { SheetTab = 0, MacrosTab = 1 };

struct TabMeta {
    std::string name;
    TabMetaKind kind = TabMetaKind::SheetTab;
    std::uint64_t sheet_index = 0;
    bool hidden = false;
    std::string folder;  // empty: the top level

    friend bool operator==(const TabMeta&, const TabMeta&) = default;
};

struct MacroTrigger {
    enum class Kind : std::uint8_t { Manual = 0, OnOpen = 1, Scheduled = 2 };
    using enum Kind;

    Kind kind = Kind::Manual;
    std::string cron;  // Scheduled

    friend bool operator==(const MacroTrigger&, const MacroTrigger&) = default;
};

struct MacroRecord {
    std::string name;
    std::optional<std::string> description;
    MacroTrigger trigger;
    bool enabled = false;
    std::string function;

    friend bool operator==(const MacroRecord&, const MacroRecord&) = default;
};

enum class BackendKind : std::uint8_t { Postgres = 0, Sqlite = 1, Snowflake = 2, BigQuery = 3, ClickHouse = 4 };

struct ColumnSchema {
    std::string name;
    std::string data_type;

    friend bool operator==(const ColumnSchema&, const ColumnSchema&) = default;
};

struct TableSchema {
    std::string schema;
    std::string name;
    std::vector<ColumnSchema> columns;

    friend bool operator==(const TableSchema&, const TableSchema&) = default;
};

struct DatabaseSchema {
    std::string name;
    std::vector<TableSchema> tables;

    friend bool operator==(const DatabaseSchema&, const DatabaseSchema&) = default;
};

struct WarehouseSchemaCache {
    std::vector<DatabaseSchema> databases;
    std::optional<UtcDateTime> fetched_at;

    friend bool operator==(const WarehouseSchemaCache&, const WarehouseSchemaCache&) = default;
};

struct WarehouseConnection {
    std::string name;
    std::uint64_t id = 0;
    BackendKind kind = BackendKind::Postgres;
    std::string credentials_encrypted;  // sealed bytes
    std::array<std::uint8_t, 16> credentials_fingerprint{};
    std::optional<WarehouseSchemaCache> cached_schema;
    UtcDateTime created_at;
    UtcDateTime updated_at;

    friend bool operator==(const WarehouseConnection&, const WarehouseConnection&) = default;
};

struct QueryTabRecord {
    std::uint64_t id = 0;
    std::string name;
    std::string sql;
    std::optional<std::uint64_t> connection_id;
    bool pinned_local = false;
    std::optional<std::string> result_sheet_name;

    friend bool operator==(const QueryTabRecord&, const QueryTabRecord&) = default;
};

struct PaperRecord {
    std::string name;
    std::string source;  // Typst
    float split_ratio = 0.5f;
    bool hidden = false;
    std::string folder;

    friend bool operator==(const PaperRecord&, const PaperRecord&) = default;
};

// Resource bytes are shared and never change once loaded.
using SharedBytes = std::shared_ptr<const std::string>;

struct ResourceRecord {
    std::string name;
    std::string folder;  // empty: the top level
    std::uint64_t size = 0;
    std::string mime;
    SharedBytes bytes;

    // Where a Paper's Typst source reaches it: "/Resources/" then the
    // folder and "/" when it has one, then the name, both as they are.
    std::string typst_path() const;

    friend bool operator==(const ResourceRecord& a, const ResourceRecord& b) {
        auto content = [](const SharedBytes& p) { return p ? std::string_view(*p) : std::string_view(); };
        return a.name == b.name && a.folder == b.folder && a.size == b.size && a.mime == b.mime &&
               content(a.bytes) == content(b.bytes);
    }
};

struct FolderRecord {
    std::string path;
    bool paper = false;  // the Papers section of the file tree, else the sheets section

    friend bool operator==(const FolderRecord&, const FolderRecord&) = default;
};

struct DefinedName {
    std::string name;  // may carry a sheet scope before "!"
    std::string formula;

    friend bool operator==(const DefinedName&, const DefinedName&) = default;
};

}  // namespace projectdef
