// SQLite `test`, `introspect` and `query`. A query runs on a detached worker
// thread that steps the statement and sends batches of 10,000 rows (waiting
// on the runtime while the channel is full), with a watcher thread that
// calls sqlite3_interrupt once the token is cancelled and ends as soon as
// the worker is done with its statement.
#include "warehouse/backends/sqlite/sqlite_backend.h"

#include "platform/core/log.h"
#include "platform/runtime/runtime.h"
#include "warehouse/backends/sqlite/sqlite_values.h"
#include "warehouse/core/utf8.h"

#include <fmt/format.h>
#include <pthread.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace warehouse::sqlite {

using platform::runtime::Runtime;
using platform::runtime::Sender;

namespace {

// Each operation needs the runtime it is called on, for the blocking pool or for sending batches,
// so a null Runtime::current() ends it before any file is opened.
WarehouseError runtime_missing() {
    return WarehouseError::internal("sqlite: operations must run on a worker of the shared runtime");
}

// Finalizes a statement on every return path. Declare a Statement after its connection so that it
// goes first: sqlite3_close_v2 puts off the real close while a statement is open.
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// SQLite's text for the connection's last failure; `statement` (when
// preparing) is quoted with the offset SQLite reports.
std::string failure_text(sqlite3* db, int rc, std::string_view statement = {}) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    std::string text = msg && *msg ? utf8_lossy(msg) : std::string(sqlite3_errstr(rc));
    if (db && !statement.empty()) {
        // SQLite gives -1 when the error points at no place in the text, and the quote is then
        // left out. For "SELEC 1" the text ends in " in SELEC 1 at offset 0".
        int offset = sqlite3_error_offset(db);
        if (offset >= 0) text += fmt::format(" in {} at offset {}", utf8_lossy(statement), offset);
    }
    return text;
}

WarehouseError sqlite_query_error(const CancelToken& token, int rc, std::string text) {
    // The token is asked first, so a failure after a cancel reads as cancelled whatever its code.
    // The mask drops the extended part: 266 (SQLITE_IOERR_READ) & 0xFF is 10, SQLITE_IOERR.
    if (token.is_cancelled() || (rc & 0xFF) == SQLITE_INTERRUPT) return cancelled_error();
    return WarehouseError::sql(std::move(text));
}

// The worker's connection as the watcher sees it; emptied before closing.
struct InterruptHandle {
    std::mutex mutex;
    sqlite3* db = nullptr;
};

// Shared by the worker and its watcher. `finished` is written and read under `mutex`; once set, it
// ends the watcher without an interrupt.
struct WatchState {
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
};

void sqlite_cancel_watcher(std::shared_ptr<WatchState> watch, CancelToken token,
                           std::shared_ptr<InterruptHandle> handle) {
    // A cancel wakes the watcher at once; the pause bounds it otherwise.
    auto sub = token.on_cancel([watch] {
        // The watcher holds this mutex from its look at the token until wait_for releases it, so
        // the notice cannot fall between the two and be lost until the pause runs out.
        std::lock_guard lock(watch->mutex);
        watch->wake.notify_all();
    });
    std::unique_lock lock(watch->mutex);
    for (;;) {
        if (watch->finished) return;
        if (token.is_cancelled()) {
            // Released before the handle's mutex is taken, so the worker can set `finished` during
            // the interrupt. The watcher interrupts once and ends; stream_statement looks at the
            // token itself before each step.
            lock.unlock();
            std::lock_guard h(handle->mutex);
            if (handle->db) sqlite3_interrupt(handle->db);
            return;
        }
        watch->wake.wait_for(lock, kWatchPause);
    }
}

// Compiles the text's one statement. Anything after it but blanks, comments
// and semicolons is a second statement and refused: running the first alone
// would look like a success of all of them.
WResult<Statement> prepare_single(sqlite3* db, const std::string& sql, const CancelToken& token) {
    // sqlite3_prepare_v3 takes the length as an int; a longer text would not survive the casts
    // below.
    if (sql.size() >= size_t(INT_MAX)) return WarehouseError::sql("sqlite: the query text is too long");
    const char* start = sql.data();
    const char* end = sql.data() + sql.size();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    for (;;) {
        int rc = sqlite3_prepare_v3(db, start, int(end - start), 0, &raw, &tail);
        if (rc != SQLITE_OK) return sqlite_query_error(token, rc, failure_text(db, rc, sql));
        // Ends with a compiled statement or with nothing left to read. For ";SELECT 1" the first
        // pass gives no statement and a tail at offset 1, and the second compiles the SELECT. A
        // tail that has not moved also ends it, or the loop could run forever.
        if (raw || !tail || tail >= end || tail <= start) break;
        start = tail;  // an empty statement (";") before the first one
    }
    if (!raw) return WarehouseError::sql("sqlite: the query holds no statement");
    Statement stmt(raw);
    // The rest is compiled but never stepped. "SELECT 1; -- done" leaves no further statement and
    // passes; "SELECT 1; SELECT 2" is refused, and so is a tail that does not compile.
    for (const char* rest = tail; rest && rest < end;) {
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        int rc = sqlite3_prepare_v3(db, rest, int(end - rest), 0, &next, &after);
        if (next) sqlite3_finalize(next);
        if (next || rc != SQLITE_OK)
            return WarehouseError::sql("sqlite: cannot run more than one statement at a time");
        if (!after || after <= rest) break;
        rest = after;
    }
    return stmt;
}

// Steps the statement and sends its batches; the outcome to send last, if
// any. Values that became null are reported per column once.
std::optional<WarehouseError> stream_statement(Runtime& rt, sqlite3* db, const std::string& sql,
                                               const CancelToken& token, Sender<BatchItem>& tx) {
    auto stmt = prepare_single(db, sql, token);
    if (!stmt) return stmt.error();
    sqlite3_stmt* s = stmt->get();
    // The read-only connection still lets VACUUM INTO write a new file:
    // nothing that writes runs at all.
    if (!sqlite3_stmt_readonly(s)) return WarehouseError::sql("attempt to write a readonly database");
    SqliteBatchBuilder builder(sqlite_statement_schema(s));
    // Nothing here binds values, and SQLite reads an unbound parameter as NULL: "WHERE id = ?"
    // would quietly match no row, so it is refused.
    if (int params = sqlite3_bind_parameter_count(s); params > 0)
        return WarehouseError::sql(fmt::format("Wrong number of parameters passed to query. Got 0, needed {}", params));

    const int n = int(builder.column_count());
    int64_t rows_in_batch = 0, row = 0;
    bool seen_row = false;
    std::optional<WarehouseError> outcome;
    for (;;) {
        // Notices a cancel that came while a row was appended or a batch sent. Rows not yet sent
        // are dropped.
        if (token.is_cancelled()) {
            outcome = cancelled_error();
            break;
        }
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            // A result without rows still sends one empty batch, which carries the schema.
            // Otherwise only a remainder is sent: 20,000 rows give two full batches and no more,
            // 20,001 a third with one row.
            if (rows_in_batch > 0 || !seen_row) {
                auto batch = builder.finish();
                if (!batch) outcome = batch.error();
                else (void)send_from_thread(rt, tx, std::move(*batch));
            }
            break;
        }
        if (rc != SQLITE_ROW) {
            outcome = sqlite_query_error(token, rc, failure_text(db, rc));
            break;
        }
        ++row;
        // The first cell that fails stops the row and leaves the columns at different lengths. The
        // outer loop then ends without finish(), so that uneven batch is never built.
        for (int i = 0; i < n && !outcome; ++i) {
            auto appended = builder.append(size_t(i), SqliteValue::of(s, i), row);
            if (!appended) outcome = appended.error();
        }
        if (outcome) break;
        seen_row = true;
        if (++rows_in_batch == kBatchRows) {
            auto batch = builder.finish();
            if (!batch) {
                outcome = batch.error();
                break;
            }
            if (!send_from_thread(rt, tx, std::move(*batch))) break;  // the consumer stopped listening
            rows_in_batch = 0;
        }
    }
    const auto& schema = *builder.schema();
    // Reached after a cancel or a failed step too, so the counts can include rows that were never
    // sent.
    for (int i = 0; i < n; ++i)
        if (int64_t nulled = builder.nulled(size_t(i)); nulled > 0)
            VX_LOG_WARN(kLogTarget, "[sqlite] column '{}' ({}): {} value{} that the type cannot carry became null",
                        schema.field(size_t(i)).name, platform::arrow::type_name(schema.field(size_t(i)).type), nulled,
                        nulled == 1 ? "" : "s");
    return outcome;
}

void sqlite_query_worker(Runtime* rt, std::string path, std::string sql, CancelToken token, Sender<BatchItem> tx) {
    pthread_setname_np(pthread_self(), "vx-sqlite");  // as `top -H` and profilers show it
    std::optional<WarehouseError> outcome;
    auto db = open_sqlite_file(path);
    if (!db) {
        outcome = db.error();
    } else {
        auto handle = std::make_shared<InterruptHandle>();
        handle->db = db->get();
        auto watch = std::make_shared<WatchState>();
        std::thread watcher;
        // Without a watcher a long step could not be interrupted, so the query is not started at
        // all.
        try {
            watcher = std::thread(sqlite_cancel_watcher, watch, token, handle);
        } catch (const std::exception& e) {
            outcome = WarehouseError::internal(std::string("sqlite: cannot start the cancel watcher: ") + e.what());
        }
        if (!outcome) {
            // An exception leaving a thread's function would end the process; here it becomes the
            // stream's last item.
            try {
                outcome = stream_statement(*rt, db->get(), sql, token, tx);
            } catch (const std::exception& e) {
                outcome = WarehouseError::internal(std::string("sqlite query: ") + e.what());
            }
        }
        {
            // Set under the mutex so that the watcher cannot miss it between check and wait, and
            // set after a failure too, or the join below might never return.
            std::lock_guard lock(watch->mutex);
            watch->finished = true;
        }
        watch->wake.notify_all();
        // A watcher that failed to start is not joinable, and join() would throw. Closing waits
        // for the join, so no interrupt can reach a closed connection.
        if (watcher.joinable()) watcher.join();
        {
            std::lock_guard lock(handle->mutex);
            handle->db = nullptr;
        }
        db->reset();
    }
    // Sent after the connection is closed, so a consumer that sees the failure finds it already
    // gone. Success sends nothing here; closing the channel marks the end.
    if (outcome) (void)send_from_thread(*rt, tx, std::move(*outcome));
    tx.close();
}

WResult<void> run_test(const std::string& path) {
    auto db = open_sqlite_file(path);
    if (!db) return db.error();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db->get(), "SELECT 1", -1, 0, &raw, nullptr);
    if (rc != SQLITE_OK) return WarehouseError::sql(failure_text(db->get(), rc, "SELECT 1"));
    Statement stmt(raw);
    rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return WarehouseError::sql("sqlite: SELECT 1 gave no row");
    if (rc != SQLITE_ROW) return WarehouseError::sql(failure_text(db->get(), rc));
    // "SELECT 1" reads nothing of the file, so a file that is no database (a
    // CSV picked by mistake, a damaged header) answered it too and was
    // reported connected; reading the schema reads the file's header.
    const char* schema = "SELECT count(*) FROM sqlite_master";
    sqlite3_stmt* read = nullptr;
    rc = sqlite3_prepare_v3(db->get(), schema, -1, 0, &read, nullptr);
    if (rc != SQLITE_OK) return WarehouseError::sql(failure_text(db->get(), rc, schema));
    Statement schema_stmt(read);
    // count(*) gives one row even for an empty database (the number 0), so anything but SQLITE_ROW
    // is a failure.
    rc = sqlite3_step(read);
    if (rc != SQLITE_ROW) return WarehouseError::sql(failure_text(db->get(), rc));
    return {};
}

WResult<WarehouseSchemaCache> run_introspect(const std::string& path) {
    auto db = open_sqlite_file(path);
    if (!db) return db.error();
    sqlite3* c = db->get();
    auto text_at = [](sqlite3_stmt* s, int i) -> std::optional<std::string> {
        // The type is read first because sqlite3_column_text may convert the value, which leaves
        // the type undefined. The byte count is read after the text so that it measures the UTF-8
        // form.
        int t = sqlite3_column_type(s, i);
        if (t == SQLITE_NULL || t == SQLITE_BLOB) return std::nullopt;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        if (!p) return std::nullopt;
        return utf8_lossy(std::string_view(p, size_t(sqlite3_column_bytes(s, i))));
    };
    std::vector<std::string> names;
    {
        const char* listing = "SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name";
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v3(c, listing, -1, 0, &raw, nullptr);
        if (rc != SQLITE_OK) return WarehouseError::sql(failure_text(c, rc, listing));
        Statement stmt(raw);
        while (sqlite3_step(raw) == SQLITE_ROW)
            if (auto name = text_at(raw, 0)) names.push_back(std::move(*name));
    }
    std::vector<TableSchema> tables;
    for (const auto& name : names) {
        if (name.find('\0') != std::string::npos)
            return WarehouseError::sql("invalid table name (contains NUL byte): " + name);
        std::string quoted;
        for (char ch : name) {
            quoted += ch;
            if (ch == '"') quoted += '"';
        }
        std::string pragma = "PRAGMA table_info(\"" + quoted + "\")";
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v3(c, pragma.c_str(), -1, 0, &raw, nullptr);
        if (rc != SQLITE_OK) return WarehouseError::sql(failure_text(c, rc, pragma));
        Statement stmt(raw);
        TableSchema table{"", name, {}};
        // table_info gives the column's name at index 1 and its declared type at index 2. TEXT
        // stands in only for a type that reads as NULL or a blob; an empty type stays empty.
        while (sqlite3_step(raw) == SQLITE_ROW)
            table.columns.push_back({text_at(raw, 1).value_or(""), text_at(raw, 2).value_or("TEXT")});
        tables.push_back(std::move(table));
    }
    WarehouseSchemaCache cache;
    cache.databases.push_back(DatabaseSchema{"main", std::move(tables)});
    cache.fetched_at = std::chrono::system_clock::now();
    return cache;
}

}  // namespace

WResult<SqliteDb> open_sqlite_file(const std::string& path) {
    // c_str() would end at the first NUL and name a different, shorter path.
    if (size_t zero = path.find('\0'); zero != std::string::npos)
        return WarehouseError::network(
            fmt::format("sqlite open: nul byte found in provided data at position: {}", zero));
    sqlite3* raw = nullptr;
    // One thread uses a connection at a time (the watcher only interrupts,
    // which needs no lock): no mutex around every call.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before `rc` is looked at: SQLite usually hands back a connection even when opening
    // fails, and that connection holds the error text and must still be closed.
    SqliteDb db(raw);
    auto failed = [&](int code) {
        std::string text = failure_text(db.get(), code);
        // Compares the primary code, so extended forms match too: 526 (SQLITE_CANTOPEN_ISDIR) &
        // 0xFF is 14, SQLITE_CANTOPEN.
        if ((code & 0xFF) == SQLITE_CANTOPEN) text += ": " + path;
        return WarehouseError::network("sqlite open: " + text);
    };
    if (rc != SQLITE_OK) return failed(rc);
    sqlite3_extended_result_codes(raw, 1);
    if (rc = sqlite3_busy_timeout(raw, kBusyTimeoutMs); rc != SQLITE_OK) return failed(rc);
    return db;
}

Task<WResult<void>> SqliteBackend::test() const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    auto job = [path = path_] { return run_test(path); };
    auto done = co_await rt->spawn_blocking(job);
    if (!done) co_return WarehouseError::internal("join: " + done.message());
    co_return std::move(*done);
}

Task<WResult<WarehouseSchemaCache>> SqliteBackend::introspect() const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    auto job = [path = path_] { return run_introspect(path); };
    auto done = co_await rt->spawn_blocking(job);
    if (!done) co_return WarehouseError::internal("join: " + done.message());
    co_return std::move(*done);
}

Task<WResult<BatchStream>> SqliteBackend::query(std::string sql, CancelToken token) const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    auto [tx, stream] = make_batch_channel();
    try {
        // The thread gets its own copy of the path and owns the sending end, so it needs neither
        // the backend nor this coroutine to live on. The runtime must outlive it, being passed as
        // a bare pointer.
        std::thread(sqlite_query_worker, rt, path_, std::move(sql), std::move(token), std::move(tx)).detach();
    } catch (const std::exception& e) {
        // Returned in place of a stream; a failure after the thread has started comes as the
        // stream's last item.
        co_return WarehouseError::internal(std::string("sqlite: cannot start the query thread: ") + e.what());
    }
    co_return std::move(stream);
}

}  // namespace warehouse::sqlite
