// SqliteBackend: SQLite database files on the local disk, opened read-only
// and never created, by plain path or `file:` URI filename. It holds only
// the path: every operation opens its own connection and closes it.
//
// SQLite's interface blocks, so no SQLite call runs on a runtime worker:
// `test` and `introspect` are jobs on the runtime's blocking pool, and each
// query runs on a thread of its own with a second thread that interrupts
// the statement within 50 ms of the token being cancelled. A text holding
// more than one statement is refused rather than cut to its first.
//
// Log lines (target warehouse::sqlite, prefix "[sqlite]"): one WARN per
// column and query counting the values that had no form in their column
// and became null.
#pragma once

#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

#include <sqlite3.h>

namespace warehouse::sqlite {

inline constexpr const char* kLogTarget = "warehouse::sqlite";
// A statement that meets another process's lock retries this long.
inline constexpr int kBusyTimeoutMs = 5'000;
// How often the cancel watcher looks at the token.
inline constexpr std::chrono::milliseconds kWatchPause{50};

class SqliteBackend final : public WarehouseBackend {
public:
    explicit SqliteBackend(SqliteConfig config) : path_(std::move(config.path)) {}

    BackendKind kind() const override { return BackendKind::Sqlite; }
    // Resolves to the stream at once; every failure, opening included,
    // arrives through it.
    Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const override;
    // Opens the file and reads one row of "SELECT 1".
    Task<WResult<void>> test() const override;
    // One database "main": its tables and views by name (byte order), each
    // with its columns and their declared types as written.
    Task<WResult<WarehouseSchemaCache>> introspect() const override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Closes a connection (a failure to close is ignored).
struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;

// A read-only connection with extended result codes and the busy timeout,
// or Network "sqlite open: <SQLite's text>" (": <path>" added when the file
// cannot be opened).
WResult<SqliteDb> open_sqlite_file(const std::string& path);

}  // namespace warehouse::sqlite
