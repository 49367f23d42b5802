// Owning handles over DuckDB's C API: a database, a connection on it, and a
// materialised query result. Failures come back as Results whose message
// begins with the operation's name and carries DuckDB's own text.
#pragma once

#include "platform/core/result.h"

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::duck {

class QueryResult {
public:
    QueryResult() = default;
    explicit QueryResult(duckdb_result r) : result_(r), valid_(true) {}
    QueryResult(QueryResult&& other) noexcept;
    QueryResult& operator=(QueryResult&& other) noexcept;
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;
    ~QueryResult();

    uint64_t row_count();
    uint64_t column_count();
    std::string column_name(uint64_t col);
    bool is_null(uint64_t col, uint64_t row);
    // The cell as text (DuckDB's VARCHAR cast); none for NULL.
    std::optional<std::string> text(uint64_t col, uint64_t row);
    int64_t int64(uint64_t col, uint64_t row);
    double real(uint64_t col, uint64_t row);

    duckdb_result* raw() { return &result_; }

private:
    duckdb_result result_{};
    bool valid_ = false;
};

class Database {
public:
    // An in-memory database when `path` is empty or ":memory:".
    static Result<Database> open(const std::string& path = {});
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    duckdb_database raw() const { return db_; }

private:
    Database() = default;
    duckdb_database db_ = nullptr;
};

class Connection {
public:
    static Result<Connection> open(const Database& db);
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Result<QueryResult> query(std::string_view sql);
    // Runs a statement whose rows are not wanted.
    Result<void> execute(std::string_view sql);

    duckdb_connection raw() const { return con_; }

private:
    Connection() = default;
    duckdb_connection con_ = nullptr;
};

// SQL quoting: identifiers in double quotes and literals in single quotes,
// the quote character doubled inside.
std::string quote_identifier(std::string_view name);
std::string quote_literal(std::string_view text);

// Whether DuckDB's row reader (`duckdb_value_varchar` and its kin over a
// materialised result) writes a value of this type itself. For the others
// (lists, structs, maps, unions, arrays, UUIDs, BLOBs, enums, bit strings,
// times and timestamps with a time zone, timestamps in seconds,
// milliseconds or nanoseconds, big numbers) it gives no text, and a UUID
// column throws it off for the columns after it.
bool row_reader_writes(duckdb_type type);

// `text` selected again with each of its `columns` whose type the row
// reader does not write cast to VARCHAR, by position, so that DuckDB writes
// it in the same run (a BLOB with its \xNN escapes); none when every column
// reads as it is, or when the statement's columns are not those or it is no
// subquery.
std::optional<std::string> select_with_texts(duckdb_connection con, const std::string& text, uint64_t columns);

}  // namespace platform::duck
