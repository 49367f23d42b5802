// Owning handles over DuckDB's C API.
#include "platform/duckdb/duck.h"

#include <utility>

namespace platform::duck {

// The struct copy leaves both objects pointing at the same DuckDB data, so clearing `other.valid_`
// is what keeps a single owner to destroy it.
QueryResult::QueryResult(QueryResult&& other) noexcept
    : result_(other.result_), valid_(std::exchange(other.valid_, false)) {}

QueryResult& QueryResult::operator=(QueryResult&& other) noexcept {
    if (this != &other) {
        // The result held so far must go before it is overwritten, or nothing could free it; the
        // self check keeps this from destroying the very result being assigned.
        if (valid_) duckdb_destroy_result(&result_);
        result_ = other.result_;
        valid_ = std::exchange(other.valid_, false);
    }
    return *this;
}

QueryResult::~QueryResult() {
    if (valid_) duckdb_destroy_result(&result_);
}

// A default-constructed or moved-from object counts zero rows and columns, so loops bounded by
// these do not run. The readers below do not consult `valid_` and need an object that holds a
// result.
uint64_t QueryResult::row_count() { return valid_ ? duckdb_row_count(&result_) : 0; }
uint64_t QueryResult::column_count() { return valid_ ? duckdb_column_count(&result_) : 0; }

std::string QueryResult::column_name(uint64_t col) {
    const char* name = duckdb_column_name(&result_, col);
    return name ? name : "";
}

bool QueryResult::is_null(uint64_t col, uint64_t row) { return duckdb_value_is_null(&result_, col, row); }

std::optional<std::string> QueryResult::text(uint64_t col, uint64_t row) {
    if (is_null(col, row)) return std::nullopt;
    char* s = duckdb_value_varchar(&result_, col, row);
    // Reached for a non-NULL cell whose type the row reader gives no text for, so an empty
    // optional alone does not prove NULL; `is_null` does.
    if (!s) return std::nullopt;
    // DuckDB allocated the buffer for the caller, so it is copied and then released with DuckDB's
    // own deallocator.
    std::string out(s);
    duckdb_free(s);
    return out;
}

// NULL and values that do not convert read as 0 here, so ask `is_null` first where that matters.
int64_t QueryResult::int64(uint64_t col, uint64_t row) { return duckdb_value_int64(&result_, col, row); }
double QueryResult::real(uint64_t col, uint64_t row) { return duckdb_value_double(&result_, col, row); }

Result<Database> Database::open(const std::string& path) {
    Database db;
    char* error = nullptr;
    // A null path is how the C API is asked for an in-memory database.
    const char* p = (path.empty() || path == ":memory:") ? nullptr : path.c_str();
    if (duckdb_open_ext(p, &db.db_, nullptr, &error) != DuckDBSuccess) {
        std::string msg = "duckdb open: ";
        msg += error ? error : "unknown error";
        if (error) duckdb_free(error);
        return Err(msg);
    }
    return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (db_) duckdb_close(&db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database() {
    if (db_) duckdb_close(&db_);
}

Result<Connection> Connection::open(const Database& db) {
    Connection c;
    if (duckdb_connect(db.raw(), &c.con_) != DuckDBSuccess) return Err("duckdb connect: could not connect");
    return c;
}

Connection::Connection(Connection&& other) noexcept : con_(std::exchange(other.con_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (con_) duckdb_disconnect(&con_);
        con_ = std::exchange(other.con_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    if (con_) duckdb_disconnect(&con_);
}

Result<QueryResult> Connection::query(std::string_view sql) {
    std::string text(sql);  // the C API wants a terminated string
    duckdb_result r;
    // The result is filled in on failure too and owns the error text, so the message is copied out
    // before the result is destroyed.
    if (duckdb_query(con_, text.c_str(), &r) != DuckDBSuccess) {
        const char* e = duckdb_result_error(&r);
        std::string msg = "duckdb query: ";
        msg += e ? e : "unknown error";
        duckdb_destroy_result(&r);
        return Err(msg);
    }
    return QueryResult(r);
}

// The result is destroyed on return, and an error passes through unchanged, still starting with
// "duckdb query: ".
Result<void> Connection::execute(std::string_view sql) {
    auto r = query(sql);
    if (!r) return r.error();
    return Ok();
}

namespace {
// Doubling each inner quote keeps it from ending the token: `it's` with a single quote becomes
// `'it''s'`.
std::string quote_with(std::string_view s, char q) {
    std::string out;
    out.reserve(s.size() + 2);
    out += q;
    for (char c : s) {
        out += c;
        if (c == q) out += q;
    }
    out += q;
    return out;
}
}  // namespace

std::string quote_identifier(std::string_view name) { return quote_with(name, '"'); }
std::string quote_literal(std::string_view text) { return quote_with(text, '\''); }

bool row_reader_writes(duckdb_type type) {
    switch (type) {
        case DUCKDB_TYPE_BOOLEAN:
        case DUCKDB_TYPE_TINYINT:
        case DUCKDB_TYPE_SMALLINT:
        case DUCKDB_TYPE_INTEGER:
        case DUCKDB_TYPE_BIGINT:
        case DUCKDB_TYPE_UTINYINT:
        case DUCKDB_TYPE_USMALLINT:
        case DUCKDB_TYPE_UINTEGER:
        case DUCKDB_TYPE_UBIGINT:
        case DUCKDB_TYPE_HUGEINT:
        case DUCKDB_TYPE_UHUGEINT:
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE:
        case DUCKDB_TYPE_DECIMAL:
        case DUCKDB_TYPE_VARCHAR:
        case DUCKDB_TYPE_DATE:
        case DUCKDB_TYPE_TIME:
        case DUCKDB_TYPE_TIMESTAMP:
        case DUCKDB_TYPE_INTERVAL: return true;
        // An unlisted type, including one added to DuckDB later, is cast to text by
        // `select_with_texts`.
        default: return false;
    }
}

namespace {

struct PreparedStatement {
    duckdb_prepared_statement stmt = nullptr;
    PreparedStatement() = default;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    // Runs on every return path, also after a failed prepare, whose handle still has to be
    // destroyed.
    ~PreparedStatement() { duckdb_destroy_prepare(&stmt); }
};

}  // namespace

// Statements are only prepared here, never run. For an INTEGER and a UUID column the outcome is
// `SELECT #1, CAST(#2 AS VARCHAR) FROM (...)`.
std::optional<std::string> select_with_texts(duckdb_connection con, const std::string& text, uint64_t columns) {
    PreparedStatement own;
    if (duckdb_prepare(con, text.c_str(), &own.stmt) != DuckDBSuccess) return std::nullopt;
    if (duckdb_prepared_statement_column_count(own.stmt) != columns) return std::nullopt;
    std::string items;
    bool cast = false;
    for (uint64_t c = 0; c < columns; ++c) {
        // `#n` counts from 1 while the C API's column index counts from 0. Positions need no
        // quoting and stay unambiguous when two columns share a name.
        const std::string position = "#" + std::to_string(c + 1);
        const bool as_is = row_reader_writes(duckdb_prepared_statement_column_type(own.stmt, c));
        cast = cast || !as_is;
        items += (c ? ", " : "") + (as_is ? position : "CAST(" + position + " AS VARCHAR)");
    }
    if (!cast) return std::nullopt;
    // The newline keeps a trailing `--` comment in `text` from swallowing the closing parenthesis.
    std::string wrapped = "SELECT " + items + " FROM (" + text + "\n)";
    // A statement DuckDB does not take as a subquery runs as it is.
    PreparedStatement probe;
    if (duckdb_prepare(con, wrapped.c_str(), &probe.stmt) != DuckDBSuccess) return std::nullopt;
    return wrapped;
}

}  // namespace platform::duck
